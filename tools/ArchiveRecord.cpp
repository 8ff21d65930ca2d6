#include "tools/ArchiveRecord.h"

void ArchiveRecord::set(std::string key, Value v) {
    for (auto& field : fields_)
        if (field.first == key) {
            field.second = std::move(v);
            return;
        }
    fields_.emplace_back(std::move(key), std::move(v));
}

bool ArchiveRecord::remove(std::string_view key) {
    for (auto it = fields_.begin(); it != fields_.end(); ++it)
        if (it->first == key) {
            fields_.erase(it);
            return true;
        }
    return false;
}

const ArchiveRecord::Value* ArchiveRecord::value(std::string_view key) const {
    for (const auto& field : fields_)
        if (field.first == key) return &field.second;
    return nullptr;
}

bool ArchiveRecord::has(std::string_view key) const { return value(key) != nullptr; }

void ArchiveRecord::encodeWithCoder(KeyedArchiver& coder) const {
    for (const auto& [key, v] : fields_) {
        if (auto* i = std::get_if<int64_t>(&v)) coder.encodeInt64(*i, key);
        else if (auto* d = std::get_if<double>(&v)) coder.encodeDouble(*d, key);
        else if (auto* b = std::get_if<bool>(&v)) coder.encodeBool(*b, key);
        else if (auto* s = std::get_if<std::string>(&v)) coder.encodeString(*s, key);
        else if (auto* data = std::get_if<::Data>(&v)) coder.encodeData(*data, key);
        else if (auto* o = std::get_if<const Object*>(&v)) coder.encodeObject(*o, key);
        else if (auto* a = std::get_if<Objects>(&v)) coder.encodeArrayOfObjects(*a, key);
        else if (auto* e = std::get_if<Entries>(&v)) coder.encodeDictionary(*e, key);
    }
}
