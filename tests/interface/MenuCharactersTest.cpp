// The menu's character pages: which portraits show and in what order, their
// texts, the selection by a tap and the strip's glide.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/SoundEngine.h"
#include "interface/InterfaceMenu.h"
#include "platform/Backend.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"
#include "tests/game/FlowControllerRig.h"
#include "tests/interface/MenuPanelsSeam.h"
#include "tests/scene/SceneRecordFixtures.h"

using flow_test::Content;
using flow_test::FlowRig;

namespace {

// One cast member for writeMenuInfo. The name goes to both the portrait node and the zone, so that
// picture and texts can be matched.
struct Person {
    std::string name;
    std::optional<std::string> title, info, desc;  // none: no such action
};

// "MenuInfo": one portrait per person (none with an anchor), "Highlight"
// when asked, and one zone per person whose actions carry the texts.
void writeMenuInfo(const std::vector<Person>& people, bool highlight = true, bool zoneLines = true) {
    // Two kinds of file come out of this: the archive with portraits and zones, and a string table
    // whose keys are built from the zone, action and line idents. Both sides must spell those
    // idents alike, or a portrait would show without its texts.
    scene_test::ArchiveBuilder b;
    // The child list takes bare pointers, so this vector keeps the mesh records alive until the
    // archive has been written further down.
    std::vector<Ref<mesh_test::Record>> meshes;
    scene_test::Archived& scene = b.make("TEScene");
    scene_test::Archived::Objects childs;
    for (const Person& p : people) {
        meshes.push_back(flow_test::meshNode(p.name, 80, 80));
        childs.push_back(meshes.back().get());
    }
    if (highlight) {
        meshes.push_back(flow_test::meshNode("Highlight", 80, 80));
        childs.push_back(meshes.back().get());
    }
    scene_test::Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("Root"));
    // With no people and no highlight the key is left out altogether, which gives the
    // damaged-archive test a root without children.
    if (!childs.empty()) root.set("RenderNodeChilds", childs);
    scene.set("SceneRootNode", &root);
    PlistDict texts;
    scene_test::Archived::Objects zones;
    for (const Person& p : people) {
        const std::string zoneIdent = "Zone" + p.name;
        texts.set(zoneIdent + "_ZoneName", p.name);
        scene_test::Archived& zone = b.make("TEZone").set("ZoneIdent", zoneIdent).set("ZoneScene", &scene);
        zone.set("ZoneScript", false).set("ZonePoints", scene_test::Archived::Objects{});
        scene_test::Archived::Objects actions;
        const std::pair<const char*, const std::optional<std::string>*> keyed[] = {
            {"_NAME", &p.title}, {"_INFO", &p.info}, {"_DESC", &p.desc}};
        for (const auto& [key, text] : keyed) {
            // A missing text produces no action at all, which is not the same as an action without
            // lines: Todd exercises the first, zoneLines the second.
            if (!*text) continue;
            // key + 1 steps over the underscore: "_NAME" gives the ident "ANAME", and Anna's text
            // key becomes "ZoneAnna_ANAME_Line1_DialogLine_Dialog".
            const std::string ident = std::string("A") + (key + 1);
            scene_test::Archived& action = b.make("TEAction").set("ActionIdent", ident).set("ActionZone", &zone);
            action.set("ActionCondition", &b.make("TECondition")
                                               .set("ConditionScene", &scene)
                                               .set("ConditionContent", std::string(key)));
            if (zoneLines) {
                action.set("ActionDialogLines",
                           scene_test::Archived::Objects{&b.make("TEDialogLine")
                                                              .set("DialogLineIdent", std::string("Line1"))
                                                              .set("DialogLineAction", &action)});
                texts.set(zoneIdent + "_" + ident + "_Line1_DialogLine_Dialog", **text);
            }
            actions.push_back(&action);
        }
        zone.set("ZoneActions", actions);
        zones.push_back(&zone);
    }
    scene.set("SceneZones", zones).set("SceneExitHotspots", scene_test::Archived::Objects{});
    const std::string dir = platformSettings().bundlePath + "/";
    std::ofstream(dir + "MenuInfo.dat", std::ios::binary)
        << scene_test::gameDataFile(scene_test::ArchiveBuilder::archive(scene));
    // The texts are moved from here, so the table is encoded once, before the loop. The same bytes
    // serve both languages, and the tests read the same strings whichever of the two is in use.
    const std::string table = scene_test::gameDataFile(Data(*PlistValue(std::move(texts)).toBinary()));
    for (const char* locale : {"French", "English"})
        std::ofstream(dir + "MenuInfo-" + locale + ".dat", std::ios::binary) << table;
}

