// The frozen pictures of render modes 2 to 4: the 565 read-back, the halving
// steps and the mip, the blur amount with its colour bytes, what each mode's
// snapshot holds, and a controller without its scratch block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FlowPictureRig.h"
#include "platform/GLRecorder.h"
#include "tests/support/GlContext.h"

using namespace picture_test;
using glass_test::GlassRig;
using glass_test::Mask;

namespace {

// The fields are not masked, so red and blue must stay within 31 and green within 63; a larger
// value would spill into the field above. pack565(31, 0, 0) gives 0xF800.
uint16_t pack565(unsigned r, unsigned g, unsigned b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }
unsigned red5(uint16_t p) { return p >> 11; }
unsigned green6(uint16_t p) { return (p >> 5) & 63; }
unsigned blue5(uint16_t p) { return p & 31; }

// Keeps the recorded order, and rfind with position 0 matches at the start of a call only, so a
// name that appears among the arguments of another call is not picked up.
std::vector<std::string> callsStarting(const GLRecorder& gl, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : gl.calls())
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// ---- RGBA to 565

TEST(SnapShotPixels, EveryRgb565ValueComesBackFromItsEightBitExpansions) {
    // Drivers fill the low bits with zeros, ones or a copy of the high bits;
    // truncating any of them gives the 565 value back.
    auto expand = [](unsigned v, int bits, int fill) {
        // The field moves to the top of the byte and the fill decides the bits below it. For the
        // five-bit value 21 the high part is 168; copying the high bits adds 21 >> 2 = 5, which
        // makes 173, and 173 >> 3 is 21 again.
        const unsigned high = v << (8 - bits);
        const unsigned low = fill == 0 ? 0u : fill == 1 ? (1u << (8 - bits)) - 1 : v >> (2 * bits - 8);
        return static_cast<uint8_t>(high | low);
    };
    int wrong = 0;
    // The counter is wider than 16 bits; a uint16_t would wrap to 0 after 65535 and the loop would
    // not end.
    for (unsigned v = 0; v < 65536; ++v) {
        const auto p = static_cast<uint16_t>(v);
        for (int fill : {0, 1, 2}) {
            // Alpha gets the low byte of the value, so it varies along with the colours and a
            // conversion that let it leak into the result would fail.
            const uint8_t rgba[4] = {expand(red5(p), 5, fill), expand(green6(p), 6, fill), expand(blue5(p), 5, fill),
                                     static_cast<uint8_t>(v)};
            // The right side of && runs on a mismatch only, so wrong counts them all while just
            // the first five are printed.
            if (GameEngine_Menu::rgb565FromRgba(rgba) != p && ++wrong <= 5)
                ADD_FAILURE() << "565 value " << v << " fill " << fill;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Each channel keeps its top bits whatever the others and the alpha hold.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        const uint8_t r[4] = {b, 0, 0, 0}, g[4] = {0, b, 0, 255}, bl[4] = {0, 0, b, 17};
        EXPECT_EQ(GameEngine_Menu::rgb565FromRgba(r), pack565(byte >> 3, 0, 0));
        EXPECT_EQ(GameEngine_Menu::rgb565FromRgba(g), pack565(0, byte >> 2, 0));
        EXPECT_EQ(GameEngine_Menu::rgb565FromRgba(bl), pack565(0, 0, byte >> 3));
    }
}

// ---- One halving step

// The rule written out plainly: each field of the four summed and shifted.
uint16_t average4(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The sums are made in unsigned ints, where four greens of 63 reach 252 without touching
    // another field. The shift truncates: reds of 31, 31, 0 and 31 add up to 93 and give 23.
    return pack565((red5(a) + red5(b) + red5(c) + red5(d)) >> 2, (green6(a) + green6(b) + green6(c) + green6(d)) >> 2,
                   (blue5(a) + blue5(b) + blue5(c) + blue5(d)) >> 2);
}

// Each case halves a picture of random pixels into a buffer filled with a marker, then compares
// the whole buffer, gaps between rows included, with the rule worked out pixel by pixel. Pitches
// larger than the width show whether rows are stepped by pitch and not by width.
TEST(SnapShotHalving, InnerPixelsAverageTheirFourSourcesAndTheOuterRingCopiesTheTopLeftOne) {
    struct Case {
        int w, h, pitch, dstPitch;
        bool blur;
    } cases[] = {
        {8, 8, 8, 4, true},     {12, 10, 16, 9, true}, {7, 5, 7, 3, true},  // odd sizes drop the last column / row
        {9, 3, 9, 4, true},     {6, 2, 6, 3, true},                         // one output row: all ring
        {3, 9, 3, 1, true},                                                 // one output column: all ring
        {10, 10, 12, 6, false},                                             // without blur everything is copied
        {5, 1, 5, 2, true},     {1, 6, 1, 1, true},   {0, 0, 0, 1, true},   // h < 2, w < 2: nothing
    };
    // A fixed seed gives the same pixels on every run, so a failing position can be reproduced.
    // The shift skips the lowest bits of the generator, which repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint16_t>(seed >> 8);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " pitch " << c.pitch << " -> " << c.dstPitch
                                        << (c.blur ? " blur" : ""));
        // At least one element, so that the 0 x 0 case still passes a usable pointer.
        std::vector<uint16_t> src(static_cast<size_t>(std::max(c.pitch * c.h, 1)));
        for (uint16_t& p : src) p = next();
        // Extremes in every field, so that a carry from one field into the next shows.
        if (src.size() >= 4) src[0] = 0xFFFF, src[1] = 0xFFFF, src[2] = 0x0000, src[3] = 0xFFFF;
        const int outW = c.w / 2, outH = c.h / 2;
        constexpr uint16_t kUntouched = 0xBEEF;
        // Eight entries beyond the last row catch a write past the end. A height below 2 has no
        // output row, yet one row is still allocated for the marker check.
        std::vector<uint16_t> dst(static_cast<size_t>(c.dstPitch * std::max(outH, 1) + 8), kUntouched);
        // The 2 before the blur flag is the size of a pixel in bytes; the pitches are counted in
        // pixels.
        GameEngine_Menu::snapShot_generateMipMapSrc(src.data(), c.w, c.h, c.pitch, dst.data(), c.dstPitch, 2, c.blur);

        for (size_t i = 0; i < dst.size(); ++i) {
            const int x = static_cast<int>(i) % c.dstPitch, y = static_cast<int>(i) / c.dstPitch;
            // Covers the gap between the output width and the pitch as well as the spare tail. In
            // the 12 x 10 case the output is 6 x 5 with pitch 9, so columns 6 to 8 of each row
            // must keep the marker.
            if (c.h < 2 || x >= outW || y >= outH) {
                EXPECT_EQ(dst[i], kUntouched) << "written outside the output at " << x << ", " << y;
                continue;
            }
            auto s = [&](int sx, int sy) { return src[static_cast<size_t>(sy * c.pitch + sx)]; };
            // An 8 x 8 source gives a 4 x 4 output in which only the four pixels with x and y of 1
            // or 2 are averaged. Pixel (1, 1) takes its sources from columns 2 and 3 of rows 2 and
            // 3, while (3, 1) on the ring copies source (6, 2).
            const bool ring = x == 0 || y == 0 || x == outW - 1 || y == outH - 1;
            const uint16_t want = c.blur && !ring ? average4(s(2 * x, 2 * y), s(2 * x + 1, 2 * y), s(2 * x, 2 * y + 1),
                                                             s(2 * x + 1, 2 * y + 1))
                                                  : s(2 * x, 2 * y);
            EXPECT_EQ(dst[i], want) << "at " << x << ", " << y;
        }
    }
}

