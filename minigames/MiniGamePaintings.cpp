/*
 * Runs a rack of five paintings as a drag puzzle with a viewing sequence. During a drag the touch
 * handlers record a held edge and a pending `move`, or a candidate in `selected_`; `update` turns
 * the pending moves into positions and keeps the edges in order, and `render` draws from those
 * positions. A touch that stays on one painting until release freezes the rack through
 * `movingPaintingsAllowed_` and starts a chain of callbacks: forward, flat, comment zone, back.
 * Each link starts the next, and an input lock taken in one link has to be given back by a later
 * one.
 */
#include "minigames/MiniGamePaintings.h"

#include <cmath>
#include <string>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"

namespace {

// Index 0 is the front painting, the one with the lowest edge.
constexpr const char* kMeshNames[5] = {"Painting05", "Painting04", "Painting03", "Painting02", "Painting01"};
constexpr const char* kGuardZone = "_GUARD";
constexpr float kShowSeconds = 1.0f;
constexpr float kFacingSeconds = 2.0f;
constexpr GLubyte kDim = 100;
// The half width of the view at the near plane.
const float kFrustumHalfWidth = 200.0f * std::tan(0.4750108f);

// Touch-downs and moves wait while a view took the gesture or input is locked.
bool touchesHeldBack() {
    GameEngine* engine = GameEngine::instance();
    return !engine || engine->viewSelectionDetection() || engine->userInteraction() != 0;
}

// Assigning a fresh timing clears value, motion and callback together, so a stopped show cannot
// run its DidStop later.
void stopAtZero(KtTiming& timing) {
    timing = KtTiming{};
}

}  // namespace

// ---- Painting

Painting::Painting(const std::string& name, uint32_t index_) : mesh(InterfaceMenu::loadItem3d(name)), index(index_) {
    // The rack starts closed with the edges stacked without gaps: index 0 at 32, index 1 at 54, up
    // to index 4 at 120.
    position = positionMin();
}

Painting::~Painting() {
    touch.reset();
    if (mesh) mesh->unload();
}

bool Painting::locationOnEdge(CGPoint p) const {
    const CGRect r = edge();
    return CGRectContainsPoint(r, p);
}

// The step is clipped at the strip, so a finger pushes only from where it meets it. With position
// 100, a step from 90 to 105 adds 5, as the first 10 units lie below the strip. A step down from
// 130 to 115 subtracts 7, the part below the top at 122. Several steps may add up before
// computePaintingCollisions uses and clears the sum.
void Painting::moveFromTouch() {
    if (!touch) return;
    const float y0 = GameEngine::previousTouchLocation(touch.get()).y;
    const float y1 = GameEngine::touchLocation(touch.get()).y;
    if (!std::isfinite(y0) || !std::isfinite(y1)) return;
    if (y1 > y0) {
        move += std::max(y1, position) - std::max(y0, position);
    } else if (y1 < y0) {
        const float top = position + kEdgeHeight;
        move -= std::min(y0, top) - std::min(y1, top);
    }
}

