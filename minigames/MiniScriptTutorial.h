#pragma once
// The tutorial script of "Room0908Tutorial": fifteen steps that each play a
// spoken explanation (an action of the scene's "_TUTORIAL" zones, picked by
// the exact text of its condition), open the features learned so far
// through the gates, and wait for the player to do what was asked. Idle for
// 6 s, the step's explanation plays again.
//
// The script holds its units of the input lock and its delayed calls in a
// kit, so a script dropped mid-sequence (the room left, the game released)
// cancels them and gives every unit back.

#include <cstdint>
#include <optional>
#include <string>

#include "game/MiniScript.h"
#include "minigames/MiniGameKit.h"

class MiniScriptTutorial : public MiniScript {
public:
    MiniScriptTutorial();
    ~MiniScriptTutorial() override;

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

    // Plays the explanation of `key`; `followUp` (on this object, or none)
    // runs 0.2 s after it ends, also when the scene has no such explanation.
    void startDialog(const std::string& key, SEL followUp);
    void dialogDidStop();
    void dialogDidStopDelayed();
    // The current step's explanation again, without a follow-up.
    void restartCurrentTutorial();

    // The steps.
    void tutorialWelcome();
    void tutorialZoomIn();
    void tutorialMoveStart();
    void tutorialMoveAutoZoomIn();
    void tutorialMove();
    void tutorialMoveZoomIn();
    void tutorialFinger();
    void tutorialFingerMagGlass();
    void tutorialFingerMultitouchDidZoomOut();
    void tutorialFingerMultitouchDidZoomOutDelayed();
    void tutorialFingerMultitouchDidZoomIn();
    void tutorialFingerMultitouchDidZoomInDelayed();
    void tutorialFingerMultitouchZoom();
    void tutorialFingerPopup1();
    void tutorialFingerPopupTrigger1();
    void tutorialFingerPopupTrigger1Delayed();
    void tutorialFingerPopup2();
    void tutorialFingerPopupTrigger2();
    void tutorialFingerPopupTrigger2Delayed();
    void tutorialFingerPopupTrigger3a();
    void tutorialFingerPopupTrigger3aDelayed();
    void tutorialFingerPopupTrigger3b();
    void tutorialFingerPopupTrigger3bDelayed();
    void tutorialFingerPopupTrigger5();
    void tutorialFingerPopupTrigger5Delayed();
    void tutorialMenuSlider();
    void tutorialUseWithOpenMenu(bool open);
    void autoOpenMenu();

    // The key of a step's explanation; empty for step 0 and past 15.
    static const char* stepKey(uint32_t step);
    // The integer an action's "tutorialpopup" names (key without case); none
    // without the key, 0 for a value that is not a number.
    static std::optional<int> popupValue(TEAction* action);

    uint32_t state() const { return state_; }
    float timer() const { return timer_; }
    float distance() const { return distance_; }
    bool menuAutoOpened() const { return menuAutoOpened_; }
    bool hasFollowUp() const { return dialogDidStopInvocation_ != nullptr; }
    int lockUnits() const { return kit_.lockUnits(); }

    // How long the menu is asked to open before the script gives up.
    static constexpr float kAutoOpenMenuLimit = 5.0f;
    static constexpr float kAutoOpenMenuRetry = 0.1f;
    static constexpr float kIdleReplay = 6.0f;
    static constexpr float kFollowUpDelay = 0.2f;

protected:
    // Asks the pull-down menu to open itself; YES when it did.
    virtual bool openMenu();

private:
    bool idle() const;

    MiniGameKit kit_{this};
    uint32_t state_ = 0;
    // The follow-up of the explanation playing, on this object.
    SEL dialogDidStopInvocation_ = nullptr;
    float timer_ = 0;
    float distance_ = 0;
    // The script opened the menu itself and holds a lock until the list appears.
    bool menuAutoOpened_ = false;
    // Game time spent asking the menu to open, for the bound.
    float autoOpenWaited_ = 0;
    // A request to open the menu is waiting for it (and holds a unit).
    bool autoOpenPending_ = false;
};
