#pragma once
// A coding class with object fields of every kind, so that the keyed-archive
// target exercises back references and cycles through coding objects whatever
// scene classes are registered.

#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

class FuzzNode : public Coding {
public:
    Ref<Object> child;
    Ref<FuzzNode> parent;
    std::vector<Ref<Object>> items;
    std::string name;
    int32_t number = 0;
    float real = 0;
    Data bytes;

    bool initWithCoder(KeyedUnarchiver& c) override {
        child = c.decodeObject("child");
        parent = c.decodeObjectOfClass<FuzzNode>("parent");
        items = c.decodeArray<Object>("items");
        name = c.decodeString("name");
        number = c.decodeInt("number");
        real = c.decodeFloat("real");
        bytes = c.decodeData("bytes");
        return !c.decodeBool("refuse");
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObject(child.get(), "child");
        c.encodeObject(parent.get(), "parent");
        c.encodeArray(items, "items");
        c.encodeString(name, "name");
        c.encodeInt(number, "number");
        c.encodeFloat(real, "real");
        c.encodeData(bytes, "bytes");
    }
    const char* archiveClassName() const override { return "FuzzNode"; }
    void unload() override {
        child.reset();
        parent.reset();
        items.clear();
    }
};
