/*
 * Wires the game's tables and object factory into the engine, and lets a scripted walkthrough read
 * the live main menu and torn message. makeGameDelegate installs the tables before it builds the
 * delegate, which receives a factory for flow controllers. The walkthrough functions capture no
 * objects: on each call they look up the running menu or puzzle again, so they can be made before
 * either exists and answer empty or false without one.
 */
#include "app/AppComposition.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/AppGameObjects.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniGameMessage.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/MagGlassSceneAssets.h"
#include "scene/SceneArchive.h"

void installGameTables() {
    SoundTables::install(&GameEngine_GameDesc::soundTables());
    // The bundle's archives are read with the program's one class registry.
    registerSceneArchiveClasses();
    MagGlassAssets::install(&MagGlassSceneAssets::shared());
}

FlowControllerFactory gameFlowControllerFactory(std::optional<std::string> startScene) {
    // The scene name is captured by copy, so the factory can outlive this call and run more than
    // once. Each run makes a new controller with its own AppGameObjects.
    return [startScene] {
        auto menu = makeRef<GameEngine_Menu>(std::make_shared<AppGameObjects>());
        if (startScene) menu->setStartSceneName(*startScene);
        return Ref<FlowController>(menu);
    };
}

Ref<Project0907e02AppDelegate> makeGameDelegate(std::optional<std::string> startScene) {
    installGameTables();
    return makeRef<Project0907e02AppDelegate>(gameFlowControllerFactory(std::move(startScene)));
}

namespace {

MiniGameMainMenu* shownMainMenu() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    // The cast gives null both when no mini-game is set and when a different one is, so callers
    // need only one test.
    return flow ? dynamic_cast<MiniGameMainMenu*>(flow->sceneMiniGame()) : nullptr;
}

MiniGameMessage* runningTornMessage() {
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    return menu ? dynamic_cast<MiniGameMessage*>(menu->miniGameMessage()) : nullptr;
}

}  // namespace

WalkMainMenu walkMainMenu() {
    WalkMainMenu menu;
    menu.state = []() -> std::optional<unsigned> {
        if (MiniGameMainMenu* m = shownMainMenu()) return static_cast<unsigned>(m->state());
        return std::nullopt;
    };
    // introSkippable is static and needs no menu object, so the first test is what keeps this
    // false when no main menu is shown.
    menu.skippable = [] { return shownMainMenu() && MiniGameMainMenu::introSkippable(); };
    menu.inputOpen = [] {
        MiniGameMainMenu* m = shownMainMenu();
        return m && m->menuInputOpen();
    };
    menu.optionLocation = [](const std::string& key) -> std::optional<CGPoint> {
        if (MiniGameMainMenu* m = shownMainMenu()) return m->optionLocation(key);
        return std::nullopt;
    };
    return menu;
}

WalkTornMessage walkTornMessage() {
    WalkTornMessage torn;
    torn.playing = [] {
        MiniGameMessage* m = runningTornMessage();
        return m && m->state() == 3;
    };
    torn.piece = [](int index) -> std::optional<WalkTornMessage::Piece> {
        MiniGameMessage* m = runningTornMessage();
        TERenderMesh* piece = m ? m->pieceWithIndex(index) : nullptr;
        if (!piece || !piece->anchor()) return std::nullopt;
        const auto& okay = m->piecesOkay();
        // A missing ring counts as shown, while one still fading in below 0.79 alpha does not. At
        // alpha 0.5 even the ring's own piece reports false, and place-piece waits before turning
        // it.
        const bool ringShown = !m->rotationRing() || m->rotationRing()->alphaFloat() >= 0.79f;
        return WalkTornMessage::Piece{piece->anchor()->position(), piece->anchor()->rotation(),
                                      MiniGameMessage::pieceReferencePosition(index),
                                      std::find(okay.begin(), okay.end(), piece) != okay.end(),
                                      m->rotationRingPiece() == piece && ringShown};
    };
    torn.grabPoint = [](int index) -> std::optional<CGPoint> {
        MiniGameMessage* m = runningTornMessage();
        TERenderMesh* piece = m ? m->pieceWithIndex(index) : nullptr;
        if (!piece || !piece->anchor()) return std::nullopt;
        const CGPoint c = piece->anchor()->position();
        // The search stops 2 points short of half the width: a piece 80 wide gives 38, so radii 0,
        // 3 ... 36 are tried, one point at the centre and 24 on each wider circle, 15 degrees
        // apart.
        const float reach = piece->anchor()->size().width / 2 - 2;
        // Rings of points from the middle out: the first that takes this piece.
        for (float r = 0; r <= reach; r += 3)
            for (int k = 0; k < (r == 0 ? 1 : 24); ++k) {
                const float a = static_cast<float>(k) * 15.0f * 3.14159265f / 180.0f;
                const CGPoint p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
                if (p.x < 1 || p.y < 1 || p.x > 479 || p.y > 319 || m->isOnRing(p)) continue;
                // Another piece lying on top makes this test fail. If no point passes, the empty
                // result tells place-piece to drag away whatever covers the piece.
                if (m->meshUnderTouch(p) == piece) return p;
            }
        return std::nullopt;
    };
    return torn;
}
