#pragma once
// Small content descriptions compiled in a temporary folder, and a reader of
// the compiled archives that follows object references by hand (so that these
// tests check the written format itself, not a reader of it).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "platform/PropertyList.h"
#include "tests/support/TempDir.h"
#include "tools/ContentCompiler.h"

struct Description {
    TempDir dir;

    Description& file(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return *this;
    }
    ContentBundle compile() const { return ContentCompiler::compile(dir.path()); }
};

// The keyed archive inside a compiled game-data file.
class ArchiveGraph {
public:
    explicit ArchiveGraph(const Data& container) {
        Data payload = Utility::readGameData(Utility::kGameDataIdentifier, container);
        if (payload.isNull()) return;
        if (auto v = PlistValue::parse(payload)) archive_ = std::move(*v);
    }
    bool valid() const { return archive_["$objects"].isArray(); }
    const PlistValue::Array& objects() const { return archive_["$objects"].arrayValue(); }
    const PlistValue& object(uint64_t uid) const { return uid < objects().size() ? objects()[uid] : PlistValue::null(); }
    uint64_t rootUid() const { return archive_["$top"]["root"].uidValue(); }
    const PlistValue& root() const { return object(rootUid()); }

    std::string className(const PlistValue& o) const { return object(o["$class"].uidValue())["$classname"].stringValue(); }
    // The value of a field, following its reference (strings, data and numbers
    // stored as objects come back as plain values).
    const PlistValue& field(const PlistValue& o, std::string_view key) const {
        const PlistValue& v = o[key];
        return v.isUid() ? object(v.uidValue()) : v;
    }
    uint64_t uidOf(const PlistValue& o, std::string_view key) const { return o[key].uidValue(); }
    // The elements of an archived array or the values of a dictionary field.
    std::vector<const PlistValue*> elements(const PlistValue& o, std::string_view key) const {
        std::vector<const PlistValue*> out;
        for (const PlistValue& uid : field(o, key)["NS.objects"].arrayValue()) out.push_back(&object(uid.uidValue()));
        return out;
    }
    std::vector<uint64_t> elementUids(const PlistValue& o, std::string_view key) const {
        std::vector<uint64_t> out;
        for (const PlistValue& uid : field(o, key)["NS.objects"].arrayValue()) out.push_back(uid.uidValue());
        return out;
    }
    std::vector<uint64_t> uidsOfClass(const std::string& name) const {
        std::vector<uint64_t> out;
        for (uint64_t i = 0; i < objects().size(); ++i)
            if (objects()[i].isDict() && objects()[i]["$class"].isUid() && className(objects()[i]) == name)
                out.push_back(i);
        return out;
    }
    const PlistValue& archive() const { return archive_; }

private:
    PlistValue archive_;
};

// The texts of a compiled table file.
inline PlistDict textTable(const ContentBundle& bundle, const std::string& file) {
    auto it = bundle.files.find(file);
    if (it == bundle.files.end()) return {};
    auto v = PlistValue::parse(Utility::readGameData(Utility::kGameDataIdentifier, it->second));
    return v && v->isDict() ? v->dictValue() : PlistDict{};
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
