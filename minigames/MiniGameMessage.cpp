/*
 * Runs the torn-message puzzle as a small state machine that fade completions move from step to
 * step. Loading takes the meshes out of an archive, a start shuffles and scatters the pieces,
 * touches drag and turn them, and validatePiece moves a piece from piecesToMove_ to piecesOkay_
 * until the first list is empty. Both lists borrow pointers owned by messagePieces_, and their
 * order is also the drawing order. arrayOfPieces_ and arrayOfTouches_ run in parallel, one entry
 * per dragging finger, while the ring keeps its own touch. updateBelow fills the batch that render
 * draws, so it has to run first in a frame.
 */
#include "minigames/MiniGameMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Clock.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace {

constexpr float kFade = 1.0f;
constexpr float kSnap = 0.2f;
constexpr float kRingFade = 0.2f;
constexpr float kRingAlpha = 0.8f;
constexpr float kPlacedAlpha = 0.6f;
constexpr float kSuccessPause = 1.0f;
constexpr int kEaseOut = 3, kEaseInOut = 4, kLinear = 1;

// Ordered by piece index, four rows per column: x grows from column to column and y falls from row
// to row. Entry 5 is column 1, row 1, at (262, 190). Reordering it would send pieces to the wrong
// places.
constexpr std::array<CGPoint, MiniGameMessage::kPieceCount> kReference{{
    {180, 250}, {194, 184}, {186, 124}, {197, 67},
    {236, 253}, {262, 190}, {244, 140}, {252, 72},
    {289, 250}, {310, 189}, {294, 139}, {299, 76},
}};

GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }

TEAnchor* anchorOf(TERenderNode* node) { return node ? node->ensureAnchor() : nullptr; }

// Read-only, so it does not create an anchor; a null node or one without an anchor reads as the
// origin.
CGPoint positionOf(const TERenderNode* node) {
    const TEAnchor* a = node ? node->anchor() : nullptr;
    return a ? a->position() : CGPoint{0, 0};
}

void fade(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->alphaTo(alpha, kLinear, 0, kRingFade);
}

void setAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

// The remainder by 360 of a finite turn; anything else reads 0.
float remainder360(float degrees) { return std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0.0f; }

}  // namespace

// ---- Rules

CGPoint MiniGameMessage::pieceReferencePosition(int index) {
    if (index < 0 || index >= kPieceCount) return {0, 0};
    return kReference[static_cast<size_t>(index)];
}

int MiniGameMessage::pieceIndexFromName(std::string_view name) {
    constexpr std::string_view prefix = "MessagePiece";
    // The exact length is checked first, so the two digit reads below stay inside the name and
    // longer names are refused. "MessagePiece21" gives 4 * 2 + 1 = 9.
    if (name.size() != prefix.size() + 2 || name.substr(0, prefix.size()) != prefix) return -1;
    const int column = name[name.size() - 2] - '0', row = name[name.size() - 1] - '0';
    if (column < 0 || column > 2 || row < 0 || row > 3) return -1;
    return 4 * column + row;
}

