/*
 * Runs two puzzles on one scene: turning out screws with a tool, and dragging the ends of ten
 * hanging wires together into five welds. Saved variables decide which one is active when the
 * scene shows and again after a screw comes out. A frame's update steps the screw turning, moves
 * the wires and refills two batches that render then draws, so wires and sparks exist on screen
 * only for the frame that queued them. Touches change only which finger holds which wire;
 * positions are worked out from that on demand. The meshes must be loaded before the wires and the
 * shock spark are built, because both are handed pointers to them.
 */
#include "minigames/MiniGameSlotMachine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/Clock.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshAnim.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

constexpr const char* kUsingScalpel = "slotmachineusingscalpel";
constexpr const char* kRepaired = "slotmachinerepaired";
constexpr const char* kCoverRemoved = "slotmachinecoverremoved";
constexpr const char* kUsingGloves = "slotmachineusinggloves";
constexpr const char* kScalpelBroken = "_SCALPELBROKEN";
constexpr int kCurve = 1;
constexpr CGPoint kFarAway{-100000, -100000};

float screenW() { return GameEngine::screenWidth(); }
float screenH() { return GameEngine::screenHeight(); }

bool isSet(const char* variable) { return MiniGameKit::variableInteger(variable) != 0; }

TERenderNode* sceneRoot() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    return scene ? scene->rootNode() : nullptr;
}

// Gives null when the scene, its root or the named node is absent, and also when the node is some
// other kind than a TERenderMesh. The scene keeps the mesh; callers here only borrow it.
TERenderMesh* sceneMesh(const std::string& name) {
    TERenderNode* root = sceneRoot();
    return root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr;
}

// The node's anchor, made when the archive gave it none; none without a node.
TEAnchor* anchorOf(TERenderNode* node) { return node ? node->ensureAnchor() : nullptr; }

// With no mesh nothing is started and the selector is never called, so a step that must happen
// cannot hang on this alone. The screw game times its follow-up steps with kit_.perform instead.
void fade(TERenderMesh* mesh, float alpha, float delay, float duration, Object* target = nullptr,
          SEL selector = nullptr) {
    if (mesh) mesh->alphaTo(alpha, kCurve, delay, duration, target, selector);
}

void setAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

// The local reference keeps the node alive through unload and lets it go afterwards. An empty
// reference is skipped.
template <class T>
void releaseNode(Ref<T>& node) {
    if (Ref<T> n = std::move(node)) n->unload();
}

// The wires' helpers.

WireGravityInput gravityInput() {
    GameEngine* engine = GameEngine::instance();
    return engine ? WireGravityInput::fromEngine(*engine) : WireGravityInput{};
}

constexpr const char* kNoGlove = "_NOGLOVE";
constexpr const char* kWeldSuccess = "_WELDSUCCESS";
constexpr const char* kNextScene = "SlotMachineFace";
constexpr float kSparkVolume = 0.8f;
constexpr float kOuchVolume = 0.6f;
constexpr float kShockScale = 2.0f;
constexpr float kSuccessLock = 1.0f;

void playSound(const char* name, float volume) {
    GameEngine* engine = GameEngine::instance();
    if (SoundEngine* sounds = engine ? engine->soundEngine() : nullptr) sounds->startSoundVolumeLoop(name, volume, false);
}

}  // namespace

// Row n - 1 belongs to screw n, and the rows stand in the order in which firstScrewInPlace offers
// the screws. Reordering them would give screws the wrong pivots and tool poses.
const std::array<MiniGameSlotMachine::ScrewPlacement, MiniGameSlotMachine::kScrewCount> MiniGameSlotMachine::kScrews{{
    {-360, -180, -13, -26, 180, 40, 30, {137, 183}, {86, 289}},
    {-480, -180, -12, 50, 180, 40, 30, {350, 183}, {243, 289}},
    {-600, -180, -10, 38, 140, 40, -30, {330, 170}, {390, 290}},
    {-720, -180, 2, 0, 140, 140, 40, {175, 110}, {100, 38}},
    {-840, 0, 4, -22, 180, 130, -20, {170, 110}, {241, 38}},
    {-960, 0, 8, 21, 180, 130, -40, {310, 110}, {388, 39}},
}};

// Screw numbers start at 1 while the array starts at 0. A number outside the range, such as 0,
// falls back to the first row instead of reading outside the table.
const MiniGameSlotMachine::ScrewPlacement& MiniGameSlotMachine::placement(uint32_t n) {
    return n >= 1 && n <= kScrewCount ? kScrews[n - 1] : kScrews[0];
}

// Screw 3 gives "slotmachinescrew3removed". Even a ten-digit number needs only 34 bytes with the
// terminator, so the name is never cut short.
std::string MiniGameSlotMachine::screwVariable(uint32_t n) {
    char name[48];
    std::snprintf(name, sizeof name, "slotmachinescrew%uremoved", n);
    return name;
}

// currentGame_ stays 0 here, so neither puzzle takes input until sceneDidShow chooses one. The
// archive comes before refreshTimer and makeWires, which use what it loads, and both batches exist
// before the shock spark is tied to one of them.
MiniGameSlotMachine::MiniGameSlotMachine() : kit_(this) {
    mesh_ = InterfaceMenu::loadItem3d(kToolModel);
    loadArrowArchive();
    giveScrewsPivots();

    // Borrowed from the scene: unload only forgets this pointer and does not unload the mesh as it
    // does the puzzle's own.
    meshSlotMachineCover_ = sceneMesh("Cover");
    sparkNoGlovesTriggered_ = false;
    coverRemoved_ = isSet(kCoverRemoved);
    usingGloves_ = isSet(kUsingGloves);
    weldSuccessTriggered_ = false;
    currentScrew_ = kNoScrew;
    overlays_.turning = ScrewTurning{};
    overlays_.turning.rotation = 0;
    refreshTimer();
    refreshScrew();

    meshWireBatch_ = makeRef<TEMeshBatch>();
    meshSparkBatch_ = makeRef<TEMeshBatch>();
    needWireSort_ = false;
    makeWires();
    Spark::allocSparksBatch(meshSparkBatch_.get(), meshSpark_[0].get(), meshSpark_[1].get(), meshSpark_[2].get());
    currentGame_ = 0;
}

MiniGameSlotMachine::~MiniGameSlotMachine() { unload(); }

