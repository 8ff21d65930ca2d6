// The flow controller's game objects (made in order, released whole, made
// again), its frame update by render mode, the layers each mode draws, and
// what it tolerates: a bundle without interface or misc-actions archives,
// no factory at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "FlowControllerRig.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/GlContext.h"

using namespace flow_test;
using game_test::CallLog;

namespace {

// Expected construction log when the "Interface" archive decodes. The three entries ending in
// "(root)" are the screens that were given the decoded tree. Tests compare the log as a whole, so
// moving one creation in allocGame fails them even if each object still exists.
const CallLog kMadeWithRoot = {"make.dialog",    "make.alert(root)", "make.gameOver", "make.finger(root)",
                               "make.choice",    "make.cellphone",   "make.crowbar",  "make.menu(root)"};
// The same order for a run where no tree could be decoded: the same objects are made, just without
// a root.
const CallLog kMadeWithoutRoot = {"make.dialog", "make.alert",     "make.gameOver", "make.finger",
                                  "make.choice", "make.cellphone", "make.crowbar",  "make.menu"};

// What every frame steps after the scene, in its order.
const CallLog kInterfaceUpdates = {"dialog.update",      "choice.update", "menu.updateBelow", "finger.updateBelow",
                                   "alert.update",       "gameOver.update", "cellphone.update"};

// The first list is taken by value, so the shared constants stay untouched while the tail is
// appended to a copy.
CallLog concat(CallLog a, const CallLog& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The drawing calls of the log, in order.
CallLog draws(const CallLog& log) {
    // "menu.renderAbove" does not end in ".render", so it needs its own test. Update entries match
    // neither ending and drop out.
    CallLog out;
    for (const std::string& c : log)
        if (c.ends_with(".render") || c.ends_with(".renderAbove")) out.push_back(c);
    return out;
}

// How many recorded GL calls begin with the text ("glDrawElements(GL_TRIANGLES, 6,").
long callsStartingWith(const GLRecorder& gl, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start of the call. The comma that
    // callers put at the end of the prefix matters too: "6," does not match a draw of 60 or 64
    // indices.
    return std::count_if(gl.calls().begin(), gl.calls().end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// ---- Construction

TEST(FlowControllerAlloc, MakesTheObjectsInOrderWithTheSharedTreeAndTheSnapshotBuffers) {
    FlowRig rig;
    // The controller exists as soon as the engine does, and instance() already answers it, but the
    // atlas is missing until allocGame runs.
    GameEngine_Menu& m = rig.menu();
    EXPECT_EQ(m.renderMode(), 0);
    EXPECT_EQ(m.textureInterface(), nullptr);
    EXPECT_FALSE(m.renderingMainMenuString());
    EXPECT_FALSE(m.renderSceneLetterBox());
    EXPECT_EQ(GameEngine_Menu::instance(), &m);

    // The watch has to start before allocGame, because the scratch block is requested inside that
    // call.
    AllocationWatch watch;
    m.allocGame();
    EXPECT_EQ(rig.calls, kMadeWithRoot);

    // Snapshot render target and its mip, both made by the renderer.
    ASSERT_NE(m.textureSnapshot(), nullptr);
    EXPECT_EQ(m.textureSnapshot()->pixelsWide(), 512u);
    EXPECT_EQ(m.textureSnapshot()->pixelsHigh(), 512u);
    EXPECT_NE(m.textureSnapshot()->nameA(), 0u) << "a framebuffer to draw into";
    ASSERT_NE(m.textureSnapshotMipMap(), nullptr);
    EXPECT_EQ(m.textureSnapshotMipMap()->pixelsWide(), 64u);
    EXPECT_EQ(m.textureSnapshotMipMap()->pixelsHigh(), 64u);

    // One aligned block: 565 read-back, the halvings, the mip, the RGBA read-back.
    const auto* block = reinterpret_cast<const uint8_t*>(m.pixels());
    // The other three pointers are offsets into this block. With the sizes below, pixels2 lies at
    // 307200, pixels3 at 422400 and pixelsRgba at 430592; the last part takes 614400 bytes, so the
    // whole comes to 1044992.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.pixels2()) - block, 480 * 320 * 2);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.pixels3()) - block, 480 * 320 * 2 + (240 + 120) * 320);
    EXPECT_EQ(m.pixelsRgba() - block, 480 * 320 * 2 + (240 + 120) * 320 + 64 * 64 * 2);
    const size_t total = 480 * 320 * 2 + (240 + 120) * 320 + 64 * 64 * 2 + 320 * 480 * 4;
    if (AllocationWatch::available()) {
        // The largest single request must hold all four parts, which separate allocations of each
        // part would not reach. It may be larger, so this is a lower bound.
        EXPECT_GE(watch.largestAllocation(), total) << "one allocation for all";
    }
    // Every byte of it is ours to write (the sanitizer watches the ends).
    std::fill(reinterpret_cast<uint8_t*>(m.pixels()), m.pixelsRgba() + 320 * 480 * 4, uint8_t{7});

    // "Misc" is the misc-actions scene, with its script zones.
    ASSERT_NE(m.miscActions(), nullptr);
    ASSERT_EQ(m.miscActions()->zones().size(), 1u);
    EXPECT_EQ(m.miscActions()->zones()[0]->ident(), "MENU");
    EXPECT_EQ(m.localizedMenuStringZone(), nullptr);

    // The atlas: the first direct child named "SceneFilter", handed to the views.
    Texture2D* atlas = m.textureInterface();
    // The size tells which mesh was chosen: 32 x 16 is the first direct child of that name, while
    // the nested one is 8 x 8, the one named "Other" 16 x 16 and the later duplicate 64 x 16.
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->pixelsWide(), 32u);
    EXPECT_EQ(atlas->pixelsHigh(), 16u);
    EXPECT_EQ(rig.renderer->tileViewEngine()->texture(), atlas);
    EXPECT_EQ(rig.factory->lastRoot.get(), nullptr) << "the tree is not kept; the screens keep what they take";

    EXPECT_NE(m.interfaceMeshBatchBelow(), nullptr);
    EXPECT_NE(m.interfaceMeshBatchAbove(), nullptr);
    // The two batches must be separate objects, since they are filled separately and drawn at
    // different depths of the interface.
    EXPECT_NE(m.interfaceMeshBatchBelow(), m.interfaceMeshBatchAbove());
    EXPECT_EQ(m.dialogEngine(), rig.factory->dialog.get());
    EXPECT_EQ(m.interfaceAlertView(), rig.factory->alert.get());
    EXPECT_EQ(m.interfaceGameOver(), rig.factory->gameOver.get());
    EXPECT_EQ(m.interfaceFinger(), rig.factory->finger.get());
    EXPECT_EQ(m.interfaceDialog(), rig.factory->choice.get());
    EXPECT_EQ(m.interfaceCellphone(), rig.factory->cellphone.get());
    EXPECT_EQ(m.interfaceCrowbar(), rig.factory->crowbar.get());
    EXPECT_EQ(m.interfaceMenu(), rig.factory->menu.get());
}

TEST(FlowControllerAlloc, WithoutAScratchBlockTheBuffersAreNull) {
    FlowRig rig;
    // The switch is static and outlives this rig, so it is turned off again right after the call;
    // left on, it would reach the controllers of later tests. The expectations follow only after
    // it is off.
    GameEngine_Menu::setFailScratchAllocationForTesting(true);
    rig.menu().allocGame();
    GameEngine_Menu::setFailScratchAllocationForTesting(false);
    // All four must be null. Adding the usual offsets to a null block would give pixels2 and the
    // others addresses that look valid.
    EXPECT_EQ(rig.menu().pixels(), nullptr);
    EXPECT_EQ(rig.menu().pixels2(), nullptr);
    EXPECT_EQ(rig.menu().pixels3(), nullptr);
    EXPECT_EQ(rig.menu().pixelsRgba(), nullptr);
    EXPECT_NE(rig.menu().textureSnapshot(), nullptr) << "the rest is made as usual";
    EXPECT_EQ(rig.calls, kMadeWithRoot);
}

TEST(FlowControllerAlloc, ASecondCallReleasesTheFirstSetWhole) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    // The first set is completed with a room, a puzzle and a script, so that the second call has
    // scene objects to release as well as its own.
    m.allocGame();
    rig.showRoom();
    m.resetGameState();
    rig.calls.clear();  // the reset scrolls the menu's inventory back
    m.setVariable("Visited", 1);
    // The factory's handles are pointed at the new objects by the second call. This copy keeps
    // those of the first set, and as they do not own anything, they read null once the objects are
    // gone.
    const game_test::DoubleFactory first = *rig.factory;
    // These objects do not come from the factory, so they get their own non-owning handles.
    // Holding them strongly here would keep them alive and defeat the checks below.
    Weak<Texture2D> snapshot(m.textureSnapshot()), mip(m.textureSnapshotMipMap()), atlas(m.textureInterface());
    Weak<TEScene> misc(m.miscActions()), scene(m.scene());
    Weak<TEMeshBatch> below(m.interfaceMeshBatchBelow());

    m.allocGame();
    // The unload stands ahead of every creation, which shows that the old set is torn down before
    // the new one is built. A single entry also rules out a second unload.
    EXPECT_EQ(rig.calls, concat({"puzzle.unload"}, kMadeWithRoot));
    EXPECT_EQ(first.dialog.get(), nullptr);
    EXPECT_EQ(first.alert.get(), nullptr);
    EXPECT_EQ(first.gameOver.get(), nullptr);
    EXPECT_EQ(first.finger.get(), nullptr);
    EXPECT_EQ(first.choice.get(), nullptr);
    EXPECT_EQ(first.cellphone.get(), nullptr);
    EXPECT_EQ(first.crowbar.get(), nullptr);
    EXPECT_EQ(first.menu.get(), nullptr);
    EXPECT_EQ(first.puzzle.get(), nullptr);
    EXPECT_EQ(first.script.get(), nullptr);
    EXPECT_EQ(snapshot.get(), nullptr);
    EXPECT_EQ(mip.get(), nullptr);
    EXPECT_EQ(misc.get(), nullptr);
    EXPECT_EQ(scene.get(), nullptr);
    EXPECT_EQ(below.get(), nullptr);
    // The atlas is a new texture too; the views hold the new one only.
    EXPECT_EQ(atlas.get(), nullptr);
    // For the old atlas to die, the tile view engine must have dropped it as well, since it holds
    // a reference of its own. It now has to show the same texture as the controller.
    EXPECT_EQ(rig.renderer->tileViewEngine()->texture(), m.textureInterface());

    EXPECT_EQ(m.scene(), nullptr);
    EXPECT_EQ(m.sceneMiniGame(), nullptr);
    EXPECT_EQ(m.sceneMiniScript(), nullptr);
    // A variable that is not set reads "0", so the earlier value 1 must have been dropped.
    EXPECT_EQ(m.variableValueString("Visited"), "0") << "the game state went with the first set";
    EXPECT_NE(m.miscActions(), nullptr);
    EXPECT_EQ(m.interfaceMenu(), rig.factory->menu.get());
    EXPECT_NE(m.pixels(), nullptr);
}

TEST(FlowControllerAlloc, WithoutARendererASecondCallStillReleasesTheFirstSet) {
    FlowRig rig;
    // The engine is detached before the rig gives up its reference, so both sides run without a
    // renderer from here on.
    rig.engine->setRenderer(nullptr);
    rig.renderer.reset();
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    // The snapshot target is made by the renderer, so there is none here. The screens are still
    // made with the tree, because decoding the archive does not depend on a renderer.
    EXPECT_EQ(m.textureSnapshot(), nullptr);
    // This empties the log, so the comparison below sees just the second allocGame call.
    rig.showRoom(false);
    Weak<game_test::MenuDouble> firstMenu = rig.factory->menu;
    m.allocGame();
    EXPECT_EQ(rig.calls, concat({"puzzle.unload"}, kMadeWithRoot));
    EXPECT_EQ(firstMenu.get(), nullptr);
    EXPECT_EQ(m.scene(), nullptr);
}

TEST(FlowControllerAlloc, ABundleWithoutReadableInterfaceAndMiscRunsOn) {
    for (Content content : {Content::Empty, Content::Damaged}) {
        SCOPED_TRACE(content == Content::Empty ? "missing" : "damaged");
        FlowRig rig(content);
        GameEngine_Menu& m = rig.menu();
        // An atlas from before is not kept drawing views.
        rig.renderer->tileViewEngine()->setTexture(glass_test::solid(1, 2, 3));
        m.allocGame();
        EXPECT_EQ(rig.calls, kMadeWithoutRoot);
        EXPECT_EQ(m.miscActions(), nullptr);
        EXPECT_EQ(m.textureInterface(), nullptr);
        EXPECT_EQ(rig.renderer->tileViewEngine()->texture(), nullptr);
        EXPECT_NE(m.textureSnapshot(), nullptr);

        // No scene is set, so mode 1 has no puzzle, script or crowbar to run. Mode 0 comes last
        // because the engine frames after this loop are meant to run in it.
        for (int mode : {1, 2, 3, 4, 0}) {
            SCOPED_TRACE(mode);
            rig.enter(mode);
            m.update();
            m.render();
            // Seven update entries come in every mode, and the drawing entries are added to them:
            // 7 in mode 0, 7 + 5 = 12 in mode 4 and 7 + 8 = 15 in modes 1 to 3.
            EXPECT_EQ(rig.calls.size(), kInterfaceUpdates.size() + (mode == 0 ? 0 : mode == 4 ? 5 : 8));
        }
        rig.calls.clear();
        // Each turn moves the clock by one sixtieth of a second and runs the engine once, which
        // must give exactly one update of the screens per turn.
        for (int i = 0; i < 3; ++i) {
            rig.clock.advance(1.0 / 60);
            rig.engine->update();
        }
        EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "alert.update"), 3) << "whole engine frames";
        EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "alert.render"), 0) << "mode 0 draws no screen";
    }
}