// Keeps the idents in the order they were started, so a test can check which sound was played and
// that no other was.
class IdentSound : public glass_test::QuietSound {
public:
    void startSoundIdent(int ident) override { idents.push_back(ident); }
    std::vector<int> idents;
};

// This is the order of the nodes in the archive, not of the strip, which follows the meetings.
// Todd lacks two texts, and Unlisted has a portrait under a name the panel does not accept.
const std::vector<Person> kCast = {
    {"Anna", "Anna", "neighbour", "Lives next door."},
    {"Don", "Don", "boss", "Runs the office."},
    {"Todd", "Todd", std::nullopt, std::nullopt},
    {"Varer", "Varer", "detective", "Takes the case."},
    {"Maid", "Maid", "maid", "Cleans."},
    {"Guard", "Guard", "guard", "Watches."},
    {"Tony", "Tony", "barman", "Pours."},
    {"Bum", "Bum", "bum", "Sleeps."},
    {"Hippie", "Hippie", "hippie", "Sings."},
    {"Unlisted", "Unlisted", "none", "Not on the list."},
};

// A fresh game, a menu and a touch tracker with a clock of its own. Tests make the rig first, then
// write the archive into the current bundle path and meet people, and load menu 6 last, since the
// page is built from both at that moment.
struct CharactersRig {
    explicit CharactersRig(Content content = Content::Empty) : rig(content) {
        rig.menu().allocGame();
        rig.menu().resetGameState();
        rig.engine->setSoundEngine(sound);
        menu = makeRef<InterfaceMenu>(nullptr);
    }
    // Runs before the members are destroyed, so the page is unloaded while the engine in rig still
    // exists.
    ~CharactersRig() { menu->unloadCurrentMenu(); }
    void meet(const std::vector<std::string>& names) {
        // Names go in from the first met to the latest; the strip shows them the other way round.
        for (const std::string& n : names) rig.menu().dialogWithCharacter(n);
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (TERenderNode* n : menu->menuInfoNodes()) out.push_back(n->name());
        return out;
    }
    std::string description() const {
        TEString* s = TileStringEngine::getInstance()->stringWithIdent(54);
        return s ? std::string(s->string()) : "<none>";
    }
    CGPoint portrait(CGPoint g) const {
        const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
        // Tests speak in landscape drawing coordinates and the tracker takes portrait ones, so the
        // axes are swapped; in landscape left both are mirrored as well. On a 480 by 320 screen
        // (130, 120) becomes (200, 350) there and (120, 130) otherwise.
        return rig.engine->isOrientationLandscapeLeft() ? CGPoint{h - g.y, w - g.x} : CGPoint{g.y, g.x};
    }
    // Touches through the platform's tracker at drawing-space points, a frame
    // apart, as finger 0; a touch-down comes `gap` seconds after what went
    // before (past the double-tap time unless told).
    Ref<Touch> down(CGPoint at, double gap = 1) {
        time += gap;
        const TouchTracker::Delivery d = tracker.began({{0, portrait(at)}}, time);
        MenuPanelsTestSeam::began(*menu, d.changed);
        // Later moves update this same object, so up() can lift it from wherever the finger has
        // got to.
        return d.changed.front();
    }
    void move(CGPoint to) {
        time += kFrame;
        MenuPanelsTestSeam::moved(*menu, tracker.moved({{0, portrait(to)}}, time).changed);
    }
    // Lifted where it is, as a finger that stops and lifts.
    void up(const Ref<Touch>& t) {
        time += kFrame;
        // location() is already in the tracker's portrait coordinates and goes back unconverted;
        // portrait() would swap the axes a second time.
        MenuPanelsTestSeam::ended(*menu, tracker.ended({{0, t->location()}}, time).changed);
    }
    void cancel() {
        time += kFrame;
        MenuPanelsTestSeam::cancelled(*menu, tracker.cancelled({0}, time).changed);
    }
    void tap(CGPoint at, double gap = 1) { up(down(at, gap)); }

