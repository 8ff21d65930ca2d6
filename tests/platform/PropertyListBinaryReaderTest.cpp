// The binary property-list reader against libplist (through its XML form) and
// against hostile files built byte by byte.

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/Python.h"
#include "platform/PropertyList.h"

namespace {

// The same bytes read by libplist and handed over as XML, which takes the
// other reading path.
std::optional<PlistValue> throughLibplist(const std::vector<uint8_t>& bin) {
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bin.data()), static_cast<uint32_t>(bin.size()), &node);
    if (!node) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    plist_free(node);
    if (!xml) return std::nullopt;
    std::optional<PlistValue> v = PlistValue::parse(reinterpret_cast<const uint8_t*>(xml), length);
    plist_to_xml_free(xml);
    return v;
}

// A binary property list from raw object encodings (one-byte references and offsets).
std::vector<uint8_t> rawPlist(const std::vector<std::vector<uint8_t>>& objects, uint8_t top = 0) {
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint8_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    size_t table = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    uint8_t trailer[32] = {};
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<uint8_t>(objects.size());
    trailer[23] = top;
    trailer[31] = static_cast<uint8_t>(table);
    out.insert(out.end(), trailer, trailer + 32);
    return out;
}

}  // namespace

TEST(BinaryPropertyListReader, AgreesWithLibplistOnWhatPythonWrites) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    const char* script = R"(
import plistlib, sys, datetime
from plistlib import UID
v = {
  'ascii': 'plain text', 'accents': 'caf\u00e9 \u00fcber', 'astral': 'smile \U0001F600 end',
  'long': 'x' * 40, 'empty': '',
  'small': 7, 'wide': 70000, 'huge': 1 << 40, 'negative': -5, 'max': (1 << 63) - 1,
  'real': 2.5, 'tiny': -1e-300, 'yes': True, 'no': False,
  'bytes': bytes(range(40)), 'nobytes': b'',
  'when': datetime.datetime(2010, 5, 17, 12, 0, 0),
  'items': list(range(300)) + ['tail', {'inner': [UID(3), UID(300)]}],
  'nested': {'a': {'b': {'c': [1.0, 2.0]}}},
}
sys.stdout.buffer.write(plistlib.dumps(v, fmt=plistlib.FMT_BINARY).hex().encode())
)";
    std::optional<std::string> hex = runPython(script);
    ASSERT_TRUE(hex);
    std::vector<uint8_t> bin;
    for (size_t i = 0; i + 1 < hex->size(); i += 2) bin.push_back(static_cast<uint8_t>(std::stoi(hex->substr(i, 2), nullptr, 16)));

    std::optional<PlistValue> ours = PlistValue::parse(bin.data(), bin.size());
    std::optional<PlistValue> theirs = throughLibplist(bin);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(*ours, *theirs);
    EXPECT_EQ((*ours)["astral"].stringValue(), "smile \xF0\x9F\x98\x80 end");
    EXPECT_EQ((*ours)["accents"].stringValue(), "caf\xC3\xA9 \xC3\xBC" "ber");
    EXPECT_EQ((*ours)["huge"].integerValue(), int64_t{1} << 40);
    EXPECT_EQ((*ours)["negative"].integerValue(), -5);
    EXPECT_EQ((*ours)["items"].count(), 302u);
    EXPECT_EQ((*ours)["items"].at(301)["inner"].at(1), PlistValue(PlistUid{300}));
    EXPECT_EQ((*ours)["bytes"].dataValue().length(), 40u);
}

TEST(BinaryPropertyListReader, OurOwnOutputReadsBackAndFractionalDatesKeepTheirSign) {
    PlistDict d;
    for (double s : {1.5, -1.5, -86400.25}) d.set("date" + std::to_string(s), PlistDate{s});
    d.set("float", PlistValue::Array{0.1, 1e30, -0.0});
    std::optional<std::vector<uint8_t>> bin = PlistValue(d).toBinary();
    ASSERT_TRUE(bin);
    std::optional<PlistValue> back = PlistValue::parse(bin->data(), bin->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, PlistValue(d));
}

