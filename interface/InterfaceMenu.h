#pragma once
// The pull-down menu with the inventory; until it is drawn it stays closed.
// Picked-up items are taken into the inventory at once and their display
// only writes itself down, ending in the next frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "interface/InventoryItem.h"
#include "scene/TEAction.h"
#include "scene/TEMeshBatch.h"
#include "game/TEGameStateSlotInfo.h"
#include "scene/TEScene.h"
#include "platform/Touch.h"

class TEAnchor;
class TERenderMesh;
class TERenderNode;

class InterfaceMenu : public PullDownMenu {
public:
    // The shared "Interface" tree (may be null); nothing is taken from it yet.
    explicit InterfaceMenu(TERenderNode* root);
    ~InterfaceMenu() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void sceneWillUnload() override;
    void sceneDidLoad() override;
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override;
    void render() override;
    void renderAbove() override;
    bool closed() const override;
    float sceneBlur() const override;
    float sceneFullBlur() const override;
    void viewTouchUpInside(TEView* view) override;
    void saveSlotDidChange(int slot) override;
    void resetItemOffset() override;

    TERenderNode* nodeItemHighlight() const override;
    TEScene* menuInfo() const override;
    TERenderNode* item3d() const override;
    TERenderNode* inventoryItemPickedUp() const override;
    MessagePuzzle* miniGameMessage() const override;


    // ---- Panels: 1 none, 2 inventory, 3 item 3D view, 5 save slots, 6 character
    // pages, 7 options. The common part of loading, fading out and unloading
    // is in InterfaceMenuPanels.cpp; each panel's own part is in its file.
    void loadMenu(uint32_t panel);
    // The current panel's content fades out under the rising cover; then the
    // menu performs the selector.
    void fadeOutCurrentMenu(SEL selector);
    void unloadCurrentMenu();
    uint32_t currentMenu() const { return currentMenu_; }
    // Swings the lever back; at the end at most one deferred request is carried out.
    void closeMenu();
    void openMenu();
    // Opens without a touch; NO while not closed or while an item is carried.
    bool autoOpenMenu();
    void switchPanel(uint32_t panel, bool animate = true);
    void enableMenuButton(bool flag);
    void startPulling(Touch* touch);
    void stopPulling(bool close);
    void forgetLiftedMenuTouches();
    void setPanelBoxString(const std::string& text, bool fade = true);
    void hidePanelBoxString();
    void addBackButton();
    void removeBackButton();
    void buttonBackTouchUpInside();
    void buttonBackUpdate();
    // The phone layout has no letter-box bands.
    void renderBlackBand() {}
    // A phone request carried out once the menu has closed.
    void requestCellphone(const std::string* callNumber);
    // Brings up the torn-message puzzle the program's factory makes; NO
    // (with a log line) when it makes none.
    bool startMiniGameMessage();
    // The torn message's handshake: it has come up; it is solved (the full
    // note's description plays); the description is over (the items change
    // and the full note shows in 3D); it has gone (autosave, buttons back).
    void miniGameMessageDidStart();
    void miniGameMessageSuccess();
    void miniGameMessageSuccessDialogDidStop();
    void miniGameMessageDidStop();

    bool detectTouch() const { return detectTouch_; }
    bool buttonEnabled() const { return buttonEnabled_; }
    bool pulling() const { return pulling_; }
    bool renderButtons() const { return renderButtons_; }
    bool renderPullCath() const { return renderPullCath_; }
    uint32_t nextMenu() const { return nextMenu_; }
    // 0 closed ... 1 fully open.
    float openRatio() const;
    // Where the handle is now, in the drawing space.
    CGPoint buttonLocation() const;
    // A touch-down nearer the handle than this starts a pull.
    float pullButtonSize() const { return pullButtonSize_; }
    float pullAngleOpened() const { return pullAngleOpened_; }
    float pullAngleClosed() const { return pullAngleClosed_; }
    TERenderMesh* nodePullCatch() const { return nodePullCatch_; }
    TERenderNode* nodePanel() const { return nodePanel_; }
    TERenderMesh* nodePullCatchCorner() const { return nodePullCatchCorner_; }
    const KtTiming& screenFade() const { return screenFade_; }
    static constexpr int kPanelBoxStringIdent = 51;
    static constexpr int kViewBack = 106, kViewBackIcon = 107;

