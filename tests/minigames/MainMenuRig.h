/*
 * Writes a small game bundle into a temporary directory, launches the engine on it and lets a test
 * drive the menu frame by frame. A BundleSpec passes through writeBundle, which uses sceneWith for
 * the scene archives, and the rig's constructor then starts the engine with a MenuFactory that
 * supplies the alert and the menu. After that the test alternates simulated touches with frames
 * and reads the result through the accessors. The rig swaps process-wide settings, the clock
 * source and the run loop's state for its own lifetime, so two rigs must not overlap. A test
 * checks ready() first and usually calls skipToMenu() before it touches an option.
 */
#pragma once
// The main menu on the real flow controller, with the real alert, on the
// fixed-step clock and a real offscreen GL context (the menu reads its
// camera's matrices back from GL). The bundle is written in the test from a
// short description: the tall street with its seven meshes, the scroll scene
// with "CityFront" and a parallax layer, the rain, the title, the headphones
// notice and the menu texts of "Misc", in one or two languages.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "game/GameEngine_Menu.h"
#include "game/GameObjectFactory.h"
#include "interface/InterfaceAlertView.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/GL.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"
#include "tests/engine/GameEngineTestRig.h"
#include "tests/game/FlowControllerRig.h"
#include "tests/game/LookupRig.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace menu_test {

using scene_test::Archived;
using scene_test::ArchiveBuilder;

// A flag's stand-in art: a mesh with a 40 x 30 anchor.
inline Ref<TERenderMesh> flagMesh() {
    auto mesh = makeRef<TERenderMesh>();
    mesh->setAnchor(makeRef<TEAnchor>());
    mesh->anchor()->setSize({40, 30});
    return mesh;
}

// Only the alert and the main menu: every other screen is absent.
class MenuFactory : public GameObjectFactory {
public:
    // Both flags have to be set before the engine asks for its screens, because makeAlertView and
    // makeMiniGame read them at the time of the call. With both set, the demo's flags are handed
    // over after the plain 40 x 30 ones.
    bool flagArt = false;
    bool demoFlagArt = false;
    Ref<AlertView> makeAlertView(TERenderNode* root) override {
        // The tree is dropped after the screens took their nodes: keep it
        // for the flags.
        if (demoFlagArt) interfaceRoot = Ref<TERenderNode>(root);
        return makeRef<InterfaceAlertView>(root);
    }
    Ref<GameOverScreen> makeGameOver() override { return nullptr; }
    Ref<FingerCursor> makeFinger(TERenderNode*) override { return nullptr; }
    Ref<ChoiceDialog> makeDialog() override { return nullptr; }
    Ref<Cellphone> makeCellphone() override { return nullptr; }
    Ref<CrowbarInteraction> makeCrowbar() override { return nullptr; }
    Ref<PullDownMenu> makeMenu(TERenderNode*) override { return nullptr; }
    Ref<MiniGame> makeMiniGame(std::string_view className) override {
        // The class name is compared exactly. Another name gets null, just as the screens above
        // do, so a scene that wants a different minigame runs without one.
        if (className == "MiniGameMainMenu") {
            auto menu = makeRef<MiniGameMainMenu>();
            if (flagArt) menu->setFlagNodes(flagMesh(), flagMesh(), flagMesh());
            // interfaceRoot is filled in makeAlertView, so the alert has to be made before the
            // menu. If it was not, the demo flags are left out without an error.
            if (demoFlagArt && interfaceRoot)
                menu->setFlagNodes(interfaceMesh("FlagFrench"), interfaceMesh("FlagEnglish"),
                                   interfaceMesh("FlagHighlight"));
            return menu;
        }
        return nullptr;
    }
    Ref<MiniScript> makeMiniScript(std::string_view) override { return nullptr; }

private:
    Ref<TERenderMesh> interfaceMesh(std::string_view name) const {
        // The cast yields null both for a name that is not found and for a node that is not a
        // mesh. interfaceRoot is dereferenced unchecked, so the caller tests it first.
        return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(interfaceRoot->firstChildMeshNamed(name)));
    }
    Ref<TERenderNode> interfaceRoot;
};

