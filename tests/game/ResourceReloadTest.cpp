// Going to the background gives back the GL textures that can be rebuilt;
// coming back reads each recorded archive once and hands its GL textures to
// the released objects, which never move.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/GameEngine_Menu.h"
#include "game/TEDialogCharacter.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "tests/game/FlowControllerRig.h"

namespace {

using flow_test::Content;
using flow_test::FlowRig;
using Textures = std::vector<Ref<Texture2D>>;

// A texture that says it has a digest and GL storage, or not.
Ref<Texture2D> texture(bool digest, bool storage) {
    // The digest is the same single byte for each texture made here, so two of them differ only as
    // objects. The walk test relies on this: it lists four such textures, which a comparison by
    // digest would merge into one.
    const uint8_t alpha[4] = {1, 2, 3, 4};
    Ref<Texture2D> t = storage ? Texture2D::initWithBufferA8(alpha, 4, {2, 2}) : makeRef<Texture2D>();
    if (digest) t->setDigest(Data("d", 1));
    return t;
}

// The GL names in the recorded calls of one entry point ("glGenTextures(2, [4, 5])").
std::set<GLuint> namesIn(const GLRecorder& gl, const std::string& entry) {
    std::set<GLuint> names;
    for (const std::string& line : gl.calls()) {
        // Searching backwards from position 0 makes this a prefix test, and the added bracket
        // keeps out entry points whose names merely begin with the same letters.
        if (line.rfind(entry + "(", 0) != 0) continue;
        size_t pos = line.find('[');
        while (pos != std::string::npos && pos + 1 < line.size()) {
            // std::stoul stops at the first character that is no digit, so the tail of the line
            // can be passed whole. For "glGenTextures(2, [4, 5])" the first round reads "4, 5])"
            // and gives 4.
            names.insert(static_cast<GLuint>(std::stoul(line.substr(pos + 1))));
            pos = line.find(", ", pos + 1);
            // The search stops on the comma. One step further puts the position on the blank, so
            // that the next round's "pos + 1" falls on the digit, just as it did after the
            // bracket.
            if (pos != std::string::npos) ++pos;
        }
    }
    return names;
}

std::set<GLuint> namesOf(const Textures& textures) {
    std::set<GLuint> names;
    // A texture can hold two GL names, and both count. Zero means no GL texture and is left out,
    // so an unloaded texture adds nothing. The list must not hold a null Ref, as each entry is
    // dereferenced.
    for (const Ref<Texture2D>& t : textures)
        for (GLuint n : {t->name(), t->nameA()})
            if (n) names.insert(n);
    return names;
}

// Made = kept by the released textures + deleted, with nothing deleted that is kept.
void expectUntakenFreed(const GLRecorder& gl, const Textures& keepers) {
    // The recorder must have been cleared right before the reload, or names from earlier calls
    // would upset the balance. If {4, 5, 6} were made and the keepers hold {4}, then exactly {5,
    // 6} must have been deleted.
    const std::set<GLuint> made = namesIn(gl, "glGenTextures"), deleted = namesIn(gl, "glDeleteTextures"),
                           kept = namesOf(keepers);
    std::set<GLuint> both = kept;
    both.insert(deleted.begin(), deleted.end());
    // This comparison alone would still pass if a kept name had also been deleted, since a union
    // hides the overlap. The loop after it rules that out.
    EXPECT_EQ(made, both) << "every fresh texture is taken or freed";
    for (GLuint n : kept) EXPECT_EQ(deleted.count(n), 0u) << "a taken texture is not deleted: " << n;
}

// Archive reads of a reload, by name.
std::map<std::string, int> gReads;
// The prefix keeps a scene archive and a data archive of the same name apart. The map is global
// because this hook is a free function with no fixture to write to.
void countRead(const std::string& name, bool scene) { ++gReads[(scene ? "scene:" : "data:") + name]; }

// A puzzle object of the given contract that does nothing of its own.
template <class Contract>
class QuietPuzzle : public game_test::RecordingTouches<Contract> {
public:
    explicit QuietPuzzle(game_test::CallLog& log) : game_test::RecordingTouches<Contract>(log, "puzzle") {}
    void update() override {}
    void render() override {}
    float sceneBlur() override { return 0; }
    void sceneWillHide() override {}
    void unload() override {}
    void sceneDidShow() override {}
    void viewTouchUpInside(TEView*) override {}
    void buttonBackTouchUpInside() override {}
    void triggerActionVariables(TEAction*) override {}
    bool isTriggerActionAllowed(TEAction*, CGPoint) override { return true; }
};

// The main menu of the demo as the release sees it: the three archives it holds.
class MainMenuDouble : public QuietPuzzle<MainMenuGame> {
public:
    explicit MainMenuDouble(game_test::CallLog& log) : QuietPuzzle<MainMenuGame>(log) {
        // Two archives are held as whole trees, but of the third only a texture is kept: the fade
        // tree is dropped at the end of its block and the mask lives on through its own Ref. The
        // cast expects the tree's first child to be a mesh whose current frame has a first split.
        headphones = loadNodeArchive("ScreenHeadphones");
        moreGames = loadNodeArchive("MoreGames");
        if (Ref<TERenderNode> fade = loadNodeArchive("MainMenuFade"))
            mask = Ref<Texture2D>(static_cast<TERenderMesh*>(fade->childs()[0].get())->currentMesh()->meshSplit1()->texture());
    }
    void tellAFriendDidStop() override {}
    TERenderNode* nodeScreenHeadphones() const override { return headphones.get(); }
    TERenderNode* nodeMoreGames() const override { return moreGames.get(); }
    Texture2D* textureCreditsMask() const override { return mask.get(); }
    Ref<TERenderNode> headphones, moreGames;
    Ref<Texture2D> mask;
};

// The demo content on the recording GL: the flow controller with a scene
// shown, and the reads of each reload counted.
class ResourceReload : public testing::Test, public FlowRig {
public:
    ResourceReload() : FlowRig(Content::Demo) {
        // The counts are global and outlast a test, so each fixture starts by emptying them before
        // it sets the hook. The destructor takes the hook out again, so that later tests do not
        // count into the map.
        gReads.clear();
        GameEngine_Menu::setReloadReadHook(countRead);
    }
    ~ResourceReload() override { GameEngine_Menu::setReloadReadHook(nullptr); }
    void SetUp() override {
        if (!std::filesystem::exists(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/MainMenuFade.dat"))
            GTEST_SKIP() << "the demo content is not compiled";
        menu().allocGame();
        menu().resetGameState();
    }
    void show(const std::string& name) { menu().setScene(TEScene::sceneNamed(name)); }

    // What the release registered, with the GL names it had.
    Textures released() const {
        // The list is returned as a copy, whose Refs stay valid after the reload has dropped the
        // registry. A caller that keeps the copy also keeps the textures alive. Without a release
        // the result is empty.
        const auto& r = menu().releaseRegistry();
        return r ? r->textures : Textures{};
    }
    int deletes() const { return gl.count("glDeleteTextures"); }
};

TEST(ResourceTextureRule, TheFlagDecidesAndNoTextureIsListedTwice) {
    GLRecorder gl;
    struct Case {
        bool digest, storage;
        int flag;
        bool listed;
    };
    // Flags 0 and 1 list a texture, while 2 and -1 do not. Even with a permitted flag the texture
    // needs both a digest and GL storage, as the second row of cases shows by taking away one at a
    // time.
    const Case cases[] = {
        {true, true, 0, true},   {true, true, 1, true},   {true, true, 2, false}, {true, true, -1, false},
        {false, true, 0, false}, {false, true, 1, false}, {true, false, 0, false}, {true, false, 1, false},
    };
    for (const Case& c : cases) {
        Ref<Texture2D> t = texture(c.digest, c.storage);
        Textures list;
        // Adding the same texture twice must leave one entry, which is why a listed case expects a
        // size of 1 and not 2.
        GameEngine_Menu::addTexture(t.get(), list, c.flag);
        GameEngine_Menu::addTexture(t.get(), list, c.flag);
        EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.digest << c.storage << " flag " << c.flag;
    }
    Textures list;
    // A null texture is a permitted argument and adds no entry, so callers may pass on a split's
    // texture without testing it.
    GameEngine_Menu::addTexture(nullptr, list, 0);
    EXPECT_TRUE(list.empty());
}

TEST(ResourceTextureRule, TheWalkTakesEachFrameSplitOneThenTwoThenTheChildrenDepthFirst) {
    GLRecorder gl;
    Ref<Texture2D> a = texture(true, true), b = texture(true, true), c = texture(true, true),
                   d = texture(true, true), plain = texture(false, true);
    // The tree has two meshes under its root, and the first of them has a mesh child of its own.
    // That is the smallest shape in which going down first and going level by level give different
    // orders.
    Ref<TERenderNode> tree = mesh_test::decode<TERenderNode>([] {
        auto rec = mesh_test::record("TERenderNode");
        auto outer = mesh_test::record("TERenderMesh");
        outer->arrays["RenderNodeChilds"] = {mesh_test::record("TERenderMesh")};
        rec->arrays["RenderNodeChilds"] = {outer, mesh_test::record("TERenderMesh")};
        return rec;
    }().get());
    auto* outer = static_cast<TERenderMesh*>(tree->childs()[0].get());
    auto* inner = static_cast<TERenderMesh*>(outer->childs()[0].get());
    auto* second = static_cast<TERenderMesh*>(tree->childs()[1].get());
    outer->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(b.get()), mesh_test::quadSplit(a.get()))});
    inner->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(d.get()))});
    second->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(c.get()), mesh_test::quadSplit(d.get()))});

    Textures list;
    GameEngine_Menu::addTexturesNode(tree.get(), list, 0);
    // The outer mesh gives b and a, its child gives d, and only then comes the second mesh with c
    // and d. Its d is already listed, so c ends the list. Going level by level would have given b,
    // a, c, d.
    EXPECT_EQ(list, (Textures{b, a, d, c}));
    // Every frame in order; a texture without digest is no entry.
    second->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(plain.get()), mesh_test::quadSplit(c.get())),
                            mesh_test::frame(mesh_test::quadSplit(a.get()), mesh_test::quadSplit(d.get()))});
    // This walk starts at a mesh instead of the root and uses flag 1. The first frame gives only
    // c, because the plain texture has no digest, and the second frame adds a and d.
    list.clear();
    GameEngine_Menu::addTexturesNode(second, list, 1);
    EXPECT_EQ(list, (Textures{c, a, d}));
}