void MiniGameSlotMachine::loadArrowArchive() {
    const double start = Clock::absoluteTime();
    Ref<TERenderNode> root = loadNodeArchive(kArrowArchive);
    overlays_.take(root.get(), screenH());
    if (root) {
        // A missing or wrongly typed child leaves an empty reference. Drawing tolerates that,
        // since addPiece skips a null mesh.
        auto take = [&](const char* name) {
            return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)));
        };
        const char* sparks[] = {"Spark01", "Spark02", "Spark03"};
        for (size_t i = 0; i < meshSpark_.size(); ++i) meshSpark_[i] = take(sparks[i]);
        // The order matters: makeWires hands these out by position, 0 for the plain wire, 1 and 2
        // for the knots, 3 for the unsheathed wire, 4 for the moving end and 5 for the fixing at
        // the hook.
        const char* wires[] = {"Wire", "WireKnot", "WireKnotSmall", "WireUnsheathed", "WireMoving", "WireAnchor"};
        for (size_t i = 0; i < meshWire_.size(); ++i) meshWire_[i] = take(wires[i]);

        // Only the named children are kept: the rest goes with the root.
        std::vector<TERenderNode*> kept;
        for (TERenderMesh* m : {overlays_.arrow.get(), overlays_.timerOuter.get()})
            if (m) kept.push_back(m);
        for (const auto& m : meshSpark_)
            if (m) kept.push_back(m.get());
        for (const auto& m : meshWire_)
            if (m) kept.push_back(m.get());
        // The kept meshes leave the root first, since unloading the root takes whatever is still
        // under it.
        root->removeChilds(kept);
        root->unload();
    }
    std::fprintf(stderr, "%s = %f\n", "load ArrowSlotMachine", (Clock::absoluteTime() - start) * 1000.0);
}

// Gives the screw meshes a turning point. The pivot is stored both as a fraction of a screen-sized
// node and as the node's position, so a later setRotation turns the picture about that point: with
// a width of 480, a pivot x of 120 becomes the fraction 0.25 at position 120. update later turns
// only part 'b'.
void MiniGameSlotMachine::giveScrewsPivots() {
    const float W = screenW(), H = screenH();
    for (uint32_t n = 1; n <= kScrewCount; ++n) {
        const CGPoint pivot = placement(n).pivot;
        for (char part : {'a', 'b', 'c'}) {
            TERenderMesh* m = screwMesh(n, part);
            // An anchor that is already there is kept, so an existing one overrides the table's
            // pivot.
            if (!m || m->anchor()) continue;
            auto anchor = makeRef<TEAnchor>();
            anchor->setSize({W, H});
            if (W > 0 && H > 0) anchor->setAnchor({pivot.x / W, pivot.y / H});
            anchor->setPosition(pivot);
            m->setAnchor(std::move(anchor));
        }
    }
}

// Screw 3, part 'b' is looked up as "Screw3b". The search runs at each call and can give null,
// which the callers check.
TERenderMesh* MiniGameSlotMachine::screwMesh(uint32_t n, char part) const {
    char name[32];
    std::snprintf(name, sizeof name, "Screw%u%c", n, part);
    return sceneMesh(name);
}

TERenderNode* MiniGameSlotMachine::mesh() const { return mesh_.get(); }
TERenderNode* MiniGameSlotMachine::arrow() const { return overlays_.arrow.get(); }

// ---- Choosing the game

void MiniGameSlotMachine::sceneDidShow() { startCurrentGame(); }

uint32_t MiniGameSlotMachine::firstScrewInPlace() {
    for (uint32_t n = 1; n <= kScrewCount; ++n)
        if (MiniGameKit::variableInteger(screwVariable(n)) == 0) return n;
    return kNoScrew;
}

// Screws come first: while the scalpel is in use and a screw is left, the lowest numbered one is
// played. Otherwise the wires are played unless the machine is repaired, and then currentGame_
// stays 0. It runs when the scene shows and after each removal, so taking out the last screw falls
// straight through to the wires.
void MiniGameSlotMachine::startCurrentGame() {
    // Only the wire game needs the accelerometer, and wireGameShow starts it again if that game is
    // chosen.
    kit_.stopAccelerometer();
    currentGame_ = 0;
    if (isSet(kUsingScalpel)) {
        currentScrew_ = firstScrewInPlace();
        if (currentScrew_ != kNoScrew) {
            screwGameShow();
            return;
        }
    }
    if (!isSet(kRepaired)) wireGameShow();
}

void MiniGameSlotMachine::wireGameShow() {
    currentGame_ = 2;
    kit_.startAccelerometer();
    needWireSort_ = true;
}

void MiniGameSlotMachine::makeWires() {
    wires_.clear();
    // The index is the wire's lasting identity and its row in kHooks. The wires share one set of
    // meshes, which addPiece repositions before it queues each copy.
    for (uint32_t i = 0; i < kHooks.size(); ++i) {
        auto w = makeRef<Wire>(kHooks[i], i);
        w->spark01 = meshSpark_[0].get();
        w->spark02 = meshSpark_[1].get();
        w->spark03 = meshSpark_[2].get();
        w->wire = meshWire_[0].get();
        w->knot = meshWire_[1].get();
        w->knot2 = meshWire_[2].get();
        w->wireUnsheathed = meshWire_[3].get();
        w->wireMoving = meshWire_[4].get();
        w->wireAnchor = meshWire_[5].get();
        wires_.push_back(std::move(w));
    }
    // The welds are not saved: a repaired machine shows its wires in the
    // pairs that repaired it, never hanging.
    if (!isSet(kRepaired)) return;
    for (const auto& [left, right] : kCorrectPairs) {
        Wire* l = wireAt(left);
        Wire* r = wireAt(right);
        if (!l || !r) continue;
        // setWeldedWire changes only the wire it is called on, so a weld takes one call for each
        // side.
        l->setWeldedWire(r);
        r->setWeldedWire(l);
    }
    needWireSort_ = true;
}

// Sets the screws fully shown or fully hidden from the saved variables. This also settles whatever
// alpha a fade had left on them.
void MiniGameSlotMachine::refreshScrew() {
    for (uint32_t n = 1; n <= kScrewCount; ++n) {
        const float alpha = MiniGameKit::variableInteger(screwVariable(n)) != 0 ? 0 : 1;
        for (char part : {'a', 'b', 'c'}) setAlpha(screwMesh(n, part), alpha);
    }
}

// ---- The screw game

