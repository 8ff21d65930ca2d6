// The game-over screen with the real flow controller: per kind, the render
// mode, the blur, the music and sounds, the picture's fades and the title
// letters over the black layer, frame by frame with a tap every frame; the
// waits for a tap; the title's split and layout; the runs that lack their
// picture or are started again halfway; the way back to the main menu.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceGameOver.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TERenderMesh.h"

using namespace runner_test;
using Timeline = std::vector<std::string>;

namespace {

std::string title16 = "ABCDEFGHIJKLMNOPQ";  // 17 characters

Action menuText(const std::string& key, const std::string& text) {
    return Action{"T" + key, key, std::nullopt, {Line{text}}};
}

class GameOver : public FlowRunnerRig<> {
protected:
    GameOver() { writeMenu({{"GameOver", "OVER"}, {"ToBeContinued", "MORE"}, {"TutorialEnd", "DONE"}}); }

    // The menu strings of "Misc"; the game is built again to read them.
    void writeMenu(const std::vector<std::pair<std::string, std::string>>& texts) {
        Scene misc;
        Zone menu;
        menu.ident = "MENU";
        for (const auto& [key, text] : texts) menu.actions.push_back(menuText(key, text));
        misc.zones = {menu};
        writeScene("Misc", misc);
        flow->allocGame();
        flow->resetGameState();
    }
    // The three pictures: the jail with both screens and a frame, the
    // killed picture without a second screen, the grave with one screen.
    void writePictures(bool jailAnimation = true) {
        Scene jail;
        Mesh screen1{"Screen1", {{"static", 2}}};
        if (jailAnimation) screen1.anims.push_back({"animation", 5});
        jail.meshes = {screen1, Mesh{"Screen2"}, Mesh{"Frame"}};
        writeScene("GameOverJail", jail);
        Scene killed;
        killed.meshes = {Mesh{"Screen1", {{"animation", 3}}}, Mesh{"Frame"}};
        writeScene("GameOverKilled", killed);
        Scene rip;
        rip.meshes = {Mesh{"Screen1"}};
        writeScene("GameOverRIP", rip);
    }
    void showYard() {
        writeScene(GameEngine_Menu::sceneMainMenu(), Scene{});
        Scene yard;
        yard.meshes = {Mesh{"Fence"}};
        show("Yard", yard);
    }
    void tap() {
        now([&] {
            if (TEView* v = engine->viewWithIdent(InterfaceGameOver::kViewIdent)) flow->viewTouchUpInside(v);
        });
    }
    // The sound engine's calls and the screen's states, by frame, until the
    // screen is idle again (taps every frame when `tapping`).
    Timeline drive(const std::string& kind, bool tapping, int limit = 900) {
        Timeline out;
        size_t seenCalls = calls.size();
        uint32_t last = 0;
        auto note = [&](int f) {
            for (; seenCalls < calls.size(); ++seenCalls) {
                const std::string& c = calls[seenCalls];
                if (c.rfind("loop:", 0) == 0 || c.rfind("once:", 0) == 0 || c.rfind("stop:", 0) == 0 ||
                    c.rfind("music:", 0) == 0 || c == "stopMusicNow" || c.rfind("trackVolume:", 0) == 0)
                    out.push_back(std::to_string(f) + " " + c);
            }
            if (gameOver()->state() != last) {
                last = gameOver()->state();
                out.push_back(std::to_string(f) + " state " + std::to_string(last));
            }
        };
        gameOver()->start(kind);
        note(0);
        for (int f = 1; f <= limit && gameOver()->active(); ++f) {
            run(1);
            note(f);
            if (tapping) tap();
        }
        return out;
    }
    void finishToMenu() {
        for (int i = 0; i < 400 && (flow->sceneChangeRunning() || gameOver()->active()); ++i) run(1);
    }
    std::vector<TEString*> letters() const {
        std::vector<TEString*> out;
        for (int i = 0; i < 32; ++i)
            if (TEString* s = TileStringEngine::getInstance()->stringWithIdent(InterfaceGameOver::kFirstLetterIdent + i))
                out.push_back(s);
        return out;
    }
};

// Per kind, a tap every frame: taps in states 1, 2, 5 and 7 do nothing, each
// wait for a tap ends at once, and every step comes at its frame. At 60
// frames a second the blur ends at frame 31 (0.5 s and the frame of its
// callback), the picture fades for 1.0 s, the title takes d + 0.1 s or the
// letters' end.
TEST_F(GameOver, EachKindStepByStepWithATapEveryFrame) {
    writePictures();
    const struct Case {
        const char* kind;
        InterfaceGameOver::Type type;
        int renderModeAtStart;
        bool blur;
        Timeline expected;
    } cases[] = {
        {"JAIL", InterfaceGameOver::kJail, 2, true,
         {"0 trackVolume:0.00", "0 state 1", "32 stopMusicNow", "32 loop:gameoverjailsiren@1.00",
          "33 trackVolume:1.00", "34 state 2", "63 once:gameoverjailbar@1.00", "119 state 3", "120 state 2",
          "181 state 4", "182 state 5", "308 state 6", "309 stop:gameoverjailsiren", "309 trackVolume:0.00",
          "309 state 7", "371 trackVolume:0.00", "371 stopMusicNow", "371 state 0"}},
        // An unknown kind, or one in the wrong case, is the jail.
        {"jail", InterfaceGameOver::kJail, 2, true, {}},
        {"Bogus", InterfaceGameOver::kJail, 2, true, {}},
        {"KILLED", InterfaceGameOver::kKilled, 2, true,
         {"0 trackVolume:0.00", "0 state 1", "32 stopMusicNow", "33 music:2", "33 trackVolume:1.00", "34 state 2",
          "94 once:gameoverkilled@1.00", "107 state 3", "108 state 5", "233 state 6", "234 stop:gameoverjailsiren",
          "234 trackVolume:0.00", "234 state 7", "296 trackVolume:0.00", "296 stopMusicNow", "296 state 0"}},
        {"DEAD", InterfaceGameOver::kDead, 2, true,
         {"0 trackVolume:0.00", "0 state 1", "32 stopMusicNow", "33 music:2", "33 trackVolume:1.00", "34 state 2",
          "94 state 3", "95 state 5", "220 state 6", "221 stop:gameoverjailsiren", "221 trackVolume:0.00",
          "221 state 7", "283 trackVolume:0.00", "283 stopMusicNow", "283 state 0"}},
        {"END", InterfaceGameOver::kEnd, 1, false,
         {"0 state 1", "1 state 5", "245 state 6", "246 stop:gameoverjailsiren", "246 trackVolume:0.00",
          "246 state 7", "308 state 0"}},
        {"ENDTUTORIAL", InterfaceGameOver::kEndTutorial, 2, false,
         {"0 state 1", "1 state 5", "124 state 6", "125 stop:gameoverjailsiren", "125 trackVolume:0.00",
          "125 state 7", "186 trackVolume:0.00", "186 stopMusicNow", "186 state 0"}},
    };
    Timeline jail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        showYard();
        ASSERT_EQ(flow->renderMode(), 1);
        gameOver()->start(c.kind);
        EXPECT_EQ(gameOver()->type(), c.type);
        EXPECT_EQ(flow->renderMode(), c.renderModeAtStart);
        EXPECT_TRUE(gameOver()->active());
        EXPECT_EQ(gameOver()->blurTiming().animating, c.blur);
        EXPECT_EQ(engine->userInteraction(), 0);
        gameOver()->unload();
        flow->setRenderMode(1);

        const Timeline got = drive(c.kind, true);
        if (std::string(c.kind) == "JAIL") jail = got;
        EXPECT_EQ(got, c.expected.empty() ? jail : c.expected);

        // The way back: the main menu, with the credits only after "END".
        finishToMenu();
        EXPECT_EQ(flow->sceneName(), GameEngine_Menu::sceneMainMenu());
        EXPECT_EQ(flow->variableValueString("tobecontinuedcredits"), c.type == InterfaceGameOver::kEnd ? "1" : "0");
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(engine->viewWithIdent(InterfaceGameOver::kViewIdent), nullptr);
        EXPECT_TRUE(letters().empty());
        flow->resetGameState();
    }
}

