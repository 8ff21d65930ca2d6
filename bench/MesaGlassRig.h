#pragma once
// The flow controller drawing a small lit scene into an offscreen Mesa
// framebuffer, for the benchmarks that time whole frames on real GL. `rig`
// stays null when no offscreen context opens; the benchmark then skips.

#include <memory>
#include <optional>

#include "tests/game/MagGlassRig.h"

struct MesaGlassRig {
    std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<glass_test::GlassRig> rig;

    // `beforeViewport` runs once the scene is given, before the viewport is
    // restored (the glass's own set-up belongs there).
    template <typename Setup>
    explicit MesaGlassRig(Setup beforeViewport) {
        if (!context) return;
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        if (!fb) return;
        rig = std::make_unique<glass_test::GlassRig>(false, glass_test::Mask::Disc, &*fb);
        rig->view->keepFrames = false;
        rig->giveScene(3);
        beforeViewport(*rig);
        // The surfaceless context starts with an empty viewport.
        rig->renderer->viewportRestore();
    }
    MesaGlassRig() : MesaGlassRig([](glass_test::GlassRig&) {}) {}
    ~MesaGlassRig() {
        rig.reset();
        fb.reset();
    }
    MesaGlassRig(const MesaGlassRig&) = delete;
    MesaGlassRig& operator=(const MesaGlassRig&) = delete;
};