    // ---- The options panel, 7 (InterfaceMenuOptions.cpp)
    // The yes/no question before leaving for the main menu.
    void goBackToMainMenu();
    void goBackToMainMenuYes();
    bool triggerGoBackToMainMenu() const { return triggerGoBackToMainMenu_; }
    // The language flags, handed to the main menu's language page.
    TERenderMesh* nodeFlagFrench() const;
    TERenderMesh* nodeFlagEnglish() const;
    TERenderMesh* nodeFlagHighlight() const;
    // The save slots' art, drawn by the slots panel and lent to the main
    // menu's load menu.
    TERenderMesh* nodeSlotShotFrame() const;
    TERenderMesh* nodeSlotShotEmpty() const;
    TERenderMesh* nodeSlotHighlight() const;
    TERenderMesh* nodeIconTimer() const;

    // ---- The inventory panel, 2, and dragging items out of it
    // (InterfaceMenuInventory.cpp)
    // The picture archive's nodes and the held items, in display order;
    // empty while the panel is not loaded.
    void loadInterfaceItems();
    void unloadInterfaceItems();
    void buildArrayOfInventoryItem();
    // Sorting key: order of b minus order of a as 32-bit integers, so that
    // the highest order (obtained last) comes first.
    static int32_t compareInventoryItemOrder(const InventoryItem& a, const InventoryItem& b);
    // Centre of the i-th entry: columns of two, top then bottom.
    static CGPoint itemPosition(uint32_t index, float offset);
    // The offset limited to [minimum, 0] for the current list.
    float clampedOffset(float offset) const;
    // The first entry, other than the one carried, within 40 points of p;
    // none outside the content rectangle.
    InventoryItem* closestInventoryItemFromLocation(CGPoint p) const;
    void startDragging();
    void cancelDragging();
    void dragItemCombine();
    Ref<TEAction> combineAction() const;
    void dragItemCombineActionDidStop();
    void dragItemCombineDialogDidStop();
    void dragItemCancel(bool animated);
    void dragItemCancelDidStop();
    // Centre of "UseInScene"; its reach is half its larger side.
    CGPoint inventoryItemToBeUsed_location() const;
    float inventoryItemToBeUsed_reach() const;
    // The glow "UseInScene" heads for at squared distance d2 with squared reach r2.
    static float useInSceneTargetAlpha(float d2, float r2);
    const std::vector<Ref<InventoryItem>>& arrayOfInventoryItem() const { return arrayOfInventoryItem_; }
    const std::vector<Ref<TERenderMesh>>& arrayOfMeshItem() const { return arrayOfMeshItem_; }
    float inventoryOffset() const { return inventoryOffset_.value.x; }
    const KtTiming& inventoryOffsetTiming() const { return inventoryOffset_; }
    bool draggingTimer() const { return draggingTimer_; }
    InventoryItem* inventoryDragItem() const { return inventoryDragItem_.get(); }
    InventoryItem* inventoryHighlightedItem() const { return inventoryHighlightedItem_.get(); }
    Touch* inventoryMoveTouch() const { return inventoryMoveTouch_.get(); }
    Touch* inventoryDragTouch() const { return inventoryDragTouch_.get(); }
    TERenderMesh* nodeItemUseInScene() const { return nodeItemUseInScene_; }
    TEMeshBatch* itemBatch() const { return itemBatch_.get(); }
    // YES while a combination's action runs and the menu waits for its end.
    bool combiningItems() const { return combining_; }
    static constexpr uint32_t kInventoryNoItem = 0xffffffff;

