// The headless backend: fixed-step frames, script playback, frame dumps of the
// presented landscape picture, and the real program run headless.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/EglOffscreen.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/GlContext.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchNotingSink.h"

namespace {

class RecordingSink : public TouchNotingSink {
public:
    explicit RecordingSink(HeadlessBackend& b) : backend_(b) {}
    void acceleration(double x, double, double) override { log.push_back(at() + "accel " + std::to_string(int(x))); }
    void lifecycle(LifecycleEvent e) override { log.push_back(at() + "lifecycle " + std::to_string(int(e))); }
    void deviceOrientation(bool left) override { log.push_back(at() + (left ? "left" : "right")); }
    std::vector<std::string> log;

private:
    std::string at() { return std::to_string(backend_.frame() - 1) + ": "; }
    void note(const char* what, const TouchSet& t, Event*) override {
        std::string line = at() + what;
        for (const auto& touch : t) {
            const CGPoint p = touch->location();
            line += " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
        }
        log.push_back(line);
    }
    HeadlessBackend& backend_;
};

// Clears the portrait pixels of a drawing-space box (origin bottom-left of
// the landscape screen) to a colour, the way the game's projection lays them.
void fillDrawingBox(int x, int y, int w, int h, bool left, float r, float g, float b) {
    int fx, fy;
    if (!left) {
        fx = y, fy = 480 - (x + w);
    } else {
        fx = 320 - (y + h), fy = x;
    }
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(fx, fy, h, w);
    gl::ClearColor(r, g, b, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    gl::Disable(GL_SCISSOR_TEST);
}

}  // namespace

TEST(HeadlessBackend, FramesStepTheClockAndTheScriptArrivesAfterItsFrame) {
    HeadlessOptions options;
    options.frames = 10;
    options.frameStep = 0.02;
    options.script = Script::parse(
        "0 down 1 100 20\n1 move 1 110 20\n1 resign\n2 up 1 110 20\n2 orientation left\n3 shake\n4 quit\n");
    ASSERT_TRUE(options.script);
    HeadlessBackend backend(std::move(options));
    EXPECT_EQ(Clock::source(), &backend.clock());
    const double start = backend.clock().now();
    RecordingSink sink(backend);
    RunLoop loop;
    backend.pollEvents(sink);  // before the launch frame is done: nothing
    EXPECT_TRUE(sink.log.empty());
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    EXPECT_EQ(backend.frame(), 5);
    EXPECT_DOUBLE_EQ(backend.clock().now(), start + 4 * 0.02);
    // Portrait points of landscape (100, 20) and (110, 20) in landscape right.
    EXPECT_EQ(sink.log, (std::vector<std::string>{
                            "0: began 300,100", "1: moved 300,110", "1: lifecycle 0", "2: ended 300,110",
                            "2: left", "3: accel 2", "4: accel -2"}));
}

// A pinch needs both fingers among the moved touches of one event: the moves
// of a frame go out together (a finger's last point), and a down or a lift
// between them keeps its place.
TEST(HeadlessBackend, AFramesMovesArriveAsOneEventInTheirPlace) {
    HeadlessOptions options;
    options.frames = 4;
    options.script = Script::parse(
        "0 down 1 100 20\n0 down 2 200 20\n"
        "1 move 1 90 20\n1 move 2 210 20\n1 move 1 80 20\n"
        "2 move 2 220 20\n2 up 2 220 20\n2 move 1 70 20\n2 move 1 60 20\n"
        "3 move 1 60 20\n");
    ASSERT_TRUE(options.script);
    HeadlessBackend backend(std::move(options));
    RecordingSink sink(backend);
    RunLoop loop;
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    EXPECT_EQ(sink.log, (std::vector<std::string>{"0: began 300,100", "0: began 300,200",
                                                  "1: moved 300,80 300,210",
                                                  "2: moved 300,220", "2: ended 300,220", "2: moved 300,60"}))
        << "a move to where the finger already is moves nothing";
}

TEST(HeadlessBackend, StopsAfterTheLastFrame) {
    HeadlessOptions options;
    options.frames = 3;
    HeadlessBackend backend(std::move(options));
    RunLoop loop;
    int turns = 0;
    while (!backend.quitRequested() && turns < 100) {
        backend.runLoopTurn(loop);
        ++turns;
    }
    EXPECT_EQ(turns, 4);  // frames 0 to 3
}

TEST(HeadlessBackend, DumpsTheLandscapePictureTurnedByTheOrientation) {
    keepGlDriverResident();
    for (bool left : {false, true}) {
        TempDir dir;
        HeadlessOptions options;
        options.dumpFrames = {0, 1};
        options.dumpDir = dir.file("frames");
        HeadlessBackend backend(std::move(options));
        backend.setLandscapeLeft(left);
        Ref<GLContext> context = backend.createContext();
        SKIP_WITHOUT_GL(context, "no surfaceless EGL context");
        ASSERT_TRUE(context->isCurrent());

        GLuint renderbuffer = 0, framebuffer = 0;
        gl::GenRenderbuffersOES(1, &renderbuffer);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        ASSERT_TRUE(context->renderbufferStorage(320, 480, true));
        gl::GenFramebuffersOES(1, &framebuffer);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                       renderbuffer);
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        // Red at the bottom-left of the drawing space, blue at its top-right.
        fillDrawingBox(0, 0, 40, 20, left, 1, 0, 0);
        fillDrawingBox(440, 300, 40, 20, left, 0, 0, 1);

        RunLoop loop;
        backend.runLoopTurn(loop);  // frame 0: nothing presented yet
        EXPECT_TRUE(context->presentRenderbuffer(renderbuffer));
        backend.runLoopTurn(loop);  // frame 1
        ASSERT_EQ(backend.dumpedFiles().size(), 2u);

        const Png none = readPng(backend.dumpPath(0));
        ASSERT_TRUE(none.ok);
        EXPECT_EQ(none.rgb(5, 315), 0u);
        const Png png = readPng(backend.dumpPath(1));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 480);
        EXPECT_EQ(png.height, 320);
        const char* name = left ? "left" : "right";
        EXPECT_EQ(png.rgb(5, 315), 0xff0000u) << name;   // bottom-left of the screen
        EXPECT_EQ(png.rgb(39, 300), 0xff0000u) << name;
        EXPECT_EQ(png.rgb(41, 315), 0u) << name;
        EXPECT_EQ(png.rgb(475, 5), 0x0000ffu) << name;   // top-right
        EXPECT_EQ(png.rgb(240, 160), 0u) << name;
        // The read left the game's bindings alone.
        GLint bound = 0;
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);

        // A released surface dumps as a black screen, not garbage.
        gl::DeleteRenderbuffersOES(1, &renderbuffer);
        const std::vector<uint8_t> black = backend.landscapePicture();
        ASSERT_EQ(black.size(), 480u * 320u * 4u);
        EXPECT_EQ(black[(315 * 480 + 5) * 4], 0);
        gl::DeleteFramebuffersOES(1, &framebuffer);
    }
}

