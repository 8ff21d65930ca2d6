// A signature patch lies where its description places it.

#include <gtest/gtest.h>

#include "TexturePixels.h"

namespace {

TEST(ContentCompiler, SignaturePatchLiesWhereItIsPlaced) {
    Description d;
    d.file("nodes/Sig.json", R"({"root": {"name": "Sig", "children": [
      {"name": "Placed", "picture": {"paint": {"size": [64, 48], "fill": [10, 10, 10],
        "signature": {"color": [255, 0, 0], "at": [20, 30]}}}},
      {"name": "Corner", "picture": {"paint": {"size": [64, 48], "fill": [10, 10, 10], "signature": [0, 255, 0],
        "ops": [{"rect": [0, 0, 64, 48], "color": [0, 0, 255]}]}}}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ArchiveGraph g(bundle.files.at("Sig.dat"));

    const Rgb red{255, 0, 0}, green{0, 255, 0}, grey{10, 10, 10}, blue{0, 0, 255};
    TexturePixels placed = pixels(g, *layerTexture(g, "Placed"));
    struct {
        unsigned x, y;
        Rgb want;
    } placedCases[] = {{20, 30, red}, {35, 45, red}, {19, 30, grey}, {36, 30, grey}, {20, 29, grey}, {20, 46, grey}, {0, 0, grey}};
    for (const auto& c : placedCases) EXPECT_TRUE(near(placed.at(c.x, c.y), c.want)) << c.x << ", " << c.y;

    // A plain colour goes to the top-left corner, over what the steps painted.
    TexturePixels corner = pixels(g, *layerTexture(g, "Corner"));
    EXPECT_TRUE(near(corner.at(0, 0), green));
    EXPECT_TRUE(near(corner.at(15, 15), green));
    EXPECT_TRUE(near(corner.at(16, 0), blue));

    for (const char* at : {"[50, 40]", "[-1, 0]", "[0, 33]"}) {
        Description bad;
        bad.file("nodes/Sig.json", std::string(R"({"root": {"name": "Sig", "picture": {"paint": {"size": [64, 48],
            "signature": {"color": [1, 2, 3], "at": )") + at + "}}}}}");
        ContentBundle refused = bad.compile();
        EXPECT_FALSE(refused.ok()) << at;
        EXPECT_NE(joined(refused.errors).find("root.picture.paint.signature: the signature patch lies outside the picture"),
                  std::string::npos)
            << joined(refused.errors);
    }
}

}  // namespace
