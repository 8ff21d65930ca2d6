// The flow controller's touch routing: the order receivers see touches and
// taps in, the gate in front of camera control, the one-finger pan and the
// two-finger pinch zoom, on a real engine (its touch table and locations)
// with recording doubles of every screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameEngine_Menu.h"
#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"
#include "tests/engine/GameEngineTestRig.h"
#include "tests/game/GameDoubles.h"
#include "tests/scene/SceneArchiveFixtures.h"
#include "tests/support/TempDir.h"

using namespace game_test;

namespace {

// An engine whose flow controller is the game's own, made with the doubles
// (or with no factory at all), and a bundle of three test scenes: "Wide"
// (960 x 320: pans, never zooms), "Zoomable" (800 x 600, zoomed out) and,
// made zoomed in, "ZoomedIn".
class RoutingRig {
public:
    explicit RoutingRig(bool withFactory = true) {
        registerSceneArchiveClasses();
        savedBundle_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle_.path();
        scene_test::SceneSpec wide;
        wide.camera->size = {960, 320};
        bundle_.write("Wide.dat", scene_test::gameDataFile(scene_test::sceneArchive(wide)));
        scene_test::SceneSpec zoomable;
        zoomable.camera = scene_test::zoomedOutCamera();
        bundle_.write("Zoomable.dat", scene_test::gameDataFile(scene_test::sceneArchive(zoomable)));

        menu = makeRef<GameEngine_Menu>(withFactory ? factory : nullptr);
        rig.engine->setGameEngineMenu(menu);
        menu->allocGame();
        if (withFactory) menu->setSceneMiniGame(factory->makeMiniGame("Puzzle"));
    }
    ~RoutingRig() {
        menu->releaseGame();
        platformSettings().bundlePath = savedBundle_;
    }

    ScriptDouble& bindScript() {
        menu->setSceneMiniScript(factory->makeMiniScript("Script"));
        return *factory->script.get();
    }

    // Shows the scene live; "ZoomedIn" is the zoomable scene zoomed in.
    TEScene* show(const std::string& name) {
        Ref<TEScene> scene = TEScene::sceneNamed(name == "ZoomedIn" ? "Zoomable" : name);
        if (!scene) return nullptr;
        if (name == "ZoomedIn") scene->initialZoom(true, {0, 0});
        menu->setScene(scene);
        menu->setRenderMode(1);
        calls.clear();
        return scene.get();
    }
    CGPoint camera() const { return menu->scene()->anchor()->position(); }
    // Frames until the zoom has run out and its completion is due.
    void finishZoom() {
        for (int i = 0; i < 300 && menu->zooming(); ++i) rig.frame();
        rig.runFor(0.35);
    }

    // Fingers down through the engine (which fills its touch table).
    Ref<Touch> down(float x, float y) { return rig.down(x, y); }
    // Moves the fingers to their points in one event. Through the engine, or
    // straight to the flow controller (the engine itself refuses moves while
    // input is locked).
    void move(const std::vector<std::pair<Ref<Touch>, CGPoint>>& moves, bool viaEngine = true) {
        TouchSet moved;
        for (const auto& [touch, at] : moves) {
            touch->moveTo(EngineRig::portrait(at.x, at.y), rig.clock.now());
            moved.push_back(touch);
        }
        if (viaEngine) rig.engine->touchesMoved(moved, rig.event.get());
        else menu->touchesMoved(moved, rig.event.get());
    }
    CGPoint start(const Ref<Touch>& t) const { return rig.engine->initialLocationInGLView(t.get()); }

    int count(const std::string& entry) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), entry));
    }
    // The log's entries with one suffix ("touchesMoved"), in order.
    std::vector<std::string> callsOf(const std::string& call) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.size() > call.size() && c.compare(c.size() - call.size(), call.size(), call) == 0) out.push_back(c);
        return out;
    }

    FingerDouble& finger() const { return *factory->finger.get(); }

    // The log outlives the engine, whose flow controller the doubles write from.
    CallLog calls;
    std::shared_ptr<DoubleFactory> factory = std::make_shared<DoubleFactory>(calls);
    EngineRig rig;
    Ref<GameEngine_Menu> menu;

