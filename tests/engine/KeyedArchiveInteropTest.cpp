// Cross-checks of our keyed-archive reader and writer against Python's
// plistlib, an independent reader and writer of binary property lists.

#include <gtest/gtest.h>

#include "../platform/KeyedArchiveFixtures.h"
#include "../support/Python.h"
#include "../support/TempDir.h"
#include "engine/Utility.h"
#include "platform/KeyedArchive.h"

using namespace archive_test;

namespace {

// A scene root with two children sharing one texture; both children point back
// at the root, and a dictionary on the root holds the second child again.
const char* kWriteScript = R"(
import plistlib, struct, sys
from plistlib import UID
objects = [
  '$null',
  {'$class': UID(2), 'NodeName': UID(3), 'NodeChildren': UID(4), 'NodeAlpha': 0.75, 'NodeFlags': 3,
   'NodeVisible': True, 'NodeExtra': UID(12)},
  {'$classname': 'TestNode', '$classes': ['TestNode', 'NSObject']},
  'Caf\u00e9 Room',
  {'$class': UID(5), 'NS.objects': [UID(6), UID(8)]},
  {'$classname': 'NSMutableArray', '$classes': ['NSMutableArray', 'NSArray', 'NSObject']},
  {'$class': UID(2), 'NodeParent': UID(1), 'NodeTexture': UID(9), 'NodeName': UID(7)},
  'Door',
  {'$class': UID(2), 'NodeParent': UID(1), 'NodeTexture': UID(9), 'NodeName': UID(11)},
  {'$class': UID(10), 'TextureData': b'\x00\x01\x02', 'TextureWide': 256, 'TextureName': 'Wall'},
  {'$classname': 'TestTexture', '$classes': ['TestTexture', 'NSObject']},
  'Window',
  {'$class': UID(13), 'NS.keys': [UID(14)], 'NS.objects': [UID(8)]},
  {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},
  'second',
]
archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': UID(1)}, '$objects': objects}
payload = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
header = struct.pack('<I', 907) + bytes(28) + struct.pack('<I', len(payload)) + bytes(28)
open(sys.argv[1], 'wb').write(header + payload)
)";

// Follows the archive's references on its own and prints what it finds.
const char* kReadScript = R"(
import plistlib, sys
from plistlib import UID
a = plistlib.load(open(sys.argv[1], 'rb'))
objs = a['$objects']
def cls(o): return objs[o['$class'].data]['$classname']
def get(u): return objs[u.data]
root_uid = a['$top']['root']
root = get(root_uid)
print(a['$archiver'], a['$version'], objs[0])
print(cls(root), get(root['NodeName']), root['NodeAlpha'], root['NodeFlags'], root['NodeVisible'])
kids = get(root['NodeChildren'])
print(cls(kids), len(kids['NS.objects']))
for k in kids['NS.objects']:
    c = get(k)
    t = get(c['NodeTexture'])
    print(cls(c), get(c['NodeName']), c['NodeParent'] == root_uid, c['NodeTexture'].data, get(t['TextureData']).hex())
mesh = get(get(kids['NS.objects'][1])['NodeExtra'])
print(objs[mesh['$class'].data]['$classes'])
print(sum(1 for o in objs if isinstance(o, dict) and o.get('$classname') == 'TestNode'))
)";

}  // namespace

TEST(KeyedArchiveInterop, ReadsAContainerWrittenByPython) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    TempDir dir;
    ASSERT_TRUE(runPython(kWriteScript, dir.file("Scene.dat")));
    Data file = Data::mapFile(dir.file("Scene.dat"));
    ASSERT_FALSE(file.isNull());
    Data payload = Utility::readGameData(Utility::kGameDataIdentifier, file);
    ASSERT_FALSE(payload.isNull());

    {
        Ref<TestNode> root = refCast<TestNode>(KeyedUnarchiver::unarchiveObjectWithData(payload, registry()));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name, "Caf\xc3\xa9 Room");
        EXPECT_FLOAT_EQ(root->alpha, 0.75f);
        EXPECT_EQ(root->flags, 3);
        EXPECT_TRUE(root->visible);
        ASSERT_EQ(root->children.size(), 2u);
        auto& door = root->children[0];
        auto& window = root->children[1];
        EXPECT_EQ(door->name, "Door");
        EXPECT_EQ(window->name, "Window");
        EXPECT_EQ(door->parent, root.get());
        EXPECT_EQ(window->parent, root.get());
        ASSERT_TRUE(door->texture);
        EXPECT_EQ(door->texture, window->texture);
        EXPECT_EQ(door->texture->name, "Wall");
        EXPECT_EQ(door->texture->wide, 256);
        EXPECT_EQ(door->texture->pixels.view(), std::string_view("\x00\x01\x02", 3));
        auto* extra = dynamic_cast<DictionaryObject*>(root->extra.get());
        ASSERT_TRUE(extra);
        EXPECT_EQ(extra->objectForKey("second"), window.get());
        root->unload();
    }
    EXPECT_EQ(Live::count, 0);
}

TEST(KeyedArchiveInterop, PythonReadsWhatWeWrite) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    std::optional<Data> bytes;
    {
        auto root = makeNode("Caf\xc3\xa9 Room");
        root->alpha = 0.75f;
        root->flags = 3;
        root->visible = true;
        auto texture = makeRef<TestTexture>();
        texture->pixels = Data::fromString(std::string("\x00\x01\xfe", 3));
        for (const char* name : {"Door", "Window"}) {
            auto child = makeNode(name);
            child->parent = root;
            child->texture = texture;
            root->children.push_back(child);
        }
        root->children[1]->extra = makeRef<TestMesh>();
        bytes = KeyedArchiver::archivedDataWithRootObject(root.get());
        root->unload();
    }
    ASSERT_TRUE(bytes);
    TempDir dir;
    dir.write("ours.plist", bytes->view());
    std::optional<std::string> out = runPython(kReadScript, dir.file("ours.plist"));
    ASSERT_TRUE(out);
    SCOPED_TRACE(*out);
    // The texture is one object (the same reference from both children); both
    // parents are the root; the node class record is written once.
    std::string expected =
        "NSKeyedArchiver 100000 $null\n"
        "TestNode Caf\xc3\xa9 Room 0.75 3 True\n"
        "NSArray 2\n";
    ASSERT_EQ(out->substr(0, expected.size()), expected);
    std::string rest = out->substr(expected.size());
    size_t first = rest.find('\n');
    std::string door = rest.substr(0, first);
    std::string window = rest.substr(first + 1, rest.find('\n', first + 1) - first - 1);
    EXPECT_EQ(door.substr(0, 19), "TestNode Door True ");
    EXPECT_EQ(window.substr(0, 21), "TestNode Window True ");
    std::string doorTexture = door.substr(19), windowTexture = window.substr(21);
    EXPECT_EQ(doorTexture, windowTexture) << "one texture, one reference";
    EXPECT_NE(doorTexture.find(" 0001fe"), std::string::npos);
    EXPECT_NE(rest.find("['TestMesh', 'TestNode', 'NSObject']\n1\n"), std::string::npos) << rest;
}