void MiniGameSlotMachine::screwGameShow() {
    currentGame_ = 1;
    overlays_.begin(0.2f);
    // Input stays locked for 1.3 seconds, until screwGameShowDidStop gives the lock back, so no
    // drag can begin while the tool and overlays are still appearing.
    kit_.lockInput();

    const ScrewPlacement& row = placement(currentScrew_);
    overlays_.turning.rotationTarget = row.rotationTarget;
    overlays_.turning.rotation = row.rotation;
    x_ = row.x;
    y_ = row.y;
    rx_ = row.rx;
    ry_ = row.ry;
    rz_ = row.rz;
    // The arrow starts at the same angle as the turning state. update copies the angle over again
    // after each step, which keeps the two together.
    if (TEAnchor* anchor = overlays_.arrow ? overlays_.arrow->anchor() : nullptr) {
        anchor->setPosition(row.arrow);
        anchor->setRotation(overlays_.turning.rotation);
    }
    overlays_.turning.touchRotation = 0;
    overlays_.turning.timerValue = 0;

    setAlpha(mesh_.get(), 0);
    fade(mesh_.get(), 1, 0, 0.2f);
    kit_.perform(selector(&MiniGameSlotMachine::screwGameShowDidStop), 1.3f);
}

void MiniGameSlotMachine::screwGameShowDidStop() { kit_.unlockInput(); }

// First link of the removal chain, started when the turning reports Done: the overlays hide, then
// the screw and tool fade, then the screw is saved as removed. removalHiding_ marks the first
// stage, during which the input lock is still owed back; sceneWillHide relies on it.
void MiniGameSlotMachine::screwRemovedTrigger() {
    removalHiding_ = true;
    overlays_.hideFinishedScrew(kit_, this, selector(&MiniGameSlotMachine::screwRemovedTriggerHideDidStop));
}

void MiniGameSlotMachine::screwRemovedTriggerHideDidStop() {
    removalHiding_ = false;
    kit_.unlockInput();
    for (char part : {'a', 'b', 'c'}) fade(screwMesh(currentScrew_, part), 0, 0, 1.0f);
    fade(mesh_.get(), 0, 0, 1.0f);
    // A little longer than the one-second fades above, so refreshScrew sets the final alpha after
    // they have ended.
    kit_.perform(selector(&MiniGameSlotMachine::screwRemovedTriggerActionDidStop), 1.1f);
}

// The variable is written before startCurrentGame, because that searches the saved variables for
// the next screw. Written later, the same screw would be chosen again.
void MiniGameSlotMachine::screwRemovedTriggerActionDidStop() {
    if (currentScrew_ >= 1 && currentScrew_ <= kScrewCount) MiniGameKit::setVariable(screwVariable(currentScrew_), 1);
    refreshScrew();
    currentScrew_ = kNoScrew;
    startCurrentGame();
    // No screw left, or the scalpel is no longer in use.
    if (currentScrew_ == kNoScrew) triggerActionFromZoneName(kScalpelBroken, nullptr);
}

// A caller's completion also runs when the zone is missing, since the flow waits on it to leave
// the scene or save the repair. Without one, the class's own handler is passed and a missing zone
// does nothing.
void MiniGameSlotMachine::triggerActionFromZoneName(const std::string& name, SEL completion) {
    const bool given = completion != nullptr;
    kit_.triggerReservedZone(name,
                             given ? completion : selector(&MiniGameSlotMachine::triggerActionFromZoneNameDidStop),
                             given ? MiniGameKit::IfMissing::Complete : MiniGameKit::IfMissing::Nothing,
                             MiniGameKit::Actions::ExactlyOne);
}

bool MiniGameSlotMachine::isLocationOnArrow(CGPoint location) const { return overlays_.isLocationOnArrow(location); }
CGPoint MiniGameSlotMachine::arrowLocation() const { return overlays_.arrowLocation(); }
void MiniGameSlotMachine::refreshTimer() { overlays_.refreshTimer(screenH()); }
void MiniGameSlotMachine::renderTimer() const { overlays_.renderTimer(); }

// ---- Contract

void MiniGameSlotMachine::triggerActionVariables(TEAction*) { coverRemoved_ = isSet(kCoverRemoved); }

// The wires show through as the cover fades: a cover alpha of 255 gives 0, 51 gives 0.8 and 0
// gives 1. A running animation decides first, and without a cover the wires are fully visible.
float MiniGameSlotMachine::wireAlpha() const {
    const TERenderMesh* cover = meshSlotMachineCover_;
    if (!cover) return 1;
    if (const TEMeshAnim* anim = cover->currentMeshAnim()) return 1 - static_cast<float>(anim->currentAlpha()) / 255.0f;
    // No animation plays (none chosen, or a finished one dropped): the cover
    // hides the wires as much as it is drawn.
    const TEMesh* frame = cover->currentMesh();
    // The clamp keeps the result between 0 and 1. A cover with no current frame counts as not
    // drawn, so the wires show.
    const int drawn = frame ? std::clamp(frame->drawAlpha(cover->alphaFloat()), 0, 255) : 0;
    return 1 - static_cast<float>(drawn) / 255.0f;
}

void MiniGameSlotMachine::update() {
    // The engine holds back lifts while input is locked: a finger that has
    // gone lets its wire go here instead.
    forgetLiftedTouches(wireTouches());
    if (currentGame_ == 1) {
        for (TERenderMesh* m : {mesh_.get(), overlays_.timerOuter.get(), overlays_.arrow.get()})
            if (m) m->update();
        // Stepped means the angle changed, so the arrow and part 'b' of the screw are turned to
        // match. The tool reads the same angle when it is drawn.
        const ScrewTurning::Step step = overlays_.step(GameEngine::deltaTime(), screenH());
        if (step == ScrewTurning::Step::Stepped) {
            if (TEAnchor* anchor = overlays_.arrow ? overlays_.arrow->anchor() : nullptr)
                anchor->setRotation(overlays_.turning.rotation);
            if (TERenderMesh* screw = screwMesh(currentScrew_, 'b'))
                if (TEAnchor* anchor = screw->anchor()) anchor->setRotation(overlays_.turning.rotation);
        } else if (step == ScrewTurning::Step::Done) {
            screwRemovedTrigger();
        }
    }
    // Emptied even when the wires are hidden; otherwise the last visible frame's wires and sparks
    // would go on being drawn.
    if (meshWireBatch_) meshWireBatch_->reset();
    if (meshSparkBatch_) meshSparkBatch_->reset();
    const float alpha = wireAlpha();
    // Behind a fully opaque cover the wires neither move nor spark. A requested sort stays pending
    // until they become visible.
    if (alpha > 0 && !wires_.empty()) {
        if (needWireSort_) {
            needWireSort_ = false;
            sortWires();
        }
        const float dt = GameEngine::deltaTime();
        const WireGravityInput input = gravityInput();
        // A copy: nothing here may change the array under the loop.
        const std::vector<Ref<Wire>> wires = wires_;
        // A wire is moved and then queued before the next one is touched, so the array's order is
        // also the drawing order. That is why sorting comes before this loop.
        for (const Ref<Wire>& w : wires) {
            w->update(dt, input, wires);
            w->addToWireBatch(meshWireBatch_.get(), meshSparkBatch_.get(), alpha);
        }
    }
    // Must follow the reset above, because the shock spark queues itself into the same spark
    // batch. It runs whatever the cover's alpha is.
    Spark::updatePool();
}