// ---------------------------------------------------------------- the program

TEST(HeadlessProgram, RunsTheGivenFramesDumpsThemAndExitsZero) {
    TempDir dir;
    dir.write("input.txt", "# a tap and a pause\n5 down 1 240 160\n7 up 1 240 160\n10 resign\n12 activate\n");
    std::string out;
    const int status = runProgram("--headless --frames 30 --dump-frames 1,15,30 --dump-dir " + dir.file("dumps") +
                                      " --documents " + dir.file("docs") + " --script " + dir.file("input.txt"),
                                  &out);
    ASSERT_EQ(status, 0) << out;
    for (const char* name : {"frame-00001.png", "frame-00015.png", "frame-00030.png"}) {
        const Png png = readPng(dir.file(std::string("dumps/") + name));
        ASSERT_TRUE(png.ok) << name << "\n" << out;
        EXPECT_EQ(png.width, 480) << name;
        EXPECT_EQ(png.height, 320) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("dumps/frame-00031.png")));
}

// Each demo scene started on its own: once its fade-in is over (by frame 80)
// its own picture shows where its starting camera puts it, and nothing of the
// coloured marks that once told the scenes apart (16 x 16 patches, most in the
// top-left corner) is left where they were. The surface is RGB 565, and rain
// falls over the yard, so most of a spot, not every pixel, must show a colour.
namespace {

struct SceneDump {
    const char* scene;
    int x, y;  // a spot of the scene's own picture, landscape points from the top-left
    uint32_t colour;
    int markX, markY;  // the centre of the mark it no longer shows
    uint32_t mark;
    int frame = 80;  // when the scene shows whole
};

void expectOwnPictureAndNoMark(const SceneDump& c) {
    SCOPED_TRACE(c.scene);
    TempDir dir;
    std::string out;
    const std::string frame = std::to_string(c.frame);
    ASSERT_EQ(runProgram("--headless --frames " + frame + " --dump-frames " + frame + " --scene " + c.scene + " --dump-dir " +
                             dir.file("dumps") + " --documents " + dir.file("docs"),
                         &out),
              0)
        << out;
    const Png png = readPng(dir.file("dumps/" + dumpedFrameName(c.frame)));
    ASSERT_TRUE(png.ok) << out;
    EXPECT_TRUE(mostlyShows(png, c.x, c.y, c.colour)) << std::hex << png.rgb(c.x, c.y);
    int marked = 0;
    for (int y = c.markY - 6; y < c.markY + 6; ++y)
        for (int x = c.markX - 6; x < c.markX + 6; ++x)
            marked += rgbNear(png.rgb(x, y), int(c.mark >> 16), int((c.mark >> 8) & 0xFF), int(c.mark & 0xFF), 24);
    EXPECT_EQ(marked, 0) << "round (" << c.markX << ", " << c.markY << ")";
}

}  // namespace

