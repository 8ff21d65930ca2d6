// The interface atlas: every picture cut from it has a rectangle of its own,
// so that no quad shows a piece of another's art.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Data.h"
#include "tools/Json.h"

namespace {

// One rectangle of a texture, with the name of the node that shows it, which serves the lookups
// and the failure messages.
struct Quad {
    std::string node;
    std::string texture;
    double x, y, w, h;
    // The node is left out of the comparison, so two nodes that show the same rectangle of the
    // same texture count as one picture.
    bool operator==(const Quad& o) const {
        return texture == o.texture && x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

// Walks the tree depth first, adding a node's own quads before those of its children. Members that
// lack a list of quads, or quads without a rectangle of four numbers, are passed over without an
// error, so the caller must check that enough was found.
void collect(const Json& node, std::vector<Quad>& out) {
    const Json* name = node.find("name");
    if (const Json* frames = node.find("frames"); frames && frames->isArray())
        for (const Json& frame : frames->items())
            for (const auto& [key, split] : frame.members()) {
                const Json* texture = split.find("texture");
                const Json* quads = split.find("quads");
                if (!quads || !quads->isArray()) continue;
                for (const Json& q : quads->items()) {
                    const Json* rect = q.find("rect");
                    if (!rect || !rect->isArray() || rect->items().size() != 4) continue;
                    const std::vector<Json>& r = rect->items();
                    out.push_back({name && name->isString() ? name->string() : "?",
                                   texture && texture->isString() ? texture->string() : "", r[0].number(),
                                   r[1].number(), r[2].number(), r[3].number()});
                }
            }
    if (const Json* children = node.find("children"); children && children->isArray())
        for (const Json& child : children->items()) collect(child, out);
}

// The comparisons are strict, so rectangles that merely touch do not overlap: one from x = 0 with
// width 10 and one starting at x = 10 fail at 10 < 10. Quads of different textures never overlap,
// wherever they lie.
bool overlap(const Quad& a, const Quad& b) {
    return a.texture == b.texture && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class InterfaceAtlas : public ::testing::Test {
protected:
    // Reads the description itself, not a compiled bundle, so the rectangles are compared as they
    // are written.
    void SetUp() override {
        Data text = Data::mapFile(std::string(ADVENTURE_SOURCE_DIR) + "/content/nodes/Interface.json");
        ASSERT_FALSE(text.isNull());
        std::string error;
        std::optional<Json> json = Json::parse(text.view(), &error);
        ASSERT_TRUE(json) << error;
        const Json* root = json->find("root");
        ASSERT_NE(root, nullptr);
        collect(*root, quads);
        // Each step of the lookup yields null when a member is missing, and the ASSERT then
        // reports it instead of a null pointer being followed.
        const Json* size = json->find("textures") ? json->find("textures")->find("atlas") : nullptr;
        size = size && size->find("paint") ? size->find("paint")->find("size") : nullptr;
        ASSERT_TRUE(size && size->isArray() && size->items().size() == 2);
        atlasW = size->items()[0].number();
        atlasH = size->items()[1].number();
    }
    // Returns the first quad in walking order when a node has several, and null for an unknown
    // name. The pointer leads into the vector, so it holds only as long as nothing is added there;
    // SetUp has filled it before a test asks.
    const Quad* named(const std::string& name) const {
        for (const Quad& q : quads)
            if (q.node == name) return &q;
        return nullptr;
    }

    std::vector<Quad> quads;
    double atlasW = 0, atlasH = 0;
};

TEST_F(InterfaceAtlas, NoQuadCutsIntoAnother) {
    // With few or no quads collected the loops below would pass without checking anything.
    ASSERT_GT(quads.size(), 50u);
    for (size_t i = 0; i < quads.size(); ++i) {
        const Quad& a = quads[i];
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= atlasW && a.y + a.h <= atlasH) << a.node;
        // The views' filter names the whole atlas: it is no picture.
        if (a.w == atlasW && a.h == atlasH) continue;
        // Overlap is the same in both directions, so starting at i + 1 tests each pair once and
        // never a quad against itself.
        for (size_t j = i + 1; j < quads.size(); ++j) {
            const Quad& b = quads[j];
            if (b.w == atlasW && b.h == atlasH) continue;
            // One picture shown by several nodes (the popup's four lines).
            if (a == b) continue;
            EXPECT_FALSE(overlap(a, b)) << a.node << " (" << a.x << ", " << a.y << ", " << a.w << ", " << a.h
                                        << ") and " << b.node << " (" << b.x << ", " << b.y << ", " << b.w << ", "
                                        << b.h << ")";
        }
    }
}

// The language page's art: two flags of one size and the light behind them,
// four points wider on each side.
TEST_F(InterfaceAtlas, TheFlagsAndTheirHighlight) {
    const Quad* french = named("FlagFrench");
    const Quad* english = named("FlagEnglish");
    const Quad* highlight = named("FlagHighlight");
    ASSERT_TRUE(french && english && highlight);
    EXPECT_EQ(french->w, english->w);
    EXPECT_EQ(french->h, english->h);
    // The sizes are equal by the two checks above, so this one demands that the flags differ in
    // place or texture: one flag's art used twice would fail here.
    EXPECT_FALSE(*french == *english);
    EXPECT_EQ(highlight->w, french->w + 8);
    EXPECT_EQ(highlight->h, french->h + 8);
}

}  // namespace
