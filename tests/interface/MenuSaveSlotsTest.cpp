// The menu's save slots panel: the six previews and their texts, the play
// time in the box, saving into a slot, the change animation and the slot
// pictures drawn as turning cards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "engine/GameEngine_Localization.h"
#include "platform/DateText.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/Texture2D.h"
#include "render/TileStringEngine.h"
#include "tests/scene/MeshFixtures.h"

using namespace runner_test;

// The panel's per-frame part, reached directly: the frame runs it only
// while the menu is open.
class MenuSaveSlotsTestSeam {
public:
    // Both pointer arguments are null, so a call steps the panel with no object passed to it.
    // Tests that also need engine time to pass go through the fixture's frame().
    static void update(InterfaceMenu& menu) { menu.slotsUpdate(nullptr, nullptr); }
    static void render(InterfaceMenu& menu) { menu.slotsRender(); }
    // The result tells whether the panel claimed the tap: true for a slot's view, false for a view
    // that belongs to no slot.
    static bool tap(InterfaceMenu& menu, TEView* view) { return menu.slotsViewTouchUpInside(view); }
};

namespace {

// Sound idents are written down too ("ident:2").
class SlotSounds : public game_test::SoundObserver {
public:
    // The base class and this one write to the same list, so idents and the other recorded calls
    // stand in it in the order they happened. The list is held by reference and must outlive the
    // observer.
    explicit SlotSounds(std::vector<std::string>& log) : SoundObserver(log), log_(log) {}
    void startSoundIdent(int ident) override { log_.push_back("ident:" + std::to_string(ident)); }

private:
    std::vector<std::string>& log_;
};

// That is 9488 whole days and 84600 seconds, or 23:30 on the 24th when counted in UTC. The tests
// compare with mediumDateText's own result and look only for the year, so no day is spelled out in
// them.
constexpr double kChristmasEve = 819847800;  // 24 December 2026, seconds since 2001

// Keeps the flow runner on scene "A" with a private save folder and a recording sound engine.
// Tests write summaries first and call loadMenu(5) afterwards, because the panel reads the files
// when it loads.
class MenuSaveSlots : public FlowRunnerRig<> {
protected:
    void SetUp() override {
        // Saved games go to this test's own folder.
        savedDocuments = platformSettings().documentsPath;
        // The settings object is shared beyond this fixture, so the old path is kept for TearDown.
        // It must change before anything is saved, or the files would land in the folder used
        // before.
        platformSettings().documentsPath = bundle.file("Documents");
        slotSounds = makeRef<SlotSounds>(calls);
        // Put in before the scene is shown, so sounds from the scene's start are logged too. Tests
        // that count entries clear the list just before the step they measure.
        engine->setSoundEngine(slotSounds);
        Scene a;
        show("A", a);
    }
    void TearDown() override { platformSettings().documentsPath = savedDocuments; }
    // A summary file for the slot; no date, no picture unless asked.
    void writeInfo(int slot, double playtime, std::optional<double> date, bool picture) {
        PlistDict d;
        d.set("playtime", playtime);
        // Without a date the key is left out altogether, which lets a test tell a used slot with a
        // blank date from an empty slot.
        if (date) d.set("date", PlistValue(PlistDate{*date}));
        if (picture) {
            std::string pixels(256 * 256 * 2, '\x1f');
            d.set("screenshotsize", static_cast<int64_t>(pixels.size()));
            d.set("screenshot", PlistValue(Data(pixels.data(), pixels.size())));
        }
        // Only the summary is written, for slot 2 "gameState2Info". The game itself is
        // "gameState2", which a test must add when it wants the question before overwriting. A
        // failed assertion here leaves this helper only; the test goes on.
        ASSERT_TRUE(engine->writePropertyList(PlistValue(d), "gameState" + std::to_string(slot) + "Info"));
    }
    TEString* string(int ident) const {
        TileStringEngine* s = TileStringEngine::getInstance();
        // Null stands for both a missing string engine and an unknown ident, so the checks after
        // unloading can compare with nullptr directly.
        return s ? s->stringWithIdent(ident) : nullptr;
    }
    std::string slotEmpty() const { return flow->localizedMenuString("SlotEmpty").value_or(""); }
    // One engine frame, then the panel's part of it.
    void frame(InterfaceMenu& m) {
        // The engine steps first, then the panel once. Were the menu open, the frame would step
        // the panel as well, and animations would run at twice the speed the tests count on.
        run(1);
        MenuSaveSlotsTestSeam::update(m);
    }
    int logged(const std::string& entry) const {
        int n = 0;
        // Adds one for each entry equal to the whole text, so an entry that merely contains it
        // does not count.
        for (const std::string& c : calls) n += c == entry;
        return n;
    }
    Ref<SlotSounds> slotSounds;
    std::string savedDocuments;
};

// Slot 1 empty, 2 and 3 used, 4 damaged, 5 without a date, 6 missing.
TEST_F(MenuSaveSlots, LoadShowsEachPreviewAndUnloadTakesEverythingAway) {
    // The play times cover different shapes: 3725 is 1 h 2 min 5 s, 59 stays below a minute, and
    // 7200 is exactly two hours.
    writeInfo(2, 3725, kChristmasEve, false);
    writeInfo(3, 59, kChristmasEve, false);
    // A valid property list whose root is a string instead of a dictionary. The panel must take it
    // for an empty slot and not fail on it.
    engine->writePropertyList(PlistValue(std::string("not a summary")), "gameState4Info");
    writeInfo(5, 7200, std::nullopt, false);
    ASSERT_NE(menu(), nullptr);
    InterfaceMenu& m = *menu();
    m.loadMenu(5);

    const std::string date = mediumDateText(PlistDate{kChristmasEve}, GameEngine_Localization::instance()->locale());
    const struct {
        bool empty;
        bool picture;
        std::string date;
        double playtime;
    } rows[] = {{true, false, slotEmpty(), 0},   {false, false, date, 3725},      {false, false, date, 59},
                {true, false, slotEmpty(), 0},   {false, false, "", 7200},         {true, false, slotEmpty(), 0}};
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // Slots count from 1 and the table from 0.
        const auto& row = rows[n - 1];
        TEGameStateSlotInfo* info = m.saveSlotInfo(n);
        // Even a slot without a file has an info object while the panel is loaded; emptiness is a
        // flag in it, not a null pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->empty(), row.empty);
        EXPECT_EQ(info->screenshot() != nullptr, row.picture);
        const CGRect shot = InterfaceMenu::slotShotRect(n);
        // Three ident ranges run along with the slot number: views 90 to 95, date strings 85 to
        // 90, play time strings 91 to 96. For slot 3 these are view 92 and strings 87 and 93.
        // Views and strings are looked up separately, so the shared numbers do not clash.
        TEView* v = engine->viewWithIdent(89 + static_cast<int>(n));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->anchor(), 8);
        EXPECT_EQ(v->position(), shot.origin);
        EXPECT_EQ(v->size(), (CGSize{80, 50}));
        EXPECT_TRUE(v->noTexture());
        EXPECT_TRUE(v->rollover());
        EXPECT_TRUE(v->enabled());
        // The view itself brings no sound, since the tap handler decides: a used slot plays sound
        // 2 and an empty one does not.
        EXPECT_EQ(v->soundViewTouchUpInside(), 0);
        TEString* d = string(84 + static_cast<int>(n));
        TEString* t = string(90 + static_cast<int>(n));
        ASSERT_TRUE(d && t);
        EXPECT_EQ(d->string(), row.date);
        // Half the 80-point width puts the date at the picture's middle. For slot 1, with its
        // origin at (60, 230), the date is at (100, 212) and the play time at (86, 194).
        EXPECT_EQ(d->getPosition(), (CGPoint{shot.origin.x + 40, shot.origin.y - 18}));
        EXPECT_EQ(t->getPosition(), (CGPoint{shot.origin.x + 26, shot.origin.y - 36}));
        if (row.empty) {
            EXPECT_TRUE(t->hidden());
            EXPECT_EQ(t->string(), "");
        } else {
            EXPECT_FALSE(t->hidden());
            EXPECT_EQ(t->string(), flow->playTimeString(row.playtime, false, false));
            EXPECT_TRUE(t->alphaAnimation().animating) << "fades in";
        }
    }
    // The slot positions: three a row, 1 to 3 above.
    EXPECT_EQ(InterfaceMenu::slotShotRect(1).origin, (CGPoint{60, 230}));
    // Columns are 90 points apart and rows 95: 60 + 2 * 90 = 240 for the third column, 230 - 95 =
    // 135 for the lower row.
    EXPECT_EQ(InterfaceMenu::slotShotRect(3).origin, (CGPoint{240, 230}));
    EXPECT_EQ(InterfaceMenu::slotShotRect(4).origin, (CGPoint{60, 135}));
    EXPECT_EQ(InterfaceMenu::slotShotRect(6).origin, (CGPoint{240, 135}));

    m.unloadCurrentMenu();
    for (int ident = 90; ident <= 95; ++ident) EXPECT_EQ(engine->viewWithIdent(ident), nullptr) << ident;
    for (int ident = 85; ident <= 96; ++ident) EXPECT_EQ(string(ident), nullptr) << ident;
    // The infos go with the panel, so a pointer from saveSlotInfo must not be kept across an
    // unload.
    EXPECT_EQ(m.saveSlotInfo(1), nullptr);
}

