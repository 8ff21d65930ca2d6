#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyedArchiveFixtures.h"
#include "platform/KeyedArchive.h"

using namespace archive_test;

namespace {

PlistValue uid(uint64_t n) { return PlistValue(PlistUid{n}); }

PlistValue classRecord(const char* name) {
    PlistDict d;
    d.set("$classname", name);
    d.set("$classes", PlistValue::Array{name, "NSObject"});
    return d;
}

PlistValue dict(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
    PlistDict d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

PlistValue archive(PlistValue::Array objects, PlistValue root = uid(1)) {
    return dict({{"$archiver", "NSKeyedArchiver"},
                 {"$version", 100000},
                 {"$top", dict({{"root", root}})},
                 {"$objects", std::move(objects)}});
}

Data bytesOf(const PlistValue& v) {
    auto b = v.toBinary();
    return b ? Data(std::move(*b)) : Data();
}

Ref<Object> decode(const PlistValue& a) {
    return KeyedUnarchiver::unarchiveObjectWithData(bytesOf(a), registry());
}

class KeyedArchive : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(Live::count, 0) << "decoded objects outlived the test"; }
};

// A scene-like graph: two children sharing a texture, each pointing back at the root.
Ref<TestNode> sampleTree() {
    auto root = makeNode("Room");
    root->alpha = 0.25f;
    root->flags = -3;
    root->visible = false;
    root->time = 12.5;
    auto texture = makeRef<TestTexture>();
    texture->name = "Wall";
    texture->pixels = Data::fromString(std::string("\x00\x01\x02\xff", 4));
    texture->wide = 256;
    for (const char* name : {"Door", "Window"}) {
        auto child = makeNode(name);
        child->texture = texture;
        child->parent = root;
        root->children.push_back(child);
    }
    root->children[1]->extra = makeRef<TestMesh>();
    return root;
}

}  // namespace

TEST_F(KeyedArchive, RoundTripKeepsFieldsSharedObjectsAndBackReferences) {
    std::optional<Data> bytes;
    {
        Ref<TestNode> tree = sampleTree();
        bytes = KeyedArchiver::archivedDataWithRootObject(tree.get());
        tree->unload();
    }
    ASSERT_TRUE(bytes);
    ASSERT_EQ(Live::count, 0);

    Ref<TestNode> root = refCast<TestNode>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, registry()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "Room");
    EXPECT_FLOAT_EQ(root->alpha, 0.25f);
    EXPECT_EQ(root->flags, -3);
    EXPECT_FALSE(root->visible);
    EXPECT_DOUBLE_EQ(root->time, 12.5);
    EXPECT_FALSE(root->texture);
    EXPECT_FALSE(root->parent);
    ASSERT_EQ(root->children.size(), 2u);

    auto& door = root->children[0];
    auto& window = root->children[1];
    EXPECT_EQ(door->name, "Door");
    EXPECT_EQ(window->name, "Window");
    ASSERT_TRUE(door->texture);
    EXPECT_EQ(door->texture, window->texture) << "one archived texture is one object";
    EXPECT_EQ(door->texture->name, "Wall");
    EXPECT_EQ(door->texture->pixels.view(), std::string_view("\x00\x01\x02\xff", 4));
    EXPECT_EQ(door->texture->wide, 256);
    EXPECT_EQ(door->parent, root.get());
    EXPECT_EQ(window->parent, root.get());
    EXPECT_TRUE(door->parentWasUnfinished) << "the back reference is the object still being built";
    EXPECT_NE(dynamic_cast<TestMesh*>(window->extra.get()), nullptr) << "a subclass decodes as itself";
    EXPECT_EQ(Live::count, 5);

    root->unload();
}

