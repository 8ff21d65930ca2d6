// The compiled demo bundle read through the scene readers: every archive the
// scenes need opens with the right root class and holds what its scene plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "SceneRecordFixtures.h"
#include "engine/GameEngine_Localization.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"

using namespace scene_test;

namespace {

struct SceneSize {
    const char* name;
    float width, height;
};
// One of each size class, the storeroom the flashlight scrolls over, the map and the script scene.
const SceneSize kScenes[] = {{"CashMachine", 480, 320},    {"Room0907Day", 960, 320}, {"Hallway", 1024, 600},
                             {"VuzirerOutside", 880, 600}, {"VuzirerCrates", 1180, 320}, {"MapHotel11thFloor", 480, 320},
                             {"Misc", 480, 320}};
const char* const kNodeArchives[] = {"Interface", "GlassMask", "PaperCode", "VuzirerCratesFlashLight"};

class DemoBundle : public ::testing::Test {
protected:
    void SetUp() override {
        Live::count = 0;
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        localization_.setLocale("French");
    }
    void TearDown() override {
        for (auto& [name, scene] : open_) scene->unload();
        open_.clear();
        platformSettings().bundlePath = saved_;
        EXPECT_EQ(Live::count, 0) << "an unloaded scene leaves nothing behind";
    }

    TEScene* scene(const std::string& name) {
        auto it = open_.find(name);
        if (it != open_.end()) return it->second.get();
        Ref<TEScene> s = TEScene::openArchive(name, countingRegistry());
        if (!s) return nullptr;
        s->set_FileName(name);
        s->reloadLocalization();
        if (s->rootNode()) s->rootNode()->start();  // as the scene's post-load step does
        return (open_[name] = std::move(s)).get();
    }
    static TEZone* zone(TEScene* s, const std::string& ident) {
        for (const Ref<TEZone>& z : s->zones())
            if (z->ident() == ident) return z.get();
        return nullptr;
    }
    static TERenderMesh* layer(TEScene* s, const char* name) {
        return dynamic_cast<TERenderMesh*>(s->rootNode()->firstChildMeshNamed(name));
    }

    std::map<std::string, Ref<TEScene>> open_;
    std::string saved_;
    GameEngine_Localization localization_;
};

TEST_F(DemoBundle, ArchivesOpenWithTheirRootClass) {
    for (const SceneSize& s : kScenes) {
        SCOPED_TRACE(s.name);
        TEScene* opened = scene(s.name);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->anchor());
        EXPECT_EQ(opened->anchor()->size().width, s.width);
        EXPECT_EQ(opened->anchor()->size().height, s.height);
        // A scene that zooms out still covers the whole screen at its smallest.
        if (s.height > 320) {
            EXPECT_GE(opened->anchor()->size().width * 0.55f, 480.0f);
            EXPECT_GE(opened->anchor()->size().height * 0.55f, 320.0f);
        }
        EXPECT_FALSE(loadNodeArchive(s.name, countingRegistry())) << "a scene is no node archive";
    }
    EXPECT_GT(Live::count, 0) << "the records are counted";
    for (const char* name : kNodeArchives) {
        SCOPED_TRACE(name);
        Ref<TERenderNode> root = loadNodeArchive(name, countingRegistry());
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name(), name);
        EXPECT_FALSE(TEScene::openArchive(name, countingRegistry())) << "a node archive is no scene";
        root->unload();
    }

    // Every played scene has texts in both locales (the cash machine in French only).
    for (const char* name : {"Room0907Day", "Hallway", "VuzirerOutside", "VuzirerCrates", "Misc"})
        for (const char* locale : {"French", "English"}) {
            // A missing table would quietly read another locale's: look for the file itself.
            const std::string file = platformSettings().bundlePath + "/" + name + "-" + locale + ".dat";
            EXPECT_TRUE(Paths::fileExists(file)) << file;
        }

    // Texts in both locales: the shown names differ, reserved names do not.
    for (const char* locale : {"French", "English"}) {
        localization_.setLocale(locale);
        TEScene* hallway = scene("Hallway");
        hallway->reloadLocalization();
        EXPECT_EQ(zone(hallway, "SlotMachine")->localizedName(),
                  std::string(locale) == "French" ? "Machine à sous" : "Slot machine");
        EXPECT_TRUE(zone(hallway, "_load")->isScript("_LOAD")) << "a reserved name written in lower case";
        EXPECT_EQ(zone(hallway, "_load")->localizedName(), "_load");
    }
}