TEST_F(ResourceReload, TheMainMenuReleasesItsSceneAndItsThreeArchivesAndGetsThemBackReadingEachOnce) {
    if (IsSkipped()) return;
    show("MainMenuStreet");
    menu().setSceneMiniGame(makeRef<MainMenuDouble>(calls));
    TEScene* scene = menu().scene();
    ASSERT_NE(scene, nullptr);
    Texture2D* atlas = menu().textureInterface();
    ASSERT_NE(atlas, nullptr);

    // Clearing the recorder here makes the later count of deletions cover the release alone,
    // without anything deleted while the scene was being set up.
    gl.clear();
    engine->applicationDidEnterBackground();
    const auto& registry = menu().releaseRegistry();
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->sceneNames, (std::vector<std::string>{"MainMenuStreet"}));
    // The order is part of the check: the interface comes first, then the puzzle's archives. The
    // fade archive is recorded by name although the puzzle holds only one texture of it.
    EXPECT_EQ(registry->dataNames,
              (std::vector<std::string>{"Interface", "ScreenHeadphones", "MoreGames", "MainMenuFade"}));
    const Textures before = released();
    ASSERT_GE(before.size(), 5u);
    EXPECT_NE(std::find(before.begin(), before.end(), Ref<Texture2D>(atlas)), before.end());
    for (const Ref<Texture2D>& t : before) EXPECT_EQ(t->name(), 0u) << "unloaded";
    EXPECT_GT(deletes(), 0);
    // Holding the scene makes the later comparison of addresses meaningful: while this Ref lives,
    // no new scene can be created at the same address.
    const Ref<TEScene> sameScene(scene);

    gl.clear();
    calls.clear();
    engine->applicationWillEnterForeground();
    EXPECT_FALSE(menu().releaseRegistry()) << "lists dropped";
    for (const Ref<Texture2D>& t : before) EXPECT_NE(t->name(), 0u) << "every released texture has a name again";
    EXPECT_EQ(menu().scene(), sameScene.get()) << "the scene object stays";
    // Comparing the whole map checks more than the five counts. An archive read twice or a read of
    // some other archive would fail here as well.
    EXPECT_EQ(gReads, (std::map<std::string, int>{{"scene:MainMenuStreet", 1},
                                                  {"data:Interface", 1},
                                                  {"data:ScreenHeadphones", 1},
                                                  {"data:MoreGames", 1},
                                                  {"data:MainMenuFade", 1}}));
    // What the released ones did not take is deleted, and only that.
    expectUntakenFreed(gl, before);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cellphone.resetSwitchOnTimer"), 1);
}