TEST_F(KeyedArchive, ScalarsAndObjectsReadAsMissingWhenAbsentOrOfAnotherType) {
    // Each key of one object read with every reader. Expectations: int, int64,
    // float, bool, string (nullopt = absent), class of the decoded object, data length (-1 = null).
    struct Row {
        const char* key;
        int32_t i;
        int64_t i64;
        float f;
        bool b;
        std::optional<std::string> s;
        const char* object;
        long dataLength;
        bool contained;
    };
    const Row rows[] = {
        {"int", 42, 42, 42.0f, true, std::nullopt, "", -1, true},
        {"zero", 0, 0, 0.0f, false, std::nullopt, "", -1, true},
        {"negative", -5, -5, -5.0f, true, std::nullopt, "", -1, true},
        {"real", 2, 2, 2.75f, true, std::nullopt, "", -1, true},
        {"bool", 1, 1, 1.0f, true, std::nullopt, "", -1, true},
        {"big", 0, 5000000000, 5e9f, true, std::nullopt, "", -1, true},
        {"bigNegative", 0, -3000000000, -3e9f, true, std::nullopt, "", -1, true},
        {"stringRef", 0, 0, 0.0f, false, "hello", "string", -1, true},
        {"inlineString", 0, 0, 0.0f, false, "direct", "", -1, true},
        {"numberRef", 0, 0, 0.0f, false, std::nullopt, "number", -1, true},
        {"dataRef", 0, 0, 0.0f, false, std::nullopt, "data", 3, true},
        {"inlineData", 0, 0, 0.0f, false, std::nullopt, "", 2, true},
        {"nilRef", 0, 0, 0.0f, false, std::nullopt, "", -1, true},
        {"dangling", 0, 0, 0.0f, false, std::nullopt, "", -1, true},
        {"nested", 0, 0, 0.0f, false, std::nullopt, "", -1, true},
        {"missing", 0, 0, 0.0f, false, std::nullopt, "", -1, false},
    };

    struct Seen {
        int32_t i;
        int64_t i64;
        float f;
        bool b;
        std::optional<std::string> s;
        Ref<Object> object;
        Data data;
        bool contained;
    };
    static std::vector<Seen>* seen = nullptr;
    static const Row* table = nullptr;
    static size_t tableSize = 0;
    class Probe : public Coding {
    public:
        bool initWithCoder(KeyedUnarchiver& c) override {
            for (size_t r = 0; r < tableSize; ++r) {
                const char* k = table[r].key;
                seen->push_back({c.decodeInt(k), c.decodeInt64(k), c.decodeFloat(k), c.decodeBool(k),
                                 c.decodeStringIfPresent(k), c.decodeObject(k), c.decodeData(k),
                                 c.containsValue(k)});
                EXPECT_EQ(c.decodeString(k), table[r].s.value_or("")) << k;
            }
            return true;
        }
        const char* archiveClassName() const override { return "Probe"; }
    };
    std::vector<Seen> results;
    seen = &results;
    table = rows;
    tableSize = std::size(rows);
    ClassRegistry reg;
    reg.registerClass<Probe>("Probe");

    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)},
              {"int", 42},
              {"zero", 0},
              {"negative", -5},
              {"real", 2.75},
              {"bool", true},
              {"big", 5000000000LL},
              {"bigNegative", -3000000000LL},
              {"stringRef", uid(3)},
              {"inlineString", "direct"},
              {"numberRef", uid(4)},
              {"dataRef", uid(5)},
              {"inlineData", Data::fromString("ab")},
              {"nilRef", uid(0)},
              {"dangling", uid(99)},
              {"nested", dict({{"int", 1}})}}),
        classRecord("Probe"),
        "hello",
        7,
        Data::fromString("xyz"),
    });
    Ref<Object> probe = KeyedUnarchiver::unarchiveObjectWithData(bytesOf(a), reg);
    ASSERT_TRUE(probe);
    ASSERT_EQ(results.size(), std::size(rows));
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& want = rows[r];
        const Seen& got = results[r];
        SCOPED_TRACE(want.key);
        EXPECT_EQ(got.i, want.i);
        EXPECT_EQ(got.i64, want.i64);
        EXPECT_FLOAT_EQ(got.f, want.f);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.s, want.s);
        std::string kind = !got.object                                           ? ""
                           : dynamic_cast<StringObject*>(got.object.get())       ? "string"
                           : dynamic_cast<NumberObject*>(got.object.get())       ? "number"
                           : dynamic_cast<DataObject*>(got.object.get())         ? "data"
                                                                                 : "other";
        EXPECT_EQ(kind, want.object);
        EXPECT_EQ(got.data.isNull() ? -1 : static_cast<long>(got.data.length()), want.dataLength);
        EXPECT_EQ(got.contained, want.contained);
    }
    EXPECT_EQ(refCast<NumberObject>(results[9].object)->integerValue(), 7);
}

TEST_F(KeyedArchive, MissingKeysOverwriteDefaults) {
    Ref<TestNode> node = refCast<TestNode>(decode(archive({"$null", dict({{"$class", uid(2)}}), classRecord("TestNode")})));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "");
    EXPECT_EQ(node->alpha, 0.0f);
    EXPECT_EQ(node->flags, 0);
    EXPECT_FALSE(node->visible);
    EXPECT_EQ(node->time, 0.0);
    EXPECT_TRUE(node->children.empty());
}

