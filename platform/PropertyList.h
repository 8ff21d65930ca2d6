#pragma once
// The property-list value: null, boolean, integer, real, string, data, date,
// array, dictionary and UID (the object reference of keyed archives). Game
// variables, settings, saved games and string tables are values of this type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Data.h"

class PlistValue;

// Dictionary with string keys, kept sorted by key so that lookups are
// logarithmic and the order of iteration is stable.
class PlistDict {
public:
    using Entry = std::pair<std::string, PlistValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, PlistValue value);
    bool erase(std::string_view key);
    // Defined below PlistValue: the entries need the complete type.
    void clear();
    void reserve(size_t n);
    size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    // For builders that add keys in any order and sort once at the end.
    void appendUnsorted(std::string key, PlistValue value);
    void finishUnsorted();

    friend bool operator==(const PlistDict& a, const PlistDict& b);

private:
    std::vector<Entry> entries_;
};

struct PlistDate {
    double seconds = 0;  // since 2001-01-01 00:00:00 UTC
    friend bool operator==(PlistDate a, PlistDate b) { return a.seconds == b.seconds; }
};

struct PlistUid {
    uint64_t value = 0;
    friend bool operator==(PlistUid a, PlistUid b) { return a.value == b.value; }
};

class PlistValue {
public:
    enum class Type : uint8_t { Null, Bool, Integer, Real, String, Data, Date, Array, Dict, Uid };
    using Array = std::vector<PlistValue>;
    using Dict = PlistDict;

    PlistValue() = default;
    PlistValue(std::nullptr_t) {}
    PlistValue(bool b) : v_(b) {}
    PlistValue(int i) : v_(int64_t{i}) {}
    PlistValue(unsigned i) : v_(int64_t{i}) {}
    PlistValue(long i) : v_(int64_t{i}) {}
    PlistValue(long long i) : v_(int64_t{i}) {}
    PlistValue(unsigned long i) : v_(static_cast<int64_t>(i)) {}
    PlistValue(double d) : v_(d) {}
    PlistValue(float f) : v_(double{f}) {}
    PlistValue(const char* s) : v_(std::string(s ? s : "")) {}
    PlistValue(std::string s) : v_(std::move(s)) {}
    PlistValue(std::string_view s) : v_(std::string(s)) {}
    PlistValue(::Data d) : v_(std::move(d)) {}
    PlistValue(PlistDate d) : v_(d) {}
    PlistValue(PlistUid u) : v_(u) {}
    PlistValue(Array a) : v_(std::move(a)) {}
    PlistValue(Dict d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDict() const { return type() == Type::Dict; }
    bool isUid() const { return type() == Type::Uid; }

    // Readers answer 0, NO, an empty string or an empty collection for any
    // other type. Numbers convert among themselves.
    bool boolValue() const;
    int64_t integerValue() const;
    double realValue() const;
    const std::string& stringValue() const;
    ::Data dataValue() const;
    PlistDate dateValue() const;
    uint64_t uidValue() const;
    const Array& arrayValue() const;
    const Dict& dictValue() const;

    // Null when this is not of that type.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    const Dict* asDict() const { return std::get_if<Dict>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    Dict* asDict() { return std::get_if<Dict>(&v_); }

    // Member lookup: a null value when this is not a dictionary or lacks the key.
    const PlistValue& operator[](std::string_view key) const;
    const PlistValue& at(size_t index) const;
    size_t count() const;

    friend bool operator==(const PlistValue& a, const PlistValue& b) { return a.v_ == b.v_; }

    // Parsing: binary ("bplist00") or XML; nothing when the bytes are not a
    // property list.
    static std::optional<PlistValue> parse(const ::Data& bytes);
    static std::optional<PlistValue> parse(const uint8_t* bytes, size_t length);
    // Binary property list, format 1.0; nothing when the value holds a null or a
    // string or key with a NUL byte, or a date beyond 32-bit seconds (the writer
    // would change them).
    std::optional<std::vector<uint8_t>> toBinary() const;
    std::optional<std::string> toXml() const;

    static const PlistValue& null();

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, ::Data, PlistDate, Array, Dict,
                 PlistUid>
        v_;
    friend class PlistDict;
};

inline void PlistDict::clear() { entries_.clear(); }
inline void PlistDict::reserve(size_t n) { entries_.reserve(n); }
inline size_t PlistDict::size() const { return entries_.size(); }
inline bool PlistDict::empty() const { return entries_.empty(); }
inline PlistDict::const_iterator PlistDict::begin() const { return entries_.begin(); }
inline PlistDict::const_iterator PlistDict::end() const { return entries_.end(); }