// One direct child of a scene's root. The defaults describe a full-screen mesh at depth 1 that
// moves with the camera, so {"Title"} alone is a complete layer.
struct Layer {
    std::string name;
    int depth = 1;
    float ratio = 1;
    CGSize size{480, 320};
    bool mesh = true;
};

// A scene whose root (the camera) is `size`, with the given direct children;
// each mesh shows one 8 x 8 quad of a texture of its own.
inline Data sceneWith(CGSize size, const std::vector<Layer>& layers) {
    ArchiveBuilder b;
    // Owns the frame records until the archive is written at the end. The nodes hold plain
    // pointers to them, and without this list each frame would die with its loop pass.
    std::vector<Ref<mesh_test::Record>> frames;
    Archived& scene = b.make("TEScene");
    Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("Root"));
    Archived& camera = b.make("TEAnchor")
                           .set("AnchorDepth", 1)
                           .set("AnchorDepthRatio", 1.0f)
                           .set("AnchorSizeW", size.width)
                           .set("AnchorSizeH", size.height)
                           .set("AnchorScaleX", 1.0f)
                           .set("AnchorScaleY", 1.0f);
    root.set("RenderNodeAnchor", &camera);
    Archived::Objects childs;
    for (const Layer& l : layers) {
        // The layer's anchor names the camera's anchor as its reference, so the same camera object
        // has to be shared by the whole scene and not made anew for each layer.
        Archived& a = b.make("TEAnchor")
                          .set("AnchorDepth", l.depth)
                          .set("AnchorDepthRatio", l.ratio)
                          .set("AnchorSizeW", l.size.width)
                          .set("AnchorSizeH", l.size.height)
                          .set("AnchorScaleX", 1.0f)
                          .set("AnchorScaleY", 1.0f)
                          .set("AnchorReferenceAnchor", static_cast<const Object*>(&camera));
        Archived& node = b.make(l.mesh ? "TERenderMesh" : "TERenderNode")
                             .set("RenderNodeName", l.name)
                             .set("RenderNodeAnchor", &a);
        if (l.mesh) {
            // meshNode makes a whole node, but just its first frame is wanted here: the node
            // itself is built by the ArchiveBuilder, which gives it the layer's own anchor. A
            // layer without a mesh becomes a bare TERenderNode, still found by name.
            Ref<mesh_test::Record> drawn = flow_test::meshNode(l.name, 8, 8);
            frames.push_back(refCast<mesh_test::Record>(drawn->arrays["RenderMeshArrayOfMesh"].front()));
            node.set("RenderMeshArrayOfMesh", Archived::Objects{frames.back().get()});
        }
        childs.push_back(&node);
    }
    root.set("RenderNodeChilds", childs);
    scene.set("SceneRootNode", &root);
    scene.set("SceneZones", Archived::Objects{}).set("SceneExitHotspots", Archived::Objects{});
    return ArchiveBuilder::archive(scene);
}

// Shared by the bundle writer and the tests, so that both speak of the same seven meshes in the
// same order.
inline const std::vector<std::string>& streetMeshNames() {
    static const std::vector<std::string> names = {"Street",     "StreetlightLight", "StreetlightShadow", "Streetlight",
                                                   "VarerShadow", "VarerBody",        "Car"};
    return names;
}

// The defaults give a complete bundle in French for a landscape-right device. A test changes just
// the fields it is about, for instance texts = false for a menu without its lines.
struct BundleSpec {
    std::vector<std::string> languages{"French"};
    float streetHeight = 1024;
    bool archives = true;  // scroll, rain, title and headphones
    bool texts = true;     // the menu texts of "Misc"
    bool landscapeLeft = false;
    bool flagArt = false;  // the menu is lent flag meshes 40 x 30
    // The menu is lent the demo's flags, from its compiled "Interface"
    // archive (written into the bundle; false when not built).
    bool demoFlagArt = false;
};

