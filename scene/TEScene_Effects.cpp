// The scene's own effects: rain, dust and the flashlight of "VuzirerCrates".
// The scene calls these steps from its frame, drawing, refresh and touch
// handling. So far they hold the flashlight's state, its switch, its light
// hit and its drags; the drawing of all three effects, the rain and dust
// steps and the flashlight's pictures and buffers are still to come (marked
// below).

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEScene.h"

namespace {

// Only the current scene has a flashlight: its state is the program's.
struct TorchState {
    CGPoint center{};  // screen points
    float scroll = 0;  // horizontal scroll of the pictures
    int crateState = 0;
    float flickerClock = 0;
    float flicker = 1.0f;
    bool part1Visible = true;
    bool part2Visible = true;
};
TorchState gTorch;

constexpr float kLightRadius = 100;    // half the light's diameter
constexpr float kCenterMargin = 65;    // half the centre margin

float screenWidth() { return GameEngine::screenWidth(); }
float screenHeight() { return GameEngine::screenHeight(); }

}  // namespace

// To come with the effects: the rain's parallax and scroll.
void TEScene::updateRain() {}
// To come with the effects: the two rain layers.
void TEScene::renderRain() {}
// To come with the effects: the dust drift.
void TEScene::updateDust() {}
// To come with the effects: the dust under its mask.
void TEScene::renderDust() {}

void TEScene::loadTorch(std::string_view name) {
    gTorch = TorchState{};
    gTorch.center = {screenWidth() / 2, screenHeight() / 2};
    gTorch.crateState = variableValueInteger("vuzirercratestate");
    torchScene_ = 1;
    // To come with the effects: the "FlashLight" archive's five pictures, the
    // buffer block, the first rebuild, the scene's own layers hidden and the
    // load-time log line.
}

void TEScene::torchRefreshFromVariables() { torchScene_ = variableValueInteger("flashlightswitchedon") == 1 ? 2 : 1; }

void TEScene::updateTorch() {
    gTorch.flickerClock += GameEngine::deltaTime();
    gTorch.flicker = 0.9f + 0.05f * (std::sin(30.0f * gTorch.flickerClock) + 1.0f);
    int state = variableValueInteger("vuzirercratestate");
    if (state != gTorch.crateState) {
        gTorch.crateState = state;
        updateTorchBufferObject();
    }
}

// To come with the effects: the dark and lit passes.
void TEScene::renderTorch() {}

void TEScene::torchPreZoneUnderLocation(CGPoint p) {
    const char* value = touchTorchLight(p) ? "1" : "0";
    if (variableValueString("touchflashlight") != value) setVariable("touchflashlight", std::string(value));
}

bool TEScene::touchTorchLight(CGPoint p) const {
    if (torchScene_ != 2) return false;
    float dx = gTorch.center.x - p.x, dy = gTorch.center.y - p.y;
    return dx * dx + dy * dy <= kLightRadius * kLightRadius;
}

void TEScene::torchMove(CGPoint offset, Touch* touch, bool refresh) {
    GameEngine* engine = GameEngine::instance();
    if (touch && engine && touchTorchLight(engine->previousLocationInGLView(touch))) {
        gTorch.center.x += offset.x;
        gTorch.center.y += offset.y;
    } else if (TEAnchor* camera = anchor()) {
        camera->translate(offset);
        gTorch.scroll = -camera->position().x;
    }
    if (refresh) updateTorchBufferObject();
}

// To come with the effects: one finger on the light, the other on the picture.
void TEScene::torchMultiTouch1(Touch*, Touch*) {}

void TEScene::updateTorchBufferObject() {
    const float w = screenWidth(), h = screenHeight();
    gTorch.center.x = std::clamp(gTorch.center.x, kCenterMargin, std::max(kCenterMargin, w - kCenterMargin));
    gTorch.center.y = std::clamp(gTorch.center.y, kCenterMargin, std::max(kCenterMargin, h - kCenterMargin));
    TEAnchor* camera = anchor();
    const float sceneWidth = camera ? camera->size().width : 0;
    gTorch.scroll = std::clamp(gTorch.scroll, 0.0f, std::max(0.0f, sceneWidth - w));
    gTorch.crateState = std::clamp(gTorch.crateState, 0, 2);
    // To come with the effects: the two quads' vertices and coordinates.
}
