#pragma once
// The finger cursor with the action runner. Until it is drawn it takes no
// touch and shows nothing of its own; code that drives the magnifying glass
// shows and places it through the setters. An action ends at once: its
// completion runs in the next frame.

#include <string>
#include <vector>

#include "game/GameInterface.h"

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

    // The completion runs in the next frame, unless its target or this
    // cursor has died by then.
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) override;

private:
    void triggerActionDidStop();

    static inline bool exitHotspotOverlayShown_ = false;

    bool needRenderWithMagGlass_ = false;
    CGPoint renderMagGlassTouchLocation_{0, 0};
    CGPoint renderMagGlassLocation_{0, 0};
    // Completions of the actions that ended this frame, oldest first; one
    // request of the engine runs them all.
    std::vector<Callback> actionDidStop_;
    std::vector<Callback> actionDidStopRunning_;
};
