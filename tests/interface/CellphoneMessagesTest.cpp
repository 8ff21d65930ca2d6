// The phone's message and camera on the real flow controller, on a fixed
// 1/60 s clock: which message the tab finds, the arrival's effects and sound,
// the home button after an arrival, refused entries, and the camera photo.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CellphoneRig.h"
#include "engine/GameEngine.h"
#include "interface/InterfaceCellphone.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "render/Texture2D.h"
#include "tests/support/TempDir.h"

namespace {

using runner_test::Action;
using runner_test::Line;
using runner_test::Scene;
using runner_test::script;

// Two messages: the first marks itself read and is there once read; the
// second is always there.
Scene phoneScene(bool secondMessage = true) {
    std::vector<Action> messages = {
        {.ident = "Note", .condition = "msgread=1", .variable = "msgread=1", .lines = {{.text = "First text"}}}};
    if (secondMessage) messages.push_back({.ident = "Later", .variable = "later=1", .lines = {{.text = "Second text"}}});
    Scene s;
    s.zones = {script("_STRING", {{.ident = "Messages", .condition = "CellphoneMessages", .lines = {{.text = "Messages"}}}}),
               script("_MESSAGE", messages)};
    return s;
}

using Caller = cellphone_test::Answer;

class CellphoneMessages : public cellphone_test::CellphoneRig {
protected:
    CellphoneMessages() {
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = docs_.file("Documents");
        std::filesystem::create_directories(docs_.file("Documents"));
        writeScene("Cellphone", phoneScene());
    }
    ~CellphoneMessages() override { platformSettings().documentsPath = savedDocuments_; }

    int msgread() const { return flow->variableValueInteger("msgread"); }
    void switchOnAtHome() {
        act([&] { phone()->switchOn(); });
        settle();
        ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
    }
    // A tap on one of the phone's buttons, then the frames until it rests.
    void tapAndSettle(int ident) {
        tap(ident);
        settle();
    }
    std::string messageText() const {
        TileStringEngine* strings = TileStringEngine::getInstance();
        TEString* text = strings ? strings->stringWithIdent(InterfaceCellphone::kStringMessageReceived) : nullptr;
        return text ? text->string() : "(no string)";
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(docs_.file("Documents/" + name)); }
    std::string bytes(const std::string& name) const {
        std::ifstream in(docs_.file("Documents/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir docs_;
    std::string savedDocuments_;
};

// Without evaluate the conditions are not looked at; with it the first one
// that holds. The message screen shows the first action's text either way.
TEST_F(CellphoneMessages, TheTabFindsAMessageByItsConditionAndShowsTheFirstText) {
    switchOnAtHome();
    ASSERT_NE(phone()->firstMessageEvaluate(false), nullptr);
    EXPECT_EQ(phone()->firstMessageEvaluate(false)->ident(), "Note");
    ASSERT_NE(phone()->firstMessageEvaluate(true), nullptr);
    EXPECT_EQ(phone()->firstMessageEvaluate(true)->ident(), "Later") << "the first's condition is false";

    tapAndSettle(InterfaceCellphone::kViewTabMessages);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenMessage);
    EXPECT_EQ(messageText(), "First text");
    EXPECT_EQ(msgread(), 0) << "reading from the tab applies nothing";
}

// Before the arrival the tab shows "no message"; the arrival marks the
// message before the phone has slid in, rings, and opens the message; the
// home button then switches the phone off and the sender is called once.
TEST_F(CellphoneMessages, TheArrivalMarksRingsAndOpensTheMessageAndHomeSwitchesOff) {
    writeScene("Cellphone", phoneScene(false));
    switchOnAtHome();
    EXPECT_EQ(phone()->firstMessageEvaluate(true), nullptr);
    tapAndSettle(InterfaceCellphone::kViewTabMessages);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenNoMessage);
    tapAndSettle(InterfaceCellphone::kViewHome);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenHome) << "back home";
    tapAndSettle(InterfaceCellphone::kViewHome);
    ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOff) << "and off";
    ASSERT_EQ(engine->userInteraction(), 0);