void Painting::render(const Look& look) const {
    Renderer* renderer = Renderer::shared();
    TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
    // Archived counts are drawn only when they fit the archived buffers.
    if (!renderer || !split || !split->drawable() || !split->texture()) return;

    // Travel is 150 for every index, since both limits shift by 22 per index, so f runs from 0
    // when closed to 1 when fully raised.
    const float travel = positionMax() - positionMin();
    const float f = travel > 0 ? (position - positionMin()) / travel : 0;
    const float k = static_cast<float>(index);

    // Modulating with 100 of 255 leaves about 39 percent of the texture's brightness. The other
    // case uses GL_REPLACE, which ignores the current colour.
    if (look.dimmed) {
        renderer->disableBlend();
        renderer->enableTexture(true);
        renderer->bindTexture(split->texture()->name(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
        gl::Color4ub(kDim, kDim, kDim, 255);
    } else {
        renderer->enableBlendNormal();
        renderer->enableTexture(true);
        renderer->bindTexture(split->texture()->name(), GL_LINEAR, GL_LINEAR, GL_REPLACE);
    }

    gl::PushMatrix();
    gl::LoadIdentity();
    // Any show2 above 0 switches from the rack pose to the flat pose, where the local y offset
    // goes from 30 to -23 as show2 reaches 1.
    if (look.selected && look.show2 > 0) {
        gl::Translatef(0, 0, -50);
        gl::Rotatef(-90, 0, 0, 1);
        gl::Translatef(0, 30 - 53 * look.show2, 0);
    } else {
        // Index 0 stands at x -20 and index 4 at -4, and a raised edge turns its painting by up to
        // 38 degrees. The show1 shift comes after that turn, so the chosen painting moves up to 70
        // along its own turned axis.
        gl::Translatef(4 * k - 20, 0, -100);
        gl::Rotatef(38 * f, 0, 1, 0);
        if (look.selected) gl::Translatef(0, 0, 70 * look.show1);
        gl::Rotatef(-90, 0, 1, 0);
        gl::Rotatef(-90, 0, 0, 1);
    }
    const float s = MiniGamePaintings::kMeshScale;
    gl::Scalef(s, s, s);

    const uint8_t* vertices = split->bufferData().bytes();
    renderer->enableClientStateVertexArray(true, false, false, true);
    gl::VertexPointer(3, GL_SHORT, TEMeshSplit::kVertexSize, vertices);
    // Each vertex holds its position as three shorts at the start and its texture coordinates as
    // two shorts at byte 12.
    gl::TexCoordPointer(2, GL_SHORT, TEMeshSplit::kVertexSize, vertices + 12);
    gl::DrawElements(GL_TRIANGLES, split->primitiveCount(), GL_UNSIGNED_SHORT, split->indicesData().bytes());
    gl::PopMatrix();

    // The colour is OpenGL state that outlives this call, so without white put back later
    // modulated drawing would be dimmed too.
    if (look.dimmed) gl::Color4ub(255, 255, 255, 255);
}

// ---- MiniGamePaintings

MiniGamePaintings::MiniGamePaintings() : kit_(this) {
    // Place in the vector and `index` are the same, and the order from lowest to highest edge is
    // what paintingUnderLocationForSelection walks along.
    for (uint32_t i = 0; i < 5; ++i) paintings_.push_back(makeRef<Painting>(kMeshNames[i], i));
    movingPaintingsAllowed_ = true;
}

MiniGamePaintings::~MiniGamePaintings() { unload(); }

size_t MiniGamePaintings::meshCount() const { return paintings_.size(); }

TERenderMesh* MiniGamePaintings::meshAtIndex(size_t i) const {
    return i < paintings_.size() ? paintings_[i]->mesh.get() : nullptr;
}

// The rack is frozen before its paintings are dropped, so later touches and collisions return
// early and render stops at the empty list. The destructor calls this too, so it has to bear a
// second run.
void MiniGamePaintings::unload() {
    movingPaintingsAllowed_ = false;
    selected_ = kNoSelection;
    // The timings' callbacks and the comment's delay must not run on a rack
    // that is gone; the lock units they would have given back go back now.
    stopAtZero(show1_);
    stopAtZero(show2_);
    kit_.unload();
    paintings_.clear();
}

void MiniGamePaintings::touchesBegan(const TouchSet& touches, Event*) {
    forgetLiftedTouches({Ref<Touch>(movingPaintingTouch())});
    if (touchesHeldBack()) return;
    startMovingPaintingTouches(touches);
}

void MiniGamePaintings::touchesMoved(const TouchSet& touches, Event*) {
    if (touchesHeldBack()) return;
    movePaintings(touches);
}

// Lifts skip the touchesHeldBack test, since a drag begun before the hold would otherwise keep its
// touch.
void MiniGamePaintings::touchesEnded(const TouchSet&, Event*) { stopMovingPaintings(true); }

void MiniGamePaintings::touchesCancelled(const TouchSet&, Event*) { stopMovingPaintings(false); }

Touch* MiniGamePaintings::movingPaintingTouch() const {
    for (const Ref<Painting>& p : paintings_)
        if (p->touch) return p->touch.get();
    return nullptr;
}

// An edge wins over a painting, so the whole touch set is tried against the edges first. A new
// touch clears the earlier choice even when a running drag then ends the search.
void MiniGamePaintings::startMovingPaintingTouches(const TouchSet& touches) {
    if (!movingPaintingsAllowed_) return;
    selected_ = kNoSelection;
    // One edge is dragged at a time.
    if (movingPaintingTouch()) return;
    for (const Ref<Touch>& t : touches) {
        const CGPoint at = GameEngine::touchLocation(t.get());
        for (const Ref<Painting>& p : paintings_)
            if (p->locationOnEdge(at)) {
                p->touch = t;
                return;
            }
    }
    for (const Ref<Touch>& t : touches)
        if (Painting* p = paintingUnderTouchForSelection(t.get())) {
            selected_ = p->index;
            return;
        }
}

// A painting can be chosen only in the gap beneath its own edge, less a margin of one strip height
// at both ends. With edge 0 at 32 and edge 1 at 204, `lower` becomes 54, so a y between 76 and 182
// picks index 1. Edges that touch leave no gap, and the point finds nothing.
Painting* MiniGamePaintings::paintingUnderLocationForSelection(CGPoint p) const {
    constexpr float h = Painting::kEdgeHeight;
    if (!(p.x >= Painting::kEdgeX && p.x < Painting::kEdgeX + Painting::kEdgeWidth && p.y >= Painting::kBase &&
          p.y < Painting::kBase + Painting::kRange))
        return nullptr;
    float lower = Painting::kBase;
    for (const Ref<Painting>& k : paintings_) {
        if (lower + h < p.y && p.y < k->position - h) return k.get();
        lower = k->position + h;
    }
    return nullptr;
}

Painting* MiniGamePaintings::paintingUnderTouchForSelection(const Touch* touch) const {
    return touch ? paintingUnderLocationForSelection(GameEngine::touchLocation(touch)) : nullptr;
}

void MiniGamePaintings::movePaintings(const TouchSet& touches) {
    if (!movingPaintingsAllowed_) return;
    for (const Ref<Painting>& p : paintings_)
        // A held finger that is not in this move has not moved: its last
        // step was counted already.
        if (p->touch && touchSetContains(touches, p->touch.get())) p->moveFromTouch();
    if (selected_ == kNoSelection) return;
    // A finger that slides off the chosen painting or onto another cancels the choice, and moving
    // back does not restore it.
    Painting* found = nullptr;
    for (const Ref<Touch>& t : touches)
        if ((found = paintingUnderTouchForSelection(t.get()))) break;
    if (!found || found->index != selected_) selected_ = kNoSelection;
}

// The early return matters during a show: a finger lifted then must not clear `selected_`, which
// the callbacks still need.
void MiniGamePaintings::stopMovingPaintings(bool ended) {
    if (!movingPaintingsAllowed_) return;
    // Any finger lifted ends every drag.
    for (const Ref<Painting>& p : paintings_) p->touch.reset();
    if (ended && selected_ != kNoSelection)
        showPainting();
    else
        selected_ = kNoSelection;
}

void MiniGamePaintings::computePaintingCollisions() {
    if (!movingPaintingsAllowed_) return;
    Painting* dragged = nullptr;
    for (const Ref<Painting>& p : paintings_)
        if (p->touch) {
            dragged = p.get();
            break;
        }
    const float dt = GameEngine::deltaTime();
    for (const Ref<Painting>& p : paintings_) {
        if (p->touch) {
            p->position += p->move;
        } else {
            // A free edge sinks only from the lowest quarter of its travel and rises from anywhere
            // above. For index 0 the border is 32 + 37.5 = 69.5, and a frame of 0.1 seconds moves
            // it 16 units.
            const float quarter = p->positionMin() + (p->positionMax() - p->positionMin()) * 0.25f;
            p->position += p->position >= quarter ? kDriftSpeed * dt : -kDriftSpeed * dt;
        }
        // Left uncleared, the same finger step would be applied again in the next frame.
        p->move = 0;
    }
    // The dragged edge keeps its own bounds first, so that the edges below it
    // are never pushed past theirs by a finger that went too far.
    if (dragged) dragged->position = std::clamp(dragged->position, dragged->positionMin(), dragged->positionMax());
    for (const Ref<Painting>& p : paintings_) {
        float lo = p->positionMin(), hi = p->positionMax();
        if (!p->touch && dragged) {
            // Each place between two edges needs one strip of 22. With index 2 dragged to 150,
            // index 0 may rise no higher than 106 and index 4 may sink no lower than 194. As the
            // dragged edge is already within its own limits, these tighter limits also stay within
            // those of the other edges.
            const int d = static_cast<int>(p->index) - static_cast<int>(dragged->index);
            if (d < 0)
                hi = dragged->position + Painting::kEdgeHeight * static_cast<float>(d);
            else
                lo = dragged->position + Painting::kEdgeHeight * static_cast<float>(d);
        }
        if (p->position < lo)
            p->position = lo;
        else if (p->position > hi)
            p->position = hi;
    }
}

void MiniGamePaintings::update() {
    forgetLiftedTouches({Ref<Touch>(movingPaintingTouch())});
    const float dt = GameEngine::deltaTime();
    show1_.update(dt);
    show2_.update(dt);
    computePaintingCollisions();
}

// Edges before the chosen one jump down and the rest jump up, which opens the gap beneath it:
// index 2 puts 0 and 1 at 32 and 54, and 2 to 4 at 226, 248 and 270. In a normal show
// dialogPainting gives back the lock taken here.
void MiniGamePaintings::showPainting() {
    for (const Ref<Painting>& p : paintings_) p->position = p->index < selected_ ? p->positionMin() : p->positionMax();
    kit_.lockInput();
    movingPaintingsAllowed_ = false;
    // An index outside the rack has nothing to show, so the chain goes straight to its last link,
    // which returns the lock.
    if (selected_ < paintings_.size())
        show1_.start(2, 0, kShowSeconds, {0, 0, 0}, {1, 0, 0}, this, selector(&MiniGamePaintings::showPainting1DidStop));
    else
        hidePainting2DidStop();
}

void MiniGamePaintings::showPainting1DidStop() {
    show2_.start(3, 0, kShowSeconds, {0, 0, 0}, {1, 0, 0}, this, selector(&MiniGamePaintings::showPainting2DidStop));
}

void MiniGamePaintings::showPainting2DidStop() { kit_.perform(selector(&MiniGamePaintings::dialogPainting), kFacingSeconds); }

void MiniGamePaintings::dialogPainting() {
    kit_.unlockInput();
    // The number runs against the index and matches the mesh names: index 0 gives _PAINTING5 and
    // index 4 gives _PAINTING1.
    const std::string zone = "_PAINTING" + std::to_string(5 - static_cast<int>(selected_));
    kit_.triggerReservedZone(zone, selector(&MiniGamePaintings::hidePainting));
}

// Hiding plays show2_ before show1_, the reverse of showing, so the painting leaves the flat pose
// for the forward rack pose and then goes back to its place. dialogPainting released the input, so
// it is locked again.
void MiniGamePaintings::hidePainting() {
    kit_.lockInput();
    show2_.start(2, 0, kShowSeconds, {1, 0, 0}, {0, 0, 0}, this, selector(&MiniGamePaintings::hidePainting1DidStop));
}

void MiniGamePaintings::hidePainting1DidStop() {
    show1_.start(3, 0, kShowSeconds, {1, 0, 0}, {0, 0, 0}, this, selector(&MiniGamePaintings::hidePainting2DidStop));
}

void MiniGamePaintings::hidePainting2DidStop() {
    stopAtZero(show1_);
    stopAtZero(show2_);
    kit_.unlockInput();
    if (selected_ == 0 && MiniGameKit::reservedZone(kGuardZone)) {
        // The rack stays frozen with the front painting chosen until the scene changes.
        kit_.triggerReservedZone(kGuardZone, selector(&MiniGamePaintings::theEndActionDidStop));
        return;
    }
    // Until this point the frozen rack kept both the positions and the choice unchanged by
    // touches.
    selected_ = kNoSelection;
    movingPaintingsAllowed_ = true;
}

void MiniGamePaintings::theEndActionDidStop() { MiniGameKit::loadScene(kNextScene); }

void MiniGamePaintings::render() {
    Renderer* renderer = Renderer::shared();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!renderer || paintings_.empty()) return;
    // Drawing a painting switches blending on or off, so the state found here is kept and put back
    // at the end.
    const bool blend = renderer->blendEnabled;
    const GLenum src = renderer->blendSrcFactor, dst = renderer->blendDstFactor;

    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, true);
    if (flow)
        flow->clearDepth();
    else
        gl::Clear(GL_DEPTH_BUFFER_BIT);
    renderer->enableDepthTest(true, true);
    renderer->enableCullFace(true);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CCW);

    const float w = kFrustumHalfWidth;
    // On a screen of 480 by 320, h is 1.5 times w, so the frustum has its long side along y. The
    // orientation step has to follow while GL_PROJECTION is still the current matrix.
    const float h = w * GameEngine::screenWidth() / GameEngine::screenHeight();
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    gl::Frustumf(-w, w, -h, h, 200, 0.1f);
    renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();

    // The others are dimmed as soon as a painting is touched for selection, before the finger is
    // lifted.
    const bool anySelected = selected_ != kNoSelection;
    for (const Ref<Painting>& p : paintings_) {
        Painting::Look look;
        look.selected = anySelected && p->index == selected_;
        look.dimmed = anySelected && !look.selected;
        look.show1 = show1_.value.x;
        look.show2 = show2_.value.x;
        p->render(look);
    }

    renderer->enableCullFace(false);
    renderer->loadOrthoProjection();
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
    if (blend)
        renderer->enableBlend(true, src, dst);
    else
        renderer->disableBlend();
}
