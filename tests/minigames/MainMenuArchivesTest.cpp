// The main menu holds the headphones mesh the resource release reads: the
// "Headphones" mesh of its archive while the intro is due, none without the
// archive or once the intro has been played. The more-games picture and the
// credits mask come with their screens: none yet.

#include <gtest/gtest.h>

#include <string>

#include "minigames/MiniGameMainMenu.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "scene/TERenderNode.h"
#include "tests/game/FlowControllerRig.h"
#include "tests/support/TempDir.h"

namespace {

class BundleAt {
public:
    explicit BundleAt(const std::string& path) : saved_(platformSettings().bundlePath) {
        platformSettings().bundlePath = path;
    }
    ~BundleAt() { platformSettings().bundlePath = saved_; }

private:
    std::string saved_;
};

// "ScreenHeadphones" with a mesh of another name first, then "Headphones".
void writeHeadphones(TempDir& dir) {
    auto root = mesh_test::record("TERenderNode");
    root->strings["RenderNodeName"] = "ScreenHeadphones";
    root->arrays["RenderNodeChilds"] = {flow_test::meshNode("Frame", 8, 8), flow_test::meshNode("Headphones", 16, 16)};
    dir.write("ScreenHeadphones.dat",
              scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
}

TEST(MainMenuArchives, TheHeadphonesMeshIsHeldWhileTheIntroIsDue) {
    GLRecorder gl;
    registerSceneArchiveClasses();
    TempDir dir;
    writeHeadphones(dir);
    BundleAt bundle(dir.path());
    MiniGameMainMenu::resetIntroForTesting();
    auto mainMenu = makeRef<MiniGameMainMenu>();
    ASSERT_NE(mainMenu->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(mainMenu->nodeScreenHeadphones()->name(), "Headphones");
    EXPECT_EQ(mainMenu->nodeMoreGames(), nullptr);
    EXPECT_EQ(mainMenu->textureCreditsMask(), nullptr);
    mainMenu->unload();
    EXPECT_EQ(mainMenu->nodeScreenHeadphones(), nullptr) << "the unload releases it";
}

TEST(MainMenuArchives, WithoutTheArchivesThereIsNothingToRead) {
    GLRecorder gl;
    TempDir empty;
    BundleAt bundle(empty.path());
    MiniGameMainMenu::resetIntroForTesting();
    auto mainMenu = makeRef<MiniGameMainMenu>();
    EXPECT_EQ(mainMenu->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(mainMenu->nodeMoreGames(), nullptr);
    EXPECT_EQ(mainMenu->textureCreditsMask(), nullptr);
    EXPECT_EQ(mainMenu->rootNodeScroll(), nullptr);
    EXPECT_EQ(mainMenu->nodeStreet(), nullptr);
}

}  // namespace
