/*
 * Checks how a scene comes out of a bundle directory and how its texts follow the locale. The
 * fixture writes a scene archive and its French and English tables to a temporary directory,
 * points the bundle path there, and counts live objects to catch leaks. A test chooses a locale,
 * opens the scene, which also loads its table, compares keys and texts, and must release the scene
 * before TearDown checks the count.
 */
#include <gtest/gtest.h>

#include "../support/TempDir.h"
#include "SceneRecordFixtures.h"
#include "engine/GameEngine_Localization.h"
#include "engine/Utility.h"
#include "platform/Settings.h"

using namespace scene_test;

namespace {

// Copies the container's bytes before the temporary that owns them is gone.
std::string gameData(const Data& payload) {
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, payload).view());
}

// Keys and texts become a binary property list inside the same container as the scene, since both
// are read from .dat files of the bundle.
std::string textTable(std::initializer_list<std::pair<const char*, const char*>> texts) {
    PlistDict d;
    for (const auto& [k, v] : texts) d.set(k, v);
    std::vector<uint8_t> bytes = *PlistValue(std::move(d)).toBinary();
    return gameData(Data(std::move(bytes)));
}

// A scene "Room": a door with the action "Open" whose lines "L1" and "L2"
// are spoken by "Hero", the action "Look" without lines, and the script zone
// "Auto".
Data roomArchive() {
    // The tests index into this scene, so the list order matters: zone 0 is the door and zone 1
    // the script zone, action 0 is "Open" and action 1 "Look". Each part also points back to its
    // owner, which makes the graph cyclic.
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived& hero = b.make("TECharacter").set("CharacterIdent", std::string("Hero")).set("CharacterScene", &scene);
    Archived& door = b.make("TEZone").set("ZoneIdent", std::string("Door")).set("ZoneScene", &scene);
    Archived& open = b.make("TEAction").set("ActionIdent", std::string("Open")).set("ActionZone", &door);
    Archived& look = b.make("TEAction").set("ActionIdent", std::string("Look")).set("ActionZone", &door);
    Archived& l1 = b.make("TEDialogLine")
                       .set("DialogLineIdent", std::string("L1"))
                       .set("DialogLineAction", &open)
                       .set("DialogLineCharacter", &hero);
    Archived& l2 = b.make("TEDialogLine")
                       .set("DialogLineIdent", std::string("L2"))
                       .set("DialogLineAction", &open)
                       .set("DialogLineCharacter", &hero);
    open.set("ActionDialogLines", Archived::Objects{&l1, &l2});
    door.set("ZoneActions", Archived::Objects{&open, &look});
    Archived& automatic = b.make("TEZone").set("ZoneIdent", std::string("Auto")).set("ZoneScene", &scene);
    scene.set("SceneCharacters", Archived::Objects{&hero}).set("SceneZones", Archived::Objects{&door, &automatic});
    return ArchiveBuilder::archive(scene);
}

class SceneBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from zero so that objects left over from an earlier test are not blamed on this
        // one.
        Live::count = 0;
        // The bundle path lives in settings shared by the process and has to be put back in
        // TearDown, or later tests would look in this test's directory.
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle_.path();
        bundle_.write("Room.dat", gameData(roomArchive()));
        // Neither table has a verb for "Look" or a dialogue for "L2"; the checks for the "---"
        // marker need those gaps. The script name differs in case between the languages.
        bundle_.write("Room-French.dat", textTable({{"Door_ZoneName", "Porte"},
                                                    {"Door_Open_ActionVerb", "Ouvrir"},
                                                    {"Door_Open_L1_DialogLine_Dialog", "C'est fermé."},
                                                    {"Hero_CharacterName", "Héros"},
                                                    {"Auto_ZoneName", "_auto"}}));
        bundle_.write("Room-English.dat", textTable({{"Door_ZoneName", "Door"},
                                                     {"Door_Open_ActionVerb", "Open"},
                                                     {"Door_Open_L1_DialogLine_Dialog", "It is locked."},
                                                     {"Hero_CharacterName", "Hero"},
                                                     {"Auto_ZoneName", "_AUTO"}}));
    }
    void TearDown() override {
        platformSettings().bundlePath = saved_;
        EXPECT_EQ(Live::count, 0);
    }

    // Gives an empty reference when the archive is refused. The file name is set before the reload
    // because the table is found through it; without a name the reload changes nothing.
    Ref<TEScene> open(const char* name) {
        Ref<TEScene> scene = TEScene::openArchive(name, countingRegistry());
        if (scene) {
            scene->set_FileName(name);
            scene->reloadLocalization();
        }
        return scene;
    }
    // unload comes before the last reference is dropped, because the scene and its parts refer to
    // one another and dropping the reference alone would not take that cycle apart.
    static void release(Ref<TEScene>& scene) {
        scene->unload();
        scene.reset();
    }

    TempDir bundle_;
    std::string saved_;
    GameEngine_Localization localization_;
};

}  // namespace

