// The mesh batcher: room, texture rule, CPU transform, colours and the one
// draw by format.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "MeshFixtures.h"
#include "scene/TEAnchor.h"

using namespace mesh_test;

namespace {

// Queues mesh splits and whole node trees in a mesh batch, reads the vertices back from its
// buffer, and finally renders it under the GL recorder. Splits go in directly with an alpha and an
// optional transform, or through a tree walk that works both out from the nodes. Queued quads lie
// one after another in a fixed block that shares one ready-made index pattern, so a split must
// consist of whole quads. The batch keeps its first texture until it is reset, which is why tests
// reset it between independent steps. The clock fixture supplies the renderer and the recorder.
class MeshBatchTest : public testing::Test {
protected:
    // A started mesh node of one frame holding `splits`.
    Ref<TERenderMesh> meshOf(Ref<TEMeshSplit> first, Ref<TEMeshSplit> second = {}) {
        auto m = makeRef<TERenderMesh>();
        m->setArrayOfMesh({frame(std::move(first), std::move(second))});
        // A node has no current frame before it is started, so the frames are set first and then
        // started; otherwise the batch would find nothing to add.
        m->start();
        return m;
    }
    // Returns a copy of one queued vertex. Each quad takes four, so index 4 is the first corner of
    // the second quad and index 7 its last.
    tagGLboVCT queued(size_t i) const { return batch->bufferData()[i]; }

    // Archive records of a plain anchor and of a one-frame mesh node.
    static Ref<Record> anchorRecord(float x, float y) {
        auto a = record("TEAnchor");
        a->ints["AnchorDepth"] = 1;
        // With unit scale the anchor is a plain shift: a vertex at (0, 0) ends up at (x, y).
        a->floats = {{"AnchorScaleX", 1}, {"AnchorScaleY", 1}, {"AnchorPositionX", x}, {"AnchorPositionY", y}};
        return a;
    }
    // The split gets no texture, so meshes from several calls agree on it and can share one batch.
    static Ref<Record> meshRecord(const char* name, int x0, int y0, int x1, int y1) {
        auto s = record("TEMeshSplit");
        s->datas["MeshSplitBufferData"] = vertexData(quad(x0, y0, x1, y1));
        s->datas["MeshSplitIndicesData"] = indexData(quadIndices(1));
        s->ints["MeshSplitPrimitiveCount"] = 6;
        auto f = record("TEMesh");
        f->objects["MeshMeshSplit1"] = s;
        auto n = record("TERenderMesh");
        n->strings["RenderNodeName"] = name;
        n->arrays["RenderMeshArrayOfMesh"] = {f};
        return n;
    }

    // Declared first, so the renderer and recorder exist before the batch and texture are made and
    // outlast them.
    EngineClock rig;
    Ref<TEMeshBatch> batch = makeRef<TEMeshBatch>();
    Ref<Texture2D> atlas = fakeTexture(1, 7, 8);
};

TEST_F(MeshBatchTest, BlocksAreAlignedAndHoldTheQuadPattern) {
    EXPECT_EQ(TEMeshBatch::maxQuadCount(), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(batch->bufferData()) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(batch->indicesData()) % 32, 0u);
    // The indices are in place before anything is queued: quad n uses vertices 4n to 4n + 3, and
    // 100 quads give 600 indices. Adding a split therefore only has to copy vertices.
    const std::vector<uint16_t> pattern = quadIndices(100);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), batch->indicesData()));
    EXPECT_TRUE(batch->isEmpty());
    EXPECT_FALSE(batch->isFull());
    EXPECT_EQ(batch->textureFilterMode(), static_cast<GLenum>(GL_LINEAR));
    batch->setTextureFilterMode(GL_NEAREST);
    // A value the batch does not accept leaves the mode as it was, here the nearest filter set
    // just before.
    batch->setTextureFilterMode(0x2703);
    EXPECT_EQ(batch->textureFilterMode(), static_cast<GLenum>(GL_NEAREST));
}