TEST(SnapShotHalving, APixelSizeOtherThanTwoBytesIsLeftAlone) {
    const std::vector<uint16_t> src(16, 0x1234);
    std::vector<uint16_t> dst(4, 0);
    // The arguments are those of a valid 4 x 4 halving except for the pixel size of 4, so the
    // zeros that remain can come from that size alone.
    GameEngine_Menu::snapShot_generateMipMapSrc(src.data(), 4, 4, 4, dst.data(), 2, 4, true);
    EXPECT_EQ(dst, std::vector<uint16_t>(4, 0));
}

// ---- The blur amount and its colour bytes

enum Screen { None, Popup, Dialogue, Choice, Phone, GameOver, MenuItem, MenuFull, Puzzle };

// One row of the blur table: the screens that ask for blur, the amount expected from them, and the
// two colour bytes derived from it. The bytes are the amount times 200 for the mip and times 50
// for the veil, both truncated: 0.375 gives 75 and 18.75, sent as 18.
struct BlurCase {
    const char* what;
    int mode;
    std::vector<std::pair<Screen, float>> blurs;
    float amount;
    int colour, veil;
};

// Writes the value into the double that stands for the screen. The popup is on or off, so a value
// other than 0 switches it on; the puzzle does not exist beforehand and has to be made and bound
// to the controller first.
void applyBlur(GlassRig& rig, Screen screen, float value) {
    game_test::DoubleFactory& f = *rig.factory;
    switch (screen) {
        case None: break;
        case Popup: f.finger->popup = value != 0; break;
        case Dialogue: f.dialog->blur = value; break;
        case Choice: f.choice->blur = value; break;
        case Phone: f.cellphone->blur = value; break;
        case GameOver: f.gameOver->blur = value; break;
        case MenuItem: f.menu->blur = value; break;
        case MenuFull: f.menu->fullBlur = value; break;
        case Puzzle: {
            auto puzzle = makeRef<game_test::PuzzleDouble>(rig.calls);
            puzzle->blur = value;
            rig.menu().setSceneMiniGame(puzzle);
            break;
        }
    }
}

