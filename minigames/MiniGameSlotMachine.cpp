#include "minigames/MiniGameSlotMachine.h"

#include <cstdio>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/Clock.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

constexpr const char* kUsingScalpel = "slotmachineusingscalpel";
constexpr const char* kRepaired = "slotmachinerepaired";
constexpr const char* kCoverRemoved = "slotmachinecoverremoved";
constexpr const char* kUsingGloves = "slotmachineusinggloves";
constexpr const char* kScalpelBroken = "_SCALPELBROKEN";
constexpr int kCurve = 1;
// The arrow stays over whatever the scene draws at its place.
constexpr float kArrowDepth = 999;
constexpr CGPoint kFarAway{-100000, -100000};

float screenW() { return GameEngine::screenWidth(); }
float screenH() { return GameEngine::screenHeight(); }

bool isSet(const char* variable) { return MiniGameKit::variableInteger(variable) != 0; }

TERenderNode* sceneRoot() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    return scene ? scene->rootNode() : nullptr;
}

TERenderMesh* sceneMesh(const std::string& name) {
    TERenderNode* root = sceneRoot();
    return root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr;
}

TEAnchor* anchorOf(TERenderNode* node) {
    if (!node) return nullptr;
    if (!node->anchor()) node->setAnchor(makeRef<TEAnchor>());
    return node->anchor();
}

void fade(TERenderMesh* mesh, float alpha, float delay, float duration, Object* target = nullptr,
          SEL selector = nullptr) {
    if (mesh) mesh->alphaTo(alpha, kCurve, delay, duration, target, selector);
}

void setAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

Texture2D* firstSplitTexture(const TERenderMesh* mesh) {
    TEMesh* m = mesh ? mesh->currentMesh() : nullptr;
    TEMeshSplit* split = m ? m->meshSplit1() : nullptr;
    return split ? split->texture() : nullptr;
}

template <class T>
void releaseNode(Ref<T>& node) {
    if (Ref<T> n = std::move(node)) n->unload();
}

}  // namespace

const std::array<MiniGameSlotMachine::ScrewPlacement, MiniGameSlotMachine::kScrewCount> MiniGameSlotMachine::kScrews{{
    {-360, -180, -13, -26, 180, 40, 30, {137, 183}, {86, 289}},
    {-480, -180, -12, 50, 180, 40, 30, {350, 183}, {243, 289}},
    {-600, -180, -10, 38, 140, 40, -30, {330, 170}, {390, 290}},
    {-720, -180, 2, 0, 140, 140, 40, {175, 110}, {100, 38}},
    {-840, 0, 4, -22, 180, 130, -20, {170, 110}, {241, 38}},
    {-960, 0, 8, 21, 180, 130, -40, {310, 110}, {388, 39}},
}};

const MiniGameSlotMachine::ScrewPlacement& MiniGameSlotMachine::placement(uint32_t n) {
    return n >= 1 && n <= kScrewCount ? kScrews[n - 1] : kScrews[0];
}

std::string MiniGameSlotMachine::screwVariable(uint32_t n) {
    char name[48];
    std::snprintf(name, sizeof name, "slotmachinescrew%uremoved", n);
    return name;
}

MiniGameSlotMachine::MiniGameSlotMachine() : kit_(this) {
    mesh_ = InterfaceMenu::loadItem3d(kToolModel);
    loadArrowArchive();
    giveScrewsPivots();

    meshSlotMachineCover_ = sceneMesh("Cover");
    sparkNoGlovesTriggered_ = false;
    coverRemoved_ = isSet(kCoverRemoved);
    usingGloves_ = isSet(kUsingGloves);
    weldSuccessTriggered_ = false;
    currentScrew_ = kNoScrew;
    turning_ = ScrewTurning{};
    turning_.rotation = 0;
    refreshTimer();
    refreshScrew();

    meshWireBatch_ = makeRef<TEMeshBatch>();
    meshSparkBatch_ = makeRef<TEMeshBatch>();
    needWireSort_ = false;
    currentGame_ = 0;
}

