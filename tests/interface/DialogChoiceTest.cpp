// The choice dialogue frame by frame: the opening, the panel's slide-in and
// slide-out, the list and its scrolling, and what each question's commands
// lead to.

#include <gtest/gtest.h>

#include "DialogRig.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "scene/TEAction.h"

using namespace dialog_test;

namespace {

constexpr tagGLColor kWhite{255, 255, 255, 255};
constexpr tagGLColor kGrey{128, 128, 128, 255};

class DialogChoice : public DialogRig {};

// The delay and the length in seconds of a string's move.
std::pair<float, float> moveOf(const TEString* s) {
    // The timing's duration field is read here as a rate per second, so its reciprocal gives the
    // seconds: 2.5 becomes 0.4. A rate of zero yields 0 instead of a division by zero.
    const KtTiming& t = s->positionAnimation();
    return {t.delay, t.duration > 0 ? 1 / t.duration : 0};
}

// The input lock is held from the opening call until the last row has arrived. The test follows it
// through three stages: the pause without a panel, the frame that builds the panel, and the end of
// the slide-in.
TEST_F(DialogChoice, TheOpeningLocksThenTheRowsSlideInOneAfterAnother) {
    now([&] { open(questions(7)); });
    EXPECT_TRUE(choice()->choice());
    EXPECT_FALSE(choice()->interfaceShown());
    EXPECT_EQ(flow->renderMode(), 2);
    EXPECT_EQ(engine->userInteraction(), -1);
    ASSERT_NE(choice()->scene(), nullptr);
    EXPECT_EQ(choice()->scene()->rootNode()->anchor()->anchor(), (CGPoint{1, 0}));
    EXPECT_EQ(choice()->scene()->rootNode()->anchor()->position(), (CGPoint{GameEngine::screenWidth(), 0}));

    // Five frames bring no panel and the sixth builds it, so both sides of the boundary are
    // checked.
    run(5);
    EXPECT_FALSE(choice()->interfaceShown()) << "the pause before the panel";
    run(1);
    ASSERT_TRUE(choice()->interfaceShown());
    EXPECT_EQ(engine->userInteraction(), -1) << "held until the slide-in ends";
    EXPECT_EQ(rows(), 7);
    // All seven rows end inside the panel: each starts 0.1 s after the one above.
    for (int i = 0; i < 7; ++i) {
        TEString* s = string(InterfaceDialog::kStringRowFirst + i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->string(), "- Question " + std::to_string(i));
        EXPECT_EQ(s->color(), kWhite);
        // The expected delays start at 0.4 for row 0 and reach 1.0 for row 6. With a move of 0.4 s
        // the last row therefore comes to rest 1.4 s after the build.
        const auto [delay, seconds] = moveOf(s);
        // The frame that built the row has already run one step of it.
        EXPECT_NEAR(delay + GameEngine::deltaTime(), 0.4f + 0.1f * static_cast<float>(i), 1e-5) << i;
        EXPECT_NEAR(seconds, 0.4f, 1e-5) << i;
    }
    // d = 1.0 + 0.6 after the panel was built.
    const int lockFree = frameOf("lock 0");
    // At this point -1 says that the timeline has no release of the lock yet. The same lookup
    // after settle must find one.
    EXPECT_EQ(lockFree, -1);
    settle();
    EXPECT_EQ(frameOf("lock 0"), 99);
    EXPECT_NEAR(choice()->alpha().value.x, 1, 1e-6);
    // The scene's blur takes the panel's alpha value itself, hence the exact comparison where the
    // alpha alone is allowed a tolerance.
    EXPECT_EQ(choice()->sceneBlur(), choice()->alpha().value.x);
}

// A row is 34 high and the list at least 220. Six rows need 204 and stay at 220 with no offset,
// while seven need 238 and start with the surplus of 18 as a negative offset.
TEST_F(DialogChoice, SixQuestionsFitTheListAndSevenScrollBy18) {
    const float h = GameEngine::screenHeight();
    for (const auto& c : {std::tuple{6, 220.0f, 0.0f}, std::tuple{7, 238.0f, -18.0f}}) {
        const auto [count, height, offset] = c;
        SCOPED_TRACE(count);
        openAndSettle(questions(count));
        EXPECT_EQ(choice()->scrollHeight(), height);
        TEView* scroll = view(InterfaceDialog::kViewScroll);
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->getSubviewsOffsetValue(), offset);
        EXPECT_EQ(scroll->size().height, height);
        // Heights count upwards from the bottom, so subtracting the negative offset raises the
        // row: with seven questions row 0 begins at h - 32, which is 18 above its place at h - 50.
        EXPECT_EQ(string(InterfaceDialog::kStringRowFirst)->position().y, h - 50 - offset);
        EXPECT_EQ(view(InterfaceDialog::kViewRowFirst + count - 1)->position().y,
                  h - (50 + 34 * static_cast<float>(count - 1)) - offset);
        // Dragged down by the surplus, row 0 stands at the top of the panel.
        scroll->initSubviewsOffsetWithDelta(-offset);
        choice()->viewTouch(scroll, {0, -offset});
        EXPECT_EQ(view(InterfaceDialog::kViewRowFirst)->position().y, h - 50);
        EXPECT_EQ(string(InterfaceDialog::kStringRowFirst)->position().y, h - 50);
        // The screen is closed inside the loop so that the next count opens a fresh one. Each
        // close reports once, which makes the 2 expected at the end.
        tap(InterfaceDialog::kViewLeave);
        settle();
        EXPECT_FALSE(choice()->choice());
    }
    EXPECT_EQ(answer->count, 2);
}