// The expected amounts follow one rule: the largest request of the ordinary screens is scaled by
// 0.75, then compared with the bound object and the menu's full blur, which count unscaled, and
// the largest wins. A popup at 1 gives 0.75, so a puzzle at 0.9 beats it and one at 0.5 does not.
// Mode 4 leaves the menu's full blur out.
TEST(SnapShotBlur, TheAmountFollowsTheScreensAndGivesTheMipAndVeilTheirColourBytes) {
    const BlurCase cases[] = {
        {"nothing blurs", 2, {}, 0, 0, 0},
        {"the popup", 2, {{Popup, 1}}, 0.75f, 150, 37},
        {"the dialogue player", 2, {{Dialogue, 0.5f}}, 0.375f, 75, 18},
        {"the largest screen counts", 2, {{Phone, 1}, {GameOver, 0.5f}, {Choice, 0.25f}}, 0.75f, 150, 37},
        {"the flying item", 2, {{MenuItem, 0.5f}}, 0.375f, 75, 18},
        {"the bound object unscaled", 2, {{Popup, 1}, {Puzzle, 0.9f}}, 0.9f, 180, 45},
        {"the bound object below the screens", 2, {{Popup, 1}, {Puzzle, 0.5f}}, 0.75f, 150, 37},
        {"the menu half open", 2, {{MenuFull, 0.5f}}, 0.5f, 100, 25},
        {"the open menu over a popup", 2, {{MenuFull, 0.875f}, {Popup, 1}}, 0.875f, 175, 43},
        {"mode 4 ignores the menu", 4, {{MenuFull, 1}}, 0, 0, 0},
        {"mode 4 with the phone", 4, {{MenuFull, 1}, {Phone, 1}}, 0.75f, 150, 37},
    };
    for (const BlurCase& c : cases) {
        SCOPED_TRACE(c.what);
        GLRecorder gl;
        // A fresh rig for each case, because applyBlur only sets values and a request from the
        // case before would otherwise still count.
        GlassRig rig(false, Mask::NoFile, nullptr);
        rig.menu().setRenderMode(c.mode);
        for (auto [screen, value] : c.blurs) applyBlur(rig, screen, value);
        EXPECT_FLOAT_EQ(rig.menu().snapShotBlurAmount(), c.amount);

        // Entering the mode has already recorded calls of its own; only the drawing of the picture
        // is to be compared.
        gl.clear();
        rig.menu().renderSnapShot();
        const std::string cb = std::to_string(c.colour), vb = std::to_string(c.veil);
        // Both tinted draws put the colour back to white, so that whatever is drawn next is not
        // tinted. With an amount of 0 the same four calls are still made, with zero bytes.
        EXPECT_EQ(callsStarting(gl, "glColor4ub"),
                  (std::vector<std::string>{"glColor4ub(" + cb + ", " + cb + ", " + cb + ", " + cb + ")",
                                            "glColor4ub(255, 255, 255, 255)",
                                            "glColor4ub(" + vb + ", " + vb + ", " + vb + ", " + vb + ")",
                                            "glColor4ub(255, 255, 255, 255)"}));
    }
}