// The title step of each kind: the black layer's rectangle and time d, the
// letters' delays, their start at scale 20 and alpha 0, the layer's alpha
// byte as it darkens.
TEST_F(GameOver, TheTitleComesLetterByLetterOverTheBlackLayer) {
    writePictures();
    writeMenu({{"GameOver", title16}, {"ToBeContinued", "TO BE"}, {"TutorialEnd", "DONE"}});
    const struct Case {
        const char* kind;
        CGRect overlay;
        float d;
        size_t letters;
    } cases[] = {
        // A 28-point line is 33 pixels here, two of the 31 string rows: the
        // 16th letter finds no room and is left out, the 17th is never made.
        {"DEAD", {{39, 33}, {402, 256}}, 2.0f, 15},
        {"END", {{0, 0}, {480, 320}}, 4.0f, 5},
        {"ENDTUTORIAL", {{0, 0}, {480, 320}}, 2.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        showYard();
        gameOver()->start(c.kind);
        for (int i = 0; i < 300 && gameOver()->state() != 3 && gameOver()->state() != 5; ++i) run(1);
        if (gameOver()->state() == 3) gameOver()->skip();
        ASSERT_EQ(gameOver()->state(), 5u);
        const CGRect r = gameOver()->overlayRect();
        EXPECT_EQ(r.origin.x, c.overlay.origin.x);
        EXPECT_EQ(r.origin.y, c.overlay.origin.y);
        EXPECT_EQ(r.size.width, c.overlay.size.width);
        EXPECT_EQ(r.size.height, c.overlay.size.height);
        EXPECT_FLOAT_EQ(gameOver()->overlayTiming().duration, 1 / c.d);
        const std::vector<TEString*> row = letters();
        ASSERT_EQ(row.size(), c.letters);
        EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(InterfaceGameOver::kFirstLetterIdent + 16), nullptr);
        float total = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            TEString* s = row[i];
            EXPECT_EQ(s->ident(), InterfaceGameOver::kFirstLetterIdent + static_cast<int>(i));
            EXPECT_EQ(s->fontSize(), 28);
            EXPECT_EQ(s->boxWidth(), 398);
            EXPECT_EQ(s->anchor(), 1);
            EXPECT_FALSE(s->renderShadow());
            EXPECT_FALSE(s->renderOutline());
            EXPECT_TRUE(s->hidden()) << "until its delay has passed";
            EXPECT_EQ(s->alphaField(), 0);
            EXPECT_EQ(s->scale().x, 20);
            // The title kinds reach their title within a frame, whose step
            // the delays have already taken.
            const float t = std::max(c.d - 1, 0.0f) + 0.1f * static_cast<float>(i);
            EXPECT_LE(s->alphaAnimation().delay, t + 1e-5f);
            EXPECT_GT(s->alphaAnimation().delay, t - 0.05f);
            EXPECT_NEAR(s->alphaAnimation().delay - row[0]->alphaAnimation().delay, 0.1f * static_cast<float>(i),
                        1e-5);
            EXPECT_EQ(s->scaleAnimation().delay, s->alphaAnimation().delay);
            EXPECT_FLOAT_EQ(s->alphaAnimation().duration, 2.5f);
            EXPECT_EQ(s->alphaAnimation().timing, 3);
            EXPECT_EQ(s->position().y, 161);
            total += s->actualStringSize().width;
        }
        // One row centred on x 240, each letter's centre half its width on.
        float x = 240 - total / 2;
        for (TEString* s : row) {
            EXPECT_FLOAT_EQ(s->position().x, x + s->actualStringSize().width / 2);
            x += s->actualStringSize().width;
        }
        // The black layer's alpha is its value times 255, truncated.
        run(30);
        const float v = gameOver()->overlayTiming().value.x;
        EXPECT_GT(v, 0);
        EXPECT_EQ(gameOver()->overlayAlpha(), static_cast<int>(v * 255));
        // Once the title is shown every letter is there at full size.
        for (int i = 0; i < 400 && gameOver()->state() == 5; ++i) run(1);
        ASSERT_EQ(gameOver()->state(), 6u);
        EXPECT_EQ(gameOver()->overlayAlpha(), 255);
        for (TEString* s : row) {
            EXPECT_FALSE(s->hidden());
            EXPECT_EQ(s->alphaField(), 1);
            EXPECT_EQ(s->scale().x, 1);
        }
        gameOver()->unload();
        flow->resetGameState();
    }
}