TEST_F(KeyedArchive, WrongClassReadsAsMissing) {
    // NodeTexture holds a node (in a cycle with another node, which would leak
    // if it were decoded and dropped), NodeParent a string, NodeChildren a mix
    // of nodes and other things.
    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)},
              {"NodeTexture", uid(9)},
              {"NodeParent", uid(4)},
              {"NodeChildren", uid(5)},
              {"NodeName", uid(3)}}),
        classRecord("TestNode"),
        dict({{"$class", uid(2)}, {"NodeName", uid(4)}}),
        "child",
        dict({{"$class", uid(6)}, {"NS.objects", PlistValue::Array{uid(3), uid(4), uid(7), uid(3)}}}),
        classRecord("NSArray"),
        dict({{"$class", uid(8)}}),
        classRecord("TestTexture"),
        dict({{"$class", uid(2)}, {"NodeExtra", uid(10)}}),
        dict({{"$class", uid(2)}, {"NodeParent", uid(9)}}),
    });
    Ref<TestNode> node = refCast<TestNode>(decode(a));
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->texture) << "a node is no texture";
    EXPECT_FALSE(node->parent) << "a string is no node";
    EXPECT_EQ(node->name, "") << "a node is no string";
    ASSERT_EQ(node->children.size(), 2u) << "the string and the texture are dropped";
    EXPECT_EQ(node->children[0], node->children[1]);
    EXPECT_EQ(node->children[0]->name, "child");
}

