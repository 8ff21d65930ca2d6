// The real program on the demo content, headless: the pull-down menu pulled
// open and closed again in the office, and the back button of the intercom's
// close-up leading back to the office.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& text, std::string* out) {
    dir.write("walk.txt", text);
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --bundle " + bundleWithoutMovie(dir) +
                          " --documents " + dir.file("docs") + " --dump-dir " + dir.file("dumps"),
                      out);
}

constexpr const char* kOffice = "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n";

}  // namespace

TEST(HeadlessMenuWalk, TheMenuIsPulledOpenAndClosedInTheOffice) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "pull\n"
                             "dump menu\n"
                             "close-menu\n"
                             "settle\n"
                             "expect-scene Room0907Day\n"
                             "pull\n"
                             "close-menu\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
}

TEST(HeadlessMenuWalk, TheIntercomCloseUpsBackButtonLeadsToTheOffice) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "drag 460 160 0 160 0.3\nsettle\n"
                             "act Intercom 1\n"
                             "settle\n"
                             "expect-scene OfficeIntercom\n"
                             "tap-view 106\n"
                             "settle\n"
                             "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
}
