#include "scene/TEScene.h"

#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECharacter.h"
#include "scene/TEExitHotspot.h"
#include "scene/TERenderNode.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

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

bool TEScene::initWithCoder(KeyedUnarchiver& coder) {
    rootNode_ = coder.decodeObjectOfClass<TERenderNode>("SceneRootNode");
    characters_ = coder.decodeArray<TECharacter>("SceneCharacters");
    exitHotspots_ = coder.decodeArray<TEExitHotspot>("SceneExitHotspots");
    zones_ = coder.decodeArray<TEZone>("SceneZones");
    if (rootNode_) {
        TERenderNode* rain = rootNode_->firstChildMeshNamed("FullScreenRain");
        if (!rain) rain = rootNode_->firstChildMeshNamed("FullScreenRainMirrored");
        meshRain_ = Ref<TERenderNode>(rain);
        meshDust_ = Ref<TERenderNode>(rootNode_->firstChildMeshNamed("FullScreenDust"));
    }
    return true;
}

void TEScene::unload() {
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
    rootNode_.reset();
    textureTorchPart1Dark_.reset();
    textureTorchPart1Light_.reset();
    textureTorchPart2Dark_.reset();
    textureTorchPart2Light_.reset();
    textureTorchMask_.reset();
    torchMemory_.reset();
    fileName_.clear();
}

TEAnchor* TEScene::anchor() const { return rootNode_ ? rootNode_->anchor() : nullptr; }

Ref<TEScene> TEScene::openArchive(std::string_view name, const ClassRegistry& registry) {
    Ref<Object> root = unarchiveBundleArchive(name, registry);
    Ref<TEScene> scene = refCast<TEScene>(root);
    if (!scene) discardArchiveRoot(std::move(root));
    return scene;
}

void TEScene::reloadLocalization() {
    if (fileName_.empty()) return;
    localization_.reset();
    localization_ = TESceneLocalization::initWithSceneName(fileName_);
}

std::string TEScene::localizedString(std::string_view key) const {
    return localization_ ? localization_->localizedString(key) : std::string(TESceneLocalization::kMissingText);
}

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

bool TEScene::variable(const std::string& name, bool equalsBoolean) const {
    const SceneVariables* store = SceneVariables::current();
    // Without a store every variable reads 0.
    return store ? store->variable(name, equalsBoolean) : !equalsBoolean;
}

void TEScene::setVariable(const std::string& name, int value) {
    if (SceneVariables* store = SceneVariables::current()) store->setVariable(name, value);
}

void TEScene::setVariable(const std::string& name, const std::string& value) {
    if (SceneVariables* store = SceneVariables::current()) store->setVariable(name, value);
}

void TEScene::removeVariable(const std::string& name) {
    if (SceneVariables* store = SceneVariables::current()) store->removeVariable(name);
}