float MiniGameMessage::reducedRotation(float degrees) {
    // fmod keeps the sign of its argument, so r lies strictly between -360 and 360 and one
    // correction is enough. 270 becomes -90, -190 becomes 170, and -180 becomes 180, which keeps
    // the lower bound open.
    float r = remainder360(degrees);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

bool MiniGameMessage::isPlaced(float rotation, CGPoint position, CGPoint reference) {
    const float r = reducedRotation(rotation);
    // The distance is compared squared, so 100 means 10 points. A piece turned to 725 reduces to 5
    // and passes; 345 reduces to -15 and fails.
    return r >= -10 && r <= 10 && CGPointDistance2(position, reference) <= 100;
}

// ---- Making and loading

Ref<MiniGameMessage> MiniGameMessage::make() {
    auto made = makeRef<MiniGameMessage>();
    // loadArchive returns early without an archive, so an empty list covers both a missing archive
    // and one without pieces.
    if (made->messagePieces().empty()) {
        std::fprintf(stderr, "MiniGameMessage: no pieces to play with\n");
        made->unload();
        return nullptr;
    }
    return made;
}

MiniGameMessage::MiniGameMessage() : kit_(this) {
    // Must come first: the ring alphas and the list of loose pieces below are set from what it
    // loads.
    loadArchive();
    setAlpha(rotationRing_.get(), 0);
    setAlpha(rotationRingReflection_.get(), 0);
    piecesOkay_.reserve(kPieceCount);
    for (const Ref<TERenderMesh>& piece : messagePieces_) piecesToMove_.push_back(piece.get());
    arrayOfPieces_.reserve(5);
    // Room for five fingers up front; the vectors still grow if more arrive.
    arrayOfTouches_.reserve(5);
    piecesBatch_ = makeRef<TEMeshBatch>();
    state_ = 0;
}

MiniGameMessage::~MiniGameMessage() { unload(); }

void MiniGameMessage::loadArchive() {
    const double start = Clock::absoluteTime();
    Ref<TERenderNode> root = loadNodeArchive(kArchive);
    std::fprintf(stderr, "%s = %f\n", "load MiniGameMessage", (Clock::absoluteTime() - start) * 1000.0);
    if (!root) {
        std::fprintf(stderr, "MiniGameMessage: no archive \"%s\"\n", kArchive);
        return;
    }
    // Gives null when the name is missing or the node is not a render mesh, so callers have to
    // test the result.
    auto take = [&](std::string_view name) {
        return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)));
    };
    background_ = take("Background");
    rotationRing_ = take("RotationRing");
    rotationRingReflection_ = take("RotationRingReflection");
    std::array<Ref<TERenderMesh>, kPieceCount> pieces{};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row) {
            char name[32];
            std::snprintf(name, sizeof name, "MessagePiece%d%d", column, row);
            Ref<TERenderMesh> piece = take(name);
            if (!piece) {
                std::fprintf(stderr, "MiniGameMessage: no %s, left out\n", name);
                continue;
            }
            pieces[static_cast<size_t>(pieceIndexFromName(name))] = piece;
        }
    // Packs the found pieces without gaps and records the index of each in a parallel vector. If
    // piece 1 is missing, slot 1 holds piece 2, so a slot number must not be used as a piece
    // index.
    for (int i = 0; i < kPieceCount; ++i) {
        if (!pieces[static_cast<size_t>(i)]) continue;
        messagePieces_.push_back(pieces[static_cast<size_t>(i)]);
        messagePieceIndexes_.push_back(i);
    }
    std::vector<TERenderNode*> kept;
    for (TERenderMesh* m : {background_.get(), rotationRing_.get(), rotationRingReflection_.get()})
        if (m) kept.push_back(m);
    for (const Ref<TERenderMesh>& piece : messagePieces_) kept.push_back(piece.get());
    // The meshes outlive the tree they came from, so they are taken out of it before the root is
    // unloaded.
    root->removeChilds(kept);
    root->unload();
    // Anchors are created now because meshUnderTouch skips a piece without one and positionOf
    // would report the origin for it.
    for (const Ref<TERenderMesh>& piece : messagePieces_) anchorOf(piece.get());
    anchorOf(rotationRing_.get());
    anchorOf(rotationRingReflection_.get());
}

TERenderNode* MiniGameMessage::background() const { return background_.get(); }

// A mesh that is not one of the pieces gives -1, which pieceReferencePosition in turn maps to (0,
// 0).
int MiniGameMessage::pieceIndex(const TERenderMesh* piece) const {
    for (size_t i = 0; i < messagePieces_.size(); ++i)
        if (messagePieces_[i].get() == piece) return messagePieceIndexes_[i];
    return -1;
}

TERenderMesh* MiniGameMessage::pieceWithIndex(int index) const {
    for (size_t i = 0; i < messagePieces_.size(); ++i)
        if (messagePieceIndexes_[i] == index) return messagePieces_[i].get();
    return nullptr;
}

// ---- Start and stop

void MiniGameMessage::performDidEnd() {
    // The callback is copied and the member cleared before the call, so a callback that starts
    // another sequence can store a new one without it being wiped afterwards.
    Callback done = didEndInvocation_;
    didEndInvocation_.clear();
    done.perform();
}