void MiniGameSlotMachine::sortWires() {
    ++wireSortCount_;
    std::sort(wires_.begin(), wires_.end(), [](const Ref<Wire>& a, const Ref<Wire>& b) {
        return compareWireDrawOrder(a.get(), b.get(), nullptr) < 0;
    });
}

// The transforms act on the model from the last call to the first: it is scaled, turned about x,
// tilted about z and y, then moved into place. The two opposite translations make the x turn go
// round an axis at y 6.75, z -6.75 instead of the origin. The turning angle is added to the
// resting tilt, so with rx_ at 180 and a rotation of -90 the tool stands at 90.
void MiniGameSlotMachine::applyToolTransform() const {
    gl::Translatef(-x_, -y_, -100);
    gl::Rotatef(ry_, 0, 1, 0);
    gl::Rotatef(rz_, 0, 0, 1);
    gl::Translatef(0, 6.75f, -6.75f);
    gl::Rotatef(rx_ + overlays_.turning.rotation, 1, 0, 0);
    gl::Translatef(0, -6.75f, 6.75f);
    gl::Scalef(0.003f, 0.003f, 0.003f);
}

void MiniGameSlotMachine::render() {
    Renderer* renderer = Renderer::shared();
    if (currentGame_ == 1 && renderer) {
        ScrewTurning::beginToolView(screenW(), screenH());
        if (mesh_) {
            applyToolTransform();
            mesh_->render();
        }
        // Ends the tool's own view before the overlays are drawn, and is reached even when no tool
        // mesh was loaded.
        ScrewTurning::endToolView();
        renderer->enableDepthTest(true, false);
        if (overlays_.arrow) overlays_.arrow->render();
        renderer->enableAlphaTest(false);
        renderer->enableDepthTest(false, false);
        renderTimer();
        if (overlays_.timerOuter) overlays_.timerOuter->render();
    }
    // Outside the game check, so the wires are also drawn during the screw game and on a repaired
    // machine. They are queued after the tool and overlays and so are drawn after them.
    if (meshWireBatch_ && !meshWireBatch_->isEmpty()) meshWireBatch_->render();
    if (meshSparkBatch_ && !meshSparkBatch_->isEmpty()) meshSparkBatch_->render();
}

// A removal can be caught in two stages. While the overlays hide, the input lock is still held and
// the hide step is pending; afterwards the lock is already back and only the saving step is
// pending. Hence the save is always cancelled, but the unlock is done only for the first stage, or
// it would be given back twice.
void MiniGameSlotMachine::sceneWillHide() {
    if (currentGame_ != 1) return;
    // A screw left in the middle of its removal stays in: the step that
    // would count it out must not run during the fade to black.
    kit_.cancel(selector(&MiniGameSlotMachine::screwRemovedTriggerActionDidStop));
    // The arrow's fade below takes the place of the removal's, and with it
    // the step that gives the lock back: give it back here.
    if (removalHiding_) {
        removalHiding_ = false;
        kit_.cancel(selector(&MiniGameSlotMachine::screwRemovedTriggerHideDidStop));
        kit_.unlockInput();
    }
    overlays_.freezeAndFade();
    fade(mesh_.get(), 0, 0, 0.1f);
}

void MiniGameSlotMachine::unload() {
    // The pool is shared by the file: only this puzzle's own goes.
    const std::vector<Ref<Spark>>& pool = Spark::pool();
    // Must run before meshSparkBatch_ is reset, since ownership is told by comparing batches. If a
    // newer puzzle has already filled the pool, its batch differs and its spark is left alone.
    if (!pool.empty() && meshSparkBatch_ && pool.front()->meshBatch.get() == meshSparkBatch_.get()) Spark::releaseSparks();
    kit_.unload();
    removalHiding_ = false;
    overlays_.release();
    meshSlotMachineCover_ = nullptr;
    meshWireBatch_.reset();
    meshSparkBatch_.reset();
    wires_.clear();
    for (auto& m : meshSpark_) releaseNode(m);
    for (auto& m : meshWire_) releaseNode(m);
    releaseNode(mesh_);
}


// ---- The wires

Wire::Wire(CGPoint hook, uint32_t index)
    : index_(index), physics_(CGPoint{hook.x, screenH() - hook.y}) {
    // The hook table counts y down from the top while positions here count up from the bottom,
    // hence the subtraction in the initializer: y 47 on a screen 320 high becomes 273.
    clearElastic();
    sparkFrame = kSparkPause;
    // The random part keeps the ten wires from sparking in step. The first spark comes only after
    // this wait, unless two pulled ends come close.
    sparkDuration = 10 + 10 * Utility::randomPositiveFloat();
    sparkTime = 0;
    sparkScale = {0.6f, 0.6f};
}

Wire::~Wire() {
    pullingTouch_.reset();
    knotTouch_.reset();
    weldedWire_.reset();
}

Wire* Wire::weldedWire() const { return static_cast<Wire*>(weldedWire_.get()); }

// Worked out from what the wire holds, not stored, so there is nothing to keep in step. The order
// matters: a weld outranks everything else, and a welded wire whose knot is being dragged still
// counts as Welded.
Wire::State Wire::state() const {
    if (weldedWire_) return Welded;
    if (pullingTouch_) return Pulled;
    if (physics_.elastic.animating) return Returning;
    return Free;
}

// True for wires hooked in the left half of the screen. It lets one wire of a pair draw the knot,
// and also serves as the side test for welding: on a screen 480 wide, a hook at x 91 is left and
// one at 379 is right.
bool Wire::canRenderWeldedKnot() const { return hookPosition().x < screenW() / 2; }