private:
    TempDir bundle_;
    std::string savedBundle_;
};

const std::vector<std::string> kFiveMoved = {"menu.touchesMoved", "finger.touchesMoved", "choice.touchesMoved",
                                             "cellphone.touchesMoved", "dialog.touchesMoved"};

}  // namespace

// Each condition alone stops the pan, the pinch and the puzzle's move, while
// the five receivers in front still get every move.
TEST(TouchRouting, EachGateConditionAloneStopsPanPinchAndThePuzzlesMove) {
    struct Case {
        const char* name;
        std::function<void(RoutingRig&)> apply;
        bool viaEngine = true;
    };
    const Case cases[] = {
        {"nothing (the gate is open)", [](RoutingRig&) {}},
        {"menu open", [](RoutingRig& r) { r.factory->menu->isClosed = false; }},
        {"render mode 2", [](RoutingRig& r) { r.menu->setRenderMode(2); }},
        {"selecting a view",
         [](RoutingRig& r) {
             r.rig.button(40, 440, 40);
             r.rig.down(440, 40);  // stays down: the engine is selecting
         }},
        {"input locked", [](RoutingRig& r) { r.rig.engine->setUserInteraction(-1); }, false},
        {"zoom running",
         [](RoutingRig& r) { r.menu->scene()->zoom(false, {240, 160}, false); }},
        {"choice shown", [](RoutingRig& r) { r.factory->choice->isShown = true; }},
        {"dialogue playing", [](RoutingRig& r) { r.factory->dialog->playing = true; }},
        {"alert up", [](RoutingRig& r) { r.factory->alert->isActive = true; }},
        {"crowbar started", [](RoutingRig& r) { r.factory->crowbar->isStarted = true; }},
        {"cellphone on", [](RoutingRig& r) { r.factory->cellphone->switchedOn = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool open = &c == &cases[0];
        RoutingRig r;
        TEScene* scene = r.show("ZoomedIn");
        ASSERT_TRUE(scene);
        ASSERT_TRUE(scene->zoom());

        // A locked engine still keeps the touch table, but takes the moves
        // to nobody: those go straight to the flow controller.
        c.apply(r);
        Ref<Touch> a = r.down(300, 150);
        r.calls.clear();
        const CGPoint before = r.camera();
        r.move({{a, {250, 150}}}, c.viaEngine);
        std::vector<std::string> expected = kFiveMoved;
        if (open) expected.push_back("puzzle.touchesMoved");
        EXPECT_EQ(r.callsOf("touchesMoved"), expected);
        if (open) EXPECT_EQ(r.camera().x, before.x - 50);
        else EXPECT_EQ(r.camera(), before) << "no pan";

        // Two fingers brought 80 points closer: zooms out when open.
        Ref<Touch> b = r.down(420, 150);
        const CGPoint startA = r.start(a), startB = r.start(b);
        r.calls.clear();
        r.move({{a, {300, 150}}, {b, {340, 150}}}, c.viaEngine);
        EXPECT_EQ(r.count("puzzle.touchesMoved"), open ? 1 : 0);
        if (open) {
            EXPECT_FALSE(scene->zoom()) << "zoomed out";
            EXPECT_EQ(r.start(a), (CGPoint{300, 150}));
            EXPECT_EQ(r.start(b), (CGPoint{340, 150}));
        } else {
            EXPECT_EQ(r.start(a), startA) << "no pinch decision";
            EXPECT_EQ(r.start(b), startB);
        }
    }
}

// The finger cursor's touch neither counts nor pans: a pan needs exactly one
// other finger on the screen, and moves by that finger's travel.
TEST(TouchRouting, CountLeavesTheCursorsTouchOut) {
    struct Case {
        const char* name;
        int fingers;  // on the screen, at x = 100, 200, 300
        int cursorFinger;  // the one the cursor holds; -1: none
        std::vector<int> moved;
        float pan;  // the camera's travel
    } cases[] = {
        {"one finger", 1, -1, {0}, -30},
        {"the cursor's finger alone", 1, 0, {0}, 0},
        {"two fingers, the cursor holds one, both move", 2, 0, {0, 1}, -30},
        {"two fingers, the cursor holds none, one moves", 2, -1, {1}, 0},
        {"three fingers, the cursor holds one, one moves", 3, 0, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig r;
        r.show("Wide");
        std::vector<Ref<Touch>> touches;
        for (int i = 0; i < c.fingers; ++i) touches.push_back(r.down(100.0f * static_cast<float>(i + 1), 150));
        if (c.cursorFinger >= 0) r.finger().touch = touches[static_cast<size_t>(c.cursorFinger)];
        // The cursor's finger moves much farther: its travel must not count.
        std::vector<std::pair<Ref<Touch>, CGPoint>> moves;
        for (int i : c.moved) {
            const float travel = i == c.cursorFinger ? -100.0f : -30.0f;
            moves.push_back({touches[static_cast<size_t>(i)], {100.0f * static_cast<float>(i + 1) + travel, 150}});
        }
        const float x0 = r.camera().x;
        r.move(moves);
        EXPECT_EQ(r.camera().x - x0, c.pan);
        EXPECT_EQ(r.count("puzzle.touchesMoved"), 1) << "the puzzle still gets the move";
    }
}

TEST(TouchRouting, PinchStepsOncePerFortyPointsOfTravelBetweenTheTwoStates) {
    RoutingRig r;
    r.bindScript();
    TEScene* scene = r.show("Zoomable");
    ASSERT_TRUE(scene);
    ASSERT_FALSE(scene->zoom());
    Ref<Touch> a = r.down(200, 160);
    Ref<Touch> b = r.down(280, 160);

    // Spread by 39 points of travel: nothing, and the start points stay.
    r.move({{a, {161, 160}}, {b, {300, 160}}});
    EXPECT_FALSE(scene->zoom());
    EXPECT_EQ(r.start(a), (CGPoint{200, 160}));
    EXPECT_EQ(r.start(b), (CGPoint{280, 160}));

    // The farther finger reaches 40: one zoom in, centred between them.
    r.move({{a, {160, 160}}, {b, {300, 160}}});
    EXPECT_TRUE(scene->zoom());
    EXPECT_TRUE(r.menu->zooming());
    EXPECT_EQ(r.start(a), (CGPoint{160, 160}));
    EXPECT_EQ(r.start(b), (CGPoint{300, 160}));
    r.finishZoom();
    EXPECT_EQ(r.count("script.sceneDidZoomIn"), 1);

    // Spread further: already zoomed in, only the start points move on.
    r.move({{a, {110, 160}}, {b, {300, 160}}});
    EXPECT_TRUE(scene->zoom());
    EXPECT_FALSE(r.menu->zooming());
    EXPECT_EQ(r.start(a), (CGPoint{110, 160}));
    r.finishZoom();
    EXPECT_EQ(r.count("script.sceneDidZoomIn"), 1);

    // 40 points back together: one zoom out.
    r.move({{a, {150, 160}}, {b, {300, 160}}});
    EXPECT_FALSE(scene->zoom());
    r.finishZoom();
    EXPECT_EQ(r.count("script.sceneDidZoomOut"), 1);
    EXPECT_EQ(r.count("script.sceneDidZoomIn"), 1);
    EXPECT_EQ(r.count("script.sceneDidMove"), 0) << "two fingers never pan";
}

// Both fingers may start on one point: spans are compared, never divided.
TEST(TouchRouting, PinchFromCoincidingStartPoints) {
    RoutingRig r;
    TEScene* scene = r.show("Zoomable");
    Ref<Touch> a = r.down(240, 160);
    Ref<Touch> b = r.down(240, 160);

    // Together 50 points to the right: the span stays 0, no decision.
    r.move({{a, {290, 160}}, {b, {290, 160}}});
    EXPECT_FALSE(scene->zoom());
    EXPECT_EQ(r.start(a), (CGPoint{240, 160}));
    EXPECT_EQ(r.start(b), (CGPoint{240, 160}));

    // Apart from the shared start: a spread.
    r.move({{a, {200, 160}}, {b, {290, 160}}});
    EXPECT_TRUE(scene->zoom());
    r.finishZoom();

    // Back onto one point: closer, zooms out.
    r.move({{a, {245, 160}}, {b, {245, 160}}});
    EXPECT_FALSE(scene->zoom());
}

// A touch the engine never saw go down has no start point to measure from.
TEST(TouchRouting, PinchNeedsBothStartPointsInTheTouchTable) {
    RoutingRig r;
    TEScene* scene = r.show("Zoomable");
    Ref<Touch> known = r.down(200, 160);
    auto stranger = makeRef<Touch>(EngineRig::portrait(280, 160), r.rig.clock.now());
    r.rig.event->setAllTouches({known, stranger});
    r.move({{known, {100, 160}}, {stranger, {380, 160}}}, false);
    EXPECT_FALSE(scene->zoom());
    EXPECT_EQ(r.start(known), (CGPoint{200, 160}));
    EXPECT_EQ(r.count("puzzle.touchesMoved"), 1);
}

// The tutorial's and the cursor's gates refuse pan and zoom; the puzzle
// still gets the move, and the pinch still renews its start points.
TEST(TouchRouting, GatesRefusePanAndZoomButThePuzzleGetsTheMove) {
    struct Case {
        const char* name;
        bool scriptMove, scriptZoom, fingerMove;
        bool pans, zooms;
    } cases[] = {
        {"all open", true, true, true, true, true},
        {"tutorial refuses move and zoom", false, false, true, false, false},
        {"tutorial refuses zoom", true, false, true, true, false},
        {"cursor refuses move", true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig r;
        ScriptDouble& script = r.bindScript();
        script.move = c.scriptMove;
        script.zoom = c.scriptZoom;
        TEScene* scene = r.show("ZoomedIn");
        r.finger().moveEnabled = c.fingerMove;

        Ref<Touch> a = r.down(300, 150);
        const float x0 = r.camera().x;
        r.move({{a, {260, 150}}});
        EXPECT_EQ(r.camera().x, c.pans ? x0 - 40 : x0);
        EXPECT_EQ(r.callsOf("touchesMoved").back(), "puzzle.touchesMoved");
        EXPECT_EQ(r.count("script.sceneDidMove"), c.pans ? 1 : 0);
        // The script hears of the pan after the camera has moved, before the puzzle's move.
        if (c.pans) {
            EXPECT_LT(std::find(r.calls.begin(), r.calls.end(), "script.sceneDidMove"),
                      std::find(r.calls.begin(), r.calls.end(), "puzzle.touchesMoved"));
        }

        Ref<Touch> b = r.down(420, 150);
        r.calls.clear();
        r.move({{a, {300, 150}}, {b, {340, 150}}});
        EXPECT_EQ(scene->zoom(), !c.zooms);
        EXPECT_EQ(r.start(a), (CGPoint{300, 150})) << "renewed whether or not the zoom started";
        EXPECT_EQ(r.count("puzzle.touchesMoved"), 1);
        r.finishZoom();
        EXPECT_EQ(r.count("script.sceneDidZoomOut"), c.zooms ? 1 : 0);
    }
}

// Two fingers never zoom over the exit-hotspot overlay, nor on a scene that
// does not zoom; a scene that does not move never pans.
TEST(TouchRouting, OverlayAndSceneFlagsKeepTheCameraStill) {
    {
        SCOPED_TRACE("exit hotspots shown");
        RoutingRig r;
        TEScene* scene = r.show("Zoomable");
        r.finger().exitHotspots = true;
        Ref<Touch> a = r.down(200, 160);
        Ref<Touch> b = r.down(280, 160);
        r.move({{a, {100, 160}}, {b, {380, 160}}});
        EXPECT_FALSE(scene->zoom());
        EXPECT_EQ(r.start(a), (CGPoint{200, 160})) << "no pinch decision";
        EXPECT_EQ(r.count("puzzle.touchesMoved"), 1);
    }
    {
        SCOPED_TRACE("a scene without zoom");
        RoutingRig r;
        TEScene* scene = r.show("Wide");
        ASSERT_TRUE(scene->noZoom());
        Ref<Touch> a = r.down(200, 160);
        Ref<Touch> b = r.down(280, 160);
        const CGPoint camera = r.camera();
        r.move({{a, {100, 160}}, {b, {380, 160}}});
        EXPECT_EQ(r.start(a), (CGPoint{200, 160})) << "handed to the scene's two-touch handler instead";
        EXPECT_EQ(r.camera(), camera);
        EXPECT_EQ(r.count("puzzle.touchesMoved"), 1);
    }
    {
        SCOPED_TRACE("a scene that does not move");
        RoutingRig r;
        TEScene* scene = r.show("Wide");
        scene->setNoMove(true);
        Ref<Touch> a = r.down(300, 160);
        r.move({{a, {200, 160}}});
        EXPECT_EQ(r.camera().x, 0);
        EXPECT_EQ(r.count("puzzle.touchesMoved"), 1);
    }
}

TEST(TouchRouting, PanHoldsAtTheScenesEdge) {
    RoutingRig r;
    r.show("Wide");
    auto drag = [&](float from, float to) {
        Ref<Touch> t = r.down(from, 160);
        r.move({{t, {(from + to) / 2, 160}}});
        r.move({{t, {to, 160}}});
        r.rig.up(t);
    };
    drag(400, 100);
    EXPECT_EQ(r.camera().x, -300);
    drag(400, 100);
    EXPECT_EQ(r.camera().x, -480) << "the right end of 960 points";
    drag(100, 400);
    EXPECT_EQ(r.camera().x, -180);
    drag(50, 450);
    EXPECT_EQ(r.camera().x, 0) << "back at the left end";
}

TEST(TouchRouting, DownsAreDroppedInModeZeroEndsAndCancelsAlwaysReachEveryReceiver) {
    const std::vector<std::string> six = {"menu", "finger", "choice", "cellphone", "dialog", "puzzle"};
    auto each = [&](const std::string& call) {
        std::vector<std::string> out;
        for (const std::string& name : six) out.push_back(name + "." + call);
        return out;
    };
    RoutingRig r;
    r.show("Wide");
    r.menu->setRenderMode(0);
    r.calls.clear();
    Ref<Touch> a = r.down(100, 100);
    EXPECT_TRUE(r.callsOf("touchesBegan").empty());
    r.rig.up(a);
    EXPECT_EQ(r.callsOf("touchesEnded"), each("touchesEnded"));
    Ref<Touch> b = r.down(100, 100);
    r.rig.cancel(b);
    EXPECT_EQ(r.callsOf("touchesCancelled"), each("touchesCancelled"));
    EXPECT_TRUE(r.callsOf("touchesBegan").empty());

    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        r.menu->setRenderMode(mode);
        r.calls.clear();
        Ref<Touch> c = r.down(100, 100);
        EXPECT_EQ(r.callsOf("touchesBegan"), each("touchesBegan"));
        r.rig.up(c);
        EXPECT_EQ(r.callsOf("touchesEnded"), each("touchesEnded"));
    }
}

TEST(TouchRouting, TapsReachAllSevenHandlersInOrderAndOnlyTheListDragIsPassedOn) {
    RoutingRig r;
    r.show("Wide");
    // The alert acts on the tap; the others still see it.
    r.factory->alert->isActive = true;
    TEView* view = r.rig.engine->allocViewWithIdent(61);
    r.menu->viewTouchUpInside(view);
    EXPECT_EQ(r.calls, (CallLog{"alert.viewTouchUpInside", "gameOver.viewTouchUpInside", "puzzle.viewTouchUpInside",
                                "dialog.viewTouchUpInside", "choice.viewTouchUpInside",
                                "cellphone.viewTouchUpInside", "menu.viewTouchUpInside"}));

    r.calls.clear();
    r.menu->viewTouchMoved(view, {3, -7});
    EXPECT_EQ(r.calls, (CallLog{"choice.viewTouch"}));
    EXPECT_EQ(r.factory->choice->lastMove, (CGPoint{3, -7}));
    r.calls.clear();
    r.menu->viewTouchMoved(r.rig.engine->allocViewWithIdent(60), {1, 1});
    r.menu->viewTouchMoved(nullptr, {1, 1});
    EXPECT_TRUE(r.calls.empty());
}

TEST(TouchRouting, GameUserInteractionNeedsEveryScreenDownAndInputOpen) {
    struct Case {
        const char* name;
        std::function<void(RoutingRig&)> apply;
    };
    const Case cases[] = {
        {"selecting a view",
         [](RoutingRig& r) {
             r.rig.button(40, 440, 40);
             r.rig.down(440, 40);
         }},
        {"input locked", [](RoutingRig& r) { r.rig.engine->setUserInteraction(-1); }},
        {"alert up", [](RoutingRig& r) { r.factory->alert->isActive = true; }},
        {"menu open", [](RoutingRig& r) { r.factory->menu->isClosed = false; }},
        {"choice shown", [](RoutingRig& r) { r.factory->choice->isShown = true; }},
        {"dialogue playing", [](RoutingRig& r) { r.factory->dialog->playing = true; }},
        {"game over", [](RoutingRig& r) { r.factory->gameOver->isActive = true; }},
        {"cellphone on", [](RoutingRig& r) { r.factory->cellphone->switchedOn = true; }},
        {"crowbar started", [](RoutingRig& r) { r.factory->crowbar->isStarted = true; }},
        {"zoom running", [](RoutingRig& r) { r.menu->scene()->zoom(true, {240, 160}, false); }},
    };
    {
        RoutingRig r;
        r.show("Zoomable");
        EXPECT_TRUE(r.menu->gameUserInteraction());
        EXPECT_FALSE(r.menu->zooming());
        EXPECT_FALSE(r.menu->dialogOrientationIsPortrait());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig r;
        r.show("Zoomable");
        c.apply(r);
        EXPECT_FALSE(r.menu->gameUserInteraction());
    }
    RoutingRig r;
    r.factory->cellphone->switchedOn = true;
    EXPECT_TRUE(r.menu->dialogOrientationIsPortrait());
    r.menu->setScene(nullptr);
    EXPECT_FALSE(r.menu->zooming()) << "no scene";
}

// Without a factory there are no screens: each counts as inactive, and a drag
// still pans the live scene.
TEST(TouchRouting, AbsentScreensCountAsInactive) {
    RoutingRig r(false);
    TEScene* scene = r.show("Wide");
    ASSERT_TRUE(scene);
    EXPECT_TRUE(r.menu->gameUserInteraction());
    EXPECT_FALSE(r.menu->dialogOrientationIsPortrait());
    Ref<Touch> a = r.down(300, 160);
    r.move({{a, {200, 160}}});
    EXPECT_EQ(r.camera().x, -100);
    Ref<Touch> b = r.down(400, 160);
    r.move({{a, {100, 160}}, {b, {450, 160}}});
    r.rig.up(a);
    r.rig.up(b);
    TEView* view = r.rig.engine->allocViewWithIdent(61);
    r.menu->viewTouchUpInside(view);
    r.menu->viewTouchMoved(view, {1, 1});
    r.menu->sceneDidZoomIn();
    r.menu->sceneDidZoomOut();
    EXPECT_TRUE(r.calls.empty());
}
