// The demo's movie with its subtitles, played by the real program headless on
// the fixed-step clock: a tap on the screening room's screen plays
// "MoviePreviously", and every dumped frame is read back. The movie paints its
// frame number as a green bar two pixels longer per frame, so each dump tells
// the movie time it shows; the subtitles are the only white on it. The main
// menu plays the same movie skippable, for the double-tap skip, and a movie
// whose sound is held back never starts, for the start watchdog.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/MainMenuScript.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kFps = 15;      // the demo movie's frame rate
// The tap on the screening room's projector, once its scene change has shown it.
constexpr int kTapFrame = 40;
constexpr int kLastFrame = 280 + kTapFrame - 5;
// Where the landscape picture's bottom band starts (below the movie's bar).
constexpr int kSubtitleBandTop = 224;

// What one dumped frame shows.
struct Shown {
    int frame = 0;
    int movieFrame = -1;  // -1: no movie picture
    // The whitest pixel's weakest channel, along the bottom and above it: 255
    // for a subtitle at full alpha.
    int peak = 0, peakAbove = 0;
    int inkTop = -1, inkBottom = -1;  // rows holding subtitle ink
    double movieTime() const { return static_cast<double>(movieFrame) / kFps; }
};

Shown read(const Png& png, int frame) {
    Shown s;
    s.frame = frame;
    int bar = 0;
    bool background = false;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const uint32_t c = png.rgb(x, y);
            const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF),
                      b = static_cast<int>(c & 0xFF);
            if (std::abs(r - 40) < 24 && std::abs(g - 200) < 24 && std::abs(b - 60) < 24) ++bar;
            const int weakest = std::min({r, g, b});
            // The subtitles lie below the bar; above it the movie has its digits.
            if (y < kSubtitleBandTop) {
                s.peakAbove = std::max(s.peakAbove, weakest);
                continue;
            }
            s.peak = std::max(s.peak, weakest);
            // Subtitle ink: whitish, well above the movie's dark blue.
            if (weakest > 110) {
                if (s.inkTop < 0) s.inkTop = y;
                s.inkBottom = y;
            }
        }
    }
    // The movies' backgrounds: dark blue, or dark red for the one without subtitles.
    const uint32_t corner = png.rgb(4, 4);
    const int r = static_cast<int>(corner >> 16), g = static_cast<int>((corner >> 8) & 0xFF),
              b = static_cast<int>(corner & 0xFF);
    background = std::abs(g - 30) < 12 && ((std::abs(r - 30) < 12 && std::abs(b - 60) < 12) ||
                                           (std::abs(r - 60) < 12 && std::abs(b - 30) < 12));
    // The bar is 16 rows high and grows 2 pixels a frame.
    if (background) s.movieFrame = (bar + 16) / 32;
    return s;
}

struct MovieRun {
    std::vector<Shown> frames;
    std::string output;
};

// Runs the program to `lastFrame` with `options` and `script`, dumping and
// reading every frame from `firstDump` on.
MovieRun runAndRead(const std::string& options, const std::string& script, int firstDump, int lastFrame) {
    TempDir dir;
    dir.write("input.txt", script);
    std::string frames;
    for (int f = firstDump; f <= lastFrame; ++f) frames += (frames.empty() ? "" : ",") + std::to_string(f);
    MovieRun run;
    const int status = runProgram("--headless " + options + " --frame-step 0.05 --frames " + std::to_string(lastFrame) +
                                      " --dump-frames " + frames + " --dump-dir " + dir.file("dumps") +
                                      " --documents " + dir.file("docs") + " --script " + dir.file("input.txt"),
                                  &run.output, "LANGUAGE=fr");
    EXPECT_EQ(status, 0) << run.output;
    for (int f = firstDump; f <= lastFrame; ++f) {
        const std::string name = "dumps/" + dumpedFrameName(f);
        const Png png = readPng(dir.file(name));
        if (!png.ok) {
            ADD_FAILURE() << "no dump " << name;
            break;
        }
        run.frames.push_back(read(png, f));
    }
    return run;
}

