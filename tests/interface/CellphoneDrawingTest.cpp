// The phone's screens built into its batches (which art, in what order, which
// side, which title) and drawn (clips, the slide, the text quads), on the GL
// recorder with art built in the test: every node a quad of its own width.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "interface/InterfaceCellphone.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "tests/engine/GameEngineTestRig.h"
#include "tests/interface/CellphoneDrawingProbe.h"
#include "tests/scene/MeshFixtures.h"

namespace {

using mesh_test::fakeTexture;
using mesh_test::frame;
using mesh_test::quadSplit;

// Each named node draws one 10-point-high quad whose width tells it apart.
const std::vector<std::string> kArt = {"Cellphone",      "HomeButtonHighlight", "InfoView",      "TabBarView",
                                       "TabBarPhone",    "TabBarMessages",      "TabBarContacts", "TabBarCamera",
                                       "MessageSender",  "MessageView",         "KeyboardView",  "ContactView",
                                       "CameraView",     "CameraButton",        "CameraButtonHighlight",
                                       "GlassEffect",    "ContactAnna"};

// The width is the name's index plus one, so no art has width 0 and that value can stand for an
// unknown name. TabBarView at index 3 is 4 wide, and quads() turns a width of 4 back into index 3.
int widthOf(const std::string& name) {
    for (size_t i = 0; i < kArt.size(); ++i)
        if (kArt[i] == name) return static_cast<int>(i) + 1;
    return 0;
}

// Gives every art field of the phone a quad that can be recognised by its width, so a test can
// read a batch's vertices back as a list of names. SetUp launches the engine, fills the fields,
// loads the batches and lays out the views; tests then build screens through the probe and compare
// names.
class CellphoneDrawing : public testing::Test {
protected:
    void SetUp() override {
        rig.launch();
        for (const std::string& name : kArt) {
            auto mesh = makeRef<TERenderMesh>();
            mesh->setArrayOfMesh({frame(quadSplit(atlas.get(), 0, 0, widthOf(name), 10))});
            mesh->start();
            art[name] = mesh;
        }
        // Every name that nodes() returns is also in kArt, so no field is left with an empty mesh.
        // ContactAnna is in kArt only: it is no field of the phone and reaches it through
        // setSelectedContact.
        for (auto& [name, field] : probe.nodes()) *field = art[name];
        auto root = makeRef<TERenderNode>();
        root->ensureAnchor();
        probe.setRoot(root);
        probe.loadBatches();
        // The phone's views where the shell puts them (far apart; only which
        // one is highlighted matters here).
        for (int ident = InterfaceCellphone::kViewShutter; ident <= InterfaceCellphone::kViewHome; ++ident)
            rig.button(ident, 40.0f * static_cast<float>(ident - 9), 160);
    }
    void TearDown() override {
        // The batches go while the engine is still up, and a touch that a test left down is
        // cancelled. A test that cancels its own touch must set held to null, or it would be
        // cancelled twice.
        probe.unloadBatches();
        if (held) rig.cancel(held);
    }

    // The names of the batch's quads, in order.
    std::vector<std::string> quads(const TEMeshBatch* batch) const {
        std::vector<std::string> out;
        // The size is in bytes, so it is divided down to vertices. Four vertices make a quad, and
        // the loop condition leaves out an incomplete one at the end.
        const unsigned vertices = batch->bufferDataSize() / sizeof(tagGLboVCT);
        for (unsigned q = 0; q + 3 < vertices; q += 4) {
            const tagGLboVCT* v = batch->bufferData() + q;
            // The first two vertices are the two ends of one horizontal edge, so their difference
            // is the width given in SetUp. Anything outside 1 to 17 is reported as a question mark
            // instead of indexing past kArt.
            const int width = v[1].vertex.x - v[0].vertex.x;
            out.push_back(width >= 1 && width <= static_cast<int>(kArt.size()) ? kArt[width - 1] : "?");
        }
        return out;
    }
    // A finger held on view `ident`: a view selection with it highlighted.
    void hold(int ident) {
        // The same formula as the buttons' positions in SetUp, so the touch lands on the view
        // asked for. Change both together.
        held = rig.down(40.0f * static_cast<float>(ident - 9), 160);
        ASSERT_TRUE(rig.engine->viewSelectionDetection());
        ASSERT_TRUE(rig.engine->viewWithIdent(ident)->rolloverHighlighted());
    }
    // Makes a hidden title string under the given ident. The ident is released first, so a test
    // can ask for the same one again and get a fresh string.
    TEString* title(int ident, const std::string& text) {
        TileStringEngine* strings = TileStringEngine::getInstance();
        strings->releaseString(ident);
        TEString* s = strings->allocString(ident, "HelveticaNeue-Bold", 18, 190, 1);
        s->setHidden(true);
        s->setAnchor(1);
        s->setPosition({162, 174});
        s->setString(text);
        return s;
    }

