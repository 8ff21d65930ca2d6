/*
 * Turns plain value descriptions into the bytes of scene files. sceneArchive walks a SceneSpec,
 * makes a record for each described object on a single ArchiveBuilder, links the records by
 * pointer and encodes the graph starting at the scene. gameDataFile wraps such bytes in the
 * game-data container, and zoneNames makes the text table from the same SceneSpec, so scene and
 * table agree on the zone idents.
 */
#pragma once
// Whole scene archives built in memory from a short description: the camera,
// layers that follow it, zones with their actions and conditions, and exit
// hotspots; and the text table that names the zones.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SceneRecordFixtures.h"
#include "engine/Utility.h"
#include "platform/PropertyList.h"

namespace scene_test {

struct CameraSpec {
    CGSize size{480, 320};
    CGPoint anchor{0, 0};
    CGPoint scale{1, 1};
    CGPoint position{0, 0};
    bool sizeKeys = true;  // NO: "AnchorSizeW" and "AnchorSizeH" left out
    bool scaleKeys = true;  // NO: the scale keys left out (scale 0)
};

// The 800 x 600 scene's camera as archived zoomed out: scale 0.55, centred
// vertically.
inline CameraSpec zoomedOutCamera() {
    // At scale 0.55 the 600 high scene covers 330 where the default camera has 320, so (320 - 330)
    // / 2 puts its corner at y -5. The width covers 440, less than 480, and stays at x 0.
    CameraSpec c;
    c.size = {800, 600};
    c.scale = {0.55f, 0.55f};
    c.position = {0, -5};
    return c;
}

// A direct child of the root whose anchor follows the camera by `depth`.
struct LayerSpec {
    std::string name;
    int depth = 1;
    CGPoint position{0, 0};
};

// A dialogue line of an action, with the sound it plays when it has one.
struct LineSpec {
    // Each argument has a default, so an empty pair of braces is a silent line and a lone string
    // names a sound. Volume and mode reach the archive just for a line that has a sound.
    LineSpec(std::optional<std::string> sound = std::nullopt, std::string volume = "NORMAL",
             std::string mode = "NOWAIT")
        : sound(std::move(sound)), volume(std::move(volume)), mode(std::move(mode)) {}
    std::optional<std::string> sound;  // none: a silent line
    std::string volume;                // "SoundVolume" name
    std::string mode;                  // "SoundMode" name
};

struct ActionSpec {
    // The ident is required. An action given nothing else is archived without condition, variable
    // or dialogue keys.
    ActionSpec(std::string ident, std::optional<std::string> condition = std::nullopt,
               std::optional<std::string> variable = std::nullopt, std::vector<LineSpec> lines = {})
        : ident(std::move(ident)),
          condition(std::move(condition)),
          variable(std::move(variable)),
          lines(std::move(lines)) {}
    std::string ident;
    std::optional<std::string> condition;  // none: always available
    std::optional<std::string> variable;   // the variable string with its commands; none: not archived
    std::vector<LineSpec> lines;
};

struct ZoneSpec {
    std::string ident;
    std::vector<CGPoint> points;
    // A zone that sets no actions gets one unconditional "Look". An empty vector is archived as an
    // empty ZoneActions list, not as a missing key.
    std::vector<ActionSpec> actions{{"Look", std::nullopt}};
    std::optional<std::string> linkedMesh{};
    std::optional<std::string> linkedExit{};
    bool script = false;
};

struct ExitSpec {
    std::string name;
    CGPoint position;  // fractions of the scene size
};

struct SceneSpec {
    // When false, SceneRootNode is left out, and camera and layers are ignored because they hang
    // below the root.
    bool root = true;
    // When empty, the root has no anchor and the layers get no reference anchor.
    std::optional<CameraSpec> camera = CameraSpec{};
    std::vector<LayerSpec> layers;
    std::vector<ZoneSpec> zones;
    std::vector<ExitSpec> exits;
};

// Corners in ring order from (x, y), first along x; the first corner is not repeated at the end.
// rect(10, 20, 30, 40) gives (10, 20), (40, 20), (40, 60), (10, 60).
inline std::vector<CGPoint> rect(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

inline Data sceneArchive(const SceneSpec& spec) {
    ArchiveBuilder b;
    // Made first because zones, conditions and exits point back to the scene. References from make
    // are held while further records are made, so this code relies on the builder keeping its
    // records in place.
    Archived& scene = b.make("TEScene");
    // Stays null without a root or without a camera; the layer loop tests for that.
    Archived* cameraAnchor = nullptr;
    if (spec.root) {
        Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("Root"));
        if (spec.camera) {
            const CameraSpec& c = *spec.camera;
            Archived& a = b.make("TEAnchor").set("AnchorDepth", 1).set("AnchorDepthRatio", 1.0f);
            // A missing key and a key holding 0 are different input for the decoder, so the flags
            // skip the calls instead of writing zeros.
            if (c.sizeKeys) a.set("AnchorSizeW", c.size.width).set("AnchorSizeH", c.size.height);
            a.set("AnchorAnchorX", c.anchor.x).set("AnchorAnchorY", c.anchor.y);
            if (c.scaleKeys) a.set("AnchorScaleX", c.scale.x).set("AnchorScaleY", c.scale.y);
            a.set("AnchorPositionX", c.position.x).set("AnchorPositionY", c.position.y);
            root.set("RenderNodeAnchor", &a);
            cameraAnchor = &a;
        }
        Archived::Objects layers;
        for (const LayerSpec& l : spec.layers) {
            Archived& a = b.make("TEAnchor")
                              .set("AnchorDepth", l.depth)
                              .set("AnchorDepthRatio", 1.0f)
                              .set("AnchorScaleX", 1.0f)
                              .set("AnchorScaleY", 1.0f)
                              .set("AnchorPositionX", l.position.x)
                              .set("AnchorPositionY", l.position.y);
            if (cameraAnchor) a.set("AnchorReferenceAnchor", static_cast<const Object*>(cameraAnchor));
            layers.push_back(&b.make("TERenderNode").set("RenderNodeName", l.name).set("RenderNodeAnchor", &a));
        }
        // Left out when there are no layers, whereas the lists of zones, points, actions and exits
        // below are written even when empty.
        if (!layers.empty()) root.set("RenderNodeChilds", layers);
        scene.set("SceneRootNode", &root);
    }
    Archived::Objects zones;
    for (const ZoneSpec& z : spec.zones) {
        // Zone and scene refer to each other, so the graph has a cycle. This half is set here, the
        // scene's list of zones after the loop.
        Archived& zone = b.make("TEZone").set("ZoneIdent", z.ident).set("ZoneScene", &scene);
        if (z.linkedMesh) zone.set("ZoneLinkedMeshName", *z.linkedMesh);
        if (z.linkedExit) zone.set("ZoneLinkedExitHotspotName", *z.linkedExit);
        zone.set("ZoneScript", z.script);
        Archived::Objects points;
        for (CGPoint p : z.points) points.push_back(&b.make("TEPoint").set("PointX", p.x).set("PointY", p.y));
        zone.set("ZonePoints", points);
        Archived::Objects actions;
        for (const ActionSpec& a : z.actions) {
            Archived& action = b.make("TEAction").set("ActionIdent", a.ident).set("ActionZone", &zone);
            if (a.condition)
                action.set("ActionCondition",
                           &b.make("TECondition").set("ConditionScene", &scene).set("ConditionContent", *a.condition));
            // The variable string travels in a TECondition record too; the key it is stored under
            // tells it from the condition.
            if (a.variable)
                action.set("ActionVariable",
                           &b.make("TECondition").set("ConditionScene", &scene).set("ConditionContent", *a.variable));
            if (!a.lines.empty()) {
                Archived::Objects lines;
                for (size_t i = 0; i < a.lines.size(); ++i) {
                    const LineSpec& l = a.lines[i];
                    // Idents count from 1 within each action: Line1, Line2 and so on.
                    Archived& line = b.make("TEDialogLine")
                                         .set("DialogLineIdent", "Line" + std::to_string(i + 1))
                                         .set("DialogLineAction", &action);
                    if (l.sound)
                        line.set("DialogLineSoundObject", &b.make("TESound")
                                                               .set("SoundName", *l.sound)
                                                               .set("SoundMode", l.mode)
                                                               .set("SoundVolume", l.volume));
                    lines.push_back(&line);
                }
                action.set("ActionDialogLines", lines);
            }
            actions.push_back(&action);
        }
        zone.set("ZoneActions", actions);
        zones.push_back(&zone);
    }
    Archived::Objects exits;
    for (const ExitSpec& e : spec.exits)
        exits.push_back(&b.make("TEExitHotspot")
                             .set("ExitHotspotScene", &scene)
                             .set("ExitHotspotName", e.name)
                             .set("ExitHotspotPositionX", e.position.x)
                             .set("ExitHotspotPositionY", e.position.y));
    scene.set("SceneZones", zones).set("SceneExitHotspots", exits);
    return ArchiveBuilder::archive(scene);
}

// The bytes are copied into a string within one expression because the view belongs to a temporary
// that ends with it.
inline std::string gameDataFile(const Data& payload) {
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, payload).view());
}

// The scene's "-French" text table: every zone is named after its ident
// unless `names` says otherwise.
inline std::string zoneNames(const SceneSpec& spec, const std::vector<std::pair<std::string, std::string>>& names) {
    PlistDict d;
    // The defaults go in first so that an entry of names with the same ident replaces one. Zone
    // "Door" gets the key Door_ZoneName with the text "Door", which a pair {"Door", "Porte"} then
    // overrides.
    for (const ZoneSpec& z : spec.zones) d.set(z.ident + "_ZoneName", z.ident);
    for (const auto& [ident, name] : names) d.set(ident + "_ZoneName", name);
    return gameDataFile(Data(*PlistValue(std::move(d)).toBinary()));
}

}  // namespace scene_test
