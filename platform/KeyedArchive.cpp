#include "platform/KeyedArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Deeper object nesting than this is not something content holds; refusing it
// keeps a hostile archive from exhausting the stack.
constexpr size_t kMaxDepth = 512;

constexpr std::string_view kNull = "$null";

}  // namespace

// ---------------------------------------------------------------- value objects

NumberObject::NumberObject(double d) : kind_(Kind::Real), real_(d) {
    if (!std::isfinite(d))
        integer_ = 0;
    else if (d >= 9.2e18)
        integer_ = std::numeric_limits<int64_t>::max();
    else if (d <= -9.2e18)
        integer_ = std::numeric_limits<int64_t>::min();
    else
        integer_ = static_cast<int64_t>(d);
}

ArrayObject::ArrayObject(std::vector<Ref<Object>> items, bool isMutable) : mutable_(isMutable) {
    items_.reserve(items.size());
    for (Ref<Object>& o : items)
        if (o) items_.push_back(std::move(o));
}

bool SetObject::containsObject(const Object* o) const {
    return std::any_of(items_.begin(), items_.end(), [o](const Ref<Object>& r) { return r.get() == o; });
}

void SetObject::addObject(Ref<Object> o) {
    if (o && !containsObject(o.get())) items_.push_back(std::move(o));
}

Object* DictionaryObject::objectForKey(std::string_view key) const {
    for (const Entry& e : entries_)
        if (auto* s = dynamic_cast<const StringObject*>(e.key.get()); s && s->string() == key)
            return e.value.get();
    return nullptr;
}

void DictionaryObject::setObject(Ref<Object> value, Ref<Object> key) {
    if (!value || !key) return;
    auto* ks = dynamic_cast<const StringObject*>(key.get());
    for (Entry& e : entries_) {
        auto* es = dynamic_cast<const StringObject*>(e.key.get());
        if (e.key == key || (ks && es && ks->string() == es->string())) {
            e.value = std::move(value);
            return;
        }
    }
    entries_.push_back({std::move(key), std::move(value)});
}

void DictionaryObject::setObject(Ref<Object> value, std::string_view key) {
    setObject(std::move(value), Ref<Object>(makeRef<StringObject>(std::string(key))));
}

// ---------------------------------------------------------------- registry

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(std::string name, Factory factory) {
    if (!factory) return;
    factories_[std::move(name)] = factory;
}