TEST(FlowControllerAlloc, TheDemoContentGivesTheAtlasAndTheMiscScripts) {
    // The demo bundle is a build product, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/Interface.dat"))
        GTEST_SKIP() << "the demo content is not compiled";
    FlowRig rig(Content::Demo);
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    EXPECT_EQ(rig.calls, kMadeWithRoot);
    ASSERT_NE(m.textureInterface(), nullptr);
    EXPECT_EQ(m.textureInterface()->pixelsWide(), 1024u);
    EXPECT_EQ(rig.renderer->tileViewEngine()->texture(), m.textureInterface());
    ASSERT_NE(m.miscActions(), nullptr);
    std::vector<std::string> zones;
    for (const Ref<TEZone>& z : m.miscActions()->zones()) zones.push_back(z->ident());
    // Each listed script must be present, but order and further zones are left open, so the
    // content can grow without touching this test.
    for (const char* script : {"MENU", "ITEMCOMBINE", "ITEMACTION", "ITEMNAME", "USE", "_MUSIC", "_SOUNDS"})
        EXPECT_NE(std::find(zones.begin(), zones.end(), script), zones.end()) << script;
}

TEST(FlowControllerAlloc, WithoutAFactoryOnlyTheDialoguePlayerExistsAndEveryModeRuns) {
    // The controller gets a null factory here, while the rig still owns one. That is why the room
    // is set directly below: showRoom would bring in doubles from the rig's factory.
    FlowRig rig(Content::Full, false);
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    EXPECT_NE(m.dialogEngine(), nullptr) << "the game's own";
    EXPECT_FALSE(m.dialogEngine()->dialog());
    EXPECT_EQ(m.interfaceMenu(), nullptr);
    EXPECT_EQ(m.interfaceFinger(), nullptr);
    EXPECT_EQ(m.interfaceAlertView(), nullptr);
    m.setScene(TEScene::sceneNamed("Room"));
    // Mode 1 is entered twice, the second time coming from mode 0, and it is the mode left in
    // place for the direct renderScene and clearDepth calls.
    for (int mode : {1, 2, 3, 4, 0, 1}) {
        rig.enter(mode);
        m.update();
        m.render();
        EXPECT_EQ(m.renderMode(), mode);
    }
    m.renderScene();
    m.clearDepth();
    m.releaseGame();
    // The same calls once more, now with everything released: each pointer they reach for is null.
    for (int mode : {1, 4, 0}) {
        rig.enter(mode);
        m.update();
        m.render();
        m.renderScene();
    }
}

