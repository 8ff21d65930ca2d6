// The phone's keypad, contact list and calls on the fixed-step clock: the
// keys, the typed number's layout, the list's drag and glides, a contact's
// selection, and the three ways into a call with their input locks and the
// game variables changed only at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CellphoneCallsRig.h"
#include "scene/TEAction.h"

using namespace phone_calls_test;
using Seam = CellphoneCallsTestSeam;

namespace {

constexpr uint32_t kNone = InterfaceCellphone::kScreenNone;

TEST(CellphoneKeypad, KeysFollowTheirColumnsAndRowsAndNothingOutside) {
    struct Case {
        CGPoint at;
        uint32_t key;
    };
    const Case cases[] = {
        {key('1'), 1}, {key('2'), 2}, {key('3'), 3},  {key('4'), 4},  {key('5'), 5},      {key('6'), 6},
        {key('7'), 7}, {key('8'), 8}, {key('9'), 9},  {key('0'), 0},  {key('C'), 11},     {key('D'), 10},
        // The corners of the key area: its lower left is in, its far edges are out.
        {{64, 97}, 11}, {{260.9f, 300.9f}, 3}, {{261, 200}, kNone}, {{150, 301}, kNone},
        {{63.9f, 150}, kNone}, {{150, 96.9f}, kNone}, {{-1, -1}, kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(Seam::keyboardKey(c.at), c.key) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(Seam::keyboardColRow({10, 10}), (CGPoint{-1, -1}));
    EXPECT_EQ(Seam::keyboardColRow(key('6')), (CGPoint{2, 2}));
}

TEST(CellphoneKeypad, TypedDigitsStandInGroupsOfThreeCentred) {
    auto xs = [](std::string_view text) {
        std::vector<float> out;
        for (const auto& g : InterfaceCellphone::keyboardInputLayout(text)) out.push_back(g.x);
        return out;
    };
    EXPECT_TRUE(xs("").empty());
    EXPECT_EQ(xs("5"), (std::vector<float>{-7}));
    EXPECT_EQ(xs("577"), (std::vector<float>{-21, -7, 7}));
    EXPECT_EQ(xs("5774"), (std::vector<float>{-33, -19, -5, 19}));
    EXPECT_EQ(xs("5774659"), (std::vector<float>{-59, -45, -31, -7, 7, 21, 45}));
    // Nine digits: three groups 10 apart, the first at -73.
    EXPECT_EQ(xs("577465992"), (std::vector<float>{-73, -59, -45, -21, -7, 7, 31, 45, 59}));
    const auto glyphs = InterfaceCellphone::keyboardInputLayout("907");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].digit, 9);
    EXPECT_EQ(glyphs[1].digit, 0);
    EXPECT_EQ(glyphs[2].digit, 7);
    // Other characters take no place of their own.
    EXPECT_EQ(InterfaceCellphone::keyboardInputLayout("a1").size(), 1u);
}

TEST(CellphoneContactBook, NodeNamesLeadToTheBook) {
    EXPECT_EQ(InterfaceCellphone::contactNameFromNodeName("ContactAnna"), "Anna");
    EXPECT_EQ(InterfaceCellphone::contactNameFromNodeName("Contact"), std::nullopt);
    EXPECT_EQ(InterfaceCellphone::contactNameFromNodeName("Anna"), std::nullopt);
    EXPECT_EQ(InterfaceCellphone::contactNameFromNodeName("contactAnna"), std::nullopt);
    EXPECT_EQ(InterfaceCellphone::contactNameFromNodeName(""), std::nullopt);
    const auto& book = InterfaceCellphone::contactPhoneNumbers();
    EXPECT_EQ(book.size(), 8u);
    EXPECT_EQ(book.at("Anna"), "577175369");
    EXPECT_EQ(book.at("Vuzirer"), "577741223");
}

class CellphoneCalls : public CellphoneCallsRig {};

TEST_F(CellphoneCalls, KeysTypeAtMostNineDigitsAndEveryKeyClicks) {
    struct Case {
        std::string before;
        char press;
        std::string after;
    };
    const Case cases[] = {
        {"", '5', "5"},
        {"57746599", '2', "577465992"},
        {"577465992", '1', "577465992"},  // a tenth digit
        {"12", 'D', "1"},
        {"1", 'D', ""},  // delete on one digit
        {"", 'D', ""},   // and on none
        {"", 'C', ""},   // call with nothing typed
    };
    for (const Case& c : cases) {
        typed() = c.before;
        const size_t clicks = calls.size();
        Seam::keyboardPress(p(), key(c.press));
        EXPECT_EQ(typed(), c.after) << c.before << " + " << c.press;
        ASSERT_EQ(calls.size(), clicks + 1) << c.before << " + " << c.press;
        EXPECT_EQ(calls.back(), "ident:3");
    }
    // Outside the keys nothing happens, not even a click.
    typed() = "12";
    const size_t clicks = calls.size();
    Seam::keyboardPress(p(), {20, 20});
    EXPECT_EQ(typed(), "12");
    EXPECT_EQ(calls.size(), clicks);
    EXPECT_EQ(lock(), 0);
}

TEST_F(CellphoneCalls, CallNumberRefusesEmptyAndTenDigitsWithoutALock) {
    for (const std::string number : {"", "5774659921"}) {
        now([&] { p().callNumber(number); });
        EXPECT_EQ(lock(), 0) << number;
        run(5);
        EXPECT_EQ(p().state(), InterfaceCellphone::kStateOff) << number;
        EXPECT_EQ(lock(), 0) << number;
    }
}

TEST_F(CellphoneCalls, CallNumberWhileOnIsRefused) {
    switchOnAtHome();
    now([&] { p().callNumber("577465992"); });
    EXPECT_EQ(lock(), 0);
    run(3);
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenHome);
    EXPECT_FALSE(has("load:phonedialing"));
}