ClassRegistry::Factory ClassRegistry::find(std::string_view name) const {
    auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- reading

enum class KeyedUnarchiver::Kind : uint8_t { Unresolved, Invalid, Array, Set, Dictionary, String, Data, Date, Coding };
enum class KeyedUnarchiver::State : uint8_t { Unvisited, Decoding, Done };

struct KeyedUnarchiver::ClassInfo {
    Kind kind = Kind::Unresolved;
    bool isMutable = false;
    ClassRegistry::Factory factory = nullptr;
};

struct KeyedUnarchiver::Slot {
    Ref<Object> object;
    State state = State::Unvisited;
    bool isCollection = false;
    bool selfContaining = false;  // a collection found inside itself
    uint32_t stackPos = 0;
    ClassInfo classInfo;          // when this entry is a class record, what it resolved to
};

namespace {

struct BuiltIn {
    std::string_view name;
    uint8_t kind;  // KeyedUnarchiver::Kind
    bool isMutable;
};

}  // namespace

KeyedUnarchiver::KeyedUnarchiver(const PlistValue::Array& objects, const ClassRegistry& registry)
    : objects_(objects), registry_(registry), slots_(objects.size()) {}

KeyedUnarchiver::~KeyedUnarchiver() = default;

Ref<Object> KeyedUnarchiver::unarchiveObjectWithData(const ::Data& data) {
    return unarchiveObjectWithData(data, ClassRegistry::shared());
}

Ref<Object> KeyedUnarchiver::unarchiveObjectWithData(const ::Data& data, const ClassRegistry& registry) {
    std::optional<PlistValue> plist = PlistValue::parse(data);
    if (!plist) return nullptr;
    return unarchiveObjectWithPlist(*plist, registry);
}

Ref<Object> KeyedUnarchiver::unarchiveObjectWithPlist(const PlistValue& archive, const ClassRegistry& registry) {
    const PlistDict* dict = archive.asDict();
    if (!dict) return nullptr;
    const PlistValue* objects = dict->find("$objects");
    const PlistValue* top = dict->find("$top");
    if (!objects || !objects->isArray() || !top || !top->isDict()) return nullptr;
    const PlistValue* root = top->asDict()->find("root");
    if (!root || !root->isUid()) return nullptr;

    KeyedUnarchiver coder(*objects->asArray(), registry);
    Ref<Object> result = coder.objectForUid(root->uidValue());
    if (coder.failed_) {
        coder.discardAll();
        return nullptr;
    }
    return result;
}

void KeyedUnarchiver::discardAll() {
    // Take apart everything built so far: back references between coding
    // objects and collections would otherwise keep it alive.
    for (Slot& s : slots_) {
        if (!s.object) continue;
        Object* o = s.object.get();
        if (auto* c = dynamic_cast<Coding*>(o))
            c->unload();
        else if (auto* a = dynamic_cast<ArrayObject*>(o))
            a->removeAllObjects();
        else if (auto* d = dynamic_cast<DictionaryObject*>(o))
            d->removeAllObjects();
        else if (auto* st = dynamic_cast<SetObject*>(o))
            st->removeAllObjects();
    }
    slots_.clear();
}

void KeyedUnarchiver::dropped(size_t builtBefore) {
    // Objects built while the dropped one was decoded may be held by nothing
    // the root reaches, in cycles of back references only their unload could
    // break. Nobody would call it: the archive as a whole reads as nil instead,
    // and discardAll takes everything apart.
    if (built_ != builtBefore) failed_ = true;
}

const KeyedUnarchiver::ClassInfo& KeyedUnarchiver::classFor(const PlistDict& dict) {
    static const ClassInfo kInvalid{Kind::Invalid, false, nullptr};
    const PlistValue* ref = dict.find("$class");
    if (!ref || !ref->isUid() || ref->uidValue() == 0 || ref->uidValue() >= slots_.size()) return kInvalid;
    ClassInfo& info = slots_[ref->uidValue()].classInfo;
    if (info.kind != Kind::Unresolved) return info;

    info.kind = Kind::Invalid;
    const PlistDict* record = objects_[ref->uidValue()].asDict();
    const PlistValue* name = record ? record->find("$classname") : nullptr;
    if (!name || !name->isString()) return info;
    if (const PlistValue* chain = record->find("$classes"); chain && !chain->isArray()) return info;

    static constexpr BuiltIn kBuiltIns[] = {
        {"NSArray", uint8_t(Kind::Array), false},
        {"NSMutableArray", uint8_t(Kind::Array), true},
        {"NSDictionary", uint8_t(Kind::Dictionary), false},
        {"NSMutableDictionary", uint8_t(Kind::Dictionary), true},
        {"NSSet", uint8_t(Kind::Set), false},
        {"NSMutableSet", uint8_t(Kind::Set), true},
        {"NSString", uint8_t(Kind::String), false},
        {"NSMutableString", uint8_t(Kind::String), true},
        {"NSData", uint8_t(Kind::Data), false},
        {"NSMutableData", uint8_t(Kind::Data), true},
        {"NSDate", uint8_t(Kind::Date), false},
    };
    const std::string& className = *name->asString();
    for (const BuiltIn& b : kBuiltIns) {
        if (b.name == className) {
            info.kind = static_cast<Kind>(b.kind);
            info.isMutable = b.isMutable;
            return info;
        }
    }
    if (ClassRegistry::Factory factory = registry_.find(className)) {
        info.kind = Kind::Coding;
        info.factory = factory;
    }
    return info;
}

Ref<Object> KeyedUnarchiver::objectForUid(uint64_t uid, Accepts accepts) {
    if (failed_ || uid == 0 || uid >= slots_.size()) return nullptr;
    Slot& slot = slots_[uid];
    auto accepted = [accepts](const Ref<Object>& o) { return o && accepts && !accepts(o.get()) ? nullptr : o; };
    if (slot.state == State::Done) return accepted(slot.object);
    if (slot.state == State::Decoding) {
        if (!slot.isCollection) return accepted(slot.object);  // a back reference to an object being built
        // A collection met again while its elements are decoded. Held by a
        // coding object that is an ordinary back reference (the object's unload
        // breaks it). Held by a collection it would close a cycle that nothing
        // could take apart, even with coding objects further up the chain (they
        // may be skipped later by a second path to the inner collection): the
        // collections above the innermost coding object contain themselves.
        size_t from = slot.stackPos;
        for (size_t i = stack_.size(); i-- > slot.stackPos + 1;) {
            if (!slots_[stack_[i]].isCollection) {
                if (i + 1 == stack_.size()) return accepted(slot.object);
                from = i + 1;
                break;
            }
        }
        for (size_t i = from; i < stack_.size(); ++i) slots_[stack_[i]].selfContaining = true;
        return nullptr;
    }

    const PlistValue& entry = objects_[uid];
    switch (entry.type()) {
        case PlistValue::Type::String:
            if (*entry.asString() != kNull) slot.object = makeRef<StringObject>(*entry.asString());
            break;
        case PlistValue::Type::Integer:
            slot.object = makeRef<NumberObject>(entry.integerValue());
            break;
        case PlistValue::Type::Real:
            slot.object = makeRef<NumberObject>(entry.realValue());
            break;
        case PlistValue::Type::Bool:
            slot.object = makeRef<NumberObject>(entry.boolValue());
            break;
        case PlistValue::Type::Data:
            slot.object = makeRef<DataObject>(entry.dataValue());
            break;
        case PlistValue::Type::Date:
            slot.object = makeRef<DateObject>(entry.dateValue().seconds);
            break;
        case PlistValue::Type::Dict: {
            const PlistDict& dict = *entry.asDict();
            const ClassInfo& info = classFor(dict);
            switch (info.kind) {
                case Kind::Array:
                case Kind::Set:
                case Kind::Dictionary:
                    return decodeCollection(uid, dict, info.kind, accepts);
                case Kind::Coding:
                    return decodeCoding(uid, dict, info.factory, accepts);
                case Kind::String: {
                    const PlistValue* s = dict.find("NS.string");
                    if (s && s->isString()) slot.object = makeRef<StringObject>(*s->asString(), info.isMutable);
                    break;
                }
                case Kind::Data: {
                    const PlistValue* d = dict.find("NS.data");
                    if (d && d->isData()) slot.object = makeRef<DataObject>(d->dataValue(), info.isMutable);
                    break;
                }
                case Kind::Date: {
                    const PlistValue* t = dict.find("NS.time");
                    if (t && (t->isReal() || t->isInteger())) slot.object = makeRef<DateObject>(t->realValue());
                    break;
                }
                default:
                    break;  // no class record, or a class nobody registered
            }
            break;
        }
        default:
            break;
    }
    slot.state = State::Done;
    return accepted(slot.object);
}

Ref<Object> KeyedUnarchiver::decodeCollection(size_t uid, const PlistDict& dict, Kind kind, Accepts accepts) {
    if (stack_.size() >= kMaxDepth) {
        failed_ = true;
        return nullptr;
    }
    Slot& slot = slots_[uid];
    const ClassInfo& info = classFor(dict);
    const PlistValue* members = dict.find("NS.objects");
    const PlistValue* keys = kind == Kind::Dictionary ? dict.find("NS.keys") : nullptr;
    // A missing member list is an empty collection; a dictionary needs both
    // lists or neither, of one length.
    bool wellFormed = !members || members->isArray();
    if (kind == Kind::Dictionary)
        wellFormed = wellFormed && (members == nullptr) == (keys == nullptr) &&
                     (!keys || (keys->isArray() && keys->count() == members->count()));
    if (!wellFormed) {
        slot.state = State::Done;
        return nullptr;
    }
    const PlistValue::Array* items = members ? members->asArray() : nullptr;

    // The collection exists before its elements, so that a coding object inside
    // it can refer back to it.
    ArrayObject* array = nullptr;
    SetObject* set = nullptr;
    DictionaryObject* dictionary = nullptr;
    switch (kind) {
        case Kind::Array: slot.object = Ref<Object>(array = new ArrayObject(info.isMutable)); break;
        case Kind::Set: slot.object = Ref<Object>(set = new SetObject(info.isMutable)); break;
        default: slot.object = Ref<Object>(dictionary = new DictionaryObject(info.isMutable)); break;
    }
    if (accepts && !accepts(slot.object.get())) {
        slot.object.reset();  // left for a field that wants a collection
        return nullptr;
    }
    slot.state = State::Decoding;
    slot.isCollection = true;
    slot.stackPos = static_cast<uint32_t>(stack_.size());
    stack_.push_back(uid);
    const size_t builtBefore = ++built_;

    // Elements that read as nil (dangling, unknown class) are left out: a
    // collection holds no nils.
    size_t n = items ? items->size() : 0;
    if (array) array->reserve(n);
    if (dictionary) dictionary->reserve(n);
    bool broken = false;
    for (size_t i = 0; i < n && !failed_ && !slot.selfContaining; ++i) {
        const PlistValue& ref = (*items)[i];
        if (!ref.isUid() || (keys && !keys->at(i).isUid())) {
            broken = true;
            break;
        }
        const size_t builtBeforeEntry = built_;
        Ref<Object> element = objectForUid(ref.uidValue());
        if (array) {
            array->addObject(std::move(element));
        } else if (set) {
            set->addObject(std::move(element));
        } else {
            Ref<Object> key = objectForUid(keys->at(i).uidValue());
            if (key && element) dictionary->entries_.push_back({std::move(key), std::move(element)});
            // An entry left out, its other half built: like a dropped object.
            else dropped(builtBeforeEntry);
        }
    }

    stack_.pop_back();
    slot.state = State::Done;
    if (broken || slot.selfContaining) {
        if (array) array->removeAllObjects();
        if (set) set->removeAllObjects();
        if (dictionary) dictionary->removeAllObjects();
        slot.object.reset();
        dropped(builtBefore);
    }
    return slot.object;
}

Ref<Object> KeyedUnarchiver::decodeCoding(size_t uid, const PlistDict& dict, ClassRegistry::Factory factory,
                                          Accepts accepts) {
    Slot& slot = slots_[uid];
    if (stack_.size() >= kMaxDepth) {
        failed_ = true;
        slot.state = State::Done;
        return nullptr;
    }
    Ref<Coding> object = factory();
    if (!object) {
        slot.state = State::Done;
        return nullptr;
    }
    if (accepts && !accepts(object.get())) return nullptr;  // left for a field that wants this class
    // Registered before its fields are read: references back to it during its
    // own decoding reach this very object.
    slot.object = object;
    slot.state = State::Decoding;
    slot.isCollection = false;
    slot.stackPos = static_cast<uint32_t>(stack_.size());
    stack_.push_back(uid);
    const size_t builtBefore = ++built_;

    const PlistDict* saved = std::exchange(current_, &dict);
    bool ok = object->initWithCoder(*this);
    current_ = saved;

    stack_.pop_back();
    slot.state = State::Done;
    if (!ok && !failed_) {
        object->unload();
        slot.object.reset();
        dropped(builtBefore);
        return nullptr;
    }
    return slot.object;
}

const PlistValue* KeyedUnarchiver::value(std::string_view key) const {
    return current_ ? current_->find(key) : nullptr;
}

Ref<Object> KeyedUnarchiver::decodeObject(std::string_view key) { return decodeObjectIf(key, nullptr); }

std::vector<Ref<Object>> KeyedUnarchiver::decodeArrayElements(std::string_view key, Accepts accepts) {
    std::vector<Ref<Object>> out;
    const PlistValue* v = value(key);
    if (failed_ || !v || !v->isUid() || v->uidValue() == 0 || v->uidValue() >= slots_.size()) return out;
    const size_t uid = v->uidValue();
    const PlistDict* dict = objects_[uid].asDict();
    if (!dict || classFor(*dict).kind != Kind::Array) return out;
    if (slots_[uid].state != State::Unvisited) {
        // Built, or being built, for another field: its elements as they are.
        if (Ref<ArrayObject> array = refCast<ArrayObject>(objectForUid(uid)))
            for (const Ref<Object>& o : array->objects())
                if (accepts(o.get())) out.push_back(o);
        return out;
    }
    const PlistValue* members = dict->find("NS.objects");
    if (!members || !members->isArray()) return out;
    // A list with a member that is no reference reads as no list; nothing in it is decoded.
    for (const PlistValue& ref : *members->asArray())
        if (!ref.isUid()) return out;
    if (stack_.size() >= kMaxDepth) {
        failed_ = true;
        return out;
    }
    // On the stack like any collection, for the depth limit and the
    // self-containment rule, but no array object is made: the elements go
    // straight to the field.
    Slot& slot = slots_[uid];
    slot.state = State::Decoding;
    slot.isCollection = true;
    slot.stackPos = static_cast<uint32_t>(stack_.size());
    stack_.push_back(uid);
    const size_t builtBefore = built_;
    for (const PlistValue& ref : *members->asArray()) {
        if (failed_ || slot.selfContaining) break;
        if (Ref<Object> element = objectForUid(ref.uidValue(), accepts)) out.push_back(std::move(element));
    }
    stack_.pop_back();
    slot.state = State::Unvisited;  // another field may still read the list whole
    if (slot.selfContaining) {
        slot.selfContaining = false;
        out.clear();
        // Elements built before the list met itself are left out with it.
        dropped(builtBefore);
    }
    return out;
}

Ref<Object> KeyedUnarchiver::decodeObjectIf(std::string_view key, Accepts accepts) {
    const PlistValue* v = value(key);
    if (!v || !v->isUid()) return nullptr;
    return objectForUid(v->uidValue(), accepts);
}

int32_t KeyedUnarchiver::decodeInt(std::string_view key) const {
    int64_t v = decodeInt64(key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(v);
}

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) const {
    const PlistValue* v = value(key);
    return v && v->isNumber() ? v->integerValue() : 0;
}

float KeyedUnarchiver::decodeFloat(std::string_view key) const {
    return static_cast<float>(decodeDouble(key));
}

double KeyedUnarchiver::decodeDouble(std::string_view key) const {
    const PlistValue* v = value(key);
    return v && v->isNumber() ? v->realValue() : 0.0;
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const {
    const PlistValue* v = value(key);
    return v && v->isNumber() && v->boolValue();
}

std::optional<std::string> KeyedUnarchiver::decodeStringIfPresent(std::string_view key) {
    const PlistValue* v = value(key);
    if (!v) return std::nullopt;
    if (const std::string* s = v->asString()) return *s;
    if (!v->isUid()) return std::nullopt;
    Ref<StringObject> s = refCast<StringObject>(
        objectForUid(v->uidValue(), [](const Object* o) { return dynamic_cast<const StringObject*>(o) != nullptr; }));
    if (!s) return std::nullopt;
    return s->string();
}

std::string KeyedUnarchiver::decodeString(std::string_view key) {
    std::optional<std::string> s = decodeStringIfPresent(key);
    return s ? std::move(*s) : std::string();
}

::Data KeyedUnarchiver::decodeData(std::string_view key) {
    const PlistValue* v = value(key);
    if (!v) return {};
    if (v->isData()) return v->dataValue();
    if (!v->isUid()) return {};
    Ref<DataObject> d = refCast<DataObject>(
        objectForUid(v->uidValue(), [](const Object* o) { return dynamic_cast<const DataObject*>(o) != nullptr; }));
    return d ? d->data() : ::Data();
}

bool KeyedUnarchiver::containsValue(std::string_view key) const { return value(key) != nullptr; }

// ---------------------------------------------------------------- writing

KeyedArchiver::KeyedArchiver() {
    objects_.emplace_back(std::string(kNull));
    current_ = &top_;
}

KeyedArchiver::~KeyedArchiver() = default;

std::optional<::Data> KeyedArchiver::archivedDataWithRootObject(const Object* root) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, "root");
    return archiver.finishEncoding();
}

