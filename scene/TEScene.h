#pragma once
// A loaded scene: the node tree whose root anchor is the camera, the
// interaction records read with it (characters, exit hotspots, zones), the
// flags the interface and the touch routing obey, and the scene's text table.
// Its records hold back references to it, so a scene is taken apart only by
// `unload`, which its destructor runs as well.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "render/TileViewEngine.h"
#include "scene/TESceneLocalization.h"

class TEAnchor;
class TECharacter;
class TEExitHotspot;
class TERenderNode;
class TEZone;
class Texture2D;

class TEScene : public Coding {
public:
    TEScene();
    ~TEScene() override;

    // "SceneRootNode", "SceneCharacters", "SceneExitHotspots", "SceneZones";
    // then the camera and the effect layers are taken from the root.
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEScene"; }
    // Unloads the characters, exit hotspots and zones (which drop their back
    // references to this scene), then releases the text table, the tree, the
    // record lists, the flashlight pictures and buffers and the file name.
    // A second call does nothing.
    void unload() override;

    // The scene archive `name` ("<name>.dat", not localized) when its root is a
    // scene; a root of another class is taken apart and released. Nothing
    // when the file is missing or no readable archive.
    static Ref<TEScene> openArchive(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());

    // ---- Name and text
    void set_FileName(std::string_view name) { fileName_ = std::string(name); }
    const std::string& fileName() const { return fileName_; }
    TESceneLocalization* localization() const { return localization_.get(); }
    void setLocalization(Ref<TESceneLocalization> localization) { localization_ = std::move(localization); }
    // With a file name: a new table for it in the current locale.
    void reloadLocalization();
    // The text under `key` in the scene's table; "---" without a table, or
    // without a scene for the static form (a record already unloaded).
    std::string localizedString(std::string_view key) const;
    static std::string localizedString(const TEScene* scene, std::string_view key);

    // ---- Records and tree
    const std::vector<Ref<TECharacter>>& characters() const { return characters_; }
    const std::vector<Ref<TEExitHotspot>>& exitHotspots() const { return exitHotspots_; }
    TERenderNode* rootNode() const { return rootNode_.get(); }
    // The camera: the root node's own anchor (read from the root, so that it
    // can never outlive it).
    TEAnchor* anchor() const;
    const std::vector<Ref<TEZone>>& zones() const { return zones_; }

    // ---- Flags
    bool zoom() const { return zoom_; }
    bool noZoom() const { return noZoom_; }
    bool noMove() const { return noMove_; }
    void setNoMove(bool v) { noMove_ = v; }
    bool directInteraction() const { return directInteraction_; }
    void setDirectInteraction(bool v) { directInteraction_ = v; }
    bool noBackButton() const { return noBackButton_; }
    void setNoBackButton(bool v) { noBackButton_ = v; }
    bool forcePullMenu() const { return forcePullMenu_; }
    void setForcePullMenu(bool v) { forcePullMenu_ = v; }

    // ---- Game variables, forwarded to the installed store (SceneVariables);
    // without one reads give "0" and writes do nothing.
    int variableValueInteger(const std::string& name) const;
    std::string variableValueString(const std::string& name) const;
    bool variable(const std::string& name, bool equalsBoolean) const;
    void setVariable(const std::string& name, int value);
    void setVariable(const std::string& name, const std::string& value);
    void removeVariable(const std::string& name);

    // ---- Effect layers: direct child meshes of the root, found when decoded
    TERenderNode* meshRain() const { return meshRain_.get(); }
    TERenderNode* meshDust() const { return meshDust_.get(); }

    // ---- Flashlight
    unsigned torchScene() const { return torchScene_; }
    Texture2D* textureTorchPart1Dark() const { return textureTorchPart1Dark_.get(); }
    Texture2D* textureTorchPart1Light() const { return textureTorchPart1Light_.get(); }
    Texture2D* textureTorchPart2Dark() const { return textureTorchPart2Dark_.get(); }
    Texture2D* textureTorchPart2Light() const { return textureTorchPart2Light_.get(); }
    Texture2D* textureTorchMask() const { return textureTorchMask_.get(); }

private:
    // The flashlight's two screen quads, in one block.
    struct alignas(32) TorchBuffers {
        tagGLVertex torchVertex1[4];
        tagGLVertex torchVertex2[4];
        tagGLTexCoord torchTexCoordColor1[4];
        tagGLTexCoord torchTexCoordColor2[4];
        tagGLTexCoord torchTexCoordMask1[4];
        tagGLTexCoord torchTexCoordMask2[4];
        uint16_t torchIndices1[6];
        uint16_t torchIndices2[6];
    };
    static_assert(sizeof(TorchBuffers::torchVertex1) * 2 + sizeof(TorchBuffers::torchTexCoordColor1) * 4 +
                          sizeof(TorchBuffers::torchIndices1) * 2 ==
                      152,
                  "the flashlight block holds 152 bytes of arrays");

    std::string fileName_;
    Ref<TESceneLocalization> localization_;
    std::vector<Ref<TECharacter>> characters_;
    std::vector<Ref<TEExitHotspot>> exitHotspots_;
    Ref<TERenderNode> rootNode_;
    bool zoom_ = false;
    bool noZoom_ = false;
    bool noMove_ = false;
    bool directInteraction_ = false;
    bool noBackButton_ = false;
    bool forcePullMenu_ = false;
    std::vector<Ref<TEZone>> zones_;

    CGPoint meshRainTranslate1_{};
    CGPoint meshRainTranslate2_{};
    CGPoint meshRainOriginSaved_{};
    CGPoint meshDustTranslate_{};
    // Also held by the tree; held here too, so that a child removed from the
    // root leaves no dangling layer behind.
    Ref<TERenderNode> meshRain_;
    Ref<TERenderNode> meshDust_;

    unsigned torchScene_ = 0;
    Ref<Texture2D> textureTorchPart1Dark_;
    Ref<Texture2D> textureTorchPart1Light_;
    Ref<Texture2D> textureTorchPart2Dark_;
    Ref<Texture2D> textureTorchPart2Light_;
    Ref<Texture2D> textureTorchMask_;
    std::unique_ptr<TorchBuffers> torchMemory_;
};