    // ---- Picked-up items and the 3D item view, 3 (InterfaceMenuItem3d.cpp)
    // An item's model from the game-data archive `name` (not localized),
    // started, opaque, with linear filtering; null when there is none or its
    // root is no mesh.
    static Ref<TERenderMesh> loadItem3d(const std::string& name);
    // Items by name joined by "+": each not yet held is taken into the
    // inventory at once, then shown one after the other (spin in 2 s, rest
    // 2 s, fly out 1 s) with input locked; then target performs selector.
    // With nothing new the completion comes at once. A call during a show
    // adds its names to the queue and its completion runs after the first's.
    void pickedUpItem(const std::string& names, Object* target, SEL selector);
    // "pickedUpItem:NAMES", in order.
    const std::vector<std::string>& calls() const { return calls_; }
    // Names still to show, the one on screen first.
    const std::vector<std::string>& pickedUpItemQueue() const { return pickedUpItemQueue_; }
    // The shown item's scale factor, turn about X (degrees) and anchor.
    float pickedUpItemScale() const { return pickedUpItemScale_.value.x; }
    float pickedUpItemRotation() const { return pickedUpItemRotation_.value.x; }
    CGPoint pickedUpItemPosition() const { return {pickedUpItemPosition_.value.x, pickedUpItemPosition_.value.y}; }
    bool item3dAlphaTest() const { return item3dAlphaTest_; }

    // The 3D item view, panel 3: the item the inventory's tap chose.
    const std::optional<std::string>& inventoryItem3dName() const { return inventoryItem3dName_; }
    void setInventoryItem3dName(std::optional<std::string> name) { inventoryItem3dName_ = std::move(name); }
    // Column-major orientation, identity at load.
    const std::array<float, 16>& item3dMatrix() const { return item3dMatrix_; }
    float item3dZoom() const { return item3dZoom_; }
    // Spin in degrees per second about X, Y and Z.
    const std::array<float, 3>& item3dSpeed() const { return item3dSpeed_; }
    // "FRONT" or "BACK": which side of the item faces the player now.
    std::string item3dOrientation(const std::string& name) const;
    // The signed turn in radians from the two touches' previous locations
    // to their current ones; 0 when either pair coincides.
    static float angleFromTouches(CGPoint previous1, CGPoint previous2, CGPoint current1, CGPoint current2);
    float angleFromTouch1(const Touch* t1, const Touch* t2) const;
    // Where the view takes its first touch (drawing space).
    CGRect item3dContentRect() const { return contentRect_; }
    // A description is running and its end has not come back yet.
    bool item3dDescriptionWaiting() const { return item3dDescriptionWaiting_; }

    // ---- The save slots panel, 5 (InterfaceMenuSaveSlots.cpp)
    static constexpr uint32_t kNoSlot = 2147483647;
    // Slot 1 to 6's picture: 80 x 50 points, three a row, slots 1 to 3 above.
    static CGRect slotShotRect(uint32_t slot);
    // Reads the slot's summary again and shows its date and play time, or
    // "SlotEmpty"; with fade the texts come in from alpha 0.
    void refreshSlot(uint32_t slot, bool fade);
    // A tap on a slot: the used-slot sound, then the flow controller saves
    // (asking first for a used slot).
    void slotMenuSlotDidSelect(uint32_t slot);
    void saveSlotDidChangeAnimationDidStop();
    // One slot picture as a card turning about its vertical axis: the old
    // one (not flipped) turns away above 0.5, the new one turns in below.
    void renderSlotScreenshot(TEGameStateSlotInfo* info, CGRect rect, float animation, bool flipped);
    // The summary of slot 1 to 6 while the panel is loaded, else null.
    TEGameStateSlotInfo* saveSlotInfo(uint32_t slot) const;
    TEGameStateSlotInfo* slotAnimation() const { return slotAnimation_.get(); }
    uint32_t slotHighlightIndex() const { return slotHighlightIndex_; }
    uint32_t slotAnimationIndex() const { return slotAnimationIndex_; }
    const KtTiming& slotAnimationTiming() const { return slotAnimationTiming_; }
    float slotRefreshTime() const { return slotRefreshTime_; }

private:
    // ---- Each panel's own part, called by the common part and the frame
    // while that panel is current.
    void optionsLoad();
    void optionsUnload();
    void optionsFadeOut();
    // YES when the view was one of the panel's.
    bool optionsViewTouchUpInside(TEView* view);