TEST_F(CellphoneCalls, AnEmptyConditionNeverAnswersAndTheFirstMatchDoes) {
    switchOnAtHome();
    TEAction* card = Seam::actionCallNumber(p(), "577465992");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ident(), "Card1");
    EXPECT_FALSE(hasVariable("CALL"));
    // Neither the empty condition nor the missing one answers any number.
    EXPECT_EQ(Seam::actionCallNumber(p(), "123"), nullptr);
    EXPECT_EQ(Seam::actionCallNumber(p(), ""), nullptr);
    EXPECT_FALSE(hasVariable("CALL"));
    TEAction* bye = Seam::actionCallEndedNumber(p(), "577175369");
    ASSERT_NE(bye, nullptr);
    EXPECT_EQ(bye->ident(), "AnnaBye");
    EXPECT_EQ(Seam::actionCallEndedNumber(p(), "577465992"), nullptr);
    EXPECT_FALSE(hasVariable("CALL"));
    EXPECT_FALSE(hasVariable("cardcalled")) << "a lookup applies nothing";
}

// Runs a call to its end, checking every frame that "CALL" is never left
// set and that none of `variables` changes before the phone heads home; the
// answer and the closing dialogue end after `dialogFrames`. The lock at each
// change, in order, comes back.
struct CallRun {
    std::vector<int> locks;
    int dialogues = 0;
    int appliedAt = -1;  // frame of the variables' change
    int homeAt = -1;     // frame the change to the home screen began
};