// The fresh uploads happen while the game stands still; the frame after the
// return must not count as a long one because of them.
TEST_F(ResourceReload, TheReturnLeavesTheUploadMarkAsItWas) {
    if (IsSkipped()) return;
    show("MainMenuStreet");
    for (bool marked : {false, true}) {
        // Loading the scene may have left the mark set, so it is cleared first. Each round then
        // sets the mark or leaves it clear between release and reload, because the reload must
        // neither raise it nor lose one that was already there.
        Texture2D::resetTextureUploaded();
        menu().releaseResources();
        if (marked) Texture2D::textureUploaded();
        menu().reloadResources();
        // The reset returns the mark as it stood and clears it, so this one call both checks the
        // round and ends it.
        EXPECT_EQ(Texture2D::resetTextureUploaded(), marked);
        EXPECT_GT(gReads.size(), 0u);
    }
}

TEST_F(ResourceReload, TheCrateSceneGetsItsTorchBackFromTheTorchArchiveAndKeepsTheLight) {
    if (IsSkipped()) return;
    // The variables are set before the scene is loaded, and the assertion below confirms that the
    // scene then has a torch. Without one there would be no torch buffers or textures to compare.
    menu().setVariable("flashlightswitchedon", 1);
    menu().setVariable("vuzirercratestate", 1);
    show("VuzirerCrates");
    TEScene* scene = menu().scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->torchScene(), TESceneEffects::kTorchNone);
    scene->refreshFromVariables();
    // Moving and updating the torch gives the light a state of its own before the release. If the
    // reload set the torch up afresh, the values saved below would be likely to differ.
    scene->effects().torchMove(*scene, {-30, 12}, nullptr, true);
    scene->effects().updateTorch(*scene, 0.25f);
    TESceneEffects& fx = scene->effects();
    const CGPoint center = fx.torchCenter();
    const float scroll = fx.torchScroll(), flicker = fx.torchFlicker();
    const int crate = fx.torchCrateState();
    const unsigned state = fx.torchScene();
    const TESceneEffects::TorchBuffers* memory = fx.torchMemory();
    ASSERT_NE(memory, nullptr);
    TESceneEffects::TorchBuffers buffers;
    // The bytes have to be copied now, because the pointer would show any later change to the
    // buffers. A plain assignment need not copy padding, which the memcmp at the end compares too,
    // so the copy is made with memcpy.
    std::memcpy(&buffers, memory, sizeof buffers);
    std::vector<Texture2D*> torch = {scene->textureTorchPart1Dark(), scene->textureTorchPart1Light(),
                                     scene->textureTorchPart2Dark(), scene->textureTorchPart2Light(),
                                     scene->textureTorchMask()};

    menu().applicationDidEnterBackground();
    const auto& registry = menu().releaseRegistry();
    ASSERT_TRUE(registry);
    EXPECT_NE(std::find(registry->dataNames.begin(), registry->dataNames.end(), "VuzirerCratesFlashLight"),
              registry->dataNames.end());
    for (Texture2D* t : torch) EXPECT_EQ(t->name(), 0u);
    // What reading each recorded archive once uploads: the scene's copy must
    // not read the torch archive again through the scene set-up.
    size_t expectedNames = 0;
    {
        // These reads do not pass through the counting hook, so the counts of 1 expected below
        // still speak for the reload alone.
        Textures copies;
        for (const std::string& name : registry->sceneNames)
            if (Ref<TEScene> copy = TEScene::openArchive(name)) {
                // The list holds a Ref to each texture, so the textures outlast the unloading of
                // the copy and their names can still be counted after both loops.
                GameEngine_Menu::addTexturesNode(copy->rootNode(), copies, 1);
                copy->unload();
            }
        for (const std::string& name : registry->dataNames) {
            Ref<Object> root = unarchiveBundleArchive(name);
            GameEngine_Menu::addTexturesNode(dynamic_cast<TERenderNode*>(root.get()), copies, 1);
            discardArchiveRoot(root);
        }
        // Only the number of names is kept, since the reload may be given other names for the same
        // uploads. The copies are freed at the end of this block, before the recorder is cleared,
        // so neither their uploads nor their deletions reach the log of the reload.
        expectedNames = namesOf(copies).size();
    }
    gl.clear();
    menu().applicationWillEnterForeground();
    EXPECT_EQ(namesIn(gl, "glGenTextures").size(), expectedNames) << "each archive uploaded once";

    for (Texture2D* t : torch) EXPECT_NE(t->name(), 0u) << "back from the torch archive";
    EXPECT_EQ(gReads["data:VuzirerCratesFlashLight"], 1);
    EXPECT_EQ(gReads["scene:VuzirerCrates"], 1);
    // The floats are compared exactly, with no tolerance: the reload is to leave the light's state
    // alone, not to compute it again.
    EXPECT_EQ(fx.torchCenter().x, center.x);
    EXPECT_EQ(fx.torchCenter().y, center.y);
    EXPECT_EQ(fx.torchScroll(), scroll);
    EXPECT_EQ(fx.torchFlicker(), flicker);
    EXPECT_EQ(fx.torchCrateState(), crate);
    EXPECT_EQ(fx.torchScene(), state);
    EXPECT_EQ(fx.torchMemory(), memory) << "the same buffers";
    EXPECT_EQ(std::memcmp(&buffers, fx.torchMemory(), sizeof buffers), 0) << "and the same quads";
    EXPECT_EQ(std::vector<Texture2D*>({scene->textureTorchPart1Dark(), scene->textureTorchPart1Light(),
                                       scene->textureTorchPart2Dark(), scene->textureTorchPart2Light(),
                                       scene->textureTorchMask()}),
              torch)
        << "the same objects";
}

