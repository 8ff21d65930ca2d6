/*
 * Runs the main menu over a street scene whose meshes it takes out of the tree and draws itself,
 * so that the option texts can lie on the road between them. animationState_ decides what is drawn
 * and leads from the flag page or the headphones notice through the title and a camera ride to the
 * menu, with delayed calls, fades and camera moves starting the next step. A list of options
 * slides in, a touch is projected onto the road to find the option under it, and the list slides
 * out before the choice is carried out. List changes hold units of the engine's input lock,
 * counted in lockUnits_, so a cancelled step must have its unit given back as well.
 */
#include "minigames/MiniGameMainMenu.h"

#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/GL.h"
#include "platform/Clock.h"
#include "platform/Url.h"
#include "render/Matrix.h"
#include "render/Renderer.h"
#include "render/TECamera.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEScene.h"
#include "scene/TESceneLocalization.h"

// The index is the option number: allocOption takes its text key here and uses kStringFirstOption
// + index as the string's ident, and menuViewTouchUpInside turns that ident back into the number.
// The order must therefore agree with the kOption constants.
const std::array<const char*, MiniGameMainMenu::kOptionCount> MiniGameMainMenu::kOptionKeys = {
    "MainMenuNew",     "MainMenuLoad", "MainMenuContinue",  "MainMenuExtras",   "MainMenuPreviously",
    "MainMenuCredits", "MainMenuBack", "MainMenuMoreGames", "MainMenuLanguage", "MainMenuTutorial"};

namespace {

constexpr tagGLColor kWhite{255, 255, 255, 255};
constexpr tagGLColor kLit{255, 203, 41, 255};
// Alpha of an option that is not lit. The slide-in ends on it and the highlight code returns to
// it, so an option looks the same before and after a touch.
constexpr float kAlphaRest = 0.4f;

// Null when there is no flow controller. Callers test it each time and, in the intro, run the next
// step directly so that the sequence does not stall.
GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
TileStringEngine* strings() {
    Renderer* renderer = Renderer::shared();
    return renderer ? renderer->tileStringEngine() : nullptr;
}
float screenW() { return GameEngine::screenWidth(); }
float screenH() { return GameEngine::screenHeight(); }

// A text missing from the table (the table's own "---") is no text.
std::string menuText(const char* key) {
    GameEngine_Menu* menu = flow();
    std::string text = menu ? menu->localizedMenuString(key).value_or(std::string()) : std::string();
    // An option whose text comes back empty still occupies its slot, but stringContainsLocation
    // refuses empty strings, so it cannot be lit or chosen.
    return text == TESceneLocalization::kMissingText ? std::string() : text;
}

void setVariable(const char* name, int value) {
    if (GameEngine_Menu* menu = flow()) menu->setVariable(name, value);
}
int variable(const std::string& name) {
    GameEngine_Menu* menu = flow();
    return menu ? menu->variableValueInteger(name) : 0;
}
void refreshSceneVariables() {
    if (GameEngine_Menu* menu = flow())
        if (TEScene* scene = menu->scene()) scene->refreshFromVariables();
}
void setRenderingMainMenuString(bool on) {
    if (GameEngine_Menu* menu = flow()) menu->setRenderingMainMenuString(on);
}
void playSound(int ident) {
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* sound = engine->soundEngine()) sound->startSoundIdent(ident);
}

// The mesh child `name` of `root`, taken out of the tree.
Ref<TERenderMesh> takeMesh(TERenderNode* root, const char* name) {
    if (!root) return nullptr;
    // The reference is taken before removeChild, so the mesh outlives its removal from the tree. A
    // node of that name which is not a TERenderMesh gives null and stays where it is.
    Ref<TERenderMesh> mesh(dynamic_cast<TERenderMesh*>(root->firstChildNamed(name)));
    if (mesh) root->removeChild(mesh.get());
    return mesh;
}

// Size, depth code (following `reference`) and depth ratio of `from`.
void takeLayerPlacement(TERenderNode* node, const TEAnchor* from, TEAnchor* reference) {
    if (!node || !from) return;
    TEAnchor* anchor = node->ensureAnchor();
    anchor->setSize(from->size());
    anchor->setDepth(from->depth(), reference);
    anchor->setDepthRatio(from->depthRatio());
}

void releaseMesh(Ref<TERenderMesh>& mesh) {
    // The reference moves into a local first, which keeps the mesh alive until its own unload has
    // returned.
    if (Ref<TERenderMesh> m = std::move(mesh)) m->unload();
}
void releaseScene(Ref<TEScene>& scene) {
    if (Ref<TEScene> s = std::move(scene)) s->unload();
}

// Column-major 4x4 times (x, y, z, 1).
void transformPoint(const float m[16], const float in[4], float out[4]) {
    // Row r reads elements r, 4 + r, 8 + r and 12 + r, the layout in which GL hands its matrices
    // back. With an identity matrix whose m[12] is 5, x = 3 and w = 1 give 3 + 5 = 8.
    for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

}  // namespace

// ---------------------------------------------------------------- construction

