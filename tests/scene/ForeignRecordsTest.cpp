// Records that a hostile archive puts where another record belongs: a back
// reference naming a second scene, a mesh's animation table holding records of
// other classes. Nothing of them may outlive the unload of what was read.

#include <gtest/gtest.h>

#include <string>

#include "MeshFixtures.h"
#include "SceneRecordFixtures.h"
#include "scene/TECondition.h"
#include "scene/TEMeshAnim.h"

using namespace scene_test;

namespace {

// The archived field of scene A that names the second scene B.
enum class Field { Zone, ExitHotspot, Character, Condition };

// Each case puts two scenes into one archive and decodes only A. Two results are checked: the
// field that named B reads back as null while A's own zone still names A, and the live count
// returns to zero once A is unloaded and released.
TEST(ForeignRecords, ABackReferenceToAnotherSceneIsRefusedAndThatSceneTakenApart) {
    const struct {
        Field field;
        bool secondPointsToFirst;  // B's own zone names A instead of B
    } cases[] = {
        {Field::Zone, false},      {Field::Zone, true},      {Field::ExitHotspot, false},
        {Field::ExitHotspot, true}, {Field::Character, false}, {Field::Character, true},
        {Field::Condition, false}, {Field::Condition, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.field) << ", back to A "
                                        << c.secondPointsToFirst);
        // The count carries over from whatever ran before, so it restarts in each round; the check
        // at the end then speaks for this round's records alone.
        Live::count = 0;
        ArchiveBuilder b;
        Archived& first = b.make("TEScene");
        Archived& second = b.make("TEScene");
        // B's records: a zone with an action, pointing at B (a cycle of its own) or at A.
        Archived& otherZone = b.make("TEZone").set("ZoneIdent", std::string("Other"));
        // Pointing at A closes one long cycle: A, the hostile record, B, B's zone and back to A.
        // Pointing at B leaves a cycle between B and its zone that A has no part in.
        otherZone.set("ZoneScene", c.secondPointsToFirst ? &first : &second);
        // The action names its zone and the zone lists the action, a second cycle inside B, so
        // emptying the scene's own list would not be enough to free everything.
        Archived& otherAction = b.make("TEAction").set("ActionIdent", std::string("Look")).set("ActionZone", &otherZone);
        otherZone.set("ZoneActions", Archived::Objects{&otherAction});
        second.set("SceneZones", Archived::Objects{&otherZone});

        // A's own zone points at A; the field under test points at B.
        Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Door")).set("ZoneScene", &first);
        Archived& action = b.make("TEAction").set("ActionIdent", std::string("Open")).set("ActionZone", &zone);
        zone.set("ZoneActions", Archived::Objects{&action});
        // Only the class is picked here. Its reference to B is set in the switch below, because
        // each class archives that reference under a key of its own.
        Archived& hostile = c.field == Field::Zone          ? b.make("TEZone").set("ZoneIdent", std::string("Hostile"))
                            : c.field == Field::ExitHotspot ? b.make("TEExitHotspot")
                            : c.field == Field::Character   ? b.make("TECharacter")
                                                            : b.make("TECondition");
        // The honest zone goes in first, so "Door" stays at index 0 and a hostile zone lands at
        // index 1. The checks after decoding rely on these positions.
        Archived::Objects zones{&zone}, exits, characters;
        switch (c.field) {
            case Field::Zone: hostile.set("ZoneScene", &second), zones.push_back(&hostile); break;
            case Field::ExitHotspot: hostile.set("ExitHotspotScene", &second), exits.push_back(&hostile); break;
            case Field::Character: hostile.set("CharacterScene", &second), characters.push_back(&hostile); break;
            // A scene has no list of conditions here, so this record is reached the long way: A,
            // its zone, the zone's action, then the action's condition.
            case Field::Condition:
                hostile.set("ConditionScene", &second).set("ConditionContent", std::string("a=1"));
                action.set("ActionCondition", &hostile);
                break;
        }
        // The lists are stored only after the switch has filled them. Those the case does not use
        // are archived empty rather than left out.
        first.set("SceneCharacters", characters).set("SceneExitHotspots", exits).set("SceneZones", zones);

        // A is the root, so B gets into the archive through the field under test and by no other
        // path.
        Ref<TEScene> s = refCast<TEScene>(decode(ArchiveBuilder::archive(first)));
        ASSERT_TRUE(s);
        // A fatal assertion guards the index below. It leaves the whole test, so the cases after a
        // failing one do not run.
        ASSERT_FALSE(s->zones().empty());
        TEZone* door = s->zones()[0].get();
        EXPECT_EQ(door->scene(), s.get()) << "the scene's own back reference stays";
        ASSERT_EQ(door->actions().size(), 1u);
        // Refusing the reference must not cost the record itself: it still stands in its list or
        // on its action, and only its scene is null.
        switch (c.field) {
            case Field::Zone:
                ASSERT_EQ(s->zones().size(), 2u);
                EXPECT_EQ(s->zones()[1]->scene(), nullptr);
                break;
            case Field::ExitHotspot:
                ASSERT_EQ(s->exitHotspots().size(), 1u);
                EXPECT_EQ(s->exitHotspots()[0]->scene(), nullptr);
                break;
            case Field::Character:
                ASSERT_EQ(s->characters().size(), 1u);
                EXPECT_EQ(s->characters()[0]->scene(), nullptr);
                break;
            case Field::Condition:
                ASSERT_TRUE(door->actions()[0]->condition());
                EXPECT_EQ(door->actions()[0]->condition()->scene(), nullptr);
                break;
        }
        // The order matters: unload() works on a live scene, then reset() drops the test's
        // reference, and only after both is the count read.
        s->unload();
        s.reset();
        EXPECT_EQ(Live::count, 0) << "the second scene and its records are gone";
    }
}