TEST_F(ResourceReload, ASecondReleaseBeforeTheReturnKeepsTheFirstOnesTextures) {
    if (IsSkipped()) return;
    show("MainMenuStreet");
    menu().applicationDidEnterBackground();
    // The copy records which textures the first release took. The second release has to add to
    // that list instead of replacing it, since these textures have already lost their GL names.
    const Textures first = released();
    ASSERT_FALSE(first.empty());
    // Another scene comes up while in the background, and is released too.
    show("Hallway");
    menu().applicationDidEnterBackground();
    const auto& registry = menu().releaseRegistry();
    EXPECT_EQ(registry->sceneNames, (std::vector<std::string>{"MainMenuStreet", "Hallway"}));
    // Both releases come upon the interface archive, but a name already recorded is not added
    // again. That is what lets the single return read it only once.
    EXPECT_EQ(std::count(registry->dataNames.begin(), registry->dataNames.end(), "Interface"), 1);
    const Textures both = released();
    for (const Ref<Texture2D>& t : first)
        EXPECT_EQ(std::count(both.begin(), both.end(), t), 1) << "each texture once";

    menu().applicationWillEnterForeground();
    for (const Ref<Texture2D>& t : both) EXPECT_NE(t->name(), 0u);
    EXPECT_EQ(gReads["scene:MainMenuStreet"], 1);
    EXPECT_EQ(gReads["data:Interface"], 1);
}

