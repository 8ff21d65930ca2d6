// Elements of another class in a list are never decoded, so records that refer
// to each other inside them cannot be left behind in a cycle.

#include <gtest/gtest.h>

#include "SceneRecordFixtures.h"

using namespace scene_test;

namespace {

TEST(WrongClassElements, AreSkippedBeforeTheyAreDecoded) {
    Live::count = 0;
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Door"));
    Archived& action = b.make("TEAction").set("ActionIdent", std::string("Open")).set("ActionZone", &zone);
    zone.set("ZoneActions", Archived::Objects{&action});
    Archived& hero = b.make("TECharacter").set("CharacterIdent", std::string("Hero")).set("CharacterScene", &scene);
    // An action (holding its zone, which holds it again) where characters belong.
    scene.set("SceneCharacters", Archived::Objects{&action, &hero});

    Ref<TEScene> s = refCast<TEScene>(decode(ArchiveBuilder::archive(scene)));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->characters().size(), 1u);
    EXPECT_EQ(s->characters()[0]->ident(), "Hero");
    EXPECT_EQ(Live::count, 2) << "only the scene and its character were made";
    s->unload();
    s.reset();
    EXPECT_EQ(Live::count, 0);

    // The same element reached through a field of its own class is decoded there,
    // once, with its identity.
    scene.set("SceneZones", Archived::Objects{&zone});
    s = refCast<TEScene>(decode(ArchiveBuilder::archive(scene)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->characters().size(), 1u);
    ASSERT_EQ(s->zones().size(), 1u);
    ASSERT_EQ(s->zones()[0]->actions().size(), 1u);
    EXPECT_EQ(s->zones()[0]->actions()[0]->zone(), s->zones()[0].get());
    s->unload();
    s.reset();
    EXPECT_EQ(Live::count, 0);
}

}  // namespace