MiniGameMainMenu::MiniGameMainMenu() {
    // 1. Layout and camera. The slots' 320 is the layout's own, not the screen height.
    menuStringMoveLength_ = screenW();
    // Slot 0 lies at y 285 and each further slot 40 lower, so slot 4 lies at 125. These are points
    // on the plane of the road, seen through the tilted camera, not places on the screen.
    for (int i = 0; i < kSlotCount; ++i) mainmenuOption_[static_cast<size_t>(i)] = {25, 320 - (35 + 40.0f * i)};
    refreshRenderMatrix();

    // 2. The notice.
    if (introPending_) {
        const double start = Clock::absoluteTime();
        nodeScreenHeadphonesRoot_ = loadNodeArchive("ScreenHeadphones");
        if (nodeScreenHeadphonesRoot_) {
            nodeScreenHeadphonesRoot_->start();
            nodeScreenHeadphones_ = Ref<TERenderNode>(nodeScreenHeadphonesRoot_->firstChildMeshNamed("Headphones"));
        }
        std::fprintf(stderr, "%s = %f\n", "load ScreenHeadphones", (Clock::absoluteTime() - start) * 1000.0);
        if (TileStringEngine* engine = strings())
            if (TEString* s = engine->allocString(kStringHeadphones, "Helvetica", 18, 400, 3)) {
                s->setRenderShadow(false);
                s->setRenderOutline(false);
                s->setAnchor(2);
                s->setPosition({screenW() / 2, screenH() - 40});
                s->setString(menuText("MainMenuHeadphones"));
                // Hidden for now because the flag page may come first; headphonesInit shows it
                // when the notice is due.
                s->setHidden(true);
            }
    }

    // 3. The street scene is the menu's own: no pan, direct touches, no back button.
    GameEngine_Menu* menu = flow();
    TEScene* scene = menu ? menu->scene() : nullptr;
    // The street root belongs to the scene: unload clears this member without unloading the node,
    // unlike the meshes taken out below.
    rootNodeStreet_ = scene ? scene->rootNode() : nullptr;
    if (scene) {
        scene->setNoMove(true);
        scene->setDirectInteraction(true);
        scene->setNoBackButton(true);
        scene->setForcePullMenu(false);
        scene->translateTo({0, 0});
    }
    TEAnchor* streetAnchor = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr;

    // 4. The scroll scene's layers follow the street's camera. Without an
    // intro it is read only for "CityFront", so the street looks the same.
    Ref<TEScene> scroll = TEScene::sceneNamed("MainMenuScroll");
    TERenderNode* scrollRoot = scroll ? scroll->rootNode() : nullptr;
    TERenderNode* cityFront = scrollRoot ? scrollRoot->firstChildNamed("CityFront") : nullptr;
    Ref<TEAnchor> cityFrontAnchor(cityFront ? cityFront->anchor() : nullptr);
    if (introPending_ && scrollRoot) {
        // Depths are kept as they are but now count relative to the street's anchor. Layers
        // without a depth code are left alone.
        for (const Ref<TERenderNode>& child : scrollRoot->childs())
            if (TEAnchor* a = child->anchor(); a && a->depth() != TEAnchor::kDepthNone)
                a->setDepth(a->depth(), streetAnchor);
        scrollScene_ = scroll;
    }

    // 5. Every layer of the street takes "CityFront"'s placement.
    if (rootNodeStreet_ && cityFrontAnchor)
        for (const Ref<TERenderNode>& child : rootNodeStreet_->childs())
            takeLayerPlacement(child.get(), cityFrontAnchor.get(), streetAnchor);

    // 6. The seven street meshes are drawn by the menu, not by the scene.
    nodeStreet_ = takeMesh(rootNodeStreet_, "Street");
    // These lookups must follow step 5. A mesh taken out of the tree is no longer among the root's
    // children, so the placement loop would pass it by.
    nodeStreetlightLight_ = takeMesh(rootNodeStreet_, "StreetlightLight");
    nodeStreetlightShadow_ = takeMesh(rootNodeStreet_, "StreetlightShadow");
    nodeStreetlight_ = takeMesh(rootNodeStreet_, "Streetlight");
    nodeVarerShadow_ = takeMesh(rootNodeStreet_, "VarerShadow");
    nodeVarerBody_ = takeMesh(rootNodeStreet_, "VarerBody");
    nodeCar_ = takeMesh(rootNodeStreet_, "Car");
    if (nodeStreet_ && nodeStreet_->currentMesh()) nodeStreet_->currentMesh()->setOpaque(true);

    // 7. The rain.
    if (Ref<TEScene> rain = TEScene::sceneNamed("MainMenuRain")) {
        TERenderNode* rainRoot = rain->rootNode();
        if (rainRoot && cityFrontAnchor)
            for (const Ref<TERenderNode>& child : rainRoot->childs())
                takeLayerPlacement(child.get(), cityFrontAnchor.get(), streetAnchor);
        // Placed first and taken out second, as with the street. The rest of the rain scene is
        // then unloaded while these two meshes live on through the menu's references.
        nodeRainGround_ = takeMesh(rainRoot, "RainGround");
        nodeRainFalling_ = takeMesh(rainRoot, "RainFalling");
        rain->unload();
    }
    // Not earlier: the street's and the rain's layers were both placed from the anchor of a node
    // in this scene.
    if (!scrollScene_ && scroll) scroll->unload();

    // 8. The title.
    if (introPending_) titleScene_ = TEScene::sceneNamed("MainMenuTitle");

    // 9. The lists and sub-screens at rest.
    meshBatch_ = makeRef<TEMeshBatch>();

    // 10. Rain hidden until the ride ends; the car drives.
    if (nodeRainGround_) nodeRainGround_->setAlphaFloat(0);
    if (nodeRainFalling_) nodeRainFalling_->setAlphaFloat(0);
    // Stays 0 through the intro; animationDidStop and configureAnimationBottom set it to 1 when
    // the street comes to rest.
    setVariable("mainmenusound", 0);
    setVariable("mainmenuclouds", 1);
    if (TERenderNode* root = rootNodeScroll()) root->refresh();
    startCarAnimation();

    // 11. The flag page only while the player has not chosen among several languages.
    introSkippable_ = false;
    // The flag page is the starting assumption. With a single language, or with settings already
    // loaded, the notice takes its place, and animationStart later branches on the state left
    // here.
    animationState_ = kStateLanguage;
    GameEngine_Localization* localization = GameEngine_Localization::instance();
    if (localization && (localization->localizations().size() == 1 || localization->areSettingsLoaded())) {
        animationState_ = kStateHeadphones;
        headphonesInit();
    }

    // 12. A game just finished: no intro, Varer has vanished.
    const int credits = variable(GameEngine_Menu::variablePlayCredits());
    // The value 1 asks for the credits and drops the intro; animationStart changes it to 2 when it
    // starts them, so they do not roll again for the same ending. Both 1 and 2 leave Varer
    // vanished, 0 leaves him in the street.
    if (credits == 1) introPending_ = false;
    setVariable("mainmenulouisvanished", credits > 0 ? 1 : 0);
    // Refreshed after the variable above is written, so that the animations are chosen with its
    // new value in place.
    if (nodeVarerShadow_) nodeVarerShadow_->refreshAnim(false);
    if (nodeVarerBody_) nodeVarerBody_->refreshAnim(false);

    // 13. Without intro the street is at rest at once.
    if (!introPending_) {
        // Needed although there is no intro: step 2 ran before step 12 could clear introPending_,
        // so the notice may already be loaded.
        headphonesUnload();
        configureAnimationBottom();
    }

    // 14.
    setVariable("mainmenudebug", 0);
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* sound = engine->soundEngine()) sound->resetAllCurrentTime();
    if (scene) scene->preloadSounds(true);
    // Set last, since unload does nothing until it is true.
    loaded_ = true;
}

MiniGameMainMenu::~MiniGameMainMenu() { unload(); }

void MiniGameMainMenu::unload() {
    // Makes a second call harmless: the destructor runs unload too, and by then the owner may
    // already have done so.
    if (!loaded_) return;
    loaded_ = false;
    headphonesUnload();
    removeMenu();
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewLanguageBlocker);
        for (int k = 0; k < kFlagCount; ++k) engine->removeViewWithIdent(kViewFirstFlag + k);
    }
    menuLanguageActive_ = false;
    // The back button is borrowed from the interface menu, so it is handed back while
    // backButtonState_ and the load menu can still tell that it was added.
    if (backButtonState_ != 0 || loadMenuActive()) removeBackButton();
    backButtonState_ = 0;
    removeLoadMenu();
    for (Ref<TERenderMesh>* art : {&nodeSlotShotFrame_, &nodeSlotShotEmpty_, &nodeSlotHighlight_, &nodeIconTimer_})
        *art = nullptr;
    // The roll and the more-games page end without bringing a list back.
    TileStringEngine* engineStrings = strings();
    if (creditsRunning_ && engineStrings) engineStrings->releaseString(kStringCredits);
    creditsRunning_ = false;
    creditsVisible_ = false;
    textureCreditsMask_ = nullptr;
    moreGamesUnload();
    if (GameEngine* engine = GameEngine::instance(); engine && engine->viewWithIdent(kViewFirstGame)) {
        // These views and strings are looked for separately because the page may still have them
        // up at this point; the first game's view serves as the sign that it does.
        for (int ident = kViewFirstGame; ident <= kViewTellAFriend; ++ident) engine->removeViewWithIdent(ident);
        if (engineStrings)
            for (int ident = kStringFirstMoreGames; ident <= kStringLastMoreGames; ++ident)
                engineStrings->releaseString(ident);
    }
    fullscreenSlotRunning_ = false;
    setRenderingMainMenuString(false);
    // Delayed calls are cancelled before the units go back and the meshes are released, so that no
    // pending step of the intro or of a list reaches an emptied menu.
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    // Nothing of the menu runs any more: every unit it still holds goes back.
    while (lockUnits_ > 0) unlock();
    fadeUnits_ = 0;
    menuTouch_ = nullptr;
    rootNodeStreet_ = nullptr;
    releaseScene(scrollScene_);
    releaseScene(titleScene_);
    for (Ref<TERenderMesh>* mesh : {&nodeStreet_, &nodeStreetlightLight_, &nodeStreetlightShadow_, &nodeStreetlight_,
                                    &nodeVarerShadow_, &nodeVarerBody_, &nodeCar_, &nodeRainGround_, &nodeRainFalling_})
        releaseMesh(*mesh);
    meshBatch_ = nullptr;
}

