#include <gtest/gtest.h>

#include "platform/headless/Script.h"

using Kind = ScriptEvent::Kind;

TEST(HeadlessScript, ParsesEveryEventKind) {
    auto script = Script::parse(R"(
# a tap, then a pinch
10 down 1 240 160
12 move 1 250.5 160
14 up 1 250.5 160   # lifted
 3 accel 0.1 -0.2 -0.9
20 shake
21 orientation left
22 orientation right
30 resign
31 activate
32 background
33 foreground
34 memory-warning
35 interruption-begin
36 interruption-end
37 cancel 2
40 terminate
41 quit
)");
    ASSERT_TRUE(script);
    ASSERT_EQ(script->events.size(), 17u);
    const ScriptEvent& first = script->events.front();
    EXPECT_EQ(first.frame, 3);
    EXPECT_EQ(first.kind, Kind::Accelerometer);
    EXPECT_FLOAT_EQ(first.z, -0.9f);
    auto at12 = script->eventsAt(12);
    ASSERT_EQ(at12.size(), 1u);
    EXPECT_EQ(at12[0].kind, Kind::TouchMove);
    EXPECT_EQ(at12[0].finger, 1);
    EXPECT_FLOAT_EQ(at12[0].x, 250.5f);
    EXPECT_TRUE(script->eventsAt(21)[0].landscapeLeft);
    EXPECT_FALSE(script->eventsAt(22)[0].landscapeLeft);
    EXPECT_EQ(script->eventsAt(37)[0].kind, Kind::TouchCancel);
    EXPECT_EQ(script->events.back().kind, Kind::Quit);
    EXPECT_TRUE(script->eventsAt(99).empty());
}

TEST(HeadlessScript, EventsOfOneFrameKeepTheirOrder) {
    auto script = Script::parse("5 down 2 10 10\n5 down 1 20 20\n1 shake\n5 up 2 10 10\n");
    ASSERT_TRUE(script);
    auto at5 = script->eventsAt(5);
    ASSERT_EQ(at5.size(), 3u);
    EXPECT_EQ(at5[0].finger, 2);
    EXPECT_EQ(at5[1].finger, 1);
    EXPECT_EQ(at5[2].kind, Kind::TouchUp);
}

TEST(HeadlessScript, MalformedLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"down 1 2 3", "line 1: a frame number comes first"},
        {"\n-4 shake", "line 2: a frame number comes first"},
        {"7", "line 1: an event follows the frame number"},
        {"7 down 1 2", "line 1: down takes a finger number and x y"},
        {"7 move one 2 3", "line 1: move takes a finger number and x y"},
        {"7 accel 1 2 nan", "line 1: accel takes x y z"},
        {"7 orientation up", "line 1: orientation is left or right"},
        {"7 jump", "line 1: unknown event \"jump\""},
        {"7 shake hard", "line 1: shake takes no arguments"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Script::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
    std::string error;
    EXPECT_FALSE(Script::load("/nonexistent/script.txt", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/script.txt");
}