    // Members are built in this order and destroyed in reverse, so the rig is there before the
    // texture and the phone are made and is still there when they go.
    EngineRig rig;
    Ref<Texture2D> atlas = fakeTexture(Texture2D::kFormatA8, 7, 7);
    std::map<std::string, Ref<TERenderMesh>> art;
    Ref<InterfaceCellphone> phone = makeRef<InterfaceCellphone>();
    // Must stay below phone, which it binds to when it is constructed.
    CellphoneDrawingProbe probe{*phone};
    Ref<Touch> held;
};

TEST_F(CellphoneDrawing, EachScreenAddsItsArtInOrder) {
    using S = InterfaceCellphone;
    // One row: the screen to build, the view being touched, and the names expected in the plain
    // batch from first to last. Order matters, since the batch draws its quads in the order they
    // were added.
    struct Case {
        uint32_t screen;
        int held;  // view under the finger, 0 for none
        std::vector<std::string> plain;
    };
    const Case cases[] = {
        {S::kScreenHome, 0, {"TabBarView"}},
        {S::kScreenHome, S::kViewTabPhone, {"TabBarView", "TabBarPhone"}},
        {S::kScreenHome, S::kViewTabMessages, {"TabBarView", "TabBarMessages"}},
        {S::kScreenHome, S::kViewTabContacts, {"TabBarView", "TabBarContacts"}},
        {S::kScreenHome, S::kViewTabCamera, {"TabBarView", "TabBarCamera"}},
        {S::kScreenHome, S::kViewHome, {"TabBarView", "HomeButtonHighlight"}},
        {S::kScreenHome, S::kViewShutter, {"TabBarView"}},
        {S::kScreenNoMessage, 0, {"InfoView", "MessageView"}},
        {S::kScreenNoMessage, S::kViewTabPhone, {"InfoView", "MessageView"}},
        {S::kScreenMessage, 0, {"MessageSender", "MessageView"}},
        {S::kScreenMessage, S::kViewHome, {"MessageSender", "MessageView", "HomeButtonHighlight"}},
        {S::kScreenCamera, 0, {"CameraView", "CameraButton"}},
        {S::kScreenCamera, S::kViewShutter, {"CameraView", "CameraButtonHighlight"}},
        {S::kScreenCamera, S::kViewHome, {"CameraView", "CameraButton", "HomeButtonHighlight"}},
        {S::kScreenCalling, 0, {"InfoView", "ContactView", "ContactAnna"}},
        {S::kScreenNone, S::kViewHome, {"HomeButtonHighlight"}},
    };
    // The calling screen takes its last quad from the selected contact, so this has to be set
    // before that row is built.
    probe.setSelectedContact(art["ContactAnna"].get());
    for (const Case& c : cases) {
        const std::string what = "screen " + std::to_string(c.screen) + " view " + std::to_string(c.held);
        if (c.held) hold(c.held);
        // Both sides are built under the same touch and must give the same list, so the highlights
        // do not depend on the side.
        for (bool previous : {false, true}) {
            probe.plain(previous)->reset();
            probe.build(c.screen, previous);
            EXPECT_EQ(quads(probe.plain(previous)), c.plain) << what << (previous ? " previous" : " current");
            EXPECT_TRUE(probe.clipped(previous)->isEmpty()) << what;
            // The other side's batch is left alone.
            EXPECT_TRUE(probe.plain(!previous)->isEmpty()) << what;
            // Emptied again so that the next pass, which checks this batch as the other side,
            // finds nothing in it.
            probe.plain(previous)->reset();
        }
        // The touch is let go and half a second is run, so the next row starts without this row's
        // highlight. The null keeps TearDown from cancelling the touch again.
        if (held) {
            rig.cancel(held);
            held = nullptr;
            rig.runFor(0.5);
        }
    }
}

TEST_F(CellphoneDrawing, TheTitleIsBakedAtTenTimesItsLayoutIntoItsOwnSide) {
    using S = InterfaceCellphone;
    TEString* previous = title(S::kStringPreviousScreen, "Contacts (8)");
    // An empty title, so that the build below can show that its flag stays false and its quad
    // stays all zero.
    TEString* current = title(S::kStringCurrentScreen, "");
    probe.setTitles(previous, current);

    // What the string batcher writes at the plain scale, for the comparison.
    tagGLboVCT plainScale[4] = {};
    // Writes the one quad of four vertices that the baked title is measured against.
    TileStringEngine::getInstance()->addString(previous, plainScale, 1);

    probe.build(S::kScreenContacts, true);
    probe.build(S::kScreenHome, false);
    EXPECT_TRUE(probe.titled(true));
    EXPECT_FALSE(probe.titled(false));
    const tagGLboVCT* q = probe.titleQuad(true);
    EXPECT_GT(q[1].vertex.x - q[0].vertex.x, 100);  // a box of more than ten points
    for (int i = 0; i < 4; ++i) {
        // The plain corners are whole numbers, so up to one unit lost there becomes ten here;
        // hence the tolerance of 10. A corner at 162 in the plain quad may lie from 1610 to 1630
        // in the baked one. Texture coordinates are not scaled and must match exactly.
        EXPECT_NEAR(q[i].vertex.x, 10 * plainScale[i].vertex.x, 10) << i;
        EXPECT_NEAR(q[i].vertex.y, 10 * plainScale[i].vertex.y, 10) << i;
        EXPECT_EQ(q[i].texCoord.u, plainScale[i].texCoord.u) << i;
    }
    const tagGLboVCT* untouched = probe.titleQuad(false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(untouched[i].vertex.x, 0) << i;

    // A new frame clears both flags before it builds; an empty title stays clear.
    current->setString("Calling");
    previous->setString("");
    // The texts have swapped roles: the previous side's flag is still true from the build above
    // and must drop, while the current side's must rise.
    probe.update();
    EXPECT_TRUE(probe.titled(false));
    EXPECT_FALSE(probe.titled(true));
}

TEST_F(CellphoneDrawing, BothSidesAreBuiltDuringAChangeAndInItsLastFrame) {
    using S = InterfaceCellphone;
    // With no change running, only the current side is built, even though a previous screen is
    // set.
    probe.setScreens(S::kScreenHome, S::kScreenCamera);
    probe.update();
    EXPECT_EQ(quads(probe.plain(false)), (std::vector<std::string>{"CameraView", "CameraButton"}));
    EXPECT_TRUE(probe.plain(true)->isEmpty());

    probe.transition().start(4, 0, 1.0f, {0, 0, 0}, {1, 0, 0});
    // Every frame falls into one of three kinds: the change is running, it has stopped but the old
    // screen is still built, or only the new screen is left. The checks in the loop also fix their
    // order, as no running frame may follow the other two and no end frame may follow a rest
    // frame.
    int running = 0, endFrames = 0, restFrames = 0;
    for (int f = 0; f < 120; ++f) {
        rig.frame();
        probe.update();
        // The previous side's batch tells whether the old screen was built in this frame, whatever
        // the timing says.
        const bool both = !probe.plain(true)->isEmpty();
        if (probe.transition().animating) {
            ++running;
            EXPECT_TRUE(both) << f;
            EXPECT_EQ(restFrames + endFrames, 0) << f;
        } else if (both) {
            // The frame that marks the end still shows the old screen.
            ++endFrames;
            EXPECT_EQ(restFrames, 0) << f;
        } else {
            ++restFrames;
        }
        if (both) {
            EXPECT_EQ(quads(probe.plain(true)), (std::vector<std::string>{"TabBarView"})) << f;
            EXPECT_EQ(quads(probe.plain(false)), (std::vector<std::string>{"CameraView", "CameraButton"})) << f;
        }
    }
    // One second of 60 frames (give or take the sum's rounding), then one end frame.
    EXPECT_NEAR(running, 61, 1);
    // Exactly one: with none, the old screen would vanish a frame early, and with more it would
    // linger after the change.
    EXPECT_EQ(endFrames, 1);
    EXPECT_EQ(quads(probe.plain(false)), (std::vector<std::string>{"CameraView", "CameraButton"}));
}

}  // namespace

namespace {

// The calls of one phone frame that place and clip what is drawn.
std::vector<std::string> placing(const GLRecorder& gl) {
    // Keeps the recorder's order. The match is case-sensitive, so glScissor finds the box calls
    // and SCISSOR_TEST the enable and disable calls. The break keeps a line from being added twice
    // if it matches two kinds.
    std::vector<std::string> out;
    for (const std::string& line : gl.calls())
        for (const char* kind : {"glScissor", "SCISSOR_TEST", "glTranslatef", "glScalef", "glBindTexture",
                                 "glDrawElements", "glPushMatrix", "glPopMatrix"})
            if (line.find(kind) != std::string::npos) {
                out.push_back(line);
                break;
            }
    return out;
}

// Draws the phone on the recorder and compares the calls it makes. The base SetUp has to run
// first, as it creates the mesh that is given a new texture here, and the phone is switched on
// because it draws nothing otherwise.
class CellphoneDrawingRender : public CellphoneDrawing {
protected:
    void SetUp() override {
        CellphoneDrawing::SetUp();
        // The home screen's art on its own texture, to tell the sides apart.
        art["TabBarView"]->setArrayOfMesh({frame(quadSplit(homeAtlas.get(), 0, 0, widthOf("TabBarView"), 10))});
        art["TabBarView"]->start();
        probe.setOn();
    }
    std::vector<std::string> draw() {
        // Clears the record first, so it holds this frame alone. The unfiltered calls stay in
        // rig.gl after the return, and a test may still read them there.
        rig.gl.clear();
        phone->render();
        return placing(rig.gl);
    }
    Ref<Texture2D> homeAtlas = fakeTexture(Texture2D::kFormatA8, 9, 9);
};

TEST_F(CellphoneDrawingRender, AChangeSlidesBothSidesUnderTheWindowsClip) {
    using S = InterfaceCellphone;
    // The home screen's title goes out with it; the camera has none.
    probe.setTitles(title(S::kStringPreviousScreen, "Old"), title(S::kStringCurrentScreen, ""));
    probe.setScreens(S::kScreenHome, S::kScreenCamera);
    probe.transition().start(4, 0, 1.0f, {0, 0, 0}, {1, 0, 0});
    // Overwrites the value after start, which fixes the slide at its midpoint. The sides lie 245
    // apart, so the old screen is at -245 * 0.5 = -122.5 and the new one at -122.5 + 245 = 122.5.
    probe.transition().value.x = 0.5f;
    probe.build(S::kScreenHome, true);
    probe.build(S::kScreenCamera, false);
    const std::string text = "glBindTexture(GL_TEXTURE_2D, " + std::to_string(TileStringEngine::getInstance()->texture()) + ")";
    // Each text quad is scaled by 0.1 to undo the tenfold size it was baked at, inside its own
    // push and pop so that the scale does not reach what is drawn next.
    const std::vector<std::string> quad = {"glPushMatrix()", "glScalef(0.1, 0.1, 0.1)",
                                           "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)", "glPopMatrix()"};
    // The second translation adds to the first, as there is no pop between them. The camera's 12
    // indices are its two quads in one draw. Texture 7 is bound again for them because the text
    // came between, while the glass needs no bind as texture 7 is still current.
    std::vector<std::string> expected = {
        "glPushMatrix()",  // the root
        "glBindTexture(GL_TEXTURE_2D, 7)", "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)",  // the body
        "glScissor(59, 80, 205, 307)", "glEnable(GL_SCISSOR_TEST)", "glPushMatrix()", "glTranslatef(-122.5, 0, 0)",
        "glBindTexture(GL_TEXTURE_2D, 9)", "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)", text};
    expected.insert(expected.end(), quad.begin(), quad.end());  // the old title
    expected.insert(expected.end(), quad.begin(), quad.end());  // the status line
    for (const char* line : {"glTranslatef(245, 0, 0)", "glBindTexture(GL_TEXTURE_2D, 7)",
                             "glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, ptr)", "glPopMatrix()",
                             "glScissor(0, 0, 320, 480)", "glDisable(GL_SCISSOR_TEST)",
                             "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)",  // the glass
                             "glPopMatrix()"})
        expected.push_back(line);
    EXPECT_EQ(draw(), expected);

    // The text quads' state: blended, modulated by the string colours, linear.
    const std::vector<std::string>& calls = rig.gl.calls();
    auto bind = std::find(calls.begin(), calls.end(), text);
    ASSERT_NE(bind, calls.end());
    // The search starts at the text's bind, and the range below stops just before the scale, so it
    // covers the whole state setup for the text and nothing of the first quad itself.
    auto scale = std::find(bind, calls.end(), "glScalef(0.1, 0.1, 0.1)");
    EXPECT_EQ(std::vector<std::string>(bind, scale),
              (std::vector<std::string>{text, "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                                        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                                        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                                        "glEnableClientState(GL_COLOR_ARRAY)", "glVertexPointer(3, GL_SHORT, 16, ptr)",
                                        "glColorPointer(4, GL_UNSIGNED_BYTE, 16, ptr)",
                                        "glTexCoordPointer(2, GL_SHORT, 16, ptr)", "glMatrixMode(GL_MODELVIEW)",
                                        "glPushMatrix()"}));
    EXPECT_TRUE(rig.renderer->blendEnabled);
    EXPECT_EQ(rig.renderer->blendSrcFactor, static_cast<GLenum>(GL_SRC_ALPHA));

    // Reversed, the new screen is the one on the left.
    probe.transition().start(4, 0, 1.0f, {1, 0, 0}, {0, 0, 0});
    // Now the left side is at -245 * 0.25 = -61.25 and the right one at -61.25 + 245 = 183.75. The
    // camera's draw of 12 indices must come right after the first translation and the home
    // screen's texture 9 after the second.
    probe.transition().value.x = 0.25f;
    std::vector<std::string> binds;
    for (const std::string& line : draw())
        if (line.rfind("glTranslatef", 0) == 0 || line == "glBindTexture(GL_TEXTURE_2D, 9)" ||
            line.find("GL_TRIANGLES, 12") != std::string::npos)
            binds.push_back(line);
    EXPECT_EQ(binds, (std::vector<std::string>{"glTranslatef(-61.25, 0, 0)",
                                               "glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, ptr)",
                                               "glTranslatef(245, 0, 0)", "glBindTexture(GL_TEXTURE_2D, 9)"}));
}

TEST_F(CellphoneDrawingRender, TheClippedBatchIsCutToTheContentAreaAndTheClipPutBack) {
    using S = InterfaceCellphone;
    probe.setScreens(S::kScreenContacts, S::kScreenContacts);
    // Added once and kept for all the draws below. The previous side's clipped batch stays empty,
    // so the content area is expected only once even while both sides slide.
    probe.clipped(false)->addNode(art["ContactAnna"].get());
    // Draws a new frame at each call and keeps only the calls that set the clip box or switch
    // clipping on or off.
    auto scissors = [&] {
        std::vector<std::string> out;
        for (const std::string& line : draw())
            if (line.find("SCISSOR") != std::string::npos || line.rfind("glScissor", 0) == 0) out.push_back(line);
        return out;
    };
    // At rest: the content area, then the whole surface without clipping.
    EXPECT_EQ(scissors(), (std::vector<std::string>{"glScissor(65, 99, 194, 200)", "glEnable(GL_SCISSOR_TEST)",
                                                    "glScissor(0, 0, 320, 480)", "glDisable(GL_SCISSOR_TEST)"}));
    // Sliding: the window, the content area, the window again, and the end.
    probe.transition().start(4, 0, 1.0f, {0, 0, 0}, {1, 0, 0});
    // Clipping stays enabled from the window's box to the end, so going to the content area and
    // back changes only the box. Without the return to the window's box, whatever is drawn next in
    // the slide would be cut to the content area.
    EXPECT_EQ(scissors(), (std::vector<std::string>{"glScissor(59, 80, 205, 307)", "glEnable(GL_SCISSOR_TEST)",
                                                    "glScissor(65, 99, 194, 200)", "glScissor(59, 80, 205, 307)",
                                                    "glScissor(0, 0, 320, 480)", "glDisable(GL_SCISSOR_TEST)"}));
    // Nothing is drawn while the phone is off or before its slide-in.
    probe.setOn(InterfaceCellphone::kStateOff, true);
    // Off wins even with the render flag set. The next two draws keep the state and change only
    // the flag, so drawing needs both a state other than off and the flag.
    EXPECT_TRUE(draw().empty());
    probe.setOn(InterfaceCellphone::kStateSwitchingOn, false);
    EXPECT_TRUE(draw().empty());
    probe.setOn(InterfaceCellphone::kStateSwitchingOn, true);
    EXPECT_FALSE(draw().empty());
}

}  // namespace
