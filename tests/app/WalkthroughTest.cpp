// The walkthrough: reading its lines, the touches it makes on the headless
// backend without a game, and walks through the whole game in this process
// where a test must reach in between two frames (the program's own walks are
// run in tests/platform/HeadlessWalkTest.cpp and HeadlessFingerWalkTest.cpp).
#include "app/Walkthrough.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppComposition.h"
#include "engine/GameEngine.h"
#include "engine/Project0907e02AppDelegate.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "interface/InventoryItem.h"
#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/NodeArchive.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

struct BadLine {
    const char* line;
    const char* message;
};

// A touch as the game would receive it: its phase, landscape point, time and tap count.
struct Seen {
    std::string phase;
    CGPoint at;
    double time;
    int taps;
};

class SeenSink : public BackendEvents {
public:
    explicit SeenSink(HeadlessBackend& backend) : backend_(backend) {}
    void touchesBegan(const TouchSet& t, Event*) override { note("down", t); }
    void touchesMoved(const TouchSet& t, Event*) override { note("move", t); }
    void touchesEnded(const TouchSet& t, Event*) override { note("up", t); }
    void touchesCancelled(const TouchSet& t, Event*) override { note("cancel", t); }
    void acceleration(double, double, double) override {}
    void lifecycle(LifecycleEvent) override {}
    void deviceOrientation(bool) override {}
    std::vector<Seen> seen;
    std::function<void(const Seen&)> onTouch;

private:
    void note(const char* phase, const TouchSet& t) {
        const CGPoint p = t.front()->location();  // portrait, landscape right
        seen.push_back({phase, {p.y, 320 - p.x}, backend_.clock().now() - start_, t.front()->tapCount()});
        if (onTouch) onTouch(seen.back());
    }
    HeadlessBackend& backend_;
    double start_ = backend_.clock().now();
};

// Runs a walk on the bare backend (no game) to its end, with a main menu
// when given, which hears every touch.
std::vector<Seen> play(const std::string& text, std::shared_ptr<Walkthrough>* keep = nullptr,
                       const WalkMainMenu* menu = nullptr, std::function<void(const Seen&)> onTouch = {}) {
    std::string error;
    std::shared_ptr<Walkthrough> walk = Walkthrough::parse(text, &error);
    EXPECT_TRUE(walk) << error;
    if (!walk) return {};
    if (menu) walk->setMainMenu(*menu);
    HeadlessOptions options;
    options.frames = 60 * 100;
    options.liveEvents = walk;
    HeadlessBackend backend(std::move(options));
    SeenSink sink(backend);
    sink.onTouch = std::move(onTouch);
    RunLoop loop;
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    EXPECT_EQ(backend.exitStatus(), walk->failed() ? 2 : 0);
    if (keep) *keep = walk;
    return sink.seen;
}

}  // namespace

TEST(Walkthrough, ReadsEveryCommandWithCommentsAndBlankLines) {
    const char* text =
        "# a walk\n"
        "\n"
        "skip-intro\nmenu-option MainMenuNew   # New game\n"
        "settle\nsettle 12.5\n"
        "act Door\nact Door 2\nuse Door\nthree-finger-tap\ntake-exit Hallway\n"
        "tap 0 0\ntap 480 320\nhold 10 20 1.5\ndrag 460 160 0 160 0.3\n"
        "idle 0\ntalk\ntalk take\n"
        "alert yes\nalert no\nalert continue\n"
        "expect dooropen 1\nexpect-scene Hallway\nexpect-file gameState0\ndump office\n";
    std::string error;
    std::unique_ptr<Walkthrough> walk = Walkthrough::parse(text, &error);
    ASSERT_TRUE(walk) << error;
    EXPECT_EQ(walk->lineCount(), 23u);
    EXPECT_EQ(walk->currentLine(), 3) << "lines keep their numbers in the file";
    ASSERT_TRUE(Walkthrough::parse(""));
    EXPECT_TRUE(Walkthrough::parse("# nothing\n\n")->finished());
}