TEST_F(SceneBundle, OpenerReturnsOnlyScenes) {
    Ref<TEScene> room = TEScene::openArchive("Room", countingRegistry());
    ASSERT_TRUE(room);
    EXPECT_EQ(room->zones().size(), 2u);
    release(room);

    // A zone at the root, holding its scene (which holds the zone again).
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived& zone = b.make("TEZone").set("ZoneScene", &scene);
    scene.set("SceneZones", Archived::Objects{&zone});
    // This archive is well formed and contains a scene, but not as its root. Refusing it also
    // means freeing the zone and scene that hold each other.
    bundle_.write("Zone.dat", gameData(ArchiveBuilder::archive(zone)));
    bundle_.write("Node.dat", gameData(ArchiveBuilder::archive(b.make("TERenderNode"))));
    bundle_.write("Bare.dat", std::string(roomArchive().view()));  // no game-data container
    // The container is intact here and just the payload is unreadable, the reverse of "Bare".
    // "Missing" has no file at all.
    bundle_.write("Junk.dat", gameData(Data::fromString("not an archive")));

    for (const char* name : {"Zone", "Node", "Bare", "Junk", "Missing"}) {
        EXPECT_FALSE(TEScene::openArchive(name, countingRegistry())) << name;
        EXPECT_EQ(Live::count, 0) << name << ": a refused root is taken apart";
    }
}

TEST_F(SceneBundle, TextsFollowTheLocale) {
    localization_.setLocale("German");  // no German texts: the French ones
    Ref<TEScene> scene = open("Room");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->fileName(), "Room");
    // Plain pointers into the scene, usable until release at the end of the test.
    TEZone* door = scene->zones()[0].get();
    TEAction* openAction = door->actions()[0].get();
    TEAction* look = door->actions()[1].get();
    TEDialogLine* l1 = openAction->dialogLines()[0].get();
    TEDialogLine* l2 = openAction->dialogLines()[1].get();
    TECharacter* hero = scene->characters()[0].get();

    // Keys grow along the chain of owners: "Door", then "Door_Open", then "Door_Open_L1". Each
    // kind of text adds its own suffix to that key.
    EXPECT_EQ(door->keyForLocalization(), "Door");
    EXPECT_EQ(door->keyForLocalizedName(), "Door_ZoneName");
    EXPECT_EQ(openAction->keyForLocalization(), "Door_Open");
    EXPECT_EQ(openAction->keyForLocalizedVerb(), "Door_Open_ActionVerb");
    EXPECT_EQ(l1->keyForLocalization(), "Door_Open_L1");
    EXPECT_EQ(l1->keyForLocalizedDialog(), "Door_Open_L1_DialogLine_Dialog");
    EXPECT_EQ(hero->keyForLocalizedName(), "Hero_CharacterName");

    // Absent texts.
    EXPECT_EQ(look->localizedVerb(), "---");
    EXPECT_EQ(l2->localizedDialog(), "---");
    EXPECT_EQ(scene->localizedString("Nowhere"), "---");
    // "L1" has a text and "L2" has none, so one untranslated later line does not make the dialogue
    // invalid.
    EXPECT_TRUE(openAction->hasValidDialog());
    EXPECT_FALSE(look->hasValidDialog()) << "no lines";

    // The language changes under the loaded scene.
    struct {
        const char* locale;
        const char* zone;
        const char* verb;
        const char* line;
        const char* speaker;
    } texts[] = {
        {"German", "Porte", "Ouvrir", "C'est fermé.", "Héros"},  // no German texts: the French ones
        {"English", "Door", "Open", "It is locked.", "Hero"},
        {"French", "Porte", "Ouvrir", "C'est fermé.", "Héros"},
    };
    for (const auto& t : texts) {
        // The first row is already the current locale and so checks the table that open loaded.
        // The later rows switch, and first prove that the old text survives until the reload.
        if (t.locale != localization_.locale()) {
            std::string before = openAction->localizedVerb();
            localization_.setLocale(t.locale);
            EXPECT_EQ(openAction->localizedVerb(), before) << "the table stays until it is reloaded";
            scene->reloadLocalization();
        }
        EXPECT_EQ(door->localizedName(), t.zone) << t.locale;
        EXPECT_EQ(openAction->localizedVerb(), t.verb) << t.locale;
        EXPECT_EQ(l1->localizedDialog(), t.line) << t.locale;
        EXPECT_EQ(hero->localizedName(), t.speaker) << t.locale;
    }
    release(scene);
}

