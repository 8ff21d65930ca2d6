// Subtitles over movies: which actions of the scene named like the movie are
// subtitles and when, the label the flow controller lays over the movie, the
// clock that follows the player or runs on its own, the fades, the pause for
// the background, and the label going with the movie however it ends.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/GameEngine_Localization.h"
#include "platform/AudioDevice.h"
#include "platform/MovieAudio.h"
#include "platform/MoviePlayer.h"
#include "scene/TEAction.h"
#include "scene/TEZone.h"
#include "tests/game/FlowControllerRig.h"
#include "tests/platform/MovieTestFiles.h"

namespace {

using flow_test::FlowRig;
using scene_test::ActionSpec;
using scene_test::LineSpec;
using scene_test::SceneSpec;
using scene_test::ZoneSpec;
using Window = GameEngine_Menu::MovieSubtitleWindow;

// A subtitle: its action ident, "TIME" and text (no text: no dialogue line).
struct Sub {
    std::string ident;
    // Absent means an action without any condition, while an empty string still gives the
    // condition "TIME=" with nothing after it. The window test has a case for each.
    std::optional<std::string> time;
    std::optional<std::string> text;
};

// A bundle with the subtitle scene "Clip" (two zones: the first holds the
// first `split` subtitles) and, when the test movies exist, the movies
// "Clip" and "Bare" (no scene of that name).
class SubtitleBundle {
public:
    // Subtitles with an index below the split go to the first zone, the others to the second. With
    // kSubs and a split of 3, A, Never and B are in "First" and NoLine, C and Bad in "Second", so
    // a full scan has to cross from one zone to the next.
    SubtitleBundle(const std::vector<Sub>& subs, size_t split) {
        SceneSpec spec;
        ZoneSpec first, second;
        first.ident = "First";
        first.points = scene_test::rect(0, 0, 10, 10);
        first.actions.clear();
        second.ident = "Second";
        second.points = scene_test::rect(10, 0, 10, 10);
        second.actions.clear();
        PlistDict texts;
        for (size_t i = 0; i < subs.size(); ++i) {
            ZoneSpec& zone = i < split ? first : second;
            std::optional<std::string> condition;
            if (subs[i].time) condition = "TIME=" + *subs[i].time;
            std::vector<LineSpec> lines;
            if (subs[i].text) {
                lines.emplace_back();
                // The key joins zone, action and line, as in "First_A_Line1_DialogLine_Dialog". It
                // must use the zone the action really lands in, or the line would find no text.
                texts.set(zone.ident + "_" + subs[i].ident + "_Line1_DialogLine_Dialog", *subs[i].text);
            }
            zone.actions.emplace_back(subs[i].ident, condition, std::nullopt, lines);
        }
        // The zones are copied into the spec, so this has to wait until the loop has filled them.
        spec.zones = {first, second};
        dir_.write("Clip.dat", scene_test::gameDataFile(scene_test::sceneArchive(spec)));
        dir_.write("Clip-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(texts)).toBinary())));
        // The path is empty when the test movies do not exist. The scene and its texts are written
        // all the same, so tests that drive the menu without a player still run. Both movies get
        // the same bytes and differ only in whether a scene shares their name.
        const std::string movie = MovieTestFiles::get().sound;
        if (!movie.empty()) {
            std::ifstream in(movie, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            dir_.write("Clip.mp4", bytes);
            dir_.write("Bare.mp4", bytes);
        }
        platformSettings().bundlePath = dir_.path();
    }

private:
    TempDir dir_;
};

// The demo's kind of subtitles: two overlapping, a gap, and ones never shown.
const std::vector<Sub> kSubs = {
    {"A", "0.03#0.05", "first"},     {"Never", "0.10#0.10", "zero length"}, {"B", "0.04#0.07", "second\\nline"},
    {"NoLine", "0.08#0.09", {}},     {"C", "0.09#0.11", "third"},           {"Bad", "0.20#0.10", "backwards"},
};

class MovieSubtitleTest : public testing::Test {
protected:
    // Full-screen kind below 3.2: the clock runs on its own.
    void start(const std::vector<Sub>& subs = kSubs, size_t split = 3, const char* version = "3.1") {
        // The old rig goes before the bundle whose files it uses. The system version is written
        // before the new rig is built and before OS_init, because it decides which clock the
        // subtitles follow.
        rig.reset();
        bundle.reset();
        platformSettings().systemVersion = version;
        rig = std::make_unique<FlowRig>(flow_test::Content::Empty);
        bundle = std::make_unique<SubtitleBundle>(subs, split);
        Utility::OS_init();
        // The loopback device gives sound without real hardware. The watchdog test replaces this
        // object with one made with false, which leaves the player's clock at 0.
        rig->engine->setMovieAudio(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true));
        rig->engine->applicationDidBecomeActive();
    }
    void TearDown() override {
        rig.reset();
        bundle.reset();
        platformSettings().systemVersion = savedVersion_;
    }
    GameEngine_Menu& menu() { return rig->menu(); }

    // Runs the run loop's timers up to `seconds` after now.
    void runFor(double seconds) { RunLoop::main().runUntil(rig->clock, rig->clock.now() + seconds); }
    // Frames of the whole program: the timers, then the engine's frame.
    void frames(int n, double step = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            // The order is that of a running program: time moves, due timers fire, then the engine
            // draws its frame. runFor fires timers only, so the engine is not updated there.
            rig->clock.advance(step);
            RunLoop::main().runOnce();
            rig->engine->update();
        }
    }
    bool labelOverMovie() const {
        MovieLabel* label = rig->menu().movieSubtitleLabel();
        // The engine's list of views is searched for the menu's own label by identity. Without a
        // label the answer is false, whatever else lies over the movie.
        for (const Ref<Object>& v : rig->engine->movieSubviews())
            if (label && v.get() == label) return true;
        return false;
    }
    // The subtitles as the menu starts them without a player.
    void startSubtitles() {
        // The first call loads the scene and picks the first subtitle; the second makes the label
        // and the timer. With no player behind them, the subtitles run on their own clock.
        menu().moviePlayBackWillStart("Clip");
        menu().moviePlayBackDidStart();
    }
    std::string currentIdent() {
        TEAction* a = menu().movieSubtitleCurrentAction();
        return a ? a->ident() : "-";
    }

