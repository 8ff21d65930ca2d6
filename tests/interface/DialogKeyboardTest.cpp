// The choice dialogue's word keyboard: which keys count, keys lit under a
// sliding finger, the blinking cursor, the title box's length, and the three
// matching stages with the neutral replies.

#include <gtest/gtest.h>

#include <cstdlib>

#include "DialogRig.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "scene/TEAction.h"
#include "scene/TERenderMesh.h"
#include "tests/support/TrackedFingers.h"

using namespace dialog_test;

namespace {

// Keys can be worked in two ways here: type and tap call the key's handler directly, while press
// returns a real touch that can be moved, lifted or cancelled. Only the second way lights a key.
class DialogKeyboard : public DialogRig {
protected:
    // The list up, then the keyboard.
    void openKeyboard(const std::vector<Question>& q) {
        openAndSettle(q);
        tap(InterfaceDialog::kViewToggle);
        // The settle that follows waits on this lock. Without it settle would return before the
        // keyboard had arrived.
        EXPECT_EQ(engine->userInteraction(), -1) << "the toggle holds the lock";
        settle();
        ASSERT_TRUE(choice()->keyboardAvailable());
        ASSERT_TRUE(choice()->keyboardInputAvailable());
    }
    // Writes the shown string directly and so passes by the rules for keys, which lets a test set
    // words that could not be typed, such as two spaces.
    void setWord(const std::string& word) { string(InterfaceDialog::kStringWord)->setString(word); }
    // The centre of a key's rectangle (anchor 6: right and down from its position).
    CGPoint keyCentre(int ident) const {
        const TEView* v = view(ident);
        // Heights count upwards and the position is the upper left corner, so half the height is
        // taken off.
        return {v->position().x + v->size().width / 2, v->position().y - v->size().height / 2};
    }
    Ref<Touch> press(int ident) {
        const CGPoint p = keyCentre(ident);
        return down(p.x, p.y);
    }
    // A key's light is the alpha of its node: 1 while lit, 0 when dark.
    float lit(int ident) const { return choice()->keyNode(ident)->alphaFloat(); }
    void type(const std::string& word) {
        for (char c : word) {
            // A key's ident is its character's place in kKeyCharacters added to the first key's
            // ident. The space is one of these characters, so words may contain it; any other
            // character has no key.
            const int ident = InterfaceDialog::kViewKeyFirst + static_cast<int>(InterfaceDialog::kKeyCharacters.find(c));
            tap(ident);
        }
    }
    // Settles first so that the button is tapped with input free, and does nothing more if a reply
    // has closed the screen already. Tests end with it because the check in TearDown wants each
    // lock given back.
    void leave() {
        settle();
        if (choice()->choice()) {
            tap(InterfaceDialog::kViewLeave);
            settle();
        }
    }
};

constexpr int key(char c) { return InterfaceDialog::kViewKeyFirst + static_cast<int>(InterfaceDialog::kKeyCharacters.find(c)); }

// The width is that of one character. What fits is (295 - width) / width rounded down and then
// held between 8 and 32: 9 gives 286 / 9, so 31, and 40 gives 6, which is raised to 8.
TEST(DialogKeyboardCount, TheTitleBoxHoldsEightToThirtyTwoCharacters) {
    const struct {
        float width;
        unsigned count;
    } cases[] = {
        {0, 32},     // infinitely many fit: clamped before it becomes an integer
        {5, 32},     // 58
        {9, 31},     // floor(286 / 9)
        {20, 13},    // floor(275 / 20)
        {22, 12},    // floor(273 / 22)
        {32, 8},     // floor(263 / 32)
        {40, 8},     // 6
        {400, 8},    // negative
    };
    for (const auto& c : cases) EXPECT_EQ(InterfaceDialog::keyboardInputMaxCountForWidth(c.width), c.count) << c.width;
}

TEST_F(DialogKeyboard, WhichKeysCountForTheWordSoFar) {
    openKeyboard(questions(1));
    // The limit depends on the width of the letters, so the table's words are built from it. Full
    // has exactly that length, and its substr(1) leaves room for one more character.
    const unsigned max = choice()->keyboardInputMaxCount();
    ASSERT_GE(max, 8u);
    const std::string full(max, 'A');
    const struct {
        std::string word;
        int ident;
        bool valid;
    } cases[] = {
        {"", key('A'), true},          {"", key('1'), true},
        {"", InterfaceDialog::kViewKeySpace, false},  // no leading space
        {"A", InterfaceDialog::kViewKeySpace, true},
        {"", InterfaceDialog::kViewKeyDelete, false}, {"A", InterfaceDialog::kViewKeyDelete, true},
        {"", InterfaceDialog::kViewKeyEnter, false},  {"  ", InterfaceDialog::kViewKeyEnter, false},
        {"A ", InterfaceDialog::kViewKeyEnter, true},
        {full.substr(1), key('Z'), true},             {full, key('Z'), false},
        {full, InterfaceDialog::kViewKeySpace, false}, {full, InterfaceDialog::kViewKeyDelete, true},
        {"A", 57, false},                             {"A", 17, false},
    };
    // The same key is judged differently as the word changes: enter needs something other than
    // spaces, delete needs any character, and the rest need room. The two bare numbers at the
    // table's end are refused although the word has room.
    for (const auto& c : cases) {
        setWord(c.word);
        EXPECT_EQ(choice()->keyboardKeyIsValid(c.ident), c.valid) << "'" << c.word << "' key " << c.ident;
    }
    // Tapped, an invalid key changes nothing.
    setWord("");
    tap(InterfaceDialog::kViewKeySpace);
    tap(InterfaceDialog::kViewKeyDelete);
    tap(InterfaceDialog::kViewKeyEnter);
    EXPECT_EQ(choice()->keyboardWord(), "");
    EXPECT_TRUE(choice()->keyboardAvailable());
    type("AB C");
    // Only the last character goes. The space before it stays, although a space could not have
    // begun the word.
    tap(InterfaceDialog::kViewKeyDelete);
    EXPECT_EQ(choice()->keyboardWord(), "AB ");
    leave();
}

// Every key that changes the word, and enter, plays the interface sound 4;
// a refused key is silent.
TEST_F(DialogKeyboard, TakenKeysAndEnterPlayTheKeySound) {
    // Stands in for the sound engine and only notes which sounds were asked for, in their order.
    class KeySounds : public SoundEngine {
    public:
        void startSoundIdent(int ident) override { idents.push_back(ident); }
        std::vector<int> idents;
    };
    auto sounds = makeRef<KeySounds>();
    openKeyboard({{"Ask", "Q", "Question"}});
    // Put in place after the keyboard has opened, so that the list starts empty for the keys.
    engine->setSoundEngine(sounds);
    tap(InterfaceDialog::kViewKeySpace);   // refused: no leading space
    tap(InterfaceDialog::kViewKeyDelete);  // refused: nothing to delete
    type("AB");
    tap(InterfaceDialog::kViewKeyDelete);
    // A, B and the accepted delete make three sounds; the two refused taps before them add
    // nothing.
    EXPECT_EQ(sounds->idents, (std::vector<int>{4, 4, 4}));
    tap(InterfaceDialog::kViewKeyEnter);
    // Enter sounds as well, although the remaining word A has no reply in this picture.
    EXPECT_EQ(sounds->idents, (std::vector<int>{4, 4, 4, 4}));
    leave();
}

TEST_F(DialogKeyboard, TheKeyUnderTheFingerIsLitAndLiftingTypesIt) {
    openKeyboard(questions(1));
    // Every key node stands centred on its key's upper edge, twice its size.
    for (int k = InterfaceDialog::kViewKeyFirst; k <= InterfaceDialog::kViewKeyLast; ++k) {
        const TEView* v = view(k);
        const TEAnchor* a = choice()->keyNode(k)->anchor();
        // The view's position is its left edge, so half the width is added to reach the middle.
        // The node's x is rounded to a whole number.
        EXPECT_EQ(a->position(), (CGPoint{std::round(v->position().x + v->size().width / 2), v->position().y})) << k;
        EXPECT_EQ(a->anchor(), (CGPoint{0.5f, 0}));
        EXPECT_EQ(a->scale(), (CGPoint{2, 2}));
    }
    Ref<Touch> t = press(key('Q'));
    EXPECT_EQ(lit(key('Q')), 1);
    EXPECT_EQ(lit(key('W')), 0);
    const CGPoint w = keyCentre(key('W'));
    // The same finger slides on without lifting: the light passes from one key to the next and
    // nothing is typed on the way.
    move(t, w.x, w.y);
    EXPECT_EQ(lit(key('Q')), 0);
    EXPECT_EQ(lit(key('W')), 1);
    up(t, w.x, w.y);
    EXPECT_EQ(choice()->keyboardWord(), "W") << "only the key lifted from";
    EXPECT_EQ(lit(key('W')), 0);

    // Lifted outside every key: nothing.
    t = press(key('E'));
    // This point lies outside the keys, so the light goes out before the finger is lifted.
    move(t, 240, 310);
    EXPECT_EQ(lit(key('E')), 0);
    up(t, 240, 310);
    EXPECT_EQ(choice()->keyboardWord(), "W");

    // An invalid key is never lit; a cancelled touch types nothing.
    t = press(InterfaceDialog::kViewKeySpace);
    EXPECT_EQ(lit(InterfaceDialog::kViewKeySpace), 1);
    // The tap empties the word while another finger still rests on the space key. The space was
    // allowed when pressed but would now lead the word, so it is judged again at the lift and not
    // typed.
    tap(InterfaceDialog::kViewKeyDelete);
    EXPECT_EQ(choice()->keyboardWord(), "");
    up(t);
    t = press(InterfaceDialog::kViewKeySpace);
    EXPECT_EQ(lit(InterfaceDialog::kViewKeySpace), 0);
    cancel(t);
    // R is a valid key here, so the word can stay empty only because the touch was cancelled.
    t = press(key('R'));
    cancel(t);
    EXPECT_EQ(choice()->keyboardWord(), "");
    leave();
}

// A finger lifted while input is locked is never heard to end: its key goes
// dark and types nothing.
TEST_F(DialogKeyboard, AFingerLiftedWhileInputIsHeldDimsItsKeyAndTypesNothing) {
    openKeyboard(questions(1));
    // The fingers share the rig's clock, so their touches carry the time of the frames.
    TrackedFingers fingers{[this] { return clock.now(); }};
    const CGPoint q = keyCentre(key('Q'));
    fingers.down(0, q);
    ASSERT_EQ(lit(key('Q')), 1);
    // The lock is a count below zero, so it is lowered by one and later raised by one rather than
    // set. Locks held elsewhere stay intact.
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, q);
    // One frame passes with the finger gone and the lock still held, and another after the
    // release. The key is dimmed by the frames, not by an end of touch.
    run(1);
    engine->setUserInteraction(engine->userInteraction() + 1);
    run(1);
    EXPECT_EQ(lit(key('Q')), 0);
    EXPECT_EQ(choice()->keyboardWord(), "");
    leave();
}