TEST_F(KeyedArchive, MalformedArchivesGiveNil) {
    Data valid = bytesOf(archive({"$null", dict({{"$class", uid(2)}}), classRecord("TestNode")}));
    ASSERT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(valid, registry()));

    auto node = [](PlistValue classRef) { return dict({{"$class", classRef}}); };
    auto arrayOf = [](PlistValue members) { return dict({{"$class", uid(2)}, {"NS.objects", members}}); };
    // Deep chain: each node's parent field points to the next; every node also
    // points back at the root so that a half-built graph would leak.
    PlistValue::Array deep{"$null"};
    for (uint64_t i = 1; i <= 2000; ++i)
        deep.push_back(dict({{"$class", uid(2001)}, {"NodeExtra", uid(i + 1 <= 2000 ? i + 1 : 0)}, {"NodeParent", uid(1)}}));
    deep.push_back(classRecord("TestNode"));

    struct Case {
        const char* name;
        std::function<Data()> bytes;
    };
    auto plist = [](PlistValue v) { return [v] { return bytesOf(v); }; };
    const Case cases[] = {
        {"not a property list", [] { return Data::fromString("this is not an archive at all, sorry"); }},
        {"empty", [] { return Data::fromString(""); }},
        {"truncated", [valid] { return valid.subdata(0, valid.length() / 2); }},
        {"top level is an array", plist(PlistValue::Array{"$null"})},
        {"objects missing", plist(dict({{"$top", dict({{"root", uid(1)}})}}))},
        {"objects not an array", plist(dict({{"$top", dict({{"root", uid(1)}})}, {"$objects", "x"}}))},
        {"top missing", plist(dict({{"$objects", PlistValue::Array{"$null", node(uid(2)), classRecord("TestNode")}}}))},
        {"top not a dictionary", plist(dict({{"$top", uid(1)}, {"$objects", PlistValue::Array{"$null"}}}))},
        {"root not a reference", plist(archive({"$null", node(uid(2)), classRecord("TestNode")}, 1))},
        {"root is the nil reference", plist(archive({"$null", node(uid(2)), classRecord("TestNode")}, uid(0)))},
        {"root dangling", plist(archive({"$null", node(uid(2)), classRecord("TestNode")}, uid(3)))},
        {"empty object table", plist(archive({}))},
        {"root is an inline array", plist(archive({"$null", PlistValue::Array{uid(2)}, classRecord("TestNode")}))},
        {"root is the null marker", plist(archive({"$null", "$null"}))},
        {"class missing", plist(archive({"$null", dict({{"NodeName", "x"}})}))},
        {"class not a reference", plist(archive({"$null", node(2), classRecord("TestNode")}))},
        {"class dangling", plist(archive({"$null", node(uid(9)), classRecord("TestNode")}))},
        {"class reference equal to the object count", plist(archive({"$null", node(uid(3)), classRecord("TestNode")}))},
        {"class is the nil reference", plist(archive({"$null", node(uid(0))}))},
        {"class record is a string", plist(archive({"$null", node(uid(2)), "TestNode"}))},
        {"class record without a name", plist(archive({"$null", node(uid(2)), dict({{"$classes", PlistValue::Array{"TestNode"}}})}))},
        {"class name not a string", plist(archive({"$null", node(uid(2)), dict({{"$classname", 5}})}))},
        {"class chain not an array", plist(archive({"$null", node(uid(2)), dict({{"$classname", "TestNode"}, {"$classes", "TestNode"}})}))},
        {"class refers to itself", plist(archive({"$null", node(uid(1))}))},
        {"unknown class", plist(archive({"$null", node(uid(2)), classRecord("TEUnknown")}))},
        {"decoder refuses", plist(archive({"$null", node(uid(2)), classRecord("TestRefuser")}))},
        {"dictionary with more keys than objects",
         plist(archive({"$null", dict({{"$class", uid(2)}, {"NS.keys", PlistValue::Array{uid(3), uid(3)}}, {"NS.objects", PlistValue::Array{uid(3)}}}),
                        classRecord("NSDictionary"), "k"}))},
        {"dictionary without keys",
         plist(archive({"$null", dict({{"$class", uid(2)}, {"NS.objects", PlistValue::Array{uid(3)}}}), classRecord("NSDictionary"), "k"}))},
        {"array members not an array", plist(archive({"$null", arrayOf(uid(3)), classRecord("NSArray"), "x"}))},
        {"array member not a reference", plist(archive({"$null", arrayOf(PlistValue::Array{uid(3), 4}), classRecord("NSArray"), "x"}))},
        {"string without its text", plist(archive({"$null", dict({{"$class", uid(2)}, {"NS.string", 5}}), classRecord("NSString")}))},
        {"data without its bytes", plist(archive({"$null", dict({{"$class", uid(2)}, {"NS.data", "x"}}), classRecord("NSData")}))},
        {"date without its time", plist(archive({"$null", dict({{"$class", uid(2)}}), classRecord("NSDate")}))},
        {"array containing itself", plist(archive({"$null", arrayOf(PlistValue::Array{uid(1)}), classRecord("NSArray")}))},
        {"array containing itself through a dictionary",
         plist(archive({"$null", arrayOf(PlistValue::Array{uid(3)}), classRecord("NSArray"),
                        dict({{"$class", uid(4)}, {"NS.keys", PlistValue::Array{uid(5)}}, {"NS.objects", PlistValue::Array{uid(1)}}}),
                        classRecord("NSMutableDictionary"), "key"}))},
        {"nesting too deep", plist(archive(deep))},
        {"refusing object after building a node in a cycle of its own",
         plist(archive({"$null", dict({{"$class", uid(2)}, {"NodeExtra", uid(3)}}), classRecord("TestNode"),
                        dict({{"$class", uid(4)}, {"NodeExtra", uid(5)}}), classRecord("TestRefusingNode"),
                        dict({{"$class", uid(2)}, {"NodeExtra", uid(5)}})}))},
        {"dictionary entry whose key reads as nothing after its value built a node in a cycle of its own",
         plist(archive({"$null", dict({{"$class", uid(2)}, {"NodeExtra", uid(3)}}), classRecord("TestNode"),
                        dict({{"$class", uid(4)}, {"NS.keys", PlistValue::Array{uid(5)}}, {"NS.objects", PlistValue::Array{uid(7)}}}),
                        classRecord("NSDictionary"), dict({{"$class", uid(6)}}), classRecord("NoSuchClass"),
                        dict({{"$class", uid(2)}, {"NodeExtra", uid(7)}})}))},
        {"field list meeting itself after building a node in a cycle of its own",
         plist(archive({"$null", dict({{"$class", uid(2)}, {"NodeChildren", uid(3)}}), classRecord("TestNode"),
                        dict({{"$class", uid(4)}, {"NS.objects", PlistValue::Array{uid(5), uid(3)}}}), classRecord("NSArray"),
                        dict({{"$class", uid(2)}, {"NodeExtra", uid(5)}})}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data bytes = c.bytes();
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(bytes, registry()));
        EXPECT_EQ(Live::count, 0) << "nothing of a failed archive stays alive";
    }
}

// A list with a member that is no reference is refused before any member is
// built, so the node in a cycle of its own behind it never comes to life.
TEST_F(KeyedArchive, BrokenListBuildsNoneOfItsMembers) {
    Data bytes = bytesOf(archive({"$null", dict({{"$class", uid(2)}, {"NodeChildren", uid(3)}}), classRecord("TestNode"),
                                  dict({{"$class", uid(4)}, {"NS.objects", PlistValue::Array{uid(5), 7}}}), classRecord("NSArray"),
                                  dict({{"$class", uid(2)}, {"NodeExtra", uid(5)}})}));
    {
        Ref<TestNode> root = refCast<TestNode>(KeyedUnarchiver::unarchiveObjectWithData(bytes, registry()));
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->children.empty());
        EXPECT_EQ(Live::count, 1) << "only the root was built";
    }
    EXPECT_EQ(Live::count, 0);
}