// ---- Release

TEST(FlowControllerRelease, ReleasesThePuzzleAfterItsUnloadTheScriptAndEverythingElse) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    rig.showRoom();
    m.resetGameState();
    rig.calls.clear();  // the reset scrolls the menu's inventory back
    // A scene name and a variable are given values first, so that the "" and "0" expected after
    // the release are its effect and not just the starting state.
    m.setSceneName("Room");
    m.setVariable("ItemKey", 1);
    m.dialogWithCharacter("Anna");
    // A copy of the non-owning handles, taken before the release so that each object can be
    // followed by itself.
    const game_test::DoubleFactory made = *rig.factory;
    Weak<TEScene> misc(m.miscActions()), scene(m.scene());
    Weak<Texture2D> snapshot(m.textureSnapshot()), atlas(m.textureInterface());

    // Requests for the controller are cancelled, others stay.
    struct Other : Object {
        // Does nothing, as it just has to be a valid target method for a delayed request.
        void fire() {}
    };
    Ref<Other> other = makeRef<Other>();
    // The clock is not advanced in this test, so neither request comes due. The count can fall
    // from 2 to 1 only by cancelling, and the request of the other target must be the one that
    // remains.
    rig.engine->performTarget(&m, selector(&GameEngine_Menu::playTime_applicationWillResignActive), 5);
    rig.engine->performTarget(other.get(), selector(&Other::fire), 5);
    ASSERT_EQ(rig.engine->pendingRequestCount(), 2u);

    m.releaseGame();
    EXPECT_EQ(rig.calls, CallLog{"puzzle.unload"});
    EXPECT_EQ(rig.engine->pendingRequestCount(), 1u);

    // Each pointer is read from a handle after the release. One that is not null means that
    // something still holds the object.
    for (const Object* o :
         std::vector<const Object*>{made.dialog.get(), made.alert.get(), made.gameOver.get(), made.finger.get(),
                                    made.choice.get(), made.cellphone.get(), made.crowbar.get(), made.menu.get(),
                                    made.puzzle.get(), made.script.get(), misc.get(), scene.get(), snapshot.get()})
        EXPECT_EQ(o, nullptr);
    // Releasing clears the controller's own pointer, but the tile view engine keeps its reference.
    // This differs from a second allocGame, which hands the views a new atlas and so lets the old
    // one die.
    EXPECT_NE(atlas.get(), nullptr) << "still the views' atlas";
    EXPECT_EQ(m.scene(), nullptr);
    EXPECT_EQ(m.sceneMiniGame(), nullptr);
    EXPECT_EQ(m.sceneMiniScript(), nullptr);
    EXPECT_EQ(m.miscActions(), nullptr);
    EXPECT_EQ(m.dialogEngine(), nullptr);
    EXPECT_EQ(m.interfaceMenu(), nullptr);
    EXPECT_EQ(m.interfaceFinger(), nullptr);
    EXPECT_EQ(m.interfaceCrowbar(), nullptr);
    EXPECT_EQ(m.textureInterface(), nullptr);
    EXPECT_EQ(m.textureSnapshot(), nullptr);
    EXPECT_EQ(m.textureSnapshotMipMap(), nullptr);
    EXPECT_EQ(m.interfaceMeshBatchBelow(), nullptr);
    EXPECT_EQ(m.interfaceMeshBatchAbove(), nullptr);
    EXPECT_EQ(m.pixels(), nullptr);
    EXPECT_EQ(m.pixelsRgba(), nullptr);
    EXPECT_EQ(m.sceneName(), "");
    EXPECT_TRUE(m.inventoryItemOrderArray().empty());
    EXPECT_TRUE(m.characterInfoOrderArray().empty());
    EXPECT_EQ(m.variableValueString("ItemKey"), "0");

    // A second release finds nothing to do.
    m.releaseGame();
    // The log was not cleared in between, so a repeated unload of the puzzle would show as a
    // second entry.
    EXPECT_EQ(rig.calls, CallLog{"puzzle.unload"});
}