// Nothing moves the sequence on past a picture or the title but a tap: no
// view other than the tap area, and no time.
TEST_F(GameOver, EachWaitLastsUntilATapOnTheTapArea) {
    writePictures();
    showYard();
    gameOver()->start("JAIL");
    TEView* area = engine->viewWithIdent(InterfaceGameOver::kViewIdent);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->anchor(), 8);
    EXPECT_EQ(area->size().width, GameEngine::screenWidth());
    EXPECT_EQ(area->size().height, GameEngine::screenHeight());
    EXPECT_TRUE(area->noTexture());
    EXPECT_TRUE(area->rollover() && area->enabled() && !area->hidden());
    EXPECT_EQ(area->soundViewTouchUpInside(), 0);
    Ref<TEView> other = makeRef<TEView>();
    other->setIdent(8);
    for (uint32_t waiting : {3u, 4u, 6u}) {
        SCOPED_TRACE(waiting);
        for (int i = 0; i < 400 && gameOver()->state() != waiting; ++i) run(1);
        ASSERT_EQ(gameOver()->state(), waiting);
        run(600);
        now([&] { gameOver()->viewTouchUpInside(other.get()); });
        EXPECT_EQ(gameOver()->state(), waiting);
        tap();
        EXPECT_NE(gameOver()->state(), waiting);
    }
    EXPECT_EQ(gameOver()->state(), 7u);
    finishToMenu();
    EXPECT_EQ(flow->sceneName(), GameEngine_Menu::sceneMainMenu());
}

