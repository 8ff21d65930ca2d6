// The flashlight's bands in the demo content, as content/flashlight.json
// describes them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>

#include "TexturePixels.h"
#include "tools/Json.h"

namespace {

// Takes the first three entries as red, green and blue. A shorter array makes at() throw, which
// fails the test instead of reading past the end.
Rgb rgb(const Json& v) {
    return {int(v.items().at(0).number()), int(v.items().at(1).number()), int(v.items().at(2).number())};
}

// The content is compiled and the table parsed anew for each test. A failed ASSERT in SetUp keeps
// the test body from running, so a test may use the bundle and dereference the table without
// checking again.
class DemoFlashlight : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = ContentCompiler::compile(std::string(ADVENTURE_SOURCE_DIR) + "/content");
        ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
        Data text = Data::mapFile(std::string(ADVENTURE_SOURCE_DIR) + "/content/flashlight.json");
        ASSERT_FALSE(text.isNull());
        std::string error;
        table = Json::parse(text.view(), &error);
        ASSERT_TRUE(table) << error;
    }
    ArchiveGraph archive(const std::string& name) const { return ArchiveGraph(bundle.files.at(name + ".dat")); }

    ContentBundle bundle;
    std::optional<Json> table;
};

TEST_F(DemoFlashlight, FlashlightBandsHoldDistinctWalls) {
    const Json* torch = &*table;
    ArchiveGraph g = archive("VuzirerCratesFlashLight");
    // The sample is an offset from the screen's top-left point, not a position in the texture; the
    // margin and the band's top are added when the pixel is read.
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
            // Each band is 320 rows with a margin of 16, so the tops lie 336 apart: 16, 352 and
            // 688. The last band ends at 688 + 320 = 1008, and the margin after it brings the
            // height to 1024.
            EXPECT_EQ(top, 16 + 336 * s);
            const Rgb want = rgb(torch->find(kind)->items()[s]);
            // The screen's top-left point shows column 16, the band's top row.
            EXPECT_TRUE(near(p.at(16 + sx, top + sy), want)) << picture << " state " << s;
            // The table's colour is collected, not the decoded one, so small differences in the
            // texture cannot make two equal colours look distinct. Two pictures of three states
            // give six entries, and a repeated colour would leave fewer.
            seen.insert(want);
        }
    }
    EXPECT_EQ(seen.size(), 6u) << "every band and picture a colour of its own";
}

}  // namespace
