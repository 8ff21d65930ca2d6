// The credits roll (its timing, the cut at the window's edges, the finger,
// a part whose text cannot be made) and the more-games page (its rows, its
// links, the mail, back).

#include <cmath>

#include "platform/GLRecorder.h"
#include "platform/Mail.h"
#include "platform/Url.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "tests/minigames/MainMenuRig.h"

namespace {

using menu_test::MainMenuRig;

// A node archive "name" whose root holds the mesh "name" on an A8 texture w x h
// (with a digest, so that it can be released and read again).
void writeMeshArchive(MainMenuRig& rig, const std::string& name, int w, int h) {
    auto root = mesh_test::record("TERenderNode");
    root->strings["RenderNodeName"] = name;
    Ref<mesh_test::Record> texture = flow_test::alphaTexture(w, h);
    texture->datas["TextureDigest"] = Data::fromString(name + "-digest");
    root->arrays["RenderNodeChilds"] = {flow_test::meshNode(name, w, h, texture)};
    rig.bundle.write(name + ".dat", scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
}

class MainMenuCredits : public testing::Test {
protected:
    void SetUp() override {
        MENU_RIG_READY(rig);
        writeMeshArchive(rig, "MainMenuFade", 512, 256);
        writeMeshArchive(rig, "MoreGames", 64, 32);
        rig.skipToMenu();
        m = rig.mainMenu();
        m->removeMenu();
    }
    void start() {
        testing::internal::CaptureStderr();
        m->startCredits();
        testing::internal::GetCapturedStderr();
    }
    TEString* string(int ident) const { return rig.renderer->tileStringEngine()->stringWithIdent(ident); }
    // Frames until the next part starts (or the roll ends).
    int untilNextPart(int limit = 3000) {
        const unsigned part = m->creditsPart();
        return rig.framesUntil([&] { return m->creditsPart() != part || !m->creditsRunning(); }, limit);
    }

    MainMenuRig rig;
    MiniGameMainMenu* m = nullptr;
};

TEST_F(MainMenuCredits, EachPartRisesForItsHeightAndTheRootListFollowsTheLast) {
    start();
    ASSERT_TRUE(m->creditsRunning());
    ASSERT_NE(m->textureCreditsMask(), nullptr);
    EXPECT_EQ(m->textureCreditsMask()->pixelsWide(), 512u);
    EXPECT_TRUE(rig.menu().renderingMainMenuString());
    EXPECT_EQ(rig.menu().renderMode(), 1);
    EXPECT_EQ(rig.engine->viewWithIdent(106), nullptr) << "no back button";
    const std::vector<size_t> counts = {11, 18, 13, 13, 2};
    for (int part = 1; part <= MiniGameMainMenu::kCreditsParts; ++part) {
        SCOPED_TRACE(part);
        ASSERT_EQ(m->creditsPart(), static_cast<unsigned>(part));
        EXPECT_EQ(MiniGameMainMenu::creditsLines()[static_cast<size_t>(part - 1)].size(), counts[part - 1]);
        TEString* s = string(MiniGameMainMenu::kStringCredits);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->hidden()) << "only the quad is drawn";
        EXPECT_TRUE(s->perspective());
        EXPECT_EQ(s->lineCount(), static_cast<int>(counts[part - 1]));
        const float h = m->creditsTextHeight();
        EXPECT_GT(h, 0);
        // (180 + text height) / 25 seconds at 60 frames a second.
        const double expected = (180 + h) / 25 * 60;
        // Within a few frames (the clock's steps are smoothed).
        EXPECT_NEAR(untilNextPart(), expected, 4);
    }
    EXPECT_FALSE(m->creditsRunning());
    EXPECT_EQ(string(MiniGameMainMenu::kStringCredits), nullptr);
    EXPECT_EQ(m->textureCreditsMask(), nullptr);
    ASSERT_GT(rig.untilMenuOpen(200), 0);
    EXPECT_EQ(m->shownOptions()[0], MiniGameMainMenu::kOptionNew);
}

TEST_F(MainMenuCredits, TheTextIsCutAtBothEdgesNotSqueezed) {
    start();
    const std::array<tagGLboVCT, 4> full = m->creditsQuad();
    const float fullH = static_cast<float>(full[2].vertex.y - full[0].vertex.y);
    const float fullV = static_cast<float>(full[2].texCoord.v - full[0].texCoord.v);
    ASSERT_GT(fullH, 0);
    const int bottom = static_cast<int>(10 * m->creditsWindowBottom());
    const int top = bottom + static_cast<int>(10 * m->creditsWindowHeight());
    EXPECT_EQ(full[0].vertex.y + static_cast<int>(fullH), bottom) << "it hangs below the window";
    rig.frame();
    EXPECT_FALSE(m->creditsVisible() && m->creditsQuadClipped()[2].vertex.y <= bottom);

    // Entering: cut at the bottom edge. Then leaving: cut at the top edge.
    bool sawBottom = false, sawTop = false;
    for (int i = 0; i < 2000 && m->creditsPart() == 1; ++i) {
        rig.frame();
        if (!m->creditsVisible()) continue;
        const std::array<tagGLboVCT, 4>& q = m->creditsQuadClipped();
        const float h = static_cast<float>(q[2].vertex.y - q[0].vertex.y);
        const float v = static_cast<float>(q[2].texCoord.v - q[0].texCoord.v);
        ASSERT_GT(h, 0);
        EXPECT_GE(q[0].vertex.y, bottom);
        EXPECT_LE(q[2].vertex.y, top);
        EXPECT_EQ(q[1].vertex.y, q[0].vertex.y);
        EXPECT_EQ(q[3].vertex.y, q[2].vertex.y);
        // The glyphs keep their height: as many texels per point as uncut.
        EXPECT_NEAR(v / h, fullV / fullH, std::abs(fullV / fullH) * 0.02 + 0.6 / h);
        // The mask: u over 480 of its 512 columns, v over 180 of its 256 rows.
        const std::array<tagGLboVCT, 4>& mask = m->creditsMaskCoords();
        EXPECT_EQ(mask[0].texCoord.u, 0);
        EXPECT_EQ(mask[1].texCoord.u, 960);
        EXPECT_NEAR(mask[0].texCoord.v, 720.0 * (q[0].vertex.y - bottom) / (top - bottom), 1);
        EXPECT_NEAR(mask[2].texCoord.v, 720.0 * (q[2].vertex.y - bottom) / (top - bottom), 1);
        sawBottom |= q[0].vertex.y == bottom && q[2].vertex.y < top;
        sawTop |= q[2].vertex.y == top && q[0].vertex.y > bottom;
    }
    EXPECT_TRUE(sawBottom);
    EXPECT_TRUE(sawTop);
    EXPECT_EQ(m->creditsPart(), 2u) << "the next part enters at once";
}

TEST_F(MainMenuCredits, AHeldFingerStopsTheRollAndDragsItBetweenItsEnds) {
    start();
    rig.frames(60);
    const float before = m->creditsScroll();
    EXPECT_NEAR(before, 25, 2);
    Ref<Touch> finger = rig.down({240, 150});
    rig.frames(60);
    EXPECT_FLOAT_EQ(m->creditsScroll(), before) << "a still finger holds it";
    // Down beyond the start stops at the start.
    rig.move(finger, {240, 10});
    rig.frame();
    EXPECT_FLOAT_EQ(m->creditsScroll(), 0);
    // Up beyond the end holds at the end.
    rig.move(finger, {240, 2000});
    rig.frames(3);
    const float end = 180 + m->creditsTextHeight();
    EXPECT_FLOAT_EQ(m->creditsScroll(), end);
    EXPECT_EQ(m->creditsPart(), 1u);
    // The lift starts the next part at once.
    rig.up(finger);
    rig.frame();
    EXPECT_EQ(m->creditsPart(), 2u);
    EXPECT_LT(m->creditsScroll(), 1);
}

// Every line of the roll fits the screen at the roll's scale (1.4 across,
// centred on x 130); a line wider than the 400-point box would also wrap and
// push the part's last line out of its string.
TEST_F(MainMenuCredits, EveryLineFitsTheScreenAtTheRollsScale) {
    TileStringEngine* strings = rig.renderer->tileStringEngine();
    constexpr int kProbe = 200;
    TEString* probe = strings->allocString(kProbe, "HelveticaNeue", 18, 400, 1);
    ASSERT_NE(probe, nullptr);
    // The half width the centre leaves on screen, less a margin for the tilt.
    const float half = 130 - 8;
    for (const std::vector<std::string>& part : MiniGameMainMenu::creditsLines())
        for (const std::string& line : part) {
            SCOPED_TRACE(line);
            probe->setString(line);
            probe->refreshActualStringSize();
            EXPECT_LE(1.4f * probe->actualStringSize().width / 2, half);
        }
    strings->releaseString(kProbe);
}

TEST_F(MainMenuCredits, APartWhoseTextCannotBeMadeDrawsNothingAndTheNextStarts) {
    TileStringEngine* strings = rig.renderer->tileStringEngine();
    // Fill the text texture, then free just enough for two lines.
    std::vector<int> fillers;
    for (int ident = 200; ident < 260; ++ident) {
        if (!strings->allocString(ident, "HelveticaNeue", 18, 400, 1)) break;
        fillers.push_back(ident);
    }
    ASSERT_FALSE(fillers.empty());
    auto fits = [&](int lines) {
        TEString* probe = strings->allocString(MiniGameMainMenu::kStringCredits, "HelveticaNeue", 18, 400, lines);
        strings->releaseString(MiniGameMainMenu::kStringCredits);
        return probe != nullptr;
    };
    while (!fits(2) && !fillers.empty()) {
        strings->releaseString(fillers.back());
        fillers.pop_back();
    }
    ASSERT_TRUE(fits(2));
    ASSERT_FALSE(fits(11));
    start();
    // Parts 1 to 4 need more room: the two legal lines roll at once.
    EXPECT_TRUE(m->creditsRunning());
    EXPECT_EQ(m->creditsPart(), 5u);
    ASSERT_NE(string(MiniGameMainMenu::kStringCredits), nullptr);
    EXPECT_EQ(string(MiniGameMainMenu::kStringCredits)->lineCount(), 2);
    EXPECT_GT(untilNextPart(), 0);
    EXPECT_FALSE(m->creditsRunning());

    // With every string taken no part can be made: the roll ends at once,
    // and nothing of an earlier quad is left to draw.
    ASSERT_GT(rig.untilMenuOpen(200), 0);
    m->removeMenu();
    for (int ident = 300; strings->arrayOfString().size() < 32 && ident < 400; ++ident)
        strings->allocStringUsingPreRenderedFont(ident);
    ASSERT_EQ(strings->arrayOfString().size(), 32u);
    start();
    EXPECT_FALSE(m->creditsRunning());
    EXPECT_FALSE(m->creditsVisible());
    EXPECT_EQ(m->creditsQuad()[2].vertex.y, 0);
    GLRecorder recorder(GLRecorder::Mode::Forward);
    m->renderCredits();
    EXPECT_EQ(recorder.count("glDrawElements"), 0);
}

TEST_F(MainMenuCredits, AMaskWithoutSizeLeavesTheMaskStageOut) {
    writeMeshArchive(rig, "MainMenuFade", 0, 0);
    start();
    ASSERT_TRUE(m->creditsRunning());
    ASSERT_GT(rig.framesUntil([&] { return m->creditsVisible(); }, 200), 0);
    const std::array<tagGLboVCT, 4>& mask = m->creditsMaskCoords();
    for (const tagGLboVCT& v : mask) EXPECT_EQ(v.texCoord.u, 0);
    GLRecorder recorder(GLRecorder::Mode::Forward);
    m->renderCredits();
    EXPECT_EQ(recorder.count("glDrawElements"), 1);
    EXPECT_EQ(recorder.count("glClientActiveTexture"), 0);
}

TEST_F(MainMenuCredits, TheRollAtTheGamesEndSetsTheVariableToTwo) {
    rig.menu().setVariable(GameEngine_Menu::variablePlayCredits(), 1);
    MiniGameMainMenu::resetIntroForTesting();
    // The new menu may be made where the old one was: the old one has gone
    // once its weak reference reads null.
    const Weak<MiniGameMainMenu> old(m);
    rig.menu().loadScene(GameEngine_Menu::sceneMainMenu());
    ASSERT_GT(rig.framesUntil([&] { return old.expired() && rig.mainMenu() && !rig.menu().sceneChangeRunning() &&
                                           rig.mainMenu()->creditsRunning(); },
                              600),
              0);
    EXPECT_EQ(rig.menu().variableValueInteger(GameEngine_Menu::variablePlayCredits()), 2);
    EXPECT_EQ(rig.mainMenu()->shownOptions()[0], -1);
}

// The flow controller releases and reads back the menu's own pictures.
TEST_F(MainMenuCredits, ReleaseAndReloadWhileTheRollAndThePageShow) {
    start();
    ASSERT_NE(m->textureCreditsMask(), nullptr);
    ASSERT_NE(m->textureCreditsMask()->name(), 0u);
    rig.engine->applicationDidEnterBackground();
    EXPECT_EQ(m->textureCreditsMask()->name(), 0u);
    rig.engine->applicationWillEnterForeground();
    EXPECT_NE(m->textureCreditsMask()->name(), 0u) << "the mask comes back";
    m->stopCredits();
    ASSERT_GT(rig.untilMenuOpen(200), 0);
    m->removeMenu();

    testing::internal::CaptureStderr();
    m->moreGamesShow();
    rig.framesUntil([&] { return m->backButtonState() == 3; }, 200);
    testing::internal::GetCapturedStderr();
    auto* picture = dynamic_cast<TERenderMesh*>(m->nodeMoreGames());
    ASSERT_NE(picture, nullptr);
    Texture2D* texture = picture->currentMesh()->meshSplit1()->texture();
    ASSERT_NE(texture->name(), 0u);
    rig.engine->applicationDidEnterBackground();
    EXPECT_EQ(texture->name(), 0u);
    rig.engine->applicationWillEnterForeground();
    EXPECT_NE(texture->name(), 0u) << "the page's picture comes back";
}

// ---- More games

class MainMenuMoreGames : public MainMenuCredits {
protected:
    void SetUp() override {
        savedMail_ = mailSettings();
        savedPlatform_ = platformSettings();
        MainMenuCredits::SetUp();
    }
    void TearDown() override {
        mailSettings() = savedMail_;
        platformSettings().network = savedPlatform_.network;
        platformSettings().multitaskingSupported = savedPlatform_.multitaskingSupported;
    }
    void open() {
        testing::internal::CaptureStderr();
        m->moreGamesShow();
        EXPECT_EQ(rig.input(), -1);
        EXPECT_EQ(rig.menu().renderMode(), 2);
        const int frames = rig.framesUntil([&] { return m->backButtonState() == 3; }, 200);
        testing::internal::GetCapturedStderr();
        ASSERT_GT(frames, 0);
        EXPECT_EQ(rig.input(), 0) << "input opens while the texts fade in";
    }
    TEView* view(int ident) const { return rig.engine->viewWithIdent(ident); }
    MailSettings savedMail_;
    PlatformSettings savedPlatform_;
};

TEST_F(MainMenuMoreGames, TheRowsWithAndWithoutMailAndBack) {
    for (const bool mail : {false, true}) {
        SCOPED_TRACE(mail);
        mailSettings().available = mail;
        open();
        ASSERT_NE(m->nodeMoreGames(), nullptr);
        const float h = GameEngine::screenHeight(), w = GameEngine::screenWidth();
        for (int i = 0; i < 3; ++i) {
            TEView* row = view(MiniGameMainMenu::kViewFirstGame + i);
            ASSERT_NE(row, nullptr);
            EXPECT_FLOAT_EQ(row->position().y, h - 16 - 73 * i);
            TEString* title = string(2 + 2 * i);
            TEString* maker = string(3 + 2 * i);
            ASSERT_NE(title, nullptr);
            ASSERT_NE(maker, nullptr);
            EXPECT_EQ(title->rollover(), row) << "each string lights up by its row";
            EXPECT_EQ(maker->rollover(), row);
            EXPECT_EQ(title->highlightedColor(), (tagGLColor{255, 203, 41, 255}));
            EXPECT_EQ(title->anchor(), 8);
            EXPECT_EQ(maker->anchor(), 6);
        }
        EXPECT_EQ(string(2)->string(), "0907 episode 01");
        EXPECT_EQ(string(6)->string(), "Lumen");
        EXPECT_EQ(string(7)->string(), "Brindle Studio");
        TEView* soundtrack = view(MiniGameMainMenu::kViewSoundtrack);
        ASSERT_NE(soundtrack, nullptr);
        EXPECT_FLOAT_EQ(soundtrack->position().x, w - 20);
        EXPECT_FLOAT_EQ(soundtrack->position().y, mail ? 60 : 20);
        EXPECT_FLOAT_EQ(string(9)->position().y, mail ? 70 : 30);
        EXPECT_EQ(view(MiniGameMainMenu::kViewTellAFriend) != nullptr, mail);
        EXPECT_EQ(string(10) != nullptr, mail);

        m->buttonBackTouchUpInside();
        EXPECT_EQ(rig.input(), -1);
        ASSERT_GT(rig.untilMenuOpen(200), 0);
        EXPECT_EQ(m->nodeMoreGames(), nullptr);
        EXPECT_EQ(view(MiniGameMainMenu::kViewFirstGame), nullptr);
        EXPECT_EQ(string(2), nullptr);
        EXPECT_EQ(rig.menu().renderMode(), 1);
        EXPECT_EQ(m->lockUnits(), 0);
        m->removeMenu();
    }
}

TEST_F(MainMenuMoreGames, TapsReachTheStoreOrTheNoConnectionAlertAndTheMailStopsOnce) {
    mailSettings().available = true;
    platformSettings().multitaskingSupported = true;
    open();
    // With a network the store page of that game opens (the log names it, as there is no opener here).
    platformSettings().network = NetworkReachability::Yes;
    struct {
        int view;
        std::string id;
    } links[] = {{108, storeSettings().previousEpisodeId},
                 {109, storeSettings().emberdriftId},
                 {110, storeSettings().lumenId},
                 {112, storeSettings().soundtrackAlbumId}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.view);
        testing::internal::CaptureStderr();
        m->viewTouchUpInside(view(l.view));
        rig.frames(2);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("id" + l.id), std::string::npos) << log;
        EXPECT_NE(log.find(l.view == 112 ? "/album/" : "/app/"), std::string::npos) << log;
    }
    EXPECT_EQ(m->backButtonState(), 3u) << "the page stays";

    // Without a network the mail row asks nothing of the mail: the alert says so.
    platformSettings().network = NetworkReachability::No;
    m->viewTouchUpInside(view(MiniGameMainMenu::kViewTellAFriend));
    ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
    EXPECT_EQ(m->tellAFriendStops(), 0);
    rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(InterfaceAlertView::kViewContinue));
    rig.frames(60);
    EXPECT_EQ(m->tellAFriendStops(), 1);

    // Mail gone meanwhile: the row does nothing.
    mailSettings().available = false;
    m->viewTouchUpInside(view(MiniGameMainMenu::kViewTellAFriend));
    rig.frames(60);
    EXPECT_EQ(m->tellAFriendStops(), 1);
    EXPECT_FALSE(rig.alert()->active());
}

}  // namespace
