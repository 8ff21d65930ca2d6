// The credits roll: part after part rises through a window on the street in
// the menu camera's perspective, cut at the window's edges; a held finger
// stops it and drags it. The more-games page: three games, the soundtrack and
// a mail to a friend, over the blurred street.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/GameInterface.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Clock.h"
#include "platform/GL.h"
#include "platform/Reachability.h"
#include "platform/Url.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TESceneLocalization.h"

namespace {

// One length for the more-games page's texts, picture and blur, so that they start and finish
// together; the page's next step hangs on the blur's completion alone.
constexpr float kFade = 0.6f;
constexpr tagGLColor kWhite{255, 255, 255, 255};
constexpr tagGLColor kLit{255, 203, 41, 255};
constexpr float kCreditsAlpha = 0.4f;
// The rows of the mask that cover the window, and the width they span.
constexpr float kMaskRows = 180, kMaskColumns = 480;

// May be null, so the callers here test it before use; the same holds for strings(), which also
// gives null while there is no renderer.
GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
TileStringEngine* strings() {
    Renderer* renderer = Renderer::shared();
    return renderer ? renderer->tileStringEngine() : nullptr;
}
// A missing menu, a key without a text and the localization's missing-text marker all come back as
// an empty string, so the marker is not shown on the page.
std::string menuText(const char* key) {
    GameEngine_Menu* menu = flow();
    std::string text = menu ? menu->localizedMenuString(key).value_or(std::string()) : std::string();
    return text == TESceneLocalization::kMissingText ? std::string() : text;
}

// One row of the more-games page, in the order of kGames: entry i gets view 108 + i, title string
// 2 + 2i and maker string 3 + 2i. The row loop counts to three by itself, so a fourth game needs
// changes there too, and strings 9 and 10 are already in use.
struct Game {
    const char* title;
    const char* maker;
};
constexpr Game kGames[3] = {{"0907 episode 01", "Velmora Studio"},
                            {"Ember Drift", "Velmora Studio"},
                            {"Lumen", "Brindle Studio"}};

// Fits a value that is already in vertex or texture units into a GLshort: it does not multiply by
// ten. Values beyond the range stick at its ends instead of wrapping round, and fractions are cut
// off, which is why the texture coordinates are rounded before they come here.
GLshort tenths(float v) { return static_cast<GLshort>(std::clamp(v, -32768.0f, 32767.0f)); }

}  // namespace

// ---------------------------------------------------------------- credits

const std::array<std::vector<std::string>, MiniGameMainMenu::kCreditsParts>& MiniGameMainMenu::creditsLines() {
    // Every line fits the screen at the roll's scale: about 170 points of
    // text at most, as the roll is centred 130 points from the left edge.
    static const std::array<std::vector<std::string>, kCreditsParts> lines = {{
        {"VELMORA STUDIO", "", "GAME DESIGN", "Ines Marlow", "", "PROGRAMMING", "T. Reyd, A. Quist", "",
         "ART", "Noor Pellan", "Jules Fenwick"},
        {"MUSIC", "", "PERFORMED BY", "The Lantern Quartet", "", "TRACKS", "Rain on Ninth Street", "Night Clerk",
         "The Torn Note", "Storeroom Lights", "Yard Fence", "", "RECORDED BY", "Harbour Room", "",
         "ON THE WEB", "lantern.example.org", "harbour.example.net"},
        {"FREELANCERS", "", "ADDITIONAL ART", "Mira Okonde", "", "SOUND EFFECTS", "Piet Vallance", "",
         "TRANSLATION", "Claire Dumesnil", "", "TESTING", "O. Brandt, L. Sonn"},
        {"SPECIAL THANKS", "", "Our families", "and friends", "The night staff", "", "EARLY PLAYERS",
         "Ana, Bo, Cyril, Dana", "Emil, Fatou, Greta", "", "And everyone who", "found the other", "half of the note"},
        {"\u00a9 2026 Velmora", "Names are fictitious."},
    }};
    // Built on the first call and kept for the run, so startCreditsPart can hold a reference into
    // it. Empty entries become blank lines in the roll.
    return lines;
}