TEST(Walkthrough, AMalformedLineIsRefusedByItsNumber) {
    const BadLine cases[] = {
        {"jump Hallway", "unknown command \"jump\""},
        {"Tap 1 1", "unknown command"},
        {"act", "act takes"},
        {"act Door 0", "act takes"},
        {"act Door 5", "act takes"},
        {"act Door 1 2", "act takes"},
        {"act Door x", "act takes"},
        {"use", "use takes"},
        {"use Door Desk", "use takes"},
        {"three-finger-tap 1", "three-finger-tap takes nothing"},
        {"take-exit", "take-exit takes"},
        {"take-exit Hallway Yard", "take-exit takes"},
        {"tap 1", "tap takes"},
        {"tap 481 10", "tap takes"},
        {"tap -1 10", "tap takes"},
        {"tap 10 nan", "tap takes"},
        {"tap 10 1e40", "tap takes"},
        {"tap 10 10px", "tap takes"},
        {"hold 10 10", "hold takes"},
        {"hold 10 10 -1", "hold takes"},
        {"drag 1 2 3 4", "drag takes"},
        {"drag 1 2 3 400 1", "drag takes"},
        {"idle", "idle takes"},
        {"idle 601", "idle takes"},
        {"idle inf", "idle takes"},
        {"settle 1 2", "settle takes"},
        {"tap-view", "tap-view takes"},
        {"tap-view 9x", "tap-view takes"},
        {"skip-intro now", "skip-intro takes"},
        {"menu-option", "menu-option takes"},
        {"menu-option MainMenuNew MainMenuLoad", "menu-option takes"},
        {"talk give", "talk takes"},
        {"talk take take", "talk takes"},
        {"alert", "alert takes"},
        {"alert ok", "alert takes"},
        {"alert Yes", "alert takes"},
        {"alert yes no", "alert takes"},
        {"expect dooropen", "expect takes"},
        {"expect a b c", "expect takes"},
        {"expect-scene", "expect-scene takes"},
        {"expect-file", "expect-file takes"},
        {"dump", "dump takes"},
        {"dump ../office", "dump takes"},
        {"dump ..", "dump takes"},
        {"place-piece", "place-piece takes"},
        {"place-piece 12", "place-piece takes"},
        {"place-piece -1", "place-piece takes"},
        {"place-piece 1 2", "place-piece takes"},
        {"phone-key", "phone-key takes"},
        {"phone-key 10", "phone-key takes"},
        {"phone-key #", "phone-key takes"},
        {"phone-key 1 2", "phone-key takes"},
        {"phone-home now", "phone-home takes nothing"},
        {"phone-tab 0", "phone-tab takes"},
        {"phone-tab 5", "phone-tab takes"},
        {"phone-tab keypad", "phone-tab takes"},
        {"phone-contact", "phone-contact takes"},
        {"phone-contact Anna Don", "phone-contact takes"},
        {"phone-shutter 1", "phone-shutter takes nothing"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_FALSE(Walkthrough::parse(std::string("# first\n\nsettle\n") + c.line + "\nsettle\n", &error));
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Walkthrough, NoTwoTapsMakeADoubleTap) {
    // Taps on one point, near it, and a hold there; a tap far away needs no wait.
    const std::vector<Seen> seen = play("tap 100 100\ntap 100 100\ntap 106 104\nhold 100 100 0.5\ntap 300 200\n");
    std::vector<Seen> downs, ups;
    for (const Seen& s : seen) {
        if (s.phase == "down") downs.push_back(s);
        if (s.phase == "up") ups.push_back(s);
    }
    ASSERT_EQ(downs.size(), 5u);
    ASSERT_EQ(ups.size(), 5u);
    for (const Seen& d : downs) EXPECT_EQ(d.taps, 1) << d.time;
    for (size_t i = 1; i < 4; ++i) EXPECT_GT(downs[i].time - ups[i - 1].time, 0.3) << i;
    EXPECT_NEAR(ups[3].time - downs[3].time, 0.5, 1.0 / 60 + 1e-9) << "the hold";
    EXPECT_LT(downs[4].time - ups[3].time, 0.02) << "far from the last tap: the next frame";
    EXPECT_EQ(downs[4].at, (CGPoint{300, 200}));
}

TEST(Walkthrough, ADragMovesEveryFrameToItsEndAndIdleWaits) {
    const std::vector<Seen> seen = play("idle 0.5\ndrag 400 100 100 160 0.25\n");
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().phase, "down");
    EXPECT_GE(seen.front().time, 0.5);
    EXPECT_EQ(seen.front().at, (CGPoint{400, 100}));
    EXPECT_EQ(seen.back().phase, "up");
    EXPECT_EQ(seen.back().at, (CGPoint{100, 160}));
    EXPECT_NEAR(seen.back().time - seen.front().time, 0.25, 1.0 / 60 + 1e-9);
    // About one move a frame, each further along.
    size_t moves = 0;
    float x = 400;
    for (const Seen& s : seen) {
        if (s.phase != "move") continue;
        ++moves;
        EXPECT_LT(s.at.x, x);
        x = s.at.x;
    }
    EXPECT_GE(moves, 14u);
}

TEST(Walkthrough, AWaitThatPassesItsLimitFailsNamingItsLine) {
    // No game: nothing ever takes input.
    std::shared_ptr<Walkthrough> walk;
    play("tap 10 10\n\nsettle 0.5\ntap 20 20\n", &walk);
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->failed());
    EXPECT_EQ(walk->failure(), "line 3: the game did not take input within 0.5 s");
    EXPECT_EQ(walk->currentLine(), 3);
}