// Asking a question leaves a mark in a variable of its own. That mark turns the row grey and keeps
// the question's assignments from being applied a second time, yet the reply still plays in both
// rounds.
TEST_F(DialogChoice, AQuestionAskedTwiceAppliesItsVariablesOnceAndTurnsGrey) {
    std::vector<Question> q = questions(2);
    q[0].variable = "Met=1";
    openAndSettle(q);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(string(InterfaceDialog::kStringRowFirst)->color(), round == 0 ? kWhite : kGrey);
        EXPECT_EQ(string(InterfaceDialog::kStringRowFirst + 1)->color(), kWhite);
        // Both rounds wait for the same timeline entry, so the timeline is started afresh before
        // each tap.
        restartTimeline();
        tap(InterfaceDialog::kViewRowFirst);
        runUntil("dialog.startDialogFromAction");
        EXPECT_EQ(player()->lastAction->ident(), "Q0");
        EXPECT_TRUE(player()->renderCharacter && player()->renderBlur && player()->startFirstSound);
        EXPECT_EQ(rows(), 0) << "the panel is gone while the reply plays";
        finishDialogue();
        // The mark's name joins the dialogue's ident, the zone and the action: Secretary, Ask and
        // Q0. It is still 1 after the second round, so it does not count how often the question
        // was asked.
        EXPECT_EQ(flow->variableValueInteger("Secretary_Ask_Q0"), 1);
        if (round == 0) {
            EXPECT_EQ(flow->variableValueInteger("Met"), 1);
            // A value other than the question's own 1 is put in, so that a second application
            // would show as a change from 5 back to 1.
            flow->setVariable("Met", 5);
        } else {
            EXPECT_EQ(flow->variableValueInteger("Met"), 5) << "not applied again";
        }
        settle();
        EXPECT_TRUE(choice()->interfaceShown());
    }
}