    // The inventory panel, 2 (InterfaceMenuInventory.cpp)
    void inventoryLoad();
    void inventoryUnload();
    void inventoryFadeOut();
    void inventoryUpdate(TEMeshBatch* below, TEMeshBatch* above);
    void inventoryRender();
    // The item dragged out of the panel rides over everything.
    void inventoryRenderAbove();
    void inventoryTouchesBegan(const TouchSet& touches, Event* event);
    void inventoryTouchesMoved(const TouchSet& touches, Event* event);
    void inventoryTouchesEnded(const TouchSet& touches, Event* event);
    void inventoryTouchesCancelled(const TouchSet& touches, Event* event);
    void inventorySceneWillUnload();

    // The 3D item view, 3, and the picked-up items' show (InterfaceMenuItem3d.cpp)
    void item3dLoad();
    void item3dUnload();
    void item3dFadeOut();
    void item3dUpdate(TEMeshBatch* below, TEMeshBatch* above);
    void item3dRender();
    void item3dTouchesBegan(const TouchSet& touches, Event* event);
    void item3dTouchesMoved(const TouchSet& touches, Event* event);
    void item3dTouchesEnded(const TouchSet& touches, Event* event);
    void item3dTouchesCancelled(const TouchSet& touches, Event* event);
    // Steps the show every frame, open or closed.
    void pickedUpItemUpdate();
    void pickedUpItemRenderAbove();

    // The save slots panel, 5 (InterfaceMenuSaveSlots.cpp)
    void slotsLoad();
    void slotsUnload();
    void slotsFadeOut();
    void slotsUpdate(TEMeshBatch* below, TEMeshBatch* above);
    void slotsRender();
    // YES when the view was one of the panel's.
    bool slotsViewTouchUpInside(TEView* view);

    // The character pages, 6 (InterfaceMenuCharacters.cpp)
    void charactersLoad();
    void charactersUnload();
    void charactersFadeOut();
    void charactersUpdate(TEMeshBatch* below, TEMeshBatch* above);
    void charactersRender();
    void charactersTouchesBegan(const TouchSet& touches, Event* event);
    void charactersTouchesMoved(const TouchSet& touches, Event* event);
    void charactersTouchesEnded(const TouchSet& touches, Event* event);
    void charactersTouchesCancelled(const TouchSet& touches, Event* event);

    void refreshDetectTouchStatus();
    void openMenuDidStop();
    void closeMenuFadeDidStop();
    void closeMenuDidStop();
    void switchPanelFadeOutDidStop();
    void switchPanelHideDidStop();
    void switchPanelShowDidStop();
    void loadMenuScreenDidFade();
    void lock();
    void unlock();
    float ratioAt(CGPoint p) const;