// Expects an existing directory. The street scene and the "Misc" files are written for every spec,
// while the other scenes depend on spec.archives.
inline void writeBundle(const TempDir& dir, const BundleSpec& spec) {
    dir.write("Info.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>UIInterfaceOrientation</key><string>") +
                                (spec.landscapeLeft ? "UIInterfaceOrientationLandscapeLeft"
                                                    : "UIInterfaceOrientationLandscapeRight") +
                                "</string></dict></plist>");
    // The language folders stay empty. The texts themselves go into the Misc-<language>.dat files
    // at the end.
    for (const std::string& l : spec.languages) std::filesystem::create_directories(dir.file(l + ".lproj"));

    std::vector<Layer> street;
    // streetHeight changes the camera's size alone; the meshes stay 480 x 320. "Sky" is added
    // separately because it is a node without a mesh.
    for (const std::string& n : streetMeshNames()) street.push_back({n, 2, 1, {480, 320}});
    street.push_back({"Sky", 2, 1, {480, 320}, false});
    dir.write("MainMenuStreet.dat", scene_test::gameDataFile(sceneWith({480, spec.streetHeight}, street)));

    if (spec.archives) {
        dir.write("MainMenuScroll.dat",
                  scene_test::gameDataFile(sceneWith({480, 1024}, {{"CityFront", 3, 0.5f, {480, 1024}},
                                                                   {"Far", 2, 0.25f, {480, 600}},
                                                                   {"Near", 1, 1, {480, 320}}})));
        dir.write("MainMenuRain.dat",
                  scene_test::gameDataFile(sceneWith({480, 320}, {{"RainGround"}, {"RainFalling"}})));
        dir.write("MainMenuTitle.dat", scene_test::gameDataFile(sceneWith({480, 320}, {{"Title"}})));
        auto root = mesh_test::record("TERenderNode");
        root->strings["RenderNodeName"] = "ScreenHeadphones";
        root->arrays["RenderNodeChilds"] = {flow_test::meshNode("Headphones", 16, 16)};
        dir.write("ScreenHeadphones.dat",
                  scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
    }

    // "Misc": the menu texts, keyed as the menu asks for them.
    std::vector<std::string> keys(MiniGameMainMenu::kOptionKeys.begin(), MiniGameMainMenu::kOptionKeys.end());
    // The option keys come first, so option i is action "A" + i, and the four other texts follow
    // them. The actions and the language tables below are both numbered from this list; a key
    // added in one place only would shift the texts against their actions.
    keys.push_back("MainMenuHeadphones");
    keys.push_back("AlertNewGameConfirm");
    keys.push_back("SlotEmpty");
    keys.push_back("AlertLoadGameConfirm");
    std::vector<scene_test::ActionSpec> actions;
    for (size_t i = 0; i < keys.size(); ++i)
        actions.push_back(lookup_test::keyed("A" + std::to_string(i), keys[i], true));
    scene_test::SceneSpec misc;
    misc.zones = {lookup_test::lookupZone("MENU", actions)};
    dir.write("Misc.dat", scene_test::gameDataFile(scene_test::sceneArchive(misc)));
    for (const std::string& language : spec.languages) {
        PlistDict table;
        table.set("MENU_ZoneName", "MENU");
        // Without texts the table is still written, with the zone name alone. With them each line
        // is the language, a space and the key: "SlotEmpty" in French reads "French SlotEmpty",
        // which lets a test see both the key and the language that were used.
        if (spec.texts)
            for (size_t i = 0; i < keys.size(); ++i)
                table.set(lookup_test::lineKey("MENU", "A" + std::to_string(i)), language + " " + keys[i]);
        dir.write("Misc-" + language + ".dat",
                  scene_test::gameDataFile(Data(*PlistValue(std::move(table)).toBinary())));
    }
}