TEST(FlowControllerRelease, DestroyingTheControllerReleasesTheGame) {
    FlowRig rig;
    rig.menu().allocGame();
    rig.showRoom();
    // After the engine is gone, the rig's menu() has nothing to return, so whatever is checked
    // later must be captured here.
    const game_test::DoubleFactory made = *rig.factory;
    Weak<TEScene> scene(rig.menu().scene());
    // Destroying the engine takes the controller with it, without a call to releaseGame by the
    // test. The rig's destructor resets the same pointer again, which does nothing when it is
    // empty.
    rig.engine.reset();
    EXPECT_EQ(GameEngine_Menu::instance(), nullptr);
    EXPECT_EQ(rig.calls, CallLog{"puzzle.unload"});
    EXPECT_EQ(made.menu.get(), nullptr);
    EXPECT_EQ(made.dialog.get(), nullptr);
    EXPECT_EQ(made.puzzle.get(), nullptr);
    EXPECT_EQ(made.script.get(), nullptr);
    EXPECT_EQ(scene.get(), nullptr);
}

// ---- The frame's update

TEST(FlowControllerUpdate, OrderByRenderModeAndMainMenu) {
    // Each row lists what is logged ahead of the seven interface updates. Row {2, true}, for
    // example, expects "puzzle.update", "script.update" and then those seven. In modes 2 to 4 the
    // scene is frozen, so the puzzle steps only for the main menu; in mode 1 the flag makes no
    // difference.
    struct Case {
        int mode;
        bool mainMenu;
        CallLog before;  // what comes ahead of the interface
    } cases[] = {
        {0, false, {}},
        {0, true, {}},
        // The scene steps the crowbar while it runs, then its puzzle.
        {1, false, {"crowbar.update", "puzzle.update", "script.update"}},
        {1, true, {"crowbar.update", "puzzle.update", "script.update"}},
        {2, false, {"script.update"}},
        {3, false, {"script.update"}},
        {4, false, {"script.update"}},
        {2, true, {"puzzle.update", "script.update"}},
        {3, true, {"puzzle.update", "script.update"}},
        {4, true, {"puzzle.update", "script.update"}},
    };
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    rig.showRoom();
    // With the crowbar started, its absence in modes 2 to 4 comes from the mode and not from an
    // idle crowbar.
    rig.factory->crowbar.get()->isStarted = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.mainMenu ? " main menu" : ""));
        m.setMainMenuForTesting(c.mainMenu);
        // Entering the mode clears the log, so what the switch itself records does not mix with
        // the update.
        rig.enter(c.mode);
        m.update();
        EXPECT_EQ(rig.calls, concat(c.before, kInterfaceUpdates));
    }

    // Without puzzle, script or scene the rest still steps.
    m.setSceneMiniGame(nullptr);
    m.setSceneMiniScript(nullptr);
    m.setScene(nullptr);
    // The crowbar is still started and the main menu flag is still on from the last row. Neither
    // may add an entry now: the scene that steps the crowbar is gone, and so is the puzzle.
    for (int mode : {1, 2}) {
        rig.enter(mode);
        m.update();
        EXPECT_EQ(rig.calls, kInterfaceUpdates);
    }
}