TEST_F(DialogKeyboard, TheCursorBlinksUntilTheWordIsFull) {
    openKeyboard(questions(1));
    TEString* cursor = string(InterfaceDialog::kStringCursor);
    TEString* word = string(InterfaceDialog::kStringWord);
    // The blink time is shared by all dialogues, so it is set to zero for a known start. Otherwise
    // the first toggle could fall before or after the 30 frames.
    InterfaceDialog::setCursorBlinkTime(0);
    // Whether the cursor starts out hidden is left open; only the change against this state is
    // checked.
    const bool start = cursor->hidden();
    // 0.5 s of 1/60 s frames: one toggle.
    run(30);
    EXPECT_NE(cursor->hidden(), start);
    run(30);
    EXPECT_EQ(cursor->hidden(), start);
    type("AB");
    // It follows the word's right edge (the word is centred on its position).
    const float width = TileStringEngine::getInstance()->actualStringSize(word).width;
    EXPECT_EQ(cursor->position(), (CGPoint{word->position().x + width / 2, word->position().y}));
    setWord(std::string(choice()->keyboardInputMaxCount(), 'A'));
    // 90 frames are 1.5 s, three times the blink interval, so a cursor that still blinked would be
    // caught.
    for (int i = 0; i < 90; ++i) {
        run(1);
        ASSERT_TRUE(cursor->hidden()) << "full: no blink";
    }
    leave();
}