TEST_F(MenuSaveSlots, TheDateIsWrittenInThePlayersLanguage) {
    writeInfo(1, 10, kChristmasEve, false);
    std::vector<std::string> seen;
    for (const char* language : {"English", "French"}) {
        SCOPED_TRACE(language);
        // The language has to be set before the load, which is when the date text is made. The
        // panel is unloaded at the end of each round so that the next load builds its strings
        // anew.
        flow->setLocale(language);
        menu()->loadMenu(5);
        // A copy of the text is kept, because unloading removes the string object.
        seen.push_back(string(85)->string());
        EXPECT_EQ(seen.back(), mediumDateText(PlistDate{kChristmasEve}, language));
        menu()->unloadCurrentMenu();
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0].find("2026"), std::string::npos);
    EXPECT_NE(seen[1].find("2026"), std::string::npos);
}

// The box shows the play time, set again after each whole second of game time.
TEST_F(MenuSaveSlots, TheBoxTextAdvancesOncePerSecondOfGameTime) {
    InterfaceMenu& m = *menu();
    m.loadMenu(5);
    TEString* box = string(InterfaceMenu::kPanelBoxStringIdent);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->string(), flow->playTimeString(flow->playTime(), true, true));
    // Marked between frames: a frame that sets the text again wipes the mark.
    int changes = 0;
    // Rounded to the nearest whole frame, since a quotient just under a whole number would
    // otherwise be cut and lose the last frame. A step of 1/30 s would give 90 frames.
    const int frames = static_cast<int>(std::lround(3.0 / GameEngine::deltaTime()));
    for (int i = 0; i < frames; ++i) {
        box->setString("mark");
        MenuSaveSlotsTestSeam::update(m);
        // The mark shows the write itself, so a refresh counts even when the play time text comes
        // out the same as before.
        if (box->string() != "mark") {
            ++changes;
            EXPECT_EQ(box->string(), flow->playTimeString(flow->playTime(), true, true));
            EXPECT_EQ(box->alphaField(), 1.0f) << "without a fade";
        }
    }
    EXPECT_EQ(changes, 3);
    // The counter starts over after each refresh and so stays below one second.
    EXPECT_LT(m.slotRefreshTime(), 1.0f);
}