    std::unique_ptr<FlowRig> rig;
    std::unique_ptr<SubtitleBundle> bundle;
    // Read while the fixture is constructed, before start() overwrites the setting, so TearDown
    // can put it back.
    std::string savedVersion_ = platformSettings().systemVersion;
};

TEST(MovieSubtitleTime, MinutesAndSecondsBecomeSeconds) {
    // The whole part is minutes and the two decimals are seconds: 1.35 is 1 x 60 + 35 = 95, not
    // 81. The tolerance is needed because a float cannot hold most of these decimals exactly.
    const std::pair<float, float> cases[] = {{0.0f, 0}, {0.05f, 5}, {0.09f, 9}, {1.30f, 90}, {1.35f, 95}, {2.0f, 120}};
    for (auto [written, seconds] : cases)
        EXPECT_NEAR(GameEngine_Menu::convertTimeFloatToTimeInterval(written), seconds, 1e-3) << written;
}

TEST(MovieSubtitleTime, NumbersAreReadAsAFloatValueReadsThem) {
    // Leading blanks and a sign are accepted and reading stops at the first character that does
    // not fit, so "3abc" is 3 and "0x10" is 0. Text without a number, the words inf and nan, and a
    // value too large for a float all give 0.
    const std::pair<const char*, float> cases[] = {
        {"0.05", 0.05f}, {" 1.30", 1.30f}, {"-2", -2}, {"+.5", 0.5f}, {"3abc", 3}, {"1e1", 10}, {"1e", 1},
        {"abc", 0},      {"", 0},          {".", 0},   {"0x10", 0},   {"inf", 0},  {"nan", 0}, {"1e40", 0},
    };
    for (auto [text, value] : cases) EXPECT_FLOAT_EQ(GameEngine_Menu::movieFloatValue(text), value) << text;
}

TEST_F(MovieSubtitleTest, TimeWindowsAreValidOnlyWithALineAndStartBeforeEnd) {
    // T3 and T4 have an empty and a reversed window, T5 to T8 lack a complete pair of times, and
    // T9 starts below zero. T10 has a good window but no line, T11 a line but no condition. T12
    // and T13 look odd and are nevertheless valid.
    const std::vector<Sub> subs = {
        {"T1", "0.05#0.09", "x"}, {"T2", "1.30#1.35", "x"}, {"T3", "0.10#0.10", "x"}, {"T4", "0.20#0.10", "x"},
        {"T5", "0.05", "x"},      {"T6", "0.05#", "x"},      {"T7", "plain text", "x"}, {"T8", "", "x"},
        {"T9", "-0.01#0.02", "x"}, {"T10", "0.05#0.09", {}}, {"T11", {}, "x"},        {"T12", "inf#0.01", "x"},
        {"T13", "0#0.01#0.5", "x"},
    };
    // A split equal to the count puts every subtitle in the first zone, so the actions read below
    // line up with the expected values by index.
    start(subs, subs.size());
    Ref<TEScene> scene = TEScene::sceneNamed("Clip");
    ASSERT_TRUE(scene);
    const std::vector<Ref<TEAction>>& actions = scene->zones()[0]->actions();
    struct Expect {
        bool valid;
        float start = 0, end = 0;
    };
    // A non-finite start reads as 0; a third part is ignored as the split's third piece.
    const Expect expected[] = {{true, 5, 9},   {true, 90, 95}, {false}, {false}, {false}, {false}, {false},
                               {false},        {false},        {false}, {false}, {true, 0, 1},   {true, 0, 1}};
    ASSERT_EQ(actions.size(), std::size(expected));
    for (size_t i = 0; i < actions.size(); ++i) {
        Window w;
        const bool valid = menu().movieSubtitleAction(actions[i].get(), &w);
        EXPECT_EQ(valid, expected[i].valid) << actions[i]->ident();
        if (valid) {
            EXPECT_NEAR(w.start, expected[i].start, 1e-3) << actions[i]->ident();
            EXPECT_NEAR(w.end, expected[i].end, 1e-3) << actions[i]->ident();
        }
    }
    // A null action is refused, and the window pointer may be null as well.
    EXPECT_FALSE(menu().movieSubtitleAction(nullptr, nullptr));
    // This test loaded the scene itself and not through the menu, so it also has to unload it.
    scene->unload();
}

TEST_F(MovieSubtitleTest, ThePlaybackTimeChoosesTheFirstWindowHoldingItAndTheNextFollowsScanOrder) {
    start();
    menu().moviePlayBackWillStart("Clip");
    ASSERT_TRUE(menu().movieSubtitleScene());
    // Both ends of a window belong to it. At 4.5 and at 5 both A (3 to 5) and B (4 to 7) hold the
    // time and A wins as the first in scan order; at 5.01 only B is left. 7.5 falls in the gap
    // before C, which starts at 9.
    const std::pair<double, const char*> choices[] = {
        {2.99, "-"}, {3, "A"}, {4.5, "A"}, {5, "A"}, {5.01, "B"}, {7, "B"}, {7.5, "-"}, {9, "C"}, {11, "C"}, {12, "-"},
    };
    for (auto [t, ident] : choices) {
        // The window starts with values that no subtitle has, so the check for -1 proves that the
        // call resets it when nothing matches.
        Window w{7, 7};
        TEAction* a = menu().movieSubtitleActionFromPlaybackTime(t, &w);
        EXPECT_EQ(a ? a->ident() : "-", ident) << t;
        if (!a) EXPECT_TRUE(w.start == -1 && w.end == -1) << t;
        else EXPECT_TRUE(w.start <= t && t <= w.end) << t;
    }
    std::vector<std::string> order;
    Window w;
    // Null asks for the first valid action, and each result is passed back to get the next. Never,
    // NoLine and Bad are stepped over, and after C the call returns null and sets the window to
    // -1.
    for (TEAction* a = menu().movieSubtitleNextActionFromCurrentAction(nullptr, &w); a;
         a = menu().movieSubtitleNextActionFromCurrentAction(a, &w))
        order.push_back(a->ident());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(w.start == -1 && w.end == -1);
    menu().moviePlayBackDidFinish();
}

TEST_F(MovieSubtitleTest, TheLabelIsLaidOutForTheLandscapePictureAndTheClockStartsHalfASecondLate) {
    start();
    menu().moviePlayBackWillStart("Clip");
    // The first subtitle is current before playback starts, so its window from 3 to 5 seconds is
    // ready when the first tick comes.
    EXPECT_EQ(currentIdent(), "A");
    EXPECT_NEAR(menu().movieSubtitleWindow().start, 3, 1e-4);
    EXPECT_FALSE(menu().movieSubtitleLabel()) << "no label before playback";
    const double started = rig->clock.now();
    menu().moviePlayBackDidStart();

    MovieLabel* label = menu().movieSubtitleLabel();
    ASSERT_TRUE(label);
    // The label is turned by a quarter, so its width runs along the view's y axis. Centred at half
    // of screenWidth and 80 shorter than it, it leaves 40 points free at either end.
    EXPECT_EQ(label->frame().size.width, GameEngine::screenWidth() - 80);
    EXPECT_EQ(label->frame().size.height, 120);
    EXPECT_NEAR(label->transform().angle(), M_PI / 2, 1e-6);
    EXPECT_EQ(label->center().x, 40);
    EXPECT_EQ(label->center().y, GameEngine::screenWidth() / 2);
    EXPECT_EQ(label->fontName(), "MarkerFelt-Thin");
    EXPECT_EQ(label->fontSize(), 20);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(label->numberOfLines(), 3);
    EXPECT_EQ(label->textColor(), RGBAColor::white());
    EXPECT_EQ(label->shadowColor(), RGBAColor::black());
    EXPECT_EQ(label->shadowOffset().width, 1);
    EXPECT_EQ(label->shadowOffset().height, 1);
    EXPECT_FALSE(label->hasBackgroundColor());
    EXPECT_FALSE(label->isOpaque());
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // The label starts empty and invisible; the text is set by the tick that first finds the clock
    // inside a window.
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->alpha(), 0);

