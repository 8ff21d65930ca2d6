/*
 * Loads a scene from its archive, fits its camera and touch zones to one of several size classes,
 * then steps and draws it each frame. sceneNamed drives the load: decode, file name, localization,
 * postInit. Later calls mostly go through anchor(), the root node's anchor, which serves as the
 * camera. Camera moves share one pending state: moveTo stores the caller's callback,
 * watchCameraMove looks for the end after each tree update, and cameraMoveDidStop or
 * handOffCameraMove answers the caller. Zone actions, map markers and the variable accessors read
 * the current SceneVariables store, and the sounds come from the current SceneHost.
 */
#include "scene/TEScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "platform/Clock.h"
#include "platform/TextCase.h"
#include "render/Texture2D.h"
#include "scene/BackReference.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/SceneHost.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECharacter.h"
#include "scene/TEExitHotspot.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

// The strings are the class names an archive is looked up by, so they must stay as they are even
// if a C++ class is renamed. The tree's plain node and anchor classes are registered separately,
// by registerNodeArchiveClasses.
void registerSceneRecordArchiveClasses(ClassRegistry& registry) {
    registry.registerClass<TEScene>("TEScene");
    registry.registerClass<TEZone>("TEZone");
    registry.registerClass<TEPoint>("TEPoint");
    registry.registerClass<TEAction>("TEAction");
    registry.registerClass<TEDialogLine>("TEDialogLine");
    registry.registerClass<TECharacter>("TECharacter");
    registry.registerClass<TESound>("TESound");
    registry.registerClass<TEExitHotspot>("TEExitHotspot");
}

TEScene::TEScene() = default;

TEScene::~TEScene() { unload(); }

// `reading` lives until the return, so it spans the decoding of every record that may refer back
// to this scene.
bool TEScene::initWithCoder(KeyedUnarchiver& coder) {
    BackReferences<TEScene>::Reading reading(this);
    rootNode_ = coder.decodeObjectOfClass<TERenderNode>("SceneRootNode");
    characters_ = coder.decodeArray<TECharacter>("SceneCharacters");
    exitHotspots_ = coder.decodeArray<TEExitHotspot>("SceneExitHotspots");
    zones_ = coder.decodeArray<TEZone>("SceneZones");
    // Only direct children of the root are searched. The plain rain node wins over the mirrored
    // one, and a scene without such nodes keeps null references. These are second references to
    // nodes the tree also holds, so unload has to release them too.
    if (rootNode_) {
        TERenderNode* rain = rootNode_->firstChildMeshNamed("FullScreenRain");
        if (!rain) rain = rootNode_->firstChildMeshNamed("FullScreenRainMirrored");
        meshRain_ = Ref<TERenderNode>(rain);
        meshDust_ = Ref<TERenderNode>(rootNode_->firstChildMeshNamed("FullScreenDust"));
    }
    return true;
}

Ref<TEScene> TEScene::backReference(Ref<TEScene> scene) { return BackReferences<TEScene>::accept(std::move(scene)); }

Ref<TEScene> TEScene::decodeBackReference(KeyedUnarchiver& coder, std::string_view key) {
    return backReference(coder.decodeObjectOfClass<TEScene>(key));
}

void TEScene::unload() {
    // Nothing of the scene may call it back once it is taken apart: neither a
    // queued completion nor the camera move of a pending zoomAndMoveTo.
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    // Setting the position to its present value ends the running move without shifting the
    // picture. This must happen while rootNode_ is still set, since anchor() reaches the camera
    // through it.
    if (TEAnchor* camera = anchor(); camera && camera->timingPosition().target == this)
        camera->setPosition(camera->position());
    // The callback is dropped, not performed: unlike handOffCameraMove, taking the scene apart
    // does not answer the caller of a pending move.
    cameraMoveCallback_.clear();
    cameraMovePending_ = false;

    // The records first: each drops its back reference to this scene. They are
    // taken out of the lists before, so that nothing they release reaches a
    // list that is being walked.
    std::vector<Ref<TECharacter>> characters = std::move(characters_);
    std::vector<Ref<TEExitHotspot>> exitHotspots = std::move(exitHotspots_);
    std::vector<Ref<TEZone>> zones = std::move(zones_);
    characters_.clear();
    exitHotspots_.clear();
    zones_.clear();
    for (const Ref<TECharacter>& c : characters) c->unload();
    for (const Ref<TEExitHotspot>& e : exitHotspots) e->unload();
    for (const Ref<TEZone>& z : zones) z->unload();

    localization_.reset();
    meshRain_.reset();
    meshDust_.reset();
    // The tree is taken apart, not only dropped: a record deep in it may
    // point back up and would keep its branch alive.
    if (Ref<TERenderNode> root = std::move(rootNode_)) root->unload();
    rootNode_.reset();
    effects_.unload();
    fileName_.clear();
}