// The three stages against a picture scene and a synonym table.
class DialogMatching : public DialogKeyboard {
protected:
    void SetUp() override {
        DialogKeyboard::SetUp();
        // A synonym entry's verb is a list parted by commas. PUB finds Drink, whose CUSTOM=DRINK
        // passes the search on to the picture's reply with that same condition. GIN is passed on
        // to NOWHERE, which the picture lacks, and an entry without such a variable is itself the
        // reply.
        writeDialog("DialogCustomWords", {
            {"_CUSTOM", "Drink", "BAR, PUB,SALOON", std::nullopt, "CUSTOM=DRINK", false},
            {"_CUSTOM", "Gin", "GIN", std::nullopt, "CUSTOM=NOWHERE", false},
            {"_CUSTOM", "GinToo", "gin", std::nullopt, std::nullopt, true},      // never reached: the search ended
            {"_CUSTOM", "Tonic", ",, Tonic", std::nullopt, std::nullopt, true},   // empty pieces never match
            {"_CUSTOM", "Hidden", "SECRET", "Never=1", std::nullopt, true},
            {"Other", "Tea", "TEA", std::nullopt, std::nullopt, true},            // not a "_CUSTOM" zone
        });
    }
    std::vector<Question> picture(bool withDrink = true) const {
        // For the replies of the _CUSTOM zone the condition holds the key by which they are looked
        // up. Their verb of hyphens cannot be typed, so they are reached by that key alone.
        std::vector<Question> q = {
            {"Ask", "Cafe", "Caf\xC3\xA9"},
            {"Ask", "CafeToo", "Ca-f\xC3\xA9"},
            {"Ask", "York", "New York"},
            {"Ask", "Dash", "---"},
            {"Ask", "Closed", "Locked", "Never=1"},
            {"_CUSTOM", "N1", "---", "CUSTOM=NEUTRAL1"},
            {"_CUSTOM", "N2", "---", "CUSTOM=NEUTRAL2"},
            {"_CUSTOM", "N3", "---", "CUSTOM=NEUTRAL3"},
        };
        if (withDrink) q.push_back({"_CUSTOM", "Drinks", "---", "CUSTOM=DRINK"});
        return q;
    }
    // A missing reply becomes a hyphen, so the tables can expect one like any other ident.
    std::string ident(const TEAction* a) const { return a ? a->ident() : "-"; }
};

