// The dialogue player in a whole game on the fixed-step clock: a timeline of
// what a dialogue shows frame by frame, the choice of portraits, band and
// blur, the two layouts, the speaker rules, voices, the highlighted word,
// taps and touches, and the faults: missing portraits, a second start, no
// strings left, and a teardown in the middle.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogFixtures.h"

using namespace dialog_test;

namespace {

// Plays scripted dialogues in a DialogRig, where a frame is 1/60 s, and checks the player through
// its state and through a log whose entries begin with their frame number. The two helpers search
// that log. In the tests view 9 is the tap area over the whole screen and view 8 the one over the
// highlighted word, while strings 48, 49 and 50 are name, word and text. An interaction count of 0
// means input is open, and the player lowers it to -1 while something moves. A dialogue that ends
// must bring the count back to 0 and call its completion once.
std::vector<std::string> only(const CallLog& log, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// The frame number of the first log line holding `part`; -1 when none.
int frameOf(const CallLog& log, const std::string& part) {
    // An entry such as "f44 voice voice1 0.8" loses its "f", and stoi stops at the space, giving
    // 44. The first match wins, so a test that plays twice has to clear the log in between.
    for (const std::string& l : log)
        if (l.find(part) != std::string::npos) return std::stoi(l.substr(1));
    return -1;
}

TEST(DialogTimeline, TwoLinesOfOneSpeakerThenTheMainCharacter) {
    DialogRig rig;
    // A mode set by hand gives the last check something to compare: the blur switches to mode 2
    // during the dialogue, and the end has to bring back 1.
    rig.menu().setRenderMode(1);
    // Watching begins before the start, so the log opens with the idle state. The rig's record
    // starts from lock 1 and darkness -1, which makes "lock 0" and "darkness 0" appear as changes.
    rig.startWatching();
    rig.start("Talk");
    // The waits put the taps at frames 54, 59, 81, 82, 130 and 131. In each pair the first tap
    // completes the reveal and the second leaves the line. The last 20 frames reach 151, one past
    // the completion.
    rig.frames(54);
    rig.tap(9);
    rig.frames(5);
    rig.tap(9);
    rig.frames(22);
    rig.tap(9);
    rig.frame();
    rig.tap(9);
    rig.frames(48);
    rig.tap(9);
    rig.frame();
    rig.tap(9);
    rig.frames(20);
    const std::vector<std::string> want = {
        "f0 lock 0",
        "f0 darkness 0",
        "f0 dialog",
        "f0 lock -1",
        "f0 view 9",
        "f0 name moves \"MISS ADA\" at (20, -23)",
        // The slide starts in the next frame and takes 0.7 s = 42 frames; the
        // line starts two frames after its end value, as the name comes to rest.
        "f1 portrait moves Secretary at x -178 alpha 1.0",
        "f18 darkness 1",
        "f43 portrait rests Secretary at x 0 alpha 1.0",
        "f44 voice voice1 0.8",
        "f44 lock 0",
        "f44 name rests \"MISS ADA\" at (20, 53)",
        "f44 reveal",
        // A tap during the reveal: the whole line, the voice goes on.
        "f54 tap 9",
        "f54 reveal ends",
        // The next tap: the voice stops, input is held until the next line.
        "f59 tap 9",
        "f59 voice stop voice1",
        "f59 lock -1",
        // Same speaker: the name glides 0.3 s = 18 frames above the taller text.
        "f60 name moves \"MISS ADA\" at (20, 59)",
        "f78 name rests \"MISS ADA\" at (20, 76)",
        "f79 voice voice2 0.6",
        "f79 lock 0",
        "f79 reveal",
        "f81 tap 9",
        "f81 reveal ends",
        "f82 tap 9",
        "f82 voice stop voice2",
        "f82 lock -1",
        // A new speaker, the main character without name: a full entry.
        "f83 name moves \"\" at (20, -0)",
        "f84 portrait moves Varer at x -178 alpha 1.0",
        "f126 name rests \"\" at (20, 53)",
        "f126 portrait rests Varer at x 0 alpha 1.0",
        "f127 lock 0",
        "f127 reveal",
        "f130 tap 9",
        "f130 reveal ends",
        "f131 tap 9",
        "f131 lock -1",
        // The end: portrait out in 0.2 s, darkening out in 0.3 s, then the completion.
        "f132 view 9 gone",
        "f132 portrait moves Varer at x 0 alpha 0.9",
        "f145 portrait rests Varer at x 0 alpha 0.0",
        "f149 darkness 0",
        "f150 dialog NO",
        "f150 lock 0",
        "f150 completion 1",
    };
    // The whole log is compared, so an extra, missing or reordered event fails as well as a wrong
    // frame number.
    EXPECT_EQ(rig.log, want);
    EXPECT_EQ(rig.engine->userInteraction(), 0);
    EXPECT_EQ(rig.completion->count, 1);
    EXPECT_EQ(rig.menu().renderMode(), 1);
}

TEST(DialogStart, FlagsAndTheMenuDecidePortraitsBandOrBlurAndTheRenderMode) {
    struct Case {
        const char* label;
        bool portraits, blur, menuOpen;
        bool wantPortraits, wantGradient;
        int modeDuring, modeAfter;
    };
    // The last two columns are the render mode during and after. The blur uses mode 2 and the band
    // leaves mode 1 alone. An open menu turns a request for portraits and blur into a band without
    // portraits.
    const Case cases[] = {
        {"portraits and blur", true, true, false, true, false, 2, 1},
        {"portraits and band", true, false, false, true, true, 1, 1},
        {"blur without portraits", false, true, false, false, false, 2, 1},
        {"band without portraits", false, false, false, false, true, 1, 1},
        {"menu open overrides both", true, true, true, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DialogRig rig;
        rig.menu().setRenderMode(1);
        // Set before the start, which is when the player chooses between portraits, band and blur.
        rig.pullDown().isClosed = !c.menuOpen;
        rig.start("Talk", c.portraits, c.blur);
        GameEngine_Dialog& p = rig.player();
        EXPECT_EQ(p.renderCharacter(), c.wantPortraits);
        EXPECT_EQ(p.renderGradient(), c.wantGradient);
        EXPECT_EQ(rig.menu().renderMode(), c.modeDuring);
        ASSERT_TRUE(rig.runUntilInputOpen());
        EXPECT_FLOAT_EQ(p.sceneBlur(), c.wantGradient ? 0.0f : 1.0f);
        // Without portraits the speaker's tree is never read.
        TEDialogCharacter* speaker = p.currentCharacter();
        // A speaker exists even without portraits. It carries the name but no tree, so code that
        // uses currentCharacter() must check rootNode() separately.
        ASSERT_NE(speaker, nullptr);
        EXPECT_EQ(speaker->name(), "Secretary");
        EXPECT_EQ(speaker->rootNode() != nullptr, c.wantPortraits);
        rig.playThrough();
        EXPECT_EQ(rig.menu().renderMode(), c.modeAfter);
        EXPECT_FLOAT_EQ(p.sceneBlur(), 0.0f);
        EXPECT_EQ(rig.engine->userInteraction(), 0);
        EXPECT_EQ(rig.completion->count, 1);
    }
}

TEST(DialogStart, TheBlurEndsInModeTwoWhenTheMenuWasOpenedMeanwhile) {
    DialogRig rig;
    rig.menu().setRenderMode(1);
    rig.start("Empty");
    ASSERT_TRUE(rig.runUntilInputOpen());
    // The menu opens after the blur was chosen, so the dialogue goes on with it. At the end the
    // open menu decides: mode 2 stays, where a closed menu would have brought back mode 1.
    rig.pullDown().isClosed = false;
    rig.playThrough();
    EXPECT_EQ(rig.menu().renderMode(), 2);
}

TEST(DialogStart, WithoutPortraitsTheLineStartsWhenTheSlideWouldHaveEnded) {
    int lineStart[2] = {};
    for (bool portraits : {true, false}) {
        DialogRig rig;
        rig.startWatching();
        rig.start("Talk", portraits);
        rig.runUntilInputOpen();
        // The bool is the index: slot 1 holds the start frame with portraits and slot 0 the one
        // without.
        lineStart[portraits] = frameOf(rig.log, "voice voice1");
    }
    EXPECT_EQ(lineStart[1], 44);
    // 0.7 s counted down from the start: no end frame and no next-frame call.
    EXPECT_EQ(lineStart[0], 42);
}

TEST(DialogLayout, LandscapeAndUprightPlaceTextNameAndWord) {
    struct Case {
        const char* label;
        bool phoneOn;
        CGPoint text;
        float rotation, box;
    };
    // The box is the text's side of the screen less a margin of 20 at both ends: 480 - 40 = 440 in
    // landscape and 320 - 40 = 280 upright.
    const Case cases[] = {
        {"landscape", false, {20, 20}, 0, 440},
        {"upright while the phone is on", true, {460, 20}, -90, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DialogRig rig;
        rig.phone().switchedOn = c.phoneOn;
        rig.start("Talk");
        TileStringEngine& s = rig.strings();
        TEString* text = s.stringWithIdent(50);
        TEString* word = s.stringWithIdent(49);
        TEString* name = s.stringWithIdent(48);
        ASSERT_TRUE(text && word && name);
        EXPECT_EQ(rig.player().dialogOrientationIsPortrait(), c.phoneOn);
        EXPECT_EQ(text->position(), c.text);
        EXPECT_EQ(word->position(), c.text);
        for (TEString* string : {text, word, name}) {
            EXPECT_EQ(string->rotation(), (SVector{0, 0, c.rotation}));
            EXPECT_EQ(string->boxWidth(), c.box);
            EXPECT_EQ(string->anchor(), 8);
            EXPECT_EQ(string->fontSize(), 20);
        }
        EXPECT_EQ(text->lineCount(), 10);
        EXPECT_EQ(name->lineCount(), 1);
        EXPECT_TRUE(text->renderOutline() && !text->renderShadow());
        EXPECT_TRUE(name->renderOutline() && !name->renderShadow());
        EXPECT_TRUE(!word->renderOutline() && !word->renderShadow() && word->hidden());
        EXPECT_EQ(word->color(), (tagGLColor{0, 255, 0, 255}));
        EXPECT_EQ(name->color(), (tagGLColor{255, 203, 41, 255}));
        EXPECT_TRUE(text->lineAnimationConfigured()) << "hidden until the reveal starts";

        // The positions below are built from measured heights. A height of 0 would put the name's
        // entry right on the screen edge, so both are asserted first.
        const float th = text->actualStringSize().height, nh = name->actualStringSize().height;
        ASSERT_GT(th, 0);
        ASSERT_GT(nh, 0);
        // The name starts just outside the screen, one name height below it in landscape and one
        // beyond the right edge when upright.
        const CGPoint entry = c.phoneOn ? CGPoint{480 + nh, 20} : CGPoint{20, -nh};
        // The name rests 10 beyond the text's far edge. With a text 23 high in landscape that is y
        // = 20 + 23 + 10 = 53; a text of 46 gives 76. Upright the same sum runs leftwards from x
        // 460.
        const CGPoint rest = c.phoneOn ? CGPoint{460 - th - 10, 20} : CGPoint{20, 20 + th + 10};
        EXPECT_EQ(name->position(), entry);
        const KtTiming& move = name->positionAnimation();
        EXPECT_TRUE(move.animating);
        EXPECT_EQ(move.timing, 9);
        EXPECT_FLOAT_EQ(move.delay, 0.1f);
        // The value is a rate, the inverse of 0.6 s. With the delay of 0.1 s the move takes 0.7 s,
        // the 42 frames of the timeline.
        EXPECT_FLOAT_EQ(move.duration, 1 / 0.6f);
        // The timing stores a start and a distance, so the end point has to be added up.
        EXPECT_EQ((CGPoint{move.from.x + move.distance.x, move.from.y + move.distance.y}), rest);

        TEView* tapArea = rig.engine->viewWithIdent(9);
        ASSERT_NE(tapArea, nullptr);
        EXPECT_EQ(tapArea->size(), (CGSize{480, 320}));
        EXPECT_EQ(tapArea->position(), (CGPoint{0, 0}));
        EXPECT_EQ(tapArea->anchor(), 8);
        EXPECT_TRUE(tapArea->noTexture() && tapArea->enabled() && tapArea->rollover());
        EXPECT_EQ(tapArea->soundViewTouchUpInside(), 0);
        EXPECT_EQ(tapArea->soundViewTouchInside(), 0);

        // The layout stays as it started, whatever the phone does meanwhile.
        rig.phone().switchedOn = !c.phoneOn;
        // The phone has just been flipped. Had the player read it again for a later line, the
        // orientation checked after the dialogue would have changed.
        rig.playThrough();
        EXPECT_EQ(rig.player().dialogOrientationIsPortrait(), c.phoneOn);
    }
}

TEST(DialogSpeaker, PortraitAndDisplayedNameOfEachLine) {
    DialogRig rig;
    TEAction* names = rig.action("Names");
    ASSERT_NE(names, nullptr);
    struct Case {
        const char* portrait;
        const char* name;
    };
    // Names are shown in capitals, accented letters included. A name beginning with "_noname" in
    // any mix of cases shows as empty, while "_NONAM", one letter short, is an ordinary name. A
    // line without character gets the main portrait and no name.
    const Case cases[] = {
        {"Secretary", "MISS ADA"}, {"Clerk", "CAFÉ"},  {"Clerk", ""},      {"Clerk", ""},
        {"Clerk", ""},             {"Clerk", "_NONAM"}, {"Varer", ""},
    };
    ASSERT_EQ(names->dialogLines().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TEDialogLine* line = names->dialogLines()[i].get();
        EXPECT_EQ(GameEngine_Dialog::dialogCharacterIdentifier(line), cases[i].portrait);
        EXPECT_EQ(GameEngine_Dialog::dialogCharacterName(line), cases[i].name);
    }
    // Mode 1 is the fade in place and mode 0 the slide. The identifier is compared with its case,
    // so the lower-case spelling slides.
    EXPECT_EQ(GameEngine_Dialog::animationMode("GuardWarehouse"), 1);
    EXPECT_EQ(GameEngine_Dialog::animationMode("UnknownPhone"), 1);
    EXPECT_EQ(GameEngine_Dialog::animationMode("Secretary"), 0);
    EXPECT_EQ(GameEngine_Dialog::animationMode("guardwarehouse"), 0);
}

TEST(DialogSpeaker, ANoNameSpeakerShowsItsPortraitWithoutName) {
    DialogRig rig;
    rig.start("Narrator");
    ASSERT_TRUE(rig.runUntilInputOpen());
    // An empty name must not be taken for a missing speaker: the portrait and its tree are still
    // there.
    EXPECT_EQ(rig.strings().stringWithIdent(48)->string(), "");
    ASSERT_NE(rig.player().currentCharacter(), nullptr);
    EXPECT_EQ(rig.player().currentCharacter()->name(), "Clerk");
    EXPECT_NE(rig.player().currentCharacter()->rootNode(), nullptr);
}

TEST(DialogVoice, TheFirstSoundFlagSilencesOnlyLineZero) {
    for (bool firstSound : {true, false}) {
        SCOPED_TRACE(firstSound);
        DialogRig rig;
        rig.start("Change", true, true, firstSound);
        rig.playThrough();
        std::vector<std::string> voices;
        // Cutting at the first space removes the frame number, so the comparison covers order and
        // volume but not timing.
        for (const std::string& l : only(rig.log, "voice")) voices.push_back(l.substr(l.find(' ') + 1));
        // With the first voice silenced its stop disappears too: leaving line zero must not stop a
        // sound that never started. The second line keeps its voice either way.
        const std::vector<std::string> want =
            firstSound ? std::vector<std::string>{"voice voiceA 0.6", "voice stop voiceA", "voice voiceB 0.6",
                                                  "voice stop voiceB"}
                       : std::vector<std::string>{"voice voiceB 0.6", "voice stop voiceB"};
        EXPECT_EQ(voices, want);
        EXPECT_EQ(rig.completion->count, 1);
    }
}

TEST(DialogSpeaker, ANewSpeakerEntersAgainAndEveryPortraitButTheMainOneGoesAtTheEnd) {
    DialogRig rig;
    TEDialogCharacter* main = rig.player().mainCharacter();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->rootNode(), nullptr) << "read at the player's creation";
    // The second round uses the same rig to show that the portraits dropped at the end are loaded
    // again and that the main one survives more than one dialogue.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Old entries would answer frameOf() with frames from the first round.
        rig.log.clear();
        rig.startWatching();
        rig.start("Change");
        ASSERT_TRUE(rig.runUntilInputOpen());
        // A weak reference, so that the test itself does not keep the portrait alive and hide
        // whether the player lets go of it.
        Weak<TEDialogCharacter> secretary = rig.player().currentCharacter();
        const auto& cache = rig.player().dialogCharacters();
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_EQ(cache.count("Varer"), 1u) << "the cache holds the main portrait";
        rig.leaveLine();
        rig.frame();
        ASSERT_TRUE(rig.runUntilInputOpen());
        Weak<TEDialogCharacter> clerk = rig.player().currentCharacter();
        ASSERT_TRUE(clerk);
        EXPECT_EQ(clerk->name(), "Clerk");
        EXPECT_TRUE(secretary) << "kept until the end";
        rig.leaveLine();
        rig.runUntilEnded();
        EXPECT_TRUE(secretary.expired());
        EXPECT_TRUE(clerk.expired());
        EXPECT_TRUE(rig.player().dialogCharacters().empty());
        EXPECT_FALSE(rig.player().hasCharacterCache());
        EXPECT_EQ(rig.player().mainCharacter(), main);
        EXPECT_NE(main->rootNode(), nullptr);
        // The new speaker's name enters from below again and its portrait slides in.
        const int tapFrame = frameOf(rig.log, "voice stop voiceA");
        EXPECT_EQ(frameOf(rig.log, "name moves \"CLERK\" at (20, -23)"), tapFrame + 1);
        // Leaving the line takes effect over several frames: the name sets off in the first after
        // the tap and the portrait in the second. The line starts 43 frames after the portrait, as
        // in the timeline, where 1 + 43 = 44.
        EXPECT_EQ(frameOf(rig.log, "portrait moves Clerk at x -178"), tapFrame + 2);
        EXPECT_EQ(frameOf(rig.log, "voice voiceB"), tapFrame + 2 + 43);
    }
    // Both rounds showed the same speakers, yet each is listed once and in order of first
    // appearance. The main character was loaded too but did not speak, so it is not listed.
    const std::vector<std::string> met = {"Secretary", "Clerk"};
    EXPECT_EQ(rig.menu().characterInfoOrderArray(), met);
}

TEST(DialogSpeaker, AFadingPortraitFadesInPlaceWithoutEyesAndTalksWhileTheTextReveals) {
    DialogRig rig;
    rig.start("Guard");
    rig.frames(2);
    TEDialogCharacter* guard = rig.player().currentCharacter();
    ASSERT_TRUE(guard && guard->rootNode());
    // A sliding portrait would start at x -178. A fading one stands at its final place from the
    // beginning, and only its opacity moves.
    EXPECT_EQ(guard->rootNode()->anchor()->position(), (CGPoint{0, 0}));
    EXPECT_FALSE(guard->rootNode()->anchor()->timingPosition().animating);
    rig.frames(15);
    const float a = guard->alphaFloat();
    EXPECT_GT(a, 0.1f);
    EXPECT_LT(a, 0.9f);
    EXPECT_FLOAT_EQ(guard->nodeBody()->alphaFloat(), a);
    // While the body is translucent the eye layer stays at 0. Drawn over a half-opaque body, it
    // would show as a separate patch.
    EXPECT_FLOAT_EQ(guard->nodeEye1()->alphaFloat(), 0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.lineRevealing(); }));
    // The pose follows the text one frame later, at the start of the reveal and again at its end,
    // so both checks step a frame first.
    rig.frame();
    EXPECT_TRUE(guard->talking());
    EXPECT_FLOAT_EQ(guard->nodeEye1()->alphaFloat(), 1);
    EXPECT_FLOAT_EQ(guard->nodeMouth1()->alphaFloat(), 1);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.lineRevealing(); }));
    rig.frame();
    EXPECT_FALSE(guard->talking());
    EXPECT_FLOAT_EQ(guard->nodeMouth1()->alphaFloat(), 0);
}

