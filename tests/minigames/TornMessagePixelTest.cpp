// The torn message drawn whole on the offscreen context with the real menu:
// over the demo office a placed piece shows at 0.6 under the unplaced ones
// and the piece on top of the drawing order is drawn last; over a scene
// narrower than the screen when zoomed out, whose sides are black bands, the
// puzzle's background still reaches the screen's edges (this layout draws no
// letter-box bands of its own). The pieces share one texture of three
// colours, as the batch needs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigames/MiniGameMessage.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "tests/interface/DemoScreenRig.h"
#include "tests/scene/EffectsFixtures.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;

const Colour kDesk{20, 20, 60};
const Colour kGround{0, 128, 64};
const Colour kBlack{0, 0, 0};
const Colour kColours[3] = {{220, 40, 40}, {40, 200, 40}, {40, 60, 230}};

Data colouredArchive() {
    using namespace effects_test;
    // Columns of the three colours; a piece samples one column's middle.
    auto colours = textureRecord(Picture::rgba(4, 4, [](unsigned x, unsigned) {
        const Colour c = kColours[x % 3];
        return Rgba8{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255};
    }));
    auto desk = textureRecord(solid(
        8, 8, {static_cast<uint8_t>(kDesk.r), static_cast<uint8_t>(kDesk.g), static_cast<uint8_t>(kDesk.b), 255}));
    auto centred = [](float w, float h, CGPoint p) {
        auto a = anchorRecord(w, h, p.x, p.y);
        a->floats["AnchorAnchorX"] = 0.5;
        a->floats["AnchorAnchorY"] = 0.5;
        return a;
    };
    std::vector<Ref<Object>> children{
        meshNodeRecord("Background", {frameRecord(quadSplitRecord(desk, 0, 0, 480, 320))}, anchorRecord(480, 320))};
    for (int i = 0; i < 12; ++i) {
        const auto u = static_cast<int16_t>((i % 3) * 256 + 128);
        const tagGLColor white{255, 255, 255, 255};
        const std::vector<tagGLboVCT> flat = {mesh_test::vertex(0, 0, white, u, 512), mesh_test::vertex(40, 0, white, u, 512),
                                              mesh_test::vertex(0, 40, white, u, 512), mesh_test::vertex(40, 40, white, u, 512)};
        auto split = splitRecord(colours, flat, mesh_test::quadIndices(1));
        children.push_back(meshNodeRecord("MessagePiece" + std::to_string(i / 4) + std::to_string(i % 4),
                                          {frameRecord(split)},
                                          centred(40, 40, MiniGameMessage::pieceReferencePosition(i))));
    }
    return gameData(*nodeRecord("MiniGameMessage", children));
}

// A glass room of 800 x 600 in one colour: zoomed out it spans 440 of the
// screen's 480 points, and the clear colour shows beside it.
Data narrowScene() {
    using namespace effects_test;
    auto ground = textureRecord(solid(
        8, 8, {static_cast<uint8_t>(kGround.r), static_cast<uint8_t>(kGround.g), static_cast<uint8_t>(kGround.b), 255}));
    auto camera = anchorRecord(800, 600);
    camera->floats["AnchorScaleX"] = camera->floats["AnchorScaleY"] = 0.55f;
    auto scene = mesh_test::record("TEScene");
    scene->objects["SceneRootNode"] = nodeRecord(
        "Root", {meshNodeRecord("Ground", {frameRecord(quadSplitRecord(ground, 0, 0, 800, 600))}, anchorRecord(800, 600))},
        camera);
    return gameData(*scene);
}

class MessageScreenFactory : public screen_test::MenuAndCursorFactory {
public:
    using MenuAndCursorFactory::MenuAndCursorFactory;
    Ref<MessagePuzzle> makeMessagePuzzle() override {
        Ref<MiniGameMessage> m = MiniGameMessage::make();
        made = Weak<MiniGameMessage>(m.get());
        return m;
    }
    Weak<MiniGameMessage> made;
};