// "KILLED" and "DEAD" leave the game-over music playing as it is, with the
// positions of the other tracks.
TEST_F(GameOver, TheGameOverMusicAlreadyPlayingGoesOnUntouched) {
    writePictures();
    for (const char* kind : {"KILLED", "DEAD"}) {
        SCOPED_TRACE(kind);
        showYard();
        sounds->startMusic(2);
        ASSERT_TRUE(sounds->isCurrentMusic(2));
        const Timeline got = drive(kind, true);
        EXPECT_FALSE(gameOver()->startsMusic());
        // Up to the fade to black, which lowers the track, nothing touches
        // the music; the main menu's own music comes after.
        Timeline untilFade;
        for (const std::string& e : got) {
            untilFade.push_back(e);
            if (e.find("state 7") != std::string::npos) break;
        }
        for (const std::string& e : untilFade) {
            EXPECT_EQ(e.find("music:"), std::string::npos) << e;
            EXPECT_EQ(e.find("stopMusicNow"), std::string::npos) << e;
            EXPECT_EQ(e.find("trackVolume:1"), std::string::npos) << e;
        }
        ASSERT_GE(untilFade.size(), 2u);
        EXPECT_NE(untilFade[untilFade.size() - 2].find("trackVolume:0.00"), std::string::npos);
        finishToMenu();
        flow->resetGameState();
    }
}