    RunLoop::Timer* timer = menu().movieSubtitleTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.1);
    // The clock value is written by the ticks, so it still reads 0 here although the start time
    // already lies half a second ahead. The first tick, 0.1 s later, gives 0.1 - 0.5 = -0.4.
    EXPECT_EQ(menu().movieSubtitleClock(), 0);
    EXPECT_DOUBLE_EQ(started - menu().movieSubtitleStartTime(), -0.5) << "the clock reads -0.5 s at the start";
    runFor(0.1);
    EXPECT_NEAR(menu().movieSubtitleClock(), -0.4, 1e-9);
}

TEST_F(MovieSubtitleTest, OnItsOwnTheClockTakesTheSubtitlesOneAfterTheOther) {
    start();
    startSubtitles();
    MovieLabel* label = menu().movieSubtitleLabel();
    ASSERT_TRUE(label);
    // Every tick: the clock, the current subtitle, the text and the alpha aimed at.
    struct Tick {
        double clock;
        std::string ident, text;
        // alpha() is the value a fade is heading for and changes at once; presentationAlpha(),
        // used in the fade test, is what is visible at the moment.
        float target;
    };
    std::vector<Tick> ticks;
    // 130 ticks of 0.1 s make 13 s, which takes the clock to about 12.5, past the end of C at 11
    // and the last time looked up, 12.0.
    for (int i = 0; i < 130; ++i) {
        runFor(0.1);
        ticks.push_back({menu().movieSubtitleClock(), currentIdent(), label->text(), label->alpha()});
    }
    auto at = [&](double clock) -> const Tick& {
        // Summed steps of 0.1 are not exact, so a tick is matched within 0.01. If none fits, the
        // failure is recorded and the first tick returned, since the lambda must give a reference
        // to something.
        for (const Tick& t : ticks)
            if (std::fabs(t.clock - clock) < 0.01) return t;
        ADD_FAILURE() << "no tick at " << clock;
        return ticks.front();
    };
    // The first tick with that subtitle current.
    auto firstWith = [&](const std::string& ident, size_t from) -> size_t {
        for (size_t i = from; i < ticks.size(); ++i)
            if (ticks[i].ident == ident) return i;
        ADD_FAILURE() << "never " << ident;
        return ticks.size() - 1;
    };
    struct Expect {
        double clock;
        const char *ident, *text;
        float target;
    };
    // The current subtitle changes when a window ends, not when the next begins: at 8.9 C is
    // already current while the label, now dark, still holds B's text. The table's backslash and n
    // have become a real line break by then.
    const Expect shown[] = {
        {2.9, "A", "", 0},           {3.1, "A", "first", 1},      {4.9, "A", "first", 1},  // B overlaps: A holds
        {6.9, "B", "second\nline", 1}, {8.9, "C", "second\nline", 0},                      // the gap keeps the text
        {9.1, "C", "third", 1},      {12.0, "-", "third", 0},
    };
    for (const Expect& e : shown) {
        const Tick& t = at(e.clock);
        EXPECT_EQ(t.ident, e.ident) << e.clock;
        EXPECT_EQ(t.text, e.text) << e.clock;
        EXPECT_EQ(t.target, e.target) << e.clock;
    }
    // Passing a window's end moves on to the next and is dark for that tick.
    size_t from = 0;
    for (const char* ident : {"B", "C", "-"}) {
        // Each search begins where the previous one ended, so the subtitles have to come in this
        // order. An index of 0 is ruled out because the tick before it is read below.
        const size_t i = firstWith(ident, from);
        ASSERT_GT(i, 0u);
        EXPECT_EQ(ticks[i].target, 0) << ident;
        EXPECT_EQ(ticks[i].text, ticks[i - 1].text) << ident;
        from = i;
    }
    // A's window ends at 5, and rounding decides whether the tick at 5.0 or the one at 5.1 is the
    // first past it. The middle value with a margin of 0.06 accepts either; the ends at 7 and 11
    // are treated alike.
    EXPECT_NEAR(ticks[firstWith("B", 0)].clock, 5.05, 0.06);
    EXPECT_NEAR(ticks[firstWith("C", 0)].clock, 7.05, 0.06);
    EXPECT_NEAR(ticks[firstWith("-", 0)].clock, 11.05, 0.06);
    // B's window has been open since 4, so the dark tick of the change is followed at once by a
    // tick that shows it.
    EXPECT_EQ(ticks[firstWith("B", 0) + 1].target, 1);
}