TEST(SnapShotBlur, ModeThreeAddsNoBlurAndTheOtherModesHaveNone) {
    GLRecorder gl;
    GlassRig rig(false, Mask::NoFile, nullptr);
    // Popup and open menu both ask for blur here, so an amount of 0 comes from the mode and not
    // from a lack of requests.
    rig.factory->finger->popup = true;
    rig.factory->menu->fullBlur = 1;
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        rig.menu().setRenderMode(mode);
        EXPECT_EQ(rig.menu().snapShotBlurAmount(), 0);
        if (mode != 3) continue;
        gl.clear();
        rig.menu().renderSnapShot();
        // A single draw and no colour call: the frozen picture goes out as it is, without the mip
        // or the veil on top.
        EXPECT_EQ(gl.count(GLEntry::DrawTexiOES), 1) << gl.text();
        EXPECT_EQ(gl.count(GLEntry::Color4ub), 0) << gl.text();
    }
}

TEST(SnapShotBlur, ThePictureIsDrawnPixelForPixelAndTheMipStretchedLinearlyUnderAVeil) {
    GLRecorder gl;
    GlassRig rig(false, Mask::NoFile, nullptr);
    GameEngine_Menu& menu = rig.menu();
    menu.setRenderMode(2);
    rig.factory->finger->popup = true;
    menu.renderSnapShot();
    const std::string snap = std::to_string(menu.textureSnapshot()->name());
    const std::string mip = std::to_string(menu.textureSnapshotMipMap()->name());
    // The second frame: the renderer sends only what changed since the first.
    gl.clear();
    menu.renderSnapShot();
    // The whole list is compared, so order matters as much as content. The picture is copied with
    // blending off; the mip's crop of 40 x 60 is an eighth of 320 x 480 each way and is stretched
    // back over the full screen. The strip of 0 vertices between the colour and the mip's draw
    // paints nothing, but its place in the sequence is required too.
    EXPECT_EQ(gl.calls(), (std::vector<std::string>{
                              "glDisable(GL_BLEND)",
                              "glEnable(GL_TEXTURE_2D)",
                              "glBindTexture(GL_TEXTURE_2D, " + snap + ")",
                              "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
                              "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
                              "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
                              "glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, [0, 0, 320, 480])",
                              "glDrawTexiOES(0, 0, 0, 320, 480)",
                              "glEnable(GL_BLEND)",
                              "glBindTexture(GL_TEXTURE_2D, " + mip + ")",
                              "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                              "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                              "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                              "glColor4ub(150, 150, 150, 150)",
                              "glDrawArrays(GL_TRIANGLE_STRIP, 0, 0)",
                              "glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, [0, 0, 40, 60])",
                              "glDrawTexiOES(0, 0, 0, 320, 480)",
                              "glColor4ub(255, 255, 255, 255)",
                              "glColor4ub(37, 37, 37, 37)",
                              "glDisable(GL_TEXTURE_2D)",
                              "glVertexPointer(2, GL_SHORT, 0, ptr)",
                              "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)",
                              "glColor4ub(255, 255, 255, 255)",
                          }))
        << gl.text();
    // With these factors colours count as already multiplied by their alpha, which is why the mip
    // and the veil use one byte for all four channels. At 150 the mip adds 150/255 of itself and
    // leaves 105/255 of the sharp picture beneath.
    EXPECT_EQ(rig.renderer->blendSrcFactor, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(rig.renderer->blendDstFactor, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
}

// ---- Which snapshot each mode takes

TEST(SnapShotModes, OnlyEnteringAModeTakesItsSnapshotAndThreeToTwoTakesAFreshSceneOnlyOne) {
    GLRecorder gl;
    GlassRig rig(false, Mask::NoFile, nullptr);
    GameEngine_Menu& menu = rig.menu();
    // nameA() is the framebuffer that draws into the snapshot texture, while name() is the texture
    // itself.
    const std::string target = "glBindFramebufferOES(GL_FRAMEBUFFER_OES, " +
                               std::to_string(menu.textureSnapshot()->nameA()) + ")";
    const std::string view = "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 5)";
    // What one change of mode may cost: read-backs from the framebuffer, draws of the blurred
    // copy, and calls into the interface doubles. The steps run on one controller, so each depends
    // on the mode the step before has left.
    struct Step {
        int mode;
        int readBacks, mipDraws;
        std::vector<std::string> interfaceCalls;
    } steps[] = {
        {1, 0, 0, {}},
        {2, 1, 0, {}},
        {2, 0, 0, {}},  // the same mode: nothing
        {3, 1, 1, {}},  // the scene at full blur, then the lower batch
        {2, 1, 0, {}},  // back to the scene alone
        {4, 2, 1, {"menu.render", "finger.render", "menu.renderAbove"}},
        {4, 0, 0, {}},
        {1, 0, 0, {}},
        {0, 0, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "to mode " << s.mode);
        gl.clear();
        rig.calls.clear();
        // Reading the flag also clears it. Without this call an upload from the set-up or the
        // previous step would still be reported by the check after the change.
        Texture2D::resetTextureUploaded();
        menu.setRenderMode(s.mode);
        EXPECT_EQ(menu.renderMode(), s.mode);
        EXPECT_EQ(gl.count(GLEntry::ReadPixels), s.readBacks);
        EXPECT_EQ(gl.count(GLEntry::TexSubImage2D), s.readBacks) << "one upload per read-back";
        EXPECT_EQ(Texture2D::resetTextureUploaded(), s.readBacks > 0);
        EXPECT_EQ(gl.count(GLEntry::DrawTexiOES), s.mipDraws);
        EXPECT_EQ(rig.calls, s.interfaceCalls);
        // A step that takes no snapshot must not touch GL at all, not even to bind a framebuffer.
        if (s.readBacks == 0) {
            EXPECT_EQ(gl.total(), 0) << gl.text();
            continue;
        }
        // Exactly two binds however many pictures are taken: mode 4 reads back twice but stays on
        // the snapshot's framebuffer throughout, and the view's is bound again at the end. Were
        // that last bind left out, later frames would be drawn into the snapshot.
        EXPECT_EQ(callsStarting(gl, "glBindFramebufferOES"), (std::vector<std::string>{target, view}));
        EXPECT_EQ(callsStarting(gl, "glReadPixels").front(),
                  "glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, out)");
        EXPECT_EQ(callsStarting(gl, "glTexSubImage2D").front(),
                  "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ptr)");
    }
}

// ---- On Mesa

class SnapShotPicture : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        // Errors left over from earlier work would otherwise turn up in the GetError checks of the
        // tests.
        drainGlErrors();
    }
    // The switch is static and outlives the test, so it is put back here, where it is reached even
    // when a failed ASSERT leaves the test body early.
    void TearDown() override { GameEngine_Menu::setFailScratchAllocationForTesting(false); }

    // A 512 x 512 RGB 565 picture drawn 1:1 into the snapshot framebuffer,
    // which is left bound.
    static void drawIntoSnapShot(GlassRig& rig, const std::vector<uint16_t>& picture) {
        Ref<Texture2D> texture =
            Texture2D::initWithData(picture.data(), Texture2D::kFormatRGB565, 512, 512, {512, 512});
        ASSERT_TRUE(texture);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, rig.menu().textureSnapshot()->nameA());
        Renderer& r = *rig.renderer;
        r.disableBlend();
        r.enableTexture(true);
        // Nearest filtering and GL_REPLACE hand the texels on unchanged; linear filtering or a
        // current colour could alter the values that the read-back is compared with.
        r.bindTexture(texture->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
        // The crop has the same size as the drawn area, so one texel covers one pixel and row 0 of
        // the picture becomes row 0 of the read-back.
        const GLint crop[4] = {0, 0, 320, 480};
        gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
        gl::DrawTexiOES(0, 0, 0, 320, 480);
    }

    // Optional because it can be created only once SetUp has found a context; a skipped test
    // leaves it empty.
    std::optional<OffscreenFramebuffer> fb;
};

