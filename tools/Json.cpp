/*
 * Parses a JSON text into a tree of Json values by recursive descent. Json::parse() builds a
 * parser for the one call; value() looks at the first character and hands over to the function for
 * that kind, and objects and arrays call value() again for what they hold. All of them move one
 * shared position through the text and return false on failure, which stops the parse at once. The
 * first error message is kept and reported with the line reached.
 */
#include "tools/Json.h"

#include <cmath>
#include <cstdlib>

// A linear search by exact name. The pointer is to the member inside this value, so it lasts only
// as long as the value does. A parsed value that is not an object has no members and gives null.
const Json* Json::find(std::string_view key) const {
    for (const Member& m : members_)
        if (m.first == key) return &m.second;
    return nullptr;
}

// Holds a view of the text, not a copy, so the text must outlive the parser. One parser serves one
// document, as the position, line and error are not reset.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    std::optional<Json> document(std::string* error) {
        Json v;
        if (!value(v, 0)) {
            if (error) *error = "line " + std::to_string(line_) + ": " + error_;
            return std::nullopt;
        }
        skip();
        // Only white space may follow the value: "{} x" fails here, though the object itself was
        // read.
        if (pos_ != text_.size()) {
            if (error) *error = "line " + std::to_string(line_) + ": text after the end of the document";
            return std::nullopt;
        }
        return v;
    }

private:
    static constexpr int kMaxDepth = 200;

    // Keeps the first message, so a caller that fails in turn cannot hide the more exact cause.
    // Returns false so that callers can write "return fail(...)".
    bool fail(std::string what) {
        if (error_.empty()) error_ = std::move(what);
        return false;
    }

    void skip() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Line breaks are counted here alone. That is enough, because string() refuses a raw
            // line break and no other token can contain one.
            if (c == '\n') ++line_;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return fail("unknown word");
        pos_ += word.size();
        return true;
    }

    // Expects a newly built Json, as its callers pass: the cases for false and null set no value
    // and rely on what a fresh one holds.
    bool value(Json& out, int depth) {
        // Bounds the recursion, so deeply nested input ends in an error instead of running out of
        // stack. The outermost value has depth 0.
        if (depth > kMaxDepth) return fail("nested too deep");
        skip();
        if (pos_ >= text_.size()) return fail("unexpected end");
        // Taken after the white space, so it is the line where the value itself starts.
        out.line_ = line_;
        char c = text_[pos_];
        switch (c) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.type_ = Json::Type::String; return string(out.string_);
        case 't': out.type_ = Json::Type::Bool; out.bool_ = true; return literal("true");
        case 'f': out.type_ = Json::Type::Bool; return literal("false");
        case 'n': return literal("null");
        // Anything else goes to number(), which also reports characters that cannot start a value.
        default: return number(out);
        }
    }

    bool object(Json& out, int depth) {
        out.type_ = Json::Type::Object;
        ++pos_;
        skip();
        if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
        for (;;) {
            // After a comma the loop demands another name, so {"a":1,} is refused.
            skip();
            if (pos_ >= text_.size() || text_[pos_] != '"') return fail("a member name in quotes expected");
            std::string key;
            if (!string(key)) return false;
            // Searches all members read so far. Refusing a repeat means that find() never has two
            // to choose from.
            if (out.find(key)) return fail("member \"" + key + "\" given twice");
            skip();
            if (pos_ >= text_.size() || text_[pos_] != ':') return fail("':' expected");
            ++pos_;
            Json v;
            if (!value(v, depth + 1)) return false;
            out.members_.emplace_back(std::move(key), std::move(v));
            skip();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
            return fail("',' or '}' expected");
        }
    }

    bool array(Json& out, int depth) {
        out.type_ = Json::Type::Array;
        ++pos_;
        skip();
        if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
        for (;;) {
            Json v;
            // After a comma a value must follow: in [1,] the bracket reaches number() and fails as
            // an unexpected character.
            if (!value(v, depth + 1)) return false;
            out.items_.push_back(std::move(v));
            skip();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
            return fail("',' or ']' expected");
        }
    }

    // Writes one to four bytes: the first carries the length mark and the top bits, each later one
    // six bits. U+00E9 becomes C3 A9.
    static void appendUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four digits, moving past them, and shifts each into the low end: "00E9" gives
    // 0xE9.
    bool hex4(uint32_t& out) {
        if (pos_ + 4 > text_.size()) return fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[pos_++];
            out <<= 4;
            if (h >= '0' && h <= '9') out |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') out |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') out |= static_cast<uint32_t>(h - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }

    // Starts on the opening quote and ends just past the closing one. Serves member names as well
    // as values. Bytes other than escapes are copied as they are, with no check that they form
    // UTF-8.
    bool string(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) break;
            char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t low;
                    if (text_.substr(pos_, 2) != "\\u") return fail("lone surrogate");
                    pos_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("lone surrogate");
                }
                appendUtf8(out, cp);
                break;
            }
            default: return fail("unknown escape");
            }
        }
        return fail("unterminated string");
    }

    // Finds the extent of the number first and then lets strtod convert it. `digits` is set by a
    // digit in any part, so a lone "-" fails as an unexpected character.
    bool number(Json& out) {
        size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        bool integral = true, digits = false;
        auto run = [&] {
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_, digits = true;
        };
        run();
        if (pos_ < text_.size() && text_[pos_] == '.') {
            // A point or an exponent marks the number as not integral, whatever its value: 2.0 and
            // 1e3 both count as such.
            integral = false;
            ++pos_;
            run();
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            run();
        }
        if (!digits) return fail("unexpected character");
        // strtod needs a terminated string, which a view does not give, hence the copy.
        std::string token(text_.substr(start, pos_ - start));
        char* end = nullptr;
        double d = std::strtod(token.c_str(), &end);
        // strtod must use up the whole token: for "1e" it stops before the "e", which is an error.
        // The finite check refuses numbers too large for a double, such as 1e999.
        if (!end || *end || !std::isfinite(d)) return fail("bad number");
        out.type_ = Json::Type::Number;
        out.number_ = d;
        out.integral_ = integral;
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

// Returns nothing on failure and then fills `error`, which may be null if the caller does not want
// the message.
std::optional<Json> Json::parse(std::string_view text, std::string* error) {
    return JsonParser(text).document(error);
}
