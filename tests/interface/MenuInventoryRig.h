/*
 * Drives the menu's inventory panel with simulated fingers and reads back what it lists, says and
 * plays. The constructor puts the bundle files and documents folder in place before the game is
 * allocated; SetUp then shows the room and checks that touches are accepted. A test usually grants
 * items with hold, pulls the panel open, and turns item names into touch points. Those points come
 * from the menu's current list and scroll offset, so they have to be asked for after opening and
 * again after a scroll.
 */
#pragma once
// The pull-down menu's inventory panel on the demo's interface art and item
// pictures, with the real flow controller, runner and menu, a "Misc" of its
// own (combinations, item names, replies, the empty-inventory text) and a
// room with one zone. Touches are given in drawing-space points.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "interface/InterfaceMenu.h"
#include "interface/InventoryItem.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "tests/support/TempDir.h"

namespace inventory_test {

// Records the sound idents in the order they were started, repeats included, so a test can check a
// sequence or count one ident. Clear idents before the step under test, or earlier sounds are
// counted too.
class IdentSounds : public game_test::SoundObserver {
public:
    using SoundObserver::SoundObserver;
    void startSoundIdent(int ident) override { idents.push_back(ident); }
    int count(int ident) const { return static_cast<int>(std::count(idents.begin(), idents.end(), ident)); }
    std::vector<int> idents;
};

// A tutorial script whose menu gates the test sets.
class GateScript : public game_test::ScriptDouble {
public:
    using ScriptDouble::ScriptDouble;
    bool menuItemDragEnabled() override { return drag; }
    bool menuItem3dEnabled() override { return item3d; }
    bool menuUseWithEnabled() override { return useWith; }
    bool menuButtonsEnabled() override { return buttons; }
    // Every gate starts open. The overrides read these fields at each call, so a test can change
    // one between two touches without installing the script again.
    bool drag = true, item3d = true, useWith = true, buttons = true;
};

// Chooses the "No" action written to the USE zone of Misc: Spoken gives it a line with text,
// Silent an empty line. The action exists in both cases.
enum class Reply { Spoken, Silent };

class InventoryRig : public runner_test::FlowRunnerRig<runner_test::ScreensFactory> {
public:
    // The combination text becomes the result of Phone+Gloves; the default sets combined to 1 and
    // puts Gloves back to 0, which counts as not held.
    explicit InventoryRig(Reply reply = Reply::Spoken, std::string combination = "combined=1,ItemGloves=0") {
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(interface_test::copyDemoInterface(bundle)) << "the demo bundle is built with the tests";
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceItems.dat"),
                                   bundle.file("InterfaceItems.dat"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "the demo's item pictures";
        // The platform settings outlive this rig, so the old path is kept for the destructor to
        // put back; otherwise later tests would inherit this rig's folder.
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = documents_.file("Documents");
        writeMisc(reply, combination);
        identSounds = makeRef<IdentSounds>(calls);
        engine->setSoundEngine(identSounds);
        flow->allocGame();
        flow->resetGameState();
        // Drops whatever the set-up logged, so a test sees only the calls it causes itself.
        calls.clear();
    }

    ~InventoryRig() override { platformSettings().documentsPath = savedDocuments_; }

    void SetUp() override {
        runner_test::Scene room;
        room.camera.size = {960, 320};
        runner_test::Action look{"Look", std::nullopt, std::nullopt, {runner_test::Line{"A bin."}}};
        runner_test::Action dig{"Dig", std::string("USE=Gloves"), std::string("bindug=1")};
        runner_test::Zone bin{"Bin", {look, dig}};
        bin.points = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
        room.zones = {bin};
        show("Room", room);
        // A fatal failure here makes googletest skip the test body, which uses menu() without
        // checking it.
        ASSERT_NE(menu(), nullptr);
        run(2);
        ASSERT_TRUE(menu()->detectTouch());
    }

    // Items taken in this order (the last one is listed first).
    void hold(const std::vector<std::string>& items) {
        // Order matters: holding Gloves and then Phone lists Phone first.
        for (const std::string& item : items) flow->setVariable(GameEngine_Menu::itemVariable(item), 1);
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const Ref<InventoryItem>& i : menu()->arrayOfInventoryItem()) out.push_back(i->mesh->name());
        return out;
    }
    // Only computes a place from index and offset, without checking that an item is there or
    // visible. Index 3 at offset -30 gives (147, 150); index 8 at offset 0 gives x 417, outside
    // the content.
    CGPoint slot(uint32_t i) const { return InterfaceMenu::itemPosition(i, menu()->inventoryOffset()); }
    CGPoint slotOf(const std::string& name) const {
        const auto& list = menu()->arrayOfInventoryItem();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->mesh->name() == name) return slot(static_cast<uint32_t>(i));
        // Marks the test as failed but lets it go on, with the point (0, 0).
        ADD_FAILURE() << name << " is not listed";
        return {};
    }

