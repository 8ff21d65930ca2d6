#pragma once
// The effects a scene draws itself rather than through its node tree: two
// scrolling rain layers with camera parallax, a dust layer drifting under a
// fixed mask, and the flashlight that lights a dark scene through a round mask
// the player drags. The scene owns one of these and calls it from its post-load
// step, frame update, drawing, refresh, hit test and touch handling; the layers
// and the camera are read from the scene.
//
// Rain and dust animate by the texture matrix alone; the flashlight's two
// screen quads live in one block allocated once and are rebuilt only when the
// light, the picture or the crate state moves.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "scene/TEMeshSplit.h"

class TEScene;
class Texture2D;
class Touch;

class TESceneEffects {
public:
    // Flashlight states (`torchScene`).
    static constexpr unsigned kTorchNone = 0, kTorchOff = 1, kTorchOn = 2;

    // The flashlight's two screen quads (picture part 1 and part 2).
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

    TESceneEffects();
    ~TESceneEffects();
    TESceneEffects(const TESceneEffects&) = delete;
    TESceneEffects& operator=(const TESceneEffects&) = delete;

    // ---- Life cycle
    // After loading: the rain and dust nodes are hidden from the tree pass,
    // the three offsets zeroed and no camera corner saved.
    void resetLayers(TEScene& scene);
    // The flashlight of the scene `name` from the node archive
    // "<name>FlashLight": its five pictures, the buffers, the first rebuild,
    // and the scene's own layers hidden (the flashlight draws the picture). An
    // archive lacking one of its pictures gives no flashlight and leaves the
    // scene as it is.
    void loadTorch(TEScene& scene, std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());
    // Releases the five pictures and the buffers; no flashlight afterwards.
    void unload();

    // ---- Frame
    // Rain and dust step by the game's time step in render mode 1 and stand
    // still in every other mode; the flicker runs in every mode.
    void update(TEScene& scene, int renderMode);
    // Dust, rain, then the flashlight, each when the scene has it.
    void render(TEScene& scene);

    // ---- Steps, by effect
    void updateRain(TEScene& scene, float dt);
    void renderRain(TEScene& scene);
    void updateDust(float dt);
    void renderDust(TEScene& scene);
    void updateTorch(TEScene& scene, float dt);
    void renderTorch();

    // ---- Flashlight input and switch
    // On when "flashlightswitchedon" is 1, else off.
    void torchRefreshFromVariables(TEScene& scene);
    // Sets "touchflashlight" to whether the point about to be hit-tested lies
    // in the light (written only when it changes).
    void torchPreZoneUnderLocation(TEScene& scene, CGPoint p);
    bool touchTorchLight(CGPoint p) const;
    // A drag that starts in the light moves the light, any other moves the
    // picture (the camera); `touch` may be null (a restored camera).
    void torchMove(TEScene& scene, CGPoint offset, Touch* touch, bool refresh);
    // One finger may drag the light while the other drags the picture.
    void torchMultiTouch1(TEScene& scene, Touch* touch1, Touch* touch2);
    // Clamps the centre, the scroll and the crate state, then rebuilds both quads.
    void updateTorchBufferObject(TEScene& scene);

    // ---- Accessors
    CGPoint meshRainTranslate1() const { return meshRainTranslate1_; }
    CGPoint meshRainTranslate2() const { return meshRainTranslate2_; }
    // x is the largest float while no corner is saved.
    CGPoint meshRainOriginSaved() const { return meshRainOriginSaved_; }
    CGPoint meshDustTranslate() const { return meshDustTranslate_; }

    unsigned torchScene() const { return torchScene_; }
    Texture2D* textureTorchPart1Dark() const { return textureTorchPart1Dark_.get(); }
    Texture2D* textureTorchPart1Light() const { return textureTorchPart1Light_.get(); }
    Texture2D* textureTorchPart2Dark() const { return textureTorchPart2Dark_.get(); }
    Texture2D* textureTorchPart2Light() const { return textureTorchPart2Light_.get(); }
    Texture2D* textureTorchMask() const { return textureTorchMask_.get(); }
    // Null without a flashlight.
    const TorchBuffers* torchMemory() const { return torchMemory_.get(); }
    // The light's centre in screen points, the picture's scroll and the crate state.
    CGPoint torchCenter() const { return torch_.center; }
    float torchScroll() const { return torch_.scroll; }
    int torchCrateState() const { return torch_.crateState; }
    float torchFlicker() const { return torch_.flicker; }
    // The alpha byte of the lit pass.
    uint8_t torchFlickerAlpha() const;
    bool torchPart1Visible() const { return torch_.part1Visible; }
    bool torchPart2Visible() const { return torch_.part2Visible; }

private:
    struct TorchState {
        CGPoint center{};
        float scroll = 0;
        int crateState = 0;
        float flickerClock = 0;
        float flicker = 1.0f;
        bool part1Visible = true;
        bool part2Visible = true;
    };

    void releaseTorch();
    // Moves the camera by `offset` and takes the picture's scroll from it.
    void torchMoveCamera(TEScene& scene, CGPoint offset);

    CGPoint meshRainTranslate1_{};
    CGPoint meshRainTranslate2_{};
    CGPoint meshRainOriginSaved_;
    CGPoint meshDustTranslate_{};

    unsigned torchScene_ = kTorchNone;
    Ref<Texture2D> textureTorchPart1Dark_;
    Ref<Texture2D> textureTorchPart1Light_;
    Ref<Texture2D> textureTorchPart2Dark_;
    Ref<Texture2D> textureTorchPart2Light_;
    Ref<Texture2D> textureTorchMask_;
    std::unique_ptr<TorchBuffers> torchMemory_;
    TorchState torch_;
};