    static constexpr double kFrame = 1.0 / 60;
    TouchTracker tracker;
    double time = 0;

    FlowRig rig;
    Ref<IdentSound> sound = makeRef<IdentSound>();
    Ref<InterfaceMenu> menu;
};

TEST(MenuCharacters, TheLatestMetComesFirstOnlyKnownNamesWithPortraitsShowAndEachOnce) {
    CharactersRig c;
    writeMenuInfo(kCast);
    // A damaged saved order names Anna twice; "Nobody" has no portrait and
    // "Unlisted" is not one of the panel's names.
    PlistDict state;
    state.set("characterInfoOrder", PlistValue::Array{PlistValue(std::string("Anna")), PlistValue(std::string("Nobody")),
                                                      PlistValue(std::string("Don")), PlistValue(std::string("Anna")),
                                                      PlistValue(std::string("Unlisted")),
                                                      PlistValue(std::string("Todd"))});
    c.rig.menu().loadGameStateData(PlistValue(std::move(state)));
    c.menu->loadMenu(6);
    ASSERT_NE(c.menu->menuInfo(), nullptr);
    // The saved order runs from first met to latest, and Anna's first entry decides her place:
    // Anna, Don, Todd reversed. Her second entry would have put her between Todd and Don.
    EXPECT_EQ(c.shown(), (std::vector<std::string>{"Todd", "Don", "Anna"}));
    EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), 0u);
    // Children without an anchor get one of the portrait size; all are see-through.
    for (TERenderNode* n : c.menu->menuInfoNodes()) {
        ASSERT_NE(n->anchor(), nullptr);
        EXPECT_EQ(n->anchor()->size().width, 80);
        EXPECT_EQ(n->anchor()->size().height, 80);
    }
    // Todd has a name only: "??" for the rest.
    EXPECT_EQ(c.menu->menuInfoBoxString(), "TODD - ??");
    EXPECT_EQ(c.description(), "??");

    c.menu->unloadCurrentMenu();
    EXPECT_EQ(c.menu->menuInfo(), nullptr);
    EXPECT_TRUE(c.menu->menuInfoNodes().empty());
    // Unloading also takes the description out of the string engine; left behind, ident 54 would
    // still be found after the page is gone.
    EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(54), nullptr);
}

TEST(MenuCharacters, WithNoneMetTheStripAndTextsAreEmptyAndNoHighlightIsDrawn) {
    CharactersRig c;
    writeMenuInfo(kCast);
    c.menu->loadMenu(6);
    EXPECT_TRUE(c.menu->menuInfoNodes().empty());
    EXPECT_EQ(c.menu->menuInfoBoxString(), "");
    EXPECT_EQ(c.description(), "");
    MenuPanelsTestSeam::update(*c.menu);
    ASSERT_NE(c.menu->menuInfoHighlight(), nullptr);
    // The highlight is loaded even with nobody to select, so the update has to hide it through its
    // alpha.
    EXPECT_EQ(c.menu->menuInfoHighlight()->currentMesh()->alpha(), 0);
}