TEST(ForeignRecords, ARecordReadOutsideAnySceneNamesNoScene) {
    // A character as the root: its scene is read for it, but no scene is being
    // read when the character takes it, so the scene is refused and taken apart.
    Live::count = 0;
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    // The zone names the scene that lists it, so the refused scene sits in a cycle and has to be
    // taken apart, not merely let go.
    Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Door")).set("ZoneScene", &scene);
    scene.set("SceneZones", Archived::Objects{&zone});
    Archived& hero = b.make("TECharacter").set("CharacterIdent", std::string("Hero")).set("CharacterScene", &scene);
    Ref<TECharacter> c = refCast<TECharacter>(decode(ArchiveBuilder::archive(hero)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scene(), nullptr) << "outside any scene a back reference names no scene";
    // There is no unload() here, unlike in the tests with a scene as root. Dropping the character
    // has to be enough, which fails if the scene and its zone still hold each other.
    c.reset();
    EXPECT_EQ(Live::count, 0);
}

// Two rounds with the same records. In the first the action names a foreign zone, in the second
// the line names a foreign action; the field left alone in each round must keep its right value.
TEST(ForeignRecords, AnActionOrALineNamingAnotherHolderRefusesItAndThatHolderIsTakenApart) {
    for (const bool line : {false, true}) {
        SCOPED_TRACE(line ? "a line naming another action" : "an action naming another zone");
        Live::count = 0;
        ArchiveBuilder b;
        Archived& scene = b.make("TEScene");
        Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Door")).set("ZoneScene", &scene);
        Archived& action = b.make("TEAction").set("ActionIdent", std::string("Open"));
        // The list and the back reference are separate fields, so a zone can list an action that
        // names a different zone.
        zone.set("ZoneActions", Archived::Objects{&action});
        scene.set("SceneZones", Archived::Objects{&zone});
        // The other holder, read only for the field: it holds a record that names it back.
        Archived& otherZone = b.make("TEZone").set("ZoneIdent", std::string("Other"));
        Archived& otherAction = b.make("TEAction").set("ActionIdent", std::string("Look")).set("ActionZone", &otherZone);
        otherZone.set("ZoneActions", Archived::Objects{&otherAction});
        // The other zone, action and line are linked both ways. Whether decoding enters at the
        // zone (first round) or at the action (second round), it reaches all three, so all three
        // must be gone at the end.
        Archived& otherLine = b.make("TEDialogLine").set("DialogLineAction", &otherAction);
        otherAction.set("ActionDialogLines", Archived::Objects{&otherLine});
        Archived& ownLine = b.make("TEDialogLine").set("DialogLineIdent", std::string("Line1"));
        // Just one back reference is wrong in each round, which shows that the refusal concerns a
        // single field and not the whole record.
        if (line) {
            action.set("ActionZone", &zone);
            ownLine.set("DialogLineAction", &otherAction);
        } else {
            action.set("ActionZone", &otherZone);
            ownLine.set("DialogLineAction", &action);
        }
        action.set("ActionDialogLines", Archived::Objects{&ownLine});

        Ref<TEScene> s = refCast<TEScene>(decode(ArchiveBuilder::archive(scene)));
        ASSERT_TRUE(s);
        ASSERT_EQ(s->zones().size(), 1u);
        ASSERT_EQ(s->zones()[0]->actions().size(), 1u);
        // A borrowed pointer, used only before unload().
        TEAction* a = s->zones()[0]->actions()[0].get();
        ASSERT_EQ(a->dialogLines().size(), 1u);
        if (line) {
            EXPECT_EQ(a->zone(), s->zones()[0].get()) << "the action's own back reference stays";
            EXPECT_EQ(a->dialogLines()[0]->action(), nullptr);
        } else {
            EXPECT_EQ(a->zone(), nullptr);
            EXPECT_EQ(a->dialogLines()[0]->action(), a) << "the line's own back reference stays";
        }
        s->unload();
        s.reset();
        EXPECT_EQ(Live::count, 0) << "the other holder and its records are gone";
    }
}

// Here the condition's scene field holds a record of another class altogether. The condition must
// survive with a null scene, and the record it named must go along with its partner.
TEST(ForeignRecords, AConditionNamingAZoneOrAnActionOfItsOwnTakesItApart) {
    for (const bool action : {false, true}) {
        SCOPED_TRACE(action ? "an action holding its line" : "a zone holding its action");
        Live::count = 0;
        ArchiveBuilder b;
        Archived& scene = b.make("TEScene");
        Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Door")).set("ZoneScene", &scene);
        // Read only for the condition: a pair that names each other.
        Archived& otherZone = b.make("TEZone").set("ZoneIdent", std::string("Other"));
        Archived& otherAction = b.make("TEAction").set("ActionIdent", std::string("Look"));
        // In the action round the other zone is linked to nothing and stays out of the archive;
        // the pair is then the action and its line.
        if (action) {
            Archived& otherLine = b.make("TEDialogLine").set("DialogLineAction", &otherAction);
            otherAction.set("ActionDialogLines", Archived::Objects{&otherLine});
        } else {
            otherAction.set("ActionZone", &otherZone);
            otherZone.set("ZoneActions", Archived::Objects{&otherAction});
        }
        Archived& condition = b.make("TECondition")
                                  .set("ConditionScene", action ? &otherAction : &otherZone)
                                  .set("ConditionContent", std::string("a=1"));
        Archived& open = b.make("TEAction").set("ActionIdent", std::string("Open")).set("ActionZone", &zone);
        open.set("ActionCondition", &condition);
        zone.set("ZoneActions", Archived::Objects{&open});
        scene.set("SceneZones", Archived::Objects{&zone});

        Ref<TEScene> s = refCast<TEScene>(decode(ArchiveBuilder::archive(scene)));
        ASSERT_TRUE(s);
        ASSERT_EQ(s->zones().size(), 1u);
        ASSERT_EQ(s->zones()[0]->actions().size(), 1u);
        // This guards the dereference below and also shows that the condition itself was kept.
        ASSERT_TRUE(s->zones()[0]->actions()[0]->condition());
        EXPECT_EQ(s->zones()[0]->actions()[0]->condition()->scene(), nullptr);
        s->unload();
        s.reset();
        EXPECT_EQ(Live::count, 0) << "the pair is gone";
    }
}

// The table holds three entries, one animation and two records of other classes that each sit in a
// cycle. Only "walk" may stay.
TEST(ForeignRecords, AMeshKeepsOnlyAnimationsAndTakesApartTheRest) {
    using mesh_test::record;
    Live::count = 0;
    auto walk = record("TEMeshAnim");
    // A line whose action lists the same line: a pair that holds itself.
    auto line = record("TEDialogLine");
    auto action = record("TEAction");
    line->strings["DialogLineIdent"] = "Line1";
    line->objects["DialogLineAction"] = action;
    action->arrays["ActionDialogLines"] = {line};
    auto zone = record("TEZone");
    auto zoneAction = record("TEAction");
    zone->arrays["ZoneActions"] = {zoneAction};
    zoneAction->objects["ActionZone"] = zone;
    auto node = record("TERenderMesh");
    node->strings["RenderNodeName"] = "Door";
    node->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"walk", walk}, {"talk", line}, {"zone", zone}};
    // The archive is encoded before the fixture's links are cut below, so the decoded records
    // still come with their cycles.
    const Data archive = ArchiveBuilder::archive(*node);
    // The fixture's own cycles.
    line->objects.clear();
    // Cutting one link of each pair is enough to open the cycle; the other direction may stay.
    zone->arrays.clear();

    Ref<TERenderMesh> m = refCast<TERenderMesh>(decode(archive));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->dictionaryOfMeshAnim().size(), 1u);
    EXPECT_TRUE(m->meshAnimForKey("walk"));
    // This is read before unload(), so the foreign records must go while the table is being taken.
    // "walk" is held as well, yet the count is 1, so animations are not among what is counted.
    EXPECT_EQ(Live::count, 1) << "only the mesh is alive: the line, its action and the zone went at once";
    m->unload();
    m.reset();
    EXPECT_EQ(Live::count, 0);
}

}  // namespace
