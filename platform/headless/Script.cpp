#include "platform/headless/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/Data.h"

namespace {

struct Keyword {
    const char* word;
    ScriptEvent::Kind kind;
};

constexpr Keyword kPlainEvents[] = {
    {"shake", ScriptEvent::Kind::Shake},
    {"resign", ScriptEvent::Kind::Resign},
    {"activate", ScriptEvent::Kind::Activate},
    {"background", ScriptEvent::Kind::Background},
    {"foreground", ScriptEvent::Kind::Foreground},
    {"memory-warning", ScriptEvent::Kind::MemoryWarning},
    {"terminate", ScriptEvent::Kind::Terminate},
    {"interruption-begin", ScriptEvent::Kind::InterruptionBegin},
    {"interruption-end", ScriptEvent::Kind::InterruptionEnd},
    {"quit", ScriptEvent::Kind::Quit},
};

bool toLong(const std::string& s, long& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool toFloat(const std::string& s, float& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

std::optional<Script> Script::parse(std::string_view text, std::string* error) {
    Script script;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) -> std::optional<Script> {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        if (size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        ScriptEvent e;
        e.line = lineNumber;
        if (!toLong(w[0], e.frame) || e.frame < 0) return fail("a frame number comes first");
        if (w.size() < 2) return fail("an event follows the frame number");
        const std::string& what = w[1];
        size_t args = w.size() - 2;

        if (what == "down" || what == "move" || what == "up") {
            e.kind = what == "down" ? ScriptEvent::Kind::TouchDown
                     : what == "move" ? ScriptEvent::Kind::TouchMove
                                      : ScriptEvent::Kind::TouchUp;
            long finger = 0;
            if (args != 3 || !toLong(w[2], finger) || !toFloat(w[3], e.x) || !toFloat(w[4], e.y))
                return fail(what + " takes a finger number and x y");
            e.finger = static_cast<int>(finger);
        } else if (what == "cancel") {
            e.kind = ScriptEvent::Kind::TouchCancel;
            long finger = 0;
            if (args != 1 || !toLong(w[2], finger)) return fail("cancel takes a finger number");
            e.finger = static_cast<int>(finger);
        } else if (what == "accel") {
            e.kind = ScriptEvent::Kind::Accelerometer;
            if (args != 3 || !toFloat(w[2], e.x) || !toFloat(w[3], e.y) || !toFloat(w[4], e.z))
                return fail("accel takes x y z");
        } else if (what == "orientation") {
            e.kind = ScriptEvent::Kind::Orientation;
            if (args != 1 || (w[2] != "left" && w[2] != "right")) return fail("orientation is left or right");
            e.landscapeLeft = w[2] == "left";
        } else {
            auto it = std::find_if(std::begin(kPlainEvents), std::end(kPlainEvents),
                                   [&](const Keyword& k) { return what == k.word; });
            if (it == std::end(kPlainEvents)) return fail("unknown event \"" + what + "\"");
            if (args != 0) return fail(what + " takes no arguments");
            e.kind = it->kind;
        }
        script.events.push_back(e);
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<Script> Script::load(const std::string& path, std::string* error) {
    Data bytes = Data::mapFile(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    return parse(bytes.view(), error);
}

std::vector<ScriptEvent> Script::eventsAt(long frame) const {
    auto lo = std::lower_bound(events.begin(), events.end(), frame,
                               [](const ScriptEvent& e, long f) { return e.frame < f; });
    std::vector<ScriptEvent> out;
    for (auto it = lo; it != events.end() && it->frame == frame; ++it) out.push_back(*it);
    return out;
}
