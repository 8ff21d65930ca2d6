#pragma once
// A small JSON reader for content descriptions. Every value remembers the line
// it started on, so that the compiler can name the place of a fault; objects
// keep their members in file order and refuse a key given twice.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Json {
public:
    enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Json>;

    Json() = default;

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }
    // A number written without fraction or exponent.
    bool isInteger() const { return type_ == Type::Number && integral_; }

    bool boolValue() const { return bool_; }
    double number() const { return number_; }
    const std::string& string() const { return string_; }
    const std::vector<Json>& items() const { return items_; }
    const std::vector<Member>& members() const { return members_; }
    int line() const { return line_; }

    // Member of an object, or null when absent (or this is no object).
    const Json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // The document, or nothing with `error` set to "line N: what".
    static std::optional<Json> parse(std::string_view text, std::string* error);

private:
    friend class JsonParser;
    Type type_ = Type::Null;
    bool bool_ = false;
    bool integral_ = false;
    double number_ = 0;
    int line_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<Member> members_;
};