// Null without a root node, and also when the archive gave the root no anchor. Camera code has to
// test for it.
TEAnchor* TEScene::anchor() const { return rootNode_ ? rootNode_->anchor() : nullptr; }

// A root of another class is discarded, and the caller gets null just as for a null root.
Ref<TEScene> TEScene::openArchive(std::string_view name, const ClassRegistry& registry) {
    Ref<Object> root = unarchiveBundleArchive(name, registry);
    Ref<TEScene> scene = refCast<TEScene>(root);
    if (!scene) discardArchiveRoot(std::move(root));
    return scene;
}

// Looks only for the resource and does not open it, so true does not promise that sceneNamed will
// succeed.
bool TEScene::sceneExists(std::string_view name) { return GameEngine::pathForResource(name).has_value(); }

// The order matters: reloadLocalization returns at once while fileName_ is empty, so the name is
// set first. postInit comes last and works on the decoded tree and zones.
Ref<TEScene> TEScene::sceneNamed(std::string_view name, const ClassRegistry& registry) {
    double start = Clock::absoluteTime();
    Ref<TEScene> scene = openArchive(name, registry);
    if (!scene) return nullptr;
    scene->set_FileName(name);
    scene->reloadLocalization();
    scene->postInit(name, registry);
    std::fprintf(stderr, "%s = %f\n", "scene load", (Clock::absoluteTime() - start) * 1000.0);
    return scene;
}

static_assert(sizeof(TESceneEffects::TorchBuffers::torchVertex1) * 2 +
                      sizeof(TESceneEffects::TorchBuffers::torchTexCoordColor1) * 4 +
                      sizeof(TESceneEffects::TorchBuffers::torchIndices1) * 2 ==
                  152,
              "the flashlight block holds 152 bytes of arrays");

namespace {

// Constants of the size classes: scene units, not the screen size.
constexpr float kSmallWidth = 480;
constexpr float kSmallHeight = 320;
constexpr float kTallHeight = 600;
// The band of a zoomable scene in which touches are tested.
constexpr float kHitMinY = 10;
constexpr float kHitMaxY = 590;
// Zooming out applies 0.55 and zooming in its inverse, about 1.818; as 0.55 * 1.818 is 1, the two
// steps undo each other.
constexpr float kZoomedOutScale = 0.55f;

// A scale of 0.55 on both axes gives a determinant of 0.3025 and passes; a zero scale on either
// axis fails. The finite test is needed because NaN also compares unequal to 0.
bool invertible(const CGAffineTransform& t) {
    float det = t.a * t.d - t.b * t.c;
    return det != 0 && std::isfinite(det);
}

// One action without a condition, or with one that holds now, is enough. A zone with no actions
// offers nothing and so cannot be hit.
bool offersAction(const TEZone& zone) {
    for (const Ref<TEAction>& a : zone.actions())
        if (!a->condition() || a->condition()->evaluate()) return true;
    return false;
}

}  // namespace

