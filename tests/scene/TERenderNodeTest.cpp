/*
 * Checks how archived node trees become live TERenderNode trees, how the walks and lookups move
 * through them, and who keeps nodes alive. A test links NodeRecord and AnchorRecord objects by
 * bare pointers, and decode archives them and reads them back as live nodes. With
 * recordingRegistry the nodes are RecordingNodes, which write each hook to gLog and keep
 * gLiveNodes up to date, so order and lifetime can be compared with plain values. The last tests
 * go through loadNodeArchive instead, which reads a file from a temporary bundle and starts the
 * tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "NodeFixtures.h"
#include "engine/Utility.h"
#include "platform/GLRecorder.h"
#include "platform/Settings.h"
#include "scene/NodeArchive.h"
#include "scene/TERenderNode.h"

using namespace node_test;

namespace {

using Log = std::vector<std::string>;
Log gLog;
// Counts RecordingNodes only, so a test that reads it has to decode with recordingRegistry.
// NodeTree does not reset it, and its tests set it to zero themselves.
int gLiveNodes = 0;

// A node that writes down its hooks; in render, with how many matrices are pushed.
class RecordingNode : public TERenderNode {
public:
    RecordingNode() { ++gLiveNodes; }
    ~RecordingNode() override { --gLiveNodes; }
    void selfRender() override {
        // Pushes minus pops so far is the current nesting: one push not yet popped gives 1.
        // Without a recorder the depth is logged as 0.
        int depth = recorder ? recorder->count("glPushMatrix") - recorder->count("glPopMatrix") : 0;
        gLog.push_back("render " + name() + "@" + std::to_string(depth));
    }
    void selfUpdate() override {
        // Logged before the callback runs, so the entry is there even when the callback takes this
        // node out of the tree.
        gLog.push_back("update " + name());
        if (onUpdate) onUpdate(this);
    }
    void selfRefresh() override { gLog.push_back("refresh " + name()); }
    void selfStart() override { gLog.push_back("start " + name()); }
    void selfUnloadResources() override { gLog.push_back("unloadResources " + name()); }
    // Static because the decoder creates the nodes and a test cannot hand them anything. The
    // pointer is borrowed from a recorder local to the test.
    static inline GLRecorder* recorder = nullptr;
    // A plain function pointer takes only lambdas without captures, so what a callback needs has
    // to be static or global.
    static inline void (*onUpdate)(RecordingNode*) = nullptr;
};

class RecordingMesh : public RecordingNode {
public:
    bool isMesh() const override { return true; }
};

ClassRegistry& recordingRegistry() {
    // Built on first use and then shared. The two classes are registered under the names found in
    // the archive, so a record called "TERenderNode" decodes to a RecordingNode without any change
    // to the record.
    static ClassRegistry registry = [] {
        ClassRegistry r;
        registerNodeArchiveClasses(r);
        r.registerClass<RecordingNode>("TERenderNode");
        r.registerClass<RecordingMesh>("TERenderMesh");
        return r;
    }();
    return registry;
}

class NodeTree : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        RecordingNode::onUpdate = nullptr;
    }
    void TearDown() override {
        // The recorder was a local of the test body and is gone by now, so the pointer must not
        // reach the next test.
        RecordingNode::recorder = nullptr;
        RecordingNode::onUpdate = nullptr;
    }
    // root "R" (anchor at (10, 20)) with children "A" (its own child "A1") and "B".
    Ref<TERenderNode> threeLevels() {
        // Children come first because a parent record takes their pointers. The records die when
        // this function returns, and the decoded tree does not need them.
        auto a1 = NodeRecord::named("A1");
        auto a = NodeRecord::named("A", {a1.get()});
        auto b = NodeRecord::named("B");
        auto anchor = AnchorRecord::full(480, 320, 10, 20);
        auto root = NodeRecord::named("R", {a.get(), b.get()});
        root->anchor = anchor.get();
        return decode(root.get(), recordingRegistry());
    }
};

}  // namespace

TEST_F(NodeTree, ArchivedFieldsAndSharedReferenceAnchor) {
    auto camera = AnchorRecord::full(960, 320, -100, 0);
    auto layerAnchor = AnchorRecord::full(960, 320);
    // The same record serves as the root's anchor and as the layer's reference, so the archive
    // holds one object with two users.
    layerAnchor->reference = camera.get();
    layerAnchor->depth = 3;
    layerAnchor->floats["AnchorDepthRatio"] = -0.5f;
    layerAnchor->floats["AnchorAnchorX"] = 0.25f;
    layerAnchor->floats["AnchorRotation"] = 12;
    layerAnchor->floats["AnchorAutoRotation"] = 90;
    auto layer = NodeRecord::named("Layer");
    layer->anchor = layerAnchor.get();
    auto root = NodeRecord::named("Root", {layer.get()});
    root->anchor = camera.get();

    Ref<TERenderNode> node = decode(root.get());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "Root");
    ASSERT_EQ(node->childs().size(), 1u);
    TERenderNode* child = node->childs()[0].get();
    EXPECT_EQ(child->name(), "Layer");
    TEAnchor* a = child->anchor();
    ASSERT_TRUE(a);
    // The layer follows the live camera, not a copy of it.
    EXPECT_EQ(a->referenceAnchor(), node->anchor());
    EXPECT_EQ(a->depth(), 3u);
    EXPECT_FLOAT_EQ(a->depthRatio(), -0.5f);
    EXPECT_EQ(a->size(), (CGSize{960, 320}));
    // Only the X key was overridden above, so Y keeps the 0 that the full record gives it.
    EXPECT_EQ(a->anchor(), (CGPoint{0.25f, 0}));
    EXPECT_EQ(a->scale(), (CGPoint{1, 1}));
    EXPECT_FLOAT_EQ(a->rotation(), 12);
    EXPECT_FLOAT_EQ(a->autoRotation(), 90);
    EXPECT_FALSE(a->zooming());
    EXPECT_EQ(node->anchor()->position(), (CGPoint{-100, 0}));
    node->unload();
}

TEST_F(NodeTree, MissingKeysOverwriteTheDefaults) {
    // A newly made anchor has useful defaults, but decoding replaces them even where the key is
    // absent: depth goes from 1 to 0 and scale from (1, 1) to (0, 0).
    TEAnchor fresh;
    EXPECT_EQ(fresh.depth(), 1u);
    EXPECT_EQ(fresh.scale(), (CGPoint{1, 1}));
    EXPECT_EQ(fresh.size(), (CGSize{480, 320}));

    auto anchor = makeRef<AnchorRecord>();  // no key at all
    auto partial = AnchorRecord::full(800, 600);
    // One key of a pair can be absent by itself. X then reads 0 while Y keeps its archived 1,
    // giving the scale (0, 1) checked below.
    partial->floats.erase("AnchorScaleX");
    partial->depth.reset();
    auto withPartial = NodeRecord::named("P");
    withPartial->anchor = partial.get();
    auto noChilds = makeRef<NodeRecord>();
    noChilds->anchor = anchor.get();
    auto emptyChilds = NodeRecord::named("E", {});
    auto root = NodeRecord::named("R", {noChilds.get(), emptyChilds.get(), withPartial.get()});

    Ref<TERenderNode> node = decode(root.get());
    ASSERT_TRUE(node);
    ASSERT_EQ(node->childs().size(), 3u);
    TERenderNode* bare = node->childs()[0].get();
    EXPECT_EQ(bare->name(), "");
    EXPECT_FALSE(bare->hasChilds());
    TEAnchor* zero = bare->anchor();
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->depth(), 0u);
    EXPECT_EQ(zero->depthRatio(), 0);
    EXPECT_EQ(zero->size(), (CGSize{0, 0}));
    EXPECT_EQ(zero->scale(), (CGPoint{0, 0}));
    EXPECT_EQ(zero->referenceAnchor(), nullptr);

    EXPECT_FALSE(node->childs()[1]->hasChilds());  // an empty array is no array
    EXPECT_TRUE(node->childs()[1]->childs().empty());
    TEAnchor* p = node->childs()[2]->anchor();
    EXPECT_EQ(p->scale(), (CGPoint{0, 1}));
    EXPECT_EQ(p->depth(), 0u);
    node->unload();
}

TEST_F(NodeTree, WrongClassesAndLoopsReadAsNothing) {
    // The render call below issues GL calls, and the recorder takes them while it is in scope.
    GLRecorder gl;
    gLiveNodes = 0;
    {
        auto stray = AnchorRecord::full(10, 10);
        auto nodeAsAnchor = NodeRecord::named("NotAnAnchor");
        auto child = NodeRecord::named("C");
        auto root = NodeRecord::named("R");
        root->anchor = nodeAsAnchor.get();
        // An anchor among the children, the root itself, and a grandchild
        // pointing back at the root.
        auto grandchild = NodeRecord::named("G");
        child->childs = std::vector<const Object*>{grandchild.get()};
        // Both entries have to go: the root is already being read further up, and the anchor is no
        // node. The grandchild ends up with no children at all.
        grandchild->childs = std::vector<const Object*>{root.get(), stray.get()};
        // Of these three only the last is a proper child, so the decoded root has exactly one. The
        // links between records are bare pointers, so the loop owns nothing and the local Refs
        // keep the records alive.
        root->childs = std::vector<const Object*>{stray.get(), root.get(), child.get()};
        // An anchor referring to itself.
        auto selfish = AnchorRecord::full(10, 10);
        selfish->reference = selfish.get();
        selfish->depth = 2;
        child->anchor = selfish.get();

        Ref<TERenderNode> node = decode(root.get(), recordingRegistry());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->anchor(), nullptr);
        ASSERT_EQ(node->childs().size(), 1u);
        TERenderNode* c = node->childs()[0].get();
        EXPECT_EQ(c->name(), "C");
        EXPECT_EQ(c->anchor()->referenceAnchor(), nullptr);
        ASSERT_EQ(c->childs().size(), 1u);
        EXPECT_FALSE(c->childs()[0]->hasChilds());
        node->render();  // terminates: no loop is left
        // Released without unload: nothing keeps the graph alive.
    }
    // Any loop of owning references left in the decoded graph would keep its nodes counted here.
    EXPECT_EQ(gLiveNodes, 0);
}

TEST_F(NodeTree, AnArchiveThatFailsHalfWayLeavesNothingAlive) {
    gLiveNodes = 0;
    // Nested deeper than the reader follows, every level's anchor following the
    // root's: the read fails after many nodes and anchors were built.
    auto camera = AnchorRecord::full(960, 320);
    // The records refer to each other by bare pointer only, so these lists keep all levels alive
    // until the archive is written.
    std::vector<Ref<NodeRecord>> nodes;
    std::vector<Ref<AnchorRecord>> anchors;
    for (int i = 0; i < 400; ++i) {
        auto n = NodeRecord::named("N" + std::to_string(i));
        auto a = AnchorRecord::full(10, 10);
        a->reference = camera.get();
        a->depth = 2;
        // The root gets the camera itself. Every deeper anchor refers back to it, so a failed read
        // has links across levels to take apart as well as the chain of children.
        n->anchor = i == 0 ? camera.get() : a.get();
        // Makes the new node the only child of the one before, which gives a single chain 400
        // levels deep.
        if (i > 0) nodes.back()->childs = std::vector<const Object*>{n.get()};
        nodes.push_back(n);
        anchors.push_back(a);
    }
    EXPECT_FALSE(decode(nodes.front().get(), recordingRegistry()));
    EXPECT_EQ(gLiveNodes, 0);
}

TEST_F(NodeTree, WalksVisitParentThenChildrenInOrder) {
    GLRecorder gl;
    // Lets the render hook log its matrix depth. All four nodes must report 1, since only the root
    // has an anchor and its push must last until B is drawn.
    RecordingNode::recorder = &gl;
    Ref<TERenderNode> root = threeLevels();
    ASSERT_TRUE(root);

    root->render();
    // The root's anchor is pushed around the whole subtree; children without
    // anchors draw in their parent's space.
    EXPECT_EQ(gLog, (Log{"render R@1", "render A@1", "render A1@1", "render B@1"}));
    EXPECT_EQ(gl.count("glPushMatrix"), 1);
    EXPECT_EQ(gl.count("glPopMatrix"), 1);

    // These walks share one signature, so a single loop can check that they visit in the same
    // order.
    for (auto walk : {&TERenderNode::update, &TERenderNode::refresh, &TERenderNode::start,
                      &TERenderNode::unloadResources}) {
        gLog.clear();
        (root.get()->*walk)();
        // Stops before gLog[0] is read from an empty log.
        ASSERT_EQ(gLog.size(), 4u);
        // Takes the part before the space, so "update R" gives "update", and the expected entries
        // are built from it.
        std::string op = gLog[0].substr(0, gLog[0].find(' '));
        EXPECT_EQ(gLog, (Log{op + " R", op + " A", op + " A1", op + " B"}));
    }
    root->unload();
}

TEST_F(NodeTree, LookupsSeeOnlyDirectChildren) {
    auto grandchild = NodeRecord::named("Deep");
    auto plain = NodeRecord::named("Door", {grandchild.get()});
    auto mesh = NodeRecord::named("Door");
    // The class name in the record picks what the registry creates, here a RecordingMesh. Both
    // children are called "Door", so only the kind of node tells them apart.
    mesh->className = "TERenderMesh";
    auto root = NodeRecord::named("R", {plain.get(), mesh.get()});
    Ref<TERenderNode> node = decode(root.get(), recordingRegistry());
    ASSERT_TRUE(node);

    EXPECT_EQ(node->firstChildNamed("Door"), node->childs()[0].get());
    EXPECT_EQ(node->firstChildMeshNamed("Door"), node->childs()[1].get());
    EXPECT_EQ(node->firstChildNamed("Deep"), nullptr);
    EXPECT_EQ(node->firstChildNamed("door"), nullptr);
    EXPECT_EQ(node->firstChildMeshNamed("Deep"), nullptr);
    // A deeper node is reached one level at a time, by asking the child in turn.
    EXPECT_NE(node->firstChildNamed("Door")->firstChildNamed("Deep"), nullptr);
    node->unload();
}

TEST_F(NodeTree, RemovalIsByIdentity) {
    auto a = NodeRecord::named("Same");
    auto b = NodeRecord::named("Same");
    auto c = NodeRecord::named("Other");
    auto root = NodeRecord::named("R", {a.get(), b.get(), c.get()});
    Ref<TERenderNode> node = decode(root.get());
    ASSERT_TRUE(node);
    // These Refs keep the nodes alive once the tree lets go of them, as their pointers are used
    // again after the removal.
    Ref<TERenderNode> first = node->childs()[0], second = node->childs()[1], third = node->childs()[2];

    // The first child has the same name, so a removal by name would take the wrong one.
    node->removeChild(second.get());
    ASSERT_EQ(node->childs().size(), 2u);
    EXPECT_EQ(node->childs()[0], first);
    EXPECT_EQ(node->childs()[1], third);

    TERenderNode stranger;
    node->removeChild(&stranger);
    EXPECT_EQ(node->childs().size(), 2u);

    // Given in the reverse of their order in the tree, which must not matter.
    node->removeChilds({third.get(), first.get()});
    EXPECT_FALSE(node->hasChilds());
    node->removeChild(first.get());  // nothing left to remove
    EXPECT_FALSE(node->hasChilds());
    // The removed nodes belong to whoever holds them now.
    EXPECT_EQ(first->name(), "Same");
    node->unload();
}

TEST_F(NodeTree, ChildRemovedDuringTheWalkIsStillVisitedSafely) {
    Ref<TERenderNode> root = threeLevels();
    ASSERT_TRUE(root);
    // "A" takes itself and "B" out of the root while the root's children are walked.
    static TERenderNode* parent;
    static std::vector<TERenderNode*> both;
    parent = root.get();
    // Bare pointers on purpose: after the removal no Ref in the test holds A or B, so the walk
    // itself has to keep them alive until it has passed them.
    both = {root->childs()[0].get(), root->childs()[1].get()};
    RecordingNode::onUpdate = [](RecordingNode* n) {
        if (n->name() == "A") parent->removeChilds(both);
    };
    root->update();
    // A removes itself in its own hook, before its child is reached, and still A1 and B are
    // visited. The walk must therefore go by the children as they were when it began.
    EXPECT_EQ(gLog, (Log{"update R", "update A", "update A1", "update B"}));
    EXPECT_FALSE(root->hasChilds());
    gLog.clear();
    // A is no longer reached, so the callback does not touch the two stored pointers again.
    root->update();
    EXPECT_EQ(gLog, (Log{"update R"}));
    root->unload();
}

TEST_F(NodeTree, UnloadReleasesAndASecondUnloadDoesNothing) {
    gLiveNodes = 0;
    Ref<TERenderNode> kept;
    {
        Ref<TERenderNode> root = threeLevels();
        // R, A, A1 and B.
        ASSERT_EQ(gLiveNodes, 4);
        kept = root->childs()[0];
        root->unload();
        EXPECT_EQ(root->name(), "");
        EXPECT_EQ(root->anchor(), nullptr);
        EXPECT_FALSE(root->hasChilds());
        root->unload();
    }
    // The whole tree is taken apart: a child someone else holds lives on,
    // emptied, and what was under it is gone.
    EXPECT_EQ(gLiveNodes, 1);
    EXPECT_EQ(kept->name(), "");
    EXPECT_FALSE(kept->hasChilds());
    kept.reset();
    EXPECT_EQ(gLiveNodes, 0);
}

// The screens take nodes out of a tree that is then dropped: what they took
// must come through whole, children included.
TEST_F(NodeTree, ANodeTakenFromADroppedTreeLivesOnWhole) {
    gLiveNodes = 0;
    Ref<TERenderNode> kept;
    {
        Ref<TERenderNode> root = threeLevels();
        kept = root->childs()[0];
    }
    // R and B went with the dropped root, while A and its child A1 remain. Dropping a tree differs
    // from unloading it, which would have emptied A too.
    EXPECT_EQ(gLiveNodes, 2);
    EXPECT_EQ(kept->name(), "A");
    ASSERT_TRUE(kept->hasChilds());
    EXPECT_EQ(kept->childs()[0]->name(), "A1");
    kept.reset();
    EXPECT_EQ(gLiveNodes, 0);
}

// ---------------------------------------------------------------- opener

namespace {

class NodeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are global to the process, so the old path is put back in TearDown for the
        // tests that follow.
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle_.path();
        gLog.clear();
        gLiveNodes = 0;
    }
    void TearDown() override { platformSettings().bundlePath = saved_; }
    void write(const std::string& name, const Object* root) {
        // Wraps the archive in the game's data container before saving. Loading takes the name
        // without ".dat", so "Panel" finds Panel.dat.
        Data container = Utility::writeGameData(Utility::kGameDataIdentifier, archiveOf(root));
        bundle_.write(name + ".dat", std::string(container.view()));
    }

    TempDir bundle_;
    std::string saved_;
};

}  // namespace

TEST_F(NodeOpener, StartsTheRootOfTheAskedClass) {
    auto child = NodeRecord::named("Child");
    auto root = NodeRecord::named("Panel", {child.get()});
    write("Panel", root.get());

    Ref<TERenderNode> node = loadNodeArchive("Panel", recordingRegistry());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "Panel");
    // The test never calls start, so both entries come from the loader, parent before child.
    EXPECT_EQ(gLog, (Log{"start Panel", "start Child"}));
    node->unload();
}

TEST_F(NodeOpener, RefusesOtherRootsAndMissingFiles) {
    auto anchorRoot = AnchorRecord::full(10, 10);
    write("JustAnAnchor", anchorRoot.get());
    auto plainChild = NodeRecord::named("C");
    auto plainRoot = NodeRecord::named("Plain", {plainChild.get()});
    write("Plain", plainRoot.get());
    bundle_.write("Broken.dat", "not a container");

    EXPECT_FALSE(loadNodeArchive("JustAnAnchor", recordingRegistry()));
    EXPECT_FALSE(loadNodeArchive("Missing", recordingRegistry()));
    EXPECT_FALSE(loadNodeArchive("Broken", recordingRegistry()));
    // The file is sound and its root is a node, but not of the class asked for.
    EXPECT_FALSE(loadNodeArchive<RecordingMesh>("Plain", recordingRegistry()));
    EXPECT_TRUE(gLog.empty());  // nothing refused was started
    EXPECT_EQ(gLiveNodes, 0);
    // The same file opens when asked for as a RecordingNode, so the refusal above was due to the
    // class alone.
    Ref<RecordingNode> plain = loadNodeArchive<RecordingNode>("Plain", recordingRegistry());
    ASSERT_TRUE(plain);
    plain->unload();
}