TEST_F(KeyedArchive, ChainsWellWithinTheDepthLimitDecode) {
    PlistValue::Array chain{"$null"};
    for (uint64_t i = 1; i <= 300; ++i)
        chain.push_back(dict({{"$class", uid(301)}, {"NodeExtra", uid(i < 300 ? i + 1 : 0)}, {"NodeParent", uid(1)}}));
    chain.push_back(classRecord("TestNode"));
    Ref<TestNode> root = refCast<TestNode>(decode(archive(chain)));
    ASSERT_TRUE(root);
    int length = 0;
    for (Object* n = root.get(); n; n = static_cast<TestNode*>(n)->extra.get()) ++length;
    EXPECT_EQ(length, 300);
    // Take the chain apart from the far end so destruction does not recurse deeply either.
    std::vector<Ref<TestNode>> nodes;
    for (Ref<TestNode> n = root; n; n = refCast<TestNode>(n->extra)) nodes.push_back(n);
    for (auto& n : nodes) {
        n->parent.reset();
        n->extra.reset();
    }
}

TEST_F(KeyedArchive, SelfContainingCollectionIsNilButTheRestDecodes) {
    // Root node: NodeExtra -> array [array itself, child]; NodeChildren -> array [child].
    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)}, {"NodeExtra", uid(3)}, {"NodeChildren", uid(5)}}),
        classRecord("TestNode"),
        dict({{"$class", uid(4)}, {"NS.objects", PlistValue::Array{uid(3), uid(6)}}}),
        classRecord("NSMutableArray"),
        dict({{"$class", uid(4)}, {"NS.objects", PlistValue::Array{uid(6)}}}),
        dict({{"$class", uid(2)}, {"NodeName", uid(7)}, {"NodeParent", uid(1)}}),
        "child",
    });
    Ref<TestNode> root = refCast<TestNode>(decode(a));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->extra);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "child");
    EXPECT_EQ(root->children[0]->parent, root.get());
    root->unload();
}

TEST_F(KeyedArchive, CollectionReachedAgainThroughACodingObjectIsTheSameCollection) {
    // Root array [node]; node's NodeExtra points back at the array.
    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)}, {"NS.objects", PlistValue::Array{uid(3)}}}),
        classRecord("NSArray"),
        dict({{"$class", uid(4)}, {"NodeExtra", uid(1)}}),
        classRecord("TestNode"),
    });
    Ref<ArrayObject> array = refCast<ArrayObject>(decode(a));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 1u);
    auto* node = dynamic_cast<TestNode*>(array->objectAtIndex(0));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->extra, array.get());
    node->unload();
}

TEST_F(KeyedArchive, AnObjectThatRefusedReadsAsNilAtEveryReference) {
    // The root and its child both refer to one refusing object.
    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)}, {"NodeExtra", uid(3)}, {"NodeChildren", uid(5)}}),
        classRecord("TestNode"),
        dict({{"$class", uid(4)}}),
        classRecord("TestRefuser"),
        dict({{"$class", uid(6)}, {"NS.objects", PlistValue::Array{uid(7)}}}),
        classRecord("NSArray"),
        dict({{"$class", uid(2)}, {"NodeExtra", uid(3)}}),
    });
    Ref<TestNode> root = refCast<TestNode>(decode(a));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->extra);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_FALSE(root->children[0]->extra) << "the second reference must not get the refused object";
    root->unload();
}