std::string tapAt(int frame, int x, int y) {
    return std::to_string(frame) + " down 1 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " up 1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// The start is a scene change: the room is shown and takes taps from about frame 30.
MovieRun play(const std::string& osVersion, const char* orientation, int tapX) {
    std::string script = tapAt(kTapFrame, tapX, 120);
    if (orientation) script = std::string("1 orientation ") + orientation + "\n" + script;
    return runAndRead("--scene ScreeningRoom --os-version " + osVersion, script, kTapFrame + 5, kLastFrame);
}

int sceneChanges(const std::string& output, const std::string& scene) {
    int n = 0;
    const std::string line = "scene change: " + scene + "\n";
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++n;
    return n;
}

// A subtitle window in movie seconds and the lines it shows.
struct Subtitle {
    double start, end;
    int lines;
};

// The demo's four valid subtitles as each kind of player shows them: the old
// full-screen player reports no time, so the subtitles' own clock runs half
// a second behind the movie and takes them in order, the overlapping one
// after the one before.
std::vector<Subtitle> expectedSubtitles(bool fullScreenOnly) {
    const double d = fullScreenOnly ? 0.5 : 0;
    return {{0 + d, 2 + d, 1}, {3 + d, 5 + d, 2}, {5 + d, 7 + d, 1}, {9 + d, 11 + d, 1}};
}

void checkRun(const MovieRun& run, bool fullScreenOnly) {
    const std::vector<Subtitle> subs = expectedSubtitles(fullScreenOnly);
    int movieFrames = 0, lastMovieDump = -1, shownFrames = 0, rampFrames = 0;
    for (const Shown& s : run.frames) {
        if (s.movieFrame < 0) continue;
        ++movieFrames;
        // Subtitles along the bottom of the landscape picture only.
        EXPECT_LT(s.peakAbove, 235) << "frame " << s.frame;
        lastMovieDump = s.frame;
        // The picture holds frame f from f / 15 s to (f + 1) / 15 s; the
        // subtitle ticks every 0.1 s and fades in over 0.2 s, out over 0.4 s.
        const double m = s.movieTime();
        const Subtitle* inside = nullptr;
        bool settled = true;
        for (const Subtitle& sub : subs) {
            if (m >= sub.start + 0.4 && m <= sub.end - 0.1) inside = &sub;
            if ((m > sub.start - 0.1 && m < sub.start + 0.4) || (m > sub.end - 0.1 && m < sub.end + 0.65))
                settled = false;
        }
        // Between two overlapping windows on its own clock the label dips dark for a tick.
        if (fullScreenOnly && m > 5.3 && m < 6.0) settled = false;
        if (inside) {
            ++shownFrames;
            EXPECT_GE(s.peak, 235) << "frame " << s.frame << " at " << m << " s: the subtitle at full alpha";
            const int height = s.inkBottom - s.inkTop + 1;
            if (inside->lines == 1) {
                EXPECT_LT(height, 30) << "frame " << s.frame << " at " << m << " s: one line";
            } else {
                EXPECT_GT(height, 36) << "frame " << s.frame << " at " << m << " s: two lines";
            }
        } else if (settled) {
            EXPECT_LT(s.peak, 80) << "frame " << s.frame << " at " << m << " s: no subtitle";
        } else if (s.peak >= 80 && s.peak < 235) {
            ++rampFrames;
        }
    }
    // About 12 s of movie at 20 dumps a second.
    EXPECT_GT(movieFrames, 220) << run.output;
    EXPECT_GT(shownFrames, 100);
    // Each fade takes several dumps: the ramps are seen between the levels.
    EXPECT_GE(rampFrames, 8);
    // After the movie the label is gone with it: no white anywhere.
    int after = 0;
    for (const Shown& s : run.frames)
        if (s.frame > lastMovieDump) {
            ++after;
            EXPECT_LT(s.peak, 80) << "frame " << s.frame << " after the movie";
        }
    EXPECT_GT(after, 10) << "the run goes on after the movie";
}

TEST(MovieSubtitleRun, TheEmbeddablePlayerShowsEachSubtitleInItsWindow) {
    const MovieRun run = play("4.1", nullptr, 120);
    checkRun(run, false);
}

TEST(MovieSubtitleRun, TheEmbeddablePlayerInTheOtherLandscape) {
    const MovieRun run = play("4.1", "left", 120);
    checkRun(run, false);
}

TEST(MovieSubtitleRun, TheFullScreenPlayerShowsThemOnTheSubtitlesOwnClock) {
    const MovieRun run = play("3.1", nullptr, 120);
    checkRun(run, true);
}

TEST(MovieSubtitleRun, TheFullScreenPlayerInTheOtherLandscape) {
    const MovieRun run = play("3.1", "left", 120);
    checkRun(run, true);
}

TEST(MovieSubtitleRun, AMovieWithoutASubtitleSceneIsShownBare) {
    const MovieRun run = play("4.1", nullptr, 360);
    int movieFrames = 0;
    for (const Shown& s : run.frames) {
        if (s.movieFrame >= 0) ++movieFrames;
        EXPECT_LT(s.peak, 80) << "frame " << s.frame;
    }
    EXPECT_GT(movieFrames, 0) << run.output;
}

// The main menu's Previously, in its extras list, plays the same movie,
// skippable: a double tap while the first subtitle is up ends the movie, the
// label goes with it, and the menu is shown again.
TEST(MovieSubtitleRun, ADoubleTapSkipsTheMovieAndItsSubtitle) {
    const MainMenuScript previously = main_menu_script::previouslyAtTwentyFrames();
    const int kPreviously = previously.actionFrame, kDoubleTap = kPreviously + 29, kLast = kPreviously + 120;
    const std::string script = previously.lines + tapAt(kDoubleTap, 240, 160) + tapAt(kDoubleTap + 3, 240, 160);
    const MovieRun run = runAndRead("", script, kPreviously + 3, kLast);
    EXPECT_EQ(sceneChanges(run.output, "MainMenuStreet"), 2) << run.output;
    int lastMovieDump = -1, shownBeforeTap = 0;
    for (const Shown& s : run.frames) {
        if (s.movieFrame < 0) continue;
        lastMovieDump = s.frame;
        if (s.frame >= kDoubleTap - 5 && s.frame <= kDoubleTap && s.peak >= 235) ++shownBeforeTap;
    }
    EXPECT_EQ(shownBeforeTap, 6) << "the first subtitle is up when the player taps twice";
    // The movie is gone from the frame after the second tap's lift; played
    // out it would have lasted 12 s, 240 frames.
    EXPECT_EQ(lastMovieDump, kDoubleTap + 4) << run.output;
    // After the skip the band shows the street, whose rain drops over the
    // lamp's light reach about 90; a label even half faded stands far above.
    for (const Shown& s : run.frames) {
        if (s.frame > lastMovieDump) {
            EXPECT_LT(s.peak, 120) << "frame " << s.frame << ": no label after the skip";
        }
    }
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().movieFrame, -1) << "the main menu again";
}