// The camera's size picks the class. A height of 600 is zoomable; 480 x 320 is small, so fixed and
// with direct interaction; 960 x 320 is neither small nor tall, so it may move but has no direct
// interaction; a height of 768 is tall. Without a camera the size reads 0 x 0, which counts as
// small, so the zoomable branch can use `camera` untested.
void TEScene::postInit(std::string_view name, const ClassRegistry& registry) {
    TEAnchor* camera = anchor();
    CGSize size = camera ? camera->size() : CGSize{0, 0};
    const bool zoomable = size.height > kSmallHeight && size.height <= kTallHeight;
    if (zoomable) {
        // Zone points are given in the view of the archived camera; a camera
        // that cannot be inverted leaves them as archived.
        CGAffineTransform inverse = camera->affineTransformInvert();
        const bool map = invertible(camera->affineTransform());
        for (const Ref<TEZone>& z : zones_) z->applyTransform(map ? &inverse : nullptr);
        // A zoomable scene starts in the zoomed-out state, which is what lets zoomAndMoveTo and
        // zoom(true, ...) zoom in later.
        zoom_ = noZoom_ = noMove_ = directInteraction_ = false;
    } else {
        if (camera) {
            camera->setPosition({0, 0});
            camera->setScale({1, 1});
        }
        for (const Ref<TEZone>& z : zones_) z->applyTransform(nullptr);
        const bool small = size.width <= kSmallWidth && size.height <= kSmallHeight;
        const bool tall = size.height > kTallHeight;
        // Fixed scenes count as zoomed in from the start, so zoomAndMoveTo only moves there, and
        // noZoom_ keeps initialZoom from changing the scale.
        zoom_ = true;
        noZoom_ = true;
        noMove_ = small;
        directInteraction_ = small || tall;
    }

    if (rootNode_) rootNode_->start();
    if (name == "Misc")
        for (const Ref<TEZone>& z : zones_) z->setScript(true);
    if (name == "VuzirerCrates") effects_.loadTorch(*this, name, registry);
    effects_.resetLayers(*this);
}

// The point is taken from the screen back into zone units before the test. In a zoomable scene its
// y is then held within 10 ... 590, so a touch at y 3 is tested at 10. Zones are tried in list
// order, and one that contains the point but offers no action is passed over, so a later zone
// overlapping it can still be found.
TEZone* TEScene::zoneUnderLocation(CGPoint p) {
    if (torchScene()) effects_.torchPreZoneUnderLocation(*this, p);
    if (TEAnchor* camera = anchor()) {
        CGAffineTransform t = camera->affineTransform();
        if (!invertible(t)) return nullptr;
        p = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
        if (!noZoom_ && camera->size().height > kSmallHeight) p.y = std::clamp(p.y, kHitMinY, kHitMaxY);
    }
    for (const Ref<TEZone>& z : zones_)
        if (z->containsPoint(p) && offersAction(*z)) return z.get();
    return nullptr;
}

std::string TEScene::zoneNameUnderLocation(CGPoint p) {
    TEZone* zone = zoneUnderLocation(p);
    return zone ? upperCase(zone->localizedName()) : std::string("-");
}

// Keeps the zone's order and uses the same test as offersAction, so a zone just found by
// zoneUnderLocation yields at least one action as long as no condition has changed in between.
std::vector<Ref<TEAction>> TEScene::zoneActions(const TEZone* zone) const {
    std::vector<Ref<TEAction>> available;
    if (!zone) return available;
    for (const Ref<TEAction>& a : zone->actions())
        if (!a->condition() || a->condition()->evaluate()) available.push_back(a);
    return available;
}

TEZone* TEScene::zoneScript(std::string_view name) const {
    for (const Ref<TEZone>& z : zones_)
        if (z->isScript(name)) return z.get();
    return nullptr;
}

// ---- Camera

void TEScene::moveTo(CGPoint q, Object* target, SEL selector) { moveTo(q, 4, 1.0f, target, selector); }

