#include "platform/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <plist/plist.h>

// ---------------------------------------------------------------- dictionary

namespace {
struct KeyLess {
    bool operator()(const PlistDict::Entry& e, std::string_view k) const { return e.first < k; }
};
}  // namespace

const PlistValue* PlistDict::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

PlistValue* PlistDict::find(std::string_view key) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

void PlistDict::set(std::string key, PlistValue value) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::string_view(key), KeyLess{});
    if (it != entries_.end() && it->first == key)
        it->second = std::move(value);
    else
        entries_.emplace(it, std::move(key), std::move(value));
}

bool PlistDict::erase(std::string_view key) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
    if (it == entries_.end() || it->first != key) return false;
    entries_.erase(it);
    return true;
}

void PlistDict::appendUnsorted(std::string key, PlistValue value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

void PlistDict::finishUnsorted() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // A duplicated key keeps its last value, as a dictionary built by repeated sets would.
    std::vector<Entry> unique;
    unique.reserve(entries_.size());
    for (auto& e : entries_) {
        if (!unique.empty() && unique.back().first == e.first)
            unique.back().second = std::move(e.second);
        else
            unique.push_back(std::move(e));
    }
    entries_ = std::move(unique);
}

bool operator==(const PlistDict& a, const PlistDict& b) { return a.entries_ == b.entries_; }

// ---------------------------------------------------------------- value readers

const PlistValue& PlistValue::null() {
    static const PlistValue kNull;
    return kNull;
}

bool PlistValue::boolValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0;
        default: return false;
    }
}

int64_t PlistValue::integerValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: {
            double d = std::get<double>(v_);
            if (!std::isfinite(d)) return 0;
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        default: return 0;
    }
}

double PlistValue::realValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        default: return 0;
    }
}

const std::string& PlistValue::stringValue() const {
    static const std::string kEmpty;
    auto* s = std::get_if<std::string>(&v_);
    return s ? *s : kEmpty;
}

Data PlistValue::dataValue() const {
    auto* d = std::get_if<::Data>(&v_);
    return d ? *d : ::Data();
}

PlistDate PlistValue::dateValue() const {
    auto* d = std::get_if<PlistDate>(&v_);
    return d ? *d : PlistDate{};
}

uint64_t PlistValue::uidValue() const {
    auto* u = std::get_if<PlistUid>(&v_);
    return u ? u->value : 0;
}

const PlistValue::Array& PlistValue::arrayValue() const {
    static const Array kEmpty;
    auto* a = std::get_if<Array>(&v_);
    return a ? *a : kEmpty;
}

const PlistValue::Dict& PlistValue::dictValue() const {
    static const Dict kEmpty;
    auto* d = std::get_if<Dict>(&v_);
    return d ? *d : kEmpty;
}

const PlistValue& PlistValue::operator[](std::string_view key) const {
    auto* d = std::get_if<Dict>(&v_);
    if (!d) return null();
    const PlistValue* v = d->find(key);
    return v ? *v : null();
}

const PlistValue& PlistValue::at(size_t index) const {
    auto* a = std::get_if<Array>(&v_);
    return a && index < a->size() ? (*a)[index] : null();
}

size_t PlistValue::count() const {
    if (auto* a = std::get_if<Array>(&v_)) return a->size();
    if (auto* d = std::get_if<Dict>(&v_)) return d->size();
    return 0;
}

// ---------------------------------------------------------------- libplist bridge