std::optional<::Data> KeyedArchiver::finishEncoding() {
    if (failed_ || finished_) return std::nullopt;
    finished_ = true;
    PlistDict archive;
    archive.set("$archiver", "NSKeyedArchiver");
    archive.set("$version", 100000);
    archive.set("$top", std::move(top_));
    archive.set("$objects", std::move(objects_));
    std::optional<std::vector<uint8_t>> bytes = PlistValue(std::move(archive)).toBinary();
    if (!bytes) return std::nullopt;
    return ::Data(std::move(*bytes));
}

uint64_t KeyedArchiver::reserveUid() {
    objects_.emplace_back();
    return objects_.size() - 1;
}

uint64_t KeyedArchiver::uidForInline(PlistValue v) {
    objects_.push_back(std::move(v));
    return objects_.size() - 1;
}

uint64_t KeyedArchiver::uidForData(const ::Data& d) {
    // Equal immutable data are one object, as equal strings are. Left to the
    // property-list writer, equal data values are merged or not depending on
    // where they happen to lie in memory, so two archives of one graph would
    // differ in their bytes.
    const size_t hash = std::hash<std::string_view>{}(d.view());
    auto [first, last] = datas_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const PlistValue& stored = objects_[it->second];
        if (stored.isData() && stored.dataValue().view() == d.view()) return it->second;
    }
    uint64_t uid = uidForInline(PlistValue(d));
    datas_.emplace(hash, uid);
    return uid;
}

