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
#include "scene/SceneEffects.h"
#include "scene/TESceneLocalization.h"

class TEAction;
class TEAnchor;
class TECharacter;
class TEExitHotspot;
class TERenderNode;
class TEZone;
class Texture2D;
class Touch;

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

    // A record's back reference to its scene, as decoded: only the scene whose
    // fields are being read (scene/BackReference.h).
    static Ref<TEScene> backReference(Ref<TEScene> scene);
    static Ref<TEScene> decodeBackReference(KeyedUnarchiver& coder, std::string_view key);

    // The scene archive `name` ("<name>.dat", not localized) when its root is a
    // scene; a root of another class is taken apart and released. Nothing
    // when the file is missing or no readable archive.
    static Ref<TEScene> openArchive(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());
    // The bundle holds "<name>.dat". Opens nothing.
    static bool sceneExists(std::string_view name);
    // Opens the scene archive, reads its text table and runs postInit; logs
    // the load time. Nothing when the archive cannot be read.
    static Ref<TEScene> sceneNamed(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());
    // After decoding: the size class (camera, zone polygons, flags), the start
    // of the tree, the script zones of "Misc", the flashlight of its scene and
    // the reset of the effect layers. The flashlight's archive is read with
    // `registry`.
    void postInit(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());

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

    // ---- Zone queries, at screen points
    // The first zone under the point that offers an available action.
    TEZone* zoneUnderLocation(CGPoint p);
    // Its name in upper case, or "-".
    std::string zoneNameUnderLocation(CGPoint p);
    // The zone's actions available now, in order; empty when none is.
    std::vector<Ref<TEAction>> zoneActions(const TEZone* zone) const;
    // The first zone whose name equals `name` ignoring case.
    TEZone* zoneScript(std::string_view name) const;
    TEZone* zoneScriptLoad() const { return zoneScript("_LOAD"); }
    TEZone* zoneScriptShow() const { return zoneScript("_SHOW"); }
    TEZone* zoneScriptAuto() const { return zoneScript("_AUTO"); }
    TEZone* zoneScriptSounds() const { return zoneScript("_SOUNDS"); }
    TEZone* zoneScriptSoundFrom() const { return zoneScript("_SOUNDFROM"); }
    TEZone* zoneScriptSoundTo() const { return zoneScript("_SOUNDTO"); }
    TEZone* zoneScriptMusic() const { return zoneScript("_MUSIC"); }

    // ---- Camera. Scene points: x from the left edge, y from the top edge.
    // Without a camera nothing moves; a completion still runs (at once).
    // Curve 4 over one second.
    void moveTo(CGPoint q, Object* target = nullptr, SEL selector = nullptr);
    // An animated move that centres q; refused while zooming (the completion
    // then runs at once).
    void moveTo(CGPoint q, int timing, float duration, Object* target = nullptr, SEL selector = nullptr);
    // Centres q at once, as far as the camera's clamp allows.
    void translateTo(CGPoint q);
    // Zoomed out and not zooming: moves to q, then zooms in centred on it (one
    // pending request; a new one replaces it). Otherwise only the move. A move
    // or zoomAndMoveTo cut short (by another, translateTo, the camera's
    // setPosition, a zoom) calls its caller back in the next frame, without zooming.
    void zoomAndMoveTo(CGPoint q, Object* target, SEL selector);
    // Zooms in or out keeping the screen point `origin` fixed (or bringing it
    // to the centre); the current state or a running zoom calls back at once.
    void zoom(bool zoomIn, CGPoint origin, bool center, Object* target = nullptr, SEL selector = nullptr);
    // The factor of the next zoom step.
    float anchorScale() const;
    // The camera of a scene just loaded: a saved zoom state and position, or
    // an offset (that centres a zone).
    void initialZoom(bool zoomIn, CGPoint position);
    void initialPosition(CGPoint offset);
    // Finger input of the touch routing (screen units).
    void move(CGPoint offset, Touch* touch);
    void multiTouch1(Touch* touch1, Touch* touch2);

    // ---- Life cycle and frame
    // The tree's animations, the flashlight switch, the ambience and the music.
    void refreshFromVariables();
    // Stops the ambience that must stop, then starts the rest looping.
    void refreshSounds();
    // Loads the ambience instead: the stop list first when `stopped`.
    void preloadSounds(bool stopped);
    // The map's place markers: dark until their scene was visited.
    void udpateSpecificNodes();
    void update();
    void render();
    // Drops the tree's GL textures; every object stays.
    void unloadResources();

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

    // ---- Rain, dust and the flashlight, which the scene drives
    TESceneEffects& effects() { return effects_; }
    const TESceneEffects& effects() const { return effects_; }
    unsigned torchScene() const { return effects_.torchScene(); }
    Texture2D* textureTorchPart1Dark() const { return effects_.textureTorchPart1Dark(); }
    Texture2D* textureTorchPart1Light() const { return effects_.textureTorchPart1Light(); }
    Texture2D* textureTorchPart2Dark() const { return effects_.textureTorchPart2Dark(); }
    Texture2D* textureTorchPart2Light() const { return effects_.textureTorchPart2Light(); }
    Texture2D* textureTorchMask() const { return effects_.textureTorchMask(); }

private:
    // Centres q without animation (no check, no hand-off).
    void centre(CGPoint q);
    // The end of the scene's own camera move.
    void cameraMoveDidStop();
    // A pending move that is replaced or cut short: its caller hears of it next frame.
    void handOffCameraMove();
    // Each frame: notices a move that something else stopped or took over.
    void watchCameraMove();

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

    // The pending camera move: the caller's completion (answered exactly
    // once, also when the move is cut short) and, for a zoomAndMoveTo, the
    // point to zoom in on once the move has ended.
    Callback cameraMoveCallback_;
    bool cameraMovePending_ = false;
    bool zoomAfterMove_ = false;
    CGPoint zoomAndMovePoint_{};

    // Also held by the tree; held here too, so that a child removed from the
    // root leaves no dangling layer behind.
    Ref<TERenderNode> meshRain_;
    Ref<TERenderNode> meshDust_;
    TESceneEffects effects_;
};
