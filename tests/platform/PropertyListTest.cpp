#include <gtest/gtest.h>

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
