#pragma once
// Keyed archives: a binary property list holding a table of objects ("$objects"),
// each a dictionary of its keys with a "$class" reference to a class record, and a
// root reference under "$top". Scene content arrives in this form; the reader
// turns it into live objects, keeping object identity, and the writer produces
// the same format for tools and fixtures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Data.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"

class KeyedUnarchiver;
class KeyedArchiver;

// ---------------------------------------------------------------- value objects

class StringObject : public Object {
public:
    explicit StringObject(std::string s = {}, bool isMutable = false)
        : string_(std::move(s)), mutable_(isMutable) {}
    const std::string& string() const { return string_; }
    void setString(std::string s) { string_ = std::move(s); }
    bool isMutable() const { return mutable_; }

private:
    std::string string_;
    bool mutable_;
};

class NumberObject : public Object {
public:
    enum class Kind : uint8_t { Bool, Integer, Real };
    explicit NumberObject(bool b) : kind_(Kind::Bool), integer_(b ? 1 : 0), real_(b ? 1 : 0) {}
    explicit NumberObject(int64_t i) : kind_(Kind::Integer), integer_(i), real_(static_cast<double>(i)) {}
    explicit NumberObject(int i) : NumberObject(int64_t{i}) {}
    explicit NumberObject(double d);
    Kind kind() const { return kind_; }
    bool boolValue() const { return kind_ == Kind::Real ? real_ != 0 : integer_ != 0; }
    int64_t integerValue() const { return integer_; }
    double doubleValue() const { return real_; }

private:
    Kind kind_;
    int64_t integer_;
    double real_;
};

class DataObject : public Object {
public:
    explicit DataObject(::Data d = {}, bool isMutable = false) : data_(std::move(d)), mutable_(isMutable) {}
    const ::Data& data() const { return data_; }
    void setData(::Data d) { data_ = std::move(d); }
    bool isMutable() const { return mutable_; }

private:
    ::Data data_;
    bool mutable_;
};

class DateObject : public Object {
public:
    explicit DateObject(double secondsSince2001 = 0) : seconds_(secondsSince2001) {}
    double timeIntervalSinceReferenceDate() const { return seconds_; }

private:
    double seconds_;
};

// Ordered collection of objects; holds no nulls.
class ArrayObject : public Object {
public:
    explicit ArrayObject(bool isMutable = false) : mutable_(isMutable) {}
    ArrayObject(std::vector<Ref<Object>> items, bool isMutable = false);
    const std::vector<Ref<Object>>& objects() const { return items_; }
    size_t count() const { return items_.size(); }
    Object* objectAtIndex(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
    void addObject(Ref<Object> o) {
        if (o) items_.push_back(std::move(o));
    }
    void reserve(size_t n) { items_.reserve(n); }
    void removeAllObjects() { items_.clear(); }
    bool isMutable() const { return mutable_; }

private:
    std::vector<Ref<Object>> items_;
    bool mutable_;
};

// Unordered collection of objects, kept in archive order; holds no nulls.
class SetObject : public Object {
public:
    explicit SetObject(bool isMutable = false) : mutable_(isMutable) {}
    const std::vector<Ref<Object>>& objects() const { return items_; }
    size_t count() const { return items_.size(); }
    bool containsObject(const Object* o) const;
    void addObject(Ref<Object> o);
    void removeAllObjects() { items_.clear(); }
    bool isMutable() const { return mutable_; }

private:
    friend class KeyedUnarchiver;
    std::vector<Ref<Object>> items_;
    bool mutable_;
};

// Dictionary of key and value objects, in archive order. Keys are usually
// strings; `objectForKey` finds those.
class DictionaryObject : public Object {
public:
    struct Entry {
        Ref<Object> key;
        Ref<Object> value;
    };
    explicit DictionaryObject(bool isMutable = false) : mutable_(isMutable) {}
    const std::vector<Entry>& entries() const { return entries_; }
    size_t count() const { return entries_.size(); }
    Object* objectForKey(std::string_view key) const;
    // Replaces the value of an equal string key; other keys are compared by identity.
    void setObject(Ref<Object> value, Ref<Object> key);
    void setObject(Ref<Object> value, std::string_view key);
    void reserve(size_t n) { entries_.reserve(n); }
    void removeAllObjects() { entries_.clear(); }
    bool isMutable() const { return mutable_; }

private:
    friend class KeyedUnarchiver;
    std::vector<Entry> entries_;
    bool mutable_;
};

// ---------------------------------------------------------------- coding

// An object that reads itself from a keyed archive and writes itself to one.
class Coding : public Object {
public:
    // Called on a default-constructed object; false means the object could not
    // be decoded and reads as nil.
    virtual bool initWithCoder(KeyedUnarchiver& coder) = 0;
    virtual void encodeWithCoder(KeyedArchiver&) const {}
    // The class name written in the class record (the registry's name).
    virtual const char* archiveClassName() const = 0;
    // The class and its superclasses, most derived first, for "$classes".
    virtual std::vector<std::string> archiveClassHierarchy() const {
        return {archiveClassName(), "NSObject"};
    }
    // Drops the references this object holds to others. The unarchiver calls it
    // on every object it built when an archive fails half-way, so that back
    // references do not keep a half-built graph alive.
    virtual void unload() {}
};

// Class name -> factory of a default-constructed object. The collection and
// value classes are built in and cannot be replaced.
class ClassRegistry {
public:
    using Factory = Ref<Coding> (*)();

    static ClassRegistry& shared();