TEST_F(SnapShotPicture, EveryRgb565ValueDrawnIntoTheSnapShotIsReadBackExactly) {
    PictureRig rig(&*fb);
    std::vector<uint16_t> picture(512 * 512, 0);
    // Lays the 65536 values out as a 256 x 256 block, which fits inside the 320 x 480 that is
    // drawn. Value 1000 sits in row 3, column 232: index 1768 in the 512 wide picture and 1192 in
    // the 320 wide read-back.
    for (unsigned v = 0; v < 65536; ++v) picture[(v / 256) * 512 + v % 256] = static_cast<uint16_t>(v);
    drawIntoSnapShot(rig, picture);
    // Reads from the framebuffer that is bound, which drawIntoSnapShot has left as the snapshot's.
    rig.menu().snapShot_generateMipMap();
    ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));

    const uint16_t* read = rig.menu().pixels();
    int wrong = 0;
    for (unsigned v = 0; v < 65536; ++v) {
        const uint16_t got = read[(v / 256) * 320 + v % 256];
        if (got != v && ++wrong <= 5) ADD_FAILURE() << "value " << v << " read back as " << got;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SnapShotPicture, ACheckerboardsMipIsItsMixedColourInsideAndAPointSampleOnItsBorder) {
    PictureRig rig(&*fb);
    GameEngine_Menu& menu = rig.menu();
    const uint16_t a = pack565(31, 0, 0), b = pack565(0, 63, 31);
    // Every 2 x 2 block of the board holds two pixels of each colour, so all inner averages agree.
    // Averaging the result with itself changes nothing (4 x 15 >> 2 is 15), and the colour
    // survives the next halving.
    const uint16_t mixed = pack565(15, 31, 15);  // (2 x 31) / 4 and (2 x 63) / 4, truncated
    std::vector<uint16_t> picture(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) picture[static_cast<size_t>(y * 512 + x)] = (x + y) % 2 ? b : a;
    drawIntoSnapShot(rig, picture);
    {
        // Forward mode records the calls and still carries them out, which the pixel checks below
        // depend on.
        GLRecorder gl(GLRecorder::Mode::Forward);
        Texture2D::resetTextureUploaded();
        menu.snapShot_generateMipMap();
        EXPECT_EQ(callsStarting(gl, "glTexSubImage2D"),
                  (std::vector<std::string>{
                      "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ptr)"}));
        EXPECT_TRUE(Texture2D::resetTextureUploaded());
    }
    ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The first halving: its outer ring copies the pattern's top-left pixel.
    const uint16_t* half = menu.pixels2();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool ring = x == 0 || y == 0 || x == 159 || y == 239;
            ASSERT_EQ(half[y * 160 + x], ring ? a : mixed) << x << ", " << y;
        }
    // Through the second halving and the point-sampled third, the mip's first
    // row and column keep the pattern's colour; everything else is mixed.
    const uint16_t* mip = menu.pixels3();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Only the first row and column stay unmixed because a ring pixel copies the top-left
            // one of its four sources. In the second halving column 79 copies column 158, which is
            // already mixed, while column 0 copies column 0. Three halvings turn 320 x 480 into 40
            // x 60, and the rest of the 64 x 64 block stays 0.
            const uint16_t want = x >= 40 || y >= 60 ? 0 : x == 0 || y == 0 ? a : mixed;
            ASSERT_EQ(mip[y * 64 + x], want) << x << ", " << y;
        }

    // The whole 64 x 64 image reached the texture.
    fb->bind();
    rig.renderer->disableBlend();
    rig.renderer->enableTexture(true);
    rig.renderer->bindTexture(menu.textureSnapshotMipMap()->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
    // All 64 x 64 texels are shown, not just the 40 x 60 in use, so the unused margin can be
    // checked as well.
    const GLint crop[4] = {0, 0, 64, 64};
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
    gl::DrawTexiOES(0, 0, 0, 64, 64);
    const std::vector<uint8_t> shown = fb->readPixels();
    auto texel = [&](int x, int y) {
        const uint8_t* p = &shown[static_cast<size_t>(y * 320 + x) * 4];
        return GameEngine_Menu::rgb565FromRgba(p);
    };
    EXPECT_EQ(texel(0, 0), a);
    EXPECT_EQ(texel(5, 0), a);
    EXPECT_EQ(texel(0, 7), a);
    EXPECT_EQ(texel(1, 1), mixed);
    EXPECT_EQ(texel(39, 59), mixed);
    EXPECT_EQ(texel(40, 10), 0);
    EXPECT_EQ(texel(10, 60), 0);
}