CallRun runCall(CellphoneCallsRig& rig, const std::vector<std::string>& variables, int dialogFrames = 20) {
    CallRun out;
    int last = rig.lock();
    out.locks.push_back(last);
    int dialogueSince = -1;
    for (int f = 0; f < 1200; ++f) {
        rig.run(1);
        EXPECT_FALSE(rig.hasVariable("CALL")) << "frame " << f;
        if (rig.lock() != last) out.locks.push_back(last = rig.lock());
        game_test::DialoguePlayerDouble* player = rig.player();
        if (player->playing) {
            if (dialogueSince < 0) {
                dialogueSince = f;
                ++out.dialogues;
            }
            if (f - dialogueSince >= dialogFrames) {
                dialogueSince = -1;
                rig.now([&] { player->finish(); });
            }
        }
        const bool changed = std::any_of(variables.begin(), variables.end(),
                                         [&](const std::string& v) { return rig.hasVariable(v); });
        if (changed && out.appliedAt < 0) out.appliedAt = f;
        if (out.homeAt < 0 && rig.p().currentScreen() == InterfaceCellphone::kScreenHome &&
            rig.p().screenTransition().animating)
            out.homeAt = f;
        if (out.homeAt >= 0 && !rig.p().screenTransition().animating && rig.lock() == 0) break;
    }
    return out;
}

TEST_F(CellphoneCalls, NineDigitsOfCallNumberAreDialledAfterTheSlideIn) {
    now([&] { p().callNumber("577465992"); });
    EXPECT_EQ(lock(), -2) << "the entry's own lock and the switch-on's";
    const int on = runUntilTrue([&] { return p().state() == InterfaceCellphone::kStateOn; });
    ASSERT_GT(on, 60) << "after the blur and the slide-in";
    EXPECT_EQ(typed(), "577465992");
    EXPECT_TRUE(has("load:phonedialing"));
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenCalling);
    EXPECT_EQ(p().selectedContact(), nullptr) << "not a contact's number";
    EXPECT_EQ(lock(), -2) << "the screen change and the call";
    const CallRun call = runCall(*this, {"cardcalled"});
    // The change ends; the answer takes input and gives it back; without
    // closing words the pause's unlock and the change home's lock fall in
    // one frame; the change ends.
    EXPECT_EQ(call.locks, (std::vector<int>{-2, -1, 0, -1, 0}));
    EXPECT_EQ(call.dialogues, 1);
    EXPECT_EQ(player()->lastAction ? player()->lastAction->ident() : "", "Card1");
    EXPECT_FALSE(player()->renderCharacter);
    EXPECT_FALSE(player()->renderBlur);
    EXPECT_TRUE(player()->startFirstSound);
    EXPECT_EQ(variable("cardcalled"), "1") << "the first matching answer";
    EXPECT_EQ(call.appliedAt, call.homeAt) << "applied as the phone heads home";
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenHome);
    EXPECT_EQ(lock(), 0);
}

TEST_F(CellphoneCalls, AKeypadCallToAnnaShowsHerAndLocksAsTheCallGoes) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabPhone);
    ASSERT_EQ(p().currentScreen(), InterfaceCellphone::kScreenKeypad);
    for (char c : std::string("577175369")) Seam::keyboardPress(p(), key(c));
    ASSERT_EQ(typed(), "577175369");
    now([&] { Seam::keyboardPress(p(), key('C')); });
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenCalling);
    ASSERT_NE(p().selectedContact(), nullptr);
    EXPECT_EQ(p().selectedContact()->name(), "ContactAnna");
    EXPECT_EQ(p().selectedContact()->anchor()->position(), (CGPoint{0, 199}));
    EXPECT_EQ(lock(), -2) << "the screen change and the call";
    const CallRun call = runCall(*this, {"annacalled", "annaended"});
    // The change ends; the answer takes input and gives it back; the 2 s
    // pause ends and the closing words play; the change home.
    EXPECT_EQ(call.locks, (std::vector<int>{-2, -1, 0, -1, 0, -1, 0}));
    EXPECT_EQ(call.dialogues, 2);
    EXPECT_EQ(player()->lastAction ? player()->lastAction->ident() : "", "AnnaBye");
    EXPECT_EQ(variable("annacalled"), "1");
    EXPECT_EQ(variable("annaended"), "1");
    EXPECT_EQ(call.appliedAt, call.homeAt);
    EXPECT_FALSE(hasVariable("CALL"));
}