// The single source for where the live end is, used for grabbing, welding, drawing and sparks.
// Both wires of a weld look at either one's finger, so they give the same point and stay joined
// while the knot is dragged.
CGPoint Wire::sparkPosition() const {
    if (Wire* partner = weldedWire()) {
        if (knotTouch_) return GameEngine::touchLocation(knotTouch_.get(), kFarAway);
        if (partner->knotTouch_) return GameEngine::touchLocation(partner->knotTouch_.get(), kFarAway);
        return weldPosition();
    }
    if (pullingTouch_) {
        const CGPoint p = GameEngine::touchLocation(pullingTouch_.get(), kFarAway);
        // The end sits beside the finger, shifted towards the middle of the screen: left for a
        // right-hand wire, right for a left-hand one.
        return {p.x + (hookPosition().x > screenW() / 2 ? -kPulledOffset : kPulledOffset), p.y};
    }
    if (physics_.elastic.animating) return {physics_.elastic.value.x, physics_.elastic.value.y};
    if (physics_.usingPhysic()) return physics_.massPosition();
    return sparkDefaultPosition();
}

// The middle between the two hooks, moved along the line by offset, where a negative value is
// nearer this wire's own hook. With hooks 288 apart and an offset of -8 the point lies 136 from
// this hook. Hooks at the same place give the plain midpoint, which avoids dividing by zero.
CGPoint Wire::weldPositionOffset(float offset) const {
    Wire* partner = weldedWire();
    if (!partner) return sparkDefaultPosition();
    const CGPoint h = hookPosition(), h2 = partner->hookPosition();
    const float length = std::sqrt(CGPointDistance2(h, h2));
    if (offset != 0 && length > 0) {
        const float along = offset + length / 2;
        return {h.x + (h2.x - h.x) / length * along, h.y + (h2.y - h.y) / length * along};
    }
    return {(h.x + h2.x) / 2, (h.y + h2.y) / 2};
}

void Wire::clearElastic() {
    KtTiming& e = physics_.elastic;
    e = KtTiming{};
    const CGPoint d = sparkDefaultPosition();
    e.value = {d.x, d.y, 0};
}

// Only a Free wire can be taken, so one that is welded, already held or still springing back
// refuses the finger. Physics is switched off because the finger places the end from now on.
bool Wire::startPulling(Touch* touch) {
    if (!touch || state() != Free) return false;
    if (!(CGPointDistance2(GameEngine::touchLocation(touch, kFarAway), sparkPosition()) < kGrabRadius2)) return false;
    pullingTouch_ = Ref<Touch>(touch);
    knotTouch_.reset();
    clearElastic();
    physics_.setUsingPhysic(false);
    return true;
}

// Only the left wire of a weld accepts, so a finger on the knot is taken once and not by both
// wires. A knot that either wire already holds refuses a second finger.
bool Wire::startMovingKnot(Touch* touch) {
    Wire* partner = weldedWire();
    if (!touch || state() != Welded || knotTouch_ || !partner || partner->knotTouch_ || !canRenderWeldedKnot())
        return false;
    if (!(CGPointDistance2(GameEngine::touchLocation(touch, kFarAway), sparkPosition()) < kGrabRadius2)) return false;
    pullingTouch_.reset();
    knotTouch_ = Ref<Touch>(touch);
    clearElastic();
    physics_.setUsingPhysic(false);
    return true;
}

// Hands the end back to the physics at p. Pulled further than kReturnThreshold, it also glides
// back along the same line to kReturnLength from the hook: with the hook at (100, 200) and p at
// (400, 600), d is 500 and the target lies kReturnLength times (0.6, 0.8) from the hook.
void Wire::releaseAt(CGPoint p) {
    physics_.resumePhysic(p, gravityInput());
    const CGPoint hook = hookPosition();
    const float d = std::sqrt(CGPointDistance2(p, hook));
    if (d > kReturnThreshold) {
        const CGPoint q{hook.x + kReturnLength * (p.x - hook.x) / d, hook.y + kReturnLength * (p.y - hook.y) / d};
        physics_.elastic.start(kReturnCurve, 0, kReturnSeconds, {p.x, p.y, 0}, {q.x, q.y, 0});
        // The mass already waits at the target, so the wire does not jump when the glide ends and
        // physics supplies the position.
        physics_.spring()->mass2()->setPosition(q);
    }
}

void Wire::stopPulling() {
    if (state() != Pulled) return;
    // The finger itself, not the end beside it.
    releaseAt(GameEngine::touchLocation(pullingTouch_.get(), kFarAway));
    // Cleared only after releaseAt, whose argument is read from this touch. From here state()
    // gives Returning or Free.
    pullingTouch_.reset();
    knotTouch_.reset();
}

void Wire::stopMovingKnot() {
    if (state() != Welded || !knotTouch_) return;
    // The weld survives. With no finger on it, sparkPosition falls back to the middle between the
    // hooks and the knot returns there.
    knotTouch_.reset();
}

bool Wire::movingKnotTooFar() const {
    if (state() != Welded || !knotTouch_) return false;
    return CGPointDistance2(GameEngine::touchLocation(knotTouch_.get(), kFarAway), weldPosition()) > kWeldBreak2;
}

void Wire::internStopMovingKnotAndRelease() {
    // Read first: setWeldedWire clears the weld and the finger from which this position comes. The
    // fields set at the end make a full-size spark show at once.
    const CGPoint p = sparkPosition();
    setWeldedWire(nullptr);
    physics_.setUsingPhysic(true);
    releaseAt(p);
    sparkFrame = 0;
    spark = spark01;
    sparkDuration = 0.1f;
    sparkTime = 0;
    sparkScale = {1, 1};
}

// Needs two ends held at the same time, hooked on opposite sides and close together. Wrong pairs
// weld too; wireCheckWeldingAndTriggerSuccess decides later which ones count.
bool Wire::weldWith(Wire* other) {
    if (!other || other == this || state() != Pulled || other->state() != Pulled) return false;
    if (canRenderWeldedKnot() == other->canRenderWeldedKnot()) return false;
    if (!(CGPointDistance2(sparkPosition(), other->sparkPosition()) < kWeldDistance2)) return false;
    setWeldedWire(other);
    other->setWeldedWire(this);
    return true;
}