TEST_F(SnapShotPicture, TheBlurredCopyTakesTheStrengthJustSetWhateverWasDrawnBefore) {
    PictureRig rig(&*fb);
    Ref<Texture2D> grey = glass_test::solid(128, 128, 128);
    rig.menu().setScene(sceneOf({{grey.get(), {0, 0, 480, 320}}}));
    rig.menu().setRenderMode(2);
    // Entering mode 2 has switched framebuffers, so the test's own is bound again before it clears
    // and draws.
    fb->bind();
    for (float amount : {0.0f, 1.0f}) {
        SCOPED_TRACE(amount);
        gl::ClearColor(0, 0, 1, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        rig.renderer->loadOrthoProjection();
        // An opaque white draw just before, as the layers of a frame leave it.
        game_test::Paint white;
        // Leaves white as the current colour. If the copy were drawn with it, amount 0 would show
        // the grey at full strength instead of the untouched blue. The square covers a single unit
        // in the corner, well away from the pixel sampled at (240, 160).
        white.set({{0, 0}, {1, 1}}, 255, 255, 255);
        white.draw();
        rig.menu().renderSnapShotMipMap(amount);
        const Colour got = colourAt(fb->readPixels(), 240, 160);
        // Amount 1: 200/255 of the grey copy, 55/255 of the blue, then the veil of 50.
        const Colour want = amount == 0 ? Colour{0, 0, 255} : Colour{50 + 103 * 205 / 255, 50 + 103 * 205 / 255,
                                                                        50 + (103 + 55) * 205 / 255};
        EXPECT_TRUE(near565(got, want, 4)) << got << ", want " << want;
    }
}

// The frame of a grey scene with a red square, in mode 2 under the popup.
std::vector<uint8_t> popupFrame(GlassRig& rig, Ref<Texture2D>& grey, Ref<Texture2D>& red) {
    // sceneOf is given plain pointers, so the textures go back through the references and the
    // caller keeps them alive as long as it uses the scene.
    grey = glass_test::solid(128, 128, 128);
    red = glass_test::solid(255, 0, 0);
    rig.menu().setScene(sceneOf({{grey.get(), {0, 0, 480, 320}}, {red.get(), {200, 100, 280, 220}}}));
    rig.menu().setRenderMode(1);
    rig.frame();
    // This change freezes the scene. The popup is switched on only afterwards and acts through the
    // blur of the second frame, not through the frozen picture.
    rig.menu().setRenderMode(2);
    rig.factory->finger->popup = true;
    rig.frame();
    return rig.view->presented;
}

TEST_F(SnapShotPicture, WithoutAScratchBlockTheSharpPictureShowsWithoutBlurOrVeil) {
    Ref<Texture2D> grey, red;
    Colour veiled{}, sharp{};
    {
        PictureRig rig(&*fb);
        const std::vector<uint8_t> f = popupFrame(rig, grey, red);
        veiled = colourAt(f, 40, 40);
        // The veil lightens the picture; the blurred copy bleeds the red out.
        // Under the popup (0.75): 37 + 132 x (255 - 37) / 255 for the 565 grey.
        EXPECT_TRUE(near565(veiled, {150, 150, 150}, 3)) << veiled;
        // The square begins at 200, so this pixel lies four outside it. One mip pixel stands for 8
        // x 8 on the screen, enough for the stretched copy to carry red across the edge.
        EXPECT_GT(colourAt(f, 196, 160).r, veiled.r) << "the mip's red spreads beyond the square";
    }
    {
        // Set before the rig is built, because the controller asks for its scratch block during
        // construction. The snapshot textures must still exist without it.
        GameEngine_Menu::setFailScratchAllocationForTesting(true);
        PictureRig rig(&*fb);
        ASSERT_EQ(rig.menu().pixels(), nullptr);
        ASSERT_EQ(rig.menu().pixelsRgba(), nullptr);
        ASSERT_NE(rig.menu().textureSnapshot(), nullptr);
        const std::vector<uint8_t> f = popupFrame(rig, grey, red);
        sharp = colourAt(f, 40, 40);
        EXPECT_TRUE(near565(sharp, {128, 128, 128})) << sharp;
        EXPECT_TRUE(near565(colourAt(f, 240, 160), {255, 0, 0}));
        EXPECT_TRUE(near565(colourAt(f, 196, 160), {128, 128, 128})) << "no blur beside the square";

        // No read-back, no upload, and modes 3 and 4 bake no blurred copy in.
        GLRecorder gl(GLRecorder::Mode::Forward);
        for (int mode : {1, 2, 3, 4}) rig.menu().setRenderMode(mode);
        EXPECT_EQ(gl.count(GLEntry::ReadPixels), 0);
        EXPECT_EQ(gl.count(GLEntry::TexSubImage2D), 0);
        EXPECT_EQ(gl.count(GLEntry::DrawTexiOES), 0);
        // The controller starts in mode 2 here, so mode 1 costs nothing and modes 2, 3 and 4 each
        // bind the snapshot's framebuffer and then the view's: 3 x 2 = 6.
        EXPECT_EQ(gl.count(GLEntry::BindFramebufferOES), 6) << "each picture is still drawn";
    }
}

}  // namespace