TEST_F(MovieSubtitleTest, FadesTakeAFifthOfASecondInAndTwoFifthsOut) {
    start({{"A", "0.00#0.01", "x"}}, 1);
    // Taken before the subtitles start, so the clock reads 0 at t0 + 0.5 and the window of 0 to 1
    // second closes at t0 + 1.5.
    const double t0 = rig->clock.now();
    startSubtitles();
    MovieLabel* label = menu().movieSubtitleLabel();
    ASSERT_TRUE(label);
    auto until = [&](double t) { RunLoop::main().runUntil(rig->clock, t0 + t); };
    // The clock reaches 0 at the fifth tick.
    until(0.45);
    EXPECT_EQ(label->alpha(), 0);
    until(0.55);
    ASSERT_EQ(label->alpha(), 1);
    until(0.6);
    // The fade began with the tick at 0.5, so at 0.6 half of its 0.2 s has passed and at 0.7 it is
    // complete.
    EXPECT_NEAR(label->presentationAlpha(), 0.5, 1e-3);
    until(0.7);
    EXPECT_NEAR(label->presentationAlpha(), 1, 1e-6);
    // The tick after the window's end starts the fade out.
    double fadeOut = 0;
    for (int k = 8; k < 30 && !fadeOut; ++k) {
        // The extra millisecond makes sure the tick due at that tenth has fired; it is taken off
        // again below to recover the time of the tick. The loop ends at the first tick that aims
        // at 0.
        until(k * 0.1 + 0.001);
        if (label->alpha() == 0) fadeOut = rig->clock.now() - 0.001;
    }
    ASSERT_GT(fadeOut, 0);
    EXPECT_NEAR(fadeOut - t0, 1.55, 0.06);
    RunLoop::main().runUntil(rig->clock, fadeOut + 0.1);
    // Going out takes 0.4 s: after 0.1 a quarter is gone, leaving 0.75, and after 0.3 a quarter is
    // left.
    EXPECT_NEAR(label->presentationAlpha(), 0.75, 1e-3);
    RunLoop::main().runUntil(rig->clock, fadeOut + 0.3);
    EXPECT_NEAR(label->presentationAlpha(), 0.25, 1e-3);
    RunLoop::main().runUntil(rig->clock, fadeOut + 0.41);
    EXPECT_EQ(label->presentationAlpha(), 0);
}

