// Descriptions with one value of the wrong kind anywhere: each is compiled or
// refused with errors, never a crash (the suite runs under the sanitizers).

#include <gtest/gtest.h>

#include <cstdio>

#include "ContentFixtures.h"
#include "tools/Json.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    // A quote or backslash gets a backslash before it, while a newline becomes two characters and
    // skips the plain append below.
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The document written back, with the value number `target` (pre-order) replaced.
void write(const Json& v, int& index, int target, const std::string& replacement, std::string& out) {
    // The index is shared by the whole recursion, so each value takes the next number before its
    // children do. In [5, [6]] the outer array is 0, 5 is 1, the inner array is 2 and 6 is 3. A
    // replaced container returns here without visiting its children, and since the index only
    // grows, no later value can match the target again.
    if (index++ == target) {
        out += replacement;
        return;
    }
    switch (v.type()) {
    case Json::Type::Null: out += "null"; break;
    case Json::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
    case Json::Type::Number: {
        char buf[64];
        // Seventeen significant digits are enough for a double to be read back unchanged.
        std::snprintf(buf, sizeof buf, "%.17g", v.number());
        out += buf;
        break;
    }
    case Json::Type::String: out += quoted(v.string()); break;
    case Json::Type::Array:
        out += "[";
        for (size_t i = 0; i < v.items().size(); ++i) {
            if (i) out += ",";
            write(v.items()[i], index, target, replacement, out);
        }
        out += "]";
        break;
    case Json::Type::Object:
        out += "{";
        for (size_t i = 0; i < v.members().size(); ++i) {
            if (i) out += ",";
            // Keys take no number, so only values are ever replaced and the member names stay
            // intact.
            out += quoted(v.members()[i].first) + ":";
            write(v.members()[i].second, index, target, replacement, out);
        }
        out += "}";
        break;
    }
}

// The parts refer to each other by name: the quad to texture t, the zone to layer L and exit E,
// the line to character P. Replacing one name therefore also tests a dangling reference. A new
// description key is covered by the test once it appears here or in kGame.
const char* kScene = R"({
  "size": [800, 600], "camera": {"scale": 0.6},
  "textures": {"t": {"paint": {"size": [20, 10], "fill": [1, 2, 3], "ops": [
      {"rect": [1, 1, 4, 4], "color": [9, 9, 9]}, {"disc": [5, 5, 3], "color": [1, 1, 1, 100]},
      {"gradient": [0, 0, 20, 10], "from": [0, 0, 0], "to": [255, 255, 255]}, {"outline": [0, 0, 20, 10], "width": 2, "color": [5, 5, 5]}]},
    "format": 4, "storage": "gzip"}},
  "layers": [{"name": "L", "anchor": {"depth": 3, "ratio": 0.5, "scale": [1, 1]},
              "frames": [{"split1": {"texture": "t", "quads": [{"rect": [0, 0, 10, 10], "at": [1, 2], "size": [3, 4], "z": 1}]},
                          "split2": {"vertices": [{"x": 1, "y": 2, "u": 3, "v": 4, "color": [1, 2, 3]}], "indices": [0, 0, 0]}}],
              "anims": {"a": {"if": "x=1", "pingpong": true, "keys": [{"frame": 0, "min": 0.1, "max": 0.2, "offset": [1, 1], "opacity": 50}]}},
              "children": [{"name": "C", "anchor": {"reference": "L"}, "picture": {"paint": {"size": [4, 4]}}}]}],
  "characters": [{"ident": "P", "identifier": "Person", "name": {"French": "P"}}],
  "exits": [{"name": "E", "at": [1, 2], "angle": 3}],
  "zones": [{"ident": "Z", "name": "Zed", "mesh": "L", "exit": "E", "poly": [[0, 0], [10, 0], [10, 10]],
             "actions": [{"ident": "A", "verb": "V", "if": "a=1", "do": "GOTO=E", "in": "L#a", "out": "ZOOM=1:2",
                          "lines": [{"ident": "1", "by": "P", "text": "T", "sound": {"name": "s", "mode": "WAIT", "volume": "LOUD"}}]}]}],
  "scripts": {"_LOAD": [{"ident": "S", "do": "v=1", "lines": [{"sound": "s"}]}]},
  "omit": ["SceneZones"]
})";

// The sound is tiny, 0.01 seconds at 8000 Hz or 80 samples per channel, because this document is
// compiled again for every replacement.
const char* kGame = R"({"locales": ["French"], "info": {"a": [1, true, "x", {"b": 2.5}]},
  "strings": {"menu": {"k": {"French": "v"}}}, "defaultLocale": "French",
  "sounds": [{"name": "Data/Sounds/s", "type": "caf", "tone": 100, "seconds": 0.01, "rate": 8000, "channels": 2, "volume": 1}],
  "data": [{"name": "D.dat", "plist": {"x": 1}}, {"name": "T.txt", "text": "t"},
           {"name": "P.png", "picture": {"paint": {"size": [2, 2]}}}]})";

TEST(ContentRobustness, AValueOfTheWrongKindAnywhereIsCompiledOrRefused) {
    // These are JSON texts, pasted in unquoted. They cover a missing value, a negative number, one
    // far beyond any integer type, a string, empty containers and a nested array of uneven shape.
    const char* replacements[] = {"null", "-1", "1e300", "\"x\"", "[]", "{}", "[[-1e300, 1e300], 7]"};
    for (auto [file, text] : {std::pair{"scenes/S.json", kScene}, std::pair{"game.json", kGame}}) {
        std::string error;
        auto doc = Json::parse(text, &error);
        ASSERT_TRUE(doc) << error;
        int count = 0;
        std::string unchanged;
        // No value has number -1, so this pass copies the document whole and leaves the number of
        // its values in count.
        write(*doc, count, -1, "", unchanged);
        Description d;
        d.file(file, unchanged);
        // The unchanged copy has to compile, or the refusals below could all come from a fault in
        // the fixture or the writer.
        EXPECT_TRUE(d.compile().ok()) << file;
        // Number 0 is the document itself, so the replacements start at its first member.
        for (int target = 1; target < count; ++target)
            for (const char* replacement : replacements) {
                // The numbering must restart for each pass, as write leaves the index advanced.
                int index = 0;
                std::string mutated;
                write(*doc, index, target, replacement, mutated);
                d.file(file, mutated);
                ContentBundle bundle = d.compile();
                // Either outcome is accepted, since a replacement can happen to be valid where it
                // lands. Only a refusal has a further rule, that no partial output remains.
                if (!bundle.ok()) {
                    EXPECT_TRUE(bundle.files.empty()) << mutated;
                }
            }
    }
}

}  // namespace