// To black (in) or back (out), then `next`; without a flow controller only
// the time passes.
void MiniGameMessage::fadeScreen(bool toBlack, SEL next) {
    if (GameEngine_Menu* f = flow()) {
        if (toBlack) f->startFadeIn(this, next, kFade);
        else f->startFadeOut(this, next, kFade);
    } else {
        kit_.perform(next, kFade);
    }
}

void MiniGameMessage::startDidEndTarget(Object* target, SEL selector) {
    if (unloaded_) return;
    // The target is held weakly, so a pending sequence does not keep it alive.
    didEndInvocation_ = Callback{Weak<Object>(target), selector};
    fadeScreen(true, ::selector(&MiniGameMessage::startFadeInDidStop));
    // In a full start sequence this lock is given back in startFadeOutDidStop.
    kit_.lockInput();
    state_ = 1;
}

void MiniGameMessage::startFadeInDidStop() {
    // A completion counts only in the state that asked for it. If a stop has begun meanwhile, the
    // state is 4 and this late call is dropped.
    if (unloaded_ || state_ != 1) return;
    fadeScreen(false, ::selector(&MiniGameMessage::startFadeOutDidStop));
    // From state 2 on the puzzle is updated and drawn, so it appears as the black clears.
    state_ = 2;
    std::vector<TERenderMesh*> work;
    // Shuffles by drawing random entries from a copy until none is left. The new order decides
    // which pieces lie on top, since later entries are drawn over earlier ones.
    work.swap(piecesToMove_);
    while (!work.empty()) {
        // The loop runs only while work has entries, so size - 1 cannot wrap; min keeps the index
        // in range whatever the random helper returns.
        const unsigned i = std::min<unsigned>(Utility::randomUnsignedInteger(static_cast<unsigned>(work.size() - 1)),
                                              static_cast<unsigned>(work.size() - 1));
        piecesToMove_.push_back(work[i]);
        work.erase(work.begin() + i);
    }
    scatter();
}

void MiniGameMessage::scatter() {
    const float h = GameEngine::screenHeight();
    for (const Ref<TERenderMesh>& piece : messagePieces_) {
        const float p = Utility::randomPositiveFloat();
        const float r1 = Utility::randomFloat(), r2 = Utility::randomFloat(), r3 = Utility::randomFloat();
        // Delay and duration add up to 0.9 s, so the pieces set off at different times but arrive
        // together, ahead of the 1 s fade. With p = 0.5 the delay is 0.1 and the duration 0.8.
        const float delay = 0.2f * p, duration = 0.9f - delay;
        TEAnchor* a = anchorOf(piece.get());
        // The pieces share one starting point, half a screen height outside the range that
        // touchesMoved clamps to.
        a->setPosition({0, -h / 2});
        // With a height of 320, r1 = 0.5 and r2 = -0.5 the piece comes to rest at (80, 130).
        a->positionTo({70 + 20 * r1, h / 2 + 60 * r2}, kEaseOut, delay, duration);
        a->setRotation(0);
        // The resting turn is centred on 180, so r3 = 0 leaves the piece upside down.
        a->rotateTo(180 + 90 * r3, kEaseOut, delay, duration);
    }
}

void MiniGameMessage::startFadeOutDidStop() {
    if (unloaded_ || state_ != 2) return;
    kit_.unlockInput();
    // Touches are accepted from here on. The state is set before the callback so that its receiver
    // already finds the puzzle in play.
    state_ = 3;
    performDidEnd();
}

void MiniGameMessage::stopDidEndTarget(Object* target, SEL selector) {
    if (unloaded_) return;
    // Replaces a callback still waiting from a start, which is then not called.
    didEndInvocation_ = Callback{Weak<Object>(target), selector};
    fadeScreen(true, ::selector(&MiniGameMessage::stopFadeInDidStop));
    kit_.lockInput();
    state_ = 4;
}

void MiniGameMessage::stopFadeInDidStop() {
    if (unloaded_ || state_ != 4) return;
    fadeScreen(false, ::selector(&MiniGameMessage::stopFadeOutDidStop));
    // State 5 is outside the range that is drawn, so the puzzle is gone when the black clears.
    state_ = 5;
}

void MiniGameMessage::stopFadeOutDidStop() {
    if (unloaded_ || state_ != 5) return;
    // The menu lets the puzzle go from its completion.
    Ref<MiniGameMessage> keep(this);
    kit_.unlockInput();
    state_ = 0;
    // Last, because the callback may release the puzzle; the lock and the state are settled by
    // then.
    performDidEnd();
}