// An empty slot saves at once, without sound 2; a used one plays it and asks.
TEST_F(MenuSaveSlots, AnEmptySlotSavesWithoutTheSoundAndAUsedOneAsksFirst) {
    writeInfo(2, 100, kChristmasEve, false);
    // Slot 2 needs both files: the summary makes the preview used, which brings the sound, and the
    // game file makes the flow controller ask.
    engine->writePropertyList(PlistValue(PlistDict{}), "gameState2");
    InterfaceMenu& m = *menu();
    m.loadMenu(5);
    calls.clear();
    ASSERT_TRUE(MenuSaveSlotsTestSeam::tap(m, engine->viewWithIdent(90)));
    EXPECT_EQ(logged("ident:2"), 0);
    EXPECT_EQ(logged("alert.showWithType"), 0);
    // Both files are there when the tap returns; the animation that follows only changes what is
    // shown.
    EXPECT_TRUE(engine->fileExists("gameState1"));
    EXPECT_TRUE(engine->fileExists("gameState1Info"));
    EXPECT_EQ(m.slotAnimationIndex(), 1u) << "the change animation runs";
    // The change has to be over before the second tap, or the later check for kNoSlot could not
    // tell a new animation from the first one.
    for (int i = 0; i < 40; ++i) frame(m);
    ASSERT_EQ(m.slotAnimationIndex(), InterfaceMenu::kNoSlot);

    calls.clear();
    ASSERT_TRUE(MenuSaveSlotsTestSeam::tap(m, engine->viewWithIdent(91)));
    // Stops the test before calls[0] is read from a list that may be empty.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ident:2");
    EXPECT_EQ(logged("alert.showWithType"), 1);
    EXPECT_EQ(m.slotAnimationIndex(), InterfaceMenu::kNoSlot) << "nothing saved before the answer";
    EXPECT_FALSE(MenuSaveSlotsTestSeam::tap(m, engine->viewWithIdent(InterfaceMenu::kViewBack)));
}

