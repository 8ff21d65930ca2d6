/*
 * Checks that scene archives decode into the right records and that those records are freed again.
 * RoomArchive builds a whole scene out of fixture objects and turns it into bytes. decodeScene()
 * reads such bytes through a registry whose classes raise and lower Live::count, so a test can
 * compare values, links between records and the number still alive. A decoded room is taken apart
 * with unload() before its Ref is released, and the fixture expects a count of zero after each
 * test. Further tests feed the reader bare records, references of the wrong class and a scene
 * nested too deeply, and check the sound name tables.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SceneRecordFixtures.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"

using namespace scene_test;

namespace {

// A scene with every record and key: two characters, an exit, a zone with two
// actions (one with three lines, two of them by the same speaker) and a
// script zone; the root holds a plain node and two meshes named as effect layers.
struct RoomArchive {
    // Must stay the first member: the initialisers of scene and root below call b.make(), and
    // members are initialised in the order they are declared. The builder also owns the objects
    // the references and pointers here lead to.
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived& root = b.make("TERenderNode");
    // Kept so that a test can write a new SceneZones list that still has these two zones in front.
    Archived* doorZone = nullptr;
    Archived* loadZone = nullptr;

    // The records refer to each other in circles (scene and zone, zone and action, action and
    // line), so some are made empty first and filled once their partners exist. That works because
    // a field only stores a pointer; nothing is encoded until bytes() runs.
    RoomArchive() {
        Archived& anchor = b.make("TEAnchor")
                               .set("AnchorSizeW", 960.0f)
                               .set("AnchorSizeH", 320.0f)
                               .set("AnchorScaleX", 1.0f)
                               .set("AnchorScaleY", 1.0f);
        // Shares its name with the dust mesh and comes before it in the child list, so a lookup
        // that went by name alone would stop here instead of at the mesh.
        Archived& plainDust = b.make("TERenderNode").set("RenderNodeName", std::string("FullScreenDust"));
        // No child carries a rain name without the Mirrored ending, which is what makes meshRain()
        // fall back to this one.
        Archived& rain = b.make("TERenderMesh").set("RenderNodeName", std::string("FullScreenRainMirrored"));
        Archived& dust = b.make("TERenderMesh").set("RenderNodeName", std::string("FullScreenDust"));
        // The std::string around the literals is deliberate typing: a bare literal is a const char
        // pointer, which under older rules for variant conversion turns into bool rather than a
        // string.
        root.set("RenderNodeName", std::string("Root"))
            .set("RenderNodeAnchor", &anchor)
            .set("RenderNodeChilds", Archived::Objects{&plainDust, &rain, &dust});

        Archived& hero = character("Hero", "Bob");
        Archived& guard = character("Guard", "GuardIdentifier");
        Archived& exit = b.make("TEExitHotspot")
                             .set("ExitHotspotScene", &scene)
                             .set("ExitHotspotName", std::string("ToHall"))
                             .set("ExitHotspotPositionX", 0.5f)
                             .set("ExitHotspotPositionY", 0.25f)
                             .set("ExitHotspotAngle", 30.0f);

        Archived& door = b.make("TEZone");
        Archived& open = b.make("TEAction");
        // Has no lines, condition or animations, so one zone shows both a full action and a nearly
        // empty one.
        Archived& look = b.make("TEAction").set("ActionIdent", std::string("Look")).set("ActionZone", &door);
        Archived& creak = sound("Creak", "WAIT", "LOUD");
        Archived& step = sound("Step", "LOOP", "SUBTLE");
        // The first two lines point at the same hero object and the third at guard, which lets the
        // test tell a shared speaker from a copied one.
        Archived& l1 = line("L1", open, &creak, hero);
        Archived& l2 = line("L2", open, nullptr, hero);
        Archived& l3 = line("L3", open, &step, guard);
        open.set("ActionIdent", std::string("Open"))
            .set("ActionZone", &door)
            .set("ActionAnimationIn", std::string("ZOOM=10:20"))
            .set("ActionAnimationOut", std::string("Door#Open"))
            .set("ActionCondition", &condition("Key=1"))
            .set("ActionVariable", &condition("GOTO=Hall,Key=0"))
            .set("ActionDialogLines", Archived::Objects{&l1, &l2, &l3});
        door.set("ZoneIdent", std::string("Door"))
            .set("ZoneScene", &scene)
            .set("ZoneLinkedMeshName", std::string("Layer1"))
            .set("ZoneLinkedExitHotspotName", std::string("ToHall"))
            .set("ZoneScript", false)
            .set("ZonePoints", Archived::Objects{&point(1, 2), &point(3, 4), &point(5, 6)})
            .set("ZoneActions", Archived::Objects{&open, &look});
        Archived& load = b.make("TEZone")
                             .set("ZoneIdent", std::string("Load"))
                             .set("ZoneScene", &scene)
                             .set("ZoneScript", true);
        doorZone = &door;
        loadZone = &load;

        // Filled last, when the lists can name finished records. The characters, conditions, exit
        // and zones above already point at this object.
        scene.set("SceneRootNode", &root)
            .set("SceneCharacters", Archived::Objects{&hero, &guard})
            .set("SceneExitHotspots", Archived::Objects{&exit})
            .set("SceneZones", Archived::Objects{&door, &load});
    }

    // The two names differ on purpose (Hero and Bob), so reading one key in place of the other
    // shows up in the test.
    Archived& character(const char* ident, const char* identifier) {
        return b.make("TECharacter")
            .set("CharacterIdent", std::string(ident))
            .set("CharacterIdentifier", std::string(identifier))
            .set("CharacterScene", &scene);
    }
    Archived& sound(const char* name, const char* mode, const char* volume) {
        return b.make("TESound")
            .set("SoundName", std::string(name))
            .set("SoundMode", std::string(mode))
            .set("SoundVolume", std::string(volume));
    }
    // A null sound leaves DialogLineSoundObject out altogether instead of encoding a null object,
    // so the reader meets a missing key.
    Archived& line(const char* ident, Archived& action, Archived* sound, Archived& speaker) {
        Archived& l = b.make("TEDialogLine").set("DialogLineIdent", std::string(ident)).set("DialogLineAction", &action);
        if (sound) l.set("DialogLineSoundObject", sound);
        return l.set("DialogLineCharacter", &speaker);
    }
    Archived& condition(const char* content) {
        return b.make("TECondition").set("ConditionScene", &scene).set("ConditionContent", std::string(content));
    }
    Archived& point(float x, float y) { return b.make("TEPoint").set("PointX", x).set("PointY", y); }

    // Encodes the fields as they stand at the time of the call, so a test may still change the
    // room before asking for its bytes.
    Data bytes() const { return ArchiveBuilder::archive(scene); }
};

// Goes through decode() and so through countingRegistry(), where the scene and its records are
// Counted. TEAnchor is not among the classes counted there, so Live::count says nothing about the
// anchor.
Ref<TEScene> decodeScene(const Data& bytes) { return refCast<TEScene>(decode(bytes)); }

// Unloads and releases; every counted object must be gone then.
void unloadAndRelease(Ref<TEScene>& scene) {
    // Has to run while the Ref still holds the scene. It clears the lists and the links back to
    // the scene, so the records no longer lead to each other when the last Ref goes.
    scene->unload();
    // The parameter is a reference so that this empties the caller's own Ref. Working on a copy
    // would leave the caller's scene alive and the count above zero.
    scene.reset();
    EXPECT_EQ(Live::count, 0) << "a record outlived its scene";
}

// Resets the count before each test, so records left over from a failed one do not spoil the next.
// TearDown runs after the test body has returned and its local Refs are gone. An ASSERT that
// leaves the body early skips unloadAndRelease(), so a failure here may only follow from an
// earlier one.
class SceneRecords : public ::testing::Test {
protected:
    void SetUp() override { Live::count = 0; }
    void TearDown() override { EXPECT_EQ(Live::count, 0); }
};

}  // namespace

TEST_F(SceneRecords, EveryClassAndKeyReadsBack) {
    RoomArchive room;
    Ref<TEScene> scene = decodeScene(room.bytes());
    ASSERT_TRUE(scene);

    ASSERT_TRUE(scene->rootNode());
    EXPECT_EQ(scene->rootNode()->name(), "Root");
    ASSERT_TRUE(scene->anchor());
    EXPECT_EQ(scene->anchor(), scene->rootNode()->anchor()) << "the camera is the root's own anchor";
    EXPECT_EQ(scene->anchor()->size(), (CGSize{960, 320}));
    const auto& childs = scene->rootNode()->childs();
    ASSERT_EQ(childs.size(), 3u);
    // The comparisons by index come before removeChild() below, since taking out the rain would
    // move the dust from place 2 to place 1.
    EXPECT_EQ(scene->meshRain(), childs[1].get()) << "the mirrored rain when there is no plain one";
    EXPECT_EQ(scene->meshDust(), childs[2].get()) << "a plain node of the dust name is no layer";
    scene->rootNode()->removeChild(scene->meshRain());
    EXPECT_EQ(scene->meshRain()->name(), "FullScreenRainMirrored") << "a layer taken off the tree stays alive";

    ASSERT_EQ(scene->characters().size(), 2u);
    TECharacter* hero = scene->characters()[0].get();
    TECharacter* guard = scene->characters()[1].get();
    EXPECT_EQ(hero->ident(), "Hero");
    EXPECT_EQ(hero->identifier(), "Bob");
    EXPECT_EQ(guard->ident(), "Guard");
    EXPECT_EQ(guard->identifier(), "GuardIdentifier");

    ASSERT_EQ(scene->exitHotspots().size(), 1u);
    TEExitHotspot* exit = scene->exitHotspots()[0].get();
    EXPECT_EQ(exit->name(), "ToHall");
    EXPECT_EQ(exit->position(), (CGPoint{0.5f, 0.25f}));
    EXPECT_FLOAT_EQ(exit->angle(), 30);
    // The rotation is the angle less 90 degrees: 30 gives -60, and a missing angle, read as 0,
    // gives -90 in MissingKeysReadAsNothing.
    EXPECT_FLOAT_EQ(exit->rotation(), -60);

    ASSERT_EQ(scene->zones().size(), 2u);
    TEZone* door = scene->zones()[0].get();
    EXPECT_EQ(door->ident(), "Door");
    EXPECT_EQ(door->linkedMeshName(), "Layer1");
    EXPECT_EQ(door->linkedExitHotspotName(), "ToHall");
    EXPECT_FALSE(door->script());
    ASSERT_EQ(door->points().size(), 3u);
    EXPECT_EQ(door->points()[2]->point(), (CGPoint{5, 6}));
    EXPECT_EQ(door->points()[0]->x(), 1);
    EXPECT_EQ(door->points()[0]->y(), 2);
    TEZone* load = scene->zones()[1].get();
    EXPECT_TRUE(load->script());
    EXPECT_FALSE(load->linkedMeshName()) << "a missing string is nothing, not an empty string";

    ASSERT_EQ(door->actions().size(), 2u);
    TEAction* open = door->actions()[0].get();
    EXPECT_EQ(open->ident(), "Open");
    // Animation strings come back exactly as archived, while the variable's content is also taken
    // apart: GOTO=Hall,Key=0 yields the target Hall.
    EXPECT_EQ(open->animationIn(), "ZOOM=10:20");
    EXPECT_EQ(open->animationOut(), "Door#Open");
    ASSERT_TRUE(open->condition());
    ASSERT_TRUE(open->variable());
    EXPECT_EQ(open->condition()->content(), "Key=1");
    EXPECT_EQ(open->variable()->actionGoto(), "Hall");
    TEAction* look = door->actions()[1].get();
    EXPECT_FALSE(look->condition()) << "no condition: always available";
    EXPECT_FALSE(look->animationIn());

    ASSERT_EQ(open->dialogLines().size(), 3u);
    TEDialogLine* l1 = open->dialogLines()[0].get();
    TEDialogLine* l2 = open->dialogLines()[1].get();
    TEDialogLine* l3 = open->dialogLines()[2].get();
    EXPECT_EQ(l1->ident(), "L1");
    ASSERT_TRUE(l1->sound());
    EXPECT_EQ(l1->sound()->name(), "Creak");
    EXPECT_EQ(l1->sound()->modeInteger(), TESound::kModeWait);
    EXPECT_FLOAT_EQ(l1->sound()->volumeFloat(), 1.0f);
    EXPECT_FALSE(l2->sound()) << "a line without a sound is silent";
    EXPECT_EQ(l3->sound()->modeInteger(), TESound::kModeLoop);
    EXPECT_EQ(l3->sound()->volumeInteger(), TESound::kVolumeSubtle);

    // One archived speaker is one object: the scene's own character.
    EXPECT_EQ(l1->character(), hero);
    EXPECT_EQ(l2->character(), hero);
    EXPECT_EQ(l3->character(), guard);

    // Back references lead to the holders themselves.
    EXPECT_EQ(hero->scene(), scene.get());
    EXPECT_EQ(exit->scene(), scene.get());
    EXPECT_EQ(door->scene(), scene.get());
    EXPECT_EQ(load->scene(), scene.get());
    EXPECT_EQ(open->zone(), door);
    EXPECT_EQ(look->zone(), door);
    EXPECT_EQ(l1->action(), open);
    EXPECT_EQ(l3->action(), open);
    EXPECT_EQ(open->condition()->scene(), scene.get());

    // The plain pointers taken above (hero, door, open and the rest) own nothing and must not be
    // used after this.
    unloadAndRelease(scene);
}

TEST_F(SceneRecords, UnloadTakesTheGraphApartOnce) {
    RoomArchive room;
    Ref<TEScene> scene = decodeScene(room.bytes());
    ASSERT_TRUE(scene);
    // Neither the file name nor the localization comes from the room archive. They are set by hand
    // so that the checks after unload() have something to see cleared.
    scene->set_FileName("Room");
    scene->setLocalization(makeRef<TESceneLocalization>());
    // One Ref for each of five kinds of record keeps these alive past unload(), which makes it
    // visible that they were emptied and not merely let go.
    Ref<TEZone> door = scene->zones()[0];
    Ref<TEAction> open = door->actions()[0];
    Ref<TEDialogLine> line = open->dialogLines()[0];
    Ref<TECharacter> hero = scene->characters()[0];
    Ref<TEExitHotspot> exit = scene->exitHotspots()[0];

    scene->unload();
    EXPECT_FALSE(scene->rootNode());
    EXPECT_FALSE(scene->anchor());
    EXPECT_FALSE(scene->meshRain());
    EXPECT_FALSE(scene->meshDust());
    EXPECT_FALSE(scene->localization());
    EXPECT_TRUE(scene->zones().empty());
    EXPECT_TRUE(scene->characters().empty());
    EXPECT_TRUE(scene->exitHotspots().empty());
    EXPECT_EQ(scene->fileName(), "");
    // The records it held are emptied even where someone else keeps them.
    EXPECT_FALSE(door->scene());
    EXPECT_TRUE(door->actions().empty());
    EXPECT_TRUE(door->points().empty());
    EXPECT_FALSE(door->linkedMeshName());
    // Plain strings such as the ident end up empty, whereas optional ones such as the linked mesh
    // name end up absent. MissingKeysReadAsNothing finds the same state in a record that never had
    // the keys.
    EXPECT_EQ(door->ident(), "");
    EXPECT_FALSE(open->zone());
    EXPECT_FALSE(open->condition());
    EXPECT_FALSE(open->variable());
    EXPECT_FALSE(open->animationIn());
    EXPECT_TRUE(open->dialogLines().empty());
    EXPECT_FALSE(line->action());
    EXPECT_FALSE(line->sound());
    EXPECT_FALSE(line->character());
    EXPECT_FALSE(hero->scene());
    EXPECT_EQ(hero->identifier(), "");
    EXPECT_FALSE(exit->scene());
    EXPECT_EQ(exit->name(), "");

    scene->unload();  // nothing left to do
    scene.reset();
    // The room archive holds 22 objects of counted classes; the five are door, open, line, hero
    // and exit. A higher number would mean that a kept record still holds on to something unload()
    // should have cut loose.
    EXPECT_EQ(Live::count, 5) << "only the records kept here are alive";
    // The links between these five were cleared above, so the order of the resets does not matter.
    door.reset();
    open.reset();
    line.reset();
    hero.reset();
    exit.reset();
}

TEST_F(SceneRecords, MissingKeysReadAsNothing) {
    struct Row {
        const char* className;
        // Gets the decoded object as its base class. The dynamic_casts work because Counted<T>
        // derives from T; their results are used without a null check, so className and the cast
        // in a row must agree.
        std::function<void(Object*)> check;
    } rows[] = {
        {"TEScene",
         [](Object* o) {
             auto* s = dynamic_cast<TEScene*>(o);
             EXPECT_FALSE(s->rootNode());
             EXPECT_FALSE(s->anchor());
             EXPECT_FALSE(s->meshRain());
             EXPECT_TRUE(s->zones().empty());
             EXPECT_TRUE(s->characters().empty());
             EXPECT_TRUE(s->exitHotspots().empty());
             EXPECT_FALSE(s->zoom());
             EXPECT_FALSE(s->noMove());
             EXPECT_EQ(s->torchScene(), 0u);
         }},
        {"TEZone",
         [](Object* o) {
             auto* z = dynamic_cast<TEZone*>(o);
             EXPECT_EQ(z->ident(), "");
             EXPECT_FALSE(z->scene());
             EXPECT_FALSE(z->linkedMeshName());
             EXPECT_FALSE(z->linkedExitHotspotName());
             EXPECT_FALSE(z->script());
             EXPECT_TRUE(z->points().empty());
             EXPECT_TRUE(z->actions().empty());
             // With no scene to look a text up in, the localized getters answer with three dashes
             // rather than an empty string. The action, line and character rows rely on the same
             // rule.
             EXPECT_EQ(z->localizedName(), "---");
         }},
        {"TEPoint", [](Object* o) { EXPECT_EQ(dynamic_cast<TEPoint*>(o)->point(), (CGPoint{0, 0})); }},
        {"TEAction",
         [](Object* o) {
             auto* a = dynamic_cast<TEAction*>(o);
             EXPECT_FALSE(a->zone());
             EXPECT_FALSE(a->animationIn());
             EXPECT_FALSE(a->animationOut());
             EXPECT_FALSE(a->condition());
             EXPECT_FALSE(a->variable());
             EXPECT_TRUE(a->dialogLines().empty());
             EXPECT_FALSE(a->hasValidDialog());
             EXPECT_EQ(a->localizedVerb(), "---");
         }},
        {"TEDialogLine",
         [](Object* o) {
             auto* l = dynamic_cast<TEDialogLine*>(o);
             EXPECT_FALSE(l->action());
             EXPECT_FALSE(l->sound());
             EXPECT_FALSE(l->character());
             EXPECT_EQ(l->localizedDialog(), "---");
         }},
        {"TECharacter",
         [](Object* o) {
             auto* c = dynamic_cast<TECharacter*>(o);
             EXPECT_EQ(c->identifier(), "");
             EXPECT_FALSE(c->scene());
             EXPECT_EQ(c->localizedName(), "---");
         }},
        {"TESound",
         [](Object* o) {
             auto* s = dynamic_cast<TESound*>(o);
             EXPECT_EQ(s->name(), "");
             EXPECT_EQ(s->modeInteger(), TESound::kModeNoWait) << "no mode name: NOWAIT";
             EXPECT_EQ(s->volumeInteger(), TESound::kVolumeNormal) << "no volume name: NORMAL";
             EXPECT_FLOAT_EQ(s->volumeFloat(), 0.6f);
         }},
        {"TEExitHotspot",
         [](Object* o) {
             auto* e = dynamic_cast<TEExitHotspot*>(o);
             EXPECT_FALSE(e->scene());
             EXPECT_EQ(e->position(), (CGPoint{0, 0}));
             EXPECT_EQ(e->angle(), 0);
             EXPECT_EQ(e->rotation(), -90);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        ArchiveBuilder b;
        // The record is encoded without a single field. No unload() follows, so these records must
        // go away when their only Ref leaves the loop body; TearDown checks that.
        Ref<Object> o = decode(ArchiveBuilder::archive(b.make(row.className)));
        ASSERT_TRUE(o);
        row.check(o.get());
    }

    // Empty lists are no records.
    ArchiveBuilder b;
    // Here the keys are present with nothing in them, unlike the rows above where they are absent.
    // Both must read the same.
    Archived& scene = b.make("TEScene")
                          .set("SceneZones", Archived::Objects{})
                          .set("SceneCharacters", Archived::Objects{})
                          .set("SceneExitHotspots", Archived::Objects{});
    Ref<TEScene> s = decodeScene(ArchiveBuilder::archive(scene));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->zones().empty());
    EXPECT_TRUE(s->characters().empty());
    EXPECT_TRUE(s->exitHotspots().empty());
    unloadAndRelease(s);
}

// Fills reference and list fields with records that exist but have the wrong class. The reader
// must check the class at each place, drop what does not fit and still deliver the rest of the
// scene.
TEST_F(SceneRecords, FieldsOfAnotherClassReadAsNothing) {
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived& speaker = b.make("TECharacter").set("CharacterIdent", std::string("Hero")).set("CharacterScene", &scene);
    Archived& noise = b.make("TESound").set("SoundName", std::string("Noise"));
    Archived& zone = b.make("TEZone");
    Archived& action = b.make("TEAction");
    Archived& line = b.make("TEDialogLine")
                         .set("DialogLineAction", &zone)          // a zone where the action belongs
                         .set("DialogLineSoundObject", &speaker)  // a character where the sound belongs
                         .set("DialogLineCharacter", &noise);     // and the other way round
    // An action that names the zone as its holder but sits in the scene's zone list, ahead of the
    // zone itself.
    Archived& stray = b.make("TEAction").set("ActionZone", &zone);
    // Of the three entries in the line list only the first is a dialog line, so exactly one
    // survives.
    action.set("ActionZone", &scene)
        .set("ActionCondition", b.string("Key=1"))
        .set("ActionVariable", &speaker)
        .set("ActionDialogLines", Archived::Objects{&line, &speaker, b.string("L2")});
    // The misfit comes first among the points, so the real one must move up to index 0. In the
    // action list, line is refused although the same record is accepted under ActionDialogLines.
    zone.set("ZoneScene", &speaker)
        .set("ZonePoints", Archived::Objects{&noise, &b.make("TEPoint").set("PointX", 7.0f)})
        .set("ZoneActions", Archived::Objects{&action, &line});
    // The zone appears twice: as the root node, where it is refused, and in SceneZones, where it
    // belongs and is kept. A mismatch therefore drops the reference in that place and does not
    // spoil the record elsewhere.
    scene.set("SceneRootNode", &zone)
        .set("SceneCharacters", b.string("Hero"))
        .set("SceneExitHotspots", Archived::Objects{&speaker})
        .set("SceneZones", Archived::Objects{&stray, &zone, &speaker});

    Ref<TEScene> s = decodeScene(ArchiveBuilder::archive(scene));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->rootNode());
    // Follows from the refused root, since the scene's anchor is the root's own.
    EXPECT_FALSE(s->anchor());
    EXPECT_TRUE(s->characters().empty()) << "a string where the list belongs";
    EXPECT_TRUE(s->exitHotspots().empty());
    ASSERT_EQ(s->zones().size(), 1u) << "elements of other classes are left out";
    TEZone* z = s->zones()[0].get();
    EXPECT_FALSE(z->scene());
    ASSERT_EQ(z->points().size(), 1u);
    EXPECT_EQ(z->points()[0]->x(), 7);
    ASSERT_EQ(z->actions().size(), 1u);
    TEAction* a = z->actions()[0].get();
    EXPECT_FALSE(a->zone());
    EXPECT_FALSE(a->condition());
    EXPECT_FALSE(a->variable());
    ASSERT_EQ(a->dialogLines().size(), 1u);
    TEDialogLine* l = a->dialogLines()[0].get();
    EXPECT_FALSE(l->action());
    EXPECT_FALSE(l->sound());
    EXPECT_FALSE(l->character());

    // Refused records such as speaker, noise and stray are in none of the scene's lists, so
    // unload() cannot reach them. The zero count shows that the reader itself did not keep them.
    unloadAndRelease(s);
}

TEST_F(SceneRecords, SoundNameTables) {
    // Names match exactly and by case: wait and LOOPS are both unknown and become 0, the number of
    // NOWAIT.
    struct {
        const char* name;
        unsigned mode;
    } modes[] = {{"NOWAIT", 0}, {"WAIT", 1}, {"LOOP", 2}, {"wait", 0}, {"LOOPS", 0}, {"", 0}};
    for (const auto& m : modes) EXPECT_EQ(TESound::soundModeFromName(m.name), m.mode) << m.name;
    // Volume numbers run from loudest to softest, each step taking 0.2 off: QUIET is 3, so 1.0 - 3
    // * 0.2 = 0.4. An unknown name becomes 2 (NORMAL) and not 0, which would be the loudest.
    struct {
        const char* name;
        unsigned volume;
        float level;
    } volumes[] = {{"LOUD", 0, 1.0f},   {"HIGH", 1, 0.8f},  {"NORMAL", 2, 0.6f}, {"QUIET", 3, 0.4f},
                   {"SUBTLE", 4, 0.2f}, {"loud", 2, 0.6f}, {"", 2, 0.6f}};
    for (const auto& v : volumes) {
        EXPECT_EQ(TESound::soundVolumeFromName(v.name), v.volume) << v.name;
        EXPECT_FLOAT_EQ(TESound::volumeFloat(TESound::soundVolumeFromName(v.name)), v.level) << v.name;
    }
    // Numbers back to names; nothing outside the tables.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(TESound::soundModeFromName(*TESound::soundModeName(i)), i);
    // The name may be absent, so it can be dereferenced only within the table, 0 to 4 here. A new
    // volume needs this bound and the checks for 5 below changed together.
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(TESound::soundVolumeFromName(*TESound::soundVolumeName(i)), i);
    EXPECT_FALSE(TESound::soundModeName(3));
    EXPECT_FALSE(TESound::soundVolumeName(5));
    // Outside the table a number has no name but still has a level, that of NORMAL. Both the first
    // number past the end and the largest unsigned value are tried.
    EXPECT_FLOAT_EQ(TESound::volumeFloat(5), 0.6f);
    EXPECT_FLOAT_EQ(TESound::volumeFloat(~0u), 0.6f);
}

TEST_F(SceneRecords, ArchiveFailingHalfWayLeavesNothingAlive) {
    // The room's records are built, back references and all, before a second
    // scene met through a zone turns out to be too deep to read.
    // Scenes and zones holding each other 200 deep, three reader levels each
    // (scene, zone list, zone), go past what the reader follows.
    RoomArchive room;
    // A pointer, not a reference, because the loop below moves it along the chain to the newest
    // zone.
    Archived* far = &room.b.make("TEZone");
    // set() appends and does not replace, so the scene now carries SceneZones twice. The test
    // needs the later list to win, as only that one leads to the deep chain. The chain stands last
    // so that door and load come before it.
    room.scene.set("SceneZones", Archived::Objects{room.doorZone, room.loadZone, far});
    // Each pass hangs a new scene on the current zone and a new zone in that scene, then moves on
    // to that zone. After 200 passes this makes about 600 reader levels. The last zone gets no
    // ZoneScene, so the chain is long but ends.
    for (int depth = 0; depth < 200; ++depth) {
        Archived& other = room.b.make("TEScene");
        Archived& next = room.b.make("TEZone");
        other.set("SceneZones", Archived::Objects{&next});
        far->set("ZoneScene", &other);
        far = &next;
    }
    // Too much depth fails the whole decode; no partial scene is handed out.
    EXPECT_FALSE(decode(room.bytes()));
    // Without a scene in hand there is nothing to call unload() on, so the records already built,
    // with their links to one another, must be freed by the failing decode alone.
    EXPECT_EQ(Live::count, 0);
}