    auto caller = makeRef<Caller>();
    restartTimeline();
    act([&] { phone()->messageReceived("Note", caller.get(), selector(&Caller::done)); });
    int marked = -1;
    for (int i = 0; i < 300 && phone()->state() != InterfaceCellphone::kStateOn; ++i) {
        step();
        if (marked < 0 && msgread() == 1) marked = frameNumber;
    }
    ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
    const int slidIn = frameNumber;
    EXPECT_NE(marked, -1);
    EXPECT_LT(marked, slidIn) << "marked before the slide-in ends";
    EXPECT_TRUE(has("once:phoneringtone@1.00"));
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenMessage);
    EXPECT_EQ(messageText(), "First text");
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(caller->count, 0);

    tapAndSettle(InterfaceCellphone::kViewHome);
    EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOff);
    step(5);
    EXPECT_EQ(caller->count, 1) << "the completion follows the slide-out, once";
    EXPECT_EQ(engine->userInteraction(), 0);

    // Read now: the tab finds it; from the tab, home goes back home.
    switchOnAtHome();
    tapAndSettle(InterfaceCellphone::kViewTabMessages);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenMessage);
    tapAndSettle(InterfaceCellphone::kViewHome);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenHome);
    EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
    EXPECT_EQ(caller->count, 1);
}

// A message while the phone is on, or one that follows another entry in the
// same frame, changes nothing and hands its sender back once, next frame.
TEST_F(CellphoneMessages, RefusedMessagesKeepTheLockAndCallBackOnce) {
    auto first = makeRef<Caller>(), second = makeRef<Caller>(), third = makeRef<Caller>();
    act([&] {
        phone()->messageReceived("Note", first.get(), selector(&Caller::done));
        phone()->messageReceived("Note", second.get(), selector(&Caller::done));
    });
    EXPECT_EQ(engine->userInteraction(), -1) << "one lock, the first entry's";
    EXPECT_EQ(second->count, 0) << "not at once";
    step();
    EXPECT_EQ(second->count, 1);
    settle();
    ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
    EXPECT_EQ(engine->userInteraction(), 0);

    act([&] { phone()->messageReceived("Note", third.get(), selector(&Caller::done)); });
    EXPECT_EQ(engine->userInteraction(), 0);
    step(3);
    EXPECT_EQ(third->count, 1);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenMessage) << "nothing changed";

    tapAndSettle(InterfaceCellphone::kViewHome);
    EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOff);
    step(3);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 1);
    EXPECT_EQ(third->count, 1);
    EXPECT_EQ(engine->userInteraction(), 0);
}

// Entering the camera loads the saved photo; the shutter writes a new one and
// shows it; leaving releases it.
TEST_F(CellphoneMessages, TheShutterWritesAndShowsThePhotoAndLeavingReleasesIt) {
    switchOnAtHome();
    tapAndSettle(InterfaceCellphone::kViewTabCamera);
    ASSERT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenCamera);
    EXPECT_EQ(phone()->cameraShot(), nullptr) << "no photo yet";
    restartTimeline();
    tap(InterfaceCellphone::kViewShutter);
    EXPECT_TRUE(has("once:phonecamera@1.00"));
    EXPECT_TRUE(exists("gameState0Camera"));
    Ref<Texture2D> shot{phone()->cameraShot()};
    EXPECT_NE(shot, nullptr) << "the new photo shows at once";
    tap(InterfaceCellphone::kViewShutter);
    EXPECT_NE(phone()->cameraShot(), nullptr);
    EXPECT_NE(phone()->cameraShot(), shot.get()) << "replaced";

    tapAndSettle(InterfaceCellphone::kViewHome);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenHome);
    EXPECT_EQ(phone()->cameraShot(), nullptr) << "released when the change has ended";
    tapAndSettle(InterfaceCellphone::kViewTabCamera);
    EXPECT_NE(phone()->cameraShot(), nullptr) << "the last photo again";
    EXPECT_EQ(engine->userInteraction(), 0);
}

// When the scene cannot be read back (here: a surface larger than the one the
// read-back buffers were made for) the shutter leaves the saved photo byte
// for byte as it was and the screen shows that one.
TEST_F(CellphoneMessages, AFailedReadBackKeepsTheOldPhoto) {
    switchOnAtHome();
    tapAndSettle(InterfaceCellphone::kViewTabCamera);
    tap(InterfaceCellphone::kViewShutter);
    ASSERT_TRUE(exists("gameState0Camera"));
    const std::string photo = bytes("gameState0Camera");
    struct ScreenBack {
        ~ScreenBack() { GameEngine::setScreenSize(480, 320); }
    } back;
    GameEngine::setScreenSize(512, 384);
    restartTimeline();
    act([&] { phone()->viewTouchUpInside(engine->viewWithIdent(InterfaceCellphone::kViewShutter)); });
    EXPECT_TRUE(has("once:phonecamera@1.00"));
    EXPECT_TRUE(bytes("gameState0Camera") == photo) << "the old photo stays";
    EXPECT_NE(phone()->cameraShot(), nullptr) << "and shows";
}

}  // namespace