// A picture that is missing, or lacks "Screen1", waits its fade time and then
// the sequence goes on as usual; a start halfway through a run begins afresh
// and nothing of the earlier run comes back.
TEST_F(GameOver, MissingPicturesAndRestartsStillReachTheMainMenu) {
    Scene noScreen1;
    noScreen1.meshes = {Mesh{"Frame"}, Mesh{"Screen2"}};
    writeScene("GameOverKilled", noScreen1);  // "GameOverRIP" does not exist
    const struct Case {
        const char* kind;
        Timeline expected;
    } cases[] = {
        // No picture at all: the same steps as with one, the fade's second
        // standing in for the fade.
        {"DEAD", {"0 trackVolume:0.00", "0 state 1", "32 stopMusicNow", "33 music:2", "33 trackVolume:1.00",
                  "34 state 2", "93 state 3", "94 state 5", "219 state 6", "220 stop:gameoverjailsiren",
                  "220 trackVolume:0.00", "220 state 7", "282 trackVolume:0.00", "282 stopMusicNow",
                  "282 state 0"}},
        // No "Screen1": its second, then the tap shows "Screen2".
        {"KILLED", {"0 state 1", "34 state 2", "93 state 3", "94 state 2", "155 state 4", "156 state 5",
                    "282 state 6", "283 state 7", "345 state 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        showYard();
        const Timeline got = drive(c.kind, true);
        if (std::string(c.kind) == "DEAD") {
            EXPECT_EQ(got, c.expected);
        }
        // The same steps, whatever the music did before.
        std::vector<std::string> states;
        for (const std::string& e : got)
            if (e.find("state") != std::string::npos) states.push_back(e);
        std::vector<std::string> want;
        for (const std::string& e : c.expected)
            if (e.find("state") != std::string::npos) want.push_back(e);
        EXPECT_EQ(states, want);
        finishToMenu();
        EXPECT_EQ(flow->sceneName(), GameEngine_Menu::sceneMainMenu());
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }

    // Started again while the picture fades in, while its animation plays,
    // and in the fade to black.
    writePictures();
    const struct Moment {
        const char* name;
        uint32_t state;
        bool animating;  // "Screen1" plays "animation"
    } moments[] = {{"fading in", 2, false}, {"animating", 2, true}, {"fading out", 7, false}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        showYard();
        gameOver()->start("JAIL");
        auto reached = [&] {
            if (gameOver()->state() != m.state) return false;
            if (!m.animating) return true;
            TERenderMesh* s1 = gameOver()->screen1();
            return s1 && s1->currentMeshAnim() && s1->currentMeshAnim() == s1->meshAnimForKey("animation");
        };
        for (int i = 0; i < 400 && !reached(); ++i) {
            run(1);
            tap();
        }
        ASSERT_TRUE(reached());
        now([&] { gameOver()->start("END"); });
        EXPECT_EQ(gameOver()->state(), 1u);
        run(1);
        EXPECT_EQ(gameOver()->state(), 5u);
        EXPECT_EQ(gameOver()->scene(), nullptr);
        // The earlier run's bar sound, picture steps, animation end and fade
        // end do nothing: the title stays in its step.
        const size_t before = calls.size();
        for (int i = 0; i < 120; ++i) {
            run(1);
            ASSERT_EQ(gameOver()->state(), 5u) << i;
        }
        for (size_t i = before; i < calls.size(); ++i) EXPECT_NE(calls[i], "once:gameoverjailbar@1.00");
        EXPECT_EQ(flow->sceneName(), "Yard");
        EXPECT_TRUE(gameOver()->active());
        for (int i = 0; i < 600 && gameOver()->active(); ++i) {
            run(1);
            tap();
        }
        finishToMenu();
        EXPECT_EQ(flow->sceneName(), GameEngine_Menu::sceneMainMenu());
        EXPECT_EQ(flow->variableValueString("tobecontinuedcredits"), "1");
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }
}

// The black layer: a strip of four vertices over the layer's rectangle, in
// black at the truncated alpha, then the colour back to opaque white; none
// while the layer is clear.
TEST_F(GameOver, TheBlackLayerIsOneQuadInItsAlpha) {
    showYard();
    gameOver()->start("END");
    gl.clear();
    gameOver()->render();
    EXPECT_EQ(gl.count("DrawArrays"), 0) << gl.text();
    run(61);
    const int a = gameOver()->overlayAlpha();
    ASSERT_GT(a, 0);
    gl.clear();
    gameOver()->render();
    const std::string text = gl.text();
    EXPECT_NE(text.find("Color4ub(0, 0, 0, " + std::to_string(a) + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("DrawArrays(GL_TRIANGLE_STRIP, 0, 4)"), std::string::npos) << text;
    EXPECT_NE(text.rfind("Color4ub(255, 255, 255, 255)"), std::string::npos) << text;
}

// Titles are content: whatever their bytes, at most 16 letters, each one
// character of the text.
TEST_F(GameOver, AnyTitleGivesAtMostSixteenLetters) {
    const struct Case {
        const char* name;
        std::string title;
        std::vector<std::string> expected;
    } cases[] = {
        {"17 characters", title16,
         {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P"}},
        {"accented", "ÉTÉ", {"É", "T", "É"}},
        {"combining marks", "E\xCC\x81T", {"E", "\xCC\x81", "T"}},
        {"invalid bytes", "A\xFF\xC3", {"A", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
        {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80Z",
         {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "Z"}},
        {"four bytes", "\xF0\x9F\x98\x80!", {"\xF0\x9F\x98\x80", "!"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InterfaceGameOver::splitCharacters(c.title, 16), c.expected);
    }
    // A cut sequence at the very end reads nothing past the text.
    const std::string cut = "AB\xE2\x82";
    EXPECT_EQ(InterfaceGameOver::splitCharacters(std::string_view(cut.data(), 3), 16),
              (std::vector<std::string>{"A", "B", "\xEF\xBF\xBD"}));

    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += "e\xCC\x81";
    writeMenu({{"TutorialEnd", thousand}});
    showYard();
    gameOver()->start("ENDTUTORIAL");
    run(2);
    ASSERT_EQ(gameOver()->state(), 5u);
    ASSERT_EQ(letters().size(), 15u) << "two rows each";
    EXPECT_EQ(letters()[1]->string(), "\xCC\x81");
    EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(InterfaceGameOver::kFirstLetterIdent + 16), nullptr);
}

// With every string in use no letter can be made: the title step is the
// black layer alone and still lasts d + 0.1 s.
TEST_F(GameOver, WithEveryStringInUseTheTitleStepKeepsItsTime) {
    showYard();
    TileStringEngine* strings = TileStringEngine::getInstance();
    int ident = 200;
    while (strings->arrayOfString().size() < TileStringEngine::kMaxStrings)
        ASSERT_NE(strings->allocStringUsingPreRenderedFont(ident++), nullptr);
    gameOver()->start("ENDTUTORIAL");
    run(1);
    ASSERT_EQ(gameOver()->state(), 5u);
    EXPECT_TRUE(letters().empty());
    // Game time from the title's frame until it is shown.
    double seconds = 0;
    int frames = 0;
    while (gameOver()->state() == 5 && frames < 400) {
        run(1);
        ++frames;
        seconds += GameEngine::deltaTime();
    }
    EXPECT_EQ(gameOver()->state(), 6u);
    EXPECT_EQ(frames, 125);
    EXPECT_NEAR(seconds, 2.1, 1.0 / 60);
    gameOver()->unload();
    for (int i = 200; i < ident; ++i) strings->releaseString(i);
}

}  // namespace