// Changes this side only and drops any finger on it. It leaves physics off, so a caller that
// passes null to untie the wire must switch physics on again, as internStopMovingKnotAndRelease
// does.
void Wire::setWeldedWire(Wire* partner) {
    weldedWire_ = partner;
    pullingTouch_.reset();
    knotTouch_.reset();
    clearElastic();
    physics_.setUsingPhysic(false);
}

void Wire::update(float dt, const WireGravityInput& input, const std::vector<Ref<Wire>>& wires) {
    updateSpark(dt, wires);
    KtTiming& e = physics_.elastic;
    if (e.animating) {
        // The glide ends one update after time reaches 1, so the final position is used for a
        // frame. The exact comparison works because the min below sets exactly 1.
        if (e.time == 1) {
            e.animating = false;
        } else if (e.delay > 0) {
            e.delay -= dt;
            if (e.delay <= 0) e.delay = e.time = 0;
        } else {
            // duration multiplies the frame time, so here it acts as a rate: a dt of 0.02 and a
            // duration of 5 advance time by 0.1.
            e.time = std::min(1.0f, e.time + dt * e.duration);
            const float k = Utility::timing(e.time, e.timing);
            e.value = {e.from.x + k * e.distance.x, e.from.y + k * e.distance.y, e.from.z + k * e.distance.z};
        }
    }
    physics_.step(dt, input);
}

// ---- A wire's sparks

float Wire::distance2ToClosestPossibleWeld(const std::vector<Ref<Wire>>& wires) const {
    float best = FLT_MAX;
    if (state() != Pulled) return best;
    const CGPoint end = sparkPosition();
    for (const Ref<Wire>& w : wires)
        if (w.get() != this && w->state() == Pulled) best = std::min(best, CGPointDistance2(end, w->sparkPosition()));
    return best;
}

// Cycles through three spark pictures and a pause. During the pause the nearest other pulled end
// sets the next wait and the size, so sparks come faster and larger as two ends approach. At a
// distance of 40, d2 is 1600: the wait is 0.1 seconds and the scale 0.95.
void Wire::updateSpark(float dt, const std::vector<Ref<Wire>>& wires) {
    constexpr float kNear2 = 6400;
    if (sparkFrame == kSparkPause) {
        const float d2 = distance2ToClosestPossibleWeld(wires);
        if (d2 >= kNear2) {
            sparkScale = {0.6f, 0.6f};
        } else {
            sparkDuration = d2 / kNear2 * 0.4f;
            // Time already waited is cut down to the new, shorter wait. Otherwise 8 seconds of
            // waiting would leave 7.9 over, and the following pictures would flash past one per
            // update.
            sparkTime = std::min(sparkTime, sparkDuration);
            const float s = 0.8f + 0.19999999f * (1 - d2 / kNear2);
            sparkScale = {s, s};
        }
    }
    sparkTime += dt;
    // One step a frame at most, even for a frame of no length.
    if (sparkTime >= sparkDuration) {
        sparkTime -= sparkDuration;
        sparkFrame = (sparkFrame + 1) % 4;
        const Weak<TERenderMesh>* frames[] = {&spark01, &spark02, &spark03};
        spark = sparkFrame < 3 ? frames[sparkFrame]->get() : nullptr;
        sparkDuration = sparkFrame == kSparkPause ? 10 + 10 * Utility::randomPositiveFloat() : 0.1f;
    }
}

// ---- Drawing a wire

namespace {

// Places a shared piece and queues a copy of it: position, turn, the
// stretch when given, then alpha.
void addPiece(TERenderMesh* mesh, CGPoint p, float rotation, const CGPoint* scale, float alpha, TEMeshBatch* batch) {
    if (!mesh || !batch) return;
    TEAnchor* anchor = mesh->ensureAnchor();
    anchor->setPosition(p);
    anchor->setRotation(rotation);
    // The mesh is shared and keeps its last scale, so a piece that is stretched must pass its
    // scale at every call, as the wires and sparks do.
    if (scale) anchor->setScale(*scale);
    mesh->setAlphaFloat(alpha);
    batch->addNode(mesh);
}

}  // namespace

// The angle is measured at s from a point straight below it, so a wire hanging straight down has
// no turn.
float Wire::rotationFrom(CGPoint s, CGPoint e) {
    return Utility::angleSignedFromA({s.x, s.y - screenH()}, e, s);
}

// Two units from the hook towards p: a hook at (0, 0) and p at (30, 40) give (1.2, 1.6). When p
// lies on the hook there is no direction, and the hook itself is returned.
CGPoint Wire::rootPositionFromHookTo(CGPoint p) const {
    const CGPoint h = hookPosition();
    const float d = std::sqrt(CGPointDistance2(h, p));
    if (!(d > 0)) return h;
    return {h.x + 2 * (p.x - h.x) / d, h.y + 2 * (p.y - h.y) / d};
}

void Wire::addWireStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const {
    TERenderMesh* m = wire.get();
    const float height = m ? m->ensureAnchor()->size().height : 0;
    // A piece of no height cannot be stretched to any length.
    if (!m || height == 0) return;
    // Only the length is stretched: a piece 50 high reaches over a distance of 125 with a y scale
    // of 2.5.
    const CGPoint scale{1, std::sqrt(CGPointDistance2(s, e)) / height};
    addPiece(m, s, rotationFrom(s, e), &scale, alpha, batch);
}

void Wire::addWireUnsheathedStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const {
    TERenderMesh* m = wireUnsheathed.get();
    TEAnchor* anchor = m ? m->ensureAnchor() : nullptr;
    // Only the part of the picture on one side of its anchor has to span the distance. At 100 high
    // with an anchor y of 0.8, the 80 units are stretched and not the whole 100.
    const float height = anchor ? anchor->size().height * anchor->anchor().y : 0;
    if (!m || height == 0) return;
    const CGPoint scale{1, std::sqrt(CGPointDistance2(s, e)) / height};
    addPiece(m, s, rotationFrom(s, e), &scale, alpha, batch);
}

void Wire::addWireAnchorStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const {
    addPiece(wireAnchor.get(), s, rotationFrom(s, e), nullptr, alpha, batch);
}

void Wire::addWireMovingStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const {
    addPiece(wireMoving.get(), s, rotationFrom(s, e), nullptr, alpha, batch);
}

void Wire::addKnotPosition(CGPoint p, float rotation, TEMeshBatch* batch, float alpha) const {
    addPiece(knot.get(), p, rotation, nullptr, alpha, batch);
}