TEST_F(DemoBundle, FlashlightArchiveHoldsItsFiveParts) {
    Ref<TERenderNode> torch = loadNodeArchive("VuzirerCratesFlashLight", countingRegistry());
    ASSERT_TRUE(torch);
    std::map<std::string, Texture2D*> pictures;
    for (const char* part : {"Part1Dark", "Part1Light", "Part2Dark", "Part2Light", "Mask"}) {
        auto* mesh = dynamic_cast<TERenderMesh*>(torch->firstChildMeshNamed(part));
        ASSERT_TRUE(mesh && mesh->currentMesh() && mesh->currentMesh()->meshSplit1()) << part;
        pictures[part] = mesh->currentMesh()->meshSplit1()->texture();
        ASSERT_TRUE(pictures[part]) << part;
        EXPECT_EQ(pictures[part]->pixelsHigh(), 1024u) << part << ": three bands of 320 after margins of 16";
    }
    // The lit pictures are read with the coordinates of the dark ones.
    for (int part : {1, 2}) {
        Texture2D* dark = pictures["Part" + std::to_string(part) + "Dark"];
        Texture2D* light = pictures["Part" + std::to_string(part) + "Light"];
        EXPECT_EQ(dark->pixelsWide(), light->pixelsWide());
        EXPECT_EQ(dark->contentSize().width, light->contentSize().width);
    }
    // Part 1 reaches scene x 608 after its margin; part 2 the rest of the storeroom.
    TEScene* crates = scene("VuzirerCrates");
    ASSERT_TRUE(crates);
    EXPECT_GE(pictures["Part1Dark"]->contentSize().width, 16 + 608);
    EXPECT_GE(pictures["Part2Dark"]->contentSize().width, 16 + crates->anchor()->size().width - 608);
    EXPECT_EQ(pictures["Mask"]->pixelsWide(), 1024u);
    EXPECT_EQ(pictures["Mask"]->pixelFormat(), 5);
    torch->unload();

    // The light is switched on by an item, and only lit zones come before the
    // darkness, the last zone a touch can hit (script zones have no points).
    TEZone* darkness = nullptr;
    for (const Ref<TEZone>& z : crates->zones())
        if (!z->script()) darkness = z.get();
    ASSERT_TRUE(darkness);
    EXPECT_EQ(darkness->ident(), "Darkness");
    bool switches = false;
    for (const Ref<TEAction>& a : darkness->actions())
        switches |= a->variable() && a->variable()->content() == std::string("flashlightswitchedon=1");
    EXPECT_TRUE(switches);
    EXPECT_NE(zone(crates, "Screwdriver")->actions()[0]->condition()->content()->find("touchflashlight=1"),
              std::string::npos);
}

TEST_F(DemoBundle, RainAndDustLayersHaveTheShapeTheirStepsDraw) {
    TEScene* yard = scene("VuzirerOutside");
    ASSERT_TRUE(yard && yard->meshRain());
    auto* rain = dynamic_cast<TERenderMesh*>(yard->meshRain());
    ASSERT_TRUE(rain);
    ASSERT_EQ(rain->meshCount(), 1u);
    TEMesh* frame = rain->meshAtIndex(0);
    ASSERT_TRUE(frame->meshSplit1() && frame->meshSplit2());
    // Both layers are drawn with the first split's indices.
    const Data& indices = frame->meshSplit1()->indicesData();
    ASSERT_GT(indices.length(), 0u);
    uint16_t highest = 0;
    for (size_t i = 0; i + 1 < indices.length(); i += 2)
        highest = std::max<uint16_t>(highest, uint16_t(indices.bytes()[i] | (indices.bytes()[i + 1] << 8)));
    EXPECT_LT(highest, frame->meshSplit2()->vertexCount());
    // The texture matrix scrolls the drops: the textures repeat without padding.
    for (TEMeshSplit* split : {frame->meshSplit1(), frame->meshSplit2()}) {
        Texture2D* t = split->texture();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->contentSize().width, float(t->pixelsWide()));
        EXPECT_EQ(t->contentSize().height, float(t->pixelsHigh()));
    }

    TEScene* hallway = scene("Hallway");
    ASSERT_TRUE(hallway && hallway->meshDust());
    auto* dust = dynamic_cast<TERenderMesh*>(hallway->meshDust());
    ASSERT_TRUE(dust && dust->currentMesh());
    TEMeshSplit* pattern = dust->currentMesh()->meshSplit1();
    TEMeshSplit* mask = dust->currentMesh()->meshSplit2();
    ASSERT_TRUE(pattern && mask && pattern->texture() && mask->texture());
    EXPECT_GT(pattern->indicesData().length(), 0u);
    EXPECT_EQ(mask->texture()->pixelFormat(), 5);
    EXPECT_EQ(pattern->texture()->contentSize().width, float(pattern->texture()->pixelsWide()));
}