// Damaged archives load quietly: the panel shows what it can.
TEST(MenuCharacters, DamagedArchivesGiveQuietResults) {
    struct Case {
        const char* what;
        std::vector<Person> people;
        bool highlight, lines;
        std::vector<std::string> shown;
        std::string box;
    };
    const Case cases[] = {
        {"no root children", {}, false, true, {}, ""},
        {"no highlight", {kCast[1]}, false, true, {"Don"}, "DON - BOSS"},
        {"zones without lines", {kCast[1]}, true, false, {"Don"}, "?? - ??"},
    };
    for (const Case& k : cases) {
        CharactersRig c;
        writeMenuInfo(k.people, k.highlight, k.lines);
        // Don is met in every case, so an empty strip comes from the archive and not from the
        // meetings.
        c.meet({"Don"});
        c.menu->loadMenu(6);
        EXPECT_EQ(c.shown(), k.shown) << k.what;
        EXPECT_EQ(c.menu->menuInfoBoxString(), k.box) << k.what;
        // Nothing is asserted on these two calls: updating and drawing just have to get through
        // without a highlight or without portraits.
        MenuPanelsTestSeam::update(*c.menu);
        MenuPanelsTestSeam::render(*c.menu);
    }
    // No archive at all.
    CharactersRig c;
    c.meet({"Don"});
    c.menu->loadMenu(6);
    EXPECT_TRUE(c.menu->menuInfoNodes().empty());
    EXPECT_EQ(c.menu->menuInfoBoxString(), "");
}

TEST(MenuCharacters, TheStripPlacesPortraitsByFloorAndHidesThoseOutsideTheContent) {
    EXPECT_EQ(InterfaceMenu::menuInfoCharacterPosition(0, 0), (CGPoint{45, 91}));
    // Portraits stand 80 points apart from x 45, so index 2 at offset -10.5 gives 45 + 160 - 10.5
    // = 194.5, floored to 194. Rounding to the nearest would not give the same pixel.
    EXPECT_EQ(InterfaceMenu::menuInfoCharacterPosition(2, -10.5f), (CGPoint{194, 91}));
    const CGRect strip = InterfaceMenu::menuInfoCharacterRect();
    EXPECT_EQ(strip.size.height, 106);

    CharactersRig c;
    writeMenuInfo(kCast);
    c.meet({"Anna", "Don", "Todd", "Varer", "Maid", "Guard"});
    c.menu->loadMenu(6);
    MenuPanelsTestSeam::update(*c.menu);
    // The update sets visibility as full or zero alpha, so it has to run before this is read. The
    // cast relies on the strip's nodes being meshes, as writeMenuInfo makes them.
    const auto alpha = [&](size_t i) {
        return static_cast<TERenderMesh*>(c.menu->menuInfoNodes()[i])->currentMesh()->alpha();
    };
    // 45, 125, 205, 285 lie in the content (to 344); 365 and 445 do not.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(alpha(i), 255) << i;
    for (size_t i = 4; i < 6; ++i) EXPECT_EQ(alpha(i), 0) << i;
    // Loading selects the first portrait, so the highlight takes that portrait's position.
    EXPECT_EQ(c.menu->menuInfoHighlight()->anchor()->position(), (CGPoint{45, 91}));
    EXPECT_EQ(c.menu->menuInfoHighlight()->currentMesh()->alpha(), 255);
    // A position is a portrait's left edge: the second covers x 125 to 205, so 130 falls on it.
    // The check after this keeps the same x and leaves the strip through y alone.
    EXPECT_EQ(c.menu->menuInfoCharacterUnderLocation({130, 100}), 1u);
    EXPECT_EQ(c.menu->menuInfoCharacterUnderLocation({130, 300}), InterfaceMenu::kNoCharacter);
}

