// The headless backend's live event source: asked each frame after the
// script, its events go out with the script's, and it may end the run with
// an exit status that the application's run answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/TouchNotingSink.h"

namespace {

class LogSink : public TouchNotingSink {
public:
    void lifecycle(LifecycleEvent) override { log.push_back("lifecycle"); }
    std::vector<std::string> log;

private:
    void note(const char* what, const TouchSet& t, Event*) override {
        const CGPoint p = t.front()->location();
        log.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

// Answers a touch-down at frame 1 and its lift at frame 2, notes what the
// script had put in each frame's list, and quits with a status at frame 3.
class Source : public HeadlessEventSource {
public:
    void eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) override {
        asked.push_back(std::to_string(frame) + ":" + std::to_string(events.size()));
        ScriptEvent e;
        e.frame = frame;
        e.finger = 7;
        e.x = 40, e.y = 300;
        if (frame == 1) e.kind = ScriptEvent::Kind::TouchDown, events.push_back(e);
        if (frame == 2) e.kind = ScriptEvent::Kind::TouchUp, events.push_back(e);
        if (frame == 3) backend.quit(status);
    }
    std::vector<std::string> asked;
    int status = 0;
};

}  // namespace

TEST(HeadlessLiveEvents, TheSourceIsAskedEachFrameAfterTheScriptAndItsTouchesFollowTheScripts) {
    auto source = std::make_shared<Source>();
    HeadlessOptions options;
    options.frames = 10;
    options.script = Script::parse("1 down 1 100 20\n2 up 1 100 20\n");
    ASSERT_TRUE(options.script);
    options.liveEvents = source;
    HeadlessBackend backend(std::move(options));
    LogSink sink;
    RunLoop loop;
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    // Frame 0 (the launch frame) is asked too; one question per frame.
    EXPECT_EQ(source->asked, (std::vector<std::string>{"0:0", "1:1", "2:1", "3:0"}));
    // Landscape (100, 20) and (40, 300) in portrait points, landscape right.
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 300,100", "began 20,40", "ended 300,100", "ended 20,40"}));
    EXPECT_EQ(backend.frame(), 4) << "quit after the frame the source asked it in";
    EXPECT_EQ(backend.exitStatus(), 0);
}

TEST(HeadlessLiveEvents, TheRunAnswersTheStatusTheRunQuitWith) {
    for (int status : {0, 2, 3}) {
        SCOPED_TRACE(status);
        auto source = std::make_shared<Source>();
        source->status = status;
        HeadlessOptions options;
        options.frames = -1;
        options.liveEvents = source;
        HeadlessBackend backend(std::move(options));
        Application app(backend, nullptr);
        EXPECT_EQ(app.run(), status);
        EXPECT_EQ(app.state(), Application::State::Terminated);
    }
}