// Sets up the window, its mask and the counters, then hands over to startCreditsPart. From there
// updateCredits moves and clips the text each frame and renderCredits draws the result, until the
// parts run out and stopCredits brings the root list back.
void MiniGameMainMenu::startCredits() {
    // 1. The layout.
    kCreditsVertexScale_ = 10;
    kCreditsX_ = 130;
    // This is the window's top edge; the bottom lies kCreditsH_ below it. A screen 320 points high
    // gives a window from 110 to 290.
    kCreditsY_ = GameEngine::screenHeight() - 30;
    kCreditsH_ = 180;
    kCreditsSpeed_ = 25;

    // 2. The window's fade, as a mask.
    const double start = Clock::absoluteTime();
    // Stays null when the archive, the mesh or its texture is missing; the roll then runs with
    // hard edges instead of faded ones.
    textureCreditsMask_ = nullptr;
    if (Ref<TERenderNode> root = loadNodeArchive("MainMenuFade")) {
        root->start();
        auto* mesh = dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed("MainMenuFade"));
        const TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
        const TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
        // The member keeps the texture after the local root goes out of scope at the end of this
        // block.
        if (split) textureCreditsMask_ = Ref<Texture2D>(split->texture());
    }
    std::fprintf(stderr, "%s = %f\n", "load MainMenuFade", (Clock::absoluteTime() - start) * 1000.0);

    // 3. The perspective pass runs.
    if (GameEngine_Menu* menu = flow()) menu->setRenderingMainMenuString(true);

    // 4.
    creditsScroll_ = 0;
    creditsPart_ = 0;
    creditsDrag_ = {0, 0};
    // Running before the first part: a roll without any part stops at once.
    creditsRunning_ = true;
    startCreditsPart();
}

// Builds the string of the next part and its quad. creditsPart_ is the index of the part to start
// next, so it already reads 1 while the first part rolls. Without a string engine the loop passes
// over every part and ends in stopCredits, which shows the root list again.
void MiniGameMainMenu::startCreditsPart() {
    TileStringEngine* engineStrings = strings();
    // A part whose string cannot be made draws nothing: the next one starts.
    for (;;) {
        // Cleared before anything can fail, so no quad of the previous part is left to draw or
        // measure.
        creditsQuad_ = {};
        creditsQuadClipped_ = {};
        creditsMaskCoords_ = {};
        creditsTextHeight_ = 0;
        creditsVisible_ = false;
        if (creditsPart_ >= static_cast<unsigned>(kCreditsParts)) {
            stopCredits();
            return;
        }
        const std::vector<std::string>& lines = creditsLines()[creditsPart_];
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        // Counted before the two checks that continue the loop; otherwise a part that fails would
        // be tried again without end.
        ++creditsPart_;
        if (!engineStrings) continue;
        // All parts share one string ident, so the previous part's string has to go before the new
        // one is made.
        engineStrings->releaseString(kStringCredits);
        TEString* s = engineStrings->allocString(kStringCredits, "HelveticaNeue", 18, kMainMenuStringWidth,
                                                 static_cast<int>(lines.size()));
        if (!s) continue;
        s->setPerspective(true);
        s->setRenderOutline(false);
        s->setRenderShadow(false);
        s->setHidden(true);
        s->setAnchor(2);
        s->setScale({1.4f, 1});
        s->setString(text);
        s->setAlpha(kCreditsAlpha);
        // The text hangs just below the window's bottom edge.
        s->setPosition({kCreditsX_, kCreditsY_ - kCreditsH_});
        // Measured only after the text and scale are set: this height decides how far the part
        // must rise before the next one starts.
        s->refreshActualStringSize();
        creditsTextHeight_ = s->actualStringSize().height;
        // Only the quad is drawn; the string stays hidden.
        engineStrings->addString(s, creditsQuad_.data(), kCreditsVertexScale_);
        creditsQuadClipped_ = creditsQuad_;
        return;
    }
}