MiniGameSlotMachine::~MiniGameSlotMachine() { unload(); }

void MiniGameSlotMachine::loadArrowArchive() {
    const double start = Clock::absoluteTime();
    Ref<TERenderNode> root = loadNodeArchive(kArrowArchive);
    if (root) {
        auto take = [&](const char* name) {
            return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)));
        };
        arrow_ = take("Arrow");
        timerOuter_ = take("TimerOuter");
        const char* sparks[] = {"Spark01", "Spark02", "Spark03"};
        for (size_t i = 0; i < meshSpark_.size(); ++i) meshSpark_[i] = take(sparks[i]);
        const char* wires[] = {"Wire", "WireKnot", "WireKnotSmall", "WireUnsheathed", "WireMoving", "WireAnchor"};
        for (size_t i = 0; i < meshWire_.size(); ++i) meshWire_[i] = take(wires[i]);

        // Only the named children are kept: the rest goes with the root.
        std::vector<TERenderNode*> kept;
        for (TERenderMesh* m : {arrow_.get(), timerOuter_.get()})
            if (m) kept.push_back(m);
        for (const auto& m : meshSpark_)
            if (m) kept.push_back(m.get());
        for (const auto& m : meshWire_)
            if (m) kept.push_back(m.get());
        root->removeChilds(kept);
        root->unload();
    }
    if (arrow_) {
        arrow_->setTextureFilterMode(GL_LINEAR);
        if (TEMesh* m = arrow_->currentMesh())
            if (TEMeshSplit* split = m->meshSplit1()) split->setDepth(kArrowDepth);
        anchorOf(arrow_.get());
    }
    if (timerOuter_) {
        TEAnchor* anchor = anchorOf(timerOuter_.get());
        anchor->setAnchor({0, 1});
        anchor->setPosition({0, screenH()});
        timerInnerTexure_ = Ref<Texture2D>(firstSplitTexture(timerOuter_.get()));
    }
    std::fprintf(stderr, "%s = %f\n", "load ArrowSlotMachine", (Clock::absoluteTime() - start) * 1000.0);
}

void MiniGameSlotMachine::giveScrewsPivots() {
    const float W = screenW(), H = screenH();
    for (uint32_t n = 1; n <= kScrewCount; ++n) {
        const CGPoint pivot = placement(n).pivot;
        for (char part : {'a', 'b', 'c'}) {
            TERenderMesh* m = screwMesh(n, part);
            if (!m || m->anchor()) continue;
            auto anchor = makeRef<TEAnchor>();
            anchor->setSize({W, H});
            if (W > 0 && H > 0) anchor->setAnchor({pivot.x / W, pivot.y / H});
            anchor->setPosition(pivot);
            m->setAnchor(std::move(anchor));
        }
    }
}

TERenderMesh* MiniGameSlotMachine::screwMesh(uint32_t n, char part) const {
    char name[32];
    std::snprintf(name, sizeof name, "Screw%u%c", n, part);
    return sceneMesh(name);
}

TERenderNode* MiniGameSlotMachine::mesh() const { return mesh_.get(); }
TERenderNode* MiniGameSlotMachine::arrow() const { return arrow_.get(); }

// ---- Choosing the game

void MiniGameSlotMachine::sceneDidShow() { startCurrentGame(); }

uint32_t MiniGameSlotMachine::firstScrewInPlace() {
    for (uint32_t n = 1; n <= kScrewCount; ++n)
        if (MiniGameKit::variableInteger(screwVariable(n)) == 0) return n;
    return kNoScrew;
}

void MiniGameSlotMachine::startCurrentGame() {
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
}

void MiniGameSlotMachine::refreshScrew() {
    for (uint32_t n = 1; n <= kScrewCount; ++n) {
        const float alpha = MiniGameKit::variableInteger(screwVariable(n)) != 0 ? 0 : 1;
        for (char part : {'a', 'b', 'c'}) setAlpha(screwMesh(n, part), alpha);
    }
}

// ---- The screw game