TEST_F(MeshBatchTest, HundredQuadsFillItAndMoreAreDropped) {
    auto one = quadSplit(atlas.get());
    for (int i = 0; i < 100; ++i) batch->addMeshSplit(one.get(), 255, nullptr);
    EXPECT_TRUE(batch->isFull());
    // 100 quads of 6 indices make 600, and 100 quads of 4 vertices at 16 bytes make 6400 bytes.
    // Both limits are reached by the same quad.
    EXPECT_EQ(batch->primitiveCount(), 600u);
    EXPECT_EQ(batch->bufferDataSize(), 6400u);
    // One more quad is ignored without an error, and both counters stay where they were.
    batch->addMeshSplit(one.get(), 255, nullptr);
    EXPECT_EQ(batch->primitiveCount(), 600u);
    EXPECT_EQ(batch->bufferDataSize(), 6400u);

    // A list of quads that would pass the end is dropped whole.
    batch->reset();
    auto ninety = split(atlas.get(), std::vector<tagGLboVCT>(360, vertex(1, 1)), quadIndices(90));
    batch->addMeshSplit(ninety.get(), 255, nullptr);
    // 90 + 20 quads would pass 100. Nothing of the second split is queued, so the count stays at
    // 90 x 6 = 540.
    auto twenty = split(atlas.get(), std::vector<tagGLboVCT>(80, vertex(2, 2)), quadIndices(20));
    batch->addMeshSplit(twenty.get(), 255, nullptr);
    EXPECT_EQ(batch->primitiveCount(), 540u);
    // 90 + 10 is exactly the limit and is accepted, which also shows that the refused split did
    // not close the batch to smaller ones.
    auto ten = split(atlas.get(), std::vector<tagGLboVCT>(40, vertex(3, 3)), quadIndices(10));
    batch->addMeshSplit(ten.get(), 255, nullptr);
    EXPECT_TRUE(batch->isFull());
}