TEST_F(KeyedArchive, CollectionHeldByACollectionBelowACodingObjectIsNoCycle) {
    // A = [N, B], N's NodeExtra = B, B = [A]: B finished holding A and then
    // handed into A again would make A -> B -> A with no coding object on it.
    PlistValue a = archive({
        "$null",
        dict({{"$class", uid(2)}, {"NS.objects", PlistValue::Array{uid(3), uid(5)}}}),
        classRecord("NSArray"),
        dict({{"$class", uid(4)}, {"NodeExtra", uid(5)}}),
        classRecord("TestNode"),
        dict({{"$class", uid(2)}, {"NS.objects", PlistValue::Array{uid(1)}}}),
    });
    Ref<ArrayObject> array = refCast<ArrayObject>(decode(a));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 1u) << "B contains itself through N and reads as nil";
    auto* node = dynamic_cast<TestNode*>(array->objectAtIndex(0));
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->extra);
    node->unload();  // TearDown sees whether anything is still held in a cycle
}

TEST_F(KeyedArchive, ValueClassesDecodeWithTheirMutability) {
    PlistValue::Array t{"$null"};
    auto add = [&](PlistValue v) {
        t.push_back(std::move(v));
        return uid(t.size() - 1);
    };
    auto of = [&](const char* className, std::initializer_list<std::pair<const char*, PlistValue>> fields) {
        PlistValue d = dict(fields);
        d.asDict()->set("$class", add(classRecord(className)));
        return add(d);
    };
    PlistValue root = add({});
    PlistValue plain = of("NSString", {{"NS.string", "plain"}});
    PlistValue grows = of("NSMutableString", {{"NS.string", "grows"}});
    PlistValue bytes = of("NSData", {{"NS.data", Data::fromString("ab")}});
    PlistValue moreBytes = of("NSMutableData", {{"NS.data", Data::fromString("cd")}});
    PlistValue date = of("NSDate", {{"NS.time", 86400.5}});
    PlistValue member = add("member");
    PlistValue set = of("NSSet", {{"NS.objects", PlistValue::Array{member, member, uid(0), uid(999)}}});
    PlistValue nilMarker = add("$null");
    PlistValue::Array keys, values;
    for (auto [k, v] : {std::pair{"plain", plain}, {"grows", grows}, {"bytes", bytes}, {"moreBytes", moreBytes},
                        {"date", date}, {"set", set}, {"nothing", nilMarker}}) {
        keys.push_back(add(k));
        values.push_back(v);
    }
    t[1] = dict({{"$class", add(classRecord("NSMutableDictionary"))}, {"NS.keys", keys}, {"NS.objects", values}});

    Ref<DictionaryObject> d = refCast<DictionaryObject>(decode(archive(t, root)));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isMutable());
    EXPECT_EQ(d->count(), 6u) << "the entry whose value is nil is left out";
    EXPECT_EQ(d->objectForKey("nothing"), nullptr);
    auto* s = dynamic_cast<StringObject*>(d->objectForKey("plain"));
    auto* ms = dynamic_cast<StringObject*>(d->objectForKey("grows"));
    auto* b = dynamic_cast<DataObject*>(d->objectForKey("bytes"));
    auto* mb = dynamic_cast<DataObject*>(d->objectForKey("moreBytes"));
    auto* when = dynamic_cast<DateObject*>(d->objectForKey("date"));
    auto* members = dynamic_cast<SetObject*>(d->objectForKey("set"));
    ASSERT_TRUE(s && ms && b && mb && when && members);
    EXPECT_EQ(s->string(), "plain");
    EXPECT_FALSE(s->isMutable());
    EXPECT_EQ(ms->string(), "grows");
    EXPECT_TRUE(ms->isMutable());
    EXPECT_EQ(b->data().view(), "ab");
    EXPECT_FALSE(b->isMutable());
    EXPECT_EQ(mb->data().view(), "cd");
    EXPECT_TRUE(mb->isMutable());
    EXPECT_DOUBLE_EQ(when->timeIntervalSinceReferenceDate(), 86400.5);
    EXPECT_FALSE(members->isMutable());
    ASSERT_EQ(members->count(), 1u) << "one archived string twice is one member; nil and dangling are left out";
    EXPECT_EQ(dynamic_cast<StringObject*>(members->objects()[0].get())->string(), "member");
}