void MiniGameMainMenu::sceneWillHide() {
    // hideMenuSelectedDidStop reads this flag: a string's fade is not one of the delayed calls
    // cancelled here, and if it still ends, the choice must not be carried out on a scene that is
    // leaving.
    hidden_ = true;
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    giveBackCancelledUnits();
}

// ---------------------------------------------------------------- input lock

void MiniGameMainMenu::lock() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    // Input is open at exactly 0, and each unit lowers the count by one. Two steps that overlap
    // bring it to -2, and touches are accepted again after both have given their unit back.
    engine->setUserInteraction(engine->userInteraction() - 1);
    ++lockUnits_;
}

void MiniGameMainMenu::unlock() {
    GameEngine* engine = GameEngine::instance();
    // A unit given back early (its step was cancelled) is not given twice.
    if (!engine || lockUnits_ <= 0) return;
    // The engine's count is shared with other users of the lock, so it is raised by one rather
    // than set to 0; lockUnits_ tells how much of it is ours.
    engine->setUserInteraction(engine->userInteraction() + 1);
    --lockUnits_;
}

void MiniGameMainMenu::addBackButton() {
    // The button belongs to the interface menu, which only lends it. Without that menu nothing is
    // added.
    if (InterfaceMenu* lender = InterfaceObjects::shared().menu.get()) lender->addBackButton();
}

void MiniGameMainMenu::removeBackButton() {
    if (InterfaceMenu* lender = InterfaceObjects::shared().menu.get()) lender->removeBackButton();
}

// Meant to follow a cancel of the delayed calls, as in sceneWillHide and doubleTap. With three
// units held and one waiting on a fade, two go back and the last stays until that fade ends.
void MiniGameMainMenu::giveBackCancelledUnits() {
    // Every unit but those that wait on the flow controller's fade was to be
    // given back by a delayed call of ours, or by a fade of one of our
    // strings, whose step no longer goes on once the scene hides.
    while (lockUnits_ > fadeUnits_) unlock();
}

// ---------------------------------------------------------------- camera

void MiniGameMainMenu::refreshRenderMatrix() {
    GameEngine* engine = GameEngine::instance();
    Renderer* renderer = Renderer::shared();
    const float w = screenW(), h = screenH();
    auto camera = makeRef<TECamera>();
    camera->perspectiveWithFov(54.432224f, 2.0f / 3.0f, 0.1f, 2000, false);
    // Eye and target share the screen's middle in x and y, so the camera looks straight at the
    // plane z = 0, where the texts lie. The slant comes from the three small rotations below.
    const SVector eye{w / 2, h / 2, 207}, target{w / 2, h / 2, 0}, up{0, 1, 0};
    camera->lookAtWithEye(&eye, &target, &up);

    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    camera->glMultProjMatrix();
    // Turns the picture a quarter for landscape. The hit test swaps x and y to match, so the two
    // must change together.
    gl::Rotatef(-90, 0, 0, 1);
    if (renderer) renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();

    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    camera->glMultViewMatrix();
    // The tilt that lays the text slanted on the street.
    gl::Rotatef(-4, 1, 0, 0);
    gl::Rotatef(1.5f, 0, 1, 0);
    gl::Rotatef(-2, 0, 0, 1);

    // The finished matrices are read back because they are used twice: renderStreet loads them to
    // draw the texts, and the hit test unprojects touches through them. Sharing them keeps a touch
    // aligned with the text seen. This needs a current GL context.
    gl::GetFloatv(GL_PROJECTION_MATRIX, projmatrix_.data());
    gl::GetFloatv(GL_MODELVIEW_MATRIX, mvmatrix_.data());
    gl::GetIntegerv(GL_VIEWPORT, viewport_.data());
    // The matrices above are for the texts alone; everything else is drawn in the flat projection,
    // so it is put back before returning.
    if (renderer) renderer->loadOrthoProjection();
    // Remembered so that update can rebuild the matrices when the device turns, and leave them
    // alone otherwise.
    matrixLandscapeLeft_ = engine && engine->isOrientationLandscapeLeft();
}

// Turns a point of the view into the point of the plane z = 0 seen under it, or nothing when there
// is none. Option positions are given on that plane, so a raw touch point must pass through here
// before it is compared with them.
std::optional<CGPoint> MiniGameMainMenu::locationViewHitTest(CGPoint p) const {
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->isOrientationLandscapeLeft()) p = {screenW() - p.x, screenH() - p.y};
    // A surfaceless context reads back an empty viewport: nothing lies under any point.
    if (viewport_[2] <= 0 || viewport_[3] <= 0) return std::nullopt;
    // Undoes the quarter turn: the view's y becomes the window's x, and its x counts down from the
    // viewport's height. In a viewport 480 high, the point (100, 50) becomes (50, 380).
    const float winx = p.y, winy = static_cast<float>(viewport_[3]) - p.x;
    float nx, ny, nz, fx, fy, fz;
    // Window depths 0 and 1 give the points where the line of sight crosses the near and the far
    // plane; together they define the ray.
    if (!UnProjectPoint(winx, winy, 0, mvmatrix_.data(), projmatrix_.data(), viewport_.data(), &nx, &ny, &nz) ||
        !UnProjectPoint(winx, winy, 1, mvmatrix_.data(), projmatrix_.data(), viewport_.data(), &fx, &fy, &fz))
        return std::nullopt;
    // A ray parallel to the plane meets it nowhere.
    if (fz == nz) return std::nullopt;
    // Solves nz + t * (fz - nz) = 0. With nz = 200 and fz = -1800, t is -200 / -2000 = 0.1, so the
    // hit lies a tenth of the way from the near point to the far one.
    const float t = -nz / (fz - nz);
    const CGPoint q{nx + t * (fx - nx), ny + t * (fy - ny)};
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
    return q;
}

