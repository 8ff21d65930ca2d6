// Mesh classes read from keyed archives: every key, the missing-key rule,
// wrong-class elements, and unload.

#include <gtest/gtest.h>

#include "MeshFixtures.h"

using namespace mesh_test;

namespace {

// Builds archive records by hand, one string key at a time, decodes them into mesh nodes, frames,
// splits and animations, and checks what the getters return. Small helpers make the leaf records,
// and each test nests them under a root record and passes that root to the decoder. A record
// placed under several parents stands for one shared object, which lets tests compare pointers and
// also lets a tree refer back to itself. The later tests start a decoded or hand-built tree and
// take it apart with unload, using retain counts and weak references to see what is still held.
class MeshArchiveTest : public testing::Test {
protected:
    GLRecorder gl;  // texture uploads go to the recorder
    // Members are built in declaration order, so the recorder is in place before the renderer is
    // made and is still there when the renderer is destroyed.
    Ref<Renderer> renderer = makeRef<Renderer>();
};

// A 4 x 4 RGB 565 texture record stored raw.
Ref<Record> textureRecord() {
    auto t = record("Texture2D");
    // The stated size has to agree with the block below: 4 x 4 pixels at 2 bytes each make 32
    // bytes.
    t->ints = {{"TextureFormat", 3}, {"TextureBufferColorDataSize", 32}, {"TextureSizeWidth", 4},
               {"TextureSizeHeight", 4}};
    t->datas["TextureBufferColorData"] = Data(std::vector<uint8_t>(32, 0x11));
    return t;
}

// The texture record is passed in rather than made here, so that several splits can name the same
// one and the decoded splits can be checked for sharing.
Ref<Record> splitRecord(const Ref<Record>& texture) {
    auto s = record("TEMeshSplit");
    s->bools["MeshSplitOpaque"] = true;
    s->objects["MeshSplitTexture"] = texture;
    // One quad is 4 vertices of 16 bytes, so the decoded block is 64 bytes long. Its 6 indices of
    // 2 bytes make the 12 bytes of the index block.
    s->datas["MeshSplitBufferData"] = vertexData(quad(0, 0, 8, 8));
    s->datas["MeshSplitIndicesData"] = indexData(quadIndices(1));
    s->ints["MeshSplitPrimitiveCount"] = 6;
    return s;
}

// The durations, offsets, opacity and flag all differ from the zero or false that a missing key
// leaves, so a key that is not read shows up in the checks. The frame index is the caller's, which
// lets a test tell keys apart by it.
Ref<Record> keyRecord(int frameIndex) {
    auto k = record("TEMeshAnimKey");
    k->floats = {{"MeshAnimKeyDurationMin", 0.25}, {"MeshAnimKeyDurationMax", 0.75}, {"MeshAnimKeyOffsetX", 1.5},
                 {"MeshAnimKeyOffsetY", -2}};
    k->ints = {{"MeshAnimKeyFrame", frameIndex}, {"MeshAnimKeyOpacity", 40}};
    k->bools["MeshAnimKeyInterpolation"] = true;
    return k;
}

TEST_F(MeshArchiveTest, MeshNodeReadsNodeKeysFramesAnimationsAndSharedTexture) {
    auto texture = textureRecord();
    auto mesh0 = record("TEMesh"), mesh1 = record("TEMesh");
    mesh0->objects["MeshMeshSplit1"] = splitRecord(texture);
    mesh0->objects["MeshMeshSplit2"] = splitRecord(texture);
    // The second frame gets no first split, so that an absent split can be seen to read as null
    // while its neighbour is present.
    mesh1->objects["MeshMeshSplit2"] = splitRecord(texture);

    auto condition = record("TECondition");
    condition->strings["ConditionContent"] = "Door=1";
    auto walk = record("TEMeshAnim");
    walk->objects["RenderMeshAnimCondition"] = condition;
    // The frames are listed as 1, then 0. The first decoded key must have frame 1, which shows
    // that the archived order is kept and not sorted.
    walk->arrays["RenderMeshAnimKeys"] = {keyRecord(1), keyRecord(0)};
    walk->bools["RenderMeshAnimReverse"] = true;
    auto idle = record("TEMeshAnim");

    auto node = record("TERenderMesh");
    node->strings["RenderNodeName"] = "Door";
    node->arrays["RenderMeshArrayOfMesh"] = {mesh0, mesh1};
    node->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"walk", walk}, {"idle", idle}};

    Ref<TERenderMesh> m = decode<TERenderMesh>(node.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), "Door");
    EXPECT_TRUE(m->isMesh());
    ASSERT_EQ(m->meshCount(), 2u);
    TEMesh* f0 = m->meshAtIndex(0);
    // The node has frames 0 and 1, and an index past the end gives null instead of reading beyond
    // the array.
    EXPECT_EQ(m->meshAtIndex(2), nullptr);
    ASSERT_TRUE(f0->meshSplit1() && f0->meshSplit2());
    EXPECT_EQ(m->meshAtIndex(1)->meshSplit1(), nullptr);
    // The frame records carry no alpha key, yet the frame reads as fully opaque.
    EXPECT_EQ(f0->alpha(), 255);

    TEMeshSplit* s = f0->meshSplit1();
    EXPECT_TRUE(s->opaque());
    EXPECT_EQ(s->primitiveCount(), 6);
    EXPECT_EQ(s->bufferData().length(), 64u);
    EXPECT_EQ(s->indicesData().length(), 12u);
    EXPECT_TRUE(s->drawable());
    ASSERT_TRUE(s->texture());
    EXPECT_EQ(s->texture()->pixelFormat(), 3);
    // One texture record is one texture, whichever split names it.
    EXPECT_EQ(s->texture(), f0->meshSplit2()->texture());
    // These compare addresses, not contents. Decoding the texture once per split would give equal
    // pixels but different pointers, and would upload the same image three times.
    EXPECT_EQ(s->texture(), m->meshAtIndex(1)->meshSplit2()->texture());

    ASSERT_EQ(m->dictionaryOfMeshAnim().size(), 2u);
    // With two animations there is no single one to return, so the result is null rather than an
    // arbitrary pick.
    EXPECT_EQ(m->onlyOneMeshAnim(), nullptr);
    TEMeshAnim* a = m->meshAnimForKey("walk");
    ASSERT_TRUE(a);
    // Animation keys are matched with their case, so a capital letter is a different key.
    EXPECT_EQ(m->meshAnimForKey("Walk"), nullptr);
    EXPECT_TRUE(a->reverse());
    ASSERT_TRUE(a->condition());
    EXPECT_EQ(a->condition()->content(), "Door=1");
    ASSERT_EQ(a->keys().size(), 2u);
    const TEMeshAnimKey& k = *a->keys()[0];
    EXPECT_FLOAT_EQ(k.durationMin(), 0.25f);
    EXPECT_FLOAT_EQ(k.durationMax(), 0.75f);
    EXPECT_EQ(k.offset(), (CGPoint{1.5f, -2}));
    EXPECT_EQ(k.frame(), 1u);
    EXPECT_EQ(k.opacity(), 40u);
    EXPECT_TRUE(k.interpolation());
    EXPECT_EQ(m->meshAnimForKey("idle")->condition(), nullptr);
    EXPECT_TRUE(m->meshAnimForKey("idle")->keys().empty());

    // Nothing is shown before the tree is started.
    EXPECT_EQ(m->currentMesh(), nullptr);
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(m->textureFilterMode(), static_cast<GLenum>(GL_NEAREST));
    EXPECT_FLOAT_EQ(m->alphaFloat(), 1.0f);
    m->unload();
}