TEST(DialogWord, OfferedAfterTheRevealTakenOnceAndNeverOfferedAgain) {
    DialogRig rig;
    // The word is offered only while its variable is 0, so the test depends on starting from that
    // value.
    ASSERT_EQ(rig.menu().variableValueInteger("askedkey"), 0);
    rig.start("Word");
    TEString* text = rig.strings().stringWithIdent(50);
    TEString* word = rig.strings().stringWithIdent(49);
    ASSERT_TRUE(text && word);
    // The text holds "*askedkey*key*": the first part names the variable to set and the second is
    // the word shown in its place.
    EXPECT_EQ(word->string(), "key");
    EXPECT_EQ(text->greenWord(), word);
    EXPECT_EQ(rig.player().greenWordVariableName(), "askedkey");
    const CGRect r = text->splitGreenWordRect();
    // The text texture has room for 10 lines, so a tenth of its height is one line.
    const float lineHeight = text->textureMapping().size.height / 10;
    // The word's rectangle is measured down from the top of the text, while positions count up
    // from the bottom. In a text of two lines of 23, a word in the first line lands at y = 20 + 46
    // - 0 - 23 = 43 and one in the second at 20 + 46 - 23 - 23 = 20.
    EXPECT_EQ(word->position(),
              (CGPoint{20 + r.origin.x, 20 + text->actualStringSize().height - r.origin.y - lineHeight}));
    ASSERT_TRUE(rig.runUntilInputOpen());
    EXPECT_EQ(rig.engine->viewWithIdent(8), nullptr) << "not while the text reveals";
    // The first tap only completes the reveal, and that is what brings up the word's tap area.
    rig.tap(9);
    TEView* area = rig.engine->viewWithIdent(8);
    ASSERT_NE(area, nullptr) << "offered once the line shows whole";
    EXPECT_FALSE(word->hidden());
    EXPECT_FLOAT_EQ(word->alphaField(), 1);
    EXPECT_EQ(area->position(), word->position());
    EXPECT_EQ(area->anchor(), 8);
    const CGSize size = word->actualStringSize();
    EXPECT_EQ(area->size(), size);
    // The touch area is enlarged by the word's height in both directions, since a short word alone
    // is a small target.
    EXPECT_EQ(area->touchSizeOffset(), (CGSize{size.height, size.height}));
    EXPECT_EQ(area->soundViewTouchUpInside(), 3);
    EXPECT_EQ(area->soundViewTouchInside(), 0);
    EXPECT_TRUE(area->noTexture() && area->enabled() && area->rollover());

    rig.startWatching();
    // Turning on the watch logs the current state first. Taking the size afterwards leaves only
    // what the tap causes in the slice compared below.
    const size_t before = rig.log.size();
    const int tapped = rig.frameCount;
    rig.tap(8);
    // Calling the player directly skips the rig's check for locked input, so the player itself
    // must ignore the repeat. If it took the word twice, the lock would fall to -2 and show up in
    // the log.
    rig.player().viewTouchUpInside(rig.engine->viewWithIdent(8));  // a second take is no take
    rig.frames(25);
    const std::vector<std::string> want = {
        "f" + std::to_string(tapped) + " tap 8",
        "f" + std::to_string(tapped) + " lock -1",
        // 0.3 s of fade, then two frames to the end call: the variable, the
        // word gone and input open.
        "f" + std::to_string(tapped + 20) + " lock 0",
        "f" + std::to_string(tapped + 20) + " view 8 gone",
    };
    EXPECT_EQ(std::vector<std::string>(rig.log.begin() + static_cast<long>(before), rig.log.end()), want);
    EXPECT_EQ(rig.menu().variableValueInteger("askedkey"), 1);
    EXPECT_EQ(word->string(), "");
    EXPECT_FALSE(word->needRender());
    EXPECT_EQ(rig.player().greenWordVariableName(), "");
    rig.playThrough();
    EXPECT_EQ(rig.completion->count, 1);

    // Its variable at 1: plain text from now on.
    rig.start("Word");
    text = rig.strings().stringWithIdent(50);
    word = rig.strings().stringWithIdent(49);
    // The marked part still reads as normal text, but no separate word is split off, so there is
    // nothing to tap.
    EXPECT_EQ(word->string(), "");
    EXPECT_EQ(text->greenWord(), nullptr);
    ASSERT_TRUE(rig.runUntilInputOpen());
    rig.tap(9);
    rig.frames(3);
    EXPECT_EQ(rig.engine->viewWithIdent(8), nullptr);
    rig.playThrough();
    EXPECT_EQ(rig.completion->count, 2);
    EXPECT_EQ(rig.engine->userInteraction(), 0);
}

