// The finger cursor on the stepped clock: when the glass shows and where it
// goes, when the popup opens, what it offers, where its choices take a
// finger, what they sound like, and the carried item's one use.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FingerRig.h"
#include "platform/Backend.h"
#include "scene/NodeArchive.h"

using namespace finger_test;

namespace {

constexpr double kPi = std::numbers::pi;
double degrees(double radians) { return radians * 180 / kPi; }

class FingerCursor : public FingerRig {
protected:
    // The desk (100 to 180 on both axes) with two actions, a shelf by the right edge.
    void showDesk() {
        showRoom({zone("Desk", {{"Look"}, {"Take", std::nullopt, "taken=1"}}, 100, 100),
                  zone("Shelf", {{"Read"}}, 380, 40, 100, 240)});
    }
    // A finger held at (x, y) until the glass shows.
    Ref<Touch> hold(float x, float y) {
        Ref<Touch> t = down(x, y);
        stepUntilGlass();
        return t;
    }
    CGPoint screen(CGPoint nodePoint) const {
        return CGPointApplyAffineTransform(nodePoint, finger()->fingerPopupNode()->anchor()->affineTransform());
    }
    // Box i's rectangle in the popup node's space: left, bottom, right, top.
    struct Box {
        float x0, y0, x1, y1;
    };
    Box box(unsigned i) const {
        auto* mesh = finger()->fingerPopupNode()->firstChildNamed("Popup" + std::to_string(i));
        const TEAnchor* a = mesh->anchor();
        return {a->position().x, a->position().y - a->size().height, a->position().x + a->size().width,
                a->position().y};
    }
};

// A tap shorter than the hold shows glass and popup together, at the lift;
// a held finger shows the glass at 0.2 s and the popup only at the lift.
TEST_F(FingerCursor, ATapShowsGlassAndPopupTogetherAndAHoldTheGlassFirst) {
    showDesk();
    struct Case {
        double seconds;  // held before the lift
        bool glassBeforeLift;
    };
    for (const Case& c : {Case{0.1, false}, Case{0.15, false}, Case{0.3, true}}) {
        SCOPED_TRACE(c.seconds);
        Ref<Touch> t = down(140, 140);
        runFor(c.seconds);
        EXPECT_EQ(finger()->renderMagGlass(), c.glassBeforeLift);
        EXPECT_FALSE(finger()->renderFingerPopup());
        up(t);
        EXPECT_TRUE(finger()->renderMagGlass()) << "in the same instant as the popup";
        EXPECT_TRUE(finger()->renderFingerPopup());
        EXPECT_EQ(flow->renderMode(), 2);
        EXPECT_EQ(finger()->renderMagGlassTouchLocation(), (CGPoint{140, 140}));
        EXPECT_EQ(choices(), (std::vector<std::string>{"LOOK", "TAKE"}));
        EXPECT_EQ(finger()->getTouch(), nullptr) << "the lifted finger is not followed";
        EXPECT_TRUE(finger()->needSceneBlur());
        // A tap beside the choices closes it all.
        up(down(20, 300));
        EXPECT_FALSE(finger()->renderMagGlass());
        EXPECT_FALSE(finger()->renderFingerPopup());
        EXPECT_EQ(flow->renderMode(), 1);
        step(30);
    }
}

// The touches as the platform's tracker makes them: the glass rises 0.2 s
// into a hold, and a finger lifted sooner brings glass and popup together.
TEST_F(FingerCursor, TheGlassRisesAFifthOfASecondIntoAHold) {
    showDesk();
    TouchTracker tracker;
    auto deliver = [&](const TouchTracker::Delivery& d, void (GameEngine::*phase)(const TouchSet&, Event*)) {
        (engine.get()->*phase)(d.changed, d.event.get());
    };
    struct Case {
        double seconds;  // held before the lift
        bool glassBeforeLift;
    };
    for (const Case& c : {Case{0.15, false}, Case{0.25, true}}) {
        SCOPED_TRACE(c.seconds);
        const CGPoint at = portrait(140, 140);
        deliver(tracker.began({{0, at}}, clock.now()), &GameEngine::touchesBegan);
        runFor(c.seconds);
        EXPECT_EQ(finger()->renderMagGlass(), c.glassBeforeLift);
        EXPECT_FALSE(finger()->renderFingerPopup());
        deliver(tracker.ended({{0, at}}, clock.now()), &GameEngine::touchesEnded);
        EXPECT_TRUE(finger()->renderMagGlass());
        EXPECT_TRUE(finger()->renderFingerPopup());
        EXPECT_EQ(choices(), (std::vector<std::string>{"LOOK", "TAKE"}));
        // A tap beside the choices closes it all.
        const CGPoint beside = portrait(20, 300);
        deliver(tracker.began({{0, beside}}, clock.now()), &GameEngine::touchesBegan);
        deliver(tracker.ended({{0, beside}}, clock.now()), &GameEngine::touchesEnded);
        EXPECT_FALSE(finger()->renderFingerPopup());
        step(30);
    }
}

// Before the glass shows, a finger that wanders 10 points (squared distance
// 100 from where it went down) pans the scene instead, and so does a second finger.
TEST_F(FingerCursor, AMoveOfTenPointsOrASecondFingerBeforeTheGlassShowsNothing) {
    showDesk();
    struct Case {
        float dx, dy;
        bool glass;
    };
    for (const Case& c : {Case{9.9f, 0, true}, Case{6, 7.9f, true}, Case{10, 0, false}, Case{6, 8, false}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Ref<Touch> t = down(140, 140);
        step(3);
        move(t, 140 + c.dx, 140 + c.dy);
        step(20);
        EXPECT_EQ(finger()->renderMagGlass(), c.glass);
        up(t);
        EXPECT_EQ(finger()->renderFingerPopup(), c.glass) << "nothing to lift once the wait is given up";
        up(down(20, 300));
        step(30);
    }
    Ref<Touch> first = down(140, 140);
    Ref<Touch> second = down(300, 140);
    move(first, 141, 140);
    step(20);
    EXPECT_FALSE(finger()->renderMagGlass()) << "two fingers";
    up(first);
    up(second);
    step(2);
    EXPECT_FALSE(finger()->renderFingerPopup());
}

// Each screen over the scene, and each of the script's gates, keeps the glass
// down on its own.
TEST_F(FingerCursor, EachGateAloneKeepsTheGlassDown) {
    showDesk();
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"menu open", [&](bool on) { factory->menu->isClosed = !on; }},
        {"choice dialogue", [&](bool on) { factory->choice->isShown = on; }},
        {"dialogue playing", [&](bool on) { factory->dialog->playing = on; }},
        {"alert", [&](bool on) { factory->alert->isActive = on; }},
        {"crowbar", [&](bool on) { factory->crowbar->isStarted = on; }},
        {"cellphone", [&](bool on) { factory->cellphone->switchedOn = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        Ref<Touch> t = down(140, 140);
        step(20);
        EXPECT_FALSE(finger()->renderMagGlass());
        up(t);
        EXPECT_FALSE(finger()->renderFingerPopup());
        c.set(false);
        step(20);
        Ref<Touch> again = down(140, 140);
        EXPECT_GE(stepUntilGlass(), 0) << "open again";
        up(again);
        up(down(20, 300));
        step(30);
    }

    Ref<GateScript> script = bindScript();
    script->magGlass = false;
    Ref<Touch> t = down(140, 140);
    step(20);
    EXPECT_FALSE(finger()->renderMagGlass()) << "the script's glass gate";
    up(t);
    EXPECT_FALSE(finger()->renderFingerPopup());
    script->magGlass = true;
    script->popup = false;
    t = hold(140, 140);
    EXPECT_TRUE(finger()->renderMagGlass());
    up(t);
    EXPECT_FALSE(finger()->renderFingerPopup()) << "the script's popup gate";
    EXPECT_FALSE(finger()->renderMagGlass());
    up(down(140, 140));
    EXPECT_FALSE(finger()->renderFingerPopup()) << "nor for a tap";
    EXPECT_FALSE(finger()->renderMagGlass());
    flow->setSceneMiniScript(nullptr);
}

// The glass tilts away from the sides and the top; where it goes is the
// finger's anchor turned by the tilt, 70 points up, in whole points.
TEST_F(FingerCursor, TheGlassTiltsAwayFromTheEdges) {
    showDesk();
    const double side = degrees(std::atan(20.0 / 70.0));  // 15.945
    const double top = degrees(std::acos((70.0 - 37.0) / 70.0));  // y = 220
    struct Case {
        float x, y;
        double tilt;
    };
    const Case cases[] = {
        {430, 100, -side}, {40, 100, side}, {240, 100, 0}, {410, 100, 0}, {60, 100, 0},
        {100, 253, 90}, {300, 253, -90}, {130, 220, top}, {131, 220, -top}, {430, 220, -top}, {30, 220, top},
        {40, 185, side},  // the side's tilt is the larger
        {40, 190, degrees(std::acos(63.0 / 70.0))},  // the top band's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Ref<Touch> t = hold(c.x, c.y);
        ASSERT_TRUE(finger()->renderMagGlass());
        EXPECT_NEAR(finger()->fingerTilt(), c.tilt, 0.01);
        const double a = c.tilt * kPi / 180;
        const CGPoint expected{std::round(static_cast<float>(c.x + 70 * std::sin(a))),
                               std::round(static_cast<float>(c.y + 70 * std::cos(a)))};
        EXPECT_EQ(finger()->renderMagGlassTargetLocation(), expected);
        EXPECT_EQ(finger()->renderMagGlassLocation(), expected) << "a glass that shows jumps there";
        up(t);
        up(down(470, 5));
        step(30);
    }
    EXPECT_NEAR(side, 15.945, 0.001);
}

// Crossing from one side's tilt to the other swings the glass, 0.002 s a
// point (a rate of 100 below 0.01 s); within one side it follows at once. A
// swing towards a tilt to the left (below 0) gives way to the finger in the
// next frame; one towards the right runs its course.
TEST_F(FingerCursor, ATiltThatChangesSideSwingsTheGlass) {
    showDesk();
    Ref<Touch> t = hold(40, 100);
    move(t, 30, 100);
    step();
    EXPECT_FALSE(finger()->fingerPosition().animating) << "the same side: no swing";
    EXPECT_EQ(finger()->renderMagGlassLocation(), finger()->renderMagGlassTargetLocation());

    move(t, 430, 100);
    step();
    ASSERT_TRUE(finger()->fingerPosition().animating);
    EXPECT_NE(finger()->renderMagGlassLocation(), finger()->renderMagGlassTargetLocation());
    SVector start = finger()->fingerPosition().from;
    CGPoint to = finger()->renderMagGlassTargetLocation();
    float distance = std::hypot(to.x - start.x, to.y - start.y);
    EXPECT_GT(distance, 300);
    EXPECT_NEAR(finger()->fingerPosition().duration, 1 / (distance * 0.002f), 1e-4);
    step();
    EXPECT_FALSE(finger()->fingerPosition().animating);
    EXPECT_EQ(finger()->renderMagGlassLocation(), to);

    move(t, 40, 100);
    step();
    ASSERT_TRUE(finger()->fingerPosition().animating);
    start = finger()->fingerPosition().from;
    to = finger()->renderMagGlassTargetLocation();
    distance = std::hypot(to.x - start.x, to.y - start.y);
    int frames = 1;
    while (finger()->renderMagGlassLocation() != to && frames < 200) {
        step();
        ++frames;
    }
    // 0.002 s a point at 60 frames a second, give or take the rounding to whole points.
    EXPECT_NEAR(frames, distance * 0.002 * 60, 3);
    up(t);
    up(down(470, 5));
    step(30);

    // Across the top band's middle at its lowest: a few points of swing.
    t = hold(130, 183.02f);
    move(t, 131, 183.02f);
    step();
    ASSERT_TRUE(finger()->fingerPosition().animating);
    EXPECT_EQ(finger()->fingerPosition().duration, 100.0f) << "under 0.01 s";
    step(2);
    EXPECT_EQ(finger()->renderMagGlassLocation(), finger()->renderMagGlassTargetLocation());
    up(t);
}

// Only the first four actions that hold are offered.
TEST_F(FingerCursor, SixActionsGiveFourChoices) {
    showRoom({zone("Desk",
                   {{"One"}, {"Two", "never=1"}, {"Three"}, {"Four"}, {"Five"}, {"Six"}, {"Seven"}}, 100, 100)});
    up(down(140, 140));
    EXPECT_EQ(choices(), (std::vector<std::string>{"ONE", "THREE", "FOUR", "FIVE"}));
    for (unsigned i = 1; i <= 4; ++i) EXPECT_TRUE(finger()->popupChoiceLocation(i));
    EXPECT_FALSE(finger()->popupChoiceLocation(5));
    EXPECT_EQ(label(1), "ONE");
}

// No zone, or a zone whose actions all fail: the glass simply goes.
TEST_F(FingerCursor, NothingToOfferHidesTheGlass) {
    showRoom({zone("Desk", {{"Never", "never=1"}}, 100, 100), zone("Mute", {{"Look"}}, 300, 100)});
    up(down(140, 140));
    EXPECT_FALSE(finger()->renderFingerPopup());
    EXPECT_FALSE(finger()->renderMagGlass());
    EXPECT_EQ(flow->renderMode(), 1);
    up(down(20, 20));
    EXPECT_FALSE(finger()->renderFingerPopup());
    EXPECT_FALSE(finger()->renderMagGlass());
}

// The popup opens to the left once the glass target lies beyond x 280, its
// labels then left-aligned.
TEST_F(FingerCursor, ThePopupFlipsBeyondAGlassTargetOf280) {
    showRoom({zone("Wall", {{"Look"}, {"Knock"}}, 200, 40, 200, 100)});
    struct Case {
        float x;
        bool flipped;
    };
    for (const Case& c : {Case{280, false}, Case{281, true}}) {
        SCOPED_TRACE(c.x);
        up(down(c.x, 80));
        ASSERT_TRUE(finger()->renderFingerPopup());
        EXPECT_EQ(finger()->renderMagGlassTargetLocation().x, c.x);
        EXPECT_EQ(finger()->fingerPopupNode()->anchor()->scale(), (CGPoint{c.flipped ? -1.0f : 1.0f, 1}));
        step(30);
        for (unsigned i = 1; i <= 2; ++i) {
            TEString* s = string(InterfaceFinger::kLabelStringIdent + static_cast<int>(i) - 1);
            EXPECT_EQ(s->anchor(), c.flipped ? 4 : 5);
            const CGPoint choice = *finger()->popupChoiceLocation(i);
            EXPECT_EQ(choice.x > c.x, !c.flipped) << "the choices lie on the open side";
            EXPECT_EQ(s->position().x > c.x, !c.flipped);
        }
        up(down(470, 5));
        step(30);
    }
}

// Labels sit 102 points left of their box's right end, 13 below its top,
// the middle two 16 and the last 2 points further out; the choices show one
// after another, 0.1 s apart.
TEST_F(FingerCursor, ChoicesShowOneAfterAnotherWithTheirLabels) {
    showRoom({zone("Desk", {{"One"}, {"Two"}, {"Three"}, {"Four"}}, 100, 100)});
    up(down(140, 140));
    auto boxAlpha = [&](unsigned i) {
        return static_cast<TERenderMesh*>(finger()->fingerPopupNode()->firstChildNamed("Popup" + std::to_string(i)))
            ->alphaFloat();
    };
    struct Sample {
        double at;
        int shown;
    };
    double t = 0;
    for (const Sample& s : {Sample{0.05, 1}, Sample{0.15, 2}, Sample{0.25, 3}, Sample{0.35, 4}}) {
        SCOPED_TRACE(s.at);
        for (; t < s.at; t += 1.0 / 60) step();
        for (unsigned i = 1; i <= 4; ++i) EXPECT_EQ(boxAlpha(i), i <= static_cast<unsigned>(s.shown) ? 1.0f : 0.0f);
    }
    step(30);
    const TEAnchor* popup = finger()->fingerPopupNode()->anchor();
    const float shift = popup->anchor().x * popup->size().width;
    const float d[4] = {0, 16, 16, 2};
    for (unsigned i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        TEString* s = string(InterfaceFinger::kLabelStringIdent + static_cast<int>(i) - 1);
        EXPECT_EQ(s->alpha(), 1.0f);
        EXPECT_FALSE(s->hidden());
        const Box b = box(i);
        EXPECT_EQ(s->position(), screen({b.x1 - 102 + d[i - 1] + shift, b.y1 - 13}));
    }
}

// Where a finger takes a choice: the box grown by 4 points, by 30 more on
// the open side, above the first box and below the last one offered.
TEST_F(FingerCursor, TheChoicesHitAreas) {
    showRoom({zone("Desk", {{"One"}, {"Two"}, {"Three"}}, 100, 100), zone("Wall", {{"Look"}, {"Knock"}}, 300, 100)});
    for (float x : {140.0f, 340.0f}) {
        SCOPED_TRACE(x);
        up(down(x, 140));
        ASSERT_TRUE(finger()->renderFingerPopup());
        const unsigned last = finger()->fingerPopupAction(3) ? 3 : 2;
        const Box b1 = box(1), bl = box(last);
        const float midY = (b1.y0 + b1.y1) / 2;
        struct Case {
            CGPoint node;
            std::optional<unsigned> index;
        };
        const Case cases[] = {
            {{(b1.x0 + b1.x1) / 2, midY}, 1},
            {{b1.x0 - 3.9f, midY}, 1},
            {{b1.x0 - 4.1f, midY}, std::nullopt},
            {{b1.x1 + 33.9f, midY}, 1},
            {{b1.x1 + 34.1f, midY}, std::nullopt},
            {{b1.x0 + 10, b1.y1 + 33.9f}, 1},
            {{b1.x0 + 10, b1.y1 + 34.1f}, std::nullopt},
            {{bl.x0 + 10, bl.y0 - 33.9f}, last},
            {{bl.x0 + 10, bl.y0 - 34.1f}, std::nullopt},
            {{bl.x1 + 33.9f, bl.y0 - 33.9f}, last},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.node.x << ", " << c.node.y);
            EXPECT_EQ(finger()->fingerPopupIndexFromLocation(screen(c.node)), c.index);
        }
        // A choice pressed and let go off the choices leaves the popup open and unlit.
        const CGPoint one = screen({(b1.x0 + b1.x1) / 2, midY});
        const CGPoint off = screen({b1.x1 + 60, midY});
        Ref<Touch> t = down(one.x, one.y);
        move(t, off.x, off.y);
        up(t, off.x, off.y);
        EXPECT_TRUE(finger()->renderFingerPopup());
        // Let go on the margin right of box 1: that choice.
        const CGPoint margin = screen({b1.x1 + 25, midY});
        t = down(one.x, one.y);
        move(t, margin.x, margin.y);
        up(t, margin.x, margin.y);
        EXPECT_FALSE(finger()->renderFingerPopup());
        EXPECT_EQ(finger()->fingerPopupAction(1), nullptr);
        step(30);
        up(down(470, 5));
        step(30);
    }
}

// Sound 1 when the lit choice changes under a moving finger, none for the
// first press; sound 3 and the action when it lifts on a choice. The game is
// saved before the action starts.
TEST_F(FingerCursor, ChoiceSoundsAndTheAutosaveBeforeTheAction) {
    TempDir documents;
    const std::string savedDocuments = platformSettings().documentsPath;
    platformSettings().documentsPath = documents.file("Documents");
    showDesk();
    up(down(140, 140));
    step(30);
    const CGPoint one = *finger()->popupChoiceLocation(1), two = *finger()->popupChoiceLocation(2);
    auto lit = [&](unsigned i) {
        return static_cast<TERenderMesh*>(
                   finger()->fingerPopupNode()->firstChildNamed("PopupHighlight" + std::to_string(i)))
            ->alphaFloat();
    };
    Ref<Touch> t = down(one.x, one.y);
    step();
    EXPECT_EQ(lit(1), 1.0f);
    EXPECT_EQ(identSounds->idents, std::vector<int>{}) << "no sound for the press";
    move(t, one.x + 3, one.y);
    step();
    EXPECT_EQ(identSounds->idents, std::vector<int>{}) << "the same choice";
    move(t, two.x, two.y);
    step();
    EXPECT_EQ(lit(1), 0.0f);
    EXPECT_EQ(lit(2), 1.0f);
    EXPECT_EQ(identSounds->idents, std::vector<int>{1});
    move(t, 470, 5);
    step();
    EXPECT_EQ(lit(2), 0.0f);
    EXPECT_EQ(identSounds->idents, (std::vector<int>{1, 1})) << "left";
    move(t, two.x, two.y);
    step();
    EXPECT_EQ(identSounds->idents, (std::vector<int>{1, 1, 1})) << "entered";
    EXPECT_FALSE(flow->gameStateExists());
    up(t, two.x, two.y);
    EXPECT_EQ(identSounds->idents, (std::vector<int>{1, 1, 1, 3}));
    EXPECT_FALSE(finger()->renderFingerPopup());
    EXPECT_FALSE(finger()->renderMagGlass());
    std::optional<PlistValue> saved = engine->readPropertyListFromFile(GameEngine_Menu::gameStateSlotFileName(0));
    ASSERT_TRUE(saved && saved->isDict());
    EXPECT_FALSE((*saved)["variables"]["taken"].isString()) << "saved before the action's variables";
    step(3);
    EXPECT_EQ(flow->variableValueString("taken"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
    platformSettings().documentsPath = savedDocuments;
}

// A carried item: the zone's first action for it that holds is the one
// choice, labelled with the item; without one, the reply that it does
// nothing; over no zone the glass goes and the script hears of it.
TEST_F(FingerCursor, ACarriedItemOffersItsOneUse) {
    showRoom({zone("Desk", {{"Look"}, {"Wear", "USE=Gloves", "worn=1"}, {"Cut", "USE=Scalpel,sharp=1"}}, 100, 100),
              zone("Wall", {{"Look"}}, 300, 100)});
    Ref<GateScript> script = bindScript();
    auto carry = [&](const char* name, float x, float y) {
        auto item = makeRef<InventoryItem>();
        item->item = *inventoryItemIndex(name);
        Ref<Touch> t = down(x, y);
        finger()->setInventoryItem(item.get(), t.get());
        EXPECT_TRUE(finger()->renderMagGlass()) << "at once";
        EXPECT_EQ(finger()->inventoryItem(), item.get());
        return t;
    };
    struct Case {
        const char* item;
        float x;
        const char* label;
        const char* runs;  // the variable the choice sets
    };
    const Case cases[] = {
        {"Gloves", 140, "+ RUBBER GLOVES", "worn"},
        {"Scalpel", 140, "+ SCALPEL", "replied"},  // its use does not hold
        {"Scalpel", 340, "SCALPEL +", "replied"},  // a zone without a use, by the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " at " << c.x);
        Ref<Touch> t = carry(c.item, c.x, 140);
        step(3);
        up(t);
        ASSERT_TRUE(finger()->renderFingerPopup());
        EXPECT_EQ(choices(), std::vector<std::string>{c.label});
        EXPECT_EQ(flow->variableValueString("USE"), "0") << "only set while the popup is composed";
        ASSERT_TRUE(stepUntilChoice());
        calls.clear();
        choose(1);
        step(3);
        EXPECT_EQ(flow->variableValueString(c.runs), "1");
        flow->removeVariable(c.runs);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "script.fingerUseWithDidCancel"), 0) << "used";
        EXPECT_EQ(finger()->inventoryItem(), nullptr);
        step(30);
    }
    calls.clear();
    Ref<Touch> t = carry("Gloves", 20, 20);
    up(t);
    EXPECT_FALSE(finger()->renderMagGlass()) << "no zone";
    EXPECT_FALSE(finger()->renderFingerPopup());
    EXPECT_EQ(finger()->inventoryItem(), nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "script.fingerUseWithDidCancel"), 1);