TEST_F(CellphoneCalls, AWrongNumberRingsNothingAndChangesNothing) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabPhone);
    for (char c : std::string("123")) Seam::keyboardPress(p(), key(c));
    now([&] { Seam::keyboardPress(p(), key('C')); });
    EXPECT_EQ(p().selectedContact(), nullptr) << "the digits show instead";
    const CallRun call = runCall(*this, {"emptyanswered", "alwaysanswered"});
    // Only the call's first lock and its last unlock, which falls in the
    // frame the change home locks.
    EXPECT_EQ(call.locks, (std::vector<int>{-2, -1, 0}));
    EXPECT_EQ(call.dialogues, 0);
    EXPECT_EQ(call.appliedAt, -1);
    EXPECT_GE(call.homeAt, 0);
    EXPECT_TRUE(has("load:phonewrongnumber"));
}

TEST_F(CellphoneCalls, TheListGlidesByItsEndRules) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabContacts);
    ASSERT_EQ(p().currentScreen(), InterfaceCellphone::kScreenContacts);
    ASSERT_EQ(p().contactArray().size(), 8u);
    KtTiming& offset = Seam::contactsOffset(p());
    const CGPoint inList{150, 150};
    auto glideEnd = [&] { return offset.from.x + offset.distance.x; };

    // A last move of 30 at offset 0: ten times it, limited to 290.
    swipe(inList, {}, 30);
    EXPECT_TRUE(offset.animating);
    EXPECT_FLOAT_EQ(glideEnd(), 290);
    EXPECT_EQ(offset.timing, 3);
    EXPECT_FLOAT_EQ(offset.duration, 2);  // 0.5 s
    run(40);
    EXPECT_FLOAT_EQ(offset.value.x, 290);
    EXPECT_FALSE(offset.animating);

    // Dragged 340 back from 290, past the top (to -50): back to 0 in 0.5 s.
    swipe(inList, {-170, -170}, 0);
    EXPECT_TRUE(offset.animating);
    EXPECT_FLOAT_EQ(offset.from.x, -50);
    EXPECT_FLOAT_EQ(glideEnd(), 0);
    EXPECT_FLOAT_EQ(offset.duration, 2);
    run(40);
    EXPECT_FLOAT_EQ(offset.value.x, 0);

    // Within the list, a last move of 3 leaves it where it is.
    swipe(inList, {20}, 3);
    EXPECT_FALSE(offset.animating);
    EXPECT_FLOAT_EQ(offset.value.x, 20);

    // Cancelled past an end it glides back too; cancelled inside the ends it stays.
    swipe(inList, {-100}, 0, 1, true);
    EXPECT_TRUE(offset.animating) << "past the top, even when cancelled";
    EXPECT_FLOAT_EQ(glideEnd(), 0);
    run(40);
    swipe(inList, {40}, 0, 1, true);
    EXPECT_FALSE(offset.animating);
    EXPECT_FLOAT_EQ(offset.value.x, 40);
    EXPECT_EQ(p().selectedContact(), nullptr);
    EXPECT_EQ(lock(), 0);
}