uint64_t KeyedArchiver::uidForString(std::string_view s) {
    // Equal immutable strings are one object; nothing can tell them apart.
    std::string key(s);
    auto it = strings_.find(key);
    if (it != strings_.end()) return it->second;
    uint64_t uid = uidForInline(PlistValue(key));
    strings_.emplace(std::move(key), uid);
    return uid;
}

uint64_t KeyedArchiver::classUid(const std::vector<std::string>& hierarchy) {
    if (hierarchy.empty() || hierarchy.front().empty()) {
        failed_ = true;
        return 0;
    }
    auto it = classes_.find(hierarchy.front());
    if (it != classes_.end()) return it->second;
    PlistDict record;
    record.set("$classname", hierarchy.front());
    PlistValue::Array chain(hierarchy.begin(), hierarchy.end());
    record.set("$classes", std::move(chain));
    uint64_t uid = uidForInline(std::move(record));
    classes_.emplace(hierarchy.front(), uid);
    return uid;
}

void KeyedArchiver::setField(std::string_view key, PlistValue v) {
    if (finished_) return;
    current_->set(std::string(key), std::move(v));
}

uint64_t KeyedArchiver::uidFor(const Object* object) {
    if (!object || failed_) return 0;
    if (auto it = uids_.find(object); it != uids_.end()) return it->second;
    if (depth_ >= static_cast<int>(kMaxDepth)) {
        failed_ = true;  // the reader would refuse it
        return 0;
    }

    auto withClass = [&](std::vector<std::string> hierarchy) {
        PlistDict d;
        d.set("$class", PlistUid{classUid(hierarchy)});
        return d;
    };
    auto listOf = [&](const std::vector<Ref<Object>>& items) {
        PlistValue::Array uids;
        uids.reserve(items.size());
        for (const Ref<Object>& o : items) uids.emplace_back(PlistUid{uidFor(o.get())});
        return uids;
    };

    uint64_t uid = 0;
    if (auto* s = dynamic_cast<const StringObject*>(object)) {
        if (!s->isMutable()) {
            uid = uidForString(s->string());
            uids_.emplace(object, uid);
            return uid;
        }
        uid = reserveUid();
        PlistDict d = withClass({"NSMutableString", "NSString", "NSObject"});
        d.set("NS.string", s->string());
        objects_[uid] = std::move(d);
    } else if (auto* n = dynamic_cast<const NumberObject*>(object)) {
        switch (n->kind()) {
            case NumberObject::Kind::Bool: uid = uidForInline(n->boolValue()); break;
            case NumberObject::Kind::Integer: uid = uidForInline(n->integerValue()); break;
            case NumberObject::Kind::Real: uid = uidForInline(n->doubleValue()); break;
        }
    } else if (auto* data = dynamic_cast<const DataObject*>(object)) {
        if (!data->isMutable()) {
            uid = uidForData(data->data());
        } else {
            uid = reserveUid();
            PlistDict d = withClass({"NSMutableData", "NSData", "NSObject"});
            d.set("NS.data", data->data());
            objects_[uid] = std::move(d);
        }
    } else if (auto* date = dynamic_cast<const DateObject*>(object)) {
        uid = reserveUid();
        PlistDict d = withClass({"NSDate", "NSObject"});
        d.set("NS.time", date->timeIntervalSinceReferenceDate());
        objects_[uid] = std::move(d);
    } else {
        // Containers and coding objects get their number before their contents,
        // so that references back to them inside find it.
        uid = reserveUid();
        uids_.emplace(object, uid);
        ++depth_;
        PlistDict d;
        if (auto* a = dynamic_cast<const ArrayObject*>(object)) {
            d = a->isMutable() ? withClass({"NSMutableArray", "NSArray", "NSObject"})
                               : withClass({"NSArray", "NSObject"});
            d.set("NS.objects", listOf(a->objects()));
        } else if (auto* set = dynamic_cast<const SetObject*>(object)) {
            d = set->isMutable() ? withClass({"NSMutableSet", "NSSet", "NSObject"}) : withClass({"NSSet", "NSObject"});
            d.set("NS.objects", listOf(set->objects()));
        } else if (auto* dict = dynamic_cast<const DictionaryObject*>(object)) {
            d = dict->isMutable() ? withClass({"NSMutableDictionary", "NSDictionary", "NSObject"})
                                  : withClass({"NSDictionary", "NSObject"});
            PlistValue::Array keys, values;
            keys.reserve(dict->count());
            values.reserve(dict->count());
            for (const DictionaryObject::Entry& e : dict->entries()) {
                keys.emplace_back(PlistUid{uidFor(e.key.get())});
                values.emplace_back(PlistUid{uidFor(e.value.get())});
            }
            d.set("NS.keys", std::move(keys));
            d.set("NS.objects", std::move(values));
        } else if (auto* coding = dynamic_cast<const Coding*>(object)) {
            d = withClass(coding->archiveClassHierarchy());
            PlistDict* saved = std::exchange(current_, &d);
            coding->encodeWithCoder(*this);
            current_ = saved;
        } else {
            failed_ = true;  // nothing says how to write this object
        }
        --depth_;
        objects_[uid] = std::move(d);
        return uid;
    }
    uids_.emplace(object, uid);
    return uid;
}