TEST(Walkthrough, AnAlertThatNeverComesFailsItsLineAfterTheWait) {
    std::shared_ptr<Walkthrough> walk;
    play("idle 0\nalert continue\n", &walk);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->failure(), "line 2: no alert came within 30 s");
}

TEST(Walkthrough, CommandsOfTheFingerCursorFailTheirLineWithoutIt) {
    struct Case {
        const char* walk;
        const char* failure;
    } cases[] = {
        {"use Desk\n", "line 1: no item is carried under the glass"},
        {"take-exit Hallway\n", "line 1: the exit overlay was not shown within 5 s"},
        {"act Desk 2\n", "line 1: the game took no input for act within 30 s"},
        {"three-finger-tap\n", "line 1: the game took no input for three-finger-tap within 30 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        std::shared_ptr<Walkthrough> walk;
        const std::vector<Seen> seen = play(c.walk, &walk);
        ASSERT_TRUE(walk);
        EXPECT_TRUE(seen.empty()) << "no finger came down";
        EXPECT_EQ(walk->failure(), c.failure);
    }
}

// ---------------------------------------------------------------- in the game

namespace {

// The walk's event source, with a look at the game before each of its frames.
class WatchedWalk : public HeadlessEventSource {
public:
    using Watch = std::function<void(Walkthrough& walk, HeadlessBackend& backend, std::vector<ScriptEvent>& events)>;
    WatchedWalk(std::shared_ptr<Walkthrough> walk, Watch watch) : walk_(std::move(walk)), watch_(std::move(watch)) {}
    void eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) override {
        if (watch_) watch_(*walk_, backend, events);
        walk_->eventsAfterFrame(frame, backend, events);
    }

private:
    std::shared_ptr<Walkthrough> walk_;
    Watch watch_;
};

// The demo game started in `scene` on the headless backend, played by the walk
// to its end; the run's exit status.
int playGame(const std::string& scene, const std::string& text, WatchedWalk::Watch watch, std::string* failure) {
    keepGlDriverResident();
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::string error;
    std::shared_ptr<Walkthrough> walk = Walkthrough::parse(text, &error);
    EXPECT_TRUE(walk) << error;
    if (!walk) return -1;
    TempDir documents;
    const PlatformSettings saved = platformSettings();
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    platformSettings().documentsPath = documents.file("Documents");
    Project0907e02AppDelegate::resetLaunchStateForTesting();
    RunLoop::main().reset();
    HeadlessOptions options;
    options.frames = 60 * 120;
    options.liveEvents = std::make_shared<WatchedWalk>(walk, std::move(watch));
    int status = -1;
    {
        HeadlessBackend backend(std::move(options));
        {
            Application app(backend, makeGameDelegate(scene));
            status = app.run();
        }
        RunLoop::main().reset();
    }
    platformSettings() = saved;
    Project0907e02AppDelegate::resetLaunchStateForTesting();
    if (failure) *failure = walk->failure();
    if (!walk->finished() && !walk->failed() && failure) *failure = "the run ended first";
    return status;
}

}  // namespace