TEST(HeadlessProgram, EachDemoRoomShowsItsOwnPictureAndNoMark) {
    const SceneDump cases[] = {
        {"Room0907Day", 130, 80, 0xCECB7B, 8, 8, 0xFF4000, 60},  // 960 x 320, before its first-visit remark
        // 1024 x 600, zoomed out; dumped before its message's phone blurs it
        {"Hallway", 129, 147, 0xE77929, 13, 301, 0xC800FF, 61},
        // 880 x 600, zoomed out; dumped before its "_SHOW" dialogue blurs it
        {"VuzirerOutside", 358, 47, 0xD6D3BD, 24, 12, 0x78FF00, 64},
        {"VuzirerCrates", 8, 8, 0x101839, 8, 8, 0xFFC800},  // the flashlight's dark picture
        {"VuzirerPaintings", 240, 150, 0x9430B5, 8, 8, 0xA0FFFF},
        {"Room0908Tutorial", 440, 200, 0x5A3C29, 4, 307, 0xFF78C8},
    };
    for (const SceneDump& c : cases) expectOwnPictureAndNoMark(c);
}

TEST(HeadlessProgram, EachDemoCloseUpShowsItsOwnPictureAndNoMark) {
    const SceneDump cases[] = {
        {"CashMachine", 8, 8, 0x464B55, 8, 8, 0x00C8FF},  // 480 x 320
        {"OfficeIntercom", 100, 60, 0x949284, 8, 8, 0xFF00A0},
        {"DigiScan", 8, 8, 0x293039, 8, 8, 0x00FFA0},
        {"DigiPad", 8, 8, 0x393029, 8, 8, 0xFF0078},
        {"Sudoku", 8, 8, 0x423C31, 8, 8, 0x78FF3C},
        {"SlotMachine", 240, 250, 0x949AA5, 464, 304, 0xE628C8},
        {"SlotMachineFace", 240, 160, 0x39CBDE, 464, 304, 0xFFA028},
    };
    for (const SceneDump& c : cases) expectOwnPictureAndNoMark(c);
}