TEST_F(ResourceReload, AnOwnerFreedMeanwhileOrAnArchiveGoneLeavesNothingBehind) {
    if (IsSkipped()) return;
    show("Hallway");
    menu().applicationDidEnterBackground();
    // Only the size is taken and the copied list is gone at once. A kept copy would hold the
    // scene's textures alive and spoil the check that they go with the registry.
    const size_t count = released().size();
    ASSERT_GT(count, 0u);
    Texture2D* atlas = menu().textureInterface();
    // The scene goes away before the return; its textures live only in the registry.
    menu().setScene(nullptr);
    // The recorder is cleared after the scene has been dropped, so the balance below covers only
    // what the reload makes and frees.
    gl.clear();
    menu().applicationWillEnterForeground();
    EXPECT_NE(atlas->name(), 0u);
    // Only the atlas keeps what was made; the scene's textures go with the lists.
    expectUntakenFreed(gl, {Ref<Texture2D>(atlas)});
}

TEST_F(ResourceReload, NothingToReleaseOnlyDropsTheLists) {
    if (IsSkipped()) return;
    menu().releaseGame();
    gl.clear();
    menu().applicationDidEnterBackground();
    // A release with nothing to give back still creates a registry. An empty registry and no
    // registry are different states, and the return has to end in the second.
    ASSERT_TRUE(menu().releaseRegistry());
    EXPECT_TRUE(released().empty());
    menu().applicationWillEnterForeground();
    EXPECT_FALSE(menu().releaseRegistry());
    EXPECT_TRUE(gReads.empty()) << "no archive read";
    EXPECT_EQ(gl.count("glGenTextures"), 0);
    // A return without a release does nothing either.
    menu().reloadResources();
    EXPECT_TRUE(gReads.empty());
}