    // Pulled open by the lever; panel 2 shown and input free.
    void open() {
        const CGPoint h = menu()->buttonLocation();
        Ref<Touch> t = down(h.x, h.y);
        pullTo(t, 0.5f);
        run(1);
        pullTo(t, 0.95f);
        up(t);
        // Waits for both the panel and free input, since touches made during the opening could be
        // refused. The limit of 120 frames keeps a menu that never opens from hanging the test;
        // the assertion below then reports it.
        for (int i = 0; i < 120 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) run(1);
        ASSERT_EQ(menu()->currentMenu(), 2u);
        run(15);
    }
    // A press and lift on the handle without any move; the panel has to be open beforehand.
    void closeByLever() {
        const CGPoint h = menu()->buttonLocation();
        Ref<Touch> t = down(h.x, h.y);
        up(t);
        run(120);
        ASSERT_TRUE(menu()->closed());
    }
    // Holds the item down until it rides with the finger.
    Ref<Touch> pickUp(const std::string& name) {
        const CGPoint p = slotOf(name);
        Ref<Touch> t = down(p.x, p.y);
        // Just past the 0.3 seconds after which a still finger turns into a drag. The finger stays
        // down, so the caller has to lift it.
        runFor(0.35);
        EXPECT_NE(menu()->inventoryDragItem(), nullptr) << name << " is carried";
        return t;
    }
    // Carries the touch so that the picture, 40 points above it, lands on p.
    void carryPictureTo(const Ref<Touch>& t, CGPoint p) {
        move(t, p.x, p.y - 40);
        run(1);
    }
    std::string box() const {
        // A string that does not exist and one that is merely hidden both read as "<hidden>".
        TEString* s = TileStringEngine::getInstance()->stringWithIdent(InterfaceMenu::kPanelBoxStringIdent);
        return s && !s->hidden() ? std::string(s->string()) : "<hidden>";
    }
    void settle(int frames = 120) { run(frames); }

    Ref<IdentSounds> identSounds;

private:
    TempDir documents_;
    std::string savedDocuments_;

    // Moves the finger along the lever's arc: q is 0 at the closed angle and 1 at the opened one.
    // With angles of 20 and 100 degrees, q = 0.5 would give 60.
    void pullTo(const Ref<Touch>& t, float q) {
        TEAnchor* lever = menu()->nodePullCatch()->anchor();
        const CGPoint pivot = lever->position();
        const CGPoint handle = menu()->buttonLocation();
        // Mirrors the arc to whichever side of the pivot the handle is on, so the same q works for
        // both.
        const float side = handle.x < pivot.x ? -1.0f : 1.0f;
        const float a = (menu()->pullAngleClosed() + q * (menu()->pullAngleOpened() - menu()->pullAngleClosed())) *
                        static_cast<float>(M_PI) / 180.0f;
        const float radius = std::hypot(handle.x - pivot.x, handle.y - pivot.y);
        // The angle is measured from straight up, hence sine for x and cosine for y: 0 degrees is
        // right above the pivot, 90 level with it.
        move(t, pivot.x + side * radius * std::sin(a), pivot.y + radius * std::cos(a));
    }

    // Writes the scene and its French texts as two files. The text keys are built from zone and
    // action idents, so renaming either here changes the key as well; the empty-inventory text,
    // for example, is under MENU_Empty_Line1_DialogLine_Dialog.
    void writeMisc(Reply reply, const std::string& combination) {
        using runner_test::Action;
        using runner_test::Line;
        runner_test::Scene misc;
        Action empty{"Empty", std::string("InventoryEmpty"), std::nullopt, {Line{"Nothing held"}}};
        Action pair{"PhoneGloves", std::string("Phone+Gloves"), combination};
        Action card{"CardPhone", std::string("VuzirerCard+Phone"), std::string("cardcombined=1")};
        Action no = reply == Reply::Spoken ? Action{"No", std::nullopt, std::nullopt, {Line{"Not that.", "mumble"}}}
                                           : Action{"No", std::nullopt, std::nullopt, {Line{}}};
        std::vector<Action> names;
        // Only these five items get a name entry; a test that needs the name of another has to add
        // it here and among the verbs below.
        for (const char* item : {"Phone", "Gloves", "VuzirerCard", "PaperCode", "MessageHeap"})
            names.push_back(Action{item, std::string(item)});
        misc.zones = {runner_test::script("MENU", {empty}), runner_test::script("ITEMCOMBINE", {pair, card}),
                      runner_test::script("ITEMNAME", names), runner_test::script("USE", {no})};
        writeScene("Misc", misc);
        // The item names are their verbs.
        PlistDict texts;
        for (const auto& z : misc.zones) {
            texts.set(z.ident + "_ZoneName", z.ident);
            for (const Action& a : z.actions)
                for (size_t i = 0; i < a.lines.size(); ++i)
                    if (a.lines[i].text)
                        texts.set(z.ident + "_" + a.ident + "_Line" + std::to_string(i + 1) + "_DialogLine_Dialog",
                                  *a.lines[i].text);
        }
        texts.set("ITEMNAME_Phone_ActionVerb", std::string("Phone"));
        texts.set("ITEMNAME_Gloves_ActionVerb", std::string("Gloves"));
        texts.set("ITEMNAME_VuzirerCard_ActionVerb", std::string("Business card"));
        texts.set("ITEMNAME_PaperCode_ActionVerb", std::string("A scribbled code"));
        texts.set("ITEMNAME_MessageHeap_ActionVerb", std::string("Pieces of paper"));
        bundle.write("Misc-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(texts)).toBinary())));
    }
};

}  // namespace inventory_test