TEST_F(SceneBundle, ScriptNamesIgnoreCase) {
    localization_.setLocale("French");
    Ref<TEScene> scene = open("Room");
    ASSERT_TRUE(scene);
    TEZone* automatic = scene->zones()[1].get();
    // The French name is "_auto", so these match by the localized name with case ignored, not by
    // the ident "Auto". The next two names are one letter too long and one too short: a shared
    // beginning is not enough.
    EXPECT_TRUE(automatic->isScript("_AUTO"));
    EXPECT_TRUE(automatic->isScript("_Auto"));
    EXPECT_FALSE(automatic->isScript("_AUTOS"));
    EXPECT_FALSE(automatic->isScript("_AUT"));
    EXPECT_FALSE(scene->zones()[0]->isScript("_AUTO"));
    release(scene);
}

TEST_F(SceneBundle, SceneWithoutTextsReadsMissingMarkers) {
    // Three ways to have no texts: no table file, a container whose payload is no property list,
    // and a valid property list whose root is an array and not a dictionary.
    bundle_.write("Hall.dat", gameData(roomArchive()));
    bundle_.write("Broken-French.dat", gameData(Data::fromString("no property list")));
    bundle_.write("Listed-French.dat", gameData(Data(*PlistValue(PlistValue::Array{"a"}).toBinary())));
    localization_.setLocale("French");
    for (const char* name : {"Hall", "Broken", "Listed"}) {
        // Each of them still yields a table object, an empty one, so callers get markers and need
        // no null check.
        Ref<TESceneLocalization> table = TESceneLocalization::initWithSceneName(name);
        ASSERT_TRUE(table) << name;
        EXPECT_EQ(table->dictionaryOfString().size(), 0u) << name;
        EXPECT_EQ(table->localizedString("Door_ZoneName"), "---") << name;
    }

    Ref<TEScene> hall = open("Hall");
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->zones()[0]->localizedName(), "---");
    EXPECT_FALSE(hall->zones()[0]->actions()[0]->hasValidDialog()) << "its first line has no text";

    // Without a file name there is nothing to reload: the table stays.
    Ref<TESceneLocalization> own = makeRef<TESceneLocalization>();
    // Comparing the pointer afterwards shows that the reload kept this very table and did not swap
    // in another empty one.
    hall->set_FileName("");
    hall->setLocalization(own);
    hall->reloadLocalization();
    EXPECT_EQ(hall->localization(), own.get());
    release(hall);
}