// Two texture records of one picture in one scene: the reload reads two fresh
// textures of that digest, and each released one takes its own.
TEST(ResourceTwins, TwoReleasedTexturesOfOnePictureGetAGLTextureEach) {
    FlowRig rig(Content::Full);
    auto root = mesh_test::record("TERenderNode");
    root->strings["RenderNodeName"] = "Root";
    for (const char* name : {"Left", "Right"}) {
        auto texture = flow_test::alphaTexture(4, 4);
        // Both records carry the same 12 bytes as digest, so the digest alone cannot tell which
        // fresh texture belongs to which released one.
        texture->datas["TextureDigest"] = Data("same picture", 12);
        root->arrays["RenderNodeChilds"].push_back(flow_test::meshNode(name, 4, 4, texture));
    }
    auto scene = mesh_test::record("TEScene");
    scene->objects["SceneRootNode"] = root;
    const std::string file = platformSettings().bundlePath + "/Twins.dat";
    {
        std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(scene.get());
        ASSERT_TRUE(archive);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the scene is loaded by name. The test removes it from the bundle at its
        // end.
        std::ofstream(file, std::ios::binary) << scene_test::gameDataFile(*archive);
    }
    rig.menu().allocGame();
    rig.menu().resetGameState();
    rig.menu().setScene(TEScene::sceneNamed("Twins"));
    ASSERT_NE(rig.menu().scene(), nullptr);

    rig.menu().releaseResources();
    Textures twins;
    // The release may list other textures too, so the twins are picked out by their width of 4.
    // The assertions that follow make sure that loading left two separate objects and did not
    // merge them.
    for (const Ref<Texture2D>& t : rig.menu().releaseRegistry()->textures)
        if (t->pixelsWide() == 4) twins.push_back(t);
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_NE(twins[0], twins[1]);
    rig.gl.clear();
    rig.menu().reloadResources();
    EXPECT_NE(twins[0]->name(), 0u);
    EXPECT_NE(twins[1]->name(), 0u);
    // A search by digest that did not mark a fresh texture as taken would give both twins the same
    // name, and the other fresh texture would go unused.
    EXPECT_NE(twins[0]->name(), twins[1]->name()) << "one GL texture each, never a shared one";
    // Naming only the twins as keepers also demands that no other texture ends this reload with a
    // newly made GL name.
    expectUntakenFreed(rig.gl, twins);
    rig.menu().setScene(nullptr);
    std::remove(file.c_str());
}

// Screens, portraits and a puzzle that hold trees of demo archives, so that
// every entry of the release has something to register.
struct Holdings {
    Ref<TERenderNode> dialogNode, phoneNode, item3d, messageBackground, screwdriver, arrow;
    Ref<TEScene> menuInfo;
    Ref<TEDialogCharacter> mainCharacter, secretary;
};

class HoldingFactory : public game_test::DoubleFactory {
public:
    HoldingFactory(game_test::CallLog& log, Holdings& held) : DoubleFactory(log), held_(held) {}