// Decoding assigns a field even when its key is absent, so the zero of the missing key replaces
// the value set by the constructor. Archives that leave a key out depend on this, for example for
// an opacity of 0.
TEST_F(MeshArchiveTest, MissingKeysOverwriteTheDefaults) {
    auto key = record("TEMeshAnimKey");
    Ref<TEMeshAnimKey> k = decode<TEMeshAnimKey>(key.get());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->durationMin(), 0.0f);  // not 0.1
    EXPECT_EQ(k->durationMax(), 0.0f);  // not -1
    EXPECT_EQ(k->opacity(), 0u);        // not 100
    EXPECT_EQ(k->alphaByte(), 0);
    EXPECT_EQ(k->frame(), 0u);
    EXPECT_FALSE(k->interpolation());

    auto split = record("TEMeshSplit");
    Ref<TEMeshSplit> s = decode<TEMeshSplit>(split.get());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->opaque());
    EXPECT_EQ(s->texture(), nullptr);
    EXPECT_TRUE(s->bufferData().isNull());
    EXPECT_EQ(s->primitiveCount(), 0);
    EXPECT_FALSE(s->drawable());

    auto animation = record("TEMeshAnim");
    // Here the key is present with an empty list, which must give the same result as having no
    // key.
    animation->arrays["RenderMeshAnimKeys"] = {};
    Ref<TEMeshAnim> a = decode<TEMeshAnim>(animation.get());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->keys().empty());
    EXPECT_FALSE(a->reverse());
    EXPECT_TRUE(a->evaluate());  // no condition holds always

    auto node = record("TERenderMesh");
    Ref<TERenderMesh> m = decode<TERenderMesh>(node.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->meshCount(), 0u);
    EXPECT_TRUE(m->dictionaryOfMeshAnim().empty());
    EXPECT_FALSE(m->hasChilds());
    // Started without frames it shows nothing and draws nothing.
    m->start();
    EXPECT_EQ(m->currentMesh(), nullptr);
    // There is no expectation on this call: the test passes if drawing without a current frame
    // returns normally.
    m->render();
}