    // Lifted while input is locked: the lift is never heard, and the next
    // frame finds the touch gone.
    t = carry("Gloves", 140, 140);
    calls.clear();
    engine->setUserInteraction(-1);
    up(t);
    EXPECT_TRUE(finger()->renderMagGlass());
    step();
    EXPECT_FALSE(finger()->renderMagGlass());
    EXPECT_EQ(finger()->inventoryItem(), nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "script.fingerUseWithDidCancel"), 1);
    engine->setUserInteraction(0);
    flow->setSceneMiniScript(nullptr);
}

// The caption names the zone under the finger in capitals, "-" off the zones,
// 50 points above the glass; a cancelled finger takes the glass with it.
TEST_F(FingerCursor, TheCaptionFollowsTheZoneUnderTheFinger) {
    showDesk();
    Ref<Touch> t = hold(140, 140);
    EXPECT_EQ(caption(), "DESK");
    EXPECT_FALSE(string(InterfaceFinger::kCaptionStringIdent)->hidden());
    move(t, 240, 60);
    step();
    EXPECT_EQ(caption(), "-");
    const CGPoint glass = finger()->renderMagGlassLocation();
    EXPECT_EQ(string(InterfaceFinger::kCaptionStringIdent)->position(), (CGPoint{glass.x, glass.y + 50}));
    EXPECT_EQ(finger()->getTouch(), t.get()) << "left out of the scene's pan";
    cancel(t);
    EXPECT_FALSE(finger()->renderMagGlass());
    EXPECT_TRUE(string(InterfaceFinger::kCaptionStringIdent)->hidden());
    EXPECT_EQ(finger()->touchLocation(), (CGPoint{-1, -1}));
}