TEST(DialogWord, UprightTheWordAndItsTapAreaTurnWithTheText) {
    DialogRig rig;
    rig.phone().switchedOn = true;
    rig.start("Word");
    TEString* text = rig.strings().stringWithIdent(50);
    TEString* word = rig.strings().stringWithIdent(49);
    ASSERT_TRUE(text && word);
    const CGRect r = text->splitGreenWordRect();
    ASSERT_GT(r.origin.x, 20) << "unturned, the word would lie beyond the right edge";
    const float lineHeight = text->textureMapping().size.height / 10;
    // The word's distance from the bottom of the text, computed as in landscape. Turned upright,
    // "up" on the page is towards smaller x, so it is subtracted from 460.
    const float up = text->actualStringSize().height - r.origin.y - lineHeight;
    // The text runs up from (460, 20), its lines stacked to the left.
    EXPECT_EQ(word->position(), (CGPoint{460 - up, 20 + r.origin.x}));
    EXPECT_EQ(word->rotation(), text->rotation());
    ASSERT_TRUE(rig.runUntilInputOpen());
    rig.tap(9);
    TEView* area = rig.engine->viewWithIdent(8);
    ASSERT_NE(area, nullptr);
    const CGSize size = word->actualStringSize();
    // Views do not turn with the text, so the area swaps width and height and moves left by the
    // word's height. A word 30 long and 23 high at x 460 gets an area 23 wide and 30 high starting
    // at x 437.
    EXPECT_EQ(area->position(), (CGPoint{word->position().x - size.height, word->position().y}));
    EXPECT_EQ(area->size(), (CGSize{size.height, size.width}));
    EXPECT_LE(area->position().x + area->size().width, 480);
    rig.tap(8);
    rig.frames(25);
    EXPECT_EQ(rig.menu().variableValueInteger("askedkey"), 1);
}

