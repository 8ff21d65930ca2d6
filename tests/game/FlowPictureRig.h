#pragma once
// Pictures of the flow controller's frame: a scene and batch nodes built in
// code from coloured rectangles, a palette of colours that a 565 snapshot
// keeps recognisable, the presented frame read by drawing-space point, and a
// target that notes when its completions run.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Object.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/scene/MeshFixtures.h"

namespace picture_test {

// The glass rig drawing its frames over the whole offscreen framebuffer
// (a surfaceless context starts with an empty viewport).
class PictureRig : public glass_test::GlassRig {
public:
    explicit PictureRig(OffscreenFramebuffer* fb, glass_test::Mask mask = glass_test::Mask::NoFile)
        : GlassRig(false, mask, fb) {
        renderer->viewportRestore();
    }
};

struct Box {
    int x0, y0, x1, y1;
};

// One rectangle of one texture as a started mesh node.
inline Ref<TERenderNode> meshNode(Texture2D* texture, Box b) {
    Ref<TERenderMesh> node = mesh_test::decode<TERenderMesh>(mesh_test::record("TERenderMesh").get());
    node->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(texture, b.x0, b.y0, b.x1, b.y1))});
    node->start();
    return node;
}

// A scene whose root draws the rectangles in order.
inline Ref<TEScene> sceneOf(const std::vector<std::pair<Texture2D*, Box>>& parts) {
    auto rootRecord = mesh_test::record("TERenderNode");
    for (size_t i = 0; i < parts.size(); ++i)
        rootRecord->arrays["RenderNodeChilds"].push_back(mesh_test::record("TERenderMesh"));
    auto sceneRecord = mesh_test::record("TEScene");
    sceneRecord->objects["SceneRootNode"] = rootRecord;
    Ref<TEScene> scene = mesh_test::decode<TEScene>(sceneRecord.get());
    TERenderNode* root = scene->rootNode();
    for (size_t i = 0; i < parts.size(); ++i) {
        const Box& b = parts[i].second;
        auto* node = static_cast<TERenderMesh*>(root->childs()[i].get());
        node->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(parts[i].first, b.x0, b.y0, b.x1, b.y1))});
    }
    root->start();
    return scene;
}

struct Colour {
    int r, g, b;
    friend bool operator==(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};

inline std::ostream& operator<<(std::ostream& os, Colour c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The presented frame at a drawing-space point of the landscape-right device.
inline Colour colourAt(const std::vector<uint8_t>& frame, int x, int y) {
    Rgba p = pixelAtInterface(frame, x, y);
    return {p.r, p.g, p.b};
}

// Equal within what a trip through RGB 565 changes.
inline bool near565(Colour a, Colour b, int tolerance = 10) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A completion target that writes "<name>@<frame>" into a log.
class Probe : public Object {
public:
    explicit Probe(std::vector<std::string>& log) : log_(&log) {}
    void first() { note("first"); }
    void second() { note("second"); }
    void third() { note("third"); }
    // Runs `then` once, inside the completion.
    void chained() {
        note("chained");
        if (then) std::exchange(then, nullptr)(*this);
    }
    void (*then)(Probe&) = nullptr;

private:
    void note(const char* name) {
        log_->push_back(std::string(name) + "@" + std::to_string(GameEngine::frameNumber()));
    }
    std::vector<std::string>* log_;
};

}  // namespace picture_test
