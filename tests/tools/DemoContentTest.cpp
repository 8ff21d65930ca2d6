// The demo content's signature patches, where content/signatures.json says
// they are, and the flashlight's bands.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>

#include "TexturePixels.h"
#include "tools/Json.h"

namespace {

Rgb rgb(const Json& v) {
    return {int(v.items().at(0).number()), int(v.items().at(1).number()), int(v.items().at(2).number())};
}

class DemoSignatures : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = ContentCompiler::compile(std::string(ADVENTURE_SOURCE_DIR) + "/content");
        ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
        Data text = Data::mapFile(std::string(ADVENTURE_SOURCE_DIR) + "/content/signatures.json");
        ASSERT_FALSE(text.isNull());
        std::string error;
        table = Json::parse(text.view(), &error);
        ASSERT_TRUE(table) << error;
    }
    ArchiveGraph archive(const std::string& name) const { return ArchiveGraph(bundle.files.at(name + ".dat")); }

    ContentBundle bundle;
    std::optional<Json> table;
};

TEST_F(DemoSignatures, EveryPatchShowsItsColourWhereTheTableSays) {
    const Json* scenes = table->find("scenes");
    ASSERT_TRUE(scenes && scenes->isArray());
    std::set<std::string> named;
    for (const Json& s : scenes->items()) {
        const std::string archiveName = s.find("archive")->string(), layer = s.find("layer")->string();
        SCOPED_TRACE(archiveName + " " + layer);
        named.insert(s.find("scene")->string());
        ASSERT_TRUE(bundle.files.count(archiveName + ".dat"));
        ArchiveGraph g = archive(archiveName);
        const PlistValue* texture = layerTexture(g, layer);
        ASSERT_TRUE(texture);
        TexturePixels p = pixels(g, *texture);
        const auto px = static_cast<unsigned>(s.find("patch")->items()[0].number());
        const auto py = static_cast<unsigned>(s.find("patch")->items()[1].number());
        const Rgb want = rgb(*s.find("color"));
        for (unsigned dy : {0u, 15u})
            for (unsigned dx : {0u, 15u}) {
                EXPECT_TRUE(near(p.at(px + dx, py + dy), want)) << "corner " << dx << ", " << dy;
                EXPECT_EQ(p.alphaAt(px + dx, py + dy), 255);
            }

        // Where the patch's centre lands on the screen at the starting camera:
        // the flashlight shows its pictures from column 16 of the band of state
        // 0 (rows from 16); scenes at their archived camera.
        double sx, sy;
        if (g.className(g.root()) != "TEScene") {
            sx = px + 8 - 16.0;
            sy = py + 8 - 16.0;
        } else {
            const PlistValue& camera = g.field(g.field(g.root(), "SceneRootNode"), "RenderNodeAnchor");
            auto f = [&](const char* key) { return g.field(camera, key).realValue(); };
            const double h = f("AnchorSizeH");
            const bool zoomable = h > 320 && h <= 600;  // others are shown at scale 1 from the bottom-left
            const double scale = zoomable ? f("AnchorScaleX") : 1, x0 = zoomable ? f("AnchorPositionX") : 0,
                         y0 = zoomable ? f("AnchorPositionY") : 0;
            sx = x0 + scale * (px + 8);
            sy = 320 - (y0 + scale * (h - (py + 8)));
        }
        EXPECT_NEAR(sx, s.find("screen")->items()[0].number(), 1.0);
        EXPECT_NEAR(sy, s.find("screen")->items()[1].number(), 1.0);
        EXPECT_TRUE(sx >= 0 && sx < 480 && sy >= 0 && sy < 320);
    }
    for (const char* scene : {"CashMachine", "Room0907Day", "Hallway", "VuzirerOutside", "VuzirerCrates"})
        EXPECT_TRUE(named.count(scene)) << scene;
}

TEST_F(DemoSignatures, FlashlightBandsHoldDistinctWalls) {
    const Json* torch = table->find("flashlight");
    ASSERT_TRUE(torch);
    ArchiveGraph g = archive("VuzirerCratesFlashLight");
    const auto sx = static_cast<unsigned>(torch->find("sample")->items()[0].number());
    const auto sy = static_cast<unsigned>(torch->find("sample")->items()[1].number());
    std::set<Rgb> seen;
    for (const char* kind : {"dark", "light"}) {
        const char* picture = std::string(kind) == "dark" ? "Part1Dark" : "Part1Light";
        const PlistValue* texture = layerTexture(g, picture);
        ASSERT_TRUE(texture) << picture;
        TexturePixels p = pixels(g, *texture);
        ASSERT_EQ(p.high, 1024u) << "three bands of 320 after margins of 16";
        for (size_t s = 0; s < 3; ++s) {
            const unsigned top = static_cast<unsigned>(torch->find("bandTops")->items()[s].number());
            EXPECT_EQ(top, 16 + 336 * s);
            const Rgb want = rgb(torch->find(kind)->items()[s]);
            // The screen's top-left point shows column 16, the band's top row.
            EXPECT_TRUE(near(p.at(16 + sx, top + sy), want)) << picture << " state " << s;
            seen.insert(want);
        }
    }
    EXPECT_EQ(seen.size(), 6u) << "every band and picture a colour of its own";
}

}  // namespace
