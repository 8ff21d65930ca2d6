#include "platform/PropertyList.h"
#include "platform/Utf8.h"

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
    auto less = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    // Writers usually emit sorted keys; sorting is then skipped.
    if (!std::is_sorted(entries_.begin(), entries_.end(), less))
        std::stable_sort(entries_.begin(), entries_.end(), less);
    // A duplicated key keeps its last value, as a dictionary built by repeated sets would.
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (kept > 0 && entries_[kept - 1].first == entries_[i].first)
            entries_[kept - 1].second = std::move(entries_[i].second);
        else if (kept != i)
            entries_[kept++] = std::move(entries_[i]);
        else
            ++kept;
    }
    entries_.resize(kept);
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

// String and data bytes a binary property list may expand to: this many per
// byte of file, plus a fixed allowance for small files.
constexpr uint64_t kBytesPerFileByte = 64;
constexpr uint64_t kFreeBytes = uint64_t{1} << 20;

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
        case T::String:
            // libplist keeps a string only up to its first NUL; refuse rather
            // than write something else than was asked.
            if (v.stringValue().find('\0') != std::string::npos) return nullptr;
            return plist_new_string(v.stringValue().c_str());
        case T::Data: {
            ::Data d = v.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(d.bytes()), d.length());
        }
        case T::Date: {
            double s = v.dateValue().seconds;
            double whole = std::floor(s);
            // libplist takes whole seconds in 32 bits; a date beyond them would come out changed.
            if (!std::isfinite(s) || whole < INT32_MIN || whole > INT32_MAX) return nullptr;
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
                plist_t n = key.find('\0') == std::string::npos ? toNode(item, depth + 1) : nullptr;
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

// Reader of the binary format ("bplist00"), straight into values: going
// through libplist's node tree first cost as much again as libplist's own
// parse, which mattered for scene archives.
class BinaryReader {
public:
    BinaryReader(const uint8_t* bytes, size_t length) : b_(bytes), n_(length) {}

    bool read(PlistValue& out) {
        if (n_ < 8 + 1 + 32) return false;
        const uint8_t* t = b_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        uint64_t count = be(t + 8, 8), top = be(t + 16, 8), table = be(t + 24, 8);
        end_ = n_ - 32;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        if (count == 0 || top >= count || table < 9 || table > end_) return false;
        if (count > (end_ - table) / offsetSize_) return false;
        table_ = static_cast<size_t>(table);
        count_ = count;
        // Each value but the top one is reached through a reference of at least
        // one byte; more values than bytes means shared containers are being
        // expanded over and over. Shared strings and data are copied once per
        // reference, so their bytes are charged too: a short key shared by
        // many dictionaries is fine, one long string referenced everywhere is not.
        budget_ = n_;
        byteBudget_ = uint64_t{n_} * kBytesPerFileByte + kFreeBytes;
        reading_.assign(static_cast<size_t>(count_), false);
        return object(top, 0, out);
    }

private:
    static uint64_t be(const uint8_t* p, size_t size) {
        uint64_t v = 0;
        for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Length of a string, data or collection; `pos` moves past it.
    bool length(uint8_t low, size_t& pos, uint64_t& out) const {
        if (low != 0xF) {
            out = low;
            return true;
        }
        if (pos >= end_ || (b_[pos] & 0xF0) != 0x10) return false;
        size_t size = size_t{1} << (b_[pos] & 0x0F);
        if (size > 8 || end_ - pos - 1 < size) return false;
        out = be(b_ + pos + 1, size);
        pos += 1 + size;
        return true;
    }

    bool fits(size_t pos, uint64_t count, size_t unit) const {
        return pos <= end_ && count <= (end_ - pos) / unit;
    }

    uint64_t ref(size_t pos) const { return be(b_ + pos, refSize_); }

    // Collections are read through here: one met again inside itself is a
    // cycle, which the format cannot hold, and would be read again and again
    // down to the depth limit.
    bool object(uint64_t index, int depth, PlistValue& out) {
        if (index < count_ && reading_[static_cast<size_t>(index)]) return false;
        if (index < count_) reading_[static_cast<size_t>(index)] = true;
        bool ok = value(index, depth, out);
        if (index < count_) reading_[static_cast<size_t>(index)] = false;
        return ok;
    }

    bool charge(uint64_t bytes) {
        if (bytes > byteBudget_) return false;
        byteBudget_ -= bytes;
        return true;
    }

    bool value(uint64_t index, int depth, PlistValue& out) {
        size_t pos;
        if (depth > kMaxDepth || !locate(index, pos)) return false;
        uint8_t marker = b_[pos++];
        uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
            case 0x0:
                if (low != 0x8 && low != 0x9) return false;
                out = PlistValue(low == 0x9);
                return true;
            case 0x1: {
                if (low > 4) return false;
                size_t size = size_t{1} << low;
                if (!fits(pos, size, 1)) return false;
                if (size == 16) {
                    // Writers use 16 bytes for values beyond signed 64 bits; only
                    // the sign extension of a 64-bit value reads as the same number.
                    uint64_t high = be(b_ + pos, 8), low = be(b_ + pos + 8, 8);
                    if (high != (low >> 63 ? UINT64_MAX : 0)) return false;
                    out = PlistValue(static_cast<int64_t>(low));
                    return true;
                }
                out = PlistValue(static_cast<int64_t>(be(b_ + pos, size)));
                return true;
            }
            case 0x2:
            case 0x3: {
                bool date = (marker >> 4) == 0x3;
                if (low != 3 && (date || low != 2)) return false;
                size_t size = size_t{1} << low;
                if (!fits(pos, size, 1)) return false;
                uint64_t bits = be(b_ + pos, size);
                double d;
                if (size == 4) {
                    float f;
                    uint32_t b32 = static_cast<uint32_t>(bits);
                    std::memcpy(&f, &b32, 4);
                    d = f;
                } else {
                    std::memcpy(&d, &bits, 8);
                }
                out = date ? PlistValue(PlistDate{d}) : PlistValue(d);
                return true;
            }
            case 0x4: {
                uint64_t size;
                if (!length(low, pos, size) || !fits(pos, size, 1) || !charge(size)) return false;
                out = PlistValue(::Data(b_ + pos, static_cast<size_t>(size)));
                return true;
            }
            case 0x5:
            case 0x6: {
                std::string text;
                if (!string(marker, pos, text)) return false;
                out = PlistValue(std::move(text));
                return true;
            }
            case 0x8: {
                size_t size = size_t{low} + 1;
                if (!fits(pos, size, 1)) return false;
                out = PlistValue(PlistUid{be(b_ + pos, size)});
                return true;
            }
            case 0xA: {
                uint64_t items;
                if (!length(low, pos, items) || !fits(pos, items, refSize_)) return false;
                PlistValue::Array array(static_cast<size_t>(items));
                for (size_t i = 0; i < array.size(); ++i)
                    if (!object(ref(pos + i * refSize_), depth + 1, array[i])) return false;
                out = PlistValue(std::move(array));
                return true;
            }
            case 0xD: {
                uint64_t items;
                if (!length(low, pos, items) || items > UINT64_MAX / 2 || !fits(pos, items * 2, refSize_)) return false;
                PlistDict dict;
                dict.reserve(static_cast<size_t>(items));
                for (size_t i = 0; i < items; ++i) {
                    std::string key;
                    PlistValue value;
                    if (!keyString(ref(pos + i * refSize_), key)) return false;
                    if (!object(ref(pos + (items + i) * refSize_), depth + 1, value)) return false;
                    dict.appendUnsorted(std::move(key), std::move(value));
                }
                dict.finishUnsorted();
                out = PlistValue(std::move(dict));
                return true;
            }
            default:
                return false;  // sets, null and fill markers are not read
        }
    }

    // An ASCII (0x5) or UTF-16 (0x6) string whose marker was read, the rest at
    // `pos`. Bytes above 127 in an ASCII string are no characters: each reads as
    // U+FFFD, so only valid UTF-8 leaves the reader.
    bool string(uint8_t marker, size_t pos, std::string& out) {
        uint64_t units;
        if (!length(marker & 0x0F, pos, units)) return false;
        if ((marker >> 4) == 0x5) {
            if (!fits(pos, units, 1) || !charge(units)) return false;
            const uint8_t* p = b_ + pos;
            out.clear();
            out.reserve(static_cast<size_t>(units));
            for (size_t i = 0; i < units; ++i) {
                if (p[i] < 0x80)
                    out += static_cast<char>(p[i]);
                else
                    appendUtf8(out, 0xFFFD);
            }
            return true;
        }
        if ((marker >> 4) != 0x6 || !fits(pos, units, 2) || !charge(units * 2)) return false;
        out = utf16(b_ + pos, static_cast<size_t>(units));
        return true;
    }

    // Dictionary keys are strings.
    bool keyString(uint64_t index, std::string& out) {
        size_t pos;
        if (!locate(index, pos)) return false;
        return string(b_[pos], pos + 1, out);
    }

    bool locate(uint64_t index, size_t& pos) {
        if (index >= count_ || budget_ == 0) return false;
        --budget_;
        uint64_t offset = be(b_ + table_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= table_) return false;
        pos = static_cast<size_t>(offset);
        return true;
    }

    // Big-endian UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
    static std::string utf16(const uint8_t* p, size_t units) {
        std::string s;
        s.reserve(units);
        for (size_t i = 0; i < units; ++i) {
            uint32_t c = (uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
                uint32_t lo = (uint32_t{p[2 * i + 2]} << 8) | p[2 * i + 3];
                if (lo >= 0xDC00 && lo < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
            if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
            appendUtf8(s, c);
        }
        return s;
    }

    const uint8_t* b_;
    size_t n_;
    size_t end_ = 0;    // start of the trailer
    size_t table_ = 0;  // start of the offset table
    uint64_t count_ = 0;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    size_t budget_ = 0;
    uint64_t byteBudget_ = 0;
    std::vector<bool> reading_;  // per object: being read right now
};

bool startsWith(const uint8_t* bytes, size_t length, std::string_view prefix) {
    return length >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

// Whether the arrays and dictionaries of an XML text nest no deeper than
// `limit`. libplist builds and frees its tree recursively, so a hostile file
// must be refused before it gets there. Markup inside comments, CDATA,
// processing instructions and declarations is skipped; a raw '<' cannot occur
// in text.
bool xmlNestingWithin(const uint8_t* bytes, size_t length, int limit) {
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    auto skipPast = [&](size_t from, std::string_view end) {
        size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    auto isTag = [&](size_t at, std::string_view name) {
        if (text.compare(at, name.size(), name) != 0) return false;
        size_t after = at + name.size();
        return after >= text.size() || text[after] == '>' || text[after] == '/' || text[after] == ' ' ||
               text[after] == '\t' || text[after] == '\r' || text[after] == '\n';
    };
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
            i = skipPast(i + 2, ">");
        } else if (text.compare(i, 2, "</") == 0) {
            if ((isTag(i + 2, "array") || isTag(i + 2, "dict")) && depth > 0) --depth;
            i += 2;
        } else if (isTag(i + 1, "array") || isTag(i + 1, "dict")) {
            size_t close = text.find('>', i);
            if (close == std::string_view::npos) return true;  // unterminated: the parser refuses it
            if (text[close - 1] != '/' && ++depth > limit) return false;
            i = close + 1;
        } else {
            ++i;
        }
    }
    return true;
}

}  // namespace

std::optional<PlistValue> PlistValue::parse(const ::Data& bytes) {
    return parse(bytes.bytes(), bytes.length());
}

std::optional<PlistValue> PlistValue::parse(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0 || length > UINT32_MAX) return std::nullopt;
    if (startsWith(bytes, length, "bplist00")) {
        PlistValue out;
        if (!BinaryReader(bytes, length).read(out)) return std::nullopt;
        return out;
    }
    size_t i = 0;
    if (startsWith(bytes, length, "\xEF\xBB\xBF")) i = 3;
    while (i < length && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (i >= length || bytes[i] != '<') return std::nullopt;
    if (!xmlNestingWithin(bytes, length, kMaxDepth)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    if (!root) return std::nullopt;
    NodePtr owner(root);
    PlistValue out;
    if (!fromNode(root, true, 0, out)) return std::nullopt;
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
