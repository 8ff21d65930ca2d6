// The main menu holds the trees and the mask the resource release reads:
// loaded from their archives when it is made, none when they are missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "minigames/MiniGameMainMenu.h"
#include "platform/GLRecorder.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/SceneArchive.h"
#include "scene/TERenderNode.h"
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

TEST(MainMenuArchives, TheDemoArchivesGiveTheTwoTreesAndTheMask) {
    const std::string demo = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    if (!std::filesystem::exists(demo + "/MainMenuFade.dat")) GTEST_SKIP() << "the demo content is not compiled";
    GLRecorder gl;
    registerSceneArchiveClasses();
    BundleAt bundle(demo);
    auto mainMenu = makeRef<MiniGameMainMenu>();
    ASSERT_NE(mainMenu->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(mainMenu->nodeScreenHeadphones()->name(), "ScreenHeadphones");
    ASSERT_NE(mainMenu->nodeMoreGames(), nullptr);
    EXPECT_EQ(mainMenu->nodeMoreGames()->name(), "MoreGames");
    Texture2D* mask = mainMenu->textureCreditsMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_TRUE(mask->canBeUnloaded()) << "it can be released and rebuilt";
}

TEST(MainMenuArchives, WithoutTheArchivesThereIsNothingToRead) {
    TempDir empty;
    BundleAt bundle(empty.path());
    auto mainMenu = makeRef<MiniGameMainMenu>();
    EXPECT_EQ(mainMenu->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(mainMenu->nodeMoreGames(), nullptr);
    EXPECT_EQ(mainMenu->textureCreditsMask(), nullptr);
}

}  // namespace