TEST_F(MovieSubtitleTest, AwayFromTheAppTheClockStopsAndComesBackOneSecondBehind) {
    start();
    startSubtitles();
    runFor(3.0);
    const double before = menu().movieSubtitleClock();
    rig->engine->applicationWillResignActive();
    const double frozen = menu().movieSubtitleClock();
    // The clock may be brought up to the moment of leaving, which is at most one tick of 0.1 s
    // after the last value.
    EXPECT_NEAR(frozen, before, 0.1);
    runFor(30.0);  // no tick changes anything while away
    EXPECT_EQ(menu().movieSubtitleClock(), frozen);
    rig->engine->applicationDidBecomeActive();
    // The start time is moved and the clock follows from it. If it stopped at 2.5, it goes on from
    // 1.5 whatever the length of the absence, so the last second of subtitles comes again.
    EXPECT_NEAR(rig->clock.now() - menu().movieSubtitleStartTime(), frozen - 1.0, 1e-9);
    runFor(0.1);
    // The margin is one tick, because the timer need not fire exactly 0.1 s after the return.
    EXPECT_NEAR(menu().movieSubtitleClock(), frozen - 1.0 + 0.1, 0.101);
}

TEST_F(MovieSubtitleTest, WithoutAValidSubtitleOrASceneNothingIsShown) {
    // Two subtitles that fail for different reasons: one has a line but an empty window, the other
    // a good window but no line.
    start({{"Never", "0.10#0.10", "x"}, {"NoLine", "0.01#0.02", {}}}, 2);
    menu().moviePlayBackWillStart("Clip");
    EXPECT_FALSE(menu().movieSubtitleScene()) << "no valid subtitle: the scene goes again";
    // Playback starts even when the scene was dropped, so this call has to cope with having no
    // subtitles and must make neither label nor timer.
    menu().moviePlayBackDidStart();
    EXPECT_FALSE(menu().movieSubtitleLabel());
    EXPECT_FALSE(menu().movieSubtitleTimer());
    menu().moviePlayBackWillStart("NoSuchScene");
    EXPECT_FALSE(menu().movieSubtitleScene());
    // The hooks without subtitles leave the start time alone.
    const double start = menu().movieSubtitleStartTime();
    rig->engine->applicationWillResignActive();
    rig->engine->applicationDidBecomeActive();
    EXPECT_EQ(menu().movieSubtitleStartTime(), start);
}