// The way back from locationViewHitTest: gives the view point at which a touch would hit the
// option with this key. Nothing is returned when the option is not in the present list, has no
// text, or cannot be projected.
std::optional<CGPoint> MiniGameMainMenu::optionLocation(const std::string& menuKey) const {
    for (const auto& [slot, ident] : menuStringDictionary_) {
        const int option = ident - kStringFirstOption;
        if (option < 0 || option >= kOptionCount || menuKey != kOptionKeys[static_cast<size_t>(option)]) continue;
        TEString* s = optionString(slot);
        if (!s || s->string().empty()) return std::nullopt;
        // The tested rectangle: twice the text's width rightward, the line height downward.
        const CGPoint at = s->getPosition();
        // Middle of the tested rectangle. Since it is twice as wide as the text, its middle is one
        // text width from the left edge: a text 80 wide at x 25 gives 105. In y it is half a line
        // below the top.
        const float object[4] = {at.x + s->actualStringSize().width, at.y - kMainMenuStringHeight / 2, 0, 1};
        float eye[4], clip[4];
        transformPoint(mvmatrix_.data(), object, eye);
        transformPoint(projmatrix_.data(), eye, clip);
        // The division by w that follows has no result at 0, and an empty viewport has no window
        // coordinates to offer.
        if (clip[3] == 0 || viewport_[2] <= 0 || viewport_[3] <= 0) return std::nullopt;
        const float winx =
            static_cast<float>(viewport_[0]) + (clip[0] / clip[3] + 1) * static_cast<float>(viewport_[2]) / 2;
        const float winy =
            static_cast<float>(viewport_[1]) + (clip[1] / clip[3] + 1) * static_cast<float>(viewport_[3]) / 2;
        // Inverse of the swap in locationViewHitTest: window (50, 380) in a viewport 480 high
        // gives (100, 50) again. The half turn for the other landscape is its own inverse, so the
        // same formula serves both ways.
        CGPoint p{static_cast<float>(viewport_[3]) - winy, winx};
        GameEngine* engine = GameEngine::instance();
        if (engine && engine->isOrientationLandscapeLeft()) p = {screenW() - p.x, screenH() - p.y};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        return p;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- frame

std::array<TERenderMesh*, 9> MiniGameMainMenu::streetMeshes() const {
    // Listed in drawing order, the road first. An entry is null when its scene had no such mesh or
    // after unload, so callers test each one.
    return {nodeStreet_.get(),     nodeStreetlightLight_.get(), nodeStreetlightShadow_.get(),
            nodeStreetlight_.get(), nodeRainGround_.get(),      nodeVarerShadow_.get(),
            nodeVarerBody_.get(),   nodeCar_.get(),             nodeRainFalling_.get()};
}

void MiniGameMainMenu::update() {
    forgetLiftedTouches({menuTouch_});
    const float dt = GameEngine::deltaTime();
    // Emptied once per frame, before the sub-screens below get their turn to update.
    if (meshBatch_) meshBatch_->reset();
    blur_.update(dt);
    saveSlotAlpha_.update(dt);
    // The text follows a turn of the device between the two landscapes.
    if (GameEngine* engine = GameEngine::instance();
        engine && engine->isOrientationLandscapeLeft() != matrixLandscapeLeft_)
        refreshRenderMatrix();
    // A held touch is tested again each frame at its present place, which is why touchesMoved
    // leaves the highlight alone. It comes after the matrix refresh, because the hit test depends
    // on those matrices.
    if (menuTouch_)
        if (GameEngine* engine = GameEngine::instance())
            refreshMenuHighlight(engine->locationInGLView(menuTouch_.get()), false);

    moreGamesUpdate();
    if (loadMenuActive()) updateLoadMenu();
    if (menuLanguageActive_) menuLanguageUpdate();
    updateCredits();

    GameEngine_Menu* menu = flow();
    // States are compared as numbers here, so a new state has to be placed on the right side of
    // kStateTitle: the meshes stand still in those before it.
    if (menu && menu->renderMode() == 1 && animationState_ >= kStateTitle) {
        for (TERenderMesh* mesh : streetMeshes())
            if (mesh) mesh->update();
        if (TERenderNode* root = rootNodeScroll()) root->update();
        if (TERenderNode* root = rootNodeTitle()) root->update();
    }
}

void MiniGameMainMenu::render() {
    GameEngine_Menu* menu = flow();
    if (menu && menu->renderMode() == 1) {
        if (animationState_ == kStateLanguage) {
            // The renderer's clear colour is black.
            gl::Clear(GL_COLOR_BUFFER_BIT);
        } else if (animationState_ == kStateHeadphones) {
            if (nodeScreenHeadphones_) nodeScreenHeadphones_->render();
        } else {
            renderStreet();
        }
    }
    // The sub-screens lie outside the render mode test above and come last, so they cover the
    // street.
    moreGamesRender();
    if (menuLanguageActive_) menuLanguageRender();
    if (loadMenuActive()) renderLoadMenu();
}

void MiniGameMainMenu::renderStreet() {
    GameEngine_Menu* menu = flow();
    TEAnchor* street = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr;
    // The street's anchor carries the camera's position. Pushes and pops must stay balanced on
    // every path through this method, including the one that interrupts them for the texts.
    if (street) street->push();
    if (animationState_ == kStateTitle || animationState_ == kStateRide)
        if (TERenderNode* root = rootNodeScroll()) root->render();
    if (animationState_ == kStateRide || animationState_ == kStateMenu) {
        if (nodeStreet_) nodeStreet_->render();
        // The option texts lie on the road, under the lamp, the rain, Varer and the car.
        if (animationState_ == kStateMenu && menu && menu->renderingMainMenuString()) {
            // The texts use their own projection and view, so the street's anchor is popped before
            // those matrices are loaded and pushed again once the flat projection is back. The
            // meshes drawn afterwards then line up with the road drawn before.
            if (street) street->pop();
            gl::MatrixMode(GL_PROJECTION);
            gl::LoadMatrixf(projmatrix_.data());
            gl::MatrixMode(GL_MODELVIEW);
            gl::LoadMatrixf(mvmatrix_.data());
            renderCredits();
            if (TileStringEngine* engine = strings()) engine->render();
            if (Renderer* renderer = Renderer::shared()) renderer->loadOrthoProjection();
            if (street) street->push();
        }
        for (TERenderMesh* mesh : {nodeStreetlightLight_.get(), nodeStreetlightShadow_.get(), nodeStreetlight_.get(),
                                   nodeRainGround_.get(), nodeVarerShadow_.get(), nodeVarerBody_.get(), nodeCar_.get(),
                                   nodeRainFalling_.get()})
            if (mesh) mesh->render();
    }
    if (street) street->pop();
    // Drawn after the pop, so the title stays fixed on the screen instead of following the
    // street's camera.
    if (animationState_ == kStateTitle)
        if (TERenderNode* root = rootNodeTitle()) root->render();
}

// ---------------------------------------------------------------- touches

void MiniGameMainMenu::viewTouchUpInside(TEView* view) {
    if (!view) return;
    // The ident's range decides the receiver. A flag is passed on with its full ident, while a
    // save slot is passed as its number counted from 1: kViewSlotBase + 2 means slot 2.
    const int ident = view->ident();
    if (ident >= kViewFirstFlag && ident < kViewFirstFlag + kFlagCount) menuLanguageHide(static_cast<unsigned>(ident));
    else if (ident > kViewSlotBase && ident <= kViewSlotBase + kSaveSlots) slotMenuSlotDidSelect(ident - kViewSlotBase);
    else if (ident >= kViewFirstGame && ident < kViewFirstGame + 3) {
        const StoreSettings& store = storeSettings();
        // The order matches the three game views, whose idents follow one another from
        // kViewFirstGame.
        const std::string* ids[3] = {&store.previousEpisodeId, &store.emberdriftId, &store.lumenId};
        if (GameEngine_Menu* menu = flow()) menu->launchiTunes(*ids[ident - kViewFirstGame], 1);
    } else if (ident == kViewSoundtrack) {
        soundtrack();
    } else if (ident == kViewTellAFriend && GameEngine::isTellAFriendAvailable()) {
        tellAFriend();
    }
}

void MiniGameMainMenu::loadMenuBack() {
    // The state tells which sub-screen lent itself the button: 1 the load list, 2 the languages, 3
    // the other games. kNone makes the screen close without a choice; at 0 the call does nothing.
    if (backButtonState_ == 1) {
        slotLoadIndex_ = kNone;
        hideLoadMenu();
    } else if (backButtonState_ == 2) {
        menuLanguageHide(kNone);
    } else if (backButtonState_ == 3) {
        moreGamesHide();
    }
}

void MiniGameMainMenu::touchesBegan(const TouchSet& touches, Event*) {
    forgetLiftedTouches({menuTouch_});
    GameEngine* engine = GameEngine::instance();
    // A touch is taken when the menu is at rest, input is open, no view is handling a selection
    // and no other finger is followed. Later fingers are ignored until the first one lifts.
    if (!engine || touches.empty() || engine->viewSelectionDetection() || engine->userInteraction() != 0 ||
        animationState_ != kStateMenu || menuTouch_)
        return;
    const Ref<Touch>& touch = touches.front();
    // The order matters: refreshMenuHighlight recognises the touch-down by menuTouch_ still being
    // null and then delays the sound. Setting the touch first would make each tap sound at once.
    refreshMenuHighlight(engine->locationInGLView(touch.get()), false);
    menuTouch_ = touch;
}

void MiniGameMainMenu::touchesMoved(const TouchSet& touches, Event*) {
    GameEngine* engine = GameEngine::instance();
    if (!menuTouch_ || !engine) return;
    for (const Ref<Touch>& t : touches)
        if (t == menuTouch_) {
            const CGPoint now = engine->locationInGLView(t.get());
            const CGPoint before = engine->previousLocationInGLView(t.get());
            // Movement is added up because several events can arrive within one frame; a plain
            // assignment would lose all but the last.
            creditsDrag_.x += now.x - before.x;
            creditsDrag_.y += now.y - before.y;
            return;
        }
}

void MiniGameMainMenu::touchesEnded(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    if (menuTouch_ && engine)
        for (const Ref<Touch>& t : touches)
            if (t == menuTouch_) {
                Ref<Touch> touch = std::move(menuTouch_);
                // Cleared before the last refresh. An option first hit at the release then takes
                // the delayed sound, which the trigger cancels in favour of its own, so one sound
                // is heard instead of two.
                menuTouch_ = nullptr;
                refreshMenuHighlight(engine->locationInGLView(touch.get()), true);
                break;
            }
    // A double tap counts when every finger on the screen lifts together and the present step may
    // be skipped. doubleTap clears the flag itself, so a second qualifying touch in the same event
    // has no effect.
    if (!introSkippable_ || !event || event->allTouches().size() != touches.size()) return;
    for (const Ref<Touch>& t : touches)
        if (t && t->tapCount() == 2) doubleTap();
}

void MiniGameMainMenu::touchesCancelled(const TouchSet& touches, Event*) {
    if (!menuTouch_) return;
    for (const Ref<Touch>& t : touches)
        if (t == menuTouch_) {
            // The system took the touch away, so the option goes dark without being chosen.
            menuTouch_ = nullptr;
            resetMenuHighlight();
            return;
        }
}

// ---------------------------------------------------------------- intro

void MiniGameMainMenu::animationStart() {
    // Runs at the opening and again from headphonesHideFadeOutDidStop, when the state has become
    // the title. Each branch starts one stretch of the intro and returns; the step that ends that
    // stretch goes on from there.
    GameEngine* engine = GameEngine::instance();
    if (!introPending_) {
        headphonesUnload();
        if (variable(GameEngine_Menu::variablePlayCredits()) == 1) {
            // Moved from 1 to 2 before the roll starts, so the request is used up. The street is
            // brought to rest without its root list, since the credits take the list's place.
            setVariable(GameEngine_Menu::variablePlayCredits().c_str(), 2);
            animationDidStop(false);
            startCredits();
        } else {
            setRenderingMainMenuString(true);
            animationDidStop(true);
        }
    } else if (animationState_ == kStateTitle) {
        // Cleared as soon as the title shows, so that any later call takes the first branch and
        // goes to the menu without playing the intro again.
        introPending_ = false;
        introSkippable_ = true;
        setRenderingMainMenuString(true);
        if (engine) engine->performTarget(this, selector(&MiniGameMainMenu::animationTitleDidStop), 5.0f);
    } else if (animationState_ == kStateHeadphones) {
        headphonesShow(false);
    } else {
        animationState_ = kStateLanguage;
        introSkippable_ = false;
        menuLanguageShow();
    }
}

void MiniGameMainMenu::headphonesInit() {
    setRenderingMainMenuString(false);
    if (TileStringEngine* engine = strings())
        if (TEString* s = engine->stringWithIdent(kStringHeadphones)) s->setHidden(false);
}

void MiniGameMainMenu::headphonesShow(bool fade) {
    animationState_ = kStateHeadphones;
    headphonesInit();
    GameEngine_Menu* menu = flow();
    // With a fade, the notice's six seconds start when the picture is fully visible; without one
    // they start at once.
    if (fade && menu)
        menu->startFadeOut(this, selector(&MiniGameMainMenu::headphonesShowFadeOutDidStop), 1.0f);
    else
        headphonesShowFadeOutDidStop();
}

void MiniGameMainMenu::headphonesShowFadeOutDidStop() {
    // From here until headphonesHide begins, a double tap may cut the wait short.
    introSkippable_ = true;
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameMainMenu::headphonesHide), 6.0f);
}