void Wire::addKnot2Position(CGPoint p, float rotation, TEMeshBatch* batch, float alpha) const {
    addPiece(knot2.get(), p, rotation, nullptr, alpha, batch);
}

void Wire::addSparkPosition(CGPoint p, TEMeshBatch* batch, float alpha) const {
    // spark is null during the pause, and then nothing is queued.
    addPiece(spark.get(), p, 0, &sparkScale, alpha, batch);
}

// Both wires of a weld draw their own half and the left one adds the knot. At rest each half stops
// 8 units short of the middle to leave room for the knot; while dragged, both run to the finger
// and the smaller knot is used. Welded wires return early and so show no sparks.
void Wire::addToWireBatch(TEMeshBatch* wireBatch, TEMeshBatch* sparkBatch, float alpha) const {
    const CGPoint hook = hookPosition();
    const CGPoint s = sparkPosition();
    // The insulated wire from just off the hook to `to`, its fixing turned the same way.
    auto sheathed = [&](CGPoint to) {
        const CGPoint root = rootPositionFromHookTo(to);
        addWireStart(root, to, wireBatch, alpha);
        addWireAnchorStart(hook, to, wireBatch, alpha);
        return rotationFrom(root, to);
    };
    if (Wire* partner = weldedWire()) {
        if (!knotTouch_ && !partner->knotTouch_) {
            const float rotation = sheathed(weldPositionOffset(-8));
            if (canRenderWeldedKnot()) addKnotPosition(s, rotation, wireBatch, alpha);
        } else {
            const float rotation = sheathed(s);
            if (canRenderWeldedKnot()) addKnot2Position(s, rotation, wireBatch, alpha);
        }
        return;
    }
    switch (state()) {
        case Pulled: {
            // The insulated wire ends at the finger, and the moving piece covers the gap from
            // there to the end beside it.
            const CGPoint t = GameEngine::touchLocation(pullingTouch_.get(), kFarAway);
            sheathed(t);
            addWireMovingStart(t, s, wireBatch, alpha);
            break;
        }
        case Returning:
            sheathed(s);
            break;
        default:
            addWireUnsheathedStart(hook, s, wireBatch, alpha);
            break;
    }
    addSparkPosition(s, sparkBatch, alpha);
}

// ---- The drawing order

namespace {

// Larger keys are drawn earlier and so lie underneath. Held wires get the smallest key and end up
// on top. In a resting weld the right wire goes below the left, which carries the knot: wire 7
// gets 100007, wire 2 gets 10002, so 7 is drawn first. The gaps between classes are far larger
// than the highest index, 9, so adding it never mixes them.
uint32_t drawOrderKey(const Wire* w) {
    if (w->state() == Wire::Pulled || w->knotTouch()) return 1;
    Wire* partner = w->weldedWire();
    if (!partner) return 1000;
    if (partner->knotTouch()) return 100;
    return w->canRenderWeldedKnot() ? 10000 : 100000;
}

}  // namespace

// Sorts from large to small, so a negative result means a is drawn first. Adding the index gives
// wires of the same class a fixed order, and they do not swap places between sorts.
int compareWireDrawOrder(const Wire* a, const Wire* b, void*) {
    const int64_t ka = drawOrderKey(a) + static_cast<int64_t>(a->index());
    const int64_t kb = drawOrderKey(b) + static_cast<int64_t>(b->index());
    return kb == ka ? 0 : (kb < ka ? -1 : 1);
}

// ---- The shock spark and its pool

namespace {

std::vector<Ref<Spark>>& sparkPool() {
    static std::vector<Ref<Spark>> pool;
    return pool;
}

}  // namespace

// A spark that is still running is left to finish; the new position is ignored.
void Spark::impulsePosition(CGPoint p, float s) {
    if (active) return;
    active = true;
    position = p;
    scale = {s, s};
    sparkFrame = 0;
    sparkTime = 0;
}

// Plays the three pictures once and then goes idle, so impulsePosition can use it again. It moves
// on by at most one picture per call, however long the frame was.
void Spark::update() {
    if (!active) return;
    sparkTime += GameEngine::deltaTime();
    if (sparkTime >= kFrameSeconds) {
        sparkTime -= kFrameSeconds;
        ++sparkFrame;
    }
    if (sparkFrame > 2) {
        sparkFrame = 0;
        active = false;
        return;
    }
    const Weak<TERenderMesh>* frames[] = {&spark01, &spark02, &spark03};
    addPiece(frames[sparkFrame]->get(), position, 0, &scale, 1, meshBatch.get());
}

// Replaces the shared pool with a single spark bound to this batch. With only one, an impulse that
// arrives while it is playing is dropped by impulsePoolPosition.
void Spark::allocSparksBatch(TEMeshBatch* batch, TERenderMesh* s1, TERenderMesh* s2, TERenderMesh* s3) {
    releaseSparks();
    auto spark = makeRef<Spark>();
    spark->spark01 = s1;
    spark->spark02 = s2;
    spark->spark03 = s3;
    spark->meshBatch = batch;
    sparkPool() = {spark};
}

void Spark::impulsePoolPosition(CGPoint p, float scale) {
    for (const Ref<Spark>& spark : sparkPool())
        if (!spark->active) {
            spark->impulsePosition(p, scale);
            return;
        }
}

void Spark::updatePool() {
    // A copy: a spark's drawing must not meet a pool being replaced.
    const std::vector<Ref<Spark>> pool = sparkPool();
    for (const Ref<Spark>& spark : pool) spark->update();
}

void Spark::releaseSparks() { sparkPool().clear(); }

const std::vector<Ref<Spark>>& Spark::pool() { return sparkPool(); }

// ---- The wire game

const std::array<CGPoint, 10> MiniGameSlotMachine::kHooks{{{91, 47},
                                                           {56, 97},
                                                           {100, 142},
                                                           {62, 196},
                                                           {106, 237},
                                                           {379, 45},
                                                           {416, 94},
                                                           {375, 139},
                                                           {416, 193},
                                                           {375, 235}}};

// Left wire first, then right: hooks 0 to 4 are on the left and 5 to 9 on the right. The success
// check compares in that order, so a pair written the other way round would never count.
const std::array<std::pair<uint32_t, uint32_t>, 5> MiniGameSlotMachine::kCorrectPairs{
    {{3, 5}, {2, 7}, {0, 8}, {1, 6}, {4, 9}}};

