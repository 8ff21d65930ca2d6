// The real program on the demo content, headless: in the office of a new
// game the torn note is taken from the bin, opened from its 3D view, and
// every piece is dragged home and turned upright with the ring by the
// walk's place-piece; the whole note is dumped and checked, then the full
// note is held and shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Image.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Where each piece lies once placed, drawing space (y up).
constexpr float kHomes[12][2] = {{180, 250}, {194, 184}, {186, 124}, {197, 67}, {236, 253}, {262, 190},
                                 {244, 140}, {252, 72},  {289, 250}, {310, 189}, {294, 139}, {299, 76}};

bool paperOrInk(const uint8_t* p) {
    const bool paper = p[0] > 200 && p[1] > 190 && p[2] > 160;
    const bool ink = p[0] < 70 && p[1] < 70 && p[2] > 50 && p[2] < 100;
    return paper || ink;
}

}  // namespace

TEST(HeadlessTornMessage, EveryPiecePlacedMakesTheFullNote) {
    TempDir dir;
    std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Bin 1\ntalk\nsettle 20\nexpect ItemMessageHeap 1\n"
        "open-inventory\nview-item MessageHeap\ntap-item\ntalk\n";
    for (int i = 0; i < 12; ++i) text += "place-piece " + std::to_string(i) + "\n";
    text +=
        "idle 0.5\ndump note\n"
        // The full note's description, then the stop's two fades.
        "talk\nidle 3\n"
        "expect ItemMessageFull 1\nexpect ItemMessageHeap 0\ndump full\n"
        "close-menu\nsettle\nexpect-file gameState0\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("load MiniGameMessage = "), std::string::npos);

    Ref<Image> note = Image::imageWithContentsOfFile(dir.file("dumps") + "/note.png");
    ASSERT_TRUE(note);
    ASSERT_EQ(note->width(), 480u);
    ASSERT_EQ(note->height(), 320u);
    // Round every piece's place (a dump's rows run from the top) paper or
    // writing, no desk between the pieces.
    for (int i = 0; i < 12; ++i) {
        const float hx = kHomes[i][0], hy = kHomes[i][1];
        int covered = 0, all = 0;
        for (int dy = -20; dy <= 20; dy += 4)
            for (int dx = -18; dx <= 18; dx += 4) {
                const unsigned x = static_cast<unsigned>(hx + dx), row = static_cast<unsigned>(320 - hy + dy);
                covered += paperOrInk(&note->pixels()[(row * 480 + x) * 4]);
                ++all;
            }
        EXPECT_GE(covered, all * 95 / 100) << "piece " << i << ": " << covered << " of " << all;
    }
    // The desk shows round the note.
    const uint8_t* corner = &note->pixels()[(300 * 480 + 20) * 4];
    EXPECT_FALSE(paperOrInk(corner));
    EXPECT_TRUE(std::filesystem::exists(dir.file("dumps") + "/full.png"));
}