void MiniGameSlotMachine::screwGameShow() {
    currentGame_ = 1;
    turning_.begin(*sounds_);
    loopsPlaying_ = true;
    kit_.lockInput();

    const ScrewPlacement& row = placement(currentScrew_);
    turning_.rotationTarget = row.rotationTarget;
    turning_.rotation = row.rotation;
    x_ = row.x;
    y_ = row.y;
    rx_ = row.rx;
    ry_ = row.ry;
    rz_ = row.rz;
    if (TEAnchor* anchor = arrow_ ? arrow_->anchor() : nullptr) {
        anchor->setPosition(row.arrow);
        anchor->setRotation(turning_.rotation);
    }
    turning_.touchRotation = 0;
    turning_.timerValue = 0;

    for (TERenderMesh* m : {mesh_.get(), timerOuter_.get(), arrow_.get()}) setAlpha(m, 0);
    fade(mesh_.get(), 1, 0, 0.2f);
    fade(timerOuter_.get(), 1, 0.2f, 1.0f);
    fade(arrow_.get(), 1, 0.2f, 1.0f);
    kit_.perform(selector(&MiniGameSlotMachine::screwGameShowDidStop), 1.3f);
}

void MiniGameSlotMachine::screwGameShowDidStop() { kit_.unlockInput(); }

void MiniGameSlotMachine::screwRemovedTrigger() {
    ScrewTurning::stopSounds(*sounds_);
    loopsPlaying_ = false;
    kit_.lockInput();
    fade(timerOuter_.get(), 0, 0, 0.2f);
    if (arrow_)
        fade(arrow_.get(), 0, 0, 0.2f, this, selector(&MiniGameSlotMachine::screwRemovedTriggerHideDidStop));
    else
        kit_.perform(selector(&MiniGameSlotMachine::screwRemovedTriggerHideDidStop), 0.2f);
}

void MiniGameSlotMachine::screwRemovedTriggerHideDidStop() {
    kit_.unlockInput();
    for (char part : {'a', 'b', 'c'}) fade(screwMesh(currentScrew_, part), 0, 0, 1.0f);
    fade(mesh_.get(), 0, 0, 1.0f);
    kit_.perform(selector(&MiniGameSlotMachine::screwRemovedTriggerActionDidStop), 1.1f);
}

void MiniGameSlotMachine::screwRemovedTriggerActionDidStop() {
    if (currentScrew_ >= 1 && currentScrew_ <= kScrewCount) MiniGameKit::setVariable(screwVariable(currentScrew_), 1);
    refreshScrew();
    currentScrew_ = kNoScrew;
    startCurrentGame();
    // No screw left, or the scalpel is no longer in use.
    if (currentScrew_ == kNoScrew) triggerActionFromZoneName(kScalpelBroken, nullptr);
}

void MiniGameSlotMachine::triggerActionFromZoneName(const std::string& name, SEL completion) {
    const bool given = completion != nullptr;
    kit_.triggerReservedZone(name,
                             given ? completion : selector(&MiniGameSlotMachine::triggerActionFromZoneNameDidStop),
                             given ? MiniGameKit::IfMissing::Complete : MiniGameKit::IfMissing::Nothing,
                             MiniGameKit::Actions::ExactlyOne);
}

bool MiniGameSlotMachine::isLocationOnArrow(CGPoint location) const {
    return arrow_ && ScrewTurning::isLocationOnArrow(location, arrowLocation());
}

CGPoint MiniGameSlotMachine::arrowLocation() const {
    TEAnchor* anchor = arrow_ ? arrow_->anchor() : nullptr;
    return anchor ? anchor->position() : kFarAway;
}

void MiniGameSlotMachine::refreshTimer() {
    turning_.refreshTimer(ScrewTurning::PieSource::of(timerOuter_.get(), timerInnerTexure_.get(), screenH()));
}

void MiniGameSlotMachine::renderTimer() const {
    if (!timerOuter_) return;
    turning_.renderTimer(timerOuter_->alpha(), timerInnerTexure_.get());
}

// ---- Contract