// The popup leaves the blurred picture only with the menu closed.
TEST_F(FingerCursor, HidingThePopupGoesBackToTheLiveSceneOnlyWithTheMenuClosed) {
    showDesk();
    up(down(140, 140));
    ASSERT_EQ(flow->renderMode(), 2);
    factory->menu->isClosed = false;
    finger()->hideMagGlass();
    EXPECT_FALSE(finger()->renderFingerPopup());
    EXPECT_EQ(flow->renderMode(), 2);
    factory->menu->isClosed = true;
    flow->setRenderMode(1);
    up(down(140, 140));
    finger()->hideMagGlass();
    EXPECT_EQ(flow->renderMode(), 1);
}

// The art as the cursor sets it up: the pendulum invisible, the rings and the
// gear turning, the side boxes 23 points out, the finger's anchor 70 points lower.
TEST_F(FingerCursor, TheGlassArtIsSetUpAsItLoads) {
    Ref<TERenderNode> archived = loadNodeArchive<TERenderNode>("Interface");
    ASSERT_TRUE(archived);
    TERenderNode* art = archived->firstChildNamed("Finger");
    TERenderNode* live = finger()->fingerNode();
    ASSERT_TRUE(art && live);
    EXPECT_EQ(static_cast<TERenderMesh*>(live->firstChildNamed("Pendulum"))->alphaFloat(), 0.0f);
    for (auto [name, speed] : {std::pair{"RingBottom", 20.0f}, std::pair{"Gear", 40.0f}, std::pair{"RingTop", 20.0f}})
        EXPECT_EQ(live->firstChildNamed(name)->anchor()->autoRotation(), speed) << name;
    for (auto [name, dx] : {std::pair{"BoxLeft", -23.0f}, std::pair{"BoxRight", 23.0f}})
        EXPECT_EQ(live->firstChildNamed(name)->anchor()->position().x,
                  art->firstChildNamed(name)->anchor()->position().x + dx)
            << name;
    // Held at (240, 100) the glass centre goes 70 points up: the finger's own
    // pivot lies 70 points above the touch.
    showDesk();
    Ref<Touch> t = hold(240, 100);
    EXPECT_EQ(finger()->renderMagGlassLocation(), (CGPoint{240, 100 + 70 * 2 - art->anchor()->anchor().y *
                                                                                    art->anchor()->size().height}));
    up(t);
}

// The strings are made as a scene loads, only when missing.
TEST_F(FingerCursor, TheCaptionAndLabelStringsAreMadeOnceAsAScenesLoads) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    strings->releaseString(57);
    TEString* own = strings->allocStringUsingPreRenderedFont(57);
    own->setAnchor(9);
    showDesk();
    EXPECT_EQ(strings->stringWithIdent(57), own);
    EXPECT_EQ(own->anchor(), 9) << "kept as it was";
    for (int ident : {55, 56, 58, 59}) {
        SCOPED_TRACE(ident);
        TEString* s = strings->stringWithIdent(ident);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->anchor(), ident == 55 ? 1 : 5);
        EXPECT_TRUE(s->renderOutline());
        EXPECT_FALSE(s->renderShadow());
        EXPECT_TRUE(s->hidden());
    }
}

}  // namespace
