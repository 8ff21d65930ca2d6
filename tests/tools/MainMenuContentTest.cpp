// The demo's main-menu content as the menu opens it from the compiled
// bundle: the tall street with the seven meshes it takes out by name, whose
// animations follow the menu's variables; the scroll's city front with two
// layers that lag behind the camera; the rain, the title, the headphones; and
// the tutorial room the Tutorial option goes to.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ContentFixtures.h"
#include "platform/Settings.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEMeshAnim.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

class MainMenuContent : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    }
    void TearDown() override {
        for (const Ref<TEScene>& s : scenes_) s->unload();
        platformSettings().bundlePath = saved_;
    }
    TEScene* open(const std::string& name) {
        Ref<TEScene> scene = TEScene::openArchive(name, sceneArchiveClasses());
        if (scene) scenes_.push_back(scene);
        return scene.get();
    }
    static std::vector<std::string> childNames(const TERenderNode* root) {
        std::vector<std::string> names;
        for (const auto& c : root->childs()) names.push_back(c->name());
        return names;
    }
    // The conditions of a mesh's animations.
    static std::set<std::string> conditions(TERenderNode* node) {
        std::set<std::string> out;
        auto* mesh = dynamic_cast<TERenderMesh*>(node);
        if (!mesh) return out;
        for (const auto& [name, anim] : mesh->dictionaryOfMeshAnim())
            if (anim->condition() && anim->condition()->content()) out.insert(*anim->condition()->content());
        return out;
    }

private:
    std::string saved_;
    std::vector<Ref<TEScene>> scenes_;
};

TEST_F(MainMenuContent, TheStreetIsTallAndHoldsTheSevenMeshesThatFollowTheMenusVariables) {
    TEScene* street = open("MainMenuStreet");
    ASSERT_TRUE(street && street->rootNode() && street->anchor());
    EXPECT_EQ(street->anchor()->size().width, 480);
    EXPECT_EQ(street->anchor()->size().height, 1024) << "the ride needs the tall street";
    EXPECT_EQ(childNames(street->rootNode()),
              (std::vector<std::string>{"Street", "StreetlightLight", "StreetlightShadow", "Streetlight", "VarerShadow",
                                        "VarerBody", "Car"}));
    for (const auto& c : street->rootNode()->childs()) {
        SCOPED_TRACE(c->name());
        ASSERT_NE(dynamic_cast<TERenderMesh*>(c.get()), nullptr);
        // The menu gives each the city front's anchor: their art is placed by
        // their quads, from an origin of their own at the street's.
        ASSERT_NE(c->anchor(), nullptr);
        EXPECT_EQ(c->anchor()->position().x, 0);
        EXPECT_EQ(c->anchor()->position().y, 0);
    }
    TERenderNode* root = street->rootNode();
    EXPECT_EQ(conditions(root->firstChildNamed("VarerBody")),
              (std::set<std::string>{"mainmenulouisvanished=0", "mainmenulouisvanished=1"}));
    EXPECT_EQ(conditions(root->firstChildNamed("VarerShadow")),
              (std::set<std::string>{"mainmenulouisvanished=0", "mainmenulouisvanished=1"}));
    EXPECT_EQ(conditions(root->firstChildNamed("Car")), (std::set<std::string>{"mainmenucar=0", "mainmenucar=1"}));
}

TEST_F(MainMenuContent, TheScrollRainTitleAndHeadphonesHoldWhatTheMenuTakesByName) {
    TEScene* scroll = open("MainMenuScroll");
    ASSERT_TRUE(scroll && scroll->rootNode());
    TERenderNode* front = scroll->rootNode()->firstChildNamed("CityFront");
    ASSERT_TRUE(front && front->anchor());
    EXPECT_NE(front->anchor()->depth(), 1u) << "the street's layers take its depth code";
    // Two layers behind it, following the street's camera at ratios of their own.
    std::set<float> ratios{front->anchor()->depthRatio()};
    int parallax = 0;
    for (const auto& c : scroll->rootNode()->childs()) {
        if (c.get() == front || !c->anchor() || c->anchor()->depth() == 1) continue;
        ++parallax;
        ratios.insert(c->anchor()->depthRatio());
    }
    EXPECT_EQ(parallax, 2);
    EXPECT_EQ(ratios.size(), 3u);
    EXPECT_EQ(conditions(scroll->rootNode()->firstChildNamed("Sky")), (std::set<std::string>{"mainmenuclouds=1"}));

    TEScene* rain = open("MainMenuRain");
    ASSERT_TRUE(rain && rain->rootNode());
    EXPECT_NE(dynamic_cast<TERenderMesh*>(rain->rootNode()->firstChildNamed("RainGround")), nullptr);
    EXPECT_NE(dynamic_cast<TERenderMesh*>(rain->rootNode()->firstChildNamed("RainFalling")), nullptr);
    TEScene* title = open("MainMenuTitle");
    ASSERT_TRUE(title && title->rootNode());
    EXPECT_FALSE(title->rootNode()->childs().empty());

    Ref<TERenderNode> headphones = loadNodeArchive("ScreenHeadphones", sceneArchiveClasses());
    ASSERT_TRUE(headphones);
    EXPECT_NE(dynamic_cast<TERenderMesh*>(headphones->firstChildNamed("Headphones")), nullptr);
    headphones->unload();
}

TEST_F(MainMenuContent, TheTutorialRoomEndsTheTutorialByItsDoor) {
    TEScene* tutorial = open("Room0908Tutorial");
    ASSERT_TRUE(tutorial);
    const TEZone* door = nullptr;
    for (const Ref<TEZone>& z : tutorial->zones())
        if (z->ident() == "Door") door = z.get();
    ASSERT_NE(door, nullptr);
    ASSERT_FALSE(door->actions().empty());
    const TEAction* leave = door->actions().front().get();
    ASSERT_NE(leave->variable(), nullptr);
    EXPECT_EQ(leave->variable()->actionGameOver(), std::optional<std::string>("ENDTUTORIAL"));
}

}  // namespace