TEST_F(DemoBundle, ZonesLinkLayersAndExits) {
    // A zone follows a layer of each parallax direction.
    struct Linked {
        const char* scene;
        const char* zone;
        unsigned depth;
    } linked[] = {{"Room0907Day", "Window", 2}, {"Hallway", "Lamp", 5}, {"VuzirerOutside", "Moon", 5}};
    for (const Linked& l : linked) {
        SCOPED_TRACE(l.zone);
        TEScene* s = scene(l.scene);
        ASSERT_TRUE(s);
        TEZone* z = zone(s, l.zone);
        ASSERT_TRUE(z && z->linkedMeshName());
        TERenderNode* mesh = s->rootNode()->firstChildNamed(*z->linkedMeshName());
        ASSERT_TRUE(mesh && mesh->anchor());
        EXPECT_EQ(mesh->anchor()->depth(), l.depth);
    }

    // Each exit hotspot is named by the start of the scene it leads to (the
    // overlay shows it for a zone whose way out begins with that name) and
    // linked from one zone; the stairs lead out only through "_AUTO".
    TEScene* hallway = scene("Hallway");
    std::map<std::string, int> links;
    for (const Ref<TEExitHotspot>& e : hallway->exitHotspots()) links[e->name()] = 0;
    for (const Ref<TEZone>& z : hallway->zones())
        if (z->linkedExitHotspotName()) {
            ASSERT_TRUE(links.count(*z->linkedExitHotspotName())) << z->ident();
            ++links[*z->linkedExitHotspotName()];
        }
    EXPECT_EQ(links, (std::map<std::string, int>{{"MapHotel11thFloor", 1}, {"Room0907Day", 1}, {"VuzirerOutside", 1}}));
    auto gotos = [](TEZone* z) {
        std::vector<std::string> out;
        for (const Ref<TEAction>& a : z->actions())
            if (a->variable() && a->variable()->actionGoto()) out.push_back(*a->variable()->actionGoto());
        return out;
    };
    EXPECT_TRUE(gotos(zone(hallway, "Stairs")).empty());
    EXPECT_EQ(gotos(zone(hallway, "_AUTO")), std::vector<std::string>{"MapHotel11thFloor"});
    EXPECT_EQ(gotos(zone(hallway, "OfficeDoor")), std::vector<std::string>{"Room0907Day"});

    // A conditioned zone inside a later one: the later one is hit while the
    // earlier offers nothing.
    TEZone* note = zone(hallway, "Note");
    TEZone* machine = zone(hallway, "SlotMachine");
    ASSERT_TRUE(note && machine);
    auto index = [&](TEZone* z) {
        return std::find_if(hallway->zones().begin(), hallway->zones().end(), [&](auto& r) { return r.get() == z; });
    };
    EXPECT_LT(index(note), index(machine));
    ASSERT_EQ(note->actions().size(), 1u);
    EXPECT_TRUE(note->actions()[0]->condition());
    EXPECT_FALSE(machine->actions()[0]->condition());
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const Ref<TEPoint>& p : machine->points())
        left = std::min(left, p->x()), right = std::max(right, p->x()), bottom = std::min(bottom, p->y()),
        top = std::max(top, p->y());
    ASSERT_FALSE(note->points().empty());
    for (const Ref<TEPoint>& p : note->points()) {
        EXPECT_TRUE(p->x() > left && p->x() < right && p->y() > bottom && p->y() < top);
    }
}

TEST_F(DemoBundle, MapMarksPlacesThatAreScenes) {
    TEScene* map = scene("MapHotel11thFloor");
    ASSERT_TRUE(map);
    const auto& children = map->rootNode()->childs();
    ASSERT_GE(children.size(), 3u);
    EXPECT_EQ(children[0]->name(), "Map");
    for (size_t i = 1; i < children.size(); ++i) {
        SCOPED_TRACE(children[i]->name());
        auto* marker = dynamic_cast<TERenderMesh*>(children[i].get());
        ASSERT_TRUE(marker && marker->currentMesh()) << "a marker's cover is its current mesh";
        EXPECT_TRUE(scene(children[i]->name())) << "named after a scene";
    }
}

}  // namespace