void TEScene::moveTo(CGPoint q, int timing, float duration, Object* target, SEL selector) {
    TEAnchor* camera = anchor();
    if (!camera || camera->zooming()) {
        // The camera owns its position while it zooms; the caller still hears the end.
        if (target && selector) performSelector(target, selector);
        return;
    }
    // The earlier move must be handed off before the fields below are overwritten, or its caller
    // would never be answered.
    handOffCameraMove();
    // The present position restated for a pivot at {0, 0}, which centre() is about to set. With
    // position 240, width 480, scale 1 and anchor 0.5, the corner is 240 - 240 = 0.
    CGPoint corner{camera->position().x - camera->size().width * camera->scale().x * camera->anchor().x,
                   camera->position().y - camera->size().height * camera->scale().y * camera->anchor().y};
    // The camera is really moved to find the destination: centre() puts it there, the position is
    // read, and the corner is restored so that the animation starts from the old view.
    centre(q);
    CGPoint to = camera->position();
    camera->setPosition(corner);
    // The scene takes the end itself, so that a move cut short by anything
    // (another move, a pinch, a set position) still answers its caller.
    cameraMoveCallback_ = {target, selector};
    cameraMovePending_ = true;
    zoomAfterMove_ = false;
    // watchCameraMove recognises the move by this target and selector; both have to match there,
    // or a running move would be taken for an interrupted one.
    camera->positionTo(to, timing, duration, this, ::selector(&TEScene::cameraMoveDidStop));
}

void TEScene::translateTo(CGPoint q) {
    TEAnchor* camera = anchor();
    // A zooming camera drops translations; resetting its pivot would still show.
    if (!camera || camera->zooming()) return;
    handOffCameraMove();
    centre(q);
}

// Needs a camera; both callers test for it. `q` has y pointing down, hence the flip by the height.
// With q {300, 200}, height 600, an identity transform and a 480 x 320 screen, d is {-300, -400} +
// {240, 160} = {-60, -240}, which brings the flipped point {300, 400} to the screen's middle,
// {240, 160}.
void TEScene::centre(CGPoint q) {
    TEAnchor* camera = anchor();
    camera->setAnchor({0, 0});
    camera->setPosition({0, 0});
    CGPoint d = CGPointApplyAffineTransform({-q.x, q.y - camera->size().height}, camera->affineTransform());
    d.x += GameEngine::screenWidth() / 2;
    d.y += GameEngine::screenHeight() / 2;
    camera->translate(d);
}

void TEScene::zoomAndMoveTo(CGPoint q, Object* target, SEL selector) {
    TEAnchor* camera = anchor();
    // Read before moveTo, which changes the camera. A scene already zoomed in, or a camera busy
    // zooming, gets the plain move.
    const bool zoomAfter = camera && !camera->zooming() && !zoom_;
    moveTo(q, 4, 1.0f, target, selector);
    // Set only after moveTo, which clears zoomAfterMove_ for every move it starts.
    if (zoomAfter) {
        zoomAndMovePoint_ = q;
        zoomAfterMove_ = true;
    }
}

// A call that arrives when no move is pending is ignored. The pending state is cleared before the
// callback is performed, so a callback that starts another move does not have its new state wiped.
void TEScene::cameraMoveDidStop() {
    if (!cameraMovePending_) return;
    cameraMovePending_ = false;
    Callback done = cameraMoveCallback_;
    cameraMoveCallback_.clear();
    TEAnchor* camera = anchor();
    // The exchange stands first so that the flag is cleared even when the camera is gone.
    if (!std::exchange(zoomAfterMove_, false) || !camera) {
        done.perform();
        return;
    }
    CGPoint o = CGPointApplyAffineTransform({zoomAndMovePoint_.x, camera->size().height - zoomAndMovePoint_.y},
                                            camera->affineTransform());
    // The callback travels on with the zoom, so the caller hears once, after both. Should the zoom
    // be refused, zoom() answers it.
    zoom(true, o, true, done.target.get(), done.selector);
}

// Ends the pending move early: the caller is still answered, in the next frame, but the zoom that
// was to follow is dropped.
void TEScene::handOffCameraMove() {
    if (!cameraMovePending_) return;
    cameraMovePending_ = false;
    zoomAfterMove_ = false;
    // An end already queued has to go. cameraMoveDidStop checks only the pending flag, so a stale
    // call would finish the next move too early.
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&TEScene::cameraMoveDidStop));
    Callback done = cameraMoveCallback_;
    cameraMoveCallback_.clear();
    if (done.isSet()) Utility::performNextFrameTarget(done.target.get(), done.selector);
}