TEST_F(MeshArchiveTest, ElementsOfAnotherClassAreLeftOut) {
    auto mesh = record("TEMesh");
    mesh->objects["MeshMeshSplit1"] = record("TEMeshAnimKey");  // not a split
    mesh->objects["MeshMeshSplit2"] = splitRecord(textureRecord());
    auto animation = record("TEMeshAnim");
    // A condition of the wrong class reads as null, the same as an animation without a condition.
    animation->objects["RenderMeshAnimCondition"] = record("TEMeshSplit");
    // The stray element in the middle is dropped and the list closes up, so three entries give two
    // keys and the one for frame 2 moves from index 2 to index 1.
    animation->arrays["RenderMeshAnimKeys"] = {keyRecord(0), record("TEMesh"), keyRecord(2)};
    auto node = record("TERenderMesh");
    node->arrays["RenderMeshArrayOfMesh"] = {mesh, record("TEMeshSplit"), mesh};
    // The wrong-class value takes its key with it. One entry remains, which is why the
    // single-animation getter below finds "a".
    node->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"a", animation}, {"b", record("TEMesh")}};

    Ref<TERenderMesh> m = decode<TERenderMesh>(node.get());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->meshCount(), 2u);
    EXPECT_EQ(m->meshAtIndex(0), m->meshAtIndex(1));  // one archived frame, one object
    EXPECT_EQ(m->meshAtIndex(0)->meshSplit1(), nullptr);
    EXPECT_NE(m->meshAtIndex(0)->meshSplit2(), nullptr);
    ASSERT_EQ(m->dictionaryOfMeshAnim().size(), 1u);
    EXPECT_EQ(m->onlyOneMeshAnim(), m->meshAnimForKey("a"));
    TEMeshAnim* a = m->meshAnimForKey("a");
    EXPECT_EQ(a->condition(), nullptr);
    ASSERT_EQ(a->keys().size(), 2u);
    EXPECT_EQ(a->keys()[1]->frame(), 2u);
}

TEST_F(MeshArchiveTest, MeshNodesTakePartInTheNodeTree) {
    auto child = record("TERenderMesh");
    child->strings["RenderNodeName"] = "Lamp";
    auto plain = record("TERenderNode");
    plain->strings["RenderNodeName"] = "Lamp";
    auto root = record("TERenderNode");
    // The plain node comes first under the same name, so the two lookups must differ: the general
    // one stops at index 0, while the mesh one passes over it to index 1.
    root->arrays["RenderNodeChilds"] = {plain, child};
    Ref<TERenderNode> tree = decode<TERenderNode>(root.get());
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->childs().size(), 2u);
    EXPECT_EQ(tree->firstChildNamed("Lamp"), tree->childs()[0].get());
    EXPECT_EQ(tree->firstChildMeshNamed("Lamp"), tree->childs()[1].get());
    EXPECT_NE(dynamic_cast<TERenderMesh*>(tree->childs()[1].get()), nullptr);
}

TEST_F(MeshArchiveTest, UnloadReleasesEverythingOnceAndTheDestructorRunsIt) {
    Ref<TERenderMesh> m = meshNode(nullptr, 2);
    auto texture = fakeTexture(3);
    m->meshAtIndex(0)->meshSplit1()->setTexture(texture);
    TERenderMesh::MeshAnims anims;
    anims["a"] = anim({key(1)});
    m->setDictionaryOfMeshAnim(std::move(anims));
    // The node is started before the animation, so that a current frame, a current animation and a
    // pending callback are all set when unload runs.
    m->start();
    Counter done;
    m->startAnimForKey("a", &done, selector(&Counter::hit));
    ASSERT_TRUE(m->currentMesh() && m->currentMeshAnim() && m->animDidStopInvocation().isSet());
    // One reference is this test's own and the other belongs to the split.
    EXPECT_EQ(texture->retainCount(), 2);

    m->unload();
    EXPECT_EQ(m->currentMesh(), nullptr);
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(m->meshCount(), 0u);
    EXPECT_TRUE(m->dictionaryOfMeshAnim().empty());
    EXPECT_FALSE(m->animDidStopInvocation().isSet());
    EXPECT_EQ(texture->retainCount(), 1);
    // Unloading twice, and drawing after it, must find nothing left to release or draw.
    m->unload();
    m->render();

    auto s = quadSplit(texture.get());
    EXPECT_EQ(texture->retainCount(), 2);
    s->unload();
    // A second release here would take the count below the one reference this test still holds.
    s->unload();
    EXPECT_EQ(texture->retainCount(), 1);
    EXPECT_TRUE(s->bufferData().isNull());
    EXPECT_FALSE(s->drawable());
}