TEST_F(MeshBatchTest, OnlySplitsOfWholeQuadsAreTaken) {
    // The shared index pattern draws 4 vertices (64 bytes) per 6 indices: any
    // other ratio would draw vertices the split never wrote, or move every
    // later split off the vertex grid.
    struct Case {
        const char* what;
        // Given in bytes rather than vertices so that a case can end inside a vertex: 72 bytes are
        // four and a half.
        size_t vertexBytes, indices;
        bool taken;
    } cases[] = {
        {"one quad", 64, 6, true},
        {"two quads", 128, 12, true},
        {"eight vertices on 6", 128, 6, false},
        {"five vertices on 6", 80, 6, false},
        {"three vertices on 6", 48, 6, false},
        {"two-sided quad, 4 vertices on 12", 64, 12, false},
        {"120 bytes on 12", 120, 12, false},
        {"a part vertex too many", 72, 6, false},
        {"one triangle", 48, 3, false},
        {"no vertices", 0, 6, false},
        {"no indices", 64, 0, false},
        {"one index", 64, 1, false},
        {"401 vertices on 600", 401 * 16, 600, false},
        {"100 quads", 6400, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, quads taken by an earlier case would be counted in the next.
        batch->reset();
        std::vector<uint16_t> indices = quadIndices(100);
        // Cuts the 100-quad pattern to the length of the case. The index values stay valid in
        // form, so the ratio of vertices to indices is what decides.
        indices.resize(c.indices);
        auto s = makeRef<TEMeshSplit>();
        std::vector<uint8_t> bytes(c.vertexBytes, 1);
        s->setData(Data(bytes.data(), bytes.size()), indexData(indices), static_cast<int>(c.indices));
        s->setTexture(Ref<Texture2D>(atlas.get()));
        batch->addMeshSplit(s.get(), 255, nullptr);
        EXPECT_EQ(batch->isEmpty(), !c.taken);
        // A refused split must leave no trace in either counter. If just one moved, the next quad
        // would be drawn from the wrong vertices.
        EXPECT_EQ(batch->bufferDataSize(), c.taken ? c.vertexBytes : 0u);
        EXPECT_EQ(batch->primitiveCount(), c.taken ? c.indices : 0u);
    }
}

TEST_F(MeshBatchTest, ARefusedSplitLeavesTheNextOnItsQuad) {
    // A 120-byte block before a quad would put the quad's vertices at byte
    // 120, where the pattern's vertex 4 starts at byte 64.
    auto ragged = makeRef<TEMeshSplit>();
    // Twelve indices need 8 vertices or 128 bytes, and this block has 120. Its fill gives
    // coordinates of 32639, far from the small numbers expected below if any of it were queued.
    std::vector<uint8_t> bytes(120, 0x7f);
    ragged->setData(Data(bytes.data(), bytes.size()), indexData(quadIndices(2)), 12);
    ragged->setTexture(Ref<Texture2D>(atlas.get()));
    auto first = quadSplit(atlas.get(), 1, 2, 3, 4), second = quadSplit(atlas.get(), 5, 6, 7, 8);
    batch->addMeshSplit(first.get(), 255, nullptr);
    batch->addMeshSplit(ragged.get(), 255, nullptr);
    batch->addMeshSplit(second.get(), 255, nullptr);
    ASSERT_EQ(batch->primitiveCount(), 12u);
    ASSERT_EQ(batch->bufferDataSize(), 128u);
    // Vertex 4 starts at byte 64, right behind the first quad, so it must be the (5, 6) corner of
    // the second one.
    EXPECT_EQ(queued(4).vertex.x, 5);
    EXPECT_EQ(queued(4).vertex.y, 6);
    EXPECT_EQ(queued(7).vertex.x, 7);
    EXPECT_EQ(queued(7).vertex.y, 8);

    // A two-sided quad (one quad's vertices, both windings) is not drawn from
    // the stale vertices beyond it.
    batch->reset();
    // Four vertices are listed with twelve indices. The batch ignores a split's own index list,
    // and its pattern would take the second six from vertices 4 to 7, which this split does not
    // have.
    auto twoSided = split(atlas.get(), quad(0, 0, 9, 9), {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1});
    batch->addMeshSplit(twoSided.get(), 255, nullptr);
    EXPECT_TRUE(batch->isEmpty());

    // Next to a full vertex block even a fitting split is dropped.
    batch->reset();
    auto full = split(atlas.get(), std::vector<tagGLboVCT>(400, vertex(1, 1)), quadIndices(100));
    batch->addMeshSplit(full.get(), 255, nullptr);
    EXPECT_TRUE(batch->isFull());
    batch->addMeshSplit(first.get(), 255, nullptr);
    EXPECT_EQ(batch->bufferDataSize(), 6400u);
}

TEST_F(MeshBatchTest, OnlyTheFirstTextureIsTaken) {
    // Same pixel format as the atlas but another texture, so a refusal depends on which texture it
    // is and not on the format.
    auto other = fakeTexture(1, 9);
    auto mine = quadSplit(atlas.get()), theirs = quadSplit(other.get());
    batch->addMeshSplit(mine.get(), 255, nullptr);
    batch->addMeshSplit(theirs.get(), 255, nullptr);
    EXPECT_EQ(batch->texture(), atlas.get());
    EXPECT_EQ(batch->primitiveCount(), 6u);

    // A first split refused for room still fixes the texture.
    batch->reset();
    EXPECT_EQ(batch->texture(), nullptr);
    // 404 vertices and 606 indices are 101 whole quads. The ratio is right, so the split is
    // refused for room alone.
    auto tooLong = split(other.get(), std::vector<tagGLboVCT>(404, vertex(0, 0)), quadIndices(101));
    batch->addMeshSplit(tooLong.get(), 255, nullptr);
    // The batch is still empty, yet this split is turned away because the refused one has already
    // set the texture.
    batch->addMeshSplit(mine.get(), 255, nullptr);
    EXPECT_EQ(batch->texture(), other.get());
    EXPECT_TRUE(batch->isEmpty());
    batch->addMeshSplit(theirs.get(), 255, nullptr);
    EXPECT_EQ(batch->primitiveCount(), 6u);
}

TEST_F(MeshBatchTest, TreeIsPlacedByItsAnchorsOnTheCpu) {
    // Root anchored at (10, 20), its mesh child at (5, 5).
    auto childAnchor = anchorRecord(5, 5);
    auto child = meshRecord("Door", 0, 0, 10, 20);
    child->objects["RenderNodeAnchor"] = childAnchor;
    auto root = record("TERenderNode");
    root->objects["RenderNodeAnchor"] = anchorRecord(10, 20);
    root->arrays["RenderNodeChilds"] = {child};
    Ref<TERenderNode> tree = decode<TERenderNode>(root.get());
    ASSERT_TRUE(tree);
    // The tree is started before it is queued, so its mesh has a current frame to add.
    tree->start();

    batch->addNode(tree.get());
    ASSERT_EQ(batch->bufferDataSize(), 64u);
    // The anchors add up along the path: corner (0, 0) goes to (5 + 10, 5 + 20) = (15, 25), and
    // corner (10, 20) to (25, 45).
    EXPECT_EQ(queued(0).vertex.x, 15);
    EXPECT_EQ(queued(0).vertex.y, 25);
    EXPECT_EQ(queued(3).vertex.x, 25);
    EXPECT_EQ(queued(3).vertex.y, 45);
    // A transformed vertex takes the batch colour; texture coordinates stay.
    EXPECT_EQ(queued(3).texCoord.u, 1024);
    EXPECT_EQ(queued(3).texCoord.v, 0);
    EXPECT_EQ((std::array{queued(0).color.r, queued(0).color.a}), (std::array<uint8_t, 2>{255, 255}));

    // A given parent transform comes after the tree's own.
    batch->reset();
    // Applied after the anchors, 2 x 15 + 1 gives 31 and 2 x 25 + 1 gives 51. The other order
    // would give 16 and 26.
    batch->addNode(tree.get(), CGAffineTransform{2, 0, 0, 2, 1, 1});
    EXPECT_EQ(queued(0).vertex.x, 31);
    EXPECT_EQ(queued(0).vertex.y, 51);
}

TEST_F(MeshBatchTest, TransformIsTruncatedTowardZero) {
    auto s = split(atlas.get(), {vertex(1, 1), vertex(-1, -1), vertex(3, 0), vertex(0, 3)}, quadIndices(1));
    // x becomes 0.5x + 0.25 and y becomes 0.5y - 0.25. The point (-1, -1) lands on (-0.25, -0.75),
    // which truncates to (0, 0), while rounding down would give (-1, -1).
    const CGAffineTransform half{0.5f, 0, 0, 0.5f, 0.25f, -0.25f};
    batch->addMeshSplit(s.get(), 255, &half);
    // 0.75 -> 0, -0.75 -> 0, 1.75 -> 1, 1.25 -> 1 ; y: 0.25 -> 0, -0.75 -> 0, -0.25 -> 0, 1.25 -> 1
    const int16_t xs[] = {0, 0, 1, 0}, ys[] = {0, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queued(i).vertex.x, xs[i]) << i;
        EXPECT_EQ(queued(i).vertex.y, ys[i]) << i;
    }
    // Rotation by a quarter turn: (x, y) -> (-y, x).
    batch->reset();
    const CGAffineTransform quarter{0, 1, -1, 0, 0, 0};
    batch->addMeshSplit(s.get(), 255, &quarter);
    // The third vertex (3, 0) turns into (0, 3), and the fourth (0, 3) into (-3, 0). A swapped
    // pair of matrix terms would flip these signs.
    EXPECT_EQ(queued(2).vertex.x, 0);
    EXPECT_EQ(queued(2).vertex.y, 3);
    EXPECT_EQ(queued(3).vertex.x, -3);
    // Far outside 16 bits a coordinate stays at the end of the range.
    batch->reset();
    // 3 x 1000 still fits in 16 bits, so large values inside the range must come through
    // unchanged.
    const CGAffineTransform huge{1000, 0, 0, 1000, 0, 0};
    batch->addMeshSplit(s.get(), 255, &huge);
    EXPECT_EQ(queued(2).vertex.x, 3000);
    EXPECT_EQ(queued(3).vertex.y, 3000);
    // One million does not fit, so x is held at 32767 and y at -32768. The limit has to be applied
    // before the conversion, since converting an out-of-range float to a 16-bit integer is
    // undefined in C++.
    const CGAffineTransform beyond{1e6f, 0, 0, -1e6f, 0, 0};
    batch->reset();
    batch->addMeshSplit(s.get(), 255, &beyond);
    EXPECT_EQ(queued(0).vertex.x, 32767);
    EXPECT_EQ(queued(0).vertex.y, -32768);
}