TEST(MenuCharacters, ASingleTapSelectsAnotherPortraitWithSoundThreeAndTheSelectedOneChangesNothing) {
    CharactersRig c;
    writeMenuInfo(kCast);
    c.meet({"Anna", "Don"});
    c.menu->loadMenu(6);
    MenuPanelsTestSeam::update(*c.menu);
    EXPECT_EQ(c.menu->menuInfoBoxString(), "DON - BOSS");

    // Don was met last and stands first, from x 45; Anna follows from 125, so this tap lands on
    // her.
    c.tap({130, 120});
    EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), 1u);
    EXPECT_EQ(c.menu->menuInfoBoxString(), "ANNA - NEIGHBOUR");
    EXPECT_EQ(c.description(), "Lives next door.");
    EXPECT_EQ(c.sound->idents, (std::vector<int>{3}));

    MenuPanelsTestSeam::update(*c.menu);
    c.tap({130, 120});
    EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), 1u);
    EXPECT_EQ(c.sound->idents.size(), 1u) << "the selected portrait plays no sound";

    // The second tap of a double tap, on the first portrait (to 125) 7 points
    // from the first tap on the second, selects nothing; nor does a touch
    // outside the strip.
    c.tap({127, 120});
    // Coming 0.1 seconds after the last lift, this counts as a second tap. Taken as a single one
    // it would select Don at index 0.
    c.tap({120, 120}, 0.1);
    EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), 1u);
    c.tap({50, 250});
    EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), 1u);
    EXPECT_EQ(c.sound->idents.size(), 1u);
}

TEST(MenuCharacters, TheStripGlidesOnSpringsBackAndStaysAsTheLastMoveSays) {
    struct Case {
        const char* what;
        size_t portraits;
        float drag, last;  // the whole drag and its last move
        bool cancel;
        // A last move of 5 points carries the strip on by ten times its length: -100 - 50 = -150.
        // The result is held to the bounds, so -340 - 50 = -390 ends at -349 and 20 + 50 = 70 ends
        // at 0. Inside the bounds, a last move of 4 or a cancel leaves the offset where the drag
        // put it.
        float end;  // where the offset ends
        bool glides;
    };
    // With eight portraits the lowest offset is 307 - 640 - 16 = -349; with
    // three the strip does not scroll.
    const Case cases[] = {
        {"three, dragged left", 3, -30, -5, false, 0, true},
        {"three, dragged right", 3, 30, 5, false, 0, true},
        {"eight, last move 4", 8, -100, -4, false, -100, false},
        {"eight, last move 5", 8, -100, -5, false, -150, true},
        {"eight, glide past the end", 8, -340, -5, false, -349, true},
        {"eight, beyond the upper bound", 8, 20, 5, false, 0, true},
        {"eight, beyond the lower bound", 8, -360, -5, false, -349, true},
        {"eight, cancelled", 8, -100, -10, true, -100, false},
    };
    const std::vector<std::string> eight = {"Anna", "Don", "Todd", "Varer", "Maid", "Guard", "Tony", "Bum"};
    for (const Case& k : cases) {
        CharactersRig c;
        writeMenuInfo(kCast);
        // The archive holds the whole cast each time; the number of people met sets the length of
        // the strip.
        c.meet(std::vector<std::string>(eight.begin(), eight.begin() + static_cast<long>(k.portraits)));
        c.menu->loadMenu(6);
        const float y = 120;
        float x = 200;
        Ref<Touch> t = c.down({x, y});
        // The drag is split in two so that its last move can be chosen separately: -100 with a
        // last move of -5 goes by -95 first, then by -5.
        x += k.drag - k.last;
        c.move({x, y});
        x += k.last;
        c.move({x, y});
        EXPECT_EQ(c.menu->menuInfoOffset(), k.drag) << k.what << ": no bound while dragging";
        if (k.cancel) c.cancel();
        else c.up(t);
        // Springing back counts as gliding too, which is why the strip of three glides although it
        // does not scroll.
        EXPECT_EQ(c.menu->menuInfoGliding(), k.glides) << k.what;
        // The target is read straight after the lift, before a frame has run, so it shows where
        // the strip is heading and not where it is.
        EXPECT_EQ(MenuPanelsTestSeam::offsetTarget(*c.menu), k.end) << k.what;
    }
}