// ---- With the player: the label over the movie, and gone however it ends.

class MovieSubtitlePlayerTest : public MovieSubtitleTest {
protected:
    void SetUp() override { REQUIRE_TEST_MOVIES(); }
    void play(const std::string& name, bool skip) {
        rig->engine->playMovie(name, skip, nullptr, nullptr);
        // The start time is negative until playback has begun. Ten frames are allowed for that,
        // and the assertion then fails instead of the loop waiting for ever.
        for (int i = 0; i < 10 && rig->engine->movieStartTime() < 0; ++i) frames(1);
        ASSERT_GT(rig->engine->movieStartTime(), 0);
    }
    // The subtitle state is clear and nothing lies over the movie.
    void expectCleared() {
        EXPECT_FALSE(menu().movieSubtitleLabel());
        EXPECT_FALSE(menu().movieSubtitleTimer());
        EXPECT_FALSE(menu().movieSubtitleScene());
        EXPECT_FALSE(menu().movieSubtitleCurrentAction());
        // A window of -1 to -1 is the mark for no subtitle, since 0 would be a valid start. The
        // check covers both sides: the menu's own state and the engine's list of views over the
        // movie.
        EXPECT_EQ(menu().movieSubtitleWindow().start, -1);
        EXPECT_EQ(menu().movieSubtitleWindow().end, -1);
        EXPECT_TRUE(rig->engine->movieSubviews().empty());
    }
    // The windows follow each other directly, 0 to 1 and 1 to 2 seconds, so a subtitle is due from
    // the very start of the movie.
    const std::vector<Sub> kEarly = {{"A", "0.00#0.01", "one"}, {"B", "0.01#0.02", "two"}};
};