    // The doubles get the holdings by reference and look into them at each call. The trees can
    // therefore be loaded after the game is allocated, and emptying the holdings later empties
    // what the doubles return.
    Ref<DialoguePlayer> makeDialogEngine() override { return makeRef<Player>(log_, held_); }
    Ref<ChoiceDialog> makeDialog() override { return makeRef<Dialog>(log_, held_); }
    Ref<Cellphone> makeCellphone() override { return makeRef<Phone>(log_, held_); }
    Ref<PullDownMenu> makeMenu(TERenderNode*) override { return makeRef<Menu>(log_, held_); }

private:
    struct Message : MessagePuzzle {
        explicit Message(Holdings& h) : held(h) {}
        TERenderNode* background() const override { return held.messageBackground.get(); }
        void startDidEndTarget(Object*, SEL) override {}
        void stopDidEndTarget(Object*, SEL) override {}
        void updateBelow(TEMeshBatch*, TEMeshBatch*) override {}
        void render() override {}
        void touchesBegan(const TouchSet&, Event*) override {}
        void touchesMoved(const TouchSet&, Event*) override {}
        void touchesEnded(const TouchSet&, Event*) override {}
        void touchesCancelled(const TouchSet&, Event*) override {}
        Holdings& held;
    };
    struct Player : game_test::DialoguePlayerDouble {
        Player(game_test::CallLog& log, Holdings& h) : DialoguePlayerDouble(log), held(h) {}
        TEDialogCharacter* mainCharacter() const override { return held.mainCharacter.get(); }
        // The main portrait is cached too: it is registered once.
        const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const override {
            // The map is rebuilt at each call to follow the holdings, which is why it is a mutable
            // member: the method is const and returns a reference. The main portrait is in it as
            // "Employee", and std::map gives that key before "Secretary".
            characters = {{"Employee", held.mainCharacter}, {"Secretary", held.secretary}};
            return characters;
        }
        Holdings& held;
        mutable std::map<std::string, Ref<TEDialogCharacter>> characters;
    };
    struct Dialog : game_test::ChoiceDialogDouble {
        Dialog(game_test::CallLog& log, Holdings& h) : ChoiceDialogDouble(log), held(h) {}
        TERenderNode* nodeInterface() const override { return held.dialogNode.get(); }
        Holdings& held;
    };
    struct Phone : game_test::CellphoneDouble {
        Phone(game_test::CallLog& log, Holdings& h) : CellphoneDouble(log), held(h) {}
        TERenderNode* rootNode() const override { return held.phoneNode.get(); }
        Holdings& held;
    };
    struct Menu : game_test::MenuDouble {
        Menu(game_test::CallLog& log, Holdings& h) : MenuDouble(log), held(h), message(makeRef<Message>(h)) {}
        TEScene* menuInfo() const override { return held.menuInfo.get(); }
        TERenderNode* item3d() const override { return held.item3d.get(); }
        MessagePuzzle* miniGameMessage() const override { return message.get(); }
        Holdings& held;
        Ref<Message> message;
    };

    // This reference binds to a member declared after it, which is allowed because only its
    // address is taken here. The doubles log into this own log, not into the one given to the
    // constructor.
    game_test::CallLog& log_ = calls_;
    game_test::CallLog calls_;
    Holdings& held_;
};

class Cover : public QuietPuzzle<PaintingsCoverGame> {
public:
    Cover(game_test::CallLog& log, Holdings& h) : QuietPuzzle<PaintingsCoverGame>(log), held(h) {}
    TERenderNode* screwdriver() const override { return held.screwdriver.get(); }
    TERenderNode* arrow() const override { return held.arrow.get(); }
    Holdings& held;
};