// Runs after the tree's update, so the camera's timing has already been stepped for this frame.
void TEScene::watchCameraMove() {
    TEAnchor* camera = anchor();
    if (!cameraMovePending_ || !camera) return;
    const KtTiming& t = camera->timingPosition();
    if (t.target.get() == this && t.selector == ::selector(&TEScene::cameraMoveDidStop)) return;
    // The record let go of the scene: either it ended (and queued the end for
    // the next frame) or something else took the camera over. Queue the end
    // once either way; only a move that reached its end zooms in after it.
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&TEScene::cameraMoveDidStop));
    if (!t.animating && t.time == 1)
        Utility::performNextFrameTarget(this, ::selector(&TEScene::cameraMoveDidStop));
    else
        handOffCameraMove();
}

void TEScene::zoom(bool zoomIn, CGPoint origin, bool center, Object* target, SEL selector) {
    TEAnchor* camera = anchor();
    if (camera && !camera->zooming() && zoomIn != zoom_) {
        // Set before anchorScale() is called, which picks the factor for the new state: 1.818
        // going in, 0.55 going out.
        zoom_ = zoomIn;
        camera->zoom(anchorScale(), origin, center, target, selector);
    } else if (target && selector) {
        performSelector(target, selector);
    }
}

float TEScene::anchorScale() const { return zoom_ ? 1.0f / kZoomedOutScale : kZoomedOutScale; }

// Sets up the view without animation or callback. The position is applied even when the zoom is
// refused or already right; in a flashlight scene it goes to the flashlight instead of the camera.
void TEScene::initialZoom(bool zoomIn, CGPoint position) {
    TEAnchor* camera = anchor();
    if (!camera) return;
    if (!camera->zooming() && !noZoom_ && zoomIn != zoom_) {
        zoom_ = zoomIn;
        camera->forceZoom(anchorScale());
    }
    if (torchScene()) effects_.torchMove(*this, position, nullptr, true);
    else camera->forcePosition(position);
}

// Flashlight scenes ignore the offset here, whereas move() passes it to the flashlight.
void TEScene::initialPosition(CGPoint offset) {
    if (torchScene()) return;
    if (TEAnchor* camera = anchor()) camera->translate(offset);
}

void TEScene::move(CGPoint offset, Touch* touch) {
    if (offset.x == 0 && offset.y == 0) return;
    if (torchScene()) {
        effects_.torchMove(*this, offset, touch, true);
    } else if (TEAnchor* camera = anchor()) {
        camera->translate(offset);
    }
}

void TEScene::multiTouch1(Touch* touch1, Touch* touch2) {
    if (torchScene()) effects_.torchMultiTouch1(*this, touch1, touch2);
}

// ---- Life cycle and frame

void TEScene::refreshFromVariables() {
    if (rootNode_) rootNode_->refresh();
    if (torchScene()) effects_.torchRefreshFromVariables(*this);
    refreshSounds();
    if (SceneHost* host = SceneHost::current()) host->refreshMusic();
}

namespace {

struct Ambience {
    std::vector<Ref<TESound>> start, stop;
};

// Both lists stay empty without a host, so the callers then start, stop and load nothing.
Ambience currentAmbience() {
    Ambience a;
    if (SceneHost* host = SceneHost::current())
        host->ambianceToStart(a.start, a.stop, std::nullopt, host->sceneName(), true);
    return a;
}

}  // namespace

void TEScene::refreshSounds() {
    Ambience ambience = currentAmbience();
    SoundEngine* sound = SoundEngine::getInstance();
    if (!sound) return;
    // Stops come before starts, so a sound named in both lists ends up started.
    for (const Ref<TESound>& s : ambience.stop) sound->stopSound(s->name());
    for (const Ref<TESound>& s : ambience.start) sound->startSoundVolumeLoop(s->name(), s->volumeFloat(), true);
}

// Loads what refreshSounds would start, without playing it; `stopped` adds the sounds it would
// stop.
void TEScene::preloadSounds(bool stopped) {
    Ambience ambience = currentAmbience();
    SoundEngine* sound = SoundEngine::getInstance();
    if (!sound) return;
    if (stopped)
        for (const Ref<TESound>& s : ambience.stop) sound->loadSound(s->name());
    for (const Ref<TESound>& s : ambience.start) sound->loadSound(s->name());
}