class MainMenuRig {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    // Call ready() before use: false without a GL context (the test then
    // skips or fails as the environment asks).
    explicit MainMenuRig(BundleSpec spec = {}, std::optional<std::string> savedLocale = std::nullopt)
        : spec_(std::move(spec)) {
        // The early returns here come before any process-wide state is changed. ready_ then stays
        // false and the destructor has nothing to restore.
        if (!glTestContext()) return;
        framebuffer_ = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        if (!framebuffer_) return;
        drainGlErrors();
        gl::Viewport(0, 0, 320, 480);
        writeBundle(bundle, spec_);
        if (spec_.demoFlagArt) {
            // The error code keeps a missing file from throwing. A failed copy shows in demoArt()
            // alone, so a test of the demo flags has to ask for it.
            std::error_code ec;
            std::filesystem::copy_file(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/Interface.dat",
                                       bundle.file("Interface.dat"), ec);
            demoArt_ = !ec;
        }
        // The old paths are saved before they are replaced, and the new ones must stand before the
        // engine is made, so that what it reads and writes lands in the two temporary directories.
        savedBundle_ = platformSettings().bundlePath;
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().bundlePath = bundle.path();
        platformSettings().documentsPath = documents.path();
        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        MiniGameMainMenu::resetIntroForTesting();
        auto factory = std::make_shared<MenuFactory>();
        factory->flagArt = spec_.flagArt;
        factory->demoFlagArt = spec_.demoFlagArt;
        // The lambda holds the factory by shared_ptr, so the factory outlives this constructor for
        // as long as the engine keeps the lambda.
        engine = std::make_unique<GameEngine>(
            [factory] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        sound = makeRef<RecordingSound>(log);
        engine->setSoundEngine(sound);
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        gl::Viewport(0, 0, 320, 480);
        // The locale goes into the settings file after documentsPath is switched and before the
        // launch, so it is already there when the engine starts, as from an earlier session.
        if (savedLocale) {
            PlistDict settings;
            settings.set("locale", *savedLocale);
            engine->writePropertyList(PlistValue(std::move(settings)), "settings");
        }
        event = makeRef<Event>();
        // What the launch prints to stderr is collected and dropped. googletest allows one stderr
        // capture at a time, so a test cannot hold its own while it constructs a rig.
        testing::internal::CaptureStderr();
        engine->applicationDidFinishLaunching();
        menu().startGameScene(GameEngine_Menu::sceneMainMenu());
        testing::internal::GetCapturedStderr();
        ready_ = true;
    }
    // The engine goes first, while the renderer, the GL framebuffer, the manual clock and the
    // temporary paths still exist. Left to member order, framebuffer_ would be destroyed before
    // both engine and renderer. The clock source is cleared here because it points at a member of
    // this object.
    ~MainMenuRig() {
        if (!ready_) return;
        engine.reset();
        renderer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        Utility::OS_resetForTesting();
        platformSettings().bundlePath = savedBundle_;
        platformSettings().documentsPath = savedDocuments_;
        MiniGameMainMenu::resetIntroForTesting();
    }
    bool ready() const { return ready_; }
    // The demo's interface archive was found (BundleSpec::demoFlagArt).
    bool demoArt() const { return demoArt_; }
    // The frame drawn last, portrait rows bottom-up.
    std::vector<uint8_t> pixels() const { return framebuffer_->readPixels(); }

    GameEngine_Menu& menu() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }
    // Null while no minigame is present or a different one is shown, so code that runs during a
    // scene change has to test it. The static casts beside it rely on the types this rig's own
    // factories create.
    MiniGameMainMenu* mainMenu() const { return dynamic_cast<MiniGameMainMenu*>(menu().sceneMiniGame()); }
    InterfaceAlertView* alert() const { return static_cast<InterfaceAlertView*>(menu().interfaceAlertView()); }
    int input() const { return engine->userInteraction(); }

    void frame() {
        // The clock moves before the update, so the update already sees the new time. Since 25
        // frames are about 0.417 s, a test that runs 25 of them is just past a 0.4 s mark.
        clock.advance(kFrame);
        engine->update();
        ++frames_;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until `done` holds: how many, or -1 after `limit`.
    int framesUntil(const std::function<bool()>& done, int limit = 4000) {
        // The condition is tested after a frame, never before the first one. If it holds already,
        // one frame still runs and the result is 1, so success is always above 0 and a test can
        // assert that.
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (done()) return i;
        }
        return -1;
    }
    // Through the scene change that shows the menu, to its sceneDidShow.
    int untilShown() {
        return framesUntil([&] { return !menu().sceneChangeRunning(); });
    }
    int framesRun() const { return frames_; }

    // The interface sounds played since the last call.
    std::vector<int> sounds() {
        // soundsSeen_ marks how far the list was read, and the list itself is not cleared. The
        // first call therefore also returns what was played during the launch; call it once and
        // ignore the result to start afresh.
        std::vector<int> out(sound->played.begin() + static_cast<long>(soundsSeen_), sound->played.end());
        soundsSeen_ = sound->played.size();
        return out;
    }