// The menu's drag will hand an item to the scene with the finger still down;
// here the test does it: a finger of its own comes down, and the next frame
// the cursor is given the item with that touch. use then carries it over the
// secretary, lifts, and takes the one choice, which shows the item's name.
TEST(HeadlessGameWalk, UseCarriesTheItemOverTheZoneAndTakesItsOneChoice) {
    // The item's picture: the demo's PaperCode model, read once the game runs.
    Ref<TERenderNode> model;
    Ref<InventoryItem> item(new InventoryItem);
    item->item = *inventoryItemIndex("PaperCode");

    enum { Waiting, Down, Carried } stage = Waiting;
    std::string label;
    const std::string text = "talk\nsettle\nuse Secretary\ntalk\nsettle\nexpect codeshown 1\n";
    std::string failure;
    const int status = playGame(
        "Room0907Day", text,
        [&](Walkthrough& walk, HeadlessBackend&, std::vector<ScriptEvent>& events) {
            InterfaceFinger* finger = InterfaceObjects::shared().finger.get();
            GameEngine* engine = GameEngine::instance();
            if (!finger || !engine) return;
            if (stage == Waiting && walk.currentLine() == 3) {
                model = loadNodeArchive("PaperCode");
                if (model) item->mesh = Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(model.get()));
                if (!item->mesh) return;
                ScriptEvent e;
                e.kind = ScriptEvent::Kind::TouchDown;
                e.finger = Walkthrough::kFinger;
                e.x = 60, e.y = 300;  // the plant's pot, low on the left
                events.push_back(e);
                stage = Down;
            } else if (stage == Down && engine->dictOfTouches().size() == 1) {
                finger->setInventoryItem(item.get(), const_cast<Touch*>(engine->dictOfTouches().begin()->first));
                stage = Carried;
            } else if (stage == Carried && label.empty() && finger->renderFingerPopup()) {
                TEString* s = engine->renderer()->tileStringEngine()->stringWithIdent(56);
                if (s) label = s->string();
            }
        },
        &failure);
    EXPECT_EQ(status, 0) << failure;
    EXPECT_EQ(stage, Carried);
    // The secretary stands right of the middle: the popup is mirrored, and
    // the item's name (in the game's first language) comes first.
    EXPECT_EQ(label, "UN CODE GRIFFONNÉ +");
}

// A main menu for the driver alone: each double tap ends the intro phase
// under way (notice, title), the list opens a second after the rest, and
// New game lies at (150, 70).
struct FakeMenu {
    static inline unsigned state = 1;
    static inline bool skippable = true;
    static inline std::optional<double> restAt;  // the backend's clock
    static void reset() {
        state = 1;
        skippable = true;
        restAt.reset();
    }
    static WalkMainMenu hook() {
        WalkMainMenu m;
        m.state = []() -> std::optional<unsigned> { return state; };
        m.skippable = [] { return skippable; };
        m.inputOpen = [] { return restAt && Clock::absoluteTime() - *restAt >= 1.0; };
        m.optionLocation = [](const std::string& key) -> std::optional<CGPoint> {
            if (key == "MainMenuNew" && restAt) return CGPoint{150, 250};
            return std::nullopt;
        };
        return m;
    }
    static void touch(const Seen& t) {
        if (t.phase != "up" || t.taps != 2 || !skippable) return;
        state = state == 1 ? 2 : 4;
        if (state == 4) {
            skippable = false;
            restAt = Clock::absoluteTime();
        }
    }
};