// What the walkthrough and the action runner's demo runs play in the office
// and the hallway: every kind of line sound, spec and command is there, and
// each mesh spec names a direct child of the root with that animation.
TEST_F(DemoBundle, TheOfficeAndHallwayCarryWhatTheActionRunnerPlays) {
    struct Found {
        std::set<std::string> items, randomDialog, commands, inSpecs, outSpecs, autoKinds;
        std::set<unsigned> soundModes;
        bool twoItemsInOne = false;
    };
    auto survey = [&](TEScene* s) {
        Found f;
        auto kind = [&](const std::optional<std::string>& spec, std::set<std::string>& into) {
            if (!spec) return;
            if (spec->rfind("OFFSET=", 0) == 0 || spec->rfind("ZOOM=", 0) == 0) {
                into.insert(spec->substr(0, spec->find('=')));
                return;
            }
            const size_t hash = spec->find('#');
            ASSERT_NE(hash, std::string::npos) << *spec;
            auto* mesh = dynamic_cast<TERenderMesh*>(s->rootNode()->firstChildMeshNamed(spec->substr(0, hash)));
            ASSERT_TRUE(mesh) << *spec;
            EXPECT_TRUE(mesh->meshAnimForKey(spec->substr(hash + 1))) << *spec;
            into.insert("mesh");
        };
        for (const Ref<TEZone>& z : s->zones())
            for (const Ref<TEAction>& a : z->actions()) {
                kind(a->animationIn(), f.inSpecs);
                kind(a->animationOut(), f.outSpecs);
                if (!a->dialogLines().empty() && a->dialogLines()[0]->sound())
                    f.soundModes.insert(a->dialogLines()[0]->sound()->modeInteger());
                if (TECondition* v = a->variable()) {
                    if (auto items = v->action("ITEM")) {
                        f.twoItemsInOne |= items->find('+') != std::string::npos;
                        for (size_t from = 0;;) {
                            const size_t plus = items->find('+', from);
                            f.items.insert(items->substr(from, plus - from));
                            if (plus == std::string::npos) break;
                            from = plus + 1;
                        }
                    }
                    if (auto p = v->action("RANDOMDIALOG")) f.randomDialog.insert(*p);
                    for (const char* key : {"DIALOGWAIT", "NOCHARACTER", "NOBLUR", "WAIT", "ITUNES"})
                        if (v->action(key)) f.commands.insert(key);
                }
                if (z->ident() == "_AUTO") {
                    TECondition* c = a->condition();
                    std::optional<std::string> g = c ? c->action("GOTO") : std::nullopt;
                    if (!g) f.autoKinds.insert("follow-up");
                    else if (*g == "0") f.autoKinds.insert("GOTO=0");
                    else if (*g == "1" && c->action("actioncount")) f.autoKinds.insert("GOTO=1,actioncount");
                }
            }
        return f;
    };
    using Names = std::set<std::string>;
    // Follow-ups only: an "_AUTO" action that holds when the player chooses
    // takes the place of the chosen action, and one of "GOTO=1" holds for
    // every way out, so the demo's rooms have none of that kind.
    const std::set<std::string> autoKinds{"GOTO=0", "follow-up"};

    Found office = survey(scene("Room0907Day"));
    // The scalpel comes with the first solved sudoku, as the office is shown again.
    EXPECT_EQ(office.items, (Names{"Gloves", "MessageHeap", "Phone", "Scalpel"}));
    EXPECT_TRUE(office.twoItemsInOne);
    EXPECT_EQ(office.soundModes, (std::set<unsigned>{0, 1, 2}));
    EXPECT_EQ(office.inSpecs, (Names{"OFFSET", "ZOOM", "mesh"}));
    EXPECT_EQ(office.outSpecs, (Names{"OFFSET", "ZOOM", "mesh"}));
    EXPECT_EQ(office.randomDialog, (Names{"0", "100"}));
    EXPECT_EQ(office.commands, (Names{"DIALOGWAIT", "NOBLUR", "NOCHARACTER", "WAIT"}));
    EXPECT_EQ(office.autoKinds, autoKinds);

    Found hallway = survey(scene("Hallway"));
    EXPECT_EQ(hallway.autoKinds, autoKinds);
    EXPECT_TRUE(hallway.commands.count("ITUNES"));
}
