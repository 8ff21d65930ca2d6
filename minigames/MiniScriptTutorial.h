#pragma once
// The tutorial script of "Room0908Tutorial". Until its steps are built every
// feature is open but the autosave, which the tutorial never allows, and
// nothing it is told of has an effect.

#include "game/MiniScript.h"

class MiniScriptTutorial : public MiniScript {
public:
    MiniScriptTutorial();

    bool saveEnabled() override;
    bool sceneZoomEnabled() override;
    bool sceneMoveEnabled() override;
    bool fingerMagGlassEnabled() override;
    bool fingerPopupEnabled() override;
    bool exitHotspotEnabled() override;
    bool menuSliderEnabled() override;
    bool menuButtonsEnabled() override;
    bool menuCloseEnabled() override;
    bool menuItemDragEnabled() override;
    bool menuItem3dEnabled() override;
    bool menuUseWithEnabled() override;

    void update() override;
    void sceneDidShow() override;
    void sceneDidZoomIn() override;
    void sceneDidZoomOut() override;
    void sceneDidMove(Touch* touch) override;
    void fingerDidAppear() override;
    void fingerDidMove(Touch* touch) override;
    void fingerPopupDidTriggerAction(TEAction* action) override;
    void fingerUseWithDidCancel() override;
    void menuInventoryListDidAppear() override;
    void menuInventoryItem3dDidAppear() override;
};