TEST(FlowControllerUpdate, TheBatchesHoldOnlyThisFramesMeshes) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    Ref<TERenderNode> node = mesh_test::decode<TERenderNode>(meshNode("Item", 8, 8).get());
    ASSERT_NE(node, nullptr);
    node->start();
    // One node feeds both batches through different screens, so each batch can be checked and
    // emptied independently of the other.
    rig.factory->finger.get()->feed.below = node;
    rig.factory->menu.get()->feed.above = node;
    for (int frame = 0; frame < 3; ++frame) {
        m.update();
        // One quad is 6 indices. If a batch were not emptied before refilling, the second frame
        // would show 12 and the third 18.
        EXPECT_EQ(m.interfaceMeshBatchBelow()->primitiveCount(), 6u) << frame;
        EXPECT_EQ(m.interfaceMeshBatchAbove()->primitiveCount(), 6u) << frame;
    }
    rig.factory->finger.get()->feed.below = nullptr;
    m.update();
    // Only the lower feed was removed, so the lower batch must end up empty while the upper one is
    // filled again.
    EXPECT_TRUE(m.interfaceMeshBatchBelow()->isEmpty());
    EXPECT_FALSE(m.interfaceMeshBatchAbove()->isEmpty());
    node->unload();
}

TEST(FlowControllerUpdate, PlayTimeCountsOnlyActiveTimeAndAnActivationRestartsTheClock) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    // A first reading is taken before the clock moves, so the 5 seconds that follow would be
    // counted if inactive time were.
    m.update();
    rig.clock.advance(5);
    m.update();
    EXPECT_EQ(m.playTime(), 0) << "not counted before the first activation";

    rig.engine->applicationDidBecomeActive();
    // This update must come before the advance, because the first one after an activation just
    // sets the reference point. From there on, 2 seconds count; the 50 inactive ones do not, and a
    // further 1.5 give 3.5.
    m.update();
    rig.clock.advance(2);
    m.update();
    EXPECT_DOUBLE_EQ(m.playTime(), 2);
    rig.engine->applicationWillResignActive();
    rig.clock.advance(50);
    m.update();
    EXPECT_DOUBLE_EQ(m.playTime(), 2) << "inactive";
    rig.engine->applicationDidBecomeActive();
    m.update();
    EXPECT_DOUBLE_EQ(m.playTime(), 2) << "the first reading after the activation only restarts the clock";
    rig.clock.advance(1.5);
    m.update();
    EXPECT_DOUBLE_EQ(m.playTime(), 3.5);
    rig.engine->applicationWillResignActive();
}

