// The demo content's portraits as the dialogue player meets them: each loads
// with a body and its four face layers, is as wide as its root anchor says
// (it slides in by that width), and takes the pose its body animations call for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../scene/MeshFixtures.h"
#include "game/TEDialogCharacter.h"
#include "platform/Settings.h"

namespace {

class DemoPortraits : public testing::Test {
protected:
    void SetUp() override {
        registerSceneArchiveClasses();
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        if (!std::filesystem::exists(platformSettings().bundlePath + "/CharacterVarer.dat"))
            GTEST_SKIP() << "the demo content is not compiled";
    }
    void TearDown() override { platformSettings().bundlePath = saved_; }

    mesh_test::EngineClock engine;
    std::string saved_;
};

TEST_F(DemoPortraits, LoadWithTheirLayersAndPose) {
    struct Case {
        const char* name;
        const char* pose;  // nullptr: the body stands still
    };
    const Case cases[] = {
        {"Varer", "Body1"}, {"Secretary", "Breathe"}, {"Employee", nullptr}, {"GuardWarehouse", "Body1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(c.name, false);
        p->loadNode();
        ASSERT_NE(p->rootNode(), nullptr);
        ASSERT_NE(p->rootNode()->anchor(), nullptr);
        EXPECT_GT(p->rootNode()->anchor()->size().width, 0);
        for (TERenderMesh* layer : {p->nodeEye1(), p->nodeEye2(), p->nodeMouth1(), p->nodeMouth2()})
            EXPECT_NE(layer, nullptr);
        TERenderMesh* body = p->nodeBody();
        if (c.pose) {
            EXPECT_EQ(body->currentMeshAnim(), body->meshAnimForKey(c.pose));
        } else {
            EXPECT_EQ(body->currentMeshAnim(), nullptr);
            EXPECT_GE(body->dictionaryOfMeshAnim().size(), 2u);
        }
    }
}

}  // namespace