// ---- Frame

void MiniGameMessage::updateBelow(TEMeshBatch*, TEMeshBatch*) {
    // Runs before the state test, so lifted fingers are dropped even while nothing is drawn.
    forgetLiftedTouches();
    if (state_ < 2 || state_ > 4 || !piecesBatch_) return;
    piecesBatch_->reset();
    // The order of adding is the order of layers: placed pieces lowest, then loose ones, then the
    // ring. meshUnderTouch relies on the loose pieces being added front to back.
    for (TERenderMesh* piece : piecesOkay_) {
        piece->update();
        piecesBatch_->addNode(piece);
    }
    for (TERenderMesh* piece : piecesToMove_) {
        piece->update();
        piecesBatch_->addNode(piece);
    }
    for (TERenderMesh* m : {rotationRing_.get(), rotationRingReflection_.get()}) {
        if (!m) continue;
        m->update();
        piecesBatch_->addNode(m);
    }
}

void MiniGameMessage::render() {
    if (state_ < 2 || state_ > 4) return;
    if (background_) background_->render();
    if (piecesBatch_ && !piecesBatch_->isEmpty()) piecesBatch_->render();
    // Drawn after the batch, so the band covers pieces that reach under it.
    if (InterfaceMenu* menu = InterfaceObjects::shared().menu.get()) menu->renderBlackBand();
}

// ---- Pieces

bool MiniGameMessage::isHeld(const TERenderMesh* piece) const {
    return std::find(arrayOfPieces_.begin(), arrayOfPieces_.end(), piece) != arrayOfPieces_.end();
}

bool MiniGameMessage::isPiecePlaced(const TERenderMesh* piece) const {
    return std::find(piecesOkay_.begin(), piecesOkay_.end(), piece) != piecesOkay_.end();
}

// Compares by identity. The result indexes both parallel vectors; -1 means the touch holds no
// piece.
int MiniGameMessage::associationOf(const Touch* touch) const {
    for (size_t i = 0; i < arrayOfTouches_.size(); ++i)
        if (arrayOfTouches_[i].get() == touch) return static_cast<int>(i);
    return -1;
}

void MiniGameMessage::dropAssociation(size_t i) {
    if (i >= arrayOfPieces_.size()) return;
    // Both vectors lose the same slot; erasing from one alone would pair later fingers with the
    // wrong pieces.
    arrayOfPieces_.erase(arrayOfPieces_.begin() + static_cast<std::ptrdiff_t>(i));
    arrayOfTouches_.erase(arrayOfTouches_.begin() + static_cast<std::ptrdiff_t>(i));
}

TERenderMesh* MiniGameMessage::meshUnderTouch(CGPoint location) const {
    // Walks from the last entry, which is drawn on top, so overlapping pieces yield the visible
    // one. Held pieces are skipped, which lets a second finger take the piece beneath.
    for (auto it = piecesToMove_.rbegin(); it != piecesToMove_.rend(); ++it) {
        TERenderMesh* piece = *it;
        if (isHeld(piece)) continue;
        const TEAnchor* a = piece->anchor();
        if (!a) continue;
        const float half = a->size().width / 2;
        // A piece is caught within a circle of half its width: one 50 wide has a squared reach of
        // 625. The piece carrying the ring has the larger ring reach instead.
        const float reach2 = piece == rotationRingPiece_ ? kRingPieceGrab2 : half * half;
        if (CGPointDistance2(location, a->position()) <= reach2) return piece;
    }
    return nullptr;
}

void MiniGameMessage::moveMeshOnTop(TERenderMesh* piece) {
    auto it = std::find(piecesToMove_.begin(), piecesToMove_.end(), piece);
    if (it == piecesToMove_.end()) return;
    piecesToMove_.erase(it);
    piecesToMove_.push_back(piece);
}