TEST_F(CellphoneCalls, ATapSelectsButEightPointsOfTravelOrASecondTapDoNot) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabContacts);
    KtTiming& offset = Seam::contactsOffset(p());
    // Anna's row: 179 to 239 at offset 0.
    const CGPoint anna{150, 209};

    // Eight points of travel, all of it dragged: the list moves by 8, nothing is chosen.
    swipe(anna, {5, 3}, 0);  // lifted after a last move of 3: no glide
    EXPECT_EQ(p().selectedContact(), nullptr) << "8 points is a drag";
    EXPECT_FALSE(offset.animating);
    EXPECT_FLOAT_EQ(offset.value.x, 8);
    run(1);
    swipe(anna, {}, 0, 2);
    EXPECT_EQ(p().selectedContact(), nullptr) << "a double tap";
    run(1);

    const size_t before = calls.size();
    swipe(anna, {}, 7);
    ASSERT_NE(p().selectedContact(), nullptr);
    EXPECT_EQ(p().selectedContact()->name(), "ContactAnna");
    EXPECT_NE(std::find(calls.begin() + static_cast<long>(before), calls.end(), "ident:3"), calls.end());
    EXPECT_EQ(lock(), -1);
    // Centred: the offset glides until her row stands at 199.
    EXPECT_TRUE(offset.animating);
    EXPECT_EQ(offset.timing, 4);
    EXPECT_FLOAT_EQ(offset.from.x + offset.distance.x, 8 + (199 - (239 + 8 - 60)));
    run(31);
    EXPECT_FLOAT_EQ(p().selectedContact()->anchor()->position().y, 199);
}

TEST_F(CellphoneCalls, ACalledContactDrawsTheFarthestFirstAndCallsHerNumber) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabContacts);
    swipe({150, 209}, {}, 0);  // Anna
    ASSERT_NE(p().selectedContact(), nullptr);
    TERenderMesh* anna = p().selectedContact();
    const std::vector<TERenderMesh*> shown = p().contactArray();
    ASSERT_GE(runUntilTrue([&] { return p().contactArray() != shown; }, 60), 0);
    const auto& sorted = p().contactArray();
    ASSERT_EQ(sorted.size(), 8u);
    EXPECT_EQ(sorted.back(), anna) << "on top of the others";
    std::vector<int> distance;
    for (TERenderMesh* c : sorted) {
        const long at = std::find(shown.begin(), shown.end(), c) - shown.begin();
        distance.push_back(static_cast<int>(std::labs(at - 1)));
    }
    EXPECT_EQ(distance, (std::vector<int>{6, 5, 4, 3, 2, 1, 1, 0}));
    EXPECT_EQ(sorted.front()->name(), "ContactVuzirer");
    // Everyone slides onto her and fades but her, over the same 1.0 s.
    run(36);
    for (TERenderMesh* c : sorted) {
        if (c != anna) EXPECT_GT(c->alphaFloat(), 0.0f) << c->name() << " still fading at 0.6 s";
    }
    run(34);
    for (TERenderMesh* c : sorted) {
        EXPECT_EQ(c->anchor()->position(), anna->anchor()->position()) << c->name();
        EXPECT_FLOAT_EQ(c->alphaFloat(), c == anna ? 1.0f : 0.0f) << c->name();
    }
    EXPECT_EQ(typed(), "577175369");
    EXPECT_TRUE(has("load:phonedialing"));
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenContacts) << "the call runs on the list";
    const CallRun call = runCall(*this, {"annacalled", "annaended"});
    // Selected, centred and slid: the call's lock; then as from the keypad.
    EXPECT_EQ(call.locks, (std::vector<int>{-1, 0, -1, 0, -1, 0}));
    EXPECT_EQ(call.dialogues, 2);
    EXPECT_EQ(variable("annacalled"), "1");
    EXPECT_EQ(variable("annaended"), "1");
    EXPECT_EQ(call.appliedAt, call.homeAt);
    EXPECT_FALSE(hasVariable("CALL"));
    // The list comes back whole on the next visit.
    tab(InterfaceCellphone::kViewTabContacts);
    EXPECT_EQ(p().contactArray().front()->name(), "ContactHome");
    EXPECT_EQ(p().selectedContact(), nullptr);
}