TEST_F(KeyedArchive, ArchiverWritesSharedObjectsOnceAndRefusesWhatItCannotWrite) {
    Ref<TestNode> tree = sampleTree();
    std::optional<Data> bytes = KeyedArchiver::archivedDataWithRootObject(tree.get());
    ASSERT_TRUE(bytes);
    std::optional<PlistValue> plist = PlistValue::parse(*bytes);
    ASSERT_TRUE(plist);
    EXPECT_EQ((*plist)["$archiver"].stringValue(), "NSKeyedArchiver");
    EXPECT_EQ((*plist)["$version"].integerValue(), 100000);
    EXPECT_EQ((*plist)["$top"]["root"].uidValue(), 1u);
    const PlistValue& objects = (*plist)["$objects"];
    EXPECT_EQ(objects.at(0).stringValue(), "$null");
    int textures = 0, records = 0;
    for (const PlistValue& o : objects.arrayValue()) {
        if (o["TextureName"].isUid()) ++textures;
        if (o["$classname"].stringValue() == "TestMesh") {
            ++records;
            EXPECT_EQ(o["$classes"], PlistValue(PlistValue::Array{"TestMesh", "TestNode", "NSObject"}));
        }
    }
    EXPECT_EQ(textures, 1);
    EXPECT_EQ(records, 1);

    // An object that is neither a value, a collection nor coding cannot be written.
    class Plain : public Object {};
    tree->children[0]->extra = makeRef<Plain>();
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(tree.get()));

    // A self-containing collection can be written; reading it back gives nil.
    auto loop = makeRef<ArrayObject>(true);
    loop->addObject(loop);
    std::optional<Data> loopBytes = KeyedArchiver::archivedDataWithRootObject(loop.get());
    loop->removeAllObjects();
    ASSERT_TRUE(loopBytes);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*loopBytes, registry()));

    // A nil root is an archive whose root reads as nil.
    std::optional<Data> empty = KeyedArchiver::archivedDataWithRootObject(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ((*PlistValue::parse(*empty))["$top"]["root"], uid(0));
    tree->unload();
}

// Many records with equal bytes, as the meshes of one model share their index
// lists: every archive of the graph is the same file, whatever the heap looks
// like meanwhile, and the bytes are written once.
TEST_F(KeyedArchive, EqualDataGiveTheSameArchiveEveryTimeAndAreWrittenOnce) {
    const Data indices = Data::fromString(std::string("\0\0\1\0\2\0\2\0\1\0\3\0", 12));
    auto root = makeNode("Model");
    for (int i = 0; i < 200; ++i) {
        auto child = makeNode("Split" + std::to_string(i));
        child->texture = makeRef<TestTexture>();
        child->texture->name = "Split" + std::to_string(i);
        child->texture->pixels = indices;
        child->extra = makeRef<DataObject>(indices);
        root->children.push_back(child);
    }
    std::optional<Data> first = KeyedArchiver::archivedDataWithRootObject(root.get());
    ASSERT_TRUE(first);
    std::vector<std::unique_ptr<char[]>> churn;
    for (int run = 0; run < 20; ++run) {
        // Other allocations move what the writer allocates next.
        churn.emplace_back(new char[static_cast<size_t>(run * 37 + 16)]);
        std::optional<Data> again = KeyedArchiver::archivedDataWithRootObject(root.get());
        ASSERT_TRUE(again);
        ASSERT_EQ(again->view(), first->view()) << "archive " << run;
    }
    std::optional<PlistValue> plist = PlistValue::parse(*first);
    ASSERT_TRUE(plist);
    int copies = 0;
    for (const PlistValue& o : (*plist)["$objects"].arrayValue())
        if (o.isData() && o.dataValue() == indices) ++copies;
    EXPECT_EQ(copies, 1);

    Ref<TestNode> back = refCast<TestNode>(KeyedUnarchiver::unarchiveObjectWithData(*first, registry()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children.size(), 200u);
    for (const Ref<TestNode>& child : back->children) {
        ASSERT_TRUE(child->texture);
        EXPECT_EQ(child->texture->pixels, indices);
        auto* extra = dynamic_cast<DataObject*>(child->extra.get());
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->data(), indices);
    }
    back->unload();
    root->unload();
}