void MiniGameMainMenu::headphonesHide() {
    // Cleared before the fade starts, so that a double tap during it cannot start the same fade a
    // second time.
    introSkippable_ = false;
    if (GameEngine_Menu* menu = flow())
        menu->startFadeIn(this, selector(&MiniGameMainMenu::headphonesHideFadeInDidStop), 0.5f);
    else
        headphonesHideFadeInDidStop();
}

void MiniGameMainMenu::headphonesHideFadeInDidStop() {
    headphonesUnload();
    // The state changes between the two fades, while the picture is covered, so the switch from
    // notice to title is not seen.
    animationState_ = kStateTitle;
    if (GameEngine_Menu* menu = flow())
        menu->startFadeOut(this, selector(&MiniGameMainMenu::headphonesHideFadeOutDidStop), 0.5f);
    else
        headphonesHideFadeOutDidStop();
}

void MiniGameMainMenu::headphonesHideFadeOutDidStop() { animationStart(); }

void MiniGameMainMenu::headphonesUnload() {
    if (TileStringEngine* engine = strings()) engine->releaseString(kStringHeadphones);
    // This node lies inside the tree unloaded next, so its reference is dropped first. The method
    // is called from several places and may find the notice already gone.
    nodeScreenHeadphones_ = nullptr;
    if (Ref<TERenderNode> root = std::move(nodeScreenHeadphonesRoot_)) root->unload();
}

