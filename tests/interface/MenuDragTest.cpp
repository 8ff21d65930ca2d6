// Items dragged out of the inventory panel: carried 40 points above the
// finger, combined with the item they are dropped on (an action, a spoken
// reply or neither), flown back to their slot, and handed to the finger
// cursor through "UseInScene".

#include <gtest/gtest.h>

#include <cmath>

#include "MenuInventoryRig.h"
#include "interface/InterfaceFinger.h"
#include "render/TEString.h"
#include "tests/support/TrackedFingers.h"

using inventory_test::GateScript;
using inventory_test::InventoryRig;
using inventory_test::Reply;

namespace {

// Adds readings of the glow and of the popup's labels to the inventory rig. The constructor
// arguments choose what a drop leads to: the kind of reply for a pair that does not combine, and
// what the combining action does.
class MenuDragTest : public InventoryRig {
protected:
    // The default clears ItemGloves besides setting "combined", so a test can see from the list
    // itself that it was rebuilt after the action.
    explicit MenuDragTest(Reply reply = Reply::Spoken, std::string combination = "combined=1,ItemGloves=0")
        : InventoryRig(reply, std::move(combination)) {}
    float glow() const { return menu()->nodeItemUseInScene()->alphaFloat(); }
    std::string label(unsigned index) const {
        // Labels are counted from 1, so label(1) reads the string at kLabelStringIdent itself. The
        // cast keeps the sum signed.
        TEString* s = TileStringEngine::getInstance()->stringWithIdent(InterfaceFinger::kLabelStringIdent +
                                                                        static_cast<int>(index) - 1);
        return s ? std::string(s->string()) : "(no string)";
    }
};

// The reply to a failed pair has no dialogue to play here, so the item has nothing to wait for
// before it flies back.
class MenuDragSilentReplyTest : public MenuDragTest {
protected:
    MenuDragSilentReplyTest() : MenuDragTest(Reply::Silent) {}
};

// A combination whose action leaves the scene: the compiler refuses it, a
// hand-made archive gets past.
class MenuDragSceneChangeTest : public MenuDragTest {
protected:
    // GOTO makes the action load another scene while the menu is still in the middle of the
    // combination.
    MenuDragSceneChangeTest() : MenuDragTest(Reply::Spoken, "combined=1,GOTO=Other") {}
};

TEST_F(MenuDragTest, TheGlowFollowsTheDistanceToUseInScene) {
    const float r = 32, r2 = r * r;
    // The target is linear in the squared distance, from 1 at the reach (32 * 32 = 1024) to 0.6 at
    // 140 points (19600), and flat outside that range. The last case takes the middle of the two
    // squares, about 101.5 points, and so gets 0.8.
    struct Case {
        float d;
        float alpha;
    } cases[] = {{141, 0.6f}, {140.01f, 0.6f}, {140, 0.6f}, {r, 1}, {10, 1}, {0, 1},
                 {std::sqrt((r2 + 19600) / 2), 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(InterfaceMenu::useInSceneTargetAlpha(c.d * c.d, r2), c.alpha, 1e-4f);
    }

    hold({"Gloves", "Phone"});
    open();
    ASSERT_NE(menu()->nodeItemUseInScene(), nullptr) << "\"UseInScene\" is in the demo's interface art";
    EXPECT_FLOAT_EQ(menu()->inventoryItemToBeUsed_reach(), r);
    const CGPoint centre = menu()->inventoryItemToBeUsed_location();
    EXPECT_FLOAT_EQ(centre.x, 424);
    EXPECT_FLOAT_EQ(centre.y, 48);
    // Dark when the item is picked up; far away it rises by 2 per second
    // to 0.6 and stays there.
    const CGPoint p = slotOf("Phone");
    Ref<Touch> t = down(p.x, p.y);
    // From here the loop goes frame by frame and stops as soon as the drag exists; one longer run
    // would let the glow climb before it is first read.
    runFor(0.3);
    while (!menu()->inventoryDragItem()) run(1);
    const float start = glow();
    EXPECT_LT(start, 0.05f);
    run(6);
    // Six frames are 0.1 seconds, so a rate of 2 per second adds 0.2.
    EXPECT_NEAR(glow(), start + 0.2f, 0.01f);
    // Twenty more frames at that rate would add about 0.67 and go past 0.6, so the value below
    // shows that the glow stops at its target.
    run(20);
    EXPECT_FLOAT_EQ(glow(), 0.6f);
    // Closer in, between 140 points and the reach, it heads for a brighter value.
    carryPictureTo(t, {centre.x - 80, centre.y + 40});
    run(30);
    // The distance is the finger's, not the picture's. The picture was put 40 points above the
    // centre line, so the finger is on that line, 80 points to the side, and the target is about
    // 0.88.
    EXPECT_NEAR(glow(), InterfaceMenu::useInSceneTargetAlpha(80 * 80, r2), 1e-4f);
    up(t);
    settle(60);
    // Input holds are counted, so zero means that the one taken for the flight back has been
    // released.
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(MenuDragTest, TheCarriedPictureRidesAboveTheFingerAndNamesItsTarget) {
    hold({"Gloves", "Phone"});
    open();
    Ref<Touch> t = pickUp("Phone");
    EXPECT_EQ(box(), "PHONE");
    TEAnchor* picture = menu()->inventoryDragItem()->mesh->anchor();
    move(t, 200, 120);
    run(1);
    EXPECT_FLOAT_EQ(picture->position().x, 200);
    EXPECT_FLOAT_EQ(picture->position().y, 160);
    EXPECT_EQ(menu()->inventoryHighlightedItem(), nullptr);
    // A drawn item adds 6 to the batch, so of the two held just the gloves are in it. With the
    // highlight beneath them the count becomes 12 further down.
    EXPECT_EQ(menu()->itemBatch()->primitiveCount(), 6u) << "the carried item's slot stays empty";

    // Over the gloves (the picture within 40 points of theirs): highlighted, named.
    carryPictureTo(t, {110, 170});
    ASSERT_NE(menu()->inventoryHighlightedItem(), nullptr);
    EXPECT_EQ(menu()->inventoryHighlightedItem()->mesh->name(), "Gloves");
    EXPECT_EQ(box(), "PHONE + GLOVES");
    TERenderMesh* highlight = dynamic_cast<TERenderMesh*>(menu()->nodeItemHighlight());
    ASSERT_NE(highlight, nullptr);
    // A newly chosen target starts with a dark highlight that fades in, and 0.55 seconds later it
    // is at full alpha.
    EXPECT_LT(highlight->alphaFloat(), 0.1f);
    EXPECT_EQ(menu()->itemBatch()->primitiveCount(), 12u) << "the highlight under the gloves";
    runFor(0.55);
    EXPECT_FLOAT_EQ(highlight->alphaFloat(), 1);
    // Off again: the carried item's name comes back.
    carryPictureTo(t, {250, 170});
    EXPECT_EQ(menu()->inventoryHighlightedItem(), nullptr);
    EXPECT_EQ(box(), "PHONE");
    up(t);
    settle(60);
}

TEST_F(MenuDragTest, ADroppedItemFliesBackAtTwoMillisecondsAPointAndScrollsItsSlotIntoView) {
    // Nine items fill enough columns for the list to scroll by the 133 points the last case needs.
    hold({"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard", "Scalpel", "Crowbar", "FlashLight",
          "Dollars50"});
    open();
    struct Case {
        const char* name;
        float startOffset;  // the list scrolled there first
        uint32_t index;
        CGPoint dropAt;     // where the picture is dropped
        float endOffset;
        // Columns are 80 points apart. Index 6 stands at 337, beyond 284, so the list moves by 284
        // - 337 = -53. Index 2 stands at 177 - 133 = 44, short of 97, so the offset rises by 53
        // from -133 to -80.
        float returnX;
    } cases[] = {
        // In the middle: no correction; the travel is the picture's.
        {"middle", 0, 4, {217, 195}, 0, 257},
        // Right of contentRect.x + w - 60 = 284: the list moves 53 points left.
        {"right edge", 0, 6, {337, 240}, -53, 284},
        // Left of contentRect.x + 60 = 97: the list moves back right.
        {"left edge", -133, 2, {44, 240}, -80, 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the list scrolled by its correction, so each one starts
        // from offset 0.
        menu()->resetItemOffset();
        if (c.startOffset != 0) {
            Ref<Touch> s = down(300, 195);
            move(s, 300 + c.startOffset, 195);
            up(s);
        }
        run(1);
        ASSERT_FLOAT_EQ(menu()->inventoryOffset(), c.startOffset);
        // Asked for after the scroll, so that the finger comes down where the item is now.
        const CGPoint from = slot(c.index);
        Ref<Touch> t = down(from.x, from.y);
        runFor(0.35);
        ASSERT_NE(menu()->inventoryDragItem(), nullptr);
        // Kept because inventoryDragItem() is null once the flight is over, while the item's final
        // position is still to be checked.
        InventoryItem* carried = menu()->inventoryDragItem();
        carryPictureTo(t, c.dropAt);
        up(t);
        // The longer of the two ways, the picture's or the list's, sets the time for both, so that
        // the item and its moving slot arrive together.
        const float travel = std::max(std::hypot(c.dropAt.x - c.returnX, c.dropAt.y - from.y),
                                      std::fabs(c.endOffset - c.startOffset));
        const float seconds = 0.002f * travel;
        const KtTiming& scroll = menu()->inventoryOffsetTiming();
        ASSERT_TRUE(scroll.animating);
        EXPECT_EQ(scroll.timing, 3);
        // The timing holds a rate per second, not a length: 53 points take 0.106 seconds, a rate
        // of about 9.43. Ways shorter than 5 points, under 0.01 seconds, get the fixed rate 100,
        // which also avoids dividing by zero.
        EXPECT_NEAR(scroll.duration, seconds < 0.01f ? 100 : 1 / seconds, 0.01f);
        EXPECT_EQ(engine->userInteraction(), -1) << "input waits for the return";
        EXPECT_EQ(box(), "<hidden>");
        // Three frames more than the computed time leave room for rounding to whole frames.
        const int frames = static_cast<int>(std::ceil(seconds * 60)) + 3;
        run(frames);
        EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_FLOAT_EQ(menu()->inventoryOffset(), c.endOffset);
        EXPECT_FLOAT_EQ(carried->mesh->anchor()->position().x, c.returnX);
        EXPECT_FLOAT_EQ(carried->mesh->anchor()->position().y, from.y);
    }
    // A cancelled drag touch puts the item back at once.
    menu()->resetItemOffset();
    run(1);
    Ref<Touch> t = pickUp("PaperCode");
    carryPictureTo(t, {250, 100});
    cancel(t);
    // No frame runs between the cancel and this check: unlike after a drop, there is no flight to
    // wait for.
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(MenuDragTest, ItemsCombineInEitherOrderThroughTheRunnerAndTheListIsRebuilt) {
    for (bool phoneOnGloves : {true, false}) {
        SCOPED_TRACE(phoneOnGloves);
        hold({"Phone", "Gloves", "PaperCode"});
        open();
        const std::string carried = phoneOnGloves ? "Phone" : "Gloves";
        const std::string target = phoneOnGloves ? "Gloves" : "Phone";
        Ref<Touch> t = pickUp(carried);
        carryPictureTo(t, slotOf(target));
        // Sounds from opening the menu and picking the item up are dropped, so the count below
        // covers the drop alone.
        identSounds->idents.clear();
        flow->setSaveDisabled(false);
        // With any earlier slot file gone, what is read below must have been written by this drop.
        engine->removeFile(GameEngine_Menu::gameStateSlotFileName(0));
        up(t);
        // The action has no lines: it has run and called back already.
        const std::optional<PlistValue> saved =
            engine->readPropertyListFromFile(GameEngine_Menu::gameStateSlotFileName(0));
        ASSERT_TRUE(saved && saved->isDict()) << "saved first";
        // The action sets ItemGloves to 0, so a saved 1 proves that the save came first. Loading
        // it leads back to the moment before the combination.
        EXPECT_EQ((*saved)["variables"]["ItemGloves"].stringValue(), "1") << "before the action's variables";
        EXPECT_EQ(identSounds->count(3), 1);
        settle(60);
        EXPECT_EQ(flow->variableValueString("combined"), "1");
        EXPECT_TRUE(menu()->buttonEnabled());
        EXPECT_FALSE(menu()->combiningItems());
        EXPECT_EQ(menu()->currentMenu(), 2u);
        // The gloves are gone because the action cleared their variable; the other two stay, with
        // the one held last in front.
        EXPECT_EQ(listed(), (std::vector<std::string>{"PaperCode", "Phone"})) << "rebuilt from the variables";
        EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
        EXPECT_EQ(engine->userInteraction(), 0);
        closeByLever();
        // The second round checks the same variable, so a value left over from the first would let
        // it pass without a combination.
        flow->removeVariable("combined");
    }
}

TEST_F(MenuDragTest, APairThatDoesNotCombineGetsTheSpokenReplyThenFliesBack) {
    hold({"Phone", "PaperCode"});
    open();
    Ref<Touch> t = pickUp("PaperCode");
    carryPictureTo(t, slotOf("Phone"));
    // The box shows an item's title, which can differ from its table name: PaperCode reads "A
    // SCRIBBLED CODE".
    EXPECT_EQ(box(), "A SCRIBBLED CODE + PHONE");
    identSounds->idents.clear();
    up(t);
    // The reply lasts until the test calls finish() on this double, so the state in between can be
    // examined for as long as needed.
    game_test::DialoguePlayerDouble* reply = player();
    ASSERT_TRUE(reply->playing);
    EXPECT_FALSE(reply->renderCharacter);
    EXPECT_FALSE(reply->renderBlur);
    EXPECT_TRUE(reply->startFirstSound);
    EXPECT_EQ(identSounds->count(3), 1);
    EXPECT_FALSE(menu()->buttonEnabled());
    EXPECT_FLOAT_EQ(dynamic_cast<TERenderMesh*>(menu()->nodeItemHighlight())->alphaFloat(), 1)
        << "the target fully lit at once";
    run(30);
    EXPECT_NE(menu()->inventoryDragItem(), nullptr) << "held over the target while the reply plays";
    reply->finish();
    // The button comes back with the end of the reply, while the item is still on its way to the
    // slot.
    EXPECT_TRUE(menu()->buttonEnabled());
    settle(60);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"PaperCode", "Phone"}));
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(MenuDragSilentReplyTest, AReplyWithoutValidDialogueFliesBackAtOnceWithoutSound) {
    hold({"Phone", "PaperCode"});
    open();
    Ref<Touch> t = pickUp("PaperCode");
    carryPictureTo(t, slotOf("Phone"));
    identSounds->idents.clear();
    up(t);
    EXPECT_FALSE(player()->playing);
    EXPECT_TRUE(identSounds->idents.empty());
    EXPECT_TRUE(menu()->buttonEnabled());
    // No frame has run since the lift, so the flight, and with it the input hold, begins within
    // the handling of the lift itself.
    EXPECT_EQ(engine->userInteraction(), -1) << "already on its way back";
    settle(60);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(MenuDragTest, TheCardOnThePhoneClosesTheMenuAndCallsTheNumber) {
    std::error_code ec;
    std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                               bundle.file("InterfaceCellphone.dat"), std::filesystem::copy_options::overwrite_existing,
                               ec);
    ASSERT_FALSE(ec) << "the phone comes out only with its art";
    hold({"VuzirerCard", "Phone"});
    open();
    Ref<Touch> t = pickUp("VuzirerCard");
    carryPictureTo(t, slotOf("Phone"));
    up(t);
    settle(120);
    EXPECT_TRUE(menu()->closed()) << "closed by itself";
    EXPECT_EQ(flow->variableValueString("cardcombined"), "1");
    ASSERT_NE(phone(), nullptr);
    EXPECT_TRUE(phone()->isSwitchedOn()) << "the phone comes out for the number";
    EXPECT_EQ(phone()->keyboardInput(), "577465992");
    // The number answers nothing here: the wrong-number tone, the pause, and home.
    bool called = false;
    // The home screen ends the wait only after the calling screen has been seen, as otherwise a
    // home screen shown before the call would end it too early. 1200 frames cap the wait at 20
    // seconds.
    for (int i = 0; i < 1200 && !(called && phone()->currentScreen() == InterfaceCellphone::kScreenHome &&
                                  engine->userInteraction() == 0);
         ++i) {
        run(1);
        called = called || phone()->currentScreen() == InterfaceCellphone::kScreenCalling;
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(MenuDragTest, OverUseInSceneTheFingerTakesTheItemIntoTheScene) {
    auto gates = makeRef<GateScript>(calls);
    flow->setSceneMiniScript(gates);
    hold({"Gloves", "Phone"});
    open();
    Ref<Touch> t = pickUp("Gloves");
    // The runner must receive this very entry and not a copy, so its address is kept for the
    // comparison after the hand-over.
    InventoryItem* gloves = menu()->inventoryDragItem();
    const CGPoint centre = menu()->inventoryItemToBeUsed_location();
    move(t, centre.x - 60, centre.y);  // beyond the reach: still carried
    run(1);
    EXPECT_EQ(menu()->inventoryDragItem(), gloves);
    // 20 points across and 20 up is about 28 from the centre, inside the reach of 32. The
    // hand-over happens within the move: no frame runs before the next check.
    move(t, centre.x + 20, centre.y + 20);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr) << "handed over";
    ASSERT_NE(runner(), nullptr);
    EXPECT_EQ(runner()->inventoryItem(), gloves);
    settle(60);
    EXPECT_TRUE(menu()->closed());
    EXPECT_EQ(engine->userInteraction(), 0);
    // Carried over the bin, the popup offers the item's use.
    move(t, 150, 150);
    run(3);
    // This is still the touch that picked the item up in the panel; it steered the cursor through
    // the scene without being lifted in between.
    up(t);
    run(1);
    ASSERT_TRUE(runner()->renderFingerPopup());
    EXPECT_EQ(label(1), "+ GLOVES");
    // The script is taken off again so that the fixture's teardown runs without it.
    flow->setSceneMiniScript(nullptr);
}

TEST_F(MenuDragTest, LetGoOverNoZoneTheScriptHearsTheCancel) {
    auto gates = makeRef<GateScript>(calls);
    flow->setSceneMiniScript(gates);
    hold({"Gloves"});
    open();
    Ref<Touch> t = pickUp("Gloves");
    const CGPoint centre = menu()->inventoryItemToBeUsed_location();
    move(t, centre.x, centre.y);
    settle(60);
    ASSERT_TRUE(menu()->closed());
    ASSERT_NE(runner()->inventoryItem(), nullptr);
    // Opening the menu and handing the item over may have logged calls; from here on the log holds
    // what the last move and the lift cause.
    calls.clear();
    move(t, 400, 280);
    run(3);
    up(t);
    run(1);
    EXPECT_EQ(runner()->inventoryItem(), nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "script.fingerUseWithDidCancel"), 1);
    flow->setSceneMiniScript(nullptr);
}

TEST_F(MenuDragTest, WithUseInSceneForbiddenTheItemIsCarriedAndCombinedButNeverHandedOver) {
    auto gates = makeRef<GateScript>(calls);
    // This gate governs the hand-over to the scene alone: picking up and combining inside the
    // panel work without it.
    gates->useWith = false;
    flow->setSceneMiniScript(gates);
    hold({"Gloves", "Phone"});
    open();
    Ref<Touch> t = pickUp("Phone");
    const CGPoint centre = menu()->inventoryItemToBeUsed_location();
    move(t, centre.x, centre.y);
    // Half a second over the very centre is enough for a glow rising at 2 per second to reach
    // full, so zero means that it was not started.
    run(30);
    EXPECT_NE(menu()->inventoryDragItem(), nullptr) << "not handed over";
    EXPECT_FLOAT_EQ(glow(), 0) << "no glow";
    EXPECT_FALSE(menu()->closed());
    carryPictureTo(t, slotOf("Gloves"));
    up(t);
    settle(60);
    EXPECT_EQ(flow->variableValueString("combined"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
    flow->setSceneMiniScript(nullptr);
}

TEST_F(MenuDragSceneChangeTest, ACombinationThatChangesTheSceneLeavesTheMenuUsable) {
    runner_test::Scene other;
    other.camera.size = {960, 320};
    // The scene is written before the drop, because the combination's action goes to it by name.
    writeScene("Other", other);
    hold({"Phone", "Gloves"});
    open();
    Ref<Touch> t = pickUp("Phone");
    carryPictureTo(t, slotOf("Gloves"));
    up(t);
    // The change takes a number of frames. The cap keeps the test from hanging if it does not
    // come, and the assertion after the loop then reports it.
    for (int i = 0; i < 400 && flow->sceneName() != "Other"; ++i) run(1);
    ASSERT_EQ(flow->sceneName(), "Other");
    settle(120);
    EXPECT_FALSE(menu()->combiningItems()) << "dropped with the old scene";
    EXPECT_TRUE(menu()->buttonEnabled());
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr) << "back in its slot";
    EXPECT_EQ(engine->userInteraction(), 0);
    // Still usable: a drag and a close.
    if (!menu()->closed() && menu()->currentMenu() == 2) {
        // The menu may be open or closed after the change and both are accepted; the drag is tried
        // when the inventory page is still up.
        Ref<Touch> again = pickUp("Phone");
        up(again);
        settle(60);
        closeByLever();
    }
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A finger on an item lifts while another step holds input, so the list
// never hears of it: held still, no drag starts on the lifted touch; carried,
// the item goes back to its slot. Either way the list takes the next finger.
TEST_F(MenuDragTest, AFingerLiftedWhileInputIsHeldLeavesNothingRidingIt) {
    hold({"Gloves", "Phone"});
    open();
    TrackedFingers fingers{[this] { return clock.now(); }};
    // Adds to the count instead of setting it, so holds taken by the game itself stay balanced.
    auto holdInput = [&](int by) { engine->setUserInteraction(engine->userInteraction() + by); };
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "carried" : "held still");
        const CGPoint phone = slotOf("Phone");
        fingers.down(0, phone);
        // 0.1 seconds is too short for a pick-up and 0.35 is enough, which gives the two states to
        // be tested.
        runFor(carried ? 0.35 : 0.1);
        ASSERT_EQ(menu()->inventoryDragItem() != nullptr, carried);
        holdInput(-1);
        fingers.up(0, phone);
        // Together with the time before the lift this exceeds the hold time, so a touch that was
        // kept by mistake would start its drag here.
        runFor(0.4);
        EXPECT_EQ(menu()->inventoryDragItem(), nullptr) << "nothing rides a lifted finger";
        EXPECT_EQ(menu()->inventoryMoveTouch(), nullptr);
        EXPECT_EQ(menu()->inventoryDragTouch(), nullptr);
        holdInput(1);
        settle(30);
        ASSERT_EQ(engine->userInteraction(), 0);

        // Another finger number makes this a new touch and not a continuation of the lifted one.
        fingers.down(1, phone);
        runFor(0.35);
        EXPECT_NE(menu()->inventoryDragItem(), nullptr) << "the next finger picks it up";
        fingers.up(1, phone);
        settle(60);
        EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

}  // namespace
