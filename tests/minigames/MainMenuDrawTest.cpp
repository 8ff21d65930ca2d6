// What the main menu draws, read from the GL calls of one frame: the street
// and the option texts in the menu camera's perspective between the road and
// the lamp, the rain, Varer and the car.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/GLRecorder.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "tests/minigames/MainMenuRig.h"

using namespace menu_test;

namespace {

GLuint textureOf(const TERenderMesh* mesh) {
    const TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    const TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
    return split && split->texture() ? split->texture()->name() : 0;
}

// The index of the first call binding `name` at or after `from`; -1 for none.
int bindIndex(const std::vector<std::string>& calls, GLuint name, int from = 0) {
    const std::string line = "glBindTexture(GL_TEXTURE_2D, " + std::to_string(name) + ")";
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
        if (calls[static_cast<size_t>(i)] == line) return i;
    return -1;
}

TEST(MainMenuDraw, TheOptionsLieBetweenTheRoadAndTheLampInThePerspectivePass) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    rig.frame();
    MiniGameMainMenu* m = rig.mainMenu();
    // Drawn by the menu, no longer by the scene.
    EXPECT_EQ(rig.menu().scene()->rootNode()->firstChildNamed("Street"), nullptr);
    ASSERT_NE(m->nodeStreet(), nullptr);
    GLRecorder recorder(GLRecorder::Mode::Forward);
    rig.frame();
    const std::vector<std::string>& calls = recorder.calls();

    const int street = bindIndex(calls, textureOf(m->nodeStreet()));
    ASSERT_GE(street, 0);
    const int text = bindIndex(calls, rig.renderer->tileStringEngine()->texture(), street);
    ASSERT_GT(text, street) << "the texts after the road";
    // The camera's matrices are loaded for them.
    int loads = 0;
    for (int i = street; i < text; ++i) loads += calls[static_cast<size_t>(i)].rfind("glLoadMatrixf", 0) == 0;
    EXPECT_GE(loads, 2);
    // Then the lamp's light, its shadow, the lamp, the rain on the ground,
    // Varer's shadow and body, the car and the falling rain.
    int previous = text;
    const std::array<TERenderMesh*, 9> meshes = m->streetMeshes();
    for (size_t i = 1; i < meshes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(meshes[i], nullptr);
        ASSERT_NE(textureOf(meshes[i]), 0u);
        const int at = bindIndex(calls, textureOf(meshes[i]), previous);
        EXPECT_GT(at, previous);
        previous = at;
    }
}

TEST(MainMenuDraw, TheNoticeHidesTheStreetAndTheMenuDrawsNoTextOfItsOwn) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    ASSERT_EQ(m->state(), MiniGameMainMenu::kStateHeadphones);
    GLRecorder recorder(GLRecorder::Mode::Forward);
    rig.frame();
    EXPECT_EQ(bindIndex(recorder.calls(), textureOf(m->nodeStreet())), -1);
    EXPECT_FALSE(rig.menu().renderingMainMenuString()) << "the notice's text goes through the usual pass";
}

}  // namespace
