#pragma once
// The finger cursor with the demo's glass and popup art, the real flow
// controller and the runner, in a scene wider than the screen (so with the
// glass); every other screen is a double whose answers the test sets. Touches
// are played in the drawing space on the stepped clock, one frame at a time.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"

namespace finger_test {

using runner_test::Action;
using runner_test::Zone;

// Interface sounds by ident, beside the named sounds.
class IdentSounds : public game_test::SoundObserver {
public:
    using SoundObserver::SoundObserver;
    void startSoundIdent(int ident) override { idents.push_back(ident); }
    std::vector<int> idents;
};

// A script whose gates the test sets.
class GateScript : public game_test::ScriptDouble {
public:
    using ScriptDouble::ScriptDouble;
    bool fingerMagGlassEnabled() override { return magGlass; }
    bool fingerPopupEnabled() override { return popup; }
    bool magGlass = true, popup = true;
};

// The real finger; the other screens are doubles kept by the factory.
class FingerFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        auto made = makeRef<InterfaceFinger>(root);
        InterfaceObjects::shared().finger = made;
        return made;
    }
};

class FingerRig : public runner_test::FlowRunnerRig<FingerFactory> {
public:
    FingerRig() {
        EXPECT_TRUE(interface_test::copyDemoInterface(bundle)) << "the demo bundle is built with the tests";
        writeMisc();
        identSounds = makeRef<IdentSounds>(calls);
        engine->setSoundEngine(identSounds);
        flow->allocGame();
        flow->resetGameState();
        calls.clear();
    }

    InterfaceFinger* finger() const { return runner(); }

    // "Room", 960 x 320 (or as given): a desk, a shelf and whatever else.
    // Each action's verb is its ident; each zone's name its ident.
    void showRoom(std::vector<Zone> zones, CGSize size = {960, 320}) {
        runner_test::Scene room;
        room.camera.size = size;
        room.zones = std::move(zones);
        writeScene("Room", room);
        writeTexts("Room", room);
        flow->loadScene("Room");
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow->sceneName(), "Room");
        restartTimeline();
    }
    static Zone zone(std::string ident, std::vector<Action> actions, float x, float y, float w = 80, float h = 80) {
        Zone z;
        z.ident = std::move(ident);
        z.actions = std::move(actions);
        z.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        return z;
    }

    // One frame of the stepped clock.
    void step(int frames = 1) { run(frames); }
    // Frames until the cursor's glass shows, at most `limit`; how many it took.
    int stepUntilGlass(int limit = 60) {
        for (int i = 0; i < limit; ++i) {
            if (finger()->renderMagGlass()) return i;
            step();
        }
        return -1;
    }
    // Frames until a choice can be touched and the game takes input.
    bool stepUntilChoice(unsigned index = 1, int limit = 60) {
        for (int i = 0; i < limit; ++i) {
            if (finger()->popupChoiceLocation(index) && flow->gameUserInteraction()) return true;
            step();
        }
        return false;
    }
    // A quick tap on the choice's box.
    void choose(unsigned index) {
        const std::optional<CGPoint> at = finger()->popupChoiceLocation(index);
        ASSERT_TRUE(at) << "no choice " << index;
        up(down(at->x, at->y));
    }

    TEString* string(int ident) const {
        TileStringEngine* strings = TileStringEngine::getInstance();
        return strings ? strings->stringWithIdent(ident) : nullptr;
    }
    std::string label(unsigned index) const {
        TEString* s = string(InterfaceFinger::kLabelStringIdent + static_cast<int>(index) - 1);
        return s ? s->string() : std::string("(no string)");
    }
    std::string caption() const {
        TEString* s = string(InterfaceFinger::kCaptionStringIdent);
        return s ? s->string() : std::string("(no string)");
    }
    // The verbs on offer, in choice order.
    std::vector<std::string> choices() const {
        std::vector<std::string> verbs;
        for (unsigned i = 1; i <= 4; ++i)
            if (finger()->fingerPopupAction(i)) verbs.push_back(label(i));
        return verbs;
    }

    Ref<GateScript> bindScript() {
        Ref<GateScript> s = makeRef<GateScript>(calls);
        flow->setSceneMiniScript(s);
        return s;
    }

    Ref<IdentSounds> identSounds;

private:
    // "Misc": item names and the reply that an item does nothing.
    void writeMisc() {
        runner_test::Scene misc;
        Zone names = runner_test::script("ITEMNAME", {{"Gloves", "Gloves"}, {"Scalpel", "Scalpel"}});
        Zone use = runner_test::script("USE", {{"Nothing", std::nullopt, "replied=1"}});
        misc.zones = {names, use};
        writeScene("Misc", misc);
        PlistDict d;
        d.set("ITEMNAME_ZoneName", std::string("ITEMNAME"));
        d.set("USE_ZoneName", std::string("USE"));
        d.set("ITEMNAME_Gloves_ActionVerb", std::string("rubber gloves"));
        d.set("ITEMNAME_Scalpel_ActionVerb", std::string("scalpel"));
        d.set("USE_Nothing_ActionVerb", std::string("nothing"));
        bundle.write("Misc-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(d)).toBinary())));
    }
    void writeTexts(const std::string& name, const runner_test::Scene& spec) {
        PlistDict d;
        for (const Zone& z : spec.zones) {
            d.set(z.ident + "_ZoneName", z.ident);
            for (const Action& a : z.actions) d.set(z.ident + "_" + a.ident + "_ActionVerb", a.ident);
        }
        bundle.write(name + "-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(d)).toBinary())));
    }
};

}  // namespace finger_test
