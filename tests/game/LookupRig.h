#pragma once
// The flow controller of FlowRig over a bundle holding only the misc-actions
// scene "Misc", written from a short description of its lookup zones and the
// texts of its French table.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/FlowControllerRig.h"

namespace lookup_test {

using scene_test::ActionSpec;
using scene_test::LineSpec;
using scene_test::SceneSpec;
using scene_test::ZoneSpec;
using Texts = std::vector<std::pair<std::string, std::string>>;

// An action whose condition content is `key` (none: no condition), with one
// silent dialogue line when asked.
inline ActionSpec keyed(std::string ident, std::optional<std::string> key, bool withLine = false) {
    ActionSpec a(std::move(ident), std::move(key));
    if (withLine) a.lines = {LineSpec()};
    return a;
}

inline ZoneSpec lookupZone(std::string ident, std::vector<ActionSpec> actions) {
    ZoneSpec z;
    z.ident = std::move(ident);
    z.actions = std::move(actions);
    z.script = true;
    return z;
}

// The table keys of an action's first line and of its verb.
inline std::string lineKey(const std::string& zone, const std::string& action) {
    return zone + "_" + action + "_Line1_DialogLine_Dialog";
}
inline std::string verbKey(const std::string& zone, const std::string& action) {
    return zone + "_" + action + "_ActionVerb";
}

class LookupRig : public flow_test::FlowRig {
public:
    LookupRig() : FlowRig(flow_test::Content::Empty) {}

    // Writes "Misc" (every zone named after its ident unless `names` says
    // otherwise) and builds the game objects, which loads it.
    void load(const std::vector<ZoneSpec>& zones, const Texts& texts, const Texts& names = {}) {
        SceneSpec spec;
        spec.zones = zones;
        PlistDict table;
        for (const ZoneSpec& z : zones) table.set(z.ident + "_ZoneName", z.ident);
        for (const auto& [ident, name] : names) table.set(ident + "_ZoneName", name);
        for (const auto& [key, text] : texts) table.set(key, text);
        bundle.write("Misc.dat", scene_test::gameDataFile(scene_test::sceneArchive(spec)));
        bundle.write("Misc-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(table)).toBinary())));
        platformSettings().bundlePath = bundle.path();
        menu().allocGame();
    }

    TempDir bundle;
};

}  // namespace lookup_test