    void registerClass(std::string name, Factory factory);
    template <class T>
    void registerClass(std::string name) {
        registerClass(std::move(name), [] { return Ref<Coding>(makeRef<T>()); });
    }
    Factory find(std::string_view name) const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Factory, Hash, std::equal_to<>> factories_;
};

// ---------------------------------------------------------------- reading

class KeyedUnarchiver {
public:
    // The root object of the archive, or nil when the bytes are no readable archive.
    static Ref<Object> unarchiveObjectWithData(const ::Data& data);
    static Ref<Object> unarchiveObjectWithData(const ::Data& data, const ClassRegistry& registry);
    // The same over an already parsed property list.
    static Ref<Object> unarchiveObjectWithPlist(const PlistValue& archive, const ClassRegistry& registry);

    // Field readers for initWithCoder. A missing key, or a value of another
    // type, reads as nil / NO / 0 / 0.0 / empty.
    Ref<Object> decodeObject(std::string_view key);
    // An object of another class is not decoded at all for this field, so a
    // rejected object with back references inside cannot be left behind.
    template <class T>
    Ref<T> decodeObjectOfClass(std::string_view key) {
        return refCast<T>(decodeObjectIf(key, [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }));
    }
    int32_t decodeInt(std::string_view key) const;  // a value that does not fit reads as 0
    int64_t decodeInt64(std::string_view key) const;
    float decodeFloat(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    bool decodeBool(std::string_view key) const;
    std::string decodeString(std::string_view key);
    // Nothing when the key is missing or holds no string.
    std::optional<std::string> decodeStringIfPresent(std::string_view key);
    // Null Data when missing.
    ::Data decodeData(std::string_view key);
    // The elements of an array that are of class T. Elements of other classes
    // are skipped before they are decoded, as decodeObjectOfClass skips a field.
    template <class T>
    std::vector<Ref<T>> decodeArray(std::string_view key) {
        std::vector<Ref<T>> out;
        for (Ref<Object>& o : decodeArrayElements(key, [](const Object* e) { return dynamic_cast<const T*>(e) != nullptr; }))
            out.emplace_back(refCast<T>(std::move(o)));
        return out;
    }
    bool containsValue(std::string_view key) const;

    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

private:
    enum class Kind : uint8_t;
    enum class State : uint8_t;
    struct ClassInfo;
    struct Slot;

    KeyedUnarchiver(const PlistValue::Array& objects, const ClassRegistry& registry);
    ~KeyedUnarchiver();

    using Accepts = bool (*)(const Object*);  // null accepts everything

    Ref<Object> decodeObjectIf(std::string_view key, Accepts accepts);
    std::vector<Ref<Object>> decodeArrayElements(std::string_view key, Accepts accepts);
    Ref<Object> objectForUid(uint64_t uid, Accepts accepts = nullptr);
    Ref<Object> decodeCollection(size_t uid, const PlistDict& dict, Kind kind, Accepts accepts);
    Ref<Object> decodeCoding(size_t uid, const PlistDict& dict, ClassRegistry::Factory factory, Accepts accepts);
    const ClassInfo& classFor(const PlistDict& dict);
    const PlistValue* value(std::string_view key) const;
    void discardAll();
    // A collection or coding object built by this reader is left out of the graph.
    void dropped(size_t builtBefore);

    const PlistValue::Array& objects_;
    const ClassRegistry& registry_;
    std::vector<Slot> slots_;               // one per entry of the object table
    std::vector<size_t> stack_;             // uids being decoded, innermost last
    const PlistDict* current_ = nullptr;    // the object whose fields are read
    size_t built_ = 0;                      // collections and coding objects built so far
    bool failed_ = false;
};

// ---------------------------------------------------------------- writing

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();

    // Archive of `root` (nil is allowed); nothing when the graph holds an object
    // that cannot be archived.
    static std::optional<::Data> archivedDataWithRootObject(const Object* root);

    // Field writers for encodeWithCoder. A null object writes the nil reference.
    void encodeObject(const Object* object, std::string_view key);
    void encodeInt(int32_t v, std::string_view key) { encodeInt64(v, key); }
    void encodeInt64(int64_t v, std::string_view key);
    void encodeFloat(float v, std::string_view key) { encodeDouble(v, key); }
    void encodeDouble(double v, std::string_view key);
    void encodeBool(bool v, std::string_view key);
    void encodeString(std::string_view s, std::string_view key);
    void encodeData(const ::Data& d, std::string_view key);
    template <class T>
    void encodeArray(const std::vector<Ref<T>>& items, std::string_view key) {
        std::vector<const Object*> raw;
        raw.reserve(items.size());
        for (const Ref<T>& item : items) raw.push_back(item.get());
        encodeArrayOfObjects(raw, key);
    }
    void encodeArrayOfObjects(const std::vector<const Object*>& items, std::string_view key);
    void encodeDictionary(const std::vector<std::pair<std::string, const Object*>>& entries,
                          std::string_view key);

    // Outside encodeWithCoder the fields go to "$top"; the root is encodeObject(root, "root").
    // The archive, or nothing when an object could not be archived. Ends the archiver.
    std::optional<::Data> finishEncoding();

    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

private:
    uint64_t uidFor(const Object* object);
    uint64_t uidForString(std::string_view s);
    uint64_t uidForInline(PlistValue v);
    uint64_t uidForData(const ::Data& d);
    uint64_t classUid(const std::vector<std::string>& hierarchy);
    uint64_t reserveUid();
    void setField(std::string_view key, PlistValue v);

    PlistValue::Array objects_;
    PlistDict top_;
    int depth_ = 0;
    std::unordered_map<const Object*, uint64_t> uids_;
    std::unordered_map<std::string, uint64_t> strings_;
    // Equal data bytes by hash; the bytes themselves are compared in objects_.
    std::unordered_multimap<size_t, uint64_t> datas_;
    std::unordered_map<std::string, uint64_t> classes_;
    PlistDict* current_ = nullptr;
    bool failed_ = false;
    bool finished_ = false;
};