TEST(DialogWord, LeavingTheLineWithoutTakingTheWordTakesItAway) {
    DialogRig rig;
    rig.start("Word");
    ASSERT_TRUE(rig.runUntilInputOpen());
    rig.tap(9);
    ASSERT_NE(rig.engine->viewWithIdent(8), nullptr);
    // The first tap completed the line and offered the word; the second leaves the line. The area
    // has to go at once, or it could still be tapped while the next line enters.
    rig.tap(9);
    EXPECT_EQ(rig.engine->viewWithIdent(8), nullptr);
    rig.playThrough();
    // The variable changes only when the word is taken, so passing it by leaves it at 0.
    EXPECT_EQ(rig.menu().variableValueInteger("askedkey"), 0);
}

TEST(DialogTouches, ATouchThatHitNoViewIsTrackedAndItsEndTaps) {
    DialogRig rig;
    rig.start("Talk");
    ASSERT_TRUE(rig.runUntilInputOpen());
    ASSERT_TRUE(rig.lineRevealing());
    GameEngine_Dialog& p = rig.player();
    auto first = makeRef<Touch>(CGPoint{100, 100}, 0.0);
    auto second = makeRef<Touch>(CGPoint{200, 100}, 0.0);
    // Both on the screen, as far as the engine knows, and heard by no one else.
    rig.engine->setUserInteraction(rig.engine->userInteraction() - 1);
    // With the count at -1 the engine registers the touches as being on the screen but delivers
    // them to nobody. The player then hears only the direct calls that follow.
    rig.engine->touchesBegan({first, second}, nullptr);
    rig.engine->setUserInteraction(rig.engine->userInteraction() + 1);
    p.touchesBegan({first}, nullptr);
    EXPECT_EQ(p.touchSkip(), first.get());
    p.touchesBegan({second}, nullptr);
    EXPECT_EQ(p.touchSkip(), first.get()) << "one tracked touch at a time";
    p.touchesMoved({first}, nullptr);
    p.touchesEnded({second}, nullptr);
    EXPECT_TRUE(rig.lineRevealing()) << "another touch's end does nothing";
    // The end of the tracked touch counts as a tap on the tap area: with the text still revealing
    // it shows the whole line and does not advance.
    p.touchesEnded({first}, nullptr);
    EXPECT_EQ(p.touchSkip(), nullptr);
    EXPECT_FALSE(rig.lineRevealing()) << "its end shows the whole line";

    p.touchesBegan({second}, nullptr);
    // The line is already whole, so a tap would now leave it. The unchanged line number shows that
    // a cancelled touch is not counted as one.
    p.touchesCancelled({second}, nullptr);
    EXPECT_EQ(p.touchSkip(), nullptr);
    EXPECT_TRUE(p.dialog()) << "a cancelled touch only goes";
    EXPECT_EQ(p.currentDialogLine(), 0u);

    // A gesture that hit a view (view 9 covers the screen) is the view's.
    auto onView = makeRef<Touch>(CGPoint{160, 240}, 1.0);
    // Input is open this time, so the engine finds view 9 under the touch. If the player tracked
    // the touch as well, one gesture would tap twice.
    rig.engine->touchesBegan({onView}, nullptr);
    ASSERT_TRUE(rig.engine->viewSelectionDetection());
    p.touchesBegan({onView}, nullptr);
    EXPECT_EQ(p.touchSkip(), nullptr);
}