// Starts the ride, which has three legs and takes 40 seconds in all. With a screen 320 high and a
// street of 2000, the camera goes from 0 to 320 in 5 s, to 1680 in 30 s and to 2000 in 5 s.
// Without a scene the legs call one another directly and the menu still appears.
void MiniGameMainMenu::animationTitleDidStop() {
    animationState_ = kStateRide;
    rideRunning_ = true;
    if (TEScene* scene = flow() ? flow()->scene() : nullptr)
        scene->moveTo({0, screenH()}, 2, 5.0f, this, selector(&MiniGameMainMenu::animationScrollEaseInDidStop));
    else
        animationScrollEaseInDidStop();
}

void MiniGameMainMenu::animationScrollEaseInDidStop() {
    // A double tap clears the flag, so the end of a move that is still reported stops here.
    // Without this test the ride would go on, or show the list a second time.
    if (!rideRunning_) return;
    const TEAnchor* street = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr;
    const float h = street ? street->size().height : 0;
    if (TEScene* scene = flow() ? flow()->scene() : nullptr)
        scene->moveTo({0, h - screenH()}, 1, 30.0f, this, selector(&MiniGameMainMenu::animationScrollLinearDidStop));
    else
        animationScrollLinearDidStop();
}

void MiniGameMainMenu::animationScrollLinearDidStop() {
    if (!rideRunning_) return;
    const TEAnchor* street = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr;
    const float h = street ? street->size().height : 0;
    if (TEScene* scene = flow() ? flow()->scene() : nullptr)
        scene->moveTo({0, h}, 3, 5.0f, this, selector(&MiniGameMainMenu::animationScrollEaseOutDidStop));
    else
        animationScrollEaseOutDidStop();
}

void MiniGameMainMenu::animationScrollEaseOutDidStop() {
    if (!rideRunning_) return;
    // Cleared before the menu opens, so a repeated report of this last leg is ignored.
    rideRunning_ = false;
    animationDidStop(true);
}

// Common end of the ride, of the skipped intro and of a start without intro. `showRoot` is false
// when something else, here the credits, takes the screen before the first list.
void MiniGameMainMenu::animationDidStop(bool showRoot) {
    introSkippable_ = false;
    animationState_ = kStateMenu;
    releaseScene(scrollScene_);
    releaseScene(titleScene_);
    // Rain that is already at full alpha is left as it is: after configureAnimationBottom there is
    // nothing to fade in, while after the ride it starts from 0.
    if (nodeRainFalling_ && nodeRainFalling_->alphaFloat() != 1) nodeRainFalling_->alphaTo(1, 1, 0, 2.0f);
    if (nodeRainGround_ && nodeRainGround_->alphaFloat() != 1) nodeRainGround_->alphaTo(1, 1, 1.0f, 2.0f);
    setVariable("mainmenusound", 1);
    // The variables have just changed, and the scene takes them over when it is refreshed.
    refreshSceneVariables();
    startCarAnimation();
    if (showRoot) mainMenuShowRoot();
}

// Puts the street at once into the state the ride ends in, with full rain and the camera at the
// street's height. It shows no list; the caller does that through animationDidStop.
void MiniGameMainMenu::configureAnimationBottom() {
    releaseScene(scrollScene_);
    releaseScene(titleScene_);
    if (nodeRainGround_) nodeRainGround_->setAlphaFloat(1);
    if (nodeRainFalling_) nodeRainFalling_->setAlphaFloat(1);
    const TEAnchor* street = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr;
    if (TEScene* scene = flow() ? flow()->scene() : nullptr)
        scene->translateTo({0, street ? street->size().height : 0});
    startCarAnimation();
    setVariable("mainmenusound", 1);
    refreshSceneVariables();
    animationState_ = kStateMenu;
}

void MiniGameMainMenu::doubleTap() {
    if (!introSkippable_) return;
    GameEngine* engine = GameEngine::instance();
    if (animationState_ == kStateHeadphones) {
        introSkippable_ = false;
        // The pending headphonesHide is cancelled before it is called directly below; otherwise it
        // would run again later, in the middle of the title.
        if (engine) engine->cancelPreviousPerformRequestsWithTarget(this);
        giveBackCancelledUnits();
        headphonesHide();
    } else if (animationState_ == kStateTitle || animationState_ == kStateRide) {
        introSkippable_ = false;
        // Setting the camera where it is stops its move; the ride hears nothing more.
        rideRunning_ = false;
        if (TEAnchor* street = rootNodeStreet_ ? rootNodeStreet_->anchor() : nullptr)
            street->setPosition(street->position());
        // Also drops the title's five-second wait, which would otherwise start the ride after it
        // was skipped.
        if (engine) engine->cancelPreviousPerformRequestsWithTarget(this);
        giveBackCancelledUnits();
        if (GameEngine_Menu* menu = flow())
            menu->startFadeIn(this, selector(&MiniGameMainMenu::skipFadeInDidStop), 0.5f);
        else
            skipFadeInDidStop();
    }
}

void MiniGameMainMenu::skipFadeInDidStop() {
    // Done while the fade covers the picture, so the jump of the camera to the end of the street
    // is not seen.
    configureAnimationBottom();
    if (GameEngine_Menu* menu = flow())
        menu->startFadeOut(this, selector(&MiniGameMainMenu::skipFadeOutDidStop), 0.5f);
    else
        skipFadeOutDidStop();
}

void MiniGameMainMenu::skipFadeOutDidStop() { animationDidStop(true); }

void MiniGameMainMenu::startCarAnimation() {
    // The variable is written before the refresh, so that the car's animation is picked with the
    // new value.
    setVariable("mainmenucar", 1);
    if (nodeCar_) nodeCar_->refreshAnim(false);
}

void MiniGameMainMenu::refreshLocalization() {
    // The notice is the one text made once and kept. Option texts are read from the table each
    // time a list is built, so they need nothing here.
    if (TileStringEngine* engine = strings())
        if (TEString* s = engine->stringWithIdent(kStringHeadphones)) s->setString(menuText("MainMenuHeadphones"));
}

// ---------------------------------------------------------------- option lists

TEString* MiniGameMainMenu::optionString(int slot) const {
    auto it = menuStringDictionary_.find(slot);
    TileStringEngine* engine = strings();
    // Null for an empty slot, for a string that has been released and without a renderer; callers
    // treat these alike.
    return it != menuStringDictionary_.end() && engine ? engine->stringWithIdent(it->second) : nullptr;
}

std::array<int, MiniGameMainMenu::kSlotCount> MiniGameMainMenu::shownOptions() const {
    std::array<int, kSlotCount> options;
    // Empty slots stay at -1, so a position in the result is the slot itself and not a count of
    // the options shown.
    options.fill(-1);
    for (const auto& [slot, ident] : menuStringDictionary_)
        if (slot >= 0 && slot < kSlotCount) options[static_cast<size_t>(slot)] = ident - kStringFirstOption;
    return options;
}

bool MiniGameMainMenu::menuInputOpen() const {
    GameEngine* engine = GameEngine::instance();
    // menuShown_ is true from the end of the slide-in to the start of the slide-out, so a list
    // still in motion does not count as open.
    return menuShown_ && !menuStringDictionary_.empty() && animationState_ == kStateMenu && engine &&
           engine->userInteraction() == 0;
}