// True only when this call places the piece. A null, already placed or misaligned piece gives
// false and stays unchanged.
bool MiniGameMessage::validatePiece(TERenderMesh* piece) {
    if (!piece || isPiecePlaced(piece)) return false;
    auto it = std::find(piecesToMove_.begin(), piecesToMove_.end(), piece);
    if (it == piecesToMove_.end()) return false;
    TEAnchor* a = anchorOf(piece);
    const CGPoint reference = pieceReferencePosition(pieceIndex(piece));
    if (!isPlaced(a->rotation(), a->position(), reference)) return false;
    // Moved between the lists before the emptiness test below, which is how the last placement is
    // recognised.
    piecesToMove_.erase(it);
    piecesOkay_.push_back(piece);
    piece->setAlphaFloat(kPlacedAlpha);
    // The short way round to upright.
    a->setRotation(reducedRotation(a->rotation()));
    // The stored turn was just reduced, so a piece at 355 now reads -5 and eases through 5 degrees
    // rather than back through 355.
    a->rotateTo(0, kEaseInOut, kSnap);
    if (piecesToMove_.empty()) {
        // Nothing is left to move, so input is held from the last snap until
        // allPiecesAreOkayDelayed. Only this last move carries a completion, so the success
        // sequence starts once.
        kit_.lockInput();
        a->positionTo(reference, kEaseInOut, kSnap, this, ::selector(&MiniGameMessage::allPiecesAreOkay));
    } else {
        a->positionTo(reference, kEaseInOut, kSnap);
    }
    return true;
}

void MiniGameMessage::allPiecesAreOkay() {
    if (unloaded_) return;
    // Lifts the dimming of placed pieces so the finished message shows at full strength during the
    // pause.
    for (const Ref<TERenderMesh>& piece : messagePieces_) piece->setAlphaFloat(1.0f);
    kit_.perform(::selector(&MiniGameMessage::allPiecesAreOkayDelayed), kSuccessPause);
}

void MiniGameMessage::allPiecesAreOkayDelayed() {
    if (unloaded_) return;
    // Gives back the lock taken by the last placement before the menu takes over.
    kit_.unlockInput();
    if (InterfaceMenu* menu = InterfaceObjects::shared().menu.get()) menu->miniGameMessageSuccess();
}

// ---- Ring

bool MiniGameMessage::isOnRing(CGPoint location) const {
    if (!rotationRingPiece_) return false;
    const float d2 = CGPointDistance2(location, positionOf(rotationRingPiece_));
    // Squared bounds of 5476 and 12100: a finger 90 points from the centre gives 8100 and is on
    // the ring, one at 50 is inside it and takes the piece.
    return d2 >= kRingInner2 && d2 <= kRingOuter2;
}

void MiniGameMessage::showRotationRingOnPiece(TERenderMesh* piece) {
    // A placed piece is done with: it never carries the ring.
    if (!piece || isPiecePlaced(piece)) return;
    // On a change of piece the ring is blanked first, so it fades in at the new place instead of
    // jumping there visibly. On the same piece it carries on from its present alpha.
    if (rotationRingPiece_ != piece) {
        setAlpha(rotationRing_.get(), 0);
        setAlpha(rotationRingReflection_.get(), 0);
    }
    fade(rotationRing_.get(), kRingAlpha);
    fade(rotationRingReflection_.get(), kRingAlpha);
    rotationRingPiece_ = piece;
    // Needs rotationRingPiece_ to be set already, as it places the ring at that piece.
    refershRotationRingOnPiece();
}

void MiniGameMessage::hideRotationRing() {
    rotationRingTouch_ = nullptr;
    // With no piece to follow, the ring meshes stay where they are while they fade out.
    rotationRingPiece_ = nullptr;
    fade(rotationRing_.get(), 0);
    fade(rotationRingReflection_.get(), 0);
}

void MiniGameMessage::refershRotationRingOnPiece() {
    if (!rotationRingPiece_) return;
    const CGPoint at = positionOf(rotationRingPiece_);
    for (TERenderMesh* m : {rotationRing_.get(), rotationRingReflection_.get()})
        if (TEAnchor* a = anchorOf(m)) a->setPosition(at);
}

// ---- Touches

bool MiniGameMessage::inputBlocked() const {
    GameEngine* engine = GameEngine::instance();
    return unloaded_ || state_ != 3 || !engine || engine->viewSelectionDetection() || engine->userInteraction() != 0;
}

