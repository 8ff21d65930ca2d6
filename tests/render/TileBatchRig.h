#pragma once
// An engine with its renderer on the real offscreen context, for batch
// pictures checked by their pixels, and ink boxes over those pictures.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RenderFixtures.h"
#include "engine/GameEngine.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "tests/support/GlContext.h"

class PixelRig {
public:
    PixelRig() {
        if (!glTestContext()) return;
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        if (!framebuffer) return;
        drainGlErrors();
        Clock::setSource(&clock);
        RunLoop::main().reset();
        engine = std::make_unique<GameEngine>();
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        renderer->viewportRestore();
        Texture2D::resetTextureUploaded();
    }
    ~PixelRig() {
        engine.reset();
        renderer.reset();
        framebuffer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
    }
    bool ready() const { return engine != nullptr; }

    TileViewEngine& views() { return *renderer->tileViewEngine(); }
    TileStringEngine& strings() { return *renderer->tileStringEngine(); }

    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        engine->update();
    }
    // The interface layer over a grey level, read back.
    std::vector<uint8_t> draw(float grey = 0) {
        gl::ClearColor(grey, grey, grey, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        views().render();
        strings().render();
        return framebuffer->readPixels();
    }

    ManualClock clock{1000.0};
    std::optional<OffscreenFramebuffer> framebuffer;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
};

// The interface-space box (inclusive) of the pixels that pass `test` inside
// the given interface rectangle; empty when none do.
struct InkBox {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1, count = 0;
    bool empty() const { return count == 0; }
};

inline InkBox inkBox(const std::vector<uint8_t>& frame, const std::function<bool(Rgba)>& test, int x0 = 0,
                     int y0 = 0, int x1 = 480, int y1 = 320) {
    InkBox box;
    for (int y = std::max(y0, 0); y < std::min(y1, 320); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, 480); ++x)
            if (test(pixelAtInterface(frame, x, y))) {
                box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
                ++box.count;
            }
    return box;
}

inline bool bright(Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; }
inline bool dark(Rgba p) { return p.r < 60 && p.g < 60 && p.b < 60; }
inline bool lit(Rgba p) { return p.r > 40 || p.g > 40 || p.b > 40; }