    // ---- Frame and panel state (InterfaceMenu.cpp, InterfaceMenuPanels.cpp)
    uint32_t currentMenu_ = 1;
    uint32_t nextMenu_ = 1;
    bool triggerGoBackToMainMenu_ = false;
    Ref<TERenderNode> root_;
    TERenderNode* nodePanel_ = nullptr;
    TERenderMesh* nodePanelButton_[4] = {};
    TERenderMesh* nodePanelButtonInventory_ = nullptr;
    TERenderMesh* nodePanelButtonInfos_ = nullptr;
    TERenderMesh* nodePanelButtonSave_ = nullptr;
    TERenderMesh* nodePanelButtonLoad_ = nullptr;
    TERenderMesh* nodePanelButtonOption_ = nullptr;
    TERenderMesh* nodePanelLock_ = nullptr;
    TERenderNode* nodePanelTopGear_ = nullptr;
    TERenderNode* nodePanelScreen_ = nullptr;
    TERenderMesh* nodePanelScreenFront_ = nullptr;
    CGPoint panelLocationClosed_{};
    TERenderMesh* nodePullCatch_ = nullptr;
    TERenderNode* nodePullMain_ = nullptr;
    TERenderNode* nodePullScrew_ = nullptr;
    TERenderNode* nodePullCatchArrow_ = nullptr;
    TERenderNode* nodePullCatchGlass_ = nullptr;
    TERenderMesh* nodePullCatchCorner_ = nullptr;
    TERenderNode* nodeGear_ = nullptr;
    TERenderNode* nodeGearGear_ = nullptr;
    TERenderNode* nodeGearRing1_ = nullptr;
    TERenderNode* nodeGearRing2_ = nullptr;
    TERenderNode* nodeGearScrew_ = nullptr;
    TERenderNode* nodeScreenFade_ = nullptr;
    TERenderMesh* nodeScreenFadeBack_ = nullptr;
    KtTiming screenFade_;
    CGRect contentScissor_{{78, 136}, {213, 307}};
    CGRect contentRect_{{37, 78}, {307, 213}};
    bool buttonEnabled_ = false;
    bool detectTouch_ = false;
    bool renderButtons_ = false;
    bool renderPullCath_ = false;
    bool closed_ = true;
    bool pulling_ = false;
    bool pullingSoundStarted_ = false;
    Ref<Touch> pullingTouch_;
    float pullAngleOpened_ = 0;
    float pullAngleClosed_ = 0;
    float pullButtonSize_ = 24;
    bool triggerCellphone_ = false;
    std::optional<std::string> triggerCellphoneCallNumber_;
    bool backButton_ = false;
    // Locks this menu holds on the interaction counter (switch, close, call, cover lift).
    int locks_ = 0;
    bool coverLiftLocked_ = false;
    Ref<MessagePuzzle> miniGameMessage_;

    // ---- Options panel state (InterfaceMenuOptions.cpp)
    void goBackToMainMenuAnswerYes(Object*);

    // ---- Character pages state (InterfaceMenuCharacters.cpp)
public:
    static constexpr uint32_t kNoCharacter = 2147483647;
    // The strip of portraits: the content rectangle, 106 points high.
    static CGRect menuInfoCharacterRect();
    static CGPoint menuInfoCharacterPosition(uint32_t index, float offset);
    uint32_t menuInfoCharacterUnderLocation(CGPoint location) const;
    // The text of key ("_NAME", "_INFO", "_DESC") for a character: none for
    // no character, "??" when the archive has none.
    std::optional<std::string> menuInfoString(const std::string& key, const std::optional<std::string>& character,
                                              bool uppercase) const;
    // "%@ - %@" of the two parts; a missing part gives no text for it.
    static std::string menuInfoBoxText(const std::optional<std::string>& name,
                                       const std::optional<std::string>& info);
    static std::string upperCased(const std::string& text);
    const std::vector<TERenderNode*>& menuInfoNodes() const { return menuInfoNodes_; }
    uint32_t menuInfoSelectedCharacter() const { return menuInfoSelectedCharacter_; }
    float menuInfoOffset() const { return menuInfoOffset_.value.x; }
    bool menuInfoGliding() const { return menuInfoOffset_.animating; }
    TERenderMesh* menuInfoHighlight() const { return menuInfoHighlight_; }
    // The text shown in the panel box (string 51 belongs to the frame).
    const std::string& menuInfoBoxString() const { return menuInfoBoxString_; }
    // Until the frame hands the panel its per-frame work and touches.
    friend class MenuPanelsTestSeam;

private:
    void menuInfoRefreshStrings();
    void menuInfoTouchEndedCancel(bool cancelled);
    void menuInfoStopOffset(float value);
    Ref<TEScene> menuInfo_;
    uint32_t menuInfoSelectedCharacter_ = 0;
    std::vector<TERenderNode*> menuInfoNodes_;  // children of menuInfo_'s root, which owns them
    TERenderMesh* menuInfoHighlight_ = nullptr;
    Ref<Touch> menuInfoTouch_;
    KtTiming menuInfoOffset_;
    std::string menuInfoBoxString_;