void KeyedArchiver::encodeObject(const Object* object, std::string_view key) {
    setField(key, PlistUid{uidFor(object)});
}

void KeyedArchiver::encodeInt64(int64_t v, std::string_view key) { setField(key, v); }

void KeyedArchiver::encodeDouble(double v, std::string_view key) { setField(key, v); }

void KeyedArchiver::encodeBool(bool v, std::string_view key) { setField(key, v); }

void KeyedArchiver::encodeString(std::string_view s, std::string_view key) {
    setField(key, PlistUid{uidForString(s)});
}

void KeyedArchiver::encodeData(const ::Data& d, std::string_view key) {
    setField(key, PlistUid{uidForData(d)});
}

void KeyedArchiver::encodeArrayOfObjects(const std::vector<const Object*>& items, std::string_view key) {
    uint64_t uid = reserveUid();
    PlistDict d;
    d.set("$class", PlistUid{classUid({"NSArray", "NSObject"})});
    PlistValue::Array uids;
    uids.reserve(items.size());
    for (const Object* o : items)
        if (o) uids.emplace_back(PlistUid{uidFor(o)});
    d.set("NS.objects", std::move(uids));
    objects_[uid] = std::move(d);
    setField(key, PlistUid{uid});
}

void KeyedArchiver::encodeDictionary(const std::vector<std::pair<std::string, const Object*>>& entries,
                                     std::string_view key) {
    uint64_t uid = reserveUid();
    PlistDict d;
    d.set("$class", PlistUid{classUid({"NSDictionary", "NSObject"})});
    PlistValue::Array keys, values;
    for (const auto& [name, value] : entries) {
        if (!value) continue;
        keys.emplace_back(PlistUid{uidForString(name)});
        values.emplace_back(PlistUid{uidFor(value)});
    }
    d.set("NS.keys", std::move(keys));
    d.set("NS.objects", std::move(values));
    objects_[uid] = std::move(d);
    setField(key, PlistUid{uid});
}