TEST_F(MovieSubtitlePlayerTest, TheReportedPlaybackTimeDrivesTheChoice) {
    // Version 4.1 has the player report its time, unlike the 3.1 that start() uses by default,
    // where the clock runs on its own.
    start(kEarly, 2, "4.1");
    play("Clip", false);
    ASSERT_TRUE(labelOverMovie());
    frames(24);  // 0.4 s in
    MovieLabel* label = menu().movieSubtitleLabel();
    EXPECT_EQ(label->text(), "one");
    EXPECT_EQ(label->alpha(), 1);
    EXPECT_NEAR(menu().movieSubtitleClock(), rig->engine->movieCurrentPlaybackTime(), 0.1);
    // A paused player holds its time: the subtitle stays, where a clock of
    // its own would have moved on.
    rig->engine->moviePlayer()->pause();
    // 120 frames are two seconds, longer than A's window of one. Together with the last check this
    // shows that the held subtitle follows the player's time and not the time that has passed.
    frames(120);
    EXPECT_EQ(label->text(), "one");
    EXPECT_EQ(label->alpha(), 1);
    EXPECT_EQ(currentIdent(), "A");
    EXPECT_GT(rig->clock.now() - menu().movieSubtitleStartTime(), 1.0) << "a clock of its own is past A";
}

TEST_F(MovieSubtitlePlayerTest, TheLabelGoesAtTheEndAtASkipAndForANewMovie) {
    auto atEnd = [this] {
        // The player disappears when the movie ends. 600 frames, ten seconds, are the limit, so a
        // movie that does not end fails the checks after it instead of hanging the test.
        for (int i = 0; i < 600 && rig->engine->moviePlayer(); ++i) frames(1);
    };
    for (const char* version : {"4.1", "3.1"}) {
        SCOPED_TRACE(version);
        start(kEarly, 2, version);

        play("Clip", false);
        ASSERT_TRUE(labelOverMovie());
        atEnd();
        expectCleared();

        if (std::string(version) == "4.1") {
            play("Clip", true);
            frames(6);
            ASSERT_TRUE(labelOverMovie());
            rig->engine->viewDidDoubleTap(nullptr);
            EXPECT_FALSE(rig->engine->moviePlayer()) << "skipped";
            expectCleared();
        }

        // A new movie clears the old subtitles before its own start.
        play("Clip", false);
        // Holding a reference keeps the old label alive, so the new one cannot be given the same
        // address and the comparison of pointers below means something.
        Ref<MovieLabel> old(menu().movieSubtitleLabel());
        ASSERT_TRUE(old);
        rig->engine->playMovie("Clip", false, nullptr, nullptr);
        // Checked before any frame runs: the old label and timer go inside the call to playMovie,
        // not when the new movie begins to play.
        EXPECT_FALSE(menu().movieSubtitleLabel());
        EXPECT_FALSE(menu().movieSubtitleTimer());
        frames(10);
        ASSERT_TRUE(menu().movieSubtitleLabel());
        EXPECT_NE(menu().movieSubtitleLabel(), old.get());
        for (const Ref<Object>& v : rig->engine->movieSubviews()) EXPECT_NE(v.get(), old.get());
        old = nullptr;

        // A movie without a subtitle scene plays bare.
        rig->engine->playMovie("Bare", false, nullptr, nullptr);
        frames(30);
        // The movie must still be playing after half a second, or the cleared state would prove
        // only that it had ended.
        ASSERT_TRUE(rig->engine->moviePlayer());
        expectCleared();
        atEnd();
        rig.reset();
        bundle.reset();
    }
}