// Every entry in order, each under its name; what was recorded under a name
// no archive has stays without GL texture, the rest comes back.
TEST(ResourceEntries, EachEntryRegistersUnderItsNameInOrderAndAMissingArchiveRestoresNothing) {
    if (!std::filesystem::exists(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/MainMenuFade.dat"))
        GTEST_SKIP() << "the demo content is not compiled";
    flow_test::FlowBundle bundle(Content::Demo);
    GLRecorder gl;
    ManualClock clock{100.0};
    // The clock source is global and points at a local object, so it is set back at the end of the
    // test. The inner block destroys the engine first, while the clock and the GL recorder still
    // exist.
    Clock::setSource(&clock);
    registerSceneArchiveClasses();
    Holdings held;
    {
        game_test::CallLog log;
        auto factory = std::make_shared<HoldingFactory>(log, held);
        GameEngine engine([factory] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        engine.setSoundEngine(makeRef<glass_test::QuietSound>());
        Ref<Renderer> renderer = makeRef<Renderer>();
        engine.setRenderer(renderer.get());
        auto& menu = *static_cast<GameEngine_Menu*>(engine.gameEngineMenu());
        menu.allocGame();
        menu.resetGameState();

        held.dialogNode = loadNodeArchive("MoreGames");           // as "InterfaceDialog": no such archive
        held.phoneNode = loadNodeArchive("ScreenHeadphones");     // as "InterfaceCellphone": none either
        held.item3d = loadNodeArchive("PaperCode");               // under its own name
        held.menuInfo = TEScene::sceneNamed("CashMachine");       // as "MenuInfo": none
        held.mainCharacter = TEDialogCharacter::initWithName("Employee", true);
        held.secretary = TEDialogCharacter::initWithName("Secretary", true);
        held.messageBackground = loadNodeArchive("MainMenuFade");  // as "MiniGameMessage": none
        held.screwdriver = loadNodeArchive("CharacterVarer");      // under its own name
        held.arrow = loadNodeArchive("CharacterGuardWarehouse");   // as "ArrowCrate": none
        // A tree that failed to load would have nothing to register, and the list of names would
        // then fail without showing why. The checks here stop the test at the real cause.
        ASSERT_TRUE(held.dialogNode && held.phoneNode && held.item3d && held.menuInfo && held.messageBackground &&
                    held.screwdriver && held.arrow);
        ASSERT_TRUE(held.mainCharacter->rootNode() && held.secretary->rootNode());
        menu.setScene(TEScene::sceneNamed("Hallway"));
        menu.setSceneMiniGame(makeRef<Cover>(log, held));

        menu.releaseResources();
        const auto& registry = menu.releaseRegistry();
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->sceneNames, (std::vector<std::string>{"Hallway", "MenuInfo"}));
        // This is a copy, so taking "GlassMask" off its front leaves the registry as the reload
        // needs it. The name is optional, and the expected list holds with or without it.
        std::vector<std::string> data = registry->dataNames;
        if (!data.empty() && data.front() == "GlassMask") data.erase(data.begin());
        EXPECT_EQ(data, (std::vector<std::string>{"Interface", "InterfaceDialog", "InterfaceCellphone", "PaperCode",
                                                  "CharacterEmployee", "CharacterSecretary", "MiniGameMessage",
                                                  held.screwdriver->name(), "ArrowCrate"}));
        menu.reloadResources();
        // The walk uses a stack and so visits the last child first, which does no harm because
        // only zero or non-zero names matter. Textures without a digest are skipped, as the
        // release does not list them.
        auto names = [](TERenderNode* node) {
            std::vector<GLuint> out;
            std::vector<TERenderNode*> stack{node};
            while (!stack.empty()) {
                TERenderNode* n = stack.back();
                stack.pop_back();
                if (auto* mesh = dynamic_cast<TERenderMesh*>(n))
                    for (const Ref<TEMesh>& frame : mesh->arrayOfMesh())
                        for (TEMeshSplit* split : {frame->meshSplit1(), frame->meshSplit2()})
                            if (split && split->texture() && !split->texture()->digest().isNull())
                                out.push_back(split->texture()->name());
                for (const Ref<TERenderNode>& child : n->childs()) stack.push_back(child.get());
            }
            return out;
        };
        struct Expect {
            const char* what;
            TERenderNode* node;
            bool restored;
        };
        // What counts is whether the recorded name has an archive, not where the tree came from.
        // The cellphone's tree was read from "ScreenHeadphones" but is recorded as
        // "InterfaceCellphone", so it stays without GL textures, while "PaperCode" is found again
        // under its own name.
        const Expect expects[] = {
            {"the scene", menu.scene()->rootNode(), true},
            {"the choice dialogue's node", held.dialogNode.get(), false},
            {"the cellphone's root", held.phoneNode.get(), false},
            {"the 3D item", held.item3d.get(), true},
            {"the character page", held.menuInfo->rootNode(), false},
            {"the main portrait", held.mainCharacter->rootNode(), true},
            {"a cached portrait", held.secretary->rootNode(), true},
            {"the torn message", held.messageBackground.get(), false},
            {"the screwdriver", held.screwdriver.get(), true},
            {"the crate arrow", held.arrow.get(), false},
        };
        for (const Expect& e : expects) {
            const std::vector<GLuint> got = names(e.node);
            // Without this assertion an entry with no textures would pass, since the loop below
            // would have nothing to check.
            ASSERT_FALSE(got.empty()) << e.what;
            for (GLuint n : got) EXPECT_EQ(n != 0, e.restored) << e.what;
        }
        // A scene goes only by its unload.
        held.menuInfo->unload();
        // The holdings are emptied while the engine and the GL recorder are still there, so the
        // trees do not outlive what their textures were made with.
        held = Holdings{};
        menu.releaseGame();
    }
    Clock::setSource(nullptr);
}

}  // namespace
