#pragma once
// The writing side of archived objects: a record names its class and holds its
// keys in the order they are written. Records refer to each other by plain
// pointers (scenes are full of back references); whoever builds them keeps
// them alive until the archive is written.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/KeyedArchive.h"

class ArchiveRecord : public Coding {
public:
    using Objects = std::vector<const Object*>;
    using Entries = std::vector<std::pair<std::string, const Object*>>;
    using Value = std::variant<int64_t, double, bool, std::string, ::Data, const Object*, Objects, Entries>;

    explicit ArchiveRecord(std::vector<std::string> hierarchy) : hierarchy_(std::move(hierarchy)) {
        hierarchy_.push_back("NSObject");
    }

    void setInt(std::string key, int64_t v) { set(std::move(key), v); }
    void setFloat(std::string key, double v) { set(std::move(key), v); }
    void setBool(std::string key, bool v) { set(std::move(key), v); }
    void setString(std::string key, std::string v) { set(std::move(key), std::move(v)); }
    void setData(std::string key, ::Data v) { set(std::move(key), std::move(v)); }
    void setObject(std::string key, const Object* v) { set(std::move(key), v); }
    void setArray(std::string key, Objects v) { set(std::move(key), std::move(v)); }
    void setDictionary(std::string key, Entries v) { set(std::move(key), std::move(v)); }
    // Drops a key, so that the record is written without it.
    bool remove(std::string_view key);
    bool has(std::string_view key) const;
    const Value* value(std::string_view key) const;

    const std::vector<std::pair<std::string, Value>>& fields() const { return fields_; }

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    const char* archiveClassName() const override { return hierarchy_.front().c_str(); }
    std::vector<std::string> archiveClassHierarchy() const override { return hierarchy_; }

private:
    void set(std::string key, Value v);

    std::vector<std::string> hierarchy_;
    std::vector<std::pair<std::string, Value>> fields_;
};