TEST_F(MeshBatchTest, ColoursByAlphaAndFormat) {
    // Four different values, so a channel that is kept, replaced or swapped can be recognised.
    const tagGLColor stored{10, 20, 30, 40};
    auto coloured = split(atlas.get(), quad(0, 0, 4, 4, stored), quadIndices(1));
    // Full alpha without transform keeps the split's own colours.
    batch->addMeshSplit(coloured.get(), 255, nullptr);
    EXPECT_EQ(queued(0).color.g, 20);
    // Below full alpha: white at that alpha for every format but 4.
    batch->addMeshSplit(coloured.get(), 128, nullptr);
    // The stored alpha of 40 is replaced, not multiplied: the result is 128 and not 20.
    EXPECT_EQ((std::array{queued(4).color.r, queued(4).color.g, queued(4).color.b, queued(4).color.a}),
              (std::array<uint8_t, 4>{255, 255, 255, 128}));

    // Format 4 is premultiplied once the batch uses colours.
    auto premultiplied = fakeTexture(4, 3, 4);
    auto m = meshOf(split(premultiplied.get(), quad(0, 0, 4, 4, stored), quadIndices(1)));
    m->setAlphaFloat(0.5f);
    // The atlas is still the batch's texture at this point, so without a reset the new texture's
    // mesh would be refused.
    batch->reset();
    batch->addNode(m.get());
    EXPECT_TRUE(batch->colorBuffer());
    // 0.5 x 255 is 127.5 and truncates to 127. Premultiplied white at that alpha has 127 in the
    // colour channels as well, where the other formats would keep 255.
    EXPECT_EQ((std::array{queued(0).color.r, queued(0).color.a}), (std::array<uint8_t, 2>{127, 127}));
    // At full alpha in the same batch it is still premultiplied (255 over 255).
    m->setAlphaFloat(1);
    batch->addNode(m.get(), CGAffineTransform{1, 0, 0, 1, 1, 0});
    EXPECT_EQ((std::array{queued(4).color.r, queued(4).color.a}), (std::array<uint8_t, 2>{255, 255}));
}