// Archive identity lets a record deep in a tree point back at a node above
// it (here an animation's condition at its own parent). Taking the root
// apart must take the whole tree apart, or that branch keeps itself alive.
TEST_F(MeshArchiveTest, UnloadTakesTheWholeTreeApart) {
    // Weak references do not keep their nodes alive, so after the block they tell whether anything
    // else still does.
    Weak<TERenderNode> middle, leaf;
    {
        auto r = record("TERenderNode"), a = record("TERenderNode"), b = record("TERenderMesh");
        r->strings["RenderNodeName"] = "R";
        a->strings["RenderNodeName"] = "A";
        b->strings["RenderNodeName"] = "A1";
        auto condition = record("TECondition");
        // This closes the loop: node A holds the mesh node, which holds the animation, its
        // condition, and through that A again. Reference counts alone cannot free such a ring.
        condition->objects["ConditionScene"] = a;
        auto animation = record("TEMeshAnim");
        animation->objects["RenderMeshAnimCondition"] = condition;
        animation->arrays["RenderMeshAnimKeys"] = {keyRecord(0)};
        auto mesh = record("TEMesh");
        mesh->objects["MeshMeshSplit1"] = splitRecord(textureRecord());
        b->arrays["RenderMeshArrayOfMesh"] = {mesh};
        b->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"a", animation}};
        a->arrays["RenderNodeChilds"] = {b};
        r->arrays["RenderNodeChilds"] = {a};
        Ref<TERenderNode> root = decode<TERenderNode>(r.get());
        ASSERT_TRUE(root);
        ASSERT_EQ(root->childs().size(), 1u);
        middle = root->childs()[0];
        ASSERT_EQ(middle->childs().size(), 1u);
        leaf = middle->childs()[0];
        ASSERT_EQ(leaf->name(), "A1");
        root->start();
        // The records' own chain of references goes; the live tree is on its own.
        a->arrays.clear();
        // Cutting the children of A or the animations of A1 is enough to open the ring among the
        // records. With it gone, a node that survives can only be held by the decoded tree.
        b->dicts.clear();
        root->unload();
    }
    EXPECT_FALSE(middle) << "the branch under the root outlived it";
    EXPECT_FALSE(leaf);
}

TEST_F(MeshArchiveTest, ArchiveThatFailsHalfWayLeavesNothingBehind) {
    // Mesh nodes nested past the reader's depth limit, each with a frame, a
    // texture and an animation whose condition points back at the root: the
    // archive is refused, and LeakSanitizer checks that all it built is gone.
    auto texture = textureRecord();
    // The first reference stays on the top record while the second moves down one level with each
    // pass of the loop.
    Ref<Record> root = record("TERenderMesh"), node = root;
    for (int depth = 0; depth < 300; ++depth) {
        auto mesh = record("TEMesh");
        mesh->objects["MeshMeshSplit1"] = splitRecord(texture);
        auto condition = record("TECondition");
        // Every level refers back to the root, so the half-built objects form many rings that have
        // to be cut when reading is given up.
        condition->objects["ConditionScene"] = root;
        auto animation = record("TEMeshAnim");
        animation->objects["RenderMeshAnimCondition"] = condition;
        animation->arrays["RenderMeshAnimKeys"] = {keyRecord(0)};
        node->arrays["RenderMeshArrayOfMesh"] = {mesh};
        node->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"a", animation}};
        auto child = record("TERenderMesh");
        node->arrays["RenderNodeChilds"] = {child};
        node = child;
    }
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root.get());
    // Writing the 300 levels succeeds, so the refusal below comes from reading.
    ASSERT_TRUE(archive);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*archive, meshRegistry()));
    // Breaks the records' own chain of references.
    for (Ref<Record> r = root; r;) {
        Ref<Record> next;
        // The child is fetched before the arrays are cleared, since clearing drops the link to it.
        // At the deepest record the lookup gives an empty list, the next reference stays null and
        // the loop ends.
        if (!r->arrays["RenderNodeChilds"].empty()) next = refCast<Record>(r->arrays["RenderNodeChilds"][0]);
        r->arrays.clear();
        r->dicts.clear();
        r = next;
    }
}

}  // namespace