namespace {

// Deeper nesting than this is not something the game writes; refusing it keeps
// a hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

struct NodeDeleter {
    void operator()(void* n) const {
        if (n) plist_free(static_cast<plist_t>(n));
    }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

bool fromNode(plist_t node, bool fromXml, int depth, PlistValue& out) {
    if (depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = PlistValue(b != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            out = PlistValue(static_cast<int64_t>(u));
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            out = PlistValue(d);
            return true;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            out = PlistValue(std::string(s ? s : "", s ? len : 0));
            return true;
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            out = PlistValue(::Data(p, p ? len : 0));
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            out = PlistValue(PlistDate{sec + usec / 1e6});
            return true;
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            out = PlistValue(PlistUid{u});
            return true;
        }
        case PLIST_ARRAY: {
            PlistValue::Array items;
            items.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                items.emplace_back();
                if (!fromNode(item, fromXml, depth + 1, items.back())) {
                    free(it);
                    return false;
                }
            }
            free(it);
            out = PlistValue(std::move(items));
            return true;
        }
        case PLIST_DICT: {
            PlistDict dict;
            dict.reserve(plist_dict_get_size(node));
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    free(key);
                    break;
                }
                PlistValue v;
                bool ok = fromNode(item, fromXml, depth + 1, v);
                std::string k(key ? key : "");
                free(key);
                if (!ok) {
                    free(it);
                    return false;
                }
                dict.appendUnsorted(std::move(k), std::move(v));
            }
            free(it);
            dict.finishUnsorted();
            // The XML form writes an archive's object references as {"CF$UID": n}.
            if (fromXml && dict.size() == 1) {
                const PlistValue* uid = dict.find("CF$UID");
                if (uid && uid->isInteger() && uid->integerValue() >= 0) {
                    out = PlistValue(PlistUid{static_cast<uint64_t>(uid->integerValue())});
                    return true;
                }
            }
            out = PlistValue(std::move(dict));
            return true;
        }
        default:
            return false;
    }
}

plist_t toNode(const PlistValue& v, int depth) {
    if (depth > kMaxDepth) return nullptr;
    using T = PlistValue::Type;
    switch (v.type()) {
        case T::Null: return nullptr;
        case T::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
        case T::Integer: return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
        case T::Real: return plist_new_real(v.realValue());
        case T::String: return plist_new_string(v.stringValue().c_str());
        case T::Data: {
            ::Data d = v.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(d.bytes()), d.length());
        }
        case T::Date: {
            double s = v.dateValue().seconds;
            double whole = std::floor(s);
            return plist_new_date(static_cast<int32_t>(whole),
                                  static_cast<int32_t>(std::lround((s - whole) * 1e6)));
        }
        case T::Uid: return plist_new_uid(v.uidValue());
        case T::Array: {
            plist_t a = plist_new_array();
            for (const PlistValue& item : v.arrayValue()) {
                plist_t n = toNode(item, depth + 1);
                if (!n) {
                    plist_free(a);
                    return nullptr;
                }
                plist_array_append_item(a, n);
            }
            return a;
        }
        case T::Dict: {
            plist_t d = plist_new_dict();
            for (const auto& [key, item] : v.dictValue()) {
                plist_t n = toNode(item, depth + 1);
                if (!n) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, key.c_str(), n);
            }
            return d;
        }
    }
    return nullptr;
}

bool startsWith(const uint8_t* bytes, size_t length, std::string_view prefix) {
    return length >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<PlistValue> PlistValue::parse(const ::Data& bytes) {
    return parse(bytes.bytes(), bytes.length());
}

std::optional<PlistValue> PlistValue::parse(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0 || length > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    bool xml = false;
    if (startsWith(bytes, length, "bplist00")) {
        // The smallest binary property list is the header, one object and the 32-byte trailer.
        if (length < 8 + 1 + 32) return std::nullopt;
        plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    } else {
        size_t i = 0;
        if (startsWith(bytes, length, "\xEF\xBB\xBF")) i = 3;
        while (i < length && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
        if (i >= length || bytes[i] != '<') return std::nullopt;
        xml = true;
        plist_from_xml(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    }
    if (!root) return std::nullopt;
    NodePtr owner(root);
    PlistValue out;
    if (!fromNode(root, xml, 0, out)) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> PlistValue::toBinary() const {
    NodePtr node(toNode(*this, 0));
    if (!node) return std::nullopt;
    char* out = nullptr;  // plist_to_bin writes nothing unless this starts out null
    uint32_t length = 0;
    plist_to_bin(node.get(), &out, &length);
    if (!out || length == 0) {
        free(out);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(out, out + length);
    plist_to_bin_free(out);
    return bytes;
}

std::optional<std::string> PlistValue::toXml() const {
    NodePtr node(toNode(*this, 0));
    if (!node) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &out, &length);
    if (!out) return std::nullopt;
    std::string xml(out, length);
    plist_to_xml_free(out);
    return xml;
}
