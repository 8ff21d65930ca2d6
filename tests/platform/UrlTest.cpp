#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "platform/Url.h"
#include "tests/support/TempDir.h"

namespace {

class UrlTest : public testing::Test {
protected:
    void SetUp() override {
        savedStore_ = storeSettings();
        savedUrl_ = urlSettings();
    }
    void TearDown() override {
        storeSettings() = savedStore_;
        urlSettings() = savedUrl_;
    }

    // A stand-in program that writes its arguments, one per line, to `out`.
    static std::string recorder(const TempDir& dir, const std::string& name, const std::string& out) {
        dir.write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out + ".tmp\nmv " + out +
                            ".tmp " + out + "\n");
        chmod(dir.file(name).c_str(), 0755);
        return dir.file(name);
    }

    static std::string waitForFile(const TempDir& dir, const std::string& name) {
        for (int i = 0; i < 500; ++i) {
            std::string text = dir.read(name);
            if (!text.empty()) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    StoreSettings savedStore_;
    UrlSettings savedUrl_;
};

TEST_F(UrlTest, StorePagesKeepTheirPathsWithTheConfiguredSchemeAndHosts) {
    EXPECT_EQ(Store::applicationURL("410000003"), "https://apps.example.com/app/id410000003");
    EXPECT_EQ(Store::albumURL("123"), "https://music.example.com/album/id123");
    EXPECT_EQ(Store::softwareURL("77"), "https://store.example.com/WebObjects/MZStore.woa/wa/viewSoftware?id=77&mt=8");

    storeSettings().scheme = "http";
    storeSettings().applicationHost = "a.test";
    storeSettings().albumHost = "b.test";
    storeSettings().softwareHost = "c.test";
    EXPECT_EQ(Store::applicationURL("1"), "http://a.test/app/id1");
    EXPECT_EQ(Store::albumURL("2"), "http://b.test/album/id2");
    EXPECT_EQ(Store::softwareURL("3"), "http://c.test/WebObjects/MZStore.woa/wa/viewSoftware?id=3&mt=8");
    // Content strings cannot break out of the path or the query.
    EXPECT_EQ(Store::applicationURL("a b/c?d&e"), "http://a.test/app/ida%20b%2Fc%3Fd%26e");
    EXPECT_EQ(Store::softwareURL("1&mt=9"), "http://c.test/WebObjects/MZStore.woa/wa/viewSoftware?id=1%26mt%3D9&mt=8");
}

TEST_F(UrlTest, ProductKeysMapToTheirIdentifierSettings) {
    StoreSettings& s = storeSettings();
    s.emberdriftId = "1";
    s.previousEpisodeId = "2";
    s.thisGameId = "3";
    s.thisGameHdId = "4";
    s.lumenId = "5";
    struct {
        const char* key;
        std::optional<std::string> id;
    } cases[] = {
        {"emberdrift", "1"},      {"0907episode01", "2"}, {"0907episode01hd", "2"}, {"0907episode02", "3"},
        {"0907episode02hd", "4"}, {"lumen", "5"},         {"Emberdrift", {}},       {"0907episode03", {}},
        {"", {}},                 {"lumen ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Store::identifierForProductKey(c.key), c.id) << c.key;

    StoreSettings defaults;
    for (const std::string* id : {&defaults.emberdriftId, &defaults.previousEpisodeId, &defaults.thisGameId,
                                  &defaults.thisGameHdId, &defaults.lumenId}) {
        EXPECT_FALSE(id->empty());
        EXPECT_EQ(id->find_first_not_of("0123456789"), std::string::npos) << *id;
    }
}

TEST_F(UrlTest, OpeningRunsTheOpenerWithTheUrlAsItsOnlyArgument) {
    TempDir dir;
    urlSettings().openCommand = recorder(dir, "opener", dir.file("args"));
    // A shell would run the substitution and split the words.
    std::string url = "https://x.test/a b?c=$(touch " + dir.file("ran") + ")&d='e'";
    ASSERT_TRUE(Url::open(url));
    EXPECT_EQ(waitForFile(dir, "args"), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
}

TEST_F(UrlTest, WithoutAnOpenerTheUrlIsLogged) {
    TempDir dir;
    for (std::string command : {dir.file("missing"), std::string("no-such-opener-here"), std::string()}) {
        urlSettings().openCommand = command;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Url::open("https://x.test/page"));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("https://x.test/page"), std::string::npos);
    }
}

TEST_F(UrlTest, CommandsAreFoundOnPathOnlyWhenExecutable) {
    TempDir dir;
    dir.write("bin/tool", "#!/bin/sh\n");
    dir.write("bin/plain", "not executable");
    chmod(dir.file("bin/tool").c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ("/nonexistent:" + dir.file("bin")).c_str(), 1);
    EXPECT_EQ(Launcher::findCommand("tool"), dir.file("bin/tool"));
    EXPECT_FALSE(Launcher::findCommand("plain"));
    EXPECT_FALSE(Launcher::findCommand("bin"));
    EXPECT_FALSE(Launcher::findCommand(""));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(Launcher::findCommand(dir.file("bin/tool")), dir.file("bin/tool"));
    EXPECT_FALSE(Launcher::findCommand(dir.file("bin/plain")));
}

TEST_F(UrlTest, SpawnedChildrenReportTheirExitStatusOnce) {
    TempDir dir;
    dir.write("exit3", "#!/bin/sh\nexit 3\n");
    chmod(dir.file("exit3").c_str(), 0755);
    auto pid = Launcher::spawn(dir.file("exit3"), {});
    ASSERT_TRUE(pid);
    std::optional<int> status;
    for (int i = 0; i < 500 && !status; ++i) {
        status = Launcher::exitStatus(*pid);
        if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(Launcher::exitStatus(*pid), -1);
}

}  // namespace