// A damaged summary reads as empty (no sound 2), but the game file beside it
// still makes the flow controller ask before replacing it.
TEST_F(MenuSaveSlots, ADamagedSummaryOverAGameIsStillAskedAbout) {
    engine->writePropertyList(PlistValue(std::string("damaged")), "gameState4Info");
    engine->writePropertyList(PlistValue(PlistDict{}), "gameState4");
    InterfaceMenu& m = *menu();
    m.loadMenu(5);
    // Two sources decide here: the preview's empty flag rules the sound, and the game file on disk
    // rules the question. Slot 4 has a bad summary beside a game file, so the two disagree.
    EXPECT_TRUE(m.saveSlotInfo(4)->empty());
    EXPECT_EQ(string(88)->string(), slotEmpty());
    calls.clear();
    // View 93 is slot 4, from 89 + 4.
    ASSERT_TRUE(MenuSaveSlotsTestSeam::tap(m, engine->viewWithIdent(93)));
    EXPECT_EQ(logged("ident:2"), 0);
    EXPECT_EQ(logged("alert.showWithType"), 1);
}

// The change: input locked for 0.4 s plus a frame, the old picture turning
// away above 0.5 and the new one in below, "phonecamera" once.
TEST_F(MenuSaveSlots, TheChangeAnimationRunsItsValueFromOneToZeroUnderTheLock) {
    InterfaceMenu& m = *menu();
    m.loadMenu(5);
    run(30);  // the cover lifts
    // The interaction state is a counter that each lock lowers by one. It is read only after the
    // cover's frames, so that the cover's own change to it is not mixed into the comparison.
    const int before = engine->userInteraction();
    calls.clear();
    // Called on the flow controller directly, past the tap handler. Slot 3 has no files, so no
    // question comes first and the animation has started by the time the call returns.
    flow->saveGameStateSlot(3);
    ASSERT_EQ(m.slotAnimationIndex(), 3u);
    ASSERT_NE(m.slotAnimation(), nullptr);
    EXPECT_FALSE(m.slotAnimation()->empty()) << "the new save";
    // Two infos exist during the change: slotAnimation holds the new save, while saveSlotInfo
    // keeps the old preview for the half of the turn that still shows it.
    EXPECT_TRUE(m.saveSlotInfo(3)->empty()) << "the old preview until the end";
    EXPECT_EQ(logged("once:phonecamera@1.00"), 1);
    EXPECT_EQ(engine->userInteraction(), before - 1);
    EXPECT_TRUE(string(87)->alphaAnimation().animating) << "the slot's texts fade out";

    const float dt = GameEngine::deltaTime();
    std::vector<float> values;
    int frames = 0;
    // The limit of 100 frames ends the loop if the animation never finishes, so the test fails
    // instead of hanging.
    while (m.slotAnimationIndex() == 3u && frames < 100) {
        frame(m);
        ++frames;
        // Checked again after the frame, because the value is of interest only while the change
        // still runs; the last frame clears the index.
        if (m.slotAnimationIndex() == 3u) {
            values.push_back(m.slotAnimationTiming().value.x);
            EXPECT_EQ(engine->userInteraction(), before - 1);
        }
    }
    // 0.4 s of steps, then the end in the next frame.
    EXPECT_NEAR(frames * dt, 0.4f + dt, dt + 1e-4f);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i], values[i - 1]);
    // The value must reach exactly 0 in a frame of its own before the change ends. With a step of
    // 1/30 s, the 0.4 s take 12 frames and the thirteenth ends it.
    EXPECT_EQ(values.back(), 0.0f);
    EXPECT_EQ(engine->userInteraction(), before);
    EXPECT_EQ(m.slotAnimation(), nullptr);
    // The slot is read from disk again at the end, which replaces the old empty preview and shows
    // the play time, string 90 + 3.
    EXPECT_FALSE(m.saveSlotInfo(3)->empty()) << "the preview read again";
    EXPECT_FALSE(string(93)->hidden());
}