// A finger lifted while input was locked reaches no handler: its piece and
// the ring are let go as on a cancel.
void MiniGameMessage::forgetLiftedTouches() {
    TouchSet kept = arrayOfTouches_;
    kept.push_back(rotationRingTouch_);
    if (TouchSet lifted = GameEngine::liftedTouches(kept); !lifted.empty()) touchesCancelled(lifted, nullptr);
}

void MiniGameMessage::touchesBegan(const TouchSet& touches, Event*) {
    // Comes before the input test so that stale fingers are cleared even when the new ones are
    // refused.
    forgetLiftedTouches();
    if (inputBlocked()) return;
    // The ring chooses first, because the grab circle of its piece also covers the ring band and
    // would otherwise win the touch. One finger turns the ring at a time.
    if (rotationRingPiece_ && !rotationRingTouch_) {
        for (const Ref<Touch>& t : touches) {
            if (!t || !isOnRing(GameEngine::touchLocation(t.get()))) continue;
            rotationRingTouch_ = t;
            // A touch serves one purpose: if it still holds a piece, that piece is let go.
            if (int i = associationOf(t.get()); i >= 0) dropAssociation(static_cast<size_t>(i));
            break;
        }
    }
    for (const Ref<Touch>& t : touches) {
        if (!t || t == rotationRingTouch_ || associationOf(t.get()) >= 0) continue;
        TERenderMesh* piece = meshUnderTouch(GameEngine::touchLocation(t.get()));
        if (!piece) continue;
        arrayOfPieces_.push_back(piece);
        arrayOfTouches_.push_back(t);
        moveMeshOnTop(piece);
    }
    if (!rotationRingTouch_) {
        const size_t held = arrayOfPieces_.size();
        // The ring stays when its own piece is the one held, or when two or more pieces are. A tap
        // on empty space, or taking a different piece alone, hides it.
        const bool keep = (held == 1 && arrayOfPieces_[0] == rotationRingPiece_) || held >= 2;
        if (!keep) hideRotationRing();
    }
}

void MiniGameMessage::touchesMoved(const TouchSet& touches, Event*) {
    if (inputBlocked()) return;
    // Taken before the pieces move, since the turn below compares the finger's old direction from
    // the old centre with its new direction from the new one.
    const CGPoint oldCentre = positionOf(rotationRingPiece_);
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    bool ringMoved = false;
    for (const Ref<Touch>& t : touches) {
        if (!t) continue;
        if (t == rotationRingTouch_) ringMoved = true;
        const int i = associationOf(t.get());
        if (i < 0) continue;
        TERenderMesh* piece = arrayOfPieces_[static_cast<size_t>(i)];
        TEAnchor* a = anchorOf(piece);
        const CGPoint now = GameEngine::touchLocation(t.get()), before = GameEngine::previousTouchLocation(t.get());
        const CGPoint p = a->position();
        // Adds the finger's step rather than jumping to the finger, so the grip point is kept. The
        // centre stays on screen: at x = 5 a step of -12 gives 0.
        a->setPosition({std::clamp(p.x + now.x - before.x, 0.0f, w), std::clamp(p.y + now.y - before.y, 0.0f, h)});
        // Dragging the piece under a resting ring finger changes the angle too, so it counts as a
        // turn.
        if (piece == rotationRingPiece_) ringMoved = true;
    }
    refershRotationRingOnPiece();
    if (!ringMoved || !rotationRingTouch_ || !rotationRingPiece_) return;
    const CGPoint centre = positionOf(rotationRingPiece_);
    const CGPoint before = GameEngine::previousTouchLocation(rotationRingTouch_.get());
    const CGPoint now = GameEngine::touchLocation(rotationRingTouch_.get());
    // If piece and ring finger both shift by 10 in x, a finger 90 to the right stays at (90, 0)
    // from the centre and the turn is 0.
    const float turn = Utility::angleSignedFromVectorA({before.x - oldCentre.x, before.y - oldCentre.y},
                                                       {now.x - centre.x, now.y - centre.y});
    // Stops a bad angle before it is added to a stored rotation, where it would spread to later
    // turns.
    if (!std::isfinite(turn)) return;
    // Ring and piece get the same turn, reduced by 360 so it does not build up: 350 + 20 is stored
    // as 10. The reflection follows the position but is not turned.
    if (TEAnchor* ring = anchorOf(rotationRing_.get())) ring->setRotation(remainder360(ring->rotation() + turn));
    TEAnchor* a = anchorOf(rotationRingPiece_);
    a->setRotation(remainder360(a->rotation() + turn));
}