TEST(BinaryPropertyListReader, HostileStructuresReadAsNothing) {
    const std::vector<uint8_t> intOne = {0x10, 0x01};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // An array of two references to the next, 40 deep: 2^40 values if expanded.
    std::vector<std::vector<uint8_t>> doubling;
    for (uint8_t i = 0; i < 40; ++i) doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    doubling.push_back(intOne);
    const Case cases[] = {
        {"array containing itself", rawPlist({{0xA1, 0x00}})},
        {"shared arrays expanded exponentially", rawPlist(doubling)},
        {"dictionary key that is a number", rawPlist({{0xD1, 0x01, 0x01}, intOne})},
        {"reference past the object table", rawPlist({{0xA1, 0x05}})},
        {"top object past the table", rawPlist({intOne}, 3)},
        {"string longer than the file", rawPlist({{0x5F, 0x10, 0xFF, 'a'}})},
        {"length with a bad size marker", rawPlist({{0x5F, 0x20, 0x01, 'a'}})},
        {"integer of 32 bytes", rawPlist({{0x15, 0x01}})},
        {"real of 2 bytes", rawPlist({{0x21, 0x01, 0x02}})},
        {"set", rawPlist({{0xC1, 0x01}, intOne})},
        {"null marker", rawPlist({{0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PlistValue::parse(c.bytes.data(), c.bytes.size()));
    }
    // The builder itself makes readable files.
    std::vector<uint8_t> ok = rawPlist({{0xA2, 0x01, 0x01}, intOne});
    std::optional<PlistValue> v = PlistValue::parse(ok.data(), ok.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, PlistValue(PlistValue::Array{1, 1}));
}

TEST(BinaryPropertyListReader, IntegersBeyondSignedSixtyFourBitsAreRefusedNotChanged) {
    auto int16 = [](uint64_t high, uint64_t low) {
        std::vector<uint8_t> o = {0x14};
        for (int s = 56; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(high >> s));
        for (int s = 56; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(low >> s));
        return rawPlist({o});
    };
    // 2^63 + 44, as Python writes 9223372036854775852.
    std::vector<uint8_t> above = int16(0, 0x800000000000002CULL);
    EXPECT_FALSE(PlistValue::parse(above.data(), above.size()));
    std::vector<uint8_t> huge = int16(1, 5);
    EXPECT_FALSE(PlistValue::parse(huge.data(), huge.size()));
    // The 16-byte form of numbers that fit reads as those numbers.
    std::vector<uint8_t> small = int16(0, 5), negative = int16(UINT64_MAX, static_cast<uint64_t>(-7));
    ASSERT_TRUE(PlistValue::parse(small.data(), small.size()));
    EXPECT_EQ(PlistValue::parse(small.data(), small.size())->integerValue(), 5);
    ASSERT_TRUE(PlistValue::parse(negative.data(), negative.size()));
    EXPECT_EQ(PlistValue::parse(negative.data(), negative.size())->integerValue(), -7);
}

TEST(BinaryPropertyListReader, StringsReadAsValidUtf8) {
    struct Case {
        const char* name;
        std::vector<uint8_t> object;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ASCII string with bytes above 127", {0x54, 'a', 0xE9, 0xFF, 'b'}, "a" + fffd + fffd + "b"},
        {"unpaired high surrogate", {0x62, 0xD8, 0x3D, 0x00, 'x'}, fffd + "x"},
        {"lone low surrogate", {0x61, 0xDE, 0x00}, fffd},
        {"high surrogate before U+E000 is no pair", {0x62, 0xD8, 0x3D, 0xE0, 0x00}, fffd + "\xEE\x80\x80"},
        {"high surrogate at the end", {0x62, 0x00, 'y', 0xDB, 0xFF}, "y" + fffd},
        {"a real pair", {0x62, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = rawPlist({c.object});
        std::optional<PlistValue> v = PlistValue::parse(file.data(), file.size());
        ASSERT_TRUE(v);
        EXPECT_EQ(v->stringValue(), c.text);
    }
}

TEST(BinaryPropertyListReader, OffsetsIntoTheOffsetTableAndDuplicateKeys) {
    // An offset pointing at the offset table itself is outside the objects,
    // even where the table's byte would read as an object: here the table
    // starts at 9, and 0x09 is the marker of YES.
    std::vector<uint8_t> file = rawPlist({{0x08}});
    ASSERT_EQ(file[file.size() - 1], 9u);
    ASSERT_TRUE(PlistValue::parse(file.data(), file.size()));
    EXPECT_EQ(*PlistValue::parse(file.data(), file.size()), PlistValue(false));
    file[9] = 9;
    EXPECT_FALSE(PlistValue::parse(file.data(), file.size()));

    // {"k": 1, "k": 2}: the later value wins, as repeated sets would.
    std::vector<uint8_t> dup = rawPlist({{0xD2, 1, 1, 2, 3}, {0x51, 'k'}, {0x10, 0x01}, {0x10, 0x02}});
    std::optional<PlistValue> v = PlistValue::parse(dup.data(), dup.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->count(), 1u);
    EXPECT_EQ((*v)["k"].integerValue(), 2);
}
