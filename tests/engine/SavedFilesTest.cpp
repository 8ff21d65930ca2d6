/*
 * Checks how property lists are saved to and loaded from the Documents folder, and the file
 * operations around that. writePropertyList() makes a binary list, puts the 4-byte tag 0907 in
 * place of its 8-byte header and moves a temporary file to the final name;
 * readPropertyListFromFile() reverses this and also takes plain binary and XML lists. Failures
 * show as false or an empty result. Each test works in a temporary folder set through the global
 * platform settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/Python.h"
#include "../support/TempDir.h"
#include "engine/GameEngine.h"
#include "platform/Settings.h"

namespace {

class SavedFiles : public ::testing::Test {
protected:
    // The Documents folder is only named here, not created. The first write makes it; a test that
    // puts files there by other means must create it itself.
    void SetUp() override {
        saved_ = platformSettings().documentsPath;
        platformSettings().documentsPath = docs_.file("Documents");
    }
    // The settings are shared by the whole process, so without this a later test would go on using
    // this test's folder.
    void TearDown() override { platformSettings().documentsPath = saved_; }

    // Mixes text, reals, integers of both signs, a boolean, an array, raw bytes and a nested
    // dictionary, so one round trip covers them together.
    PlistValue sample() const {
        PlistDict d;
        d.set("locale", "German");
        d.set("music", 0.75);
        d.set("sound", 1.0);
        d.set("count", 42);
        d.set("negative", -7);
        d.set("flag", true);
        d.set("items", PlistValue::Array{"ItemKey", "ItemPhoto"});
        // The explicit length is needed because the first byte is 0: built from the bare literal,
        // the string would be empty.
        d.set("pixels", Data::fromString(std::string("\x00\x01\xfe\xff", 4)));
        PlistDict vars;
        vars.set("Room0907Day_Visited", "1");
        d.set("variables", vars);
        return PlistValue(d);
    }

    TempDir docs_;
    GameEngine engine_;
    std::string saved_;
};

}  // namespace

TEST_F(SavedFiles, WrittenFileHasTheTagAndReadsBackEqual) {
    PlistValue v = sample();
    ASSERT_TRUE(engine_.writePropertyList(v, "gameState0"));
    std::string onDisk = docs_.read("Documents/gameState0");
    ASSERT_GE(onDisk.size(), 4u);
    EXPECT_EQ(onDisk.substr(0, 4), "0907");
    // Eight header bytes give way to four tag bytes, so a binary list of 300 bytes, for example,
    // becomes a file of 296.
    EXPECT_EQ(onDisk.size() + 4, v.toBinary()->size()) << "4 bytes shorter than the binary list";

    auto back = engine_.readPropertyListFromFile("gameState0");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

TEST_F(SavedFiles, AnotherImplementationReadsTheBodyWithTheHeaderPutBack) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    ASSERT_TRUE(engine_.writePropertyList(sample(), "settings"));
    // Offsets inside a binary list count from the start of its header. The script therefore has to
    // put all eight bytes of bplist00 back before parsing; with the 4-byte tag left in place every
    // offset would be off by four.
    const char* script = R"(
import plistlib, sys, json
raw = open(sys.argv[1], 'rb').read()
assert raw[:4] == b'0907'
d = plistlib.loads(b'bplist00' + raw[4:], fmt=plistlib.FMT_BINARY)
d['pixels'] = list(d['pixels'])
print(json.dumps(d, sort_keys=True))
)";
    auto out = runPython(script, docs_.file("Documents/settings"));
    ASSERT_TRUE(out);
    // Sorted keys make the text repeatable. The kinds must survive too: 1.0 may not turn into 1,
    // nor true into a number.
    EXPECT_EQ(*out,
              "{\"count\": 42, \"flag\": true, \"items\": [\"ItemKey\", \"ItemPhoto\"], \"locale\": "
              "\"German\", \"music\": 0.75, \"negative\": -7, \"pixels\": [0, 1, 254, 255], \"sound\": 1.0, "
              "\"variables\": {\"Room0907Day_Visited\": \"1\"}}\n");
}

TEST_F(SavedFiles, StandardListsOfOtherWritersReadUnchanged) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    const char* script = R"(
import plistlib, sys
d = {'name': 'slot', 'time': 12.5, 'n': -3, 'list': [1, 2, 'x'], 'nested': {'a': True}}
open(sys.argv[1] + '/binary', 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))
open(sys.argv[1] + '/xml', 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_XML))
)";
    // Nothing has been written through the engine yet, and Python's open() does not create
    // folders.
    std::filesystem::create_directories(docs_.file("Documents"));
    ASSERT_TRUE(runPython(script, docs_.file("Documents")));
    PlistDict nested;
    nested.set("a", true);
    PlistDict expected;
    expected.set("name", "slot");
    expected.set("time", 12.5);
    expected.set("n", -3);
    expected.set("list", PlistValue::Array{1, 2, "x"});
    expected.set("nested", nested);
    // Neither file has the 0907 tag or an extension, so only the content can tell the two formats
    // apart.
    for (const char* name : {"binary", "xml"}) {
        auto v = engine_.readPropertyListFromFile(name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(*v, PlistValue(expected)) << name;
    }
}

TEST_F(SavedFiles, DamagedFilesReadAsNothing) {
    ASSERT_TRUE(engine_.writePropertyList(sample(), "good"));
    std::string good = docs_.read("Documents/good");
    // The first four cases keep the tag and so get as far as the binary parser. A binary list ends
    // in a 32-byte trailer that locates its objects, so losing even five bytes there makes the
    // rest unreadable.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"tag only", "0907"},
        {"truncated body", good.substr(0, good.size() / 2)},
        {"trailer cut", good.substr(0, good.size() - 5)},
        {"garbage after tag", "0907" + std::string(200, '\x5a')},
        {"empty file", ""},
        {"not a list", "hello world"},
    };
    for (const auto& c : cases) {
        docs_.write("Documents/bad", c.bytes);
        EXPECT_FALSE(engine_.readPropertyListFromFile("bad")) << c.what;
    }
    // Flipping single bytes of the body never crashes (the result may or may not parse).
    for (size_t i = 4; i < good.size(); i += 3) {
        // Each pass starts from a fresh copy, so just one byte differs. XOR with a nonzero mask
        // changes any value, for instance 0x00 to 0xa5.
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0xa5);
        docs_.write("Documents/flipped", flipped);
        (void)engine_.readPropertyListFromFile("flipped");
    }
}

// copyFile() removes the destination before it copies, and the order of the checks follows from
// that: a copy from a missing source also costs the old destination.
TEST_F(SavedFiles, CopyRemoveAndExists) {
    ASSERT_TRUE(engine_.writePropertyList(PlistValue(PlistDict{}), "gameState0"));
    PlistDict other;
    other.set("old", 1);
    ASSERT_TRUE(engine_.writePropertyList(PlistValue(other), "gameState3"));

    EXPECT_TRUE(engine_.copyFile("gameState0", "gameState3")) << "replaces an existing destination";
    EXPECT_EQ(*engine_.readPropertyListFromFile("gameState3"), PlistValue(PlistDict{}));

    EXPECT_FALSE(engine_.copyFile("missing", "gameState3"));
    EXPECT_FALSE(engine_.fileExists("gameState3")) << "the destination is gone after a failed copy";

    // Removing the destination first must not take the source with it.
    EXPECT_TRUE(engine_.copyFile("gameState0", "gameState0"));
    ASSERT_TRUE(engine_.readPropertyListFromFile("gameState0"));
    EXPECT_EQ(*engine_.readPropertyListFromFile("gameState0"), PlistValue(PlistDict{}));
    // gameState3 was lost in the failed copy above, so this time the file copied onto itself does
    // not exist.
    EXPECT_FALSE(engine_.copyFile("gameState3", "gameState3")) << "a missing file copies nowhere";

    EXPECT_TRUE(engine_.fileExists("gameState0"));
    EXPECT_TRUE(engine_.removeFile("gameState0"));
    EXPECT_FALSE(engine_.fileExists("gameState0"));
    EXPECT_FALSE(engine_.removeFile("gameState0")) << "removing a missing file fails";
}

TEST_F(SavedFiles, EmptyNullAndUnsafeNamesDoNothing) {
    PlistValue v = sample();
    // A name must be a plain file name: empty names, both kinds of slash and two dots in a row are
    // refused, even in x..y, which would not leave the folder.
    for (const char* name : {"", "..", "../escape", "sub/file", "a\\b", "x..y"}) {
        EXPECT_FALSE(engine_.writePropertyList(v, name)) << name;
        EXPECT_FALSE(engine_.readPropertyListFromFile(name)) << name;
        EXPECT_FALSE(engine_.fileExists(name)) << name;
        EXPECT_FALSE(engine_.removeFile(name)) << name;
        EXPECT_FALSE(engine_.copyFile(name, "dest")) << name;
        EXPECT_FALSE(engine_.copyFile("gameState0", name)) << name;
    }
    // The length keeps the NUL in the name; without it the string would just be "a", an acceptable
    // name.
    EXPECT_FALSE(engine_.writePropertyList(v, std::string("a\0b", 3)));
    // From Documents, "../escape" would end up here, one level above.
    EXPECT_FALSE(std::filesystem::exists(docs_.file("escape")));
}

TEST_F(SavedFiles, UnserializableListWritesNothing) {
    PlistDict hole;
    hole.set("hole", PlistValue());  // a null has no binary form
    // The writer keeps strings only up to a NUL byte: such a save would read
    // back different from what was saved.
    PlistDict nulInText;
    // Cut at the NUL, this would read back as "Slot".
    nulInText.set("name", std::string("Slot\0One", 8));
    PlistDict nulInKey;
    // Both keys would be cut to "a", and the two entries would collide.
    nulInKey.set(std::string("a\0b", 3), 1);
    nulInKey.set(std::string("a\0c", 3), 2);
    PlistDict nested;
    // The bad string sits inside an array inside the dictionary, so a check of the top level alone
    // would miss it.
    nested.set("items", PlistValue::Array{"ok", std::string("x\0", 2)});
    for (const PlistDict& d : {hole, nulInText, nulInKey, nested}) {
        EXPECT_FALSE(engine_.writePropertyList(PlistValue(d), "settings"));
        EXPECT_FALSE(engine_.fileExists("settings"));
        EXPECT_FALSE(PlistValue(d).toXml());
    }
}

TEST_F(SavedFiles, DocumentsFolderIsCreatedAndMissingOneFails) {
    // None of the three folders in this path exists yet, so the parents have to be made as well.
    platformSettings().documentsPath = docs_.file("deep/er/Documents");
    EXPECT_TRUE(engine_.writePropertyList(sample(), "settings"));
    EXPECT_TRUE(std::filesystem::exists(docs_.file("deep/er/Documents/settings")));

    // A Documents path that cannot be a folder: every operation answers NO or nothing.
    docs_.write("plainfile", "x");
    // The parent is a regular file, so no folder can be created below it.
    platformSettings().documentsPath = docs_.file("plainfile/Documents");
    EXPECT_FALSE(engine_.writePropertyList(sample(), "settings"));
    EXPECT_FALSE(engine_.readPropertyListFromFile("settings"));
    EXPECT_FALSE(engine_.fileExists("settings"));
}

TEST_F(SavedFiles, AFailedSaveLeavesNoTemporaryFileBehind) {
    // A folder where the file should go: the final rename fails.
    std::filesystem::create_directories(docs_.file("Documents/settings"));
    EXPECT_FALSE(engine_.writePropertyList(sample(), "settings"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(docs_.file("Documents")))
        names.push_back(e.path().filename().string());
    // The only entry is the blocking folder itself; a temporary file left over from the failed
    // rename would show up as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"settings"});
}
