#pragma once
// Archive records written field by field, for fixtures built in code: a
// record is archived under its class name with the fields set on it. The
// pool owns them all, so a scene's back references make no cycles.

#include <string>
#include <utility>
#include <vector>

#include "platform/KeyedArchive.h"
#include "platform/Object.h"

namespace fixture {

class Record : public Coding {
public:
    explicit Record(std::string cls) : cls_(std::move(cls)) {}
    Record& str(std::string key, std::string v) {
        strings_.emplace_back(std::move(key), std::move(v));
        return *this;
    }
    Record& num(std::string key, double v) {
        numbers_.emplace_back(std::move(key), v);
        return *this;
    }
    Record& flag(std::string key, bool v) {
        flags_.emplace_back(std::move(key), v);
        return *this;
    }
    Record& obj(std::string key, const Object* v) {
        objects_.emplace_back(std::move(key), v);
        return *this;
    }
    Record& list(std::string key, std::vector<const Object*> v) {
        lists_.emplace_back(std::move(key), std::move(v));
        return *this;
    }
    Record& dict(std::string key, std::vector<std::pair<std::string, const Object*>> v) {
        dicts_.emplace_back(std::move(key), std::move(v));
        return *this;
    }
    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    const char* archiveClassName() const override { return cls_.c_str(); }
    void encodeWithCoder(KeyedArchiver& c) const override {
        for (const auto& [k, v] : strings_) c.encodeString(v, k);
        for (const auto& [k, v] : numbers_) c.encodeDouble(v, k);
        for (const auto& [k, v] : flags_) c.encodeBool(v, k);
        for (const auto& [k, v] : objects_) c.encodeObject(v, k);
        for (const auto& [k, v] : lists_) c.encodeArrayOfObjects(v, k);
        for (const auto& [k, v] : dicts_) c.encodeDictionary(v, k);
    }

private:
    std::string cls_;
    std::vector<std::pair<std::string, std::string>> strings_;
    std::vector<std::pair<std::string, double>> numbers_;
    std::vector<std::pair<std::string, bool>> flags_;
    std::vector<std::pair<std::string, const Object*>> objects_;
    std::vector<std::pair<std::string, std::vector<const Object*>>> lists_;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, const Object*>>>> dicts_;
};

struct Pool {
    std::vector<Ref<Record>> records;
    Record& make(std::string cls) {
        records.push_back(makeRef<Record>(std::move(cls)));
        return *records.back();
    }
};

}  // namespace fixture
