#pragma once
// The finger cursor with the action runner. Until it is drawn it takes no
// touch and shows nothing of its own; code that drives the magnifying glass
// shows and places it through the setters. A tap on the scene (a touch that
// ends close to where it began, while the game takes gestures) runs the first
// action the zone under it offers.
//
// The runner carries an action out in the next frame, with input locked
// until then: it applies the action's variables, lets the puzzle and the
// tutorial script react, refreshes the scene, and then does the first
// command present. A scene change or a movie goes to the flow controller; a
// game-over screen, a dialogue or a store page is only written to the log
// (those screens are not built yet). After one of these five the chain is
// over and its completion is dropped; after anything else the same script
// zone runs on a frame later, until nothing in it qualifies and the
// completion runs.

#include <string>

#include "game/GameInterface.h"

class TEAction;
class TERenderNode;

class InterfaceFinger : public FingerCursor {
public:
    // The shared "Interface" tree (may be null); nothing is taken from it yet.
    explicit InterfaceFinger(TERenderNode* root);
    ~InterfaceFinger() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void sceneWillUnload() override;
    void sceneDidLoad() override;
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override;
    void render() override;

    bool needRenderWithMagGlass() const override { return needRenderWithMagGlass_; }
    CGPoint renderMagGlassTouchLocation() const override { return renderMagGlassTouchLocation_; }
    CGPoint renderMagGlassLocation() const override { return renderMagGlassLocation_; }
    void setNeedRenderWithMagGlass(bool shown) { needRenderWithMagGlass_ = shown; }
    // The scene point the lens magnifies, and where the lens is drawn (drawing space).
    void setRenderMagGlassTouchLocation(CGPoint point) { renderMagGlassTouchLocation_ = point; }
    void setRenderMagGlassLocation(CGPoint point) { renderMagGlassLocation_ = point; }

    bool needSceneBlur() const override;
    bool sceneMoveEnabled() const override;
    // One overlay for the whole process, whichever cursor asks.
    bool exitHotspotOverlayShown() const override { return exitHotspotOverlayShown_; }
    Touch* getTouch() const override;

    // A call while a chain runs takes its place: the earlier completion is
    // dropped. Nothing completes for a target or a cursor that has died.
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) override;
    // Longer chains are cut: a script whose actions never change what their
    // conditions test would run for ever.
    static constexpr int kMaxChainLength = 100;
    bool actionRunning() const { return actionPending_; }

private:
    void triggerActionDidStop();
    void lock();
    void unlock();

    static inline bool exitHotspotOverlayShown_ = false;

    bool needRenderWithMagGlass_ = false;
    CGPoint renderMagGlassTouchLocation_{0, 0};
    CGPoint renderMagGlassLocation_{0, 0};
    // The chain: its action, loop name and completion, and how many actions it has run.
    bool actionPending_ = false;
    Ref<TEAction> action_;
    std::string loop_;
    Callback actionDidStop_;
    int chainLength_ = 0;
    // Set while the chain hands itself its next action.
    bool continuing_ = false;
    bool locked_ = false;

    // The touch that may end as a tap, and where it began (drawing space).
    Ref<Touch> tapTouch_;
    CGPoint tapStart_{0, 0};
};