// Each path of a key press, with fingers as the player's arrive: the digit,
// the delete, the call key with nothing typed and with a number, and a lift
// off the keys.
TEST_F(CellphoneCalls, KeysPressedWithRealFingersTypeDeleteAndCall) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabPhone);
    struct Case {
        std::string before;
        std::optional<char> press;  // none: beside the keys
        std::string after;
        size_t clicks;
    };
    const Case cases[] = {
        {"", '5', "5", 1}, {"12", 'D', "1", 1}, {"", 'C', "", 1}, {"57", std::nullopt, "57", 0},
    };
    for (const Case& c : cases) {
        typed() = c.before;
        const size_t before = calls.size();
        pressWithFinger(c.press ? key(*c.press) : CGPoint{40, 200}, 3);
        EXPECT_EQ(typed(), c.after) << c.before << " + " << c.press.value_or('-');
        EXPECT_EQ(std::count(calls.begin() + static_cast<long>(before), calls.end(), "ident:3"),
                  static_cast<long>(c.clicks))
            << c.before << " + " << c.press.value_or('-');
        EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenKeypad);
    }
    typed() = "123";
    pressWithFinger(key('C'));
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenCalling) << "the call key dials what is typed";
    EXPECT_TRUE(has("load:phonedialing"));
}

// A thumb rests on the phone while another finger calls a contact; the thumb
// lifts while the call holds input, so no screen hears of it. The keypad
// still takes the next finger.
TEST_F(CellphoneCalls, AThumbLiftedDuringACallLeavesTheKeypadWorking) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabContacts);
    const CGPoint thumb = glPoint({150, 320});  // on the phone, above the list
    now([&] { fingers.down(1, thumb); });
    run(1);
    pressWithFinger({150, 209});  // Anna
    ASSERT_NE(p().selectedContact(), nullptr);
    ASSERT_LT(lock(), 0) << "the call holds input";
    now([&] { fingers.up(1, thumb); });
    runCall(*this, {"annacalled"});
    ASSERT_EQ(p().currentScreen(), InterfaceCellphone::kScreenHome);
    ASSERT_EQ(lock(), 0);

    tab(InterfaceCellphone::kViewTabPhone);
    pressWithFinger(key('4'));
    pressWithFinger(key('2'));
    EXPECT_EQ(typed(), "42");
}

// A finger that came down before the phone was put away does not press a
// key of the next time it is out.
TEST_F(CellphoneCalls, PuttingThePhoneAwayForgetsTheTouchOnIt) {
    switchOnAtHome();
    const CGPoint onKey = glPoint(key('5'));
    now([&] { fingers.down(1, onKey); });
    run(1);
    TEView* home = engine->viewWithIdent(InterfaceCellphone::kViewHome);
    ASSERT_NE(home, nullptr);
    now([&] { p().viewTouchUpInside(home); });
    ASSERT_GE(runUntilTrue([&] { return p().state() == InterfaceCellphone::kStateOff && lock() == 0; }), 0);
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabPhone);
    now([&] { fingers.up(1, onKey); });
    run(1);
    EXPECT_EQ(typed(), "");
    pressWithFinger(key('5'));
    EXPECT_EQ(typed(), "5");
}

// A phone destroyed part way through its switch-on gives back the input its
// steps held: the entry's unit, and the dial's for a number.
TEST_F(CellphoneCalls, APhoneDestroyedWhileSwitchingOnGivesItsLocksBack) {
    struct Case {
        bool dial;
        int frames;
        bool loaded;  // the blur is over and the phone slides in
    };
    const Case cases[] = {{false, 0, false}, {false, 10, false}, {false, 45, true}, {true, 0, false}, {true, 45, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dial ? "dialling" : "plain") + " after " + std::to_string(c.frames) + " frames");
        auto phone = makeRef<InterfaceCellphone>();
        now([&] { c.dial ? phone->callNumber("577465992") : phone->switchOn(); });
        for (int i = 0; i < c.frames; ++i) {
            run(1);
            now([&] { phone->update(); });
        }
        EXPECT_EQ(phone->rootNode() != nullptr, c.loaded);
        EXPECT_EQ(lock(), c.dial ? -2 : -1);
        phone.reset();
        EXPECT_EQ(lock(), 0);
        run(3);
        EXPECT_EQ(lock(), 0) << "no step of the gone phone comes later";
    }
}

}  // namespace
