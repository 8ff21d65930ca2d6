#include "interface/InterfaceGameOver.h"

#include <algorithm>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

constexpr const char* kSiren = "gameoverjailsiren";
constexpr const char* kBar = "gameoverjailbar";
constexpr const char* kKilledSound = "gameoverkilled";
constexpr int kGameOverMusic = 2;
constexpr float kPictureFade = 1.0f;

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}

void setTrackVolume(float volume) {
    if (SoundEngine* s = sounds()) s->musicChangeTrackVolume(volume);
}

void after(InterfaceGameOver* screen, void (InterfaceGameOver::*step)(), float delay) {
    if (GameEngine* engine = GameEngine::instance()) engine->performTarget(screen, selector(step), delay);
}

// Bytes 0x80 to 0xBF that continue a sequence.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at the front of `s`, or 0.
size_t sequenceLength(std::string_view s) {
    const auto c0 = static_cast<unsigned char>(s[0]);
    if (c0 < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    const auto c1 = static_cast<unsigned char>(s[1]);
    if (c1 < lo || c1 > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (!continuation(static_cast<unsigned char>(s[i]))) return 0;
    return n;
}

}  // namespace

InterfaceGameOver::InterfaceGameOver() = default;

InterfaceGameOver::~InterfaceGameOver() { unload(); }

// ---- Per-kind lookups

InterfaceGameOver::Type InterfaceGameOver::typeFromKind(std::string_view kind) {
    if (kind == "KILLED") return kKilled;
    if (kind == "DEAD") return kDead;
    if (kind == "END") return kEnd;
    if (kind == "ENDTUTORIAL") return kEndTutorial;
    return kJail;
}

int InterfaceGameOver::music(Type type) {
    switch (type) {
        case kJail: return 0;
        case kKilled:
        case kDead: return kGameOverMusic;
        default: return -1;
    }
}

const char* InterfaceGameOver::sceneName(Type type) {
    switch (type) {
        case kJail: return "GameOverJail";
        case kKilled: return "GameOverKilled";
        case kDead: return "GameOverRIP";
        default: return nullptr;
    }
}

const char* InterfaceGameOver::localizedString(Type type) {
    switch (type) {
        case kEnd: return "ToBeContinued";
        case kEndTutorial: return "TutorialEnd";
        default: return "GameOver";
    }
}

void InterfaceGameOver::loadSound() {
    SoundEngine* s = sounds();
    if (!s) return;
    if (type_ == kJail) {
        s->loadSound(kSiren);
        s->loadSound(kBar);
    } else if (type_ == kKilled) {
        s->loadSound(kKilledSound);
    }
}

void InterfaceGameOver::startSound() {
    if (type_ != kJail) return;
    if (SoundEngine* s = sounds()) s->startSoundVolumeLoop(kBar, 1.0f, false);
}

void InterfaceGameOver::stopSound() {
    if (SoundEngine* s = sounds()) s->stopSound(kSiren);
}

void InterfaceGameOver::startMusic() {
    const int ident = music(type_);
    if (ident < 1) return;
    if (SoundEngine* s = sounds()) s->startMusic(ident);
}

std::vector<std::string> InterfaceGameOver::splitCharacters(std::string_view text, size_t limit) {
    std::vector<std::string> out;
    while (!text.empty() && out.size() < limit) {
        const size_t n = sequenceLength(text);
        if (n == 0) {
            out.emplace_back("\xEF\xBF\xBD");
            text.remove_prefix(1);
        } else {
            out.emplace_back(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

// ---- The sequence

void InterfaceGameOver::start(const std::string& kind) {
    unload();
    state_ = 1;
    type_ = typeFromKind(kind);

    GameEngine* engine = GameEngine::instance();
    if (engine) {
        if (TEView* view = engine->allocViewWithIdent(kViewIdent)) {
            view->setAnchor(8);
            view->setPosition({0, 0});
            view->setSize({GameEngine::screenWidth(), GameEngine::screenHeight()});
            view->setNoTexture(true);
            view->setRollover(true);
            view->setEnabled(true);
            view->setHidden(false);
            view->removeAllSounds();
        }
    }

    SoundEngine* s = sounds();
    switch (type_) {
        case kJail: startMusic_ = true; break;
        case kKilled:
        case kDead: startMusic_ = !(s && s->isCurrentMusic(kGameOverMusic)); break;
        default: startMusic_ = false; break;
    }

    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (isPictureKind(type_)) {
        if (startMusic_) setTrackVolume(0);
        if (flow) flow->setRenderMode(2);
        blurTiming_.start(1, 0, 0.5f, {0, 0, 0}, {1, 0, 0}, this, selector(&InterfaceGameOver::loadResources));
    } else {
        if (type_ == kEndTutorial && flow) flow->setRenderMode(2);
        loadResources();
    }
}

void InterfaceGameOver::loadResources() {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance())
        if (TEScene* current = flow->scene()) current->unloadResources();
    after(this, &InterfaceGameOver::loadResourcesDelayed, 0);
}

void InterfaceGameOver::loadResourcesDelayed() {
    // The title, one string a character, laid out as one centred row.
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    std::optional<std::string> title = flow ? flow->localizedMenuString(localizedString(type_)) : std::nullopt;
    if (TileStringEngine* strings = TileStringEngine::getInstance(); strings && title) {
        const std::vector<std::string> letters = splitCharacters(*title, kMaxLetters);
        std::vector<TEString*> made;
        float total = 0;
        for (size_t i = 0; i < letters.size(); ++i) {
            // With every string in use the letter is left out.
            TEString* letter = strings->allocString(kFirstLetterIdent + static_cast<int>(i),
                                                    TileStringEngine::kDefaultFontName, kLetterFontSize,
                                                    rect_.size.width, 1);
            made.push_back(letter);
            if (!letter) continue;
            letter->setRenderShadow(false);
            letter->setRenderOutline(false);
            letter->setAnchor(1);
            letter->setHidden(true);
            letter->setString(letters[i]);
            total += letter->actualStringSize().width;
        }
        float x = 240 - total / 2;
        for (TEString* letter : made) {
            if (!letter) continue;
            const float w = letter->actualStringSize().width;
            letter->setPosition({x + w / 2, 161});
            x += w;
        }
    }

    if (!isPictureKind(type_)) {
        overlay();
        return;
    }
    scene_ = TEScene::sceneNamed(sceneName(type_));
    screen1_ = pictureMesh("Screen1");
    screen2_ = pictureMesh("Screen2");
    frame_ = pictureMesh("Frame");
    for (TERenderMesh* mesh : {screen1_, screen2_, frame_}) {
        if (!mesh) continue;
        mesh->setOpaque(false);
        mesh->setAlphaFloat(0);
    }
    SoundEngine* s = sounds();
    if (startMusic_ && s) {
        s->stopMusicNow();
        s->resetAllCurrentTime();
    }
    loadSound();
    if (type_ == kJail && s) s->startSoundVolumeLoop(kSiren, 1.0f, true);
    after(this, &InterfaceGameOver::loadResourcesDidStop, 0);
}

TERenderMesh* InterfaceGameOver::pictureMesh(const char* name) const {
    TERenderNode* root = scene_ ? scene_->rootNode() : nullptr;
    return root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr;
}

void InterfaceGameOver::loadResourcesDidStop() {
    if (startMusic_) {
        startMusic();
        setTrackVolume(1.0f);
    }
    after(this, &InterfaceGameOver::showMesh, 0);
}

void InterfaceGameOver::showMesh() {
    state_ = 2;
    if (screen1_ && screen1_->meshAnimForKey("static")) screen1_->startAnimForKey("static");
    after(this, &InterfaceGameOver::startSoundDelayed, 0.5f);
    if (screen1_) {
        screen1_->alphaTo(1.0f, 1, 0, kPictureFade, this, selector(&InterfaceGameOver::showMeshDidStop));
    } else {
        // Without a picture there is no fade to wait for: the sequence goes
        // on after the time the fade would have taken.
        after(this, &InterfaceGameOver::showMeshDidStop, kPictureFade);
    }
    if (frame_) frame_->alphaTo(1.0f, 1, 0, kPictureFade);
}

void InterfaceGameOver::startSoundDelayed() { startSound(); }

void InterfaceGameOver::showMeshDidStop() {
    if (screen1_ && screen1_->meshAnimForKey("animation")) {
        screen1_->startAnimForKey("animation", this, selector(&InterfaceGameOver::showMeshAnimationDidStop));
        if (type_ == kKilled)
            if (SoundEngine* s = sounds()) s->startSoundVolumeLoop(kKilledSound, 1.0f, false);
        return;
    }
    state_ = 3;
}

void InterfaceGameOver::showMeshAnimationDidStop() { state_ = 3; }

void InterfaceGameOver::scene2() {
    if (!screen2_) {
        overlay();
        return;
    }
    state_ = 2;
    screen2_->alphaTo(1.0f, 1, 0, kPictureFade, this, selector(&InterfaceGameOver::showMesh2DidStop));
}

void InterfaceGameOver::showMesh2DidStop() { state_ = 4; }

void InterfaceGameOver::overlay() {
    state_ = 5;
    if (isPictureKind(type_))
        overlayRect_ = CGRectMake(rect_.origin.x - 2, rect_.origin.y - 2, rect_.size.width + 4, rect_.size.height + 4);
    else
        overlayRect_ = CGRectMake(0, 0, GameEngine::screenWidth(), GameEngine::screenHeight());

    const float d = overlayDuration(type_);
    float end = d;
    if (TileStringEngine* strings = TileStringEngine::getInstance()) {
        for (int i = 0; i < kMaxLetters; ++i) {
            TEString* letter = strings->stringWithIdent(kFirstLetterIdent + i);
            if (!letter) break;
            const float t = std::max(d - 1, 0.0f) + 0.1f * static_cast<float>(i);
            // Hidden at alpha 0; the fade shows it once its delay has passed.
            letter->setAlpha(0);
            letter->setScale({20, 20});
            letter->alphaTo(1.0f, 3, t, 0.4f, nullptr, nullptr);
            letter->scaleTo({1, 1}, 3, t, 0.4f, nullptr, nullptr);
            end = std::max(end, t + 0.4f);
        }
    }
    overlayTiming_.start(1, 0, d, {0, 0, 0}, {1, 0, 0});
    after(this, &InterfaceGameOver::overlayDidStop, end + 0.1f);
}

void InterfaceGameOver::overlayDidStop() { state_ = 6; }

void InterfaceGameOver::fadeIn() {
    state_ = 7;
    stopSound();
    setTrackVolume(0);
    if (GameEngine_Menu* flow = GameEngine_Menu::instance())
        flow->startFadeIn(this, selector(&InterfaceGameOver::fadeInDidStop), 1.0f);
}

void InterfaceGameOver::fadeInDidStop() {
    // The fade of a run that a new start has replaced.
    if (state_ != 7) return;
    const Type type = type_;
    unload();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow) return;
    if (type == kEnd) {
        flow->setVariable(GameEngine_Menu::variablePlayCredits(), 1);
        flow->loadScene(GameEngine_Menu::sceneMainMenu());
    } else {
        flow->goBackToMainMenu();
    }
}

// ---- Taps

void InterfaceGameOver::viewTouchUpInside(TEView* view) {
    if (view && view->ident() == kViewIdent) skip();
}

void InterfaceGameOver::skip() {
    switch (state_) {
        case 3: scene2(); break;
        case 4: overlay(); break;
        case 6: fadeIn(); break;
        default: break;
    }
}

// ---- Lifecycle

void InterfaceGameOver::unload() {
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->viewWithIdent(kViewIdent)) engine->removeViewWithIdent(kViewIdent);
    if (TileStringEngine* strings = TileStringEngine::getInstance())
        for (int i = 0; i < kMaxLetters; ++i)
            if (strings->stringWithIdent(kFirstLetterIdent + i)) strings->releaseString(kFirstLetterIdent + i);
    screen1_ = screen2_ = frame_ = nullptr;
    if (Ref<TEScene> scene = std::move(scene_)) scene->unload();
    blurTiming_ = KtTiming{};
    overlayTiming_ = KtTiming{};
    // Last, so that nothing the picture answered on its way out reaches a
    // new run: the steps, fades and animation ends still queued for this one.
    if (engine) engine->cancelPreviousPerformRequestsWithTarget(this);
    state_ = 0;
}

// ---- Per frame

void InterfaceGameOver::update() {
    if (state_ == 0) return;
    const float dt = GameEngine::deltaTime();
    blurTiming_.update(dt);
    overlayTiming_.update(dt);
    if (scene_) scene_->update();
}

uint8_t InterfaceGameOver::overlayAlpha() const {
    const float v = overlayTiming_.value.x * 255;
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
}

void InterfaceGameOver::render() {
    if (state_ == 0) return;
    if (scene_ && (screen1_ || screen2_ || frame_)) {
        // The meshes sit under the picture's camera.
        TEAnchor* camera = scene_->rootNode() ? scene_->rootNode()->anchor() : nullptr;
        if (camera) camera->push();
        for (TERenderMesh* mesh : {screen1_, screen2_, frame_})
            if (mesh) mesh->render();
        if (camera) camera->pop();
    }
    Renderer* renderer = Renderer::shared();
    if (!(overlayTiming_.value.x > 0) || !renderer) return;
    const auto x0 = static_cast<GLshort>(overlayRect_.origin.x);
    const auto y0 = static_cast<GLshort>(overlayRect_.origin.y);
    const auto x1 = static_cast<GLshort>(overlayRect_.origin.x + overlayRect_.size.width);
    const auto y1 = static_cast<GLshort>(overlayRect_.origin.y + overlayRect_.size.height);
    const GLshort vertices[] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    renderer->enableTexture(false);
    renderer->enableClientStateVertexArray(true, false, false, false);
    renderer->enableBlendNormalPremultipliedAlpha();
    gl::Color4ub(0, 0, 0, overlayAlpha());
    gl::VertexPointer(3, GL_SHORT, 0, vertices);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::Color4ub(255, 255, 255, 255);
}
