#pragma once
// The inventory's item table and the entry the inventory panel keeps per held
// item. An item is held while its game variable, "Item" followed by its name,
// is not 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Object.h"
#include "scene/TERenderMesh.h"

inline constexpr std::size_t kInventoryItemCount = 27;

// Table order is the panel's scan order and the index stored in `item`.
inline constexpr std::array<std::string_view, kInventoryItemCount> kInventoryItemNames = {
    "Dollars2000", "FlashLight", "Bottle",     "WalletWithCard", "Umbrella",    "ToiletPass", "Scalpel",
    "Key1014",     "Key0906",    "MessageFull", "MessageHeap",   "Gloves",      "Ring",       "Cupcake",
    "Crowbar",     "GoldCard",   "Dollars50",  "BusTicket",      "Pills",       "VuzirerCard", "CupboardKey",
    "Magazine",    "Valex",      "Phone",      "Wallet",         "Screwdriver", "PaperCode",
};

// The table index of an item name (exact spelling), none for a name outside it.
inline constexpr std::optional<uint32_t> inventoryItemIndex(std::string_view name) {
    for (std::size_t i = 0; i < kInventoryItemNames.size(); ++i)
        if (kInventoryItemNames[i] == name) return static_cast<uint32_t>(i);
    return std::nullopt;
}

// `order` of an item whose variable is missing from the flow controller's
// order list. The largest signed 32-bit value, so that sorting by order
// difference, highest first, lists such items before all others.
inline constexpr uint32_t kInventoryOrderNotFound = 0x7fffffff;

class InventoryItem : public Object {
public:
    InventoryItem() = default;

    uint32_t item = 0;                         // index in the item table
    uint32_t order = kInventoryOrderNotFound;  // index in the inventory order list
    Ref<TERenderMesh> mesh;                    // the item's picture node
};