TEST_F(MeshBatchTest, MeshAlphaIsNodeTimesFrameAndZeroAddsNothing) {
    auto m = meshOf(quadSplit(atlas.get()), quadSplit(atlas.get(), 20, 20, 30, 30));
    // The frame's alpha is set on the current frame, which exists because the helper has started
    // the node.
    m->currentMesh()->setAlpha(128);
    m->setAlphaFloat(0.5f);
    batch->addNode(m.get());
    EXPECT_EQ(batch->primitiveCount(), 12u);
    // 128 x 0.5 = 64. Vertex 7 belongs to the second split, so both splits of the frame get the
    // same alpha.
    EXPECT_EQ(queued(0).color.a, 64);
    EXPECT_EQ(queued(7).color.a, 64);
    // 0.003 x 128 is about 0.38 and truncates to 0, so the mesh is skipped.
    m->setAlphaFloat(0.003f);
    batch->reset();
    batch->addNode(m.get());
    EXPECT_TRUE(batch->isEmpty());
    EXPECT_FALSE(batch->colorBuffer());
    // Neither offset nor opaque flag plays a part.
    EXPECT_EQ(batch->texture(), nullptr);
}

TEST_F(MeshBatchTest, NamedWalkAddsOnlyMeshesOfThatName) {
    // Root at (10, 20) holding three meshes, two of them named "Button".
    auto root = record("TERenderNode");
    root->objects["RenderNodeAnchor"] = anchorRecord(10, 20);
    // The x positions 0, 100 and 200 identify each mesh in the queue, and the one with the other
    // name sits between the two that match.
    root->arrays["RenderNodeChilds"] = {meshRecord("Button", 0, 0, 4, 4), meshRecord("Arrow", 100, 0, 104, 4),
                                        meshRecord("Button", 200, 0, 204, 4)};
    Ref<TERenderNode> tree = decode<TERenderNode>(root.get());
    ASSERT_TRUE(tree);
    tree->start();

    // The root does not carry the name but is still walked, and its anchor still moves the meshes
    // below it.
    batch->addNode(tree.get(), "Button");
    ASSERT_EQ(batch->primitiveCount(), 12u);
    EXPECT_EQ(queued(0).vertex.x, 10);
    // The second queued quad is the one from x = 200, moved by 10. The mesh left out leaves no gap
    // in the buffer.
    EXPECT_EQ(queued(4).vertex.x, 210);
    EXPECT_EQ(queued(4).vertex.y, 20);
    batch->reset();
    batch->addNode(tree.get());
    EXPECT_EQ(batch->primitiveCount(), 18u);
    // Without a name the middle mesh is taken too and comes second, at 100 + 10.
    EXPECT_EQ(queued(4).vertex.x, 110);
}

