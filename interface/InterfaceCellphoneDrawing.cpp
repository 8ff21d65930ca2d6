// The cellphone's per-frame screen building and drawing.
#include "interface/InterfaceCellphone.h"

#include "engine/GameEngine.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

namespace {

// Text quads hold ten times their layout, for sub-point precision in shorts.
constexpr float kStringVertexScale = 10;
// A screen and its neighbour stand this far apart while they slide.
constexpr float kScreenGap = 40;

// A missing engine or a view that is not there counts as not highlighted, so callers need no check
// of their own.
bool viewHighlighted(const GameEngine* engine, int ident) {
    const TEView* view = engine ? engine->viewWithIdent(ident) : nullptr;
    return view && view->rolloverHighlighted();
}

void addNode(TEMeshBatch* batch, const TERenderNode* node) {
    if (batch && node) batch->addNode(node);
}

// The casts cut off fractions rather than rounding them. The scissor test stays on afterwards: the
// caller has to switch it off or set another rectangle.
void scissorTo(Renderer* renderer, const CGRect& rect) {
    renderer->scissor(static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                      static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
    renderer->enableScissorTest(true);
}

// One baked quad with the shared text texture, drawn at a tenth of its size.
void renderStringQuad(Renderer* renderer, const tagGLboVCT* quad) {
    const TileStringEngine* strings = TileStringEngine::getInstance();
    if (!strings) return;
    // The four corners come in strip order: triangles 0-1-2 and 2-1-3 share the edge between
    // corners 1 and 2.
    static constexpr GLushort kIndices[6] = {0, 1, 2, 2, 1, 3};
    constexpr GLsizei stride = sizeof(tagGLboVCT);
    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->bindTexture(strings->texture(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
    renderer->enableClientStateVertexArray(true, false, true, true);
    gl::VertexPointer(3, GL_SHORT, stride, &quad[0].vertex);
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, stride, &quad[0].color);
    gl::TexCoordPointer(2, GL_SHORT, stride, &quad[0].texCoord);
    gl::MatrixMode(GL_MODELVIEW);
    gl::PushMatrix();
    constexpr float k = 1 / kStringVertexScale;
    // A corner laid out at 12.5 is stored as 125 and comes back to 12.5 here. The pushed matrix
    // keeps this scale away from whatever is drawn next, including the second side of a slide.
    gl::Scalef(k, k, k);
    gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
    gl::PopMatrix();
}

}  // namespace

void InterfaceCellphone::loadBatches() {
    meshBatchPreviousScreen_ = makeRef<TEMeshBatch>();
    meshBatchPreviousScreenScissor_ = makeRef<TEMeshBatch>();
    meshBatchCurrentScreen_ = makeRef<TEMeshBatch>();
    meshBatchCurrentScreenScissor_ = makeRef<TEMeshBatch>();
}

// The text flags go down with the batches, since renderSide looks at the flag alone before it
// draws a title quad.
void InterfaceCellphone::unloadBatches() {
    meshBatchPreviousScreen_ = nullptr;
    meshBatchPreviousScreenScissor_ = nullptr;
    meshBatchCurrentScreen_ = nullptr;
    meshBatchCurrentScreenScissor_ = nullptr;
    stringBooleanPreviousScreen_ = false;
    stringBooleanCurrentScreen_ = false;
}

// Rebuilds the screens from nothing. Because the batches are emptied first, a side that is not
// filled this frame, such as the previous screen at rest, has nothing left over to draw.
void InterfaceCellphone::updateScreens() {
    for (TEMeshBatch* batch : {meshBatchPreviousScreen_.get(), meshBatchPreviousScreenScissor_.get(),
                               meshBatchCurrentScreen_.get(), meshBatchCurrentScreenScissor_.get()})
        if (batch) batch->reset();
    stringBooleanPreviousScreen_ = false;
    stringBooleanCurrentScreen_ = false;

    screentransition_.step(GameEngine::deltaTime());
    // The frame in which the change ends still shows both sides.
    const bool changing = screentransition_.animating || screentransition_.performSelector;
    // The sides to build were chosen before this call, so ending the transition here cannot alter
    // that choice for this frame.
    screentransition_.finishIfDone();

    if (!meshBatchPreviousScreen_ || !meshBatchCurrentScreen_) return;
    if (changing) {
        addCellphoneScreen(previousscreen_, meshBatchPreviousScreen_.get(), false);
        addCellphoneScreen(currentscreen_, meshBatchCurrentScreen_.get(), false);
    } else {
        // Key highlights only at rest.
        addCellphoneScreen(currentscreen_, meshBatchCurrentScreen_.get(), true);
    }
}

// The batch passed in decides the side: with the previous plain batch go the clipped batch, title,
// text buffer and flag of the previous side, and otherwise those of the current one. Pass one of
// the two plain batches.
void InterfaceCellphone::addCellphoneScreen(uint32_t screen, TEMeshBatch* batch, bool touch) {
    if (!batch) return;
    const bool previous = batch == meshBatchPreviousScreen_.get();
    TEMeshBatch* clipped = previous ? meshBatchPreviousScreenScissor_.get() : meshBatchCurrentScreenScissor_.get();
    TEString* title = previous ? infoStringPreviousScreen_.get() : infoStringCurrentScreen_.get();
    const bool titled = title && !title->string().empty();

    const CGPoint touchPoint = touch && cellphoneTouch_ ? cellphoneTouchLocation(cellphoneTouch_.get()) : CGPoint{-1, -1};
    const GameEngine* engine = GameEngine::instance();
    const bool selecting = engine && engine->viewSelectionDetection();

    switch (screen) {
    case kScreenHome: {
        addNode(batch, nodeTabBarView_.get());
        if (selecting) {
            const TERenderNode* highlights[4] = {nodeTabBarPhone_.get(), nodeTabBarMessages_.get(),
                                                 nodeTabBarContacts_.get(), nodeTabBarCamera_.get()};
            // The idents from kViewTabPhone on must run in the order of this array, as k indexes
            // both. The first highlighted tab wins, so at most one is lit.
            for (int k = 0; k < 4; ++k)
                if (viewHighlighted(engine, kViewTabPhone + k)) {
                    addNode(batch, highlights[k]);
                    break;
                }
        }
        break;
    }
    case kScreenKeypad:
        addNode(batch, nodeInfoView_.get());
        addNode(batch, nodeKeyboardView_.get());
        addKeyboardHighlightToBatch(batch, touchPoint);
        if (!titled) addKeyboardInputToBatch(batch, 0);
        break;
    case kScreenNoMessage:
        addNode(batch, nodeInfoView_.get());
        addNode(batch, nodeMessageView_.get());
        break;
    case kScreenMessage:
        addNode(batch, nodeMessageSender_.get());
        addNode(batch, nodeMessageView_.get());
        break;
    case kScreenContacts:
        addNode(batch, nodeInfoView_.get());
        addNode(batch, nodeContactView_.get());
        // Contacts go to the clipped batch, which renderSide cuts to kContentRect; the nodes
        // around them stay in the plain one.
        if (clipped) addContactsToBatch(clipped);
        break;
    case kScreenCalling:
        addNode(batch, nodeInfoView_.get());
        addNode(batch, nodeContactView_.get());
        if (selectedContact_)
            addNode(batch, selectedContact_);
        else
            addKeyboardInputToBatch(batch, -110);
        break;
    case kScreenCamera:
        addNode(batch, nodeCameraView_.get());
        if (selecting && viewHighlighted(engine, kViewShutter))
            addNode(batch, nodeCameraButtonHighlight_.get());
        else
            addNode(batch, nodeCameraButton_.get());
        break;
    default:
        break;
    }
    // Placed after the switch, so the home button can light up on whichever screen is shown, even
    // one without a case.
    if (selecting && viewHighlighted(engine, kViewHome)) addNode(batch, nodeHomeButtonHighlight_.get());

    if (titled) {
        if (const TileStringEngine* strings = TileStringEngine::getInstance()) {
            tagGLboVCT* buffer = previous ? stringBufferPreviousScreen_ : stringBufferCurrentScreen_;
            // The flag goes up together with a freshly filled buffer. Without a string engine it
            // stays down and renderSide skips the quad.
            strings->addString(title, buffer, kStringVertexScale);
            (previous ? stringBooleanPreviousScreen_ : stringBooleanCurrentScreen_) = true;
        }
    }
}

// Draws from back to front: plain nodes, clipped nodes, texts, then renderScreen on top.
// Everything lands at the current matrix, which is how render shifts a whole side.
void InterfaceCellphone::renderSide(bool previous, bool changing) {
    Renderer* renderer = Renderer::shared();
    const TEMeshBatch* plain = previous ? meshBatchPreviousScreen_.get() : meshBatchCurrentScreen_.get();
    const TEMeshBatch* clipped = previous ? meshBatchPreviousScreenScissor_.get() : meshBatchCurrentScreenScissor_.get();
    const uint32_t screen = previous ? previousscreen_ : currentscreen_;

    if (plain) plain->render();
    if (clipped && !clipped->isEmpty()) {
        scissorTo(renderer, kContentRect);
        clipped->render();
        // During a slide the content rectangle has replaced the scissor that render set, so the
        // screen's rectangle is put back for what follows. At rest there was none, and the test
        // goes off.
        if (changing) {
            scissorTo(renderer, kScreenRect);
        } else {
            renderer->scissorRestore();
            renderer->enableScissorTest(false);
        }
    }
    if (previous ? stringBooleanPreviousScreen_ : stringBooleanCurrentScreen_)
        renderStringQuad(renderer, previous ? stringBufferPreviousScreen_ : stringBufferCurrentScreen_);
    if (screen == kScreenHome)
        renderStringQuad(renderer, stringBufferHomeScreen_);
    else if (screen == kScreenMessage)
        renderStringQuad(renderer, stringBufferMessageReceivedScreen_);
    renderScreen(screen);
}

void InterfaceCellphone::render() {
    Renderer* renderer = Renderer::shared();
    if (state_ == kStateOff || !render_ || !renderer || !rootNode_) return;
    const TEAnchor* anchor = rootNode_->anchor();
    if (!anchor) return;

    anchor->push();
    if (nodeCellphone_) nodeCellphone_->render();

    if (!screentransition_.animating) {
        renderSide(false, false);
    } else {
        scissorTo(renderer, kScreenRect);
        const float width = kScreenRect.size.width + kScreenGap;
        // Say the screen is 200 wide: width is then 240, and a value.x of 0.25 puts the first side
        // at -60 and the second at 180. Going forward, the previous screen is first and the value
        // rises; going back, the current one is first and the value falls, so the same formula
        // slides the other way.
        const float slide = width * screentransition_.value.x;
        const bool forward = screentransition_.distance.x > 0;
        gl::MatrixMode(GL_MODELVIEW);
        gl::PushMatrix();
        gl::Translatef(-slide, 0, 0);
        renderSide(forward, true);
        // Adds to the shift above, so the second side stands at width - slide. This relies on
        // renderSide leaving the modelview matrix as it found it.
        gl::Translatef(width, 0, 0);
        renderSide(!forward, true);
        gl::PopMatrix();
        renderer->scissorRestore();
        renderer->enableScissorTest(false);
    }

    // Drawn over the screens with the scissor off, but still inside the anchor's transform, so
    // that it moves with the phone.
    if (nodeGlassEffect_) nodeGlassEffect_->render();
    anchor->pop();
}
