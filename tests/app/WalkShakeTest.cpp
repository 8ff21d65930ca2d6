// The walkthrough's shake line on the bare headless backend: the backend's
// shake samples, one a frame from the line's frame, and nothing else.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Walkthrough.h"
#include "platform/Backend.h"
#include "platform/RunLoop.h"

namespace {

// Records what the backend delivers while a walk plays: samples and frames grow together, so
// frames[i] is the frame in which samples[i] arrived. Touch calls of all four phases are only
// counted, enough to show that a shake sends none.
class AccelerationSink : public BackendEvents {
public:
    explicit AccelerationSink(HeadlessBackend& backend) : backend_(backend) {}
    void touchesBegan(const TouchSet&, Event*) override { ++touches; }
    void touchesMoved(const TouchSet&, Event*) override { ++touches; }
    void touchesEnded(const TouchSet&, Event*) override { ++touches; }
    void touchesCancelled(const TouchSet&, Event*) override { ++touches; }
    void acceleration(double x, double y, double z) override {
        samples.push_back({x, y, z});
        frames.push_back(backend_.frame());
    }
    void lifecycle(LifecycleEvent) override {}
    void deviceOrientation(bool) override {}

    std::vector<Acceleration> samples;
    std::vector<long> frames;
    int touches = 0;

private:
    HeadlessBackend& backend_;
};

TEST(WalkShake, SendsTheShakeSamplesOneAFrame) {
    std::string error;
    // The first wait keeps the shake off the walk's opening frames, so a start that ignored the
    // line's turn would show; the second keeps the walk running after it, so surplus samples would
    // be counted.
    std::shared_ptr<Walkthrough> walk = Walkthrough::parse("idle 0.5\nshake\nidle 0.5\n", &error);
    ASSERT_TRUE(walk) << error;
    HeadlessOptions options;
    options.frames = 60 * 10;
    options.liveEvents = walk;
    HeadlessBackend backend(std::move(options));
    AccelerationSink sink(backend);
    RunLoop loop;
    // Googletest allows one stderr capture at a time, so it has to be ended after the loop, before
    // another test starts its own.
    testing::internal::CaptureStderr();
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend.exitStatus(), 0) << walk->failure();
    const std::vector<Acceleration> want = shakeSamples();
    // Stops the test on a mismatch, since the loop below indexes the sink's vectors by the
    // expected size.
    ASSERT_EQ(sink.samples.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(sink.samples[i].x, want[i].x) << i;
        EXPECT_EQ(sink.samples[i].y, want[i].y) << i;
        EXPECT_EQ(sink.samples[i].z, want[i].z) << i;
        if (i > 0) {
            EXPECT_EQ(sink.frames[i], sink.frames[i - 1] + 1) << i;
        }
    }
    // Half a second at 60 frames a second is 30 frames; 29 leaves one frame of slack.
    EXPECT_GE(sink.frames.front(), 29);
    EXPECT_EQ(sink.touches, 0);
}

TEST(WalkShake, TakesNoWords) {
    std::string error;
    EXPECT_EQ(Walkthrough::parse("shake 1\n", &error), nullptr);
    EXPECT_EQ(error, "line 1: shake takes nothing");
}

}  // namespace
