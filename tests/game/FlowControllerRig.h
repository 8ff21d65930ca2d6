#pragma once
// The game's flow controller on an engine with the fixed-step clock, its
// screens made by the recording doubles, GL going to a recorder, and a bundle
// that may hold an "Interface" archive (a few meshes, among them the atlas
// mesh "SceneFilter"), the misc-actions scene "Misc" and a plain scene "Room".

#include <memory>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "scene/SceneArchive.h"
#include "tests/game/GameDoubles.h"
#include "tests/game/MagGlassRig.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneArchiveFixtures.h"
#include "tests/support/TempDir.h"

namespace flow_test {

using mesh_test::record;

// An A8 texture record of the given size.
inline Ref<mesh_test::Record> alphaTexture(int width, int height) {
    std::vector<uint8_t> alpha(static_cast<size_t>(width * height), 255);
    auto texture = record("Texture2D");
    texture->ints["TextureFormat"] = Texture2D::kFormatA8;
    texture->datas["TextureBufferAlphaData"] = Data(alpha.data(), alpha.size());
    texture->ints["TextureBufferAlphaDataSize"] = static_cast<int64_t>(alpha.size());
    texture->ints["TextureSizeWidth"] = width;
    texture->ints["TextureSizeHeight"] = height;
    return texture;
}

// A mesh node showing one quad of the texture (a new one of the given size
// when none is given).
inline Ref<mesh_test::Record> meshNode(const std::string& name, int width, int height,
                                       Ref<mesh_test::Record> texture = {}) {
    if (!texture) texture = alphaTexture(width, height);
    auto split = record("TEMeshSplit");
    split->objects["MeshSplitTexture"] = texture;
    split->datas["MeshSplitBufferData"] = mesh_test::vertexData(mesh_test::quad(0, 0, width, height));
    split->datas["MeshSplitIndicesData"] = mesh_test::indexData(mesh_test::quadIndices(1));
    split->ints["MeshSplitPrimitiveCount"] = 6;
    auto mesh = record("TEMesh");
    mesh->objects["MeshMeshSplit1"] = split;
    auto node = record("TERenderMesh");
    node->strings["RenderNodeName"] = name;
    node->arrays["RenderNodeChilds"] = {};
    node->arrays["RenderMeshArrayOfMesh"] = {mesh};
    return node;
}

// The atlas is the 32 x 16 texture: a "SceneFilter" one level deeper, a
// mesh of another name and a second "SceneFilter" are there to be passed over.
inline Data interfaceArchive() {
    auto panel = record("TERenderNode");
    panel->strings["RenderNodeName"] = "Panel";
    panel->arrays["RenderNodeChilds"] = {meshNode("SceneFilter", 8, 8)};
    auto root = record("TERenderNode");
    root->strings["RenderNodeName"] = "Interface";
    root->arrays["RenderNodeChilds"] = {panel, meshNode("Other", 16, 16), meshNode("SceneFilter", 32, 16),
                                        meshNode("SceneFilter", 64, 16)};
    return *KeyedArchiver::archivedDataWithRootObject(root.get());
}

inline scene_test::SceneSpec miscSpec() {
    scene_test::SceneSpec spec;
    scene_test::ZoneSpec menu;
    menu.ident = "MENU";
    menu.points = scene_test::rect(0, 0, 10, 10);
    menu.script = true;
    spec.zones = {menu};
    return spec;
}

// Full: the archives above; Empty: none of them; Damaged: "Interface" holds
// no archive and "Misc" is cut short; Demo: the compiled demo content.
enum class Content { Full, Empty, Damaged, Demo };

class FlowBundle {
public:
    explicit FlowBundle(Content content) {
        saved_ = platformSettings().bundlePath;
        if (content == Content::Demo) {
            platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
            return;
        }
        if (content == Content::Damaged) {
            dir_.write("Interface.dat", scene_test::gameDataFile(Data("not an archive", 14)));
            const std::string misc = scene_test::gameDataFile(scene_test::sceneArchive(miscSpec()));
            dir_.write("Misc.dat", misc.substr(0, misc.size() / 2));
        }
        if (content == Content::Full) {
            dir_.write("Interface.dat", scene_test::gameDataFile(interfaceArchive()));
            const scene_test::SceneSpec misc = miscSpec();
            dir_.write("Misc.dat", scene_test::gameDataFile(scene_test::sceneArchive(misc)));
            dir_.write("Misc-French.dat", scene_test::zoneNames(misc, {}));
            dir_.write("Room.dat", scene_test::gameDataFile(scene_test::sceneArchive({})));
        }
        platformSettings().bundlePath = dir_.path();
    }
    ~FlowBundle() { platformSettings().bundlePath = saved_; }

private:
    TempDir dir_;
    std::string saved_;
};

class FlowRig {
public:
    explicit FlowRig(Content content = Content::Full, bool withFactory = true) : bundle_(content) {
        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        std::shared_ptr<GameObjectFactory> made = withFactory ? factory : nullptr;
        engine = std::make_unique<GameEngine>([made] { return Ref<FlowController>(makeRef<GameEngine_Menu>(made)); });
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
    }
    ~FlowRig() {
        engine.reset();
        renderer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        Utility::OS_resetForTesting();
    }

    GameEngine_Menu& menu() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }

    // The plain scene "Room" shown, with a puzzle double bound to it and,
    // when asked, a tutorial script double; the log starts empty.
    void showRoom(bool withScript = true) {
        menu().setScene(TEScene::sceneNamed("Room"));
        menu().setSceneMiniGame(factory->makeMiniGame("MiniGameCashMachine"));
        if (withScript) menu().setSceneMiniScript(factory->makeMiniScript("MiniScriptTutorial"));
        calls.clear();
    }

    // Enters the mode; whatever the snapshot drew on the way is forgotten.
    void enter(int mode) {
        menu().setRenderMode(mode);
        calls.clear();
        gl.clear();
    }

    GLRecorder gl;
    ManualClock clock{100.0};
    game_test::CallLog calls;
    std::shared_ptr<game_test::DoubleFactory> factory = std::make_shared<game_test::DoubleFactory>(calls);
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;

private:
    FlowBundle bundle_;
};

}  // namespace flow_test