// ---------------------------------------------------------------- drawing

TEST_F(MeshBatchTest, DrawsOnceByFormatAndColourBuffer) {
    struct Case {
        int format;
        int alpha;
        // Expected state after the draw: blending, a premultiplied source factor, a second texture
        // unit for the alpha plane, and a colour array.
        bool blend, premultiplied, secondStage, colours;
        // Queued colours need modulation to reach the pixels; without a colour array the texture
        // simply replaces.
        GLint envMode;
    } cases[] = {
        {3, 255, false, false, false, false, GL_REPLACE}, {3, 128, true, false, false, true, GL_MODULATE},
        {6, 255, false, false, false, false, GL_REPLACE}, {1, 255, true, false, false, false, GL_REPLACE},
        {5, 255, true, false, false, false, GL_REPLACE},  {4, 255, true, true, true, false, GL_REPLACE},
        {4, 128, true, true, true, true, GL_MODULATE},    {7, 255, true, false, true, false, GL_REPLACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " alpha " + std::to_string(c.alpha));
        auto texture = fakeTexture(c.format, 5, 6);
        auto m = meshOf(quadSplit(texture.get()), quadSplit(texture.get(), 20, 0, 30, 10));
        // Each case has a texture of its own, and the batch would refuse it while the previous one
        // is still set.
        batch->reset();
        batch->setTextureFilterMode(GL_NEAREST);
        batch->addNode(m.get());
        // The faded cases queue the node twice, first at full alpha and then faded. A batch that
        // starts without colours must therefore switch to a colour array for both copies.
        if (c.alpha < 255) {
            m->setAlphaFloat(static_cast<float>(c.alpha) / 255);
            batch->addNode(m.get());
        }
        // Puts the renderer back to its initial state, so blending or array state from the
        // previous case cannot satisfy this one. The recorder is cleared afterwards to leave the
        // setup calls out of the counts.
        rig.renderer->initView();
        rig.gl.clear();
        batch->render();
        Renderer& r = *rig.renderer;
        EXPECT_EQ(r.blendEnabled, c.blend);
        if (c.blend) {
            EXPECT_EQ(r.blendSrcFactor, static_cast<GLenum>(c.premultiplied ? GL_ONE : GL_SRC_ALPHA));
        }
        EXPECT_EQ(r.textureEnvMode, c.envMode);
        EXPECT_EQ(r.textureMinFilter, GL_NEAREST);
        EXPECT_EQ(r.bindedTexture, 5u);
        EXPECT_EQ(r.colorArrayEnabled, c.colours);
        EXPECT_EQ(rig.gl.count("glColorPointer"), c.colours ? 1 : 0);
        EXPECT_EQ(rig.gl.count("glActiveTexture") > 0, c.secondStage);
        // Texture coordinates are set per texture unit, so formats with an alpha plane need them
        // twice.
        EXPECT_EQ(rig.gl.count("glTexCoordPointer"), c.secondStage ? 2 : 1);
        EXPECT_EQ(rig.gl.count("glDrawElements"), 1);
        // Two splits of 6 indices make 12, and the second copy of the faded cases makes it 24.
        // However many splits are queued, they go out in one call.
        const std::string draw = "glDrawElements(GL_TRIANGLES, " + std::to_string(c.alpha < 255 ? 24 : 12) +
                                 ", GL_UNSIGNED_SHORT, ptr)";
        EXPECT_NE(std::find(rig.gl.calls().begin(), rig.gl.calls().end(), draw), rig.gl.calls().end());
    }
    // Nothing queued: nothing drawn.
    batch->reset();
    rig.gl.clear();
    batch->render();
    // An empty batch makes no GL call, not even to set state.
    EXPECT_EQ(rig.gl.total(), 0);
}

}  // namespace