void TEScene::udpateSpecificNodes() {
    if (!rootNode_ || !rootNode_->hasChilds()) return;
    const TERenderNode::Childs& childs = rootNode_->childs();
    // Only a tree whose first child is named "Map" is treated as a map; that child itself is left
    // out of the loop.
    if (childs.front()->name() != "Map") return;
    // Every other child marks the place of the scene it is named after: dark
    // until that scene has been shown.
    for (size_t i = 1; i < childs.size(); ++i) {
        // Children that are not drawing nodes or show no frame are skipped. A marker named
        // "Cellar" reads "CellarVisited": true gives alpha 0, otherwise 191 of 255, about three
        // quarters opaque. Without a variable store every marker stays dark.
        auto* marker = dynamic_cast<TERenderMesh*>(childs[i].get());
        TEMesh* mesh = marker ? marker->currentMesh() : nullptr;
        if (mesh) mesh->setAlpha(variable(marker->name() + "Visited", true) ? 0 : 191);
    }
}

void TEScene::update() {
    if (rootNode_) rootNode_->update();
    watchCameraMove();
    SceneHost* host = SceneHost::current();
    // Rain and dust stand still outside the live scene (render mode 1).
    effects_.update(*this, host ? host->renderMode() : 0);
    if (!host) return;
    if (SceneCrowbar* crowbar = host->interfaceCrowbar(); crowbar && crowbar->started()) crowbar->update();
    if (SceneMiniGame* game = host->sceneMiniGame()) game->update();
}

// The effects are drawn after the whole tree and so lie over it; the puzzle and a started crowbar
// come on top of them.
void TEScene::render() {
    if (rootNode_) rootNode_->render();
    effects_.render(*this);
    SceneHost* host = SceneHost::current();
    if (!host) return;
    // The puzzle is drawn before the crowbar, though updated after it.
    if (SceneMiniGame* game = host->sceneMiniGame()) game->render();
    if (SceneCrowbar* crowbar = host->interfaceCrowbar(); crowbar && crowbar->started()) crowbar->render();
}

// Walks the tree only; the record lists, the localization and effects_ are not touched from here.
void TEScene::unloadResources() {
    if (rootNode_) rootNode_->unloadResources();
}

// Does nothing before sceneNamed has set the file name or after unload has cleared it.
void TEScene::reloadLocalization() {
    if (fileName_.empty()) return;
    localization_.reset();
    localization_ = TESceneLocalization::initWithSceneName(fileName_);
}

std::string TEScene::localizedString(std::string_view key) const {
    return localization_ ? localization_->localizedString(key) : std::string(TESceneLocalization::kMissingText);
}

// For callers that may have no scene: null gives the same missing text as a scene without
// localization.
std::string TEScene::localizedString(const TEScene* scene, std::string_view key) {
    return scene ? scene->localizedString(key) : std::string(TESceneLocalization::kMissingText);
}

int TEScene::variableValueInteger(const std::string& name) const {
    const SceneVariables* store = SceneVariables::current();
    return store ? store->variableValueInteger(name) : 0;
}

std::string TEScene::variableValueString(const std::string& name) const {
    const SceneVariables* store = SceneVariables::current();
    return store ? store->variableValueString(name) : std::string("0");
}

// Asking for true then gives false, and asking for false gives true.
bool TEScene::variable(const std::string& name, bool equalsBoolean) const {
    const SceneVariables* store = SceneVariables::current();
    // Without a store every variable reads 0.
    return store ? store->variable(name, equalsBoolean) : !equalsBoolean;
}

// Without a current store the value is silently dropped, and a later read gives 0.
void TEScene::setVariable(const std::string& name, int value) {
    if (SceneVariables* store = SceneVariables::current()) store->setVariable(name, value);
}

void TEScene::setVariable(const std::string& name, const std::string& value) {
    if (SceneVariables* store = SceneVariables::current()) store->setVariable(name, value);
}

void TEScene::removeVariable(const std::string& name) {
    if (SceneVariables* store = SceneVariables::current()) store->removeVariable(name);
}