    // ---- Inventory panel and dragging state (InterfaceMenuInventory.cpp)
    uint32_t inventoryIndexOf(const InventoryItem* item) const;
    void inventoryMoveTouchEnded(bool cancelled);
    void forgetLiftedInventoryTouches();
    void inventoryDragTouchMoved();
    void inventoryDragTouchEnded(bool cancelled);
    void inventoryRefillItemBatch();
    void inventoryUseInSceneGlow(TEMeshBatch* above);
    void inventoryStopOffset(float value);
    Ref<TERenderNode> interfaceItems_;               // the archive's root, owning the pictures
    std::vector<Ref<TERenderMesh>> arrayOfMeshItem_;  // table order; null where the archive has none
    TERenderMesh* nodeItemHighlight_ = nullptr;      // owned by interfaceItems_
    TERenderMesh* nodeItemUseInScene_ = nullptr;     // owned by root_
    std::vector<Ref<InventoryItem>> arrayOfInventoryItem_;
    Ref<TEMeshBatch> itemBatch_;
    bool needRefreshItemBatch_ = false;
    KtTiming inventoryOffset_;
    Ref<Touch> inventoryMoveTouch_;
    CGPoint inventoryMoveTouchStart_{};
    bool draggingTimer_ = false;
    Ref<Touch> inventoryDragTouch_;
    Ref<InventoryItem> inventoryDragItem_;
    Ref<InventoryItem> inventoryHighlightedItem_;
    bool combining_ = false;

    // ---- Picked-up items and 3D item view state (InterfaceMenuItem3d.cpp)
    void pickedUpItemAnimation();
    void pickedUpItemMoveInDidStop();
    void pickedUpItemMoveOut();
    void pickedUpItemMoveOutDidStop();
    void item3dTap();
    void item3dDialogDidStop();
    // The scene goes: a description still waiting will not come back.
    void item3dSceneWillUnload();
    // The model's current frame, drawn with the 3D state set up around it.
    void item3dDrawModel(TERenderMesh* node, bool alphaTest);
    std::vector<Callback> pickedUpItemDidStop_;
    std::vector<std::string> pickedUpItemQueue_;
    Ref<TERenderMesh> inventoryItemPickedUp_;
    KtTiming pickedUpItemScale_, pickedUpItemRotation_, pickedUpItemPosition_;
    bool item3dAlphaTest_ = false;
    std::vector<std::string> calls_;
    std::optional<std::string> inventoryItem3dName_;
    Ref<TERenderMesh> item3d_;
    Ref<Touch> item3dTouch_;
    std::array<float, 16> item3dMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> item3dAngle_{};
    std::array<float, 3> item3dSpeed_{};
    float item3dZoomStart_ = 0.25f, item3dZoom_ = 0.25f;
    bool item3dTriggerAction_ = false;
    bool item3dDescriptionWaiting_ = false;
    friend class MenuItem3dTestSeam;

    // ---- Save slots state (InterfaceMenuSaveSlots.cpp)
    friend class MenuSaveSlotsTestSeam;
    float slotRefreshTime_ = 0;
    std::vector<Ref<TEGameStateSlotInfo>> saveSlotInfoArray_;
    Ref<TEGameStateSlotInfo> slotAnimation_;
    uint32_t slotHighlightIndex_ = kNoSlot;
    uint32_t slotAnimationIndex_ = kNoSlot;
    KtTiming slotAnimationTiming_;
    bool slotAnimationLocked_ = false;  // the change animation's unit of the lock
};