    // Touches in drawing-space points (origin lower left) of the landscape-right device.
    CGPoint portrait(CGPoint p) const {
        // Landscape left is the same picture turned by 180 degrees, so both axes are mirrored
        // before they are swapped. On a 480 x 320 screen (100, 50) becomes (50, 100) for landscape
        // right and (270, 380) for landscape left.
        if (engine->isOrientationLandscapeLeft())
            p = {GameEngine::screenWidth() - p.x, GameEngine::screenHeight() - p.y};
        return {p.y, p.x};
    }
    Ref<Touch> down(CGPoint p, int taps = 1) {
        auto t = makeRef<Touch>(portrait(p), clock.now(), taps);
        // The touch joins onScreen_ before delivery, so the event lists every finger that is down
        // while the call passes only the new one. Keep the returned touch: move, up and cancel
        // need it.
        onScreen_.push_back(t);
        event->setAllTouches(onScreen_);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo(portrait(p), clock.now());
        event->setAllTouches(onScreen_);
        engine->touchesMoved({t}, event.get());
    }
    // Lifts `touches` together, in one event.
    void up(const TouchSet& touches) {
        // The touches end where they last were, so a drag needs move() first. They are still among
        // the event's touches during delivery and leave onScreen_ afterwards.
        for (const Ref<Touch>& t : touches) t->end(t->location(), clock.now());
        event->setAllTouches(onScreen_);
        engine->touchesEnded(touches, event.get());
        for (const Ref<Touch>& t : touches) std::erase_if(onScreen_, [&](const Ref<Touch>& x) { return x == t; });
    }
    void up(const Ref<Touch>& t) { up(TouchSet{t}); }
    void cancel(const Ref<Touch>& t) {
        t->cancel(clock.now());
        event->setAllTouches(onScreen_);
        engine->touchesCancelled({t}, event.get());
        std::erase_if(onScreen_, [&](const Ref<Touch>& x) { return x == t; });
    }
    // One touch with a tap count of 2, pressed and lifted with no frame in between, not two
    // separate taps.
    void doubleTap(CGPoint p = {240, 160}) { up(down(p, 2)); }

    // Waits until the root list takes input; the frames, or -1.
    int untilMenuOpen(int limit = 4000) {
        return framesUntil([&] { return mainMenu() && mainMenu()->menuInputOpen(); }, limit);
    }
    // The whole intro skipped: the notice and then the ride by double taps.
    void skipToMenu() {
        // A failed assertion leaves this function only, and the caller runs on; it can check
        // HasFatalFailure(). Each double tap waits for introSkippable(), and the second wait also
        // asks for the title state, so that it cannot be met by the notice.
        ASSERT_GT(untilShown(), 0);
        ASSERT_GT(framesUntil([&] { return MiniGameMainMenu::introSkippable(); }), 0);
        doubleTap();
        ASSERT_GT(framesUntil([&] { return mainMenu()->state() == MiniGameMainMenu::kStateTitle &&
                                          MiniGameMainMenu::introSkippable(); }),
                  0);
        doubleTap();
        ASSERT_GT(untilMenuOpen(), 0);
    }
    TEString* option(int o) const {
        TileStringEngine* strings = renderer->tileStringEngine();
        return strings ? strings->stringWithIdent(MiniGameMainMenu::kStringFirstOption + o) : nullptr;
    }
    // Where the player sees option o (its key).
    std::optional<CGPoint> at(int o) const {
        // The option number indexes the key list unchecked, so it has to be a valid position in
        // kOptionKeys.
        return mainMenu()->optionLocation(MiniGameMainMenu::kOptionKeys[static_cast<size_t>(o)]);
    }

    ManualClock clock{100.0};
    Log log;
    TempDir bundle;
    TempDir documents;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<RecordingSound> sound;
    Ref<Event> event;

private:
    BundleSpec spec_;
    std::optional<OffscreenFramebuffer> framebuffer_;
    std::string savedBundle_, savedDocuments_;
    bool ready_ = false;
    bool demoArt_ = false;
    int frames_ = 0;
    size_t soundsSeen_ = 0;
    TouchSet onScreen_;
};

// A macro because a googletest skip or fatal failure returns only from the function it stands in,
// so it has to expand directly in the test body or in SetUp.
#define MENU_RIG_READY(rig) SKIP_WITHOUT_GL((rig).ready(), "no offscreen GL context")

}  // namespace menu_test