TEST(Walkthrough, SkipIntroDoubleTapsEachPhaseAndMenuOptionTapsWhereTheMenuSays) {
    FakeMenu::reset();
    const WalkMainMenu menu = FakeMenu::hook();
    std::shared_ptr<Walkthrough> walk;
    const std::vector<Seen> seen = play("skip-intro\nmenu-option MainMenuNew\n", &walk, &menu, FakeMenu::touch);
    ASSERT_TRUE(walk->finished()) << walk->failure();
    EXPECT_FALSE(walk->failed());
    EXPECT_EQ(FakeMenu::state, 4u);
    // Two double taps in the middle, then one tap on the option.
    ASSERT_EQ(seen.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].phase, i % 2 ? "up" : "down");
        EXPECT_EQ(seen[i].at.x, 240);
        EXPECT_EQ(seen[i].at.y, 160);
        EXPECT_EQ(seen[i].taps, i % 4 < 2 ? 1 : 2);
    }
    EXPECT_EQ(seen[8].phase, "down");
    EXPECT_NEAR(seen[8].at.x, 150, 0.01);
    EXPECT_NEAR(seen[8].at.y, 70, 0.01) << "drawing space, y up, to the screen's top-left origin";
    EXPECT_EQ(seen[9].phase, "up");
    EXPECT_EQ(seen[9].taps, 1) << "never the third tap of the skip";
    // The list took the finger only a second after the rest.
    EXPECT_GE(seen[8].time - seen[7].time, 1.0);
}

TEST(Walkthrough, TheMenuCommandsFailTheirLineWithoutAMenuOrAnOption) {
    struct Case {
        const char* text;
        bool withMenu;
        const char* failure;
    } cases[] = {
        {"idle 0\nskip-intro\n", false, "line 2: the program reads no main menu"},
        {"menu-option MainMenuNew\n", false, "line 1: the program reads no main menu"},
        {"skip-intro\nmenu-option MainMenuContinue\n", true, "line 2: the main menu shows no option MainMenuContinue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeMenu::reset();
        const WalkMainMenu menu = FakeMenu::hook();
        std::shared_ptr<Walkthrough> walk;
        play(c.text, &walk, c.withMenu ? &menu : nullptr, FakeMenu::touch);
        ASSERT_TRUE(walk);
        EXPECT_TRUE(walk->failed());
        EXPECT_EQ(walk->failure(), c.failure);
    }
}

TEST(Walkthrough, SkipIntroFailsWhenTheMenuNeverComesToRest) {
    FakeMenu::reset();
    FakeMenu::skippable = false;  // a phase that takes no skip, for ever
    const WalkMainMenu menu = FakeMenu::hook();
    std::shared_ptr<Walkthrough> walk;
    const std::vector<Seen> seen = play("skip-intro\n", &walk, &menu, FakeMenu::touch);
    EXPECT_TRUE(seen.empty()) << "no tap while the phase takes no skip";
    EXPECT_EQ(walk->failure(), "line 1: the main menu's list took no finger within 90 s");
}

// The 3D item view's commands, until the inventory's tap can open it: the
// menu is pulled, the test puts the phone on panel 3, two half turns bring
// its front back, and the tap's description closes the menu and switches the
// phone on; its home button puts it away.
TEST(HeadlessGameWalk, TurnAndTapItemDescribeThePhoneFromTheFront) {
    bool viewed = false, backSeen = false;
    bool phoneOut = false;
    const std::string text =
        "talk\nsettle\npull\nturn 200 0\nturn 200 0\ntap-item\ntalk\nphone-home\nsettle 20\n";
    std::string failure;
    const int status = playGame(
        "Room0907Day", text,
        [&](Walkthrough& walk, HeadlessBackend&, std::vector<ScriptEvent>&) {
            InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
            if (!menu) return;
            if (!viewed && walk.currentLine() == 4 && menu->currentMenu() == 2) {
                // Held, or its description would send it back to the inventory.
                if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->setVariable("ItemPhone", 1);
                menu->setInventoryItem3dName("Phone");
                menu->switchPanel(3, false);
                viewed = true;
            }
            if (viewed && walk.currentLine() == 5 && menu->currentMenu() == 3 &&
                menu->item3dOrientation("Phone") == "BACK")
                backSeen = true;
            if (InterfaceCellphone* phone = InterfaceObjects::shared().cellphone.get())
                phoneOut = phoneOut || phone->state() == InterfaceCellphone::kStateOn;
        },
        &failure);
    EXPECT_EQ(status, 0) << failure;
    EXPECT_TRUE(viewed);
    EXPECT_TRUE(backSeen);
    EXPECT_TRUE(phoneOut);
    if (InterfaceCellphone* phone = InterfaceObjects::shared().cellphone.get()) {
        EXPECT_FALSE(phone->isSwitchedOn());
    }
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    EXPECT_TRUE(!menu || menu->closed());
}