void MiniGameSlotMachine::touchesMoved(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    if (currentGame_ != 1 || !(turning_.timerValue < 1) || !arrow_) return;
    if (!engine || engine->viewSelectionDetection() || engine->userInteraction() != 0) return;
    turning_.touchesMoved(event ? event->allTouches() : touches, arrowLocation());
}

void MiniGameSlotMachine::triggerActionVariables(TEAction*) { coverRemoved_ = isSet(kCoverRemoved); }

float MiniGameSlotMachine::wireAlpha() const {
    TEMesh* frame = meshSlotMachineCover_ ? meshSlotMachineCover_->currentMesh() : nullptr;
    if (!frame) return 1;
    return 1 - static_cast<float>(frame->alpha()) / 255.0f;
}

void MiniGameSlotMachine::update() {
    if (currentGame_ == 1) {
        for (TERenderMesh* m : {mesh_.get(), timerOuter_.get(), arrow_.get()})
            if (m) m->update();
        GameEngine* engine = GameEngine::instance();
        const bool locked = engine && engine->userInteraction() != 0;
        const ScrewTurning::Step step =
            turning_.step(GameEngine::deltaTime(), locked,
                          ScrewTurning::PieSource::of(timerOuter_.get(), timerInnerTexure_.get(), screenH()),
                          *sounds_);
        if (step == ScrewTurning::Step::Stepped) {
            if (TEAnchor* anchor = arrow_ ? arrow_->anchor() : nullptr) anchor->setRotation(turning_.rotation);
            if (TERenderMesh* screw = screwMesh(currentScrew_, 'b'))
                if (TEAnchor* anchor = screw->anchor()) anchor->setRotation(turning_.rotation);
        } else if (step == ScrewTurning::Step::Done) {
            screwRemovedTrigger();
        }
    }
    // The wires come with the wire game; until then there are none to move.
    if (meshWireBatch_) meshWireBatch_->reset();
    if (meshSparkBatch_) meshSparkBatch_->reset();
}

void MiniGameSlotMachine::applyToolTransform() const {
    gl::Translatef(-x_, -y_, -100);
    gl::Rotatef(ry_, 0, 1, 0);
    gl::Rotatef(rz_, 0, 0, 1);
    gl::Translatef(0, 6.75f, -6.75f);
    gl::Rotatef(rx_ + turning_.rotation, 1, 0, 0);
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
        ScrewTurning::endToolView();
        renderer->enableDepthTest(true, false);
        if (arrow_) arrow_->render();
        renderer->enableAlphaTest(false);
        renderer->enableDepthTest(false, false);
        renderTimer();
        if (timerOuter_) timerOuter_->render();
    }
    if (meshWireBatch_ && !meshWireBatch_->isEmpty()) meshWireBatch_->render();
    if (meshSparkBatch_ && !meshSparkBatch_->isEmpty()) meshSparkBatch_->render();
}

void MiniGameSlotMachine::sceneWillHide() {
    if (currentGame_ != 1) return;
    // A screw left in the middle of its removal stays in: the step that
    // would count it out must not run during the fade to black.
    kit_.cancel(selector(&MiniGameSlotMachine::screwRemovedTriggerActionDidStop));
    turning_.timerFreezed = true;
    fade(timerOuter_.get(), 0, 0, 0.1f);
    fade(arrow_.get(), 0, 0, 0.1f);
    fade(mesh_.get(), 0, 0, 0.1f);
}

void MiniGameSlotMachine::unload() {
    kit_.unload();
    if (loopsPlaying_) ScrewTurning::stopSounds(*sounds_);
    loopsPlaying_ = false;
    meshSlotMachineCover_ = nullptr;
    meshWireBatch_.reset();
    meshSparkBatch_.reset();
    for (auto& m : meshSpark_) releaseNode(m);
    for (auto& m : meshWire_) releaseNode(m);
    releaseNode(mesh_);
    releaseNode(arrow_);
    releaseNode(timerOuter_);
    timerInnerTexure_.reset();
    turning_.timerPrimitiveCount = 0;
}
