#pragma once
// The menu on the real flow controller and runner, with item models written
// into the test bundle as two-sided cards, and a "Misc" scene of item
// descriptions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunnerRig.h"
#include "interface/InterfaceMenu.h"
#include "platform/KeyedArchive.h"
#include "tests/scene/EffectsFixtures.h"

class MenuItem3dTestSeam {
public:
    static void render(InterfaceMenu& m) { m.item3dRender(); }
    static void renderAbove(InterfaceMenu& m) { m.pickedUpItemRenderAbove(); }
};

namespace item3d_test {

using runner_test::Action;
using runner_test::Line;
using runner_test::Scene;

enum class Card { Mesh, NotAMesh, Undrawable };

// A card of 2 x 1.4 model units x 10000, picture (red) towards +z and back
// (blue) towards -z, each face counter-clockwise seen from outside.
inline Data cardArchive(Card kind) {
    using namespace effects_test;
    auto texture = textureRecord(Picture::rgba(4, 2, [](unsigned x, unsigned) {
        return x < 2 ? Rgba8{220, 30, 30, 255} : Rgba8{30, 30, 220, 255};
    }));
    const int16_t X = 10000, Y = 7000, Z = 500;
    auto v = [](int16_t x, int16_t y, int16_t z, int16_t u, int16_t t) {
        return tagGLboVCT{{x, y, z, 0}, {255, 255, 255, 255}, {u, t}};
    };
    std::vector<tagGLboVCT> vertices = {
        v(-X, -Y, Z, 0, 1024), v(X, -Y, Z, 512, 1024), v(-X, Y, Z, 0, 0), v(X, Y, Z, 512, 0),
        v(X, -Y, -Z, 512, 1024), v(-X, -Y, -Z, 1024, 1024), v(X, Y, -Z, 512, 0), v(-X, Y, -Z, 1024, 0)};
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    auto split = splitRecord(texture, vertices, indices);
    if (kind == Card::Undrawable) split->ints["MeshSplitPrimitiveCount"] = 600;
    auto mesh = meshNodeRecord("Card", {frameRecord(split)});
    if (kind == Card::NotAMesh) return gameData(*nodeRecord("Holder", {mesh}));
    return gameData(*mesh);
}

// A room the menu can be pulled down over (a small scene takes touches directly).
inline Scene room() {
    Scene s;
    s.camera.size = {960, 320};
    return s;
}

class MenuRig : public runner_test::FlowRunnerRig<> {
public:
    // "ITEMACTION" descriptions: ident, condition, variables set.
    void describe(const std::vector<Action>& actions) {
        Scene misc;
        misc.zones = {runner_test::script("ITEMACTION", actions)};
        flow->releaseGame();
        writeScene("Misc", misc);
        flow->allocGame();
        flow->resetGameState();
        show("A", room());
    }
    void card(const std::string& name, Card kind = Card::Mesh) {
        const Data archive = cardArchive(kind);
        bundle.write(name + ".dat", archive.view());
    }
    InterfaceMenu& m() const { return *menu(); }

    // Opens the menu (on panel 2) and waits until it takes touches.
    void openMenu() {
        ASSERT_TRUE(m().autoOpenMenu());
        for (int i = 0; i < 120 && (m().currentMenu() != 2 || engine->userInteraction() != 0); ++i) run(1);
        ASSERT_FALSE(m().closed());
        ASSERT_EQ(m().currentMenu(), 2u);
    }
    // The inventory's tap, until it lands: the item and panel 3.
    void view(const std::string& item) {
        openMenu();
        m().setInventoryItem3dName(item);
        m().switchPanel(3, false);
        ASSERT_EQ(m().currentMenu(), 3u);
        for (int i = 0; i < 60 && engine->userInteraction() != 0; ++i) run(1);
    }
    int lock() const { return engine->userInteraction(); }
};

}  // namespace item3d_test