// ---- The frame's layers

TEST(FlowControllerRender, EachModeDrawsItsLayersInOrder) {
    const CallLog interface = {"choice.render",    "menu.render",   "finger.render", "menu.renderAbove",
                               "cellphone.render", "dialog.render", "gameOver.render", "alert.render"};
    // The frozen picture of mode 4 already stands for the lower layers, so this is the interface
    // list without its first three entries.
    const CallLog top = {"menu.renderAbove", "cellphone.render", "dialog.render", "gameOver.render", "alert.render"};
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    rig.showRoom();
    rig.factory->crowbar.get()->isStarted = true;
    // Mode 1 appears again after mode 4, to show that the live scene's layers come back after the
    // frozen modes.
    const struct {
        int mode;
        CallLog layers;
    } cases[] = {
        {0, {}},
        // The live scene draws its puzzle, then the running crowbar.
        {1, concat({"puzzle.render", "crowbar.render"}, interface)},
        {2, interface},
        {3, interface},
        {4, top},
        {1, concat({"puzzle.render", "crowbar.render"}, interface)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        rig.enter(c.mode);
        m.render();
        // Only drawing entries are compared. The log and the GL recorder were emptied by enter, so
        // the snapshot made during the switch counts neither here nor in the clears below.
        EXPECT_EQ(draws(rig.calls), c.layers);
        // Every mode with a scene draws in 2D without alpha or depth test.
        if (c.mode != 0) {
            EXPECT_FALSE(rig.renderer->alphaTestEnabled);
            EXPECT_FALSE(rig.renderer->depthTestEnabled);
            EXPECT_FALSE(rig.renderer->depthMaskEnabled);
        }
        // The live scene may leave bands uncovered; the frozen pictures cover the screen.
        EXPECT_EQ(rig.gl.count("glClear"), c.mode <= 1 ? 1 : 0) << "only modes 0 and 1 clear";
    }
}

// The lower batch shows under the interface in modes 1 and 2 only, the upper
// one in modes 1 to 3: each batch is told apart by its index count.
TEST(FlowControllerRender, TheBatchesByMode) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    auto below = mesh_test::decode<TERenderNode>(meshNode("Below", 8, 8).get());
    // Both meshes use one texture, so their quads can go out as a single draw of 12 indices. With
    // a texture each, they could become two draws of 6 and be mistaken for the lower batch.
    auto shared = alphaTexture(8, 8);
    auto pair = record("TERenderNode");
    pair->arrays["RenderNodeChilds"] = {meshNode("A", 8, 8, shared), meshNode("B", 8, 8, shared)};
    auto above = mesh_test::decode<TERenderNode>(pair.get());
    ASSERT_TRUE(below && above);
    below->start();
    above->start();
    rig.factory->finger.get()->feed.below = below;
    rig.factory->finger.get()->feed.above = above;
    // The comma ends the index count, which keeps "6," and "12," from matching longer numbers.
    const std::string lower = "glDrawElements(GL_TRIANGLES, 6,", upper = "glDrawElements(GL_TRIANGLES, 12,";
    for (int mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        rig.enter(mode);
        // The update has to run first, since it collects the fed meshes into the batches that
        // render then draws.
        m.update();
        m.render();
        EXPECT_EQ(callsStartingWith(rig.gl, lower), mode == 1 || mode == 2 ? 1 : 0);
        EXPECT_EQ(callsStartingWith(rig.gl, upper), mode >= 1 && mode <= 3 ? 1 : 0);
    }
    below->unload();
    above->unload();
}

