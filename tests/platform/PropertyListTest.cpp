#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/PropertyList.h"

TEST(PropertyList, BinaryRoundTripKeepsEveryType) {
    PlistDict d;
    d.set("bool", true);
    d.set("int", int64_t{-42});
    d.set("big", int64_t{1} << 40);
    d.set("real", 2.5);
    d.set("string", "caf\xC3\xA9");
    d.set("data", Data::fromString(std::string("\0\1\2", 3)));
    d.set("date", PlistDate{86400.0});
    d.set("array", PlistValue::Array{1, "two", PlistValue::Array{}});
    d.set("dict", PlistDict{});
    PlistValue v(d);
    auto bin = v.toBinary();
    ASSERT_TRUE(bin);
    ASSERT_GE(bin->size(), 8u);
    EXPECT_EQ(std::string(bin->begin(), bin->begin() + 8), "bplist00");
    auto back = PlistValue::parse(bin->data(), bin->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

TEST(PropertyList, DatesTheWriterCannotHoldAreRefusedNotChanged) {
    // A date read from a damaged file may lie far outside what the writer
    // takes (whole seconds in 32 bits); writing it back must not alter it.
    for (double seconds : {-86400.5, 2147483000.25, 4e9, -1e10, 1e300, double(INFINITY)}) {
        PlistValue v(PlistDict{});
        v.asDict()->set("when", PlistDate{seconds});
        auto bin = v.toBinary();
        if (!bin) continue;
        auto back = PlistValue::parse(bin->data(), bin->size());
        ASSERT_TRUE(back) << seconds;
        EXPECT_NEAR(back->dictValue().find("when")->dateValue().seconds, seconds, 1e-6) << seconds;
    }
    EXPECT_TRUE(PlistValue(PlistDate{-86400.5}).toBinary()) << "ordinary dates are written";
}

TEST(PropertyList, XmlReadsAndArchiveReferencesBecomeUids) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>ref</key><dict><key>CF$UID</key><integer>7</integer></dict>
  <key>notRef</key><dict><key>CF$UID</key><string>7</string></dict>
  <key>n</key><integer>-5</integer>
  <key>r</key><real>0.5</real>
  <key>t</key><true/>
  <key>s</key><string>a &amp; b</string>
  <key>d</key><data>AAEC</data>
</dict></plist>)";
    auto v = PlistValue::parse(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["ref"].isUid());
    EXPECT_EQ((*v)["ref"].uidValue(), 7u);
    EXPECT_TRUE((*v)["notRef"].isDict());
    EXPECT_EQ((*v)["n"].integerValue(), -5);
    EXPECT_EQ((*v)["r"].realValue(), 0.5);
    EXPECT_TRUE((*v)["t"].boolValue());
    EXPECT_EQ((*v)["s"].stringValue(), "a & b");
    EXPECT_EQ((*v)["d"].dataValue(), Data::fromString(std::string("\0\1\2", 3)));
}

TEST(PropertyList, ReadersAnswerEmptyForOtherTypes) {
    PlistValue s("text");
    EXPECT_EQ(s.integerValue(), 0);
    EXPECT_EQ(s.realValue(), 0);
    EXPECT_FALSE(s.boolValue());
    EXPECT_TRUE(s.arrayValue().empty());
    EXPECT_TRUE(s["key"].isNull());
    EXPECT_TRUE(s.at(0).isNull());
    EXPECT_TRUE(PlistValue(3).stringValue().empty());
    EXPECT_EQ(PlistValue(2.9).integerValue(), 2);
    EXPECT_EQ(PlistValue(true).integerValue(), 1);
    EXPECT_EQ(PlistValue(1e300).integerValue(), INT64_MAX);
    EXPECT_EQ(PlistValue(-1e300).integerValue(), INT64_MIN);
    EXPECT_EQ(PlistValue(-2.9).integerValue(), -2);
}

TEST(PropertyList, DamagedInputParsesAsNothingWithoutCrashing) {
    PlistDict d;
    d.set("array", PlistValue::Array{1, 2.5, "three", Data::fromString("four")});
    d.set("nested", PlistDict{});
    auto bin = PlistValue(d).toBinary();
    ASSERT_TRUE(bin);
    const std::vector<uint8_t>& good = *bin;

    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(PlistValue::parse(good.data(), cut)) << "cut at " << cut;
    for (size_t i = 8; i < good.size(); ++i) {
        for (uint8_t mask : {0x01, 0x80, 0xff}) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= mask;
            (void)PlistValue::parse(bad.data(), bad.size());  // any result but a crash
        }
    }
    for (const char* text : {"", "<", "<plist><dict><key>a</key></plist>", "garbage"})
        EXPECT_FALSE(PlistValue::parse(reinterpret_cast<const uint8_t*>(text), strlen(text))) << text;
}

TEST(PropertyList, DeepNestingIsRefused) {
    PlistValue v = PlistValue::Array{};
    for (int i = 0; i < 300; ++i) v = PlistValue(PlistValue::Array{v});
    EXPECT_FALSE(v.toBinary());
    std::string xml = "<plist><array>";
    for (int i = 0; i < 300; ++i) xml += "<array>";
    for (int i = 0; i < 300; ++i) xml += "</array>";
    xml += "</array></plist>";
    EXPECT_FALSE(PlistValue::parse(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));

    // Far deeper text must be refused before the XML library builds (and
    // recursively frees) a tree that deep: that ran out of stack.
    std::string hostile = "<plist>";
    for (int i = 0; i < 400000; ++i) hostile += i % 2 ? "<dict><key>k</key>" : "<array >";
    EXPECT_FALSE(PlistValue::parse(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size()));

    // Markup inside comments and CDATA does not count; ordinary depth still reads.
    std::string markup;
    for (int i = 0; i < 300; ++i) markup += "<array>";
    std::string fine = "<plist><!--" + markup + "--><array><string><![CDATA[" + markup + "]]></string>";
    for (int i = 0; i < 100; ++i) fine += "<array/><dict><key>a</key><array>";
    for (int i = 0; i < 100; ++i) fine += "</array></dict>";
    fine += "</array></plist>";
    EXPECT_TRUE(PlistValue::parse(reinterpret_cast<const uint8_t*>(fine.data()), fine.size()));
}

TEST(PropertyList, DictionaryKeepsKeysSortedAndUnique) {
    PlistDict d;
    d.set("b", 1);
    d.set("a", 2);
    d.set("b", 3);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.begin()->first, "a");
    EXPECT_EQ(d.find("b")->integerValue(), 3);
    EXPECT_TRUE(d.erase("a"));
    EXPECT_FALSE(d.erase("a"));
    EXPECT_FALSE(d.contains("a"));
}
