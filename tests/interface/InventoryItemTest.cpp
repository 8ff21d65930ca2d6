/*
 * Pins the item table's names to their positions, looks each pinned name up in both directions,
 * and checks that an entry holds one reference to its picture for as long as it lives.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interface/InventoryItem.h"

// The indices other screens and saved games rely on.
TEST(InventoryItem, TableIndicesAndLookup) {
    static_assert(kInventoryItemNames.size() == 27);
    const struct {
        uint32_t index;
        const char* name;
    } pinned[] = {{0, "Dollars2000"}, {9, "MessageFull"}, {10, "MessageHeap"}, {11, "Gloves"},
                  {19, "VuzirerCard"}, {23, "Phone"}, {26, "PaperCode"}};
    for (const auto& p : pinned) {
        EXPECT_EQ(kInventoryItemNames[p.index], p.name);
        EXPECT_EQ(inventoryItemIndex(p.name), p.index) << p.name;
    }
    // A set drops repeats, so equal sizes prove that no name occurs twice and a lookup has just
    // one possible answer.
    std::set<std::string_view> names(kInventoryItemNames.begin(), kInventoryItemNames.end());
    EXPECT_EQ(names.size(), kInventoryItemNames.size());
    for (const char* outside : {"", "phone", "Phone ", "ItemPhone", "Dollars"})
        EXPECT_FALSE(inventoryItemIndex(outside).has_value()) << '"' << outside << '"';
}

TEST(InventoryItem, HoldsItsPictureUntilItGoes) {
    Ref<TERenderMesh> mesh(new TERenderMesh);
    // The counts below are compared with this baseline, so the test does not depend on how many
    // references a new mesh starts with.
    const int alone = mesh->retainCount();
    {
        Ref<InventoryItem> entry(new InventoryItem);
        EXPECT_EQ(entry->order, kInventoryOrderNotFound);
        entry->item = 23;
        entry->mesh = mesh;
        EXPECT_EQ(mesh->retainCount(), alone + 1);
    }
    EXPECT_EQ(mesh->retainCount(), alone);
}