// Moves the part up and cuts its quad to the window. creditsVisible_ is decided afresh each frame,
// so a part wholly outside the window is not drawn.
void MiniGameMainMenu::updateCredits() {
    creditsVisible_ = false;
    if (!creditsRunning_) return;
    // The whole way from just below the window to just above it. A text 250 points high needs 180
    // + 250 = 430 points, about 17 seconds at 25 points a second.
    const float rise = kCreditsH_ + creditsTextHeight_;
    if (!menuTouch_) {
        creditsScroll_ += kCreditsSpeed_ * GameEngine::deltaTime();
        if (creditsScroll_ >= rise) {
            creditsScroll_ = 0;
            // This may have ended the roll and cleared the quad, so the frame stops here; the new
            // part is moved and clipped from the next update on.
            startCreditsPart();
            return;
        }
    } else {
        // The roll stops under the finger and follows it.
        creditsScroll_ = std::clamp(creditsScroll_ + creditsDrag_.y, 0.0f, rise);
    }

    // The clip, in tenths of a point.
    const tagGLboVCT* q = creditsQuad_.data();
    // Vertices 0 and 1 are the lower edge, 2 and 3 the upper. The stored quad is not moved; the
    // scroll is added to a copy of its y, so rounding does not build up over the frames.
    const int textY = q[0].vertex.y + static_cast<int>(10 * creditsScroll_);
    const int textH = q[2].vertex.y - q[0].vertex.y;
    const int windowY = static_cast<int>(10 * (kCreditsY_ - kCreditsH_));
    const int windowH = static_cast<int>(10 * kCreditsH_);
    const int bottom = std::max(textY, windowY);
    const int top = std::min(textY + textH, windowY + windowH);
    // Also keeps the divisions below away from a zero height. Example: window 1100 to 2900, text
    // 2500 high and now at -1000 to 1500. The visible piece is 1100 to 1500, so lower is 2100 /
    // 2500 = 0.84 and upper is 1.
    if (textH > 0 && top > bottom) {
        creditsVisible_ = true;
        // Starts from the full quad so that x, u and colour carry over; only y and v are replaced
        // below.
        creditsQuadClipped_ = creditsQuad_;
        const float lower = static_cast<float>(bottom - textY) / static_cast<float>(textH);
        const float upper = static_cast<float>(top - textY) / static_cast<float>(textH);
        // Each side's v runs between its own lower and upper vertex: the text is cut, not squeezed.
        for (int side = 0; side < 2; ++side) {
            const tagGLboVCT& low = q[side];
            const tagGLboVCT& high = q[side + 2];
            const float dv = static_cast<float>(high.texCoord.v - low.texCoord.v);
            tagGLboVCT& cl = creditsQuadClipped_[static_cast<size_t>(side)];
            tagGLboVCT& ch = creditsQuadClipped_[static_cast<size_t>(side + 2)];
            cl.vertex.y = tenths(static_cast<float>(bottom));
            ch.vertex.y = tenths(static_cast<float>(top));
            // dv keeps its sign, so this works whether v grows or falls from the lower to the
            // upper vertex.
            cl.texCoord.v = tenths(std::round(static_cast<float>(low.texCoord.v) + dv * lower));
            ch.texCoord.v = tenths(std::round(static_cast<float>(low.texCoord.v) + dv * upper));
        }
        // The mask's first rows cover the window from bottom to top.
        const Texture2D* mask = textureCreditsMask_.get();
        if (mask && mask->pixelsWide() > 0 && mask->pixelsHigh() > 0) {
            // Texture coordinates count 1024 for the full side of the mask. A mask 512 wide and
            // 256 high would give uRight 480 / 512 * 1024 = 960 and vScale 180 / 256 * 1024 = 720.
            const float uRight = kMaskColumns / static_cast<float>(mask->pixelsWide()) * 1024;
            const float vScale = kMaskRows / static_cast<float>(mask->pixelsHigh()) * 1024;
            for (size_t i = 0; i < 4; ++i) {
                // Measured from the window's bottom, not the text's, so the fade stands still
                // while the text passes through it. With vScale 720, a vertex 400 tenths up in a
                // window of 1800 gets v = 160.
                const float y = static_cast<float>(creditsQuadClipped_[i].vertex.y - windowY);
                creditsMaskCoords_[i].texCoord.u = tenths(std::round(i % 2 == 0 ? 0 : uRight));
                creditsMaskCoords_[i].texCoord.v =
                    tenths(std::round(vScale * y / static_cast<float>(windowH)));
            }
        }
    }
    // Used up by this frame; a finger that rests without moving must not push the text again.
    creditsDrag_ = {0, 0};
}

