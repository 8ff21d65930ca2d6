// The interface screens as the flow controller finds them before any of them
// is drawn: nothing shown and nothing held.

#include <gtest/gtest.h>

#include <string>

#include "interface/InterfaceAlertView.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceCrowbar.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceGameOver.h"
#include "interface/InterfaceMenu.h"
#include "tests/engine/GameEngineTestRig.h"

namespace {

// The screens' answers that the flow controller's gates read: every screen
// inactive, the menu closed and the scene free to move.
TEST(InterfaceScreens, EveryScreenReadsInactiveWithTheMenuClosedAndTheSceneFreeToMove) {
    auto alert = makeRef<InterfaceAlertView>(nullptr);
    auto gameOver = makeRef<InterfaceGameOver>();
    auto finger = makeRef<InterfaceFinger>(nullptr);
    auto dialog = makeRef<InterfaceDialog>();
    auto phone = makeRef<InterfaceCellphone>();
    auto crowbar = makeRef<InterfaceCrowbar>();
    auto menu = makeRef<InterfaceMenu>(nullptr);

    EXPECT_FALSE(alert->active());
    EXPECT_FALSE(gameOver->active());
    EXPECT_FALSE(finger->needSceneBlur());
    EXPECT_TRUE(finger->sceneMoveEnabled());
    EXPECT_FALSE(finger->exitHotspotOverlayShown());
    EXPECT_EQ(finger->getTouch(), nullptr);
    EXPECT_FALSE(dialog->choice());
    EXPECT_FALSE(phone->isSwitchedOn());
    EXPECT_FALSE(crowbar->started());
    EXPECT_TRUE(menu->closed());
    for (float blur : {gameOver->sceneBlur(), dialog->sceneBlur(), phone->sceneBlur(), menu->sceneBlur(),
                       menu->sceneFullBlur()})
        EXPECT_EQ(blur, 0.0f);

    // The glass shows only when the code that drives it says so, where it says.
    EXPECT_FALSE(finger->needRenderWithMagGlass());
    finger->setNeedRenderWithMagGlass(true);
    finger->setRenderMagGlassTouchLocation({100, 200});
    finger->setRenderMagGlassLocation({300, 150});
    EXPECT_TRUE(finger->needRenderWithMagGlass());
    EXPECT_EQ(finger->renderMagGlassTouchLocation(), (CGPoint{100, 200}));
    EXPECT_EQ(finger->renderMagGlassLocation(), (CGPoint{300, 150}));
}

}  // namespace