TEST_F(KeyedArchive, ValueObjectsRoundTrip) {
    auto dictionary = makeRef<DictionaryObject>(true);
    dictionary->setObject(makeRef<StringObject>("é and ü"), "text");
    dictionary->setObject(makeRef<StringObject>("edit me", true), "mutableText");
    dictionary->setObject(makeRef<NumberObject>(-12), "int");
    dictionary->setObject(makeRef<NumberObject>(0.5), "real");
    dictionary->setObject(makeRef<NumberObject>(true), "flag");
    dictionary->setObject(makeRef<DataObject>(Data::fromString("raw")), "data");
    dictionary->setObject(makeRef<DataObject>(Data::fromString("more"), true), "mutableData");
    dictionary->setObject(makeRef<DateObject>(1000.25), "date");
    auto set = makeRef<SetObject>();
    set->addObject(makeRef<StringObject>("a"));
    dictionary->setObject(set, "set");
    dictionary->setObject(makeRef<ArrayObject>(std::vector<Ref<Object>>{set, set}), "array");
    dictionary->setObject(makeRef<NumberObject>(13), "int");  // replaces the earlier value

    std::optional<Data> bytes = KeyedArchiver::archivedDataWithRootObject(dictionary.get());
    ASSERT_TRUE(bytes);
    Ref<DictionaryObject> back = refCast<DictionaryObject>(KeyedUnarchiver::unarchiveObjectWithData(*bytes));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isMutable());
    EXPECT_EQ(back->count(), 10u);
    auto str = [&](const char* k) { return dynamic_cast<StringObject*>(back->objectForKey(k)); };
    auto num = [&](const char* k) { return dynamic_cast<NumberObject*>(back->objectForKey(k)); };
    auto dat = [&](const char* k) { return dynamic_cast<DataObject*>(back->objectForKey(k)); };
    ASSERT_TRUE(str("text") && str("mutableText") && num("int") && num("real") && num("flag"));
    ASSERT_TRUE(dat("data") && dat("mutableData"));
    EXPECT_EQ(str("text")->string(), "é and ü");
    EXPECT_FALSE(str("text")->isMutable());
    EXPECT_TRUE(str("mutableText")->isMutable());
    EXPECT_EQ(num("int")->integerValue(), 13);
    EXPECT_EQ(num("int")->kind(), NumberObject::Kind::Integer);
    EXPECT_EQ(num("real")->doubleValue(), 0.5);
    EXPECT_EQ(num("flag")->kind(), NumberObject::Kind::Bool);
    EXPECT_EQ(dat("data")->data().view(), "raw");
    EXPECT_FALSE(dat("data")->isMutable());
    EXPECT_TRUE(dat("mutableData")->isMutable());
    EXPECT_EQ(dat("mutableData")->data().view(), "more");
    auto* date = dynamic_cast<DateObject*>(back->objectForKey("date"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), 1000.25);
    auto* array = dynamic_cast<ArrayObject*>(back->objectForKey("array"));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 2u);
    EXPECT_EQ(array->objectAtIndex(0), back->objectForKey("set"));
    EXPECT_EQ(array->objectAtIndex(1), back->objectForKey("set"));
}

namespace {

// Clears every reference in a decoded graph, whatever its shape.
void takeApart(Object* o, std::vector<Object*>& seen) {
    if (!o || std::find(seen.begin(), seen.end(), o) != seen.end()) return;
    seen.push_back(o);
    std::vector<Ref<Object>> next;
    if (auto* n = dynamic_cast<TestNode*>(o)) {
        next = {n->parent, n->texture, n->extra};
        next.insert(next.end(), n->children.begin(), n->children.end());
        n->parent.reset();
        n->texture.reset();
        n->extra.reset();
        n->children.clear();
    } else if (auto* a = dynamic_cast<ArrayObject*>(o)) {
        next = a->objects();
        a->removeAllObjects();
    } else if (auto* s = dynamic_cast<SetObject*>(o)) {
        next = s->objects();
        s->removeAllObjects();
    } else if (auto* d = dynamic_cast<DictionaryObject*>(o)) {
        for (const auto& e : d->entries()) next.insert(next.end(), {e.key, e.value});
        d->removeAllObjects();
    }
    for (auto& r : next) takeApart(r.get(), seen);
}

}  // namespace

TEST_F(KeyedArchive, DamagedArchivesNeverCrashOrLeak) {
    std::optional<Data> bytes;
    {
        Ref<TestNode> tree = sampleTree();
        auto list = makeRef<ArrayObject>(std::vector<Ref<Object>>{tree->children[0], makeRef<StringObject>("s")});
        tree->extra = list;
        bytes = KeyedArchiver::archivedDataWithRootObject(tree.get());
        tree->unload();
    }
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> good = bytes->toVector();
    int decoded = 0;
    for (size_t i = 8; i < good.size(); ++i) {
        for (uint8_t mask : {0x01, 0x02, 0x10, 0xff}) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= mask;
            Ref<Object> root = KeyedUnarchiver::unarchiveObjectWithData(Data(std::move(bad)), registry());
            if (root) ++decoded;
            std::vector<Object*> seen;
            takeApart(root.get(), seen);
            root.reset();
            ASSERT_EQ(Live::count, 0) << "byte " << i << " mask " << int(mask);
        }
    }
    EXPECT_GT(decoded, 0) << "some damage (in values) still leaves a readable archive";
}
