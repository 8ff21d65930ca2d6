// The compiled demo bundle against the digest committed beside the content
// (content/bundle.digest, written by scripts/bundle-digest.sh), so that a
// change of the compiler that was meant to leave its output alone shows every
// file it changed; and two compiles of the content give the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tools/ContentCompiler.h"

namespace {

const std::string kContent = std::string(ADVENTURE_SOURCE_DIR) + "/content";

// "digest  path" lines as path -> digest.
std::map<std::string, std::string> digestLines(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t gap = line.find("  ");
        if (gap != std::string::npos) out[line.substr(gap + 2)] = line.substr(0, gap);
    }
    return out;
}

std::string commandOutput(const std::string& command, int* status) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *status = pipe ? pclose(pipe) : -1;
    return out;
}

TEST(BundleDigest, TheCompiledContentMatchesTheCommittedDigest) {
    ContentBundle bundle = ContentCompiler::compile(kContent);
    ASSERT_TRUE(bundle.ok());
    TempDir out;
    std::string error;
    ASSERT_TRUE(ContentCompiler::write(bundle, out.path(), &error)) << error;
    int status = 0;
    const std::string made =
        commandOutput("bash '" + std::string(ADVENTURE_SOURCE_DIR) + "/scripts/bundle-digest.sh' '" + out.path() + "'", &status);
    ASSERT_EQ(status, 0) << made;
    Data committed = Data::mapFile(kContent + "/bundle.digest");
    ASSERT_FALSE(committed.isNull());

    const auto want = digestLines(std::string(committed.view())), got = digestLines(made);
    ASSERT_EQ(got.size(), bundle.files.size());
    std::string changed;
    for (const auto& [path, digest] : got)
        if (!want.count(path)) changed += "\n  made, not in the digest: " + path;
        else if (want.at(path) != digest) changed += "\n  other bytes: " + path;
    for (const auto& [path, digest] : want)
        if (!got.count(path)) changed += "\n  in the digest, not made: " + path;
    EXPECT_TRUE(changed.empty()) << "the compiled content differs from content/bundle.digest:" << changed
                                 << "\nWhen the change is meant, write the digest again (scripts/bundle-digest.sh).";
}

TEST(BundleDigest, TwoCompilesGiveTheSameBytes) {
    const ContentBundle first = ContentCompiler::compile(kContent), second = ContentCompiler::compile(kContent);
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.files.size(), second.files.size());
    for (const auto& [path, bytes] : first.files) {
        ASSERT_TRUE(second.files.count(path)) << path;
        EXPECT_TRUE(bytes.view() == second.files.at(path).view()) << path;
    }
}

}  // namespace
