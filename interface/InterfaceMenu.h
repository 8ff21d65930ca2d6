#pragma once
// The pull-down menu with the inventory; until it is drawn it stays closed.
// Picked-up items are taken into the inventory at once and their display
// only writes itself down, ending in the next frame.

#include <string>
#include <vector>

#include "game/GameInterface.h"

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

    // Items by name joined by "+": each not yet held is taken into the
    // inventory; then target performs selector (an earlier completion is
    // dropped).
    void pickedUpItem(const std::string& names, Object* target, SEL selector);
    // "pickedUpItem:NAMES", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void pickedUpItemMoveOutDidStop();

    Callback pickedUpItemDidStop_;
    std::vector<std::string> calls_;
};
