/*
 * Gives a test direct access to one phone's private state, both to set it and to read back what
 * was built from it; nothing is copied, so a write takes effect on the phone at once. A test fills
 * the art fields and the root, calls loadBatches, picks screens and titles, and then builds either
 * a single side with build or a whole frame with update. Wherever a method takes a flag named
 * previous, true picks the outgoing screen's batch, title flag or quad and false the current
 * one's. The test calls unloadBatches when it is done.
 */
#pragma once
// The phone's drawing half opened for its tests: the art fields, the batches,
// the title buffers and flags, and single screens built on demand.

#include <map>
#include <string>

#include "interface/InterfaceCellphone.h"
#include "render/TEString.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

// Reaches the drawing's private half.
struct CellphoneDrawingProbe {
    // Held by reference, so the phone must outlive the probe.
    InterfaceCellphone& phone;

    // Each entry points at the phone's own field, so assigning through it replaces the art the
    // phone draws. A name that is not listed makes at() throw.
    std::map<std::string, Ref<TERenderNode>*> nodes() {
        InterfaceCellphone& p = phone;
        return {{"Cellphone", &p.nodeCellphone_},
                {"HomeButtonHighlight", &p.nodeHomeButtonHighlight_},
                {"InfoView", &p.nodeInfoView_},
                {"TabBarView", &p.nodeTabBarView_},
                {"TabBarPhone", &p.nodeTabBarPhone_},
                {"TabBarMessages", &p.nodeTabBarMessages_},
                {"TabBarContacts", &p.nodeTabBarContacts_},
                {"TabBarCamera", &p.nodeTabBarCamera_},
                {"MessageSender", &p.nodeMessageSender_},
                {"MessageView", &p.nodeMessageView_},
                {"KeyboardView", &p.nodeKeyboardView_},
                {"ContactView", &p.nodeContactView_},
                {"CameraView", &p.nodeCameraView_},
                {"CameraButton", &p.nodeCameraButton_},
                {"CameraButtonHighlight", &p.nodeCameraButtonHighlight_},
                {"GlassEffect", &p.nodeGlassEffect_}};
    }
    void setRoot(Ref<TERenderNode> root) { phone.rootNode_ = std::move(root); }
    void setOn(uint32_t state = InterfaceCellphone::kStateOn, bool render = true) {
        phone.state_ = state;
        phone.render_ = render;
    }
    void setScreens(uint32_t previous, uint32_t current) {
        phone.previousscreen_ = previous;
        phone.currentscreen_ = current;
    }
    void setTitles(TEString* previous, TEString* current) {
        phone.infoStringPreviousScreen_ = Ref<TEString>(previous);
        phone.infoStringCurrentScreen_ = Ref<TEString>(current);
    }
    void setSelectedContact(TERenderMesh* contact) { phone.selectedContact_ = contact; }
    // A live reference: a test can start a change and then overwrite value.x to freeze the slide
    // at a chosen point.
    KtTiming& transition() { return phone.screentransition_; }
    // A change from `previous` to `current` entered as the shell enters it,
    // then held at `at` for good (no end, so no completion and no lock).
    void holdChange(uint32_t previous, uint32_t current, float at) {
        phone.previousscreen_ = previous;
        phone.currentscreen_ = current;
        phone.refreshScreen();
        phone.screentransition_.start(4, 0, 1e6f, {at, 0, 0}, {at + 1, 0, 0});
    }

    void loadBatches() { phone.loadBatches(); }
    void unloadBatches() { phone.unloadBatches(); }
    void update() { phone.updateScreens(); }
    // Adds to the chosen side's plain batch without emptying it first; call reset on the batch to
    // build it anew.
    void build(uint32_t screen, bool previous) { phone.addCellphoneScreen(screen, plain(previous), false); }
    TEMeshBatch* plain(bool previous) const {
        return (previous ? phone.meshBatchPreviousScreen_ : phone.meshBatchCurrentScreen_).get();
    }
    TEMeshBatch* clipped(bool previous) const {
        return (previous ? phone.meshBatchPreviousScreenScissor_ : phone.meshBatchCurrentScreenScissor_).get();
    }
    bool titled(bool previous) const {
        return previous ? phone.stringBooleanPreviousScreen_ : phone.stringBooleanCurrentScreen_;
    }
    // Points at the four corners of the title's quad inside the phone, so a later build shows
    // through the same pointer.
    const tagGLboVCT* titleQuad(bool previous) const {
        return previous ? phone.stringBufferPreviousScreen_ : phone.stringBufferCurrentScreen_;
    }
    tagGLboVCT* homeQuad() { return phone.stringBufferHomeScreen_; }
    tagGLboVCT* messageQuad() { return phone.stringBufferMessageReceivedScreen_; }
};