TEST_F(MovieSubtitlePlayerTest, TheWatchdogsStopTakesTheLabelToo) {
    start(kEarly, 2, "4.1");
    // A sound nobody hears: the player's clock stays at 0.
    rig->engine->setMovieAudio(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), false));
    play("Clip", false);
    ASSERT_TRUE(labelOverMovie());
    // Steps of a quarter second give the watchdog up to 12.5 seconds of program time in 50 frames.
    // The movie cannot end by itself here, as its clock does not move.
    for (int i = 0; i < 50 && rig->engine->moviePlayer(); ++i) frames(1, 0.25);
    EXPECT_FALSE(rig->engine->moviePlayer()) << "stopped by the watchdog";
    expectCleared();
}

}  // namespace

namespace {

// The demo's subtitle scene: four subtitles in both locales, the rest never shown.
TEST(MovieSubtitleDemo, TheDemoMovieHasFourSubtitlesInEachLocale) {
    // The inner block ends the rig's life before the saved path is put back.
    const std::string saved = platformSettings().bundlePath;
    {
        flow_test::FlowRig rig(flow_test::Content::Demo);
        GameEngine_Localization* localization = GameEngine_Localization::instance();
        ASSERT_TRUE(localization);
        struct Expect {
            float start, end;
            const char *french, *english;
        };
        // The second and third windows overlap from 4 to 5 seconds and are still listed one after
        // the other. The texts hold a backslash and an n as stored in the table; the line break is
        // made only for the label.
        const Expect expected[] = {
            {0, 2, "Précédemment...", "Previously..."},
            {3, 5, "Un papier déchiré\\nsous la porte.", "A torn note\\nunder the door."},
            {4, 7, "Varer le ramasse.", "Varer picks it up."},
            {9, 11, "Cette nuit-là...", "That night..."},
        };
        for (const char* locale : {"French", "English"}) {
            SCOPED_TRACE(locale);
            // The locale is chosen before the scene is loaded for this round, so that its lines
            // are read in that language.
            localization->setLocale(locale);
            rig.menu().moviePlayBackWillStart("MoviePreviously");
            ASSERT_TRUE(rig.menu().movieSubtitleScene());
            size_t n = 0;
            Window w;
            for (TEAction* a = rig.menu().movieSubtitleNextActionFromCurrentAction(nullptr, &w); a;
                 a = rig.menu().movieSubtitleNextActionFromCurrentAction(a, &w), ++n) {
                // The bound is asserted before the index is used, so a fifth subtitle fails here;
                // one too few is caught by the count after the loop.
                ASSERT_LT(n, std::size(expected));
                EXPECT_NEAR(w.start, expected[n].start, 1e-4);
                EXPECT_NEAR(w.end, expected[n].end, 1e-4);
                EXPECT_EQ(a->dialogLines().front()->localizedDialog(),
                          std::string(locale) == "French" ? expected[n].french : expected[n].english);
            }
            EXPECT_EQ(n, std::size(expected));
            // Ends the round and lets the scene go, so the next locale starts with a fresh load.
            rig.menu().moviePlayBackDidFinish();
        }
    }
    platformSettings().bundlePath = saved;
}

}  // namespace