// The panel left during the change gives its lock back.
TEST_F(MenuSaveSlots, UnloadingDuringTheChangeGivesTheLockBack) {
    InterfaceMenu& m = *menu();
    m.loadMenu(5);
    run(30);
    const int before = engine->userInteraction();
    flow->saveGameStateSlot(1);
    ASSERT_EQ(engine->userInteraction(), before - 1);
    m.unloadCurrentMenu();
    EXPECT_EQ(engine->userInteraction(), before);
    // More frames than the change would have needed. A second release by a leftover animation
    // would show as a count one above the first.
    run(60);
    EXPECT_EQ(engine->userInteraction(), before);
}

// ---- Drawing, with art lent by the test

using namespace mesh_test;

// Adds a small node tree with the four named art meshes and a second menu built on it. The fake
// textures carry fixed GL names, so the recorded calls tell which art was bound.
class SlotPictures : public MenuSaveSlots {
protected:
    void SetUp() override {
        MenuSaveSlots::SetUp();
        auto root = record("TERenderNode");
        std::vector<Ref<Object>> children;
        for (const char* name : {"SlotShotFrame", "SlotShotEmpty", "SlotHighlight", "IconTimer"}) {
            auto child = record("TERenderMesh");
            child->strings["RenderNodeName"] = name;
            children.push_back(child);
        }
        // The children must be in the record before it is decoded, as the tree is built from it in
        // one go and the meshes are then found by name.
        root->arrays["RenderNodeChilds"] = children;
        tree = decode<TERenderNode>(root.get());
        ASSERT_TRUE(tree);
        // Frame: colour 11, alpha plane 12, coordinates 100..; empty: 21, 22, 200...
        const struct {
            const char* name;
            GLuint colour, alpha;
            int u;
        } art[] = {{"SlotShotFrame", 11, 12, 100}, {"SlotShotEmpty", 21, 22, 200}, {"SlotHighlight", 31, 32, 0},
                   {"IconTimer", 41, 42, 0}};
        for (const auto& a : art) {
            auto* mesh = dynamic_cast<TERenderMesh*>(tree->firstChildMeshNamed(a.name));
            ASSERT_NE(mesh, nullptr) << a.name;
            // The mesh split below is given a bare pointer, so this list holds a reference to each
            // texture for as long as the fixture lives.
            textures.push_back(fakeTexture(Texture2D::kFormatRGB565A8, a.colour, a.alpha));
            // Every corner has its own coordinate pair, counted up from the art's base: the
            // frame's corners run from (100, 101) to (106, 107), and the empty art's start at 200.
            std::vector<tagGLboVCT> q = {vertex(0, 0, {255, 255, 255, 255}, a.u, a.u + 1),
                                         vertex(80, 0, {255, 255, 255, 255}, a.u + 2, a.u + 3),
                                         vertex(0, 50, {255, 255, 255, 255}, a.u + 4, a.u + 5),
                                         vertex(80, 50, {255, 255, 255, 255}, a.u + 6, a.u + 7)};
            mesh->setArrayOfMesh({mesh_test::frame(split(textures.back().get(), q, quadIndices(1)))});
            mesh->start();
        }
        artMenu = makeRef<InterfaceMenu>(tree.get());
    }
    // The lines of one picture's draw.
    std::vector<std::string> draw(TEGameStateSlotInfo* info, float animation, bool flipped) {
        // Forgotten, so that each draw binds its own names.
        if (Renderer* r = Renderer::shared()) r->bindedTexture = 0;
        // Cleared right before the draw, so the returned lines belong to this picture alone, and
        // an empty list means that it made no GL call.
        gl.clear();
        artMenu->renderSlotScreenshot(info, {{60, 230}, {80, 50}}, animation, flipped);
        return gl.calls();
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    static std::vector<std::string> vertexLines(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        for (const std::string& l : lines)
            if (l.rfind("glVertexPointer", 0) == 0 || l.rfind("glDrawArrays", 0) == 0) out.push_back(l);
        return out;
    }
    Ref<TERenderNode> tree;
    std::vector<Ref<Texture2D>> textures;
    Ref<InterfaceMenu> artMenu;
};

// A used slot with a picture: the picture on unit 0, the frame's alpha plane
// on unit 1; without a picture or empty: the empty art and its own alpha.
TEST_F(SlotPictures, ThePictureIsCutByTheFrameMaskAndTheEmptyArtStandsInForAMissingOne) {
    auto withPicture = makeRef<TEGameStateSlotInfo>();
    withPicture->setEmpty(false);
    withPicture->setScreenshot(fakeTexture(Texture2D::kFormatRGB565, 55, 0));
    // Marked as used but given no screenshot, which must lead to the same art as an empty slot.
    auto noPicture = makeRef<TEGameStateSlotInfo>();
    noPicture->setEmpty(false);
    // Relies on a new info being empty from the start.
    auto empty = makeRef<TEGameStateSlotInfo>();
    const struct {
        const char* name;
        TEGameStateSlotInfo* info;
        GLuint stage0, stage1;
    } rows[] = {{"picture", withPicture.get(), 55, 12}, {"no picture", noPicture.get(), 21, 22},
                {"empty", empty.get(), 21, 22}, {"no summary", nullptr, 21, 22}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> lines = draw(row.info, 1.0f, false);
        const std::string text = [&] {
            std::string t;
            for (const std::string& l : lines) t += l + "\n";
            return t;
        }();
        // The closing bracket is part of the search, so name 12 cannot match a longer number such
        // as 120.
        EXPECT_NE(text.find("glBindTexture(GL_TEXTURE_2D, " + std::to_string(row.stage0) + ")"), std::string::npos)
            << text;
        EXPECT_NE(text.find("glBindTexture(GL_TEXTURE_2D, " + std::to_string(row.stage1) + ")"), std::string::npos)
            << text;
        EXPECT_NE(text.find("glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)"), std::string::npos) << text;
        EXPECT_NE(text.find("GL_LINEAR"), std::string::npos) << "at rest";
        EXPECT_NE(text.find("glActiveTexture(GL_TEXTURE0)"), std::string::npos) << "unit 1 is switched off after";
    }
}

// k per animation value; nothing drawn at k = 0 or on the wrong half.
TEST_F(SlotPictures, TheTurningCardsKFollowsTheAnimationValue) {
    auto info = makeRef<TEGameStateSlotInfo>();
    // The rows follow k = 2a - 1 for the unflipped side and k = 1 - 2a for the flipped one, with
    // nothing drawn at zero or below. At a = 0.75 the unflipped card has k = 0.5 while the flipped
    // one would have -0.5. As the value runs from 1 to 0, the two sides never show together, and
    // at 0.5 neither does.
    const struct {
        float a;
        bool flipped;
        float k;  // 0: nothing drawn
    } rows[] = {{1.0f, false, 1.0f}, {0.75f, false, 0.5f}, {0.5f, false, 0},   {0.25f, false, 0},
                {0.0f, true, 1.0f},  {0.25f, true, 0.5f},  {0.5f, true, 0},    {0.75f, true, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + (row.flipped ? " flipped" : ""));
        const std::vector<std::string> lines = draw(info.get(), row.a, row.flipped);
        if (row.k == 0) {
            // A hidden side must return before its first GL call, so not even a texture is bound.
            EXPECT_TRUE(lines.empty());
            continue;
        }
        bool nearest = false;
        for (const std::string& l : lines) nearest |= l.find("GL_NEAREST") != std::string::npos;
        EXPECT_EQ(nearest, row.k != 1.0f) << "nearest while turning";
        // One vertex pointer and one draw call: the card is a single strip at any width.
        EXPECT_EQ(vertexLines(lines).size(), 2u);
    }
}

}  // namespace
