#pragma once
// The demo flow drawing into an offscreen Mesa framebuffer, its GL calls
// counted on the way; saved files go to a folder of the run's own. `rig`
// stays null when no offscreen context opens.

#include <memory>
#include <optional>
#include <string>

#include "bench/DemoFlowRig.h"
#include "platform/EglOffscreen.h"
#include "tests/game/MagGlassRig.h"
#include "tests/support/TempDir.h"

struct MesaFlow {
    TempDir documents;
    std::string savedDocuments = platformSettings().documentsPath;
    std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<DemoFlowRig> rig;

    MesaFlow() {
        platformSettings().documentsPath = documents.path();
        if (!context) return;
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, GL_DEPTH_COMPONENT16_OES);
        if (!fb) return;
        rig = std::make_unique<DemoFlowRig>(GLRecorder::Mode::Forward, GLRecorder::Record::Counts);
        auto view = makeRef<glass_test::PresentingView>(&*fb);
        // Each frame is finished, not read back.
        view->keepFrames = false;
        rig->engine->setGlView(view);
        // The surfaceless context starts with an empty viewport.
        rig->renderer->viewportRestore();
    }
    ~MesaFlow() {
        rig.reset();
        fb.reset();
        platformSettings().documentsPath = savedDocuments;
    }
    MesaFlow(const MesaFlow&) = delete;
    MesaFlow& operator=(const MesaFlow&) = delete;
};