// A touch lifted while input is locked is never heard to end: it shows no
// line, and the next touch is tracked in its place.
TEST(DialogTouches, ATouchLiftedWhileInputIsHeldLeavesTheNextTouchTracked) {
    DialogRig rig;
    rig.start("Talk");
    ASSERT_TRUE(rig.runUntilInputOpen());
    ASSERT_TRUE(rig.lineRevealing());
    GameEngine_Dialog& p = rig.player();
    auto first = makeRef<Touch>(CGPoint{100, 100}, 0.0);
    auto second = makeRef<Touch>(CGPoint{200, 100}, 0.0);
    // Lowers the count around a call and raises it again, so the engine's record of touches
    // changes while the player's own lock stays balanced.
    auto heardByNoOneElse = [&](auto&& f) {
        rig.engine->setUserInteraction(rig.engine->userInteraction() - 1);
        f();
        rig.engine->setUserInteraction(rig.engine->userInteraction() + 1);
    };
    heardByNoOneElse([&] { rig.engine->touchesBegan({first}, nullptr); });
    p.touchesBegan({first}, nullptr);
    ASSERT_EQ(p.touchSkip(), first.get());
    // The finger lifts while input is held, so no touchesEnded reaches the player. By the end of
    // the next frame it must have dropped the touch, because a stale one would block all later
    // touches: only one is tracked at a time.
    heardByNoOneElse([&] {
        first->end(first->location(), 0.1);
        rig.engine->touchesEnded({first}, nullptr);
        rig.frame();
    });
    EXPECT_EQ(p.touchSkip(), nullptr);
    EXPECT_TRUE(rig.lineRevealing()) << "a lost touch shows nothing";

    heardByNoOneElse([&] { rig.engine->touchesBegan({second}, nullptr); });
    p.touchesBegan({second}, nullptr);
    EXPECT_EQ(p.touchSkip(), second.get()) << "the next touch is tracked";
    p.touchesEnded({second}, nullptr);
    EXPECT_FALSE(rig.lineRevealing()) << "and its end shows the whole line";
}

