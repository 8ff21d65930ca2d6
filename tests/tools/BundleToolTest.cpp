#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/Python.h"
#include "../support/TempDir.h"
#include "ToolRun.h"
#include "engine/Utility.h"
#include "tools/BundleDump.h"

namespace {

// A keyed archive written by Python: a scene whose two zones share one texture
// and point back at the scene (a cycle), wrapped in a game-data container.
const char* kArchiveScript = R"(
import plistlib, struct, sys
from plistlib import UID
objects = [
  '$null',
  {'$class': UID(2), 'SceneName': UID(3), 'SceneZones': UID(4), 'SceneWidth': 480.0, 'SceneFlags': 3},
  {'$classname': 'TEScene', '$classes': ['TEScene', 'NSObject']},
  'Room0907Day',
  {'$class': UID(5), 'NS.objects': [UID(6), UID(8)]},
  {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
  {'$class': UID(7), 'ZoneScene': UID(1), 'ZoneTexture': UID(9), 'ZoneIdent': UID(10)},
  {'$classname': 'TEZone', '$classes': ['TEZone', 'NSObject']},
  {'$class': UID(7), 'ZoneScene': UID(1), 'ZoneTexture': UID(9), 'ZoneIdent': UID(11)},
  {'$class': UID(12), 'TextureData': b'\x00\x01\x02', 'TextureWide': 256},
  'Door', 'Window',
  {'$classname': 'Texture2D', '$classes': ['Texture2D', 'NSObject']},
]
archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': UID(1)}, '$objects': objects}
payload = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
header = struct.pack('<I', 907) + bytes(28) + struct.pack('<I', len(payload)) + bytes(28)
open(sys.argv[1], 'wb').write(header + payload)
)";

}  // namespace

TEST(BundleTool, DumpsAForeignKeyedArchiveWithSharedObjectsOnce) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    TempDir dir;
    ASSERT_TRUE(runPython(kArchiveScript, dir.file("Room0907Day.dat")));
    int status = 0;
    std::string json = runTool("dump " + dir.file("Room0907Day.dat"), &status);
    ASSERT_EQ(status, 0) << json;

    auto count = [&](std::string_view needle) {
        size_t n = 0;
        for (size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"$class\": \"TEScene\""), 1u);
    EXPECT_EQ(count("\"$class\": \"TEZone\""), 2u);
    EXPECT_EQ(count("\"$class\": \"Texture2D\""), 1u) << "the shared texture is written once";
    EXPECT_EQ(count("\"$id\": 9"), 1u);
    EXPECT_EQ(count("{\"$ref\": 9}"), 1u);
    EXPECT_EQ(count("\"$id\": 1"), 1u) << "the scene is referred to by its zones";
    EXPECT_EQ(count("{\"$ref\": 1}"), 2u) << "the cycle back to the scene";
    EXPECT_NE(json.find("\"SceneName\": \"Room0907Day\""), std::string::npos);
    EXPECT_NE(json.find("\"ZoneIdent\": \"Window\""), std::string::npos);
    EXPECT_NE(json.find("\"TextureData\": {\"$data\": \"000102\"}"), std::string::npos);
    EXPECT_NE(json.find("\"SceneWidth\": 480.0"), std::string::npos);
}

TEST(BundleTool, PackWrapsAFileThatDumpThenReads) {
    TempDir dir;
    dir.write("settings.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>music</key><real>0.5</real>"
              "<key>locale</key><string>French</string></dict></plist>");
    int status = 0;
    runTool("pack " + dir.file("settings.plist") + " " + dir.file("settings.dat"), &status);
    ASSERT_EQ(status, 0);
    std::string packed = dir.read("settings.dat");
    Data payload = Utility::readGameData(907, Data::fromString(packed));
    EXPECT_EQ(payload.view(), dir.read("settings.plist"));

    std::string json = runTool("dump " + dir.file("settings.dat"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json, "{\n  \"locale\": \"French\",\n  \"music\": 0.5\n}\n");
}

TEST(BundleTool, RefusesWhatItCannotRead) {
    TempDir dir;
    dir.write("junk.dat", "neither container nor list");
    int status = 0;
    std::string out = runTool("dump " + dir.file("junk.dat"), &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("not a container"), std::string::npos);
    runTool("dump " + dir.file("missing.dat"), &status);
    EXPECT_NE(status, 0);
    runTool("frobnicate", &status);
    EXPECT_NE(status, 0);
    std::string help = runTool("--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("pack IN OUT"), std::string::npos);
}

TEST(BundleDumpJson, MalformedArchivesStillPrint) {
    PlistDict top;
    top.set("root", PlistUid{5});  // dangling
    PlistDict archive;
    archive.set("$archiver", "NSKeyedArchiver");
    archive.set("$top", top);
    archive.set("$objects", PlistValue::Array{"$null"});
    std::string json = BundleDump::keyedArchiveToJson(PlistValue(archive));
    EXPECT_NE(json.find("{\"$dangling\": 5}"), std::string::npos);
}