// Searches by index because sortWires reorders the array; wires_[index] would soon be another
// wire.
Wire* MiniGameSlotMachine::wireAt(uint32_t index) const {
    for (const Ref<Wire>& w : wires_)
        if (w->index() == index) return w.get();
    return nullptr;
}

TouchSet MiniGameSlotMachine::wireTouches() const {
    TouchSet held;
    for (const Ref<Wire>& w : wires_)
        for (Touch* t : {w->pullingTouch(), w->knotTouch()})
            if (t) held.push_back(Ref<Touch>(t));
    return held;
}

void MiniGameSlotMachine::touchesBegan(const TouchSet& touches, Event*) {
    forgetLiftedTouches(wireTouches());
    GameEngine* engine = GameEngine::instance();
    if (!engine || engine->viewSelectionDetection() || engine->userInteraction() != 0) return;
    if (currentGame_ != 2 || !coverRemoved_) return;
    // The first touch without gloves gives the shock and, after the dialog, leads back to the
    // previous scene. The flag is set at once so that more touches cannot start it again, and the
    // gloves check further down turns them away.
    if (!sparkNoGlovesTriggered_ && !usingGloves_) {
        sparkNoGlovesTriggered_ = true;
        Spark::impulsePoolPosition(
            touches.empty() ? CGPoint{} : GameEngine::touchLocation(touches.front().get(), kFarAway), kShockScale);
        playSound("manouch", kOuchVolume);
        playSound("electricspark", kSparkVolume);
        engine->startVibration();
        triggerActionFromZoneName(kNoGlove, selector(&MiniGameSlotMachine::sparkNoGlovesDidStop));
        return;
    }
    if (weldSuccessTriggered_ || !usingGloves_) return;
    // A finger goes to the first wire that accepts it. The break leaves only the inner loop, so a
    // second finger in the same event can take another wire, which welding needs.
    for (const Ref<Touch>& t : touches)
        for (const Ref<Wire>& w : wires_)
            if (w->startPulling(t.get()) || w->startMovingKnot(t.get())) {
                needWireSort_ = true;
                break;
            }
}

void MiniGameSlotMachine::sparkNoGlovesDidStop() { MiniGameKit::loadPreviousScene(); }

void MiniGameSlotMachine::touchesMoved(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || engine->viewSelectionDetection() || engine->userInteraction() != 0) return;
    if (currentGame_ == 2) {
        if (weldSuccessTriggered_ || !usingGloves_ || !coverRemoved_) return;
        // The held ends follow their fingers by themselves: only welds are decided here.
        for (const Ref<Wire>& w : wires_) {
            if (w->movingKnotTooFar()) {
                Ref<Wire> partner(w->weldedWire());
                // The partner is released first, while w still holds the finger, so both ends come
                // loose at the finger. The other way round, w would already have let go and the
                // partner would start from the middle between the hooks.
                if (partner) partner->internStopMovingKnotAndRelease();
                w->internStopMovingKnotAndRelease();
                playSound("electricspark", kSparkVolume);
                needWireSort_ = true;
                break;
            }
            for (const Ref<Wire>& o : wires_)
                if (w->weldWith(o.get())) {
                    playSound("electricspark", kSparkVolume);
                    needWireSort_ = true;
                    break;
                }
        }
        wireCheckWeldingAndTriggerSuccess();
        return;
    }
    if (currentGame_ != 1 || !(overlays_.turning.timerValue < 1) || !overlays_.arrow) return;
    // All the event's fingers are passed when there is an event, so one that rests while another
    // moves is also seen.
    overlays_.turning.touchesMoved(event ? event->allTouches() : touches, arrowLocation());
}

void MiniGameSlotMachine::touchesEnded(const TouchSet& touches, Event*) {
    // In every state, so no wire stays held by a finger that has gone.
    for (const Ref<Wire>& w : wires_)
        for (const Ref<Touch>& t : touches) {
            if (t.get() == w->pullingTouch()) {
                // Lifting the finger from an unwelded wire lets it spring back or hang, while
                // lifting it from a knot keeps the weld.
                w->stopPulling();
            } else if (t.get() == w->knotTouch()) {
                w->stopMovingKnot();
            } else {
                continue;
            }
            needWireSort_ = true;
            break;
        }
}

void MiniGameSlotMachine::touchesCancelled(const TouchSet& touches, Event* event) { touchesEnded(touches, event); }

// Counts from the left wires only, so a weld counts once though both sides know of it. Five left
// wires means that 5 is reached only when all are paired as listed; welding 3 with 6 instead of 5
// leaves the count short and the player can still pull them apart.
void MiniGameSlotMachine::wireCheckWeldingAndTriggerSuccess() {
    if (weldSuccessTriggered_) return;
    int count = 0;
    for (const Ref<Wire>& w : wires_) {
        Wire* partner = w->weldedWire();
        if (!w->canRenderWeldedKnot() || !partner) continue;
        for (const auto& [left, right] : kCorrectPairs)
            if (w->index() == left && partner->index() == right) {
                ++count;
                break;
            }
    }
    if (count != 5) return;
    // Set before anything else, so further touches and moves are ignored and the ending cannot
    // start twice.
    weldSuccessTriggered_ = true;
    for (const Ref<Wire>& w : wires_) {
        if (w->pullingTouch()) w->stopPulling();
        // Takes the finger off the knot but keeps the weld, so the knot settles in its resting
        // place for the ending.
        if (w->knotTouch()) w->stopMovingKnot();
    }
    needWireSort_ = true;
    wireGameShowSuccessAnimation();
}

// Input is locked for kSuccessLock seconds while the finished wires are shown. It is given back
// before the success zone is triggered, and that zone's completion saves and moves on.
void MiniGameSlotMachine::wireGameShowSuccessAnimation() {
    kit_.lockInput();
    kit_.perform(selector(&MiniGameSlotMachine::wireGameShowSuccessAnimationDidStop), kSuccessLock);
}

void MiniGameSlotMachine::wireGameShowSuccessAnimationDidStop() {
    kit_.unlockInput();
    triggerActionFromZoneName(kWeldSuccess, selector(&MiniGameSlotMachine::wireGameShowSuccessAnimationDialogDidStop));
}

void MiniGameSlotMachine::wireGameShowSuccessAnimationDialogDidStop() {
    // Saved only once the success dialog is over, and before the next scene loads. If the player
    // leaves earlier, the wires hang loose again at the next visit, because the welds themselves
    // are not stored.
    MiniGameKit::setVariable(kRepaired, 1);
    MiniGameKit::loadScene(kNextScene);
}