TEST(DialogTouches, ATapThatReachesThePlayerWhileItHoldsInputChangesNothing) {
    DialogRig rig;
    rig.start("Word");
    // Five frames in, the portrait and name are still entering and input is locked.
    rig.frames(5);
    GameEngine_Dialog& p = rig.player();
    // The rig's tap() would refuse here, so the player is called directly.
    p.viewTouchUpInside(rig.engine->viewWithIdent(9));
    EXPECT_EQ(p.currentDialogLine(), 0u);
    // Still -1 and not -2: an ignored tap must not take a second hold, as only one would be given
    // back later.
    EXPECT_EQ(rig.engine->userInteraction(), -1);
    ASSERT_TRUE(rig.runUntilInputOpen());
    rig.leaveLine();
    // Leaving the line and, in the next frame, the next line's entry hold input.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(rig.engine->userInteraction(), -1);
        p.viewTouchUpInside(rig.engine->viewWithIdent(9));
        rig.frame();
    }
    EXPECT_EQ(p.currentDialogLine(), 1u);
    EXPECT_TRUE(p.dialog());
    rig.playThrough();
    EXPECT_EQ(rig.engine->userInteraction(), 0);
    EXPECT_EQ(rig.completion->count, 1);
}

TEST(DialogEmpty, AnActionWithoutLinesPlaysOneEmptyLineOfTheMainCharacter) {
    // A null action must behave exactly like an action with an empty list of lines.
    for (bool nullAction : {false, true}) {
        SCOPED_TRACE(nullAction);
        DialogRig rig;
        if (nullAction)
            rig.player().startDialogFromAction(nullptr, true, true, true, rig.completion.get(),
                                               selector(&Completion::done));
        else
            rig.start("Empty");
        EXPECT_EQ(rig.strings().stringWithIdent(48)->string(), "");
        EXPECT_EQ(rig.strings().stringWithIdent(50)->string(), "");
        ASSERT_TRUE(rig.runUntilInputOpen());
        EXPECT_EQ(rig.player().currentCharacter(), rig.player().mainCharacter());
        // An empty text has nothing to reveal, so the single tap below leaves the line and ends
        // the dialogue.
        EXPECT_FALSE(rig.lineRevealing());
        rig.tap(9);
        ASSERT_TRUE(rig.runUntilEnded());
        EXPECT_EQ(rig.completion->count, 1);
        EXPECT_EQ(rig.engine->userInteraction(), 0);
    }
}