TEST_F(DialogMatching, TypedWordsFindTheirReplies) {
    openAndSettle(picture());
    const struct {
        const char* typed;
        const char* reply;
    } cases[] = {
        {"CAFE", "Cafe"},        // case and accent set aside
        {"NEW YORK", "York"},    // spaces go on both sides
        {"NEWYORK", "York"},
        {"PUB", "Drinks"},       // a synonym sends it to the character's keyword reply
        {"SALOON", "Drinks"},
        {"TONIC", "Tonic"},
        {"GIN", "-"},            // redirected nowhere: the search ends
        {"TEA", "-"},
        {"SECRET", "-"},
        {"LOCKED", "-"},         // its condition does not hold
        {"---", "-"},
    };
    for (const auto& c : cases) {
        const std::string word = InterfaceDialog::keyboardTrimmedString(c.typed);
        TEAction* a = choice()->actionDialogFromSceneForInput(word);
        // The synonyms are asked only when the picture's own verbs gave nothing. This is the order
        // in which the first two stages take a typed word.
        if (!a) a = choice()->actionDialogFromCustomWordsForInput(word);
        EXPECT_EQ(ident(a), c.reply) << c.typed;
    }
    // The third stage is a lookup by key without any typed word, here tried directly.
    EXPECT_EQ(ident(choice()->actionDialogFromSceneForActionCustom("NEUTRAL2")), "N2");
    EXPECT_EQ(ident(choice()->actionDialogFromSceneForActionCustom("neutral2")), "-") << "the key is exact";
    leave();
}

TEST_F(DialogMatching, TheVerbWrittenCaFeWithAHyphenMatchesToo) {
    std::vector<Question> q = picture();
    // Cafe comes first and would take the word, as the test before this one shows. Without it the
    // hyphenated verb has to match by itself.
    q.erase(q.begin());
    openAndSettle(q);
    EXPECT_EQ(ident(choice()->actionDialogFromSceneForInput("CAFE")), "CafeToo");
    leave();
}