// A touch that never strays 10 points from where it came down is a tap: it
// selects what lies under its lift and stops the strip inside its bounds at
// once; one point farther it is a drag that springs back.
TEST(MenuCharacters, ATouchWithinTheTapDistanceIsATapThatStopsTheStripInsideItsBounds) {
    // The two values lie on either side of the limit: 10 still counts as a tap, 11 does not.
    for (const float by : {10.0f, 11.0f}) {
        CharactersRig c;
        writeMenuInfo(kCast);
        c.meet({"Anna", "Don", "Todd", "Varer", "Maid", "Guard", "Tony", "Bum"});
        c.menu->loadMenu(6);
        MenuPanelsTestSeam::update(*c.menu);
        Ref<Touch> t = c.down({200, 120});
        c.move({200 + by, 120});
        // The strip follows the finger before it is known whether this will be a tap, so even a
        // tap has an offset to undo.
        EXPECT_EQ(c.menu->menuInfoOffset(), by);
        c.up(t);
        const bool tap = by <= 10;
        EXPECT_EQ(c.menu->menuInfoGliding(), !tap) << by;
        // The tap sets the offset back in one step; the drag still has its 11 points here and
        // glides to 0 from there.
        EXPECT_EQ(c.menu->menuInfoOffset(), tap ? 0 : by) << by;
        EXPECT_EQ(MenuPanelsTestSeam::offsetTarget(*c.menu), 0) << by;
        // The index shows that the strip is put back before the portrait is looked up. At offset
        // 10 the second portrait would cover x 135 to 215 and take the lift at 210; at offset 0
        // the third starts at 205.
        EXPECT_EQ(c.menu->menuInfoSelectedCharacter(), tap ? 2u : 0u) << by << ": the third portrait lies under x 210";
    }
}

TEST(MenuCharacters, TheBoxTextJoinsNameAndRoleAndUpperCasesBeyondAscii) {
    // With neither text there is no separator, while a name without a role keeps it.
    EXPECT_EQ(InterfaceMenu::menuInfoBoxText(std::nullopt, std::nullopt), "");
    EXPECT_EQ(InterfaceMenu::menuInfoBoxText(std::string("A"), std::nullopt), "A - ");
    EXPECT_EQ(InterfaceMenu::menuInfoBoxText(std::string("A"), std::string("B")), "A - B");
    // In UTF-8 é takes two bytes, so upper-casing byte by byte with ASCII rules would leave it as
    // it is.
    EXPECT_EQ(InterfaceMenu::upperCased("félicité"), "FÉLICITÉ");
}

// The demo's "MenuInfo": every character a new game meets and the demo's
// speakers have a portrait and texts; the stranger has no description.
TEST(MenuCharacters, TheDemoArchiveHoldsTheCharactersANewGameMeetsAndTheSpeakers) {
    CharactersRig c(Content::Demo);
    c.meet({"Varer", "Anna", "Felicity", "Stranger", "Don", "Todd", "Vuzirer", "Secretary", "Guard"});
    c.menu->loadMenu(6);
    // The exact reverse of the meeting order, with nobody dropped: each of the nine passes the
    // panel's list of names and has a portrait in the archive.
    EXPECT_EQ(c.shown(), (std::vector<std::string>{"Guard", "Secretary", "Vuzirer", "Todd", "Don", "Stranger",
                                                   "Felicity", "Anna", "Varer"}));
    ASSERT_NE(c.menu->menuInfoHighlight(), nullptr);
    for (const std::string name : {"Varer", "Anna", "Felicity", "Stranger", "Don", "Todd", "Vuzirer", "Secretary",
                                   "Guard"}) {
        for (const char* key : {"_NAME", "_INFO"})
            EXPECT_NE(c.menu->menuInfoString(key, name, false), "??") << name << key;
        // Comparing the two conditions checks both directions: the stranger must lack a
        // description and each of the others must have one.
        EXPECT_EQ(c.menu->menuInfoString("_DESC", name, false) == "??", name == "Stranger") << name;
    }
}

}  // namespace