void MiniGameMainMenu::showMenuOption(int option1, int option2, int option3, int option4, int option5) {
    // This unit spans the whole slide-in and is given back by showMenuDidStop.
    lock();
    removeMenu();
    // Must follow removeMenu, which switches the drawing of the texts off.
    setRenderingMainMenuString(true);
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewProbe);
        // One hidden, untextured view serves as a measuring rectangle: stringContainsLocation lays
        // it over each text in turn. It is disabled so that it takes no touches itself.
        if (TEView* probe = engine->allocViewWithIdent(kViewProbe)) {
            probe->setAnchor(6);
            probe->setPosition({0, 0});
            probe->setSize({kMainMenuStringWidth, kMainMenuStringHeight});
            probe->setScale({2, 1});
            probe->setNoTexture(true);
            probe->setRollover(false);
            probe->setEnabled(false);
            probe->setHidden(true);
        }
    }
    const int options[kSlotCount] = {option1, option2, option3, option4, option5};
    for (int i = 0; i < kSlotCount; ++i) allocOption(options[i], i);
    const float n = static_cast<float>(menuStringDictionary_.size());
    // Equals the moment the last text arrives, since allocOption starts each one a little after
    // the one before. Five options take 1.2 + 0.2 * 4 = 2.0 s the first time and 0.6 + 0.1 * 4 =
    // 1.0 s afterwards.
    const float delay = firstMenu_ ? 1.2f + 0.2f * (n - 1) : 0.6f + 0.1f * (n - 1);
    // Cleared after both the options and the delay have read it, so that they use the same timing.
    firstMenu_ = false;
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameMainMenu::showMenuDidStop), delay);
    else
        showMenuDidStop();
}

// Makes the text of one option and slides it in from the right. An option of -1 leaves the slot
// empty, and the others keep their places.
void MiniGameMainMenu::allocOption(int option, int index) {
    if (option < 0 || option >= kOptionCount || index < 0 || index >= kSlotCount) return;
    TileStringEngine* engine = strings();
    const int ident = kStringFirstOption + option;
    TEString* s = engine ? engine->allocString(ident, "HelveticaNeue", 22, kMainMenuStringWidth, 1) : nullptr;
    // All 32 strings in use: the slot stays empty.
    if (!s) return;
    s->setPerspective(true);
    s->setRenderOutline(false);
    s->setRenderShadow(false);
    s->setAnchor(6);
    s->setScale({2, 1});
    s->setColor(kWhite);
    s->setString(menuText(kOptionKeys[static_cast<size_t>(option)]));
    // Counts the options already made, not the slot, so an empty slot causes no pause. If slot 2
    // is empty, the option in slot 3 is the third made and starts after 0.4 s the first time, 0.2
    // s later on.
    const float k = static_cast<float>(menuStringDictionary_.size());
    const float delay = firstMenu_ ? 0.2f * k : 0.1f * k;
    const float duration = firstMenu_ ? 1.2f : 0.6f;
    const CGPoint at = mainmenuOption_[static_cast<size_t>(index)];
    s->setPosition({at.x + menuStringMoveLength_, at.y});
    s->moveTo(at, 3, delay, duration, nullptr, nullptr);
    s->setAlpha(0);
    s->alphaTo(kAlphaRest, 3, delay, duration, nullptr, nullptr);
    // Entered last, so that a string which could not be made is neither counted in the timing nor
    // searched for touches.
    menuStringDictionary_[index] = ident;
}

void MiniGameMainMenu::showMenuDidStop() {
    // Set together with giving back the unit, so the list counts as open at the moment touches are
    // let through.
    menuShown_ = true;
    unlock();
}

// `p` must be a point on the road's plane, as locationViewHitTest returns it. With `extended` the
// view's wider margin counts as well.
bool MiniGameMainMenu::stringContainsLocation(TEString* string, CGPoint p, bool extended) {
    if (!string || string->string().empty()) return false;
    GameEngine* engine = GameEngine::instance();
    TEView* probe = engine ? engine->viewWithIdent(kViewProbe) : nullptr;
    if (!probe) return false;
    probe->setPosition(string->getPosition());
    // The width is the text's own, and the probe's scale of 2 doubles it, as the drawn text is
    // doubled. The height is one line for every option, so short and tall letters are hit alike.
    probe->setSize({string->actualStringSize().width, kMainMenuStringHeight});
    return probe->containsLocation(p, extended);
}

bool MiniGameMainMenu::refreshMenuHighlight(CGPoint p, bool trigger) {
    const std::optional<CGPoint> q = locationViewHitTest(p);
    // The first slot from the top that contains the point wins, and the search stops there.
    int candidate = -1;
    if (q)
        for (int slot = 0; slot < kSlotCount && candidate < 0; ++slot)
            if (TEString* s = optionString(slot); s && stringContainsLocation(s, *q, false)) candidate = s->ident();
    TileStringEngine* engine = strings();
    TEString* lit = stringHighlight_ >= 0 && engine ? engine->stringWithIdent(stringHighlight_) : nullptr;
    // The margin only keeps an option that is already lit.
    if (candidate < 0 && q && lit && stringContainsLocation(lit, *q, true)) candidate = stringHighlight_;

    // Sounds belong to a change, so holding a finger still on one option stays silent although
    // this runs each frame. Sliding to another option, or off the lit one, sounds at once.
    if (candidate != stringHighlight_) {
        menuHighlightCancelStartSoundDelayed();
        // The touch-down waits 0.2 s: a quick tap sounds only its trigger.
        if (stringHighlight_ < 0 && !menuTouch_)
            menuHighlightStartSoundDelayed();
        else
            playSound(1);
        stringHighlight_ = candidate;
    }
    // Colour and alpha are set for all options on every call, which also puts out the one that was
    // lit before.
    for (const auto& [slot, ident] : menuStringDictionary_)
        if (TEString* s = optionString(slot)) {
            const bool on = ident == stringHighlight_;
            s->setColor(on ? kLit : kWhite);
            s->setAlpha(on ? 1.0f : kAlphaRest);
        }
    if (trigger && stringHighlight_ >= 0) {
        // A tap shorter than 0.2 s still has its highlight sound pending; it is dropped so that
        // the trigger's sound is heard alone.
        menuHighlightCancelStartSoundDelayed();
        playSound(3);
        menuViewTouchTrigger(stringHighlight_);
    }
    return stringHighlight_ >= 0;
}

void MiniGameMainMenu::resetMenuHighlight() {
    for (const auto& [slot, ident] : menuStringDictionary_)
        if (TEString* s = optionString(slot)) {
            s->setColor(kWhite);
            s->setAlpha(kAlphaRest);
        }
    // No option is lit. removeMenu relies on this to forget the choice, so code that still needs
    // the ident must copy it beforehand.
    stringHighlight_ = -1;
}

void MiniGameMainMenu::menuHighlightStartSoundDelayed() {
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameMainMenu::menuHighlightStartSoundDelayedSelector), 0.2f);
}

void MiniGameMainMenu::menuHighlightCancelStartSoundDelayed() {
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(
            this, selector(&MiniGameMainMenu::menuHighlightStartSoundDelayedSelector));
}

void MiniGameMainMenu::menuHighlightStartSoundDelayedSelector() { playSound(1); }