// A movie whose sound never starts keeps its clock at 0: the label shows the
// subtitle of time 0 all along, until the watchdog stops the movie ten
// seconds after its start; the label goes with it and the room comes back.
TEST(MovieSubtitleRun, TheWatchdogStopsAMovieThatNeverStartsAndTheLabelGoes) {
    constexpr int kLast = kTapFrame + 280;
    const MovieRun run =
        runAndRead("--scene ScreeningRoom --hold-movie-sound", tapAt(kTapFrame, 120, 120), kTapFrame + 2, kLast);
    int movieDumps = 0, firstMovieDump = -1, lastMovieDump = -1, fullAlpha = 0;
    for (const Shown& s : run.frames) {
        if (s.movieFrame < 0) continue;
        ++movieDumps;
        if (firstMovieDump < 0) firstMovieDump = s.frame;
        lastMovieDump = s.frame;
        EXPECT_EQ(s.movieFrame, 0) << "frame " << s.frame << ": the picture never moves";
        if (s.peak >= 235) ++fullAlpha;
    }
    // Ten seconds at 0.05 s a frame.
    EXPECT_NEAR(movieDumps, 200, 4) << run.output;
    EXPECT_EQ(lastMovieDump - firstMovieDump + 1, movieDumps);
    EXPECT_GT(fullAlpha, 180) << "the subtitle of time 0";
    int after = 0;
    for (const Shown& s : run.frames)
        if (s.frame > lastMovieDump) {
            ++after;
            EXPECT_LT(s.peak, 80) << "frame " << s.frame << ": no label after the stop";
        }
    EXPECT_GT(after, 20) << "the room again";
    EXPECT_EQ(sceneChanges(run.output, "ScreeningRoom"), 2) << run.output;
}

}  // namespace
