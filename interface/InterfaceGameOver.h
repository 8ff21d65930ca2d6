#pragma once
// The game-over screen: a blurred game behind a picture of how it ended
// (jail, killed, dead), a title spelled letter by letter over a black layer,
// then a fade to black and the main menu. "END" and "ENDTUTORIAL" show the
// title only. The player's taps move it on; it drives itself with timings,
// delayed steps and the picture's fades and animations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

class TEScene;
class TERenderMesh;

class InterfaceGameOver : public GameOverScreen {
public:
    enum Type : uint32_t { kJail = 0, kKilled = 1, kDead = 2, kEnd = 3, kEndTutorial = 4 };
    // The full-screen tap area and the title letters (at most 16).
    static constexpr int kViewIdent = 7;
    static constexpr int kFirstLetterIdent = 12;
    static constexpr int kMaxLetters = 16;
    static constexpr float kLetterFontSize = 28;

    InterfaceGameOver();
    ~InterfaceGameOver() override;

    void update() override;
    void render() override;
    bool active() const override { return state_ != 0; }
    float sceneBlur() const override { return state_ != 0 ? blurTiming_.value.x : 0.0f; }
    void viewTouchUpInside(TEView* view) override;

    // Ends the game the way `kind` says ("JAIL", "KILLED", "DEAD", "END",
    // "ENDTUTORIAL"; anything else is "JAIL"); no completion follows. A run
    // under way is dropped first.
    void start(const std::string& kind);
    // The tap: moves on from a picture or the title once they are shown.
    void skip();
    // Back to idle, with every resource and pending step let go.
    void unload();

    // The steps, each run as a delayed or end callback of the one before.
    void loadResources();
    void loadResourcesDelayed();
    void loadResourcesDidStop();
    void showMesh();
    void startSoundDelayed();
    void showMeshDidStop();
    void showMeshAnimationDidStop();
    void scene2();
    void showMesh2DidStop();
    void overlay();
    void overlayDidStop();
    void fadeIn();
    void fadeInDidStop();

    // The kind a string names (exact case).
    static Type typeFromKind(std::string_view kind);
    // Per-kind lookups.
    static int music(Type type);  // 0 silence, 2 the game-over track, -1 unchanged
    static const char* sceneName(Type type);        // none for the title-only kinds
    static const char* localizedString(Type type);  // the title's key in the menu strings
    static float overlayDuration(Type type) { return type == kEnd ? 4.0f : 2.0f; }
    static bool isPictureKind(Type type) { return type <= kDead; }

    // The first `limit` characters of UTF-8 text, each as its own UTF-8
    // string. A byte that starts no well-formed sequence is one character,
    // shown as U+FFFD; nothing is read past the text.
    static std::vector<std::string> splitCharacters(std::string_view text, size_t limit);

    // ---- Read-outs
    Type type() const { return type_; }
    uint32_t state() const { return state_; }
    CGRect rect() const { return rect_; }
    CGRect overlayRect() const { return overlayRect_; }
    const KtTiming& blurTiming() const { return blurTiming_; }
    const KtTiming& overlayTiming() const { return overlayTiming_; }
    bool startsMusic() const { return startMusic_; }
    TEScene* scene() const { return scene_.get(); }
    TERenderMesh* screen1() const { return screen1_; }
    TERenderMesh* screen2() const { return screen2_; }
    TERenderMesh* frame() const { return frame_; }
    // The black layer's alpha byte for the current overlay value.
    uint8_t overlayAlpha() const;

private:
    void loadSound();
    void startSound();
    void stopSound();
    void startMusic();
    TERenderMesh* pictureMesh(const char* name) const;

    Type type_ = kJail;
    uint32_t state_ = 0;
    CGRect rect_{{41, 35}, {398, 252}};
    KtTiming blurTiming_;
    KtTiming overlayTiming_;
    CGRect overlayRect_{};
    bool startMusic_ = false;
    Ref<TEScene> scene_;
    // Children of scene_'s root, which keeps them alive.
    TERenderMesh* screen1_ = nullptr;
    TERenderMesh* screen2_ = nullptr;
    TERenderMesh* frame_ = nullptr;
};