TEST(FlowControllerRender, TheMainMenuDrawingItsOwnStringsSkipsTheStringPassInEveryMode) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    TileStringEngine* strings = rig.renderer->tileStringEngine();
    TEString* s = strings->allocStringUsingPreRenderedFont(1);
    ASSERT_NE(s, nullptr);
    s->setString("AB");
    strings->refresh(true);
    // Without indices there would be no string draw at all, and the later check for zero draws
    // would pass for the wrong reason.
    ASSERT_GT(strings->indicesCount(), 0);
    // A view cut from the atlas draws too: its pass is not the one skipped.
    TEView* view = rig.engine->allocViewWithIdent(3);
    view->setPosition({100, 100});
    view->setSize({16, 16});
    view->setTextureMapping(CGRectMake(0, 0, 16, 16));
    rig.renderer->tileViewEngine()->refresh(true);
    ASSERT_GT(rig.renderer->tileViewEngine()->indicesCount(), 0);

    // The counts are read after the forced refresh, so the prefixes describe the buffers that
    // render will draw.
    const std::string stringDraw = "glDrawElements(GL_TRIANGLES, " + std::to_string(strings->indicesCount()) + ",";
    const std::string viewDraw =
        "glDrawElements(GL_TRIANGLES, " + std::to_string(rig.renderer->tileViewEngine()->indicesCount()) + ",";
    // The two passes are told apart by index count alone, so equal counts would make the checks
    // below meaningless.
    ASSERT_NE(stringDraw, viewDraw);
    for (int mode : {0, 1, 2, 3, 4}) {
        for (bool own : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (own ? " main menu strings" : ""));
            m.setRenderingMainMenuString(own);
            rig.enter(mode);
            m.render();
            // The string pass follows the flag in every mode, mode 0 included, while the view pass
            // is drawn once either way.
            EXPECT_EQ(callsStartingWith(rig.gl, stringDraw), own ? 0 : 1);
            EXPECT_EQ(callsStartingWith(rig.gl, viewDraw), 1);
        }
    }
}

TEST(FlowControllerRender, TheSameModeAgainTakesNoSnapshot) {
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    rig.showRoom();
    for (int mode : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        rig.enter(mode);
        // The mode was already set by enter, which then cleared both logs. Any GL call or screen
        // entry seen now comes from this repeated call.
        m.setRenderMode(mode);
        EXPECT_EQ(m.renderMode(), mode);
        EXPECT_EQ(rig.gl.total(), 0);
        EXPECT_TRUE(rig.calls.empty());
    }
}

// ---- The depth clear for 3D item meshes

