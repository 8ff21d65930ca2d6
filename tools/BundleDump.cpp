#include "tools/BundleDump.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Utility.h"

namespace {

void appendEscaped(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    std::string s = buf;
    // Keep reals recognisable as reals.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    out += s;
}

std::string hex(const Data& d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(d.length() * 2);
    for (size_t i = 0; i < d.length(); ++i) {
        out += digits[d.bytes()[i] >> 4];
        out += digits[d.bytes()[i] & 15];
    }
    return out;
}

void indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Writes a value; `onUid` writes what a UID stands for.
template <class OnUid>
void writeValue(std::string& out, const PlistValue& v, int depth, OnUid&& onUid) {
    using T = PlistValue::Type;
    switch (v.type()) {
        case T::Null: out += "null"; break;
        case T::Bool: out += v.boolValue() ? "true" : "false"; break;
        case T::Integer: out += std::to_string(v.integerValue()); break;
        case T::Real: appendNumber(out, v.realValue()); break;
        case T::String: appendEscaped(out, v.stringValue()); break;
        case T::Data: {
            Data d = v.dataValue();
            out += "{\"$data\": ";
            // Long blocks (texture pixels) are summarised by their length.
            if (d.length() <= 64) {
                appendEscaped(out, hex(d));
            } else {
                appendEscaped(out, hex(d.subdata(0, 32)) + "...");
                out += ", \"$length\": " + std::to_string(d.length());
            }
            out += '}';
            break;
        }
        case T::Date:
            out += "{\"$date\": ";
            appendNumber(out, v.dateValue().seconds);
            out += '}';
            break;
        case T::Uid: onUid(out, v.uidValue(), depth); break;
        case T::Array: {
            const auto& a = v.arrayValue();
            if (a.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) out += ',';
                indent(out, depth + 1);
                writeValue(out, a[i], depth + 1, onUid);
            }
            indent(out, depth);
            out += ']';
            break;
        }
        case T::Dict: {
            const auto& d = v.dictValue();
            if (d.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, item] : d) {
                if (!first) out += ',';
                first = false;
                indent(out, depth + 1);
                appendEscaped(out, key);
                out += ": ";
                writeValue(out, item, depth + 1, onUid);
            }
            indent(out, depth);
            out += '}';
            break;
        }
    }
}

class ArchiveWriter {
public:
    explicit ArchiveWriter(const PlistValue& archive) : objects_(archive["$objects"].arrayValue()) {}

    void countReferences(const PlistValue& v) {
        if (v.isUid()) {
            uint64_t uid = v.uidValue();
            if (uid == 0 || uid >= objects_.size()) return;
            if (++references_[uid] > 1) return;  // its fields were counted already
            const PlistValue& target = objects_[uid];
            if (target.isDict()) {
                for (const auto& [key, item] : target.dictValue())
                    if (key != "$class") countReferences(item);
            }
        } else if (v.isArray()) {
            for (const auto& item : v.arrayValue()) countReferences(item);
        } else if (v.isDict()) {
            for (const auto& [key, item] : v.dictValue()) countReferences(item);
        }
    }

    void writeUid(std::string& out, uint64_t uid, int depth) {
        if (uid == 0) {
            out += "null";
            return;
        }
        if (uid >= objects_.size()) {
            out += "{\"$dangling\": " + std::to_string(uid) + "}";
            return;
        }
        const PlistValue& target = objects_[uid];
        if (!target.isDict()) {  // strings and numbers stand inline
            writeValue(out, target, depth, noUid);
            return;
        }
        bool shared = references_[uid] > 1;
        if (written_.count(uid)) {
            out += "{\"$ref\": " + std::to_string(uid) + "}";
            return;
        }
        written_.insert(uid);
        out += '{';
        bool first = true;
        auto field = [&](std::string_view key) {
            if (!first) out += ',';
            first = false;
            indent(out, depth + 1);
            appendEscaped(out, key);
            out += ": ";
        };
        if (shared) {
            field("$id");
            out += std::to_string(uid);
        }
        field("$class");
        appendEscaped(out, className(target["$class"]));
        for (const auto& [key, item] : target.dictValue()) {
            if (key == "$class") continue;
            field(key);
            writeValue(out, item, depth + 1,
                       [this](std::string& o, uint64_t u, int d) { writeUid(o, u, d); });
        }
        indent(out, depth);
        out += '}';
    }

private:
    static void noUid(std::string& out, uint64_t uid, int) { out += "{\"$uid\": " + std::to_string(uid) + "}"; }

    std::string className(const PlistValue& classRef) const {
        if (!classRef.isUid() || classRef.uidValue() >= objects_.size()) return "?";
        const std::string& name = objects_[classRef.uidValue()]["$classname"].stringValue();
        return name.empty() ? "?" : name;
    }

    const PlistValue::Array& objects_;
    std::unordered_map<uint64_t, int> references_;
    std::unordered_set<uint64_t> written_;
};

}  // namespace

std::string BundleDump::toJson(const PlistValue& value) {
    std::string out;
    writeValue(out, value, 0, [](std::string& o, uint64_t u, int) {
        o += "{\"$uid\": " + std::to_string(u) + "}";
    });
    out += '\n';
    return out;
}

bool BundleDump::isKeyedArchive(const PlistValue& value) {
    return value.isDict() && value["$archiver"].isString() && value["$objects"].isArray() &&
           value["$top"].isDict();
}

std::string BundleDump::keyedArchiveToJson(const PlistValue& archive) {
    ArchiveWriter writer(archive);
    const PlistValue& top = archive["$top"];
    writer.countReferences(top);
    std::string out = "{\n  \"$archiver\": ";
    appendEscaped(out, archive["$archiver"].stringValue());
    out += ",\n  \"$top\": ";
    writeValue(out, top, 1, [&writer](std::string& o, uint64_t u, int d) { writer.writeUid(o, u, d); });
    out += "\n}\n";
    return out;
}

std::optional<std::string> BundleDump::dumpFile(const Data& bytes) {
    if (bytes.isNull()) return std::nullopt;
    Data payload = Utility::readGameData(Utility::kGameDataIdentifier, bytes);
    auto plist = PlistValue::parse(payload.isNull() ? bytes : payload);
    if (!plist) return std::nullopt;
    return isKeyedArchive(*plist) ? keyedArchiveToJson(*plist) : toJson(*plist);
}