TEST_F(DialogMatching, WithoutAMatchANeutralReplyAnswersInItsOrder) {
    const struct {
        std::vector<const char*> neutrals;  // the "_CUSTOM" replies the picture has
        unsigned seed;
    } cases[] = {
        {{"N1", "N2", "N3"}, 1}, {{"N1", "N2", "N3"}, 2}, {{"N1", "N2", "N3"}, 3},
        {{"N3"}, 4}, {{"N2", "N3"}, 5},
    };
    for (const auto& c : cases) {
        std::vector<Question> q;
        for (const char* n : c.neutrals)
            q.push_back({"_CUSTOM", n, "---", std::string("CUSTOM=NEUTRAL") + n[1]});
        q.push_back({"Ask", "Q", "Question"});
        // The same seed gives the same numbers, so the draw made here foretells the one that enter
        // will cause.
        srandom(c.seed);
        const unsigned r = Utility::randomUnsignedInteger(2);
        std::string expected;
        // The draw r stands for the reply numbered r + 1, so 1 asks for N2. If the picture lacks
        // that one, the first it has is expected: with N3 alone the result is N3 for each draw.
        for (const char* n : c.neutrals)
            if (n[1] == static_cast<char>('1' + r)) expected = n;
        if (expected.empty()) expected = c.neutrals.front();
        SCOPED_TRACE(c.seed);
        openKeyboard(q);
        // This word ends the synonym search without a reply, so the neutral replies are the only
        // ones left.
        type("GIN");
        // Seeding again directly before enter keeps numbers drawn during the opening from shifting
        // the sequence.
        srandom(c.seed);
        restartTimeline();
        tap(InterfaceDialog::kViewKeyEnter);
        // A typed word narrows the sentences down to the one reply that is going to play.
        ASSERT_EQ(choice()->sentences().size(), 1u);
        EXPECT_EQ(choice()->sentences().front()->ident(), expected) << "r = " << r;
        runUntil("dialog.startDialogFromAction");
        EXPECT_TRUE(player()->playing);
        finishDialogue();
        settle();
        EXPECT_TRUE(choice()->interfaceShown());
        EXPECT_FALSE(choice()->keyboardAvailable()) << "the list comes back, the word gone";
        EXPECT_EQ(choice()->keyboardWord(), "");
        // A neutral reply leaves its mark like a chosen question. The double underscore arises
        // because the zone's own name starts with one.
        EXPECT_EQ(flow->variableValueInteger("Secretary__CUSTOM_" + expected), 1);
        leave();
    }
}

TEST_F(DialogMatching, WithNoReplyAtAllTheListComesBack) {
    // The picture has no _CUSTOM zone, so the neutral stage finds nothing either.
    openKeyboard({{"Ask", "Q", "Question"}});
    type("NOTHING");
    // The check that no reply was started reads the timeline, so that must hold only what follows
    // enter.
    restartTimeline();
    tap(InterfaceDialog::kViewKeyEnter);
    EXPECT_TRUE(choice()->sentences().empty());
    settle();
    EXPECT_FALSE(has("dialog.startDialogFromAction"));
    EXPECT_TRUE(choice()->interfaceShown());
    EXPECT_EQ(rows(), 1);
    leave();
}

// A chosen question saves the game before its reply plays; a typed one does not.
TEST_F(DialogMatching, OnlyAChosenQuestionSavesTheGameBeforeItsReply) {
    openAndSettle(picture());
    // A game state left from before would make the later check pass by itself, so the slot is
    // emptied and seen to be empty.
    flow->eraseGameStateFiles();
    ASSERT_FALSE(flow->gameStateSlotExists(0));
    restartTimeline();
    tap(InterfaceDialog::kViewRowFirst);
    runUntil("dialog.startDialogFromAction");
    EXPECT_TRUE(flow->gameStateSlotExists(0));
    finishDialogue();
    settle();
    // The chosen question has just filled the slot. It is emptied again so that the typed word
    // begins under the same conditions.
    flow->eraseGameStateFiles();
    tap(InterfaceDialog::kViewToggle);
    settle();
    type("CAFE");
    restartTimeline();
    tap(InterfaceDialog::kViewKeyEnter);
    runUntil("dialog.startDialogFromAction");
    EXPECT_EQ(player()->lastAction->ident(), "Cafe");
    EXPECT_FALSE(flow->gameStateSlotExists(0));
    finishDialogue();
    leave();
}

TEST_F(DialogMatching, ATypedReplyPlaysAppliesOnceAndFollowsItsCommand) {
    std::vector<Question> q = picture();
    // The list never offers this question, yet its verb can be typed and matches in the first
    // stage. Its variable carries both an assignment and a command, and both must take effect.
    q.push_back({"_CUSTOM", "Coffee", "Coffee", std::nullopt, "Coffee=1,EXITDIALOG=1"});
    openKeyboard(q);
    type("COFFEE");
    restartTimeline();
    tap(InterfaceDialog::kViewKeyEnter);
    runUntil("dialog.startDialogFromAction");
    EXPECT_EQ(player()->lastAction->ident(), "Coffee");
    finishDialogue();
    // No leave is needed after this: the command in the reply closes the screen and gives the lock
    // back.
    settle();
    EXPECT_FALSE(choice()->choice());
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(flow->variableValueInteger("Coffee"), 1);
    EXPECT_EQ(flow->variableValueInteger("Secretary__CUSTOM_Coffee"), 1);
}

}  // namespace