class ClearDepthTest : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        // Returning here does not stop the test body by itself, so the body asks ready() again
        // before using the renderer.
        if (!ready()) return;
        // The depth attachment is essential: without a depth buffer, OpenGL lets every fragment
        // pass the depth test, and the green quad would show even if nothing had been cleared.
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, GL_DEPTH_COMPONENT16_OES);
        ASSERT_TRUE(framebuffer);
    }
    // A full-screen quad at depth z (clip space), drawn with the depth test.
    void quad(float z, GLubyte r, GLubyte g, GLubyte b) {
        // Both matrices are set to identity, so the vertex values are clip space coordinates and z
        // reaches the depth range unchanged.
        gl::MatrixMode(GL_PROJECTION);
        gl::LoadIdentity();
        gl::MatrixMode(GL_MODELVIEW);
        gl::LoadIdentity();
        const GLfloat v[] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        renderer->enableTexture(false);
        renderer->disableBlend();
        // The first argument turns on the test, the second the depth writes. Both are needed, for
        // the red quad to leave its depth behind and for the green one to be compared with it.
        renderer->enableDepthTest(true, true);
        // Only positions come from an array; the colour is the constant one set next.
        renderer->enableClientStateVertexArray(true, false, false, false);
        gl::Color4ub(r, g, b, 255);
        gl::VertexPointer(3, GL_FLOAT, 0, v);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

TEST_F(ClearDepthTest, ClearsWhileTheFrameHasDepthWritesOffAndPutsTheMaskBack) {
    if (!ready()) return;
    // A controller on its own, without an engine or allocGame, is enough here, because clearing
    // the depth needs none of the game's objects.
    GameEngine_Menu menu;
    for (bool maskOn : {false, true}) {
        SCOPED_TRACE(maskOn ? "mask on" : "mask off");
        gl::ClearColor(0, 0, 0, 1);
        // glClear obeys the depth mask. In the second round writes could still be off, and the
        // depths of the first round would then survive this clear.
        renderer->enableDepthMask(true);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With the range running from 1 to 0, clip z 0.5 lands at depth 0.25 and the later -0.5 at
        // 0.75. The green quad is therefore farther away and stays hidden unless the stored 0.25
        // has been cleared.
        quad(0.5f, 255, 0, 0);
        // The 2D layers leave writes off, or a caller has them on.
        renderer->enableDepthTest(false, maskOn);
        menu.clearDepth();
        EXPECT_EQ(renderer->depthMaskEnabled, maskOn);
        GLint mask = -1;
        // The mask is read from GL itself as well, since the renderer's flag is a cached copy and
        // could disagree with the real state.
        gl::GetIntegerv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, maskOn ? 1 : 0) << "GL agrees with the cache";
        // Behind the red quad (the renderer's depth range runs from 1 to 0):
        // shows only over a cleared depth buffer.
        quad(-0.5f, 0, 255, 0);
        // The point is the middle of the 480 x 320 interface, which both quads cover. A clear that
        // had no effect would leave it red.
        const Rgba p = pixelAtInterface(framebuffer->readPixels(), 240, 160);
        EXPECT_EQ(p.g, 255);
        EXPECT_EQ(p.r, 0);
    }
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- No allocation per frame

// A GL table whose every entry does nothing and answers 0, so that only the
// game's own allocations are seen (the driver's and the recorder's are not ours).
namespace quiet_gl {
template <class R>
R zero() {
    // The void entries must compile without returning a value, so the return is dropped at compile
    // time for them. For the others, R{} gives zero or a null pointer.
    if constexpr (!std::is_void_v<R>) return R{};
}
// Each row of the GL list becomes a function with that entry's name and signature. Living in this
// namespace keeps the names apart from the real ones. Args and Kinds are unused, but the list
// passes them.
#define QUIET_GL_ENTRY(Ret, Name, Params, Args, Kinds) \
    Ret GL_APIENTRY Name Params { return zero<Ret>(); }
ADVENTURE_GL_ALL(QUIET_GL_ENTRY)
#undef QUIET_GL_ENTRY

const GLDispatch& table() {
    // Built once, on the first call, and kept for the whole run, so the dispatch pointer handed
    // out stays valid.
    static const GLDispatch t = [] {
        GLDispatch d;
// Within this namespace the name finds the silent function defined above, so the same list fills
// the fields that it declared.
#define QUIET_GL_FIELD(Ret, Name, Params, Args, Kinds) d.Name = &Name;
        ADVENTURE_GL_ALL(QUIET_GL_FIELD)
#undef QUIET_GL_FIELD
        return d;
    }();
    return t;
}
}  // namespace quiet_gl

TEST(FlowControllerFrame, UpdateAndRenderAllocateNothingOnceRunning) {
    if (!AllocationWatch::available()) GTEST_SKIP() << "needs the sanitizer allocator";
    FlowRig rig;
    GameEngine_Menu& m = rig.menu();
    m.allocGame();
    rig.showRoom();
    // The crowbar, both batches, a string and a view are all set going, so that the measured
    // frames pass through the drawing paths with real content.
    rig.factory->crowbar.get()->isStarted = true;
    Ref<TERenderNode> node = mesh_test::decode<TERenderNode>(meshNode("Item", 8, 8).get());
    node->start();
    rig.factory->finger.get()->feed.below = node;
    rig.factory->menu.get()->feed.above = node;
    TEString* s = rig.renderer->tileStringEngine()->allocStringUsingPreRenderedFont(1);
    s->setString("AB");
    rig.renderer->tileStringEngine()->refresh(true);
    TEView* view = rig.engine->allocViewWithIdent(3);
    view->setSize({16, 16});
    view->setTextureMapping(CGRectMake(0, 0, 16, 16));
    rig.renderer->tileViewEngine()->refresh(true);
    for (int mode : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        rig.enter(mode);
        // The main menu flag is on in mode 2 alone, which brings the puzzle update of a frozen
        // mode into the measurement.
        m.setMainMenuForTesting(mode == 2);
        // One whole frame runs before measuring, so buffers that grow on first use in this mode
        // have reached their size.
        m.update();
        m.render();
        // The doubles would otherwise add strings to the log on each call, and those allocations
        // would be counted as the game's.
        game_test::Recorder::muted = true;
        // The previous table is kept and put back after the measurement, so that the next mode's
        // snapshot goes to the recorder again.
        const GLDispatch* previous = gl::setDispatch(&quiet_gl::table());
        // Declared outside the block, so the result outlives the watch and the expectation runs
        // after watching has ended.
        size_t largest = 0;
        {
            AllocationWatch watch;
            for (int i = 0; i < 3; ++i) {
                m.update();
                m.render();
            }
            // Zero as the largest size means that not even one small allocation happened in the
            // three frames.
            largest = watch.largestAllocation();
        }
        gl::setDispatch(previous);
        game_test::Recorder::muted = false;
        EXPECT_EQ(largest, 0u);
    }
    node->unload();
}

}  // namespace