void MiniGameMessage::touchesEnded(const TouchSet& touches, Event* event) {
    // Tests less than inputBlocked does, so a release still gets through while input is locked.
    if (unloaded_ || state_ != 3) return;
    // Worked out before the ring touch is cleared. While a finger turns the ring or holds its
    // piece, releasing another piece must not take the ring away.
    bool show = !rotationRingTouch_ && (!rotationRingPiece_ || !isHeld(rotationRingPiece_));
    if (rotationRingTouch_ && touchSetContains(touches, rotationRingTouch_.get())) {
        rotationRingTouch_ = nullptr;
        if (rotationRingPiece_ && validatePiece(rotationRingPiece_)) {
            // A second finger may still hold the piece that turning has just placed; it is
            // released here so that it cannot drag a placed piece.
            if (auto it = std::find(arrayOfPieces_.begin(), arrayOfPieces_.end(), rotationRingPiece_);
                it != arrayOfPieces_.end())
                dropAssociation(static_cast<size_t>(it - arrayOfPieces_.begin()));
            hideRotationRing();
            // The ring is free now, so another piece let go in the same event may receive it.
            show = true;
        }
    }
    TERenderMesh* lastReleased = nullptr;
    // i stays put after a drop, because the next entry slides into the same slot.
    for (size_t i = 0; i < arrayOfTouches_.size();) {
        if (!touchSetContains(touches, arrayOfTouches_[i].get())) {
            ++i;
            continue;
        }
        TERenderMesh* piece = arrayOfPieces_[i];
        dropAssociation(i);
        const bool carriedRing = piece == rotationRingPiece_;
        // A placed piece that did not carry the ring also ends up in lastReleased;
        // showRotationRingOnPiece refuses it.
        if (validatePiece(piece) && carriedRing)
            hideRotationRing();
        else
            lastReleased = piece;
    }
    // The ring appears only once no other finger is down. Without an event there is nothing to
    // check and the release counts as the last.
    bool allEnded = true;
    if (event)
        for (const Ref<Touch>& t : event->allTouches())
            if (t && !touchSetContains(touches, t.get()) && t->phase() != TouchPhase::Ended &&
                t->phase() != TouchPhase::Cancelled)
                allEnded = false;
    if (show && lastReleased && allEnded) showRotationRingOnPiece(lastReleased);
}

void MiniGameMessage::touchesCancelled(const TouchSet& touches, Event*) {
    if (unloaded_) return;
    // Losing the ring finger leaves the ring showing on its piece, ready to be taken again.
    if (rotationRingTouch_ && touchSetContains(touches, rotationRingTouch_.get())) rotationRingTouch_ = nullptr;
    for (size_t i = 0; i < arrayOfTouches_.size();) {
        if (!touchSetContains(touches, arrayOfTouches_[i].get())) {
            ++i;
            continue;
        }
        // Unlike a normal release, a cancel does not try to place the piece; it stays where it was
        // dropped.
        TERenderMesh* piece = arrayOfPieces_[i];
        dropAssociation(i);
        if (piece == rotationRingPiece_) hideRotationRing();
    }
}

// ---- Unload

void MiniGameMessage::unload() {
    // Set first, since the completions and touch handlers test it and return.
    unloaded_ = true;
    state_ = 0;
    kit_.unload();
    didEndInvocation_.clear();
    rotationRingTouch_ = nullptr;
    rotationRingPiece_ = nullptr;
    arrayOfPieces_.clear();
    arrayOfTouches_.clear();
    // The lists of borrowed pointers are emptied before the meshes they point to are released
    // below.
    piecesOkay_.clear();
    piecesToMove_.clear();
    for (Ref<TERenderMesh>* m : {&background_, &rotationRing_, &rotationRingReflection_})
        if (Ref<TERenderMesh> n = std::move(*m)) n->unload();
    for (Ref<TERenderMesh>& piece : messagePieces_)
        if (piece) piece->unload();
    messagePieces_.clear();
    messagePieceIndexes_.clear();
    piecesBatch_.reset();
}