TEST(DialogEnd, ACallerThatDiedMeanwhileIsNotCalled) {
    DialogRig rig;
    auto caller = makeRef<Completion>();
    rig.player().startDialogFromAction(rig.action("Guard"), true, true, true, caller.get(),
                                       selector(&Completion::done));
    rig.frames(10);
    // The rig holds no other reference to this caller, so it dies here in the middle of the entry.
    // The player must find that out before the end call, and the rest of the ending, lock and
    // render mode included, still has to run.
    caller.reset();
    rig.playThrough();
    EXPECT_FALSE(rig.player().dialog());
    EXPECT_EQ(rig.engine->userInteraction(), 0);
    EXPECT_EQ(rig.menu().renderMode(), 1);
}

// ---- Faults

TEST(DialogFaults, APortraitWithoutTreeGoesTheNoPortraitWay) {
    struct Case {
        const char* action;
        const char* portrait;
        const char* name;
        bool tree;
        int lineStart;
    };
    // The last column is the frame in which the text starts. 42 is the plain countdown of 0.7 s
    // used without portraits, and a normal slide would give 44.
    const Case cases[] = {
        {"Ghost", "Ghost", "GHOST", false, 42},       // no archive
        {"Broken", "Broken", "BROKEN", false, 42},    // not an archive
        {"Headless", "Headless", "HEADLESS", false, 42},  // no "Body"
        // A tree without anchor cannot slide: the line starts when the slide would have ended.
        {"Anchorless", "Anchorless", "ANCHORLESS", true, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        DialogRig rig;
        rig.startWatching();
        rig.start(c.action);
        ASSERT_TRUE(rig.runUntilInputOpen());
        // Most of these lines have no voice, so the start is read from the reveal. "reveal ends"
        // matches too, but it comes later and the first match counts.
        EXPECT_EQ(frameOf(rig.log, "reveal"), c.lineStart) << testing::PrintToString(rig.log);
        TEDialogCharacter* speaker = rig.player().currentCharacter();
        ASSERT_NE(speaker, nullptr);
        EXPECT_EQ(speaker->name(), c.portrait);
        EXPECT_EQ(speaker->rootNode() != nullptr, c.tree);
        EXPECT_EQ(rig.strings().stringWithIdent(48)->string(), c.name);
        // The name needs 0.7 s, or 42 frames, to arrive. After 60 it must be at rest above the
        // text, at the same place as with a working portrait.
        rig.frames(60);
        EXPECT_EQ(rig.strings().stringWithIdent(48)->position().y,
                  20 + rig.strings().stringWithIdent(50)->actualStringSize().height + 10)
            << "the name is shown";
        rig.playThrough();
        EXPECT_EQ(rig.engine->userInteraction(), 0);
        EXPECT_EQ(rig.completion->count, 1);
    }
}

TEST(DialogFaults, AStartWhileADialogueRunsIsRefusedAndItsCallerHearsNextFrame) {
    DialogRig rig;
    rig.start("Talk");
    // By frame 50 the first line has started and input is open, so the refusal cannot be explained
    // by the lock.
    rig.frames(50);
    TEView* tapArea = rig.engine->viewWithIdent(9);
    TEString* text = rig.strings().stringWithIdent(50);
    const std::string shown = text->string();
    // Lock, strings, views and text are noted before the second start, because a refusal must
    // leave no trace on the running dialogue.
    const int lock = rig.engine->userInteraction();
    const size_t strings = rig.strings().arrayOfString().size();
    auto refused = makeRef<Completion>();
    testing::internal::CaptureStderr();
    rig.player().startDialogFromAction(rig.action("Change"), false, false, false, refused.get(),
                                       selector(&Completion::done));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    // The refused caller is not called from inside its own start call, so whatever it does after
    // starting still runs before its completion.
    EXPECT_EQ(refused->count, 0);
    rig.frame();
    EXPECT_EQ(refused->count, 1);
    EXPECT_EQ(rig.engine->viewWithIdent(9), tapArea);
    EXPECT_EQ(rig.strings().stringWithIdent(50), text);
    EXPECT_EQ(text->string(), shown);
    EXPECT_EQ(rig.strings().arrayOfString().size(), strings);
    EXPECT_EQ(rig.engine->userInteraction(), lock);
    EXPECT_EQ(rig.player().currentAction(), rig.action("Talk"));
    EXPECT_TRUE(rig.player().renderCharacter());
    rig.playThrough();
    EXPECT_EQ(rig.completion->count, 1);
    // The end of the first dialogue must not reach the refused caller a second time.
    EXPECT_EQ(refused->count, 1);
    EXPECT_EQ(rig.engine->userInteraction(), 0);
}

TEST(DialogFaults, WithoutStringsEveryStepGoesOnAfterItsTime) {
    // The same script with and without strings: the lines start in the same
    // frames, the glide included.
    std::vector<std::string> voices[2];
    for (bool exhausted : {false, true}) {
        SCOPED_TRACE(exhausted);
        DialogRig rig;
        if (exhausted) {
            // Takes all the string slots under idents the player does not use, so its own requests
            // for name, word and text come back empty.
            for (int i = 0; i < TileStringEngine::kMaxStrings; ++i)
                ASSERT_NE(rig.strings().allocStringUsingPreRenderedFont(200 + i), nullptr);
        }
        rig.startWatching();
        rig.start("Word");
        for (int line = 0; line < 2; ++line) {
            ASSERT_TRUE(rig.runUntilInputOpen());
            rig.frames(5);
            // Without a text string there is no reveal, so a single tap leaves the line. With one,
            // an extra tap completes the reveal first. It takes no frame, so the leaving tap falls
            // in the same frame in both runs.
            if (!exhausted) rig.tap(9);  // the whole line first
            rig.frame();
            rig.tap(9);
        }
        ASSERT_TRUE(rig.runUntilEnded());
        for (const std::string& l : only(rig.log, "voice")) voices[exhausted].push_back(l);
        EXPECT_EQ(rig.engine->userInteraction(), 0);
        EXPECT_EQ(rig.completion->count, 1);
        EXPECT_FALSE(rig.player().dialog());
        // The player must give back its own strings and no others: none remain in the normal run,
        // and the 32 taken by the test remain in the other.
        EXPECT_EQ(rig.strings().arrayOfString().size(), exhausted ? 32u : 0u);
    }
    // Only the first line has a voice, so there are two entries, its start and its stop. They
    // include frame numbers, which makes the comparison one of timing.
    ASSERT_EQ(voices[0].size(), 2u);
    EXPECT_EQ(voices[0], voices[1]);
}

TEST(DialogFaults, ATeardownInTheMiddleGivesBackViewsStringsTheLockAndItsSteps) {
    enum class Phase { Entering, Revealing, WordFading, Ending };
    struct Case {
        const char* label;
        Phase phase;
        bool releaseGame;  // else a player of its own is destroyed
    };
    const Case cases[] = {
        {"entering, release game", Phase::Entering, true}, {"revealing, release game", Phase::Revealing, true},
        {"word fading, release game", Phase::WordFading, true}, {"ending, release game", Phase::Ending, true},
        {"entering, own player", Phase::Entering, false},   {"word fading, own player", Phase::WordFading, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DialogRig rig;
        // Counted before the start, as the baseline that the delayed steps must return to after
        // the teardown.
        const size_t pending = rig.engine->pendingRequestCount();
        Ref<GameEngine_Dialog> own;
        GameEngine_Dialog* p = &rig.player();
        if (!c.releaseGame) {
            own = makeRef<GameEngine_Dialog>();
            p = own.get();
            // The engine steps only the game's own player, so this one has to be updated by the
            // rig or it would never leave its first frame.
            rig.alsoUpdate = p;
        }
        p->startDialogFromAction(rig.action("Word"), true, true, true, rig.completion.get(),
                                 selector(&Completion::done));
        rig.frames(5);
        if (c.phase != Phase::Entering) {
            ASSERT_TRUE(rig.runUntilInputOpen());
            if (c.phase == Phase::WordFading) {
                // The rig's tap() goes to the game's player, so the phases call the player under
                // test directly.
                p->viewTouchUpInside(rig.engine->viewWithIdent(9));
                ASSERT_NE(rig.engine->viewWithIdent(8), nullptr);
                p->viewTouchUpInside(rig.engine->viewWithIdent(8));
                // Three frames into a fade of 0.3 s, or 18 frames, so its end call is still
                // waiting.
                rig.frames(3);
            } else if (c.phase == Phase::Ending) {
                // Taps until view 9 is gone, which marks the start of the ending. The limit of 10
                // keeps a stuck dialogue from looping forever. At that point portrait and darkness
                // are still fading, so dialog() remains true.
                for (int taps = 0; taps < 10 && rig.engine->viewWithIdent(9); ++taps) {
                    ASSERT_TRUE(rig.runUntilInputOpen());
                    p->viewTouchUpInside(rig.engine->viewWithIdent(9));
                    rig.frame();
                }
                ASSERT_EQ(rig.engine->viewWithIdent(9), nullptr);
            }
        }
        ASSERT_TRUE(p->dialog());
        // Someone else holds input too: that hold stays.
        rig.engine->setUserInteraction(rig.engine->userInteraction() - 1);
        if (c.releaseGame)
            rig.menu().releaseGame();
        else
            own.reset();
        // The rig keeps a bare pointer, and the frames below would update a destroyed player
        // through it.
        rig.alsoUpdate = nullptr;
        // While entering, the count was -2: the player's hold and the other one. Only the player's
        // may be returned. While revealing the player held nothing, so the count must stay at -1
        // and not be raised.
        EXPECT_EQ(rig.engine->userInteraction(), -1);
        EXPECT_EQ(rig.engine->viewWithIdent(8), nullptr);
        EXPECT_EQ(rig.engine->viewWithIdent(9), nullptr);
        for (int ident : {48, 49, 50}) EXPECT_EQ(rig.strings().stringWithIdent(ident), nullptr) << ident;
        EXPECT_EQ(rig.engine->pendingRequestCount(), pending);
        // 60 frames outlast the longest step, the entry of 42, so a leftover call would have fired
        // by now and changed the completion count or the lock.
        rig.frames(60);
        EXPECT_EQ(rig.completion->count, 0) << "a dialogue that never ended calls nobody";
        EXPECT_EQ(rig.engine->userInteraction(), -1);
    }
}

}  // namespace