TEST(HeadlessProgram, AnswersHelpAndRefusesBadOptions) {
    std::string out;
    EXPECT_EQ(runProgram("--help", &out), 0);
    EXPECT_NE(out.find("--dump-frames"), std::string::npos) << out;
    EXPECT_EQ(runProgram("--frobnicate", &out), 2);
    EXPECT_EQ(runProgram("--headless --dump-frames 1,x", &out), 2);
    EXPECT_EQ(runProgram("--headless --frames", &out), 2);
    TempDir dir;
    dir.write("bad.txt", "3 jump\n");
    EXPECT_EQ(runProgram("--headless --script " + dir.file("bad.txt"), &out), 2);
    EXPECT_NE(out.find("line 1"), std::string::npos) << out;
}

TEST(HeadlessProgram, TakesTheNetworkSettingAndRefusesOtherValues) {
    TempDir dir;
    std::string out;
    for (const char* mode : {"yes", "no", "auto"})
        EXPECT_EQ(runProgram(std::string("--headless --frames 1 --network ") + mode + " --documents " + dir.file("docs"),
                             &out),
                  0)
            << mode << "\n"
            << out;
    for (const char* bad : {"--network maybe", "--network YES", "--network"}) {
        EXPECT_EQ(runProgram(std::string("--headless --frames 1 ") + bad, &out), 2) << bad;
        EXPECT_NE(out.find("--network needs yes, no or auto"), std::string::npos) << bad << "\n" << out;
    }
}

TEST(HeadlessProgram, RunsSilentlyWhenNoSoundOutputOpens) {
    // A driver list that names no real driver: no output device can open, as
    // on a machine without sound hardware.
    TempDir dir;
    std::string out;
    const int status =
        runProgram("--headless --frames 20 --documents " + dir.file("docs"), &out, "ALSOFT_DRIVERS=no-such-driver");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("playing silently"), std::string::npos) << out;
}

// The program's load-time diagnostics ("load GlassMask = 1.25") and its
// scene changes ("scene change: MainMenuStreet") taken out.
bool isTimingLine(const std::string& line) {
    if (line.rfind("scene change: ", 0) == 0) return true;
    const size_t eq = line.find(" = ");
    if (eq == 0 || eq == std::string::npos) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!std::isalpha(static_cast<unsigned char>(line[i])) && line[i] != ' ') return false;
    // -?[0-9]+\.[0-9]+
    size_t i = eq + 3;
    if (i < line.size() && line[i] == '-') ++i;
    auto digits = [&] {
        const size_t from = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        return i > from;
    };
    if (!digits() || i >= line.size() || line[i] != '.') return false;
    ++i;
    return digits() && i == line.size();
}

std::string withoutTimings(const std::string& out) {
    std::string kept;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(at, end - at);
        if (!isTimingLine(line.substr(0, line.find('\n')))) kept += line;
        at = end;
    }
    return kept;
}

// Without a sound card the drivers print a dozen lines of their own; the
// player sees one. (Where the machine has sound nothing is said at all.)
TEST(HeadlessProgram, SaysOnceThatSoundIsSilentWhenTheMachinesDriversFail) {
    TempDir dir;
    for (const char* drivers : {"ALSOFT_DRIVERS=no-such-driver", "ALSOFT_DRIVERS=alsa,oss"}) {
        std::string out;
        const int status = runProgram("--headless --frames 5 --documents " + dir.file("docs"), &out, drivers);
        EXPECT_EQ(status, 0) << out;
        out = withoutTimings(out);
        size_t lines = 0;
        for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
        if (out.find("playing silently") == std::string::npos) {
            EXPECT_TRUE(out.empty()) << drivers << ": a device opened\n" << out;
            continue;
        }
        EXPECT_EQ(lines, 1u) << drivers << "\n" << out;
    }
}