// Every way a reply leads on, checked when the player has heard it.
TEST_F(DialogChoice, EachCommandOfAReplyLeadsWhereItSays) {
    enum class Then { ListBack, Closed, SceneLoad };
    // The value decides for EXITDIALOG: 1 closes the screen, while 2 and the word yes bring the
    // list back. ITEM asks the menu for the hand-over in both situations, with the exit and
    // without it.
    const struct {
        const char* variable;
        Then then;
        const char* menuCall;  // the hand-over the menu was asked for, or ""
    } cases[] = {
        {"GOTO=Hall", Then::SceneLoad, ""},
        {"EXITDIALOG=1,ITEM=Key", Then::Closed, "pickedUpItem:Key"},
        {"EXITDIALOG=1", Then::Closed, ""},
        {"EXITDIALOG=2", Then::ListBack, ""},
        {"EXITDIALOG=yes", Then::ListBack, ""},
        {"ITEM=Key", Then::ListBack, "pickedUpItem:Key"},
        {"Met=1", Then::ListBack, ""},
    };
    // The target of the GOTO has to be in the bundle before the reply's command asks for it.
    writeScene("Hall", Scene{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        std::vector<Question> q = questions(3);
        q[1].variable = c.variable;
        // The menu's calls and the answer's count add up over all cases, so each case compares
        // against the values it found at its start.
        const size_t menuCallsBefore = menu()->calls().size();
        // It starts as true, the value the GOTO case must not see, so a completion that never ran
        // the probe would fail the check.
        bool sceneChangeAtCompletion = true;
        std::vector<std::string> menuCallsAtCompletion;
        // The probe runs inside Answer::done and so records the state at the very moment of
        // completion. After settle it would be too late to tell which of the two came first.
        answer->probe = [&] {
            sceneChangeAtCompletion = flow->sceneChangeRunning();
            menuCallsAtCompletion = menu()->calls();
        };
        const int answered = answer->count;
        openAndSettle(q);
        restartTimeline();
        tap(InterfaceDialog::kViewRowFirst + 1);
        runUntil("dialog.startDialogFromAction");
        finishDialogue();
        // settle returns at once when input is free, so it cannot be relied on alone to wait for
        // the outcome. This loop first runs until the screen has closed or the list is up, with
        // 200 frames as its bound.
        for (int i = 0; i < 200 && choice()->choice() && !choice()->interfaceShown(); ++i) run(1);
        settle();
        const bool handedOver = menu()->calls().size() > menuCallsBefore;
        // The first character of the expected call decides: an empty string begins with its
        // terminator, so no hand-over is expected.
        EXPECT_EQ(handedOver, *c.menuCall != 0);
        if (handedOver) {
            EXPECT_EQ(menu()->calls().back(), c.menuCall);
        }
        switch (c.then) {
            case Then::ListBack:
                EXPECT_TRUE(choice()->choice());
                EXPECT_TRUE(choice()->interfaceShown());
                EXPECT_EQ(rows(), 3) << "the list is built anew";
                EXPECT_EQ(answer->count, answered);
                // The case has to end with the screen closed, as the checks after the switch and
                // the next opening require.
                tap(InterfaceDialog::kViewLeave);
                settle();
                break;
            case Then::Closed:
                EXPECT_FALSE(choice()->choice());
                EXPECT_EQ(answer->count, answered + 1);
                // An equal number of calls at completion and now means that none was made after
                // the caller had been told.
                EXPECT_EQ(menuCallsAtCompletion.size(), menu()->calls().size()) << "the items go first";
                break;
            case Then::SceneLoad:
                EXPECT_FALSE(choice()->choice());
                EXPECT_EQ(answer->count, answered + 1);
                EXPECT_FALSE(sceneChangeAtCompletion) << "the completion comes before the load";
                for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
                EXPECT_EQ(flow->sceneName(), "Hall");
                // The later cases are to start from the same scene as the first one, so the
                // controller is brought back from the Hall.
                show("Office", Scene{});
                break;
        }
        EXPECT_FALSE(choice()->choice());
        EXPECT_EQ(flow->renderMode(), 1);
        EXPECT_EQ(engine->userInteraction(), 0);
        // The probe holds references to variables of this pass of the loop and must be gone before
        // they are.
        answer->probe = nullptr;
    }
}

// A store page question: the list comes back whatever the store request
// does, and the caller hears of the close when the player leaves.
TEST_F(DialogChoice, AStoreQuestionBringsTheListBackWhateverTheStoreDoes) {
    const struct {
        const char* name;
        // A null pointer stands for a request that gets no reply at all; the others name the menu
        // method called in its place.
        void (GameEngine_Menu::*answer)(Object*);
    } cases[] = {
        {"unanswered", nullptr},
        {"yes", &GameEngine_Menu::launchiTunesYes},
        {"no", &GameEngine_Menu::launchiTunesNo},
        {"no connection", &GameEngine_Menu::launchiTunesYesNoConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Question> q = questions(2);
        q[0].variable = "ITUNES=123";
        const int answered = answer->count;
        openAndSettle(q);
        restartTimeline();
        tap(InterfaceDialog::kViewRowFirst);
        runUntil("dialog.startDialogFromAction");
        finishDialogue();
        settle();
        EXPECT_TRUE(choice()->interfaceShown()) << "the list is back at once";
        // The reply comes only after the list has returned. It must neither close the screen nor
        // build a second set of rows, and the three frames that follow give a late effect time to
        // show.
        if (c.answer) now([&] { (flow.get()->*c.answer)(nullptr); });
        run(3);
        EXPECT_TRUE(choice()->choice());
        EXPECT_TRUE(choice()->interfaceShown());
        EXPECT_EQ(rows(), 2);
        tap(InterfaceDialog::kViewLeave);
        settle();
        EXPECT_FALSE(choice()->choice());
        EXPECT_EQ(answer->count, answered + 1);
    }
}

// A reply with no command: one frame with the lock held, then the list.
TEST_F(DialogChoice, WithoutACommandTheListComesBackAfterOneFrame) {
    openAndSettle(questions(2));
    tap(InterfaceDialog::kViewRowFirst);
    runUntil("dialog.startDialogFromAction");
    restartTimeline();
    finishDialogue();
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_FALSE(choice()->interfaceShown());
    run(1);
    EXPECT_TRUE(choice()->interfaceShown()) << "the list is being built again";
    EXPECT_EQ(engine->userInteraction(), -1) << "and slides in under the lock";
    settle();
    tap(InterfaceDialog::kViewLeave);
    settle();
    EXPECT_EQ(answer->count, 1);
}

// The leave button with the keyboard shown: nothing of the list moves, the
// frame leaves after 0.5 s and the screen closes 1.1 s after the tap.
TEST_F(DialogChoice, TheLeaveButtonWithTheKeyboardShownClosesAfterItsFixedTime) {
    openAndSettle(questions(3));
    tap(InterfaceDialog::kViewToggle);
    settle();
    ASSERT_TRUE(choice()->keyboardAvailable());
    restartTimeline();
    tap(InterfaceDialog::kViewLeave);
    EXPECT_NEAR(choice()->alpha().delay, 0.5f, 1e-6);
    EXPECT_NEAR(choice()->node("Keyboard")->anchor()->timingPosition().delay, 0.5f, 1e-6);
    // Typing is refused from the tap onwards, although the keyboard itself stays in place for
    // another 0.5 s.
    EXPECT_FALSE(choice()->keyboardInputAvailable());
    int frames = 0;
    // The bound of 200 frames ends the loop if the screen never closes; the count below then fails
    // instead of the test hanging.
    while (choice()->choice() && frames < 200) {
        run(1);
        ++frames;
    }
    EXPECT_EQ(frames, 66) << "1.1 s of 1/60 s frames";
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(flow->renderMode(), 1);
}

TEST_F(DialogChoice, TheListSlidesOutRowByRowThenTheFrame) {
    openAndSettle(questions(7));
    tap(InterfaceDialog::kViewLeave);
    // Seven rows meet the panel: 0.4 + 0.6 gives the frame's delay 1.0.
    for (int i = 0; i < 7; ++i) {
        TEString* s = string(InterfaceDialog::kStringRowFirst + i);
        EXPECT_EQ(s->rollover(), nullptr);
        const auto [delay, seconds] = moveOf(s);
        // Unlike the slide-in there is no lead of 0.4 s: row 0 goes at once and row 6 after 0.6 s.
        EXPECT_NEAR(delay, 0.1f * static_cast<float>(i), 1e-5);
        EXPECT_NEAR(seconds, 0.4f, 1e-5);
    }
    EXPECT_NEAR(choice()->alpha().delay, 1.0f, 1e-6);
    settle();
    EXPECT_FALSE(choice()->choice());
}

TEST_F(DialogChoice, WithoutAPictureSceneTheScreenClosesAtOnce) {
    // No file was written for this ident. The checks follow without a single frame run, so the
    // close and its report happen within the call.
    choice()->loadDialog("Nobody", answer.get(), selector(&Answer::done));
    EXPECT_FALSE(choice()->choice());
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(flow->renderMode(), 1);
    // Target and selector are kept only together.
    choice()->loadDialog("Nobody", answer.get(), nullptr);
    choice()->loadDialog("Nobody", nullptr, selector(&Answer::done));
    // Each of the two calls lacked one half of the pair, so neither adds to the count.
    EXPECT_EQ(answer->count, 1);
}

// Of 25 questions in the two zones one fails its condition, leaving 11 of the first zone and 13 of
// the second. The limit of 20 then takes all 11 and the first nine of the second, Q0 to Q8.
TEST_F(DialogChoice, AtMostTwentyQualifyingQuestionsInZoneOrder) {
    std::vector<Question> q = questions(12, "First");
    // Both zones use the idents Q0 upwards, so the second Q8 is recognised by its place in the
    // list.
    for (Question& extra : questions(13, "Second")) q.push_back(extra);
    q[1].condition = "Never=1";                 // does not qualify
    q.push_back({"_CUSTOM", "C", "Coffee"});    // never offered in the list
    openAndSettle(q);
    EXPECT_EQ(rows(), 20);
    EXPECT_EQ(view(InterfaceDialog::kViewRowFirst + 20), nullptr);
    ASSERT_EQ(choice()->sentences().size(), 20u);
    EXPECT_EQ(choice()->sentences()[1]->ident(), "Q2");
    EXPECT_EQ(choice()->sentences()[19]->ident(), "Q8") << "the ninth of the second zone";
    // 20 rows of 34 each: the height follows the rows offered, not the questions in the file.
    EXPECT_EQ(choice()->scrollHeight(), 680);
}

// The frame pieces that the node file lacks are left out; a picture whose
// root has no child still fades (nothing to fade).
TEST_F(DialogChoice, MissingNodesAndAChildlessPictureLeaveTheirPartsOut) {
    // This replaces the complete node file that SetUp wrote, and it has to happen before the
    // dialogue is loaded.
    writeInterface({"Left", "Cursor", "keyA"});
    // The helper open would write a scene with a picture, so the file is written and loaded by
    // hand here.
    writeDialog("DialogBare", questions(2), false);
    choice()->loadDialog("Bare", answer.get(), selector(&Answer::done));
    settle();
    EXPECT_TRUE(choice()->interfaceShown());
    EXPECT_EQ(choice()->node("Left"), nullptr);
    EXPECT_NE(choice()->node("LeftUp"), nullptr);
    // The cursor and one key are among the missing nodes, so opening and closing the keyboard has
    // to cope without them too.
    tap(InterfaceDialog::kViewToggle);
    settle();
    EXPECT_TRUE(choice()->keyboardAvailable());
    tap(InterfaceDialog::kViewLeave);
    settle();
    EXPECT_EQ(answer->count, 1);
}

// With 31 of the 32 strings taken elsewhere, only the typed word's string is
// had: no row text, no cursor, and nothing waits on them.
TEST_F(DialogChoice, WithThirtyOneStringsTakenTheScreenStillPlaysAndCloses) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    std::vector<int> taken;
    // The loop goes by the engine's current number of strings, not by a fixed count, so strings
    // that already exist are included in the 31.
    for (int i = 0; static_cast<int>(strings->arrayOfString().size()) < 31; ++i) {
        ASSERT_NE(strings->allocString(200 + i, TileStringEngine::kDefaultFontName, 10, 20, 1), nullptr);
        taken.push_back(200 + i);
    }
    openAndSettle(questions(7));
    EXPECT_EQ(string(InterfaceDialog::kStringRowFirst), nullptr);
    // rows counts the touch views, which do not depend on the strings. That is why all seven
    // questions can still be tapped without any text.
    EXPECT_EQ(rows(), 7);
    tap(InterfaceDialog::kViewRowFirst + 3);
    runUntil("dialog.startDialogFromAction");
    EXPECT_EQ(player()->lastAction->ident(), "Q3");
    finishDialogue();
    settle();
    tap(InterfaceDialog::kViewToggle);
    settle();
    tap(InterfaceDialog::kViewLeave);
    settle();
    EXPECT_FALSE(choice()->choice());
    EXPECT_EQ(answer->count, 1);
    // The string engine is a single shared instance, so strings left behind would take room from
    // the tests that run later.
    for (int ident : taken) strings->releaseString(ident);
}

}  // namespace