void MiniGameMainMenu::hideMenu() {
    // Held until hideMenuSelectedDidStop, through both the slide-out of the others and the fade of
    // the chosen option.
    lock();
    menuShown_ = false;
    const int n = static_cast<int>(menuStringDictionary_.size());
    for (int slot = 0; slot < kSlotCount; ++slot) hideOption(slot);
    // Covers the slowest case. With five options and none lit, each waits 0.4 s and moves for 0.6
    // s, which makes 1.0 s; with one lit, the others are gone earlier.
    const float delay = 0.6f + 0.1f * static_cast<float>(n - 1);
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameMainMenu::hideMenuAllButSelectedDidStop), delay);
    else
        hideMenuAllButSelectedDidStop();
}

void MiniGameMainMenu::hideOption(int slot) {
    TEString* s = optionString(slot);
    // The lit option stays in place and is faded on its own afterwards.
    if (!s || s->ident() == stringHighlight_) return;
    // Distances are counted among the present options, empty slots skipped.
    int place = 0, litPlace = -1, index = 0;
    // Counts places by walking the dictionary, which has to run in slot order for the distances to
    // be right.
    for (const auto& [other, ident] : menuStringDictionary_) {
        if (other == slot) place = index;
        if (ident == stringHighlight_) litPlace = index;
        ++index;
    }
    const int n = static_cast<int>(menuStringDictionary_.size());
    const int d = litPlace < 0 ? 0 : std::abs(place - litPlace);
    // The farther from the lit option, the sooner it leaves. With five options and the middle one
    // lit, the outer two start after 0.2 s and its neighbours after 0.3 s.
    const float delay = 0.1f * static_cast<float>(n - 1 - d);
    const CGPoint at = s->position();
    s->moveTo({at.x + menuStringMoveLength_, at.y}, 2, delay, 0.6f, nullptr, nullptr);
    s->alphaTo(0, 2, delay, 0.6f, nullptr, nullptr);
}

void MiniGameMainMenu::hideMenuAllButSelectedDidStop() {
    TileStringEngine* engine = strings();
    // Without a lit option there is no fade to wait for, and the last step runs directly.
    TEString* lit = stringHighlight_ >= 0 && engine ? engine->stringWithIdent(stringHighlight_) : nullptr;
    if (lit)
        lit->alphaTo(0, 1, 0, 0.4f, this, selector(&MiniGameMainMenu::hideMenuSelectedDidStop));
    else
        hideMenuSelectedDidStop();
}

void MiniGameMainMenu::hideMenuSelectedDidStop() {
    // Given back before the test of hidden_, so that a scene which is leaving does not keep input
    // locked. If sceneWillHide has returned the unit already, unlock finds none and does nothing.
    unlock();
    if (hidden_) return;
    // Copied first because removeMenu resets the highlight to -1. The list is gone before the
    // choice runs, so the choice is free to build the next one.
    const int ident = stringHighlight_;
    removeMenu();
    menuViewTouchUpInside(ident);
}

void MiniGameMainMenu::removeMenu() {
    resetMenuHighlight();
    menuShown_ = false;
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewProbe);
        // A slide-in that was still running must not report its end later and mark the next list
        // as shown.
        engine->cancelPreviousPerformRequestsWithTarget(this, selector(&MiniGameMainMenu::showMenuDidStop));
    }
    if (TileStringEngine* engine = strings())
        for (const auto& [slot, ident] : menuStringDictionary_) engine->releaseString(ident);
    menuStringDictionary_.clear();
    setRenderingMainMenuString(false);
}

void MiniGameMainMenu::menuViewTouchUpInside(int ident) {
    GameEngine_Menu* menu = flow();
    switch (ident - kStringFirstOption) {
        case kOptionNew:
            // A saved game would be affected by starting over, so the player is asked first;
            // without one the game starts directly.
            if (menu && menu->gameStateExists())
                mainMenuNewGameConfirm();
            else
                newGame();
            break;
        case kOptionLoad: showLoadMenu(); break;
        case kOptionContinue: continueGame(); break;
        case kOptionExtras:
            showMenuOption(kOptionPreviously, kOptionMoreGames, kOptionCredits, kOptionLanguage, kOptionBack);
            break;
        case kOptionPreviously:
            if (menu) menu->playMovie(GameEngine_Menu::kNewGameMovie, std::nullopt, true);
            break;
        case kOptionCredits: startCredits(); break;
        case kOptionMoreGames: moreGamesShow(); break;
        case kOptionLanguage: menuLanguageShow(); break;
        case kOptionTutorial: tutorial(); break;
        default: {
            // Back, or a choice whose option was reset: the root list.
            const bool game = menu && menu->gameStateExists();
            // Without a saved game the place of Continue stays empty and the options below it do
            // not move up.
            showMenuOption(kOptionNew, kOptionLoad, game ? kOptionContinue : -1, kOptionTutorial, kOptionExtras);
        }
    }
}

void MiniGameMainMenu::newGame() {
    // Input stays locked for the one frame between the choice and the start, so no further touch
    // can choose something else. newGameDelayed gives the unit back before the flow controller
    // takes over.
    lock();
    Utility::performNextFrameTarget(this, selector(&MiniGameMainMenu::newGameDelayed));
}

void MiniGameMainMenu::newGameDelayed() {
    unlock();
    if (GameEngine_Menu* menu = flow()) menu->newGameFromMainMenu();
}

void MiniGameMainMenu::mainMenuNewGameConfirm() {
    // The option texts are not drawn while the question is up. Both answers switch them on again
    // first, so a new way out of the alert has to do the same.
    setRenderingMainMenuString(false);
    GameEngine_Menu* menu = flow();
    AlertView* alert = menu ? menu->interfaceAlertView() : nullptr;
    // No alert to ask with: the answer is no.
    if (!alert) {
        mainMenuNewGameConfirmNo(nullptr);
        return;
    }
    alert->showWithType(1, menuText("AlertNewGameConfirm"), this,
                        selector(&MiniGameMainMenu::mainMenuNewGameConfirmYes),
                        selector(&MiniGameMainMenu::mainMenuNewGameConfirmNo), nullptr);
}

void MiniGameMainMenu::mainMenuNewGameConfirmYes(Object*) {
    setRenderingMainMenuString(true);
    newGame();
}

void MiniGameMainMenu::mainMenuNewGameConfirmNo(Object*) {
    setRenderingMainMenuString(true);
    // The old list was removed before the question appeared, so declining has to build the root
    // list anew.
    mainMenuShowRoot();
}

void MiniGameMainMenu::continueGame() {
    // The same one-frame wait as in newGame, with the unit given back in continueGameDelayed.
    lock();
    Utility::performNextFrameTarget(this, selector(&MiniGameMainMenu::continueGameDelayed));
}

void MiniGameMainMenu::continueGameDelayed() {
    unlock();
    // Continue loads slot 0 directly, without going through the load list.
    if (GameEngine_Menu* menu = flow()) menu->loadGameStateSlotFromMainMenu(0);
}

void MiniGameMainMenu::tutorial() {
    lock();
    Utility::performNextFrameTarget(this, selector(&MiniGameMainMenu::tutorialDelayed));
}

void MiniGameMainMenu::tutorialDelayed() {
    // Given back before the scene changes, so the unit is not carried over into the tutorial.
    unlock();
    if (GameEngine_Menu* menu = flow()) menu->loadScene(GameEngine_Menu::sceneTutorial());
}