// Draws the quad that updateCredits clipped, with the string engine's texture and, when there is
// one, the mask multiplied over it on the second texture stage.
void MiniGameMainMenu::renderCredits() {
    Renderer* renderer = Renderer::shared();
    TileStringEngine* engineStrings = strings();
    if (!creditsRunning_ || !creditsVisible_ || !renderer || !engineStrings) return;
    const Texture2D* mask = textureCreditsMask_.get();
    // A mask without size or storage is left out, not divided by.
    const bool masked = mask && mask->name() && mask->pixelsWide() > 0 && mask->pixelsHigh() > 0;
    // Two triangles that share the edge from vertex 1 to vertex 2, matching the order of lower
    // pair, then upper pair.
    static constexpr GLushort kIndices[6] = {0, 1, 2, 2, 1, 3};
    constexpr GLsizei stride = sizeof(tagGLboVCT);
    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->bindTexture(engineStrings->texture(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
    renderer->enableClientStateVertexArray(true, false, true, true);
    const tagGLboVCT* v = creditsQuadClipped_.data();
    gl::VertexPointer(3, GL_SHORT, stride, &v[0].vertex);
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, stride, &v[0].color);
    gl::TexCoordPointer(2, GL_SHORT, stride, &v[0].texCoord);
    if (masked) {
        // The order counts: the text's coordinates are set before the second stage is bound and
        // the mask's after it, since a texture coordinate pointer belongs to the unit that is
        // active at that moment.
        renderer->bindTextureStage1(mask->name(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
        gl::TexCoordPointer(2, GL_SHORT, stride, &creditsMaskCoords_[0].texCoord);
    }
    gl::MatrixMode(GL_MODELVIEW);
    gl::PushMatrix();
    // Brings tenths back to points, so a vertex at 1100 lands at 110. The matrix is pushed first
    // so that the scale does not reach later drawing.
    const float k = 1 / kCreditsVertexScale_;
    gl::Scalef(k, k, k);
    gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
    gl::PopMatrix();
    if (masked) renderer->disableTextureStage1();
}

// Clears the running flag and lets the mask and string go before the root list is asked for.
void MiniGameMainMenu::stopCredits() {
    creditsRunning_ = false;
    creditsVisible_ = false;
    textureCreditsMask_ = nullptr;
    if (TileStringEngine* engineStrings = strings()) engineStrings->releaseString(kStringCredits);
    mainMenuShowRoot();
}

// ---------------------------------------------------------------- more games

void MiniGameMainMenu::moreGamesShow() {
    lock();
    backButtonState_ = 0;
    addBackButton();
    if (GameEngine_Menu* menu = flow()) menu->setRenderMode(2);
    // Starts from the blur's present value, so there is no jump if it is not at zero.
    blur_.start(1, 0, kFade, blur_.value, {1, 0, 0}, this, selector(&MiniGameMainMenu::moreGamesShowFadeDidStop));
}

void MiniGameMainMenu::moreGamesLoad() {
    // Drops an earlier page first, so its root is properly unloaded and not just replaced.
    moreGamesUnload();
    const double start = Clock::absoluteTime();
    nodeMoreGamesRoot_ = loadNodeArchive("MoreGames");
    if (nodeMoreGamesRoot_) {
        nodeMoreGamesRoot_->start();
        nodeMoreGames_ = Ref<TERenderNode>(nodeMoreGamesRoot_->firstChildMeshNamed("MoreGames"));
    }
    std::fprintf(stderr, "%s = %f\n", "load MoreGames", (Clock::absoluteTime() - start) * 1000.0);
}

// Runs when the street is fully blurred: loads the picture, lays the touch areas and texts over it
// and fades them in.
void MiniGameMainMenu::moreGamesShowFadeDidStop() {
    moreGamesLoad();
    if (auto* picture = dynamic_cast<TERenderMesh*>(nodeMoreGames_.get())) {
        picture->setAlphaFloat(0);
        picture->alphaTo(1, 1, 0, kFade);
    }
    GameEngine* engine = GameEngine::instance();
    TileStringEngine* engineStrings = strings();
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    // Clears views left from an earlier opening, as the same idents are used again below.
    if (engine)
        for (int ident = kViewFirstGame; ident <= kViewTellAFriend; ++ident) engine->removeViewWithIdent(ident);

    // Makes a touch area without a picture of its own. Without an engine it gives null, and the
    // texts are still made, with no row to follow.
    auto makeView = [&](int ident, int anchor, CGPoint at, CGSize size) -> TEView* {
        TEView* view = engine ? engine->allocViewWithIdent(ident) : nullptr;
        if (!view) return nullptr;
        view->setAnchor(anchor);
        view->setPosition(at);
        view->setSize(size);
        view->setNoTexture(true);
        view->setRollover(true);
        view->setEnabled(true);
        return view;
    };
    // Replaces the string of that ident and fades it in from zero. The row passed in ties the text
    // to its touch area, which is larger than the text itself.
    auto makeString = [&](int ident, float size, int anchor, CGPoint at, const std::string& text, TEView* row) {
        if (!engineStrings) return;
        engineStrings->releaseString(ident);
        TEString* s = engineStrings->allocString(ident, "Helvetica-Bold", size, 300, 1);
        if (!s) return;
        s->setColor(kWhite);
        s->setHighlightedColor(kLit);
        s->setRollover(row);
        s->setRenderShadow(false);
        s->setRenderOutline(true);
        s->setAnchor(anchor);
        s->setPosition(at);
        s->setString(text);
        s->setAlpha(0);
        s->alphaTo(1, 1, 0, kFade, nullptr, nullptr);
    };

    // Rows lie 73 points apart. On a screen 320 high the areas are placed at 304, 231 and 158, and
    // the lines between title and maker at 276, 203 and 130.
    for (int i = 0; i < 3; ++i) {
        const float step = 73.0f * static_cast<float>(i);
        TEView* row = makeView(kViewFirstGame + i, 6, {48, h - 16 - step}, {200, 57});
        const CGPoint line{120, h - 44 - step};
        // The title stands on the line, the maker hangs under it.
        makeString(kStringFirstMoreGames + 2 * i, 16, 8, line, kGames[i].title, row);
        makeString(kStringFirstMoreGames + 2 * i + 1, 12, 6, line, kGames[i].maker, row);
    }
    // The mail row takes the bottom corner only when mail is available. The soundtrack row then
    // stands 40 points higher, at 60 with its text at 70; otherwise it moves down to 20 and 30.
    const bool mail = GameEngine::isTellAFriendAvailable();
    if (mail) {
        TEView* row = makeView(kViewTellAFriend, 9, {w - 20, 20}, {300, 40});
        makeString(10, 16, 9, {w - 30, 30}, menuText("MainMenuTellAFriend"), row);
    }
    TEView* row = makeView(kViewSoundtrack, 9, {w - 20, mail ? 60.0f : 20.0f}, {300, 40});
    makeString(9, 16, 9, {w - 30, mail ? 70.0f : 30.0f}, menuText("MainMenuSoundtrack"), row);

    // Input opens while the texts still fade in.
    backButtonState_ = 3;
    unlock();
}

void MiniGameMainMenu::moreGamesUpdate() {
    if (nodeMoreGames_) nodeMoreGames_->update();
}

void MiniGameMainMenu::moreGamesRender() {
    if (nodeMoreGames_) nodeMoreGames_->render();
}

// The way out mirrors the way in: texts, picture and blur fade together under a new lock, and the
// views and strings are taken away only when the blur is done.
void MiniGameMainMenu::moreGamesHide() {
    lock();
    backButtonState_ = 0;
    if (TileStringEngine* engineStrings = strings())
        for (int ident = kStringFirstMoreGames; ident <= kStringLastMoreGames; ++ident)
            if (TEString* s = engineStrings->stringWithIdent(ident)) s->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
    if (auto* picture = dynamic_cast<TERenderMesh*>(nodeMoreGames_.get())) picture->alphaTo(0, 1, 0, kFade);
    blur_.start(1, 0, kFade, blur_.value, {0, 0, 0}, this, selector(&MiniGameMainMenu::moreGamesHideFadeDidStop));
}

// Takes the page down once it is invisible. Render mode, back button and lock are restored before
// the root list is requested, so the list does not start under this page's lock.
void MiniGameMainMenu::moreGamesHideFadeDidStop() {
    moreGamesUnload();
    if (TileStringEngine* engineStrings = strings())
        for (int ident = kStringFirstMoreGames; ident <= kStringLastMoreGames; ++ident)
            engineStrings->releaseString(ident);
    if (GameEngine* engine = GameEngine::instance())
        for (int ident = kViewFirstGame; ident <= kViewTellAFriend; ++ident) engine->removeViewWithIdent(ident);
    backButtonState_ = 0;
    removeBackButton();
    if (GameEngine_Menu* menu = flow()) menu->setRenderMode(1);
    unlock();
    mainMenuShowRoot();
}

// Can be called at any time, also twice: the root is moved out of the member first, so a second
// call finds nothing. The local reference keeps the tree alive until unload() has returned.
void MiniGameMainMenu::moreGamesUnload() {
    nodeMoreGames_ = nullptr;
    if (Ref<TERenderNode> root = std::move(nodeMoreGamesRoot_)) root->unload();
}

void MiniGameMainMenu::soundtrack() {
    if (GameEngine_Menu* menu = flow()) menu->launchiTunes(storeSettings().soundtrackAlbumId, 2);
}

// Both ways end in tellAFriendDidStop: the offline alert reaches it through
// tellAFriendAlertDidStop, the engine calls it directly. The stop count therefore also rises after
// the alert and does not mean that a mail was sent.
void MiniGameMainMenu::tellAFriend() {
    if (!Reachability::isInternetReachable()) {
        GameEngine_Menu* menu = flow();
        AlertView* alert = menu ? menu->interfaceAlertView() : nullptr;
        if (alert)
            alert->showWithType(0, menuText("AlertNoInternetConnection"), this,
                                selector(&MiniGameMainMenu::tellAFriendAlertDidStop), nullptr, nullptr);
        return;
    }
    if (GameEngine* engine = GameEngine::instance())
        engine->tellAFriendDidStopTarget(this, selector(&MiniGameMainMenu::tellAFriendDidStop));
}
