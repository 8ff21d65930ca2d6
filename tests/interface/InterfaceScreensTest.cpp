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

    // No glass, popup or carried item before a finger has been held on a scene.
    EXPECT_FALSE(finger->needRenderWithMagGlass());
    EXPECT_FALSE(finger->renderMagGlass());
    EXPECT_FALSE(finger->renderFingerPopup());
    EXPECT_EQ(finger->inventoryItem(), nullptr);
    EXPECT_EQ(finger->touchLocation(), (CGPoint{-1, -1}));
    EXPECT_FALSE(finger->popupChoiceLocation(1));
}

}  // namespace