class TornMessagePixelTest : public screen_test::DemoScreenRig<MessageScreenFactory> {
protected:
    void ready() override {
        ASSERT_TRUE(menu());
        flow().setVariable("officeremarked", 1);
        bundle.write("MiniGameMessage.dat", colouredArchive().view());
        showScene();
        ASSERT_TRUE(menu()->autoOpenMenu());
        for (int i = 0; i < 200 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_TRUE(menu()->startMiniGameMessage());
        for (int i = 0; i < 300 && !(puzzle() && puzzle()->state() == 3 && engine->userInteraction() == 0); ++i) frame();
        ASSERT_EQ(puzzle()->state(), 3u);
        for (const Ref<TERenderMesh>& piece : puzzle()->messagePieces()) piece->anchor()->setPosition({440, 40});
    }
    virtual void showScene() { show("Room0907Day"); }
    MiniGameMessage* puzzle() const { return factory->made.get(); }
    TEAnchor* anchor(int i) const { return puzzle()->pieceWithIndex(i)->anchor(); }
    static Colour mix(Colour top, float a, Colour under) {
        auto m = [a](int t, int u) { return static_cast<int>(t * a + u * (1 - a) + 0.5f); };
        return {m(top.r, under.r), m(top.g, under.g), m(top.b, under.b)};
    }
};

TEST_F(TornMessagePixelTest, PlacedPiecesLieDimmedUnderTheOthersAndTheTopOneIsDrawnLast) {
    // Piece 0 (red) placed; 1 (green) over its right half; 2 (blue) over 1's right half.
    const CGPoint home = MiniGameMessage::pieceReferencePosition(0);
    anchor(0)->setPosition(home);
    anchor(0)->setRotation(0);
    ASSERT_TRUE(puzzle()->validatePiece(puzzle()->pieceWithIndex(0)));
    frames(20);
    anchor(1)->setPosition({home.x + 20, home.y});
    anchor(1)->setRotation(0);
    anchor(2)->setPosition({home.x + 40, home.y});
    anchor(2)->setRotation(0);
    puzzle()->moveMeshOnTop(puzzle()->pieceWithIndex(1));
    puzzle()->moveMeshOnTop(puzzle()->pieceWithIndex(2));
    const std::vector<uint8_t>& picture = frame();
    dump(picture, "torn-message-pieces");
    const Colour placed = at(picture, home.x - 10, home.y);
    EXPECT_LE(distance(placed, mix(kColours[0], 0.6f, kDesk)), 12) << placed;
    EXPECT_LE(distance(at(picture, home.x + 10, home.y), kColours[1]), 12) << "the unplaced piece over the placed one";
    EXPECT_LE(distance(at(picture, home.x + 30, home.y), kColours[2]), 12) << "the topmost drawn last";
    EXPECT_LE(distance(at(picture, home.x + 50, home.y), kColours[2]), 12);

    // Taken again, piece 1 rises to the top.
    puzzle()->moveMeshOnTop(puzzle()->pieceWithIndex(1));
    const std::vector<uint8_t>& again = frame();
    EXPECT_LE(distance(at(again, home.x + 30, home.y), kColours[1]), 12);
    EXPECT_LE(distance(at(again, home.x - 10, home.y), mix(kColours[0], 0.6f, kDesk)), 12);
}

class TornMessageOverBandsTest : public TornMessagePixelTest {
protected:
    void showScene() override {
        bundle.write("Narrow.dat", narrowScene().view());
        show("Narrow");
        before = frame();
    }
    std::vector<uint8_t> before;
};

TEST_F(TornMessageOverBandsTest, ThePuzzleCoversTheBandsBesideANarrowZoomedOutScene) {
    dump(before, "torn-message-bands-before");
    // Where the scene leaves the screen black.
    std::vector<int> bandColumns;
    for (int x = 0; x < 480; ++x)
        if (distance(at(before, x, 160), kBlack) <= 12) bandColumns.push_back(x);
    ASSERT_GE(bandColumns.size(), 30u) << "the scene leaves bands";
    EXPECT_LE(distance(at(before, 240, 160), kGround), 12) << "and shows in the middle";

    const std::vector<uint8_t>& picture = frame();
    dump(picture, "torn-message-bands");
    for (int x : bandColumns)
        for (float y : {1.0f, 160.0f, 318.0f}) EXPECT_LE(distance(at(picture, x, y), kDesk), 12) << x << " " << y;
    for (CGPoint p : {CGPoint{1, 1}, CGPoint{478, 1}, CGPoint{1, 318}, CGPoint{478, 318}, CGPoint{240, 1}})
        EXPECT_LE(distance(at(picture, p.x, p.y), kDesk), 12) << p.x << " " << p.y;
}

}  // namespace
