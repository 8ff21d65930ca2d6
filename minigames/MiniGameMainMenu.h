#pragma once
// The main menu of "MainMenuStreet": a night street drawn from four archives,
// an intro played once per run (language, headphones notice, title, a
// 40-second camera ride down the street), then lists of options written on
// the street in a tilted perspective, pointed at with a finger.
//
// The language page shows one flag per language of the bundle; the load
// menu shows the six save slots; the credits rise through a window on the
// street; the more-games page links to the store.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "minigames/MiniGameBase.h"
#include "platform/Geometry.h"
#include "render/Texture2D.h"
#include "render/TileViewEngine.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"

class TEGameStateSlotInfo;
class TEString;

class MiniGameMainMenu : public MiniGameBase<MainMenuGame> {
public:
    // Intro states.
    enum State : int { kStateLanguage = 0, kStateHeadphones = 1, kStateTitle = 2, kStateRide = 3, kStateMenu = 4 };

    static constexpr int kStringHeadphones = 11;
    static constexpr int kViewProbe = 16;
    // Option o is drawn by string 30 + o.
    static constexpr int kStringFirstOption = 30;
    static constexpr int kOptionCount = 10;
    static constexpr int kSlotCount = 5;
    static constexpr unsigned kNone = 2147483647;
    // The option keys by option number.
    static const std::array<const char*, kOptionCount> kOptionKeys;
    enum Option {
        kOptionNew = 0, kOptionLoad, kOptionContinue, kOptionExtras, kOptionPreviously,
        kOptionCredits, kOptionBack, kOptionMoreGames, kOptionLanguage, kOptionTutorial
    };

    MiniGameMainMenu();
    ~MiniGameMainMenu() override;

    // ---- The contract
    void render() override;
    void update() override;
    float sceneBlur() override { return 0.75f * blur_.value.x; }
    void buttonBackTouchUpInside() override { loadMenuBack(); }
    void viewTouchUpInside(TEView* view) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void sceneDidShow() override { animationStart(); }
    void sceneWillHide() override;
    void unload() override;
    void tellAFriendDidStop() override { ++tellAFriendStops_; }
    TERenderNode* nodeScreenHeadphones() const override { return nodeScreenHeadphones_.get(); }
    TERenderNode* nodeMoreGames() const override { return nodeMoreGames_.get(); }
    Texture2D* textureCreditsMask() const override { return textureCreditsMask_.get(); }

    // ---- For drivers and tests
    int state() const { return animationState_; }
    // A list is shown, has arrived and takes the finger.
    bool menuInputOpen() const;
    // The drawing-space point (origin lower left) where the stored matrices
    // show the middle of that option's rectangle; none when it is not in the
    // shown list or has no text.
    std::optional<CGPoint> optionLocation(const std::string& menuKey) const;
    // The menu plane's point under a drawing-space point; none when the
    // matrices or the viewport cannot answer.
    std::optional<CGPoint> locationViewHitTest(CGPoint p) const;
    int stringHighlight() const { return stringHighlight_; }
    // The option number in each slot of the shown list (-1 for an empty slot).
    std::array<int, kSlotCount> shownOptions() const;
    const std::array<float, 16>& projmatrix() const { return projmatrix_; }
    const std::array<float, 16>& mvmatrix() const { return mvmatrix_; }
    const std::array<int, 4>& viewport() const { return viewport_; }
    void setMatricesForTesting(const std::array<float, 16>& proj, const std::array<float, 16>& mv,
                               const std::array<int, 4>& viewport) {
        projmatrix_ = proj;
        mvmatrix_ = mv;
        viewport_ = viewport;
    }
    // Lock units the menu holds at the moment.
    int lockUnits() const { return lockUnits_; }
    static bool introPending() { return introPending_; }
    static bool introSkippable() { return introSkippable_; }
    // A new run: the intro is due again.
    static void resetIntroForTesting() {
        introPending_ = true;
        introSkippable_ = false;
    }
    TERenderNode* rootNodeScroll() const { return scrollScene_ ? scrollScene_->rootNode() : nullptr; }
    TERenderNode* rootNodeTitle() const { return titleScene_ ? titleScene_->rootNode() : nullptr; }
    TERenderMesh* nodeStreet() const { return nodeStreet_.get(); }
    TERenderMesh* nodeCar() const { return nodeCar_.get(); }
    TERenderMesh* nodeRainGround() const { return nodeRainGround_.get(); }
    TERenderMesh* nodeRainFalling() const { return nodeRainFalling_.get(); }
    // The street meshes and the rain, drawn by the menu, in drawing order.
    std::array<TERenderMesh*, 9> streetMeshes() const;

    // ---- Camera and hit test
    void refreshRenderMatrix();

    // ---- Intro
    void animationStart();
    void headphonesInit();
    void headphonesShow(bool fade);
    void headphonesShowFadeOutDidStop();
    void headphonesHide();
    void headphonesHideFadeInDidStop();
    void headphonesHideFadeOutDidStop();
    void headphonesUnload();
    void animationTitleDidStop();
    void animationScrollEaseInDidStop();
    void animationScrollLinearDidStop();
    void animationScrollEaseOutDidStop();
    void animationDidStop(bool showRoot);
    void configureAnimationBottom();
    void doubleTap();
    void skipFadeInDidStop();
    void skipFadeOutDidStop();
    void startCarAnimation();
    void refreshLocalization();

    // ---- Option lists
    void mainMenuShowRoot() { menuViewTouchUpInside(kStringFirstOption + kOptionBack); }
    void showMenuOption(int option1, int option2, int option3, int option4, int option5);
    void allocOption(int option, int index);
    bool refreshMenuHighlight(CGPoint p, bool trigger);
    bool stringContainsLocation(TEString* string, CGPoint p, bool extended);
    void resetMenuHighlight();
    void menuHighlightStartSoundDelayed();
    void menuHighlightCancelStartSoundDelayed();
    void menuHighlightStartSoundDelayedSelector();
    // The lit option is chosen: the list leaves, then the option runs.
    void menuViewTouchTrigger(int) { hideMenu(); }
    void hideMenu();
    void hideOption(int slot);
    void hideMenuAllButSelectedDidStop();
    void hideMenuSelectedDidStop();
    void showMenuDidStop();
    void removeMenu();
    void menuViewTouchUpInside(int ident);
    void newGame();
    void newGameDelayed();
    void mainMenuNewGameConfirm();
    void mainMenuNewGameConfirmYes(Object* context);
    void mainMenuNewGameConfirmNo(Object* context);
    void continueGame();
    void continueGameDelayed();
    void tutorial();
    void tutorialDelayed();

    // ---- Language page (MiniGameMainMenuLanguage.cpp)
    static constexpr int kViewFirstFlag = 114;
    static constexpr int kFlagCount = 10;
    static constexpr int kViewLanguageBlocker = 125;
    // Where the flags of n languages stand (at most ten), for flags fw wide
    // on a w x h screen.
    static std::vector<CGPoint> flagPositions(size_t n, float fw, float w, float h);
    void menuLanguageShow();
    void menuLanguageShowFadeDidStop();
    // ident: the tapped flag's view, or kNone to close without a change.
    void menuLanguageHide(unsigned ident);
    void menuLanguageHideFadeDidStop();
    void menuLanguageUpdate();
    void menuLanguageRender();
    TERenderMesh* menuLanguageFlag(const std::string& localization) const;
    bool menuLanguageActive() const { return menuLanguageActive_; }
    unsigned backButtonState() const { return backButtonState_; }
    float blurValue() const { return blur_.value.x; }
    // The flag art; the page borrows the pull-down menu's when none was given.
    void setFlagNodes(Ref<TERenderMesh> french, Ref<TERenderMesh> english, Ref<TERenderMesh> highlight) {
        nodeFlagFrench_ = std::move(french);
        nodeFlagEnglish_ = std::move(english);
        nodeFlagHighlight_ = std::move(highlight);
    }
    TEMeshBatch* meshBatch() const { return meshBatch_.get(); }

    // ---- Load menu (MiniGameMainMenuLoadMenu.cpp)
    static constexpr int kSaveSlots = 6;
    // Slot n's view is 95 + n, its date string 96 + n, its play-time string 102 + n.
    static constexpr int kViewSlotBase = 95;
    static constexpr int kStringDateBase = 96;
    static constexpr int kStringPlayTimeBase = 102;
    // Slot n (1..6) on the screen, lower-left corner first.
    static CGRect slotShotRect(int n);
    void showLoadMenu();
    void showLoadMenuBlurDidStop();
    void showLoadMenuDidStop();
    void allocLoadMenu();
    void refreshSlot(int n, bool fade);
    void updateLoadMenu();
    void slotMenuSlotDidSelect(int n);
    void slotMenuSlotDidSelectLoadConfirmYes(Object* context);
    void slotMenuSlotDidSelectLoadConfirmNo(Object* context);
    void fullscreenSlotAnimationStart();
    void updateFullscreenSlotAnimation();
    void fullscreenSlotAnimationDidStop();
    void fullscreenSlotAnimationFadeDidStop();
    void hideLoadMenu();
    void hideLoadMenuDidStop();
    void removeLoadMenu();
    bool loadMenuActive() const { return !saveSlotInfoArray_.empty(); }
    unsigned slotLoadIndex() const { return slotLoadIndex_; }
    unsigned slotHighlightIndex() const { return slotHighlightIndex_; }
    bool fullscreenSlotRunning() const { return fullscreenSlotRunning_; }
    // The growing picture's x, y, width and height.
    CGRect fullscreenSlotRect() const;
    float saveSlotAlpha() const { return saveSlotAlpha_.value.x; }
    TEGameStateSlotInfo* slotInfo(int n) const;
    void renderLoadMenu();
    // One slot's picture in r, inset by (1 - scale) of its size on each side.
    void renderSlotScreenshot(TEGameStateSlotInfo* info, CGRect r, float alpha, float scale, bool mask);
    void renderLoadMenuIcons();
    // The slot art; the load menu borrows the pull-down menu's when none was given.
    void setSlotArt(Ref<TERenderMesh> frame, Ref<TERenderMesh> empty, Ref<TERenderMesh> highlight,
                    Ref<TERenderMesh> timer) {
        nodeSlotShotFrame_ = std::move(frame);
        nodeSlotShotEmpty_ = std::move(empty);
        nodeSlotHighlight_ = std::move(highlight);
        nodeIconTimer_ = std::move(timer);
    }

    // ---- The sub-screens' back button
    void loadMenuBack();

    // ---- Credits and more games (MiniGameMainMenuCredits.cpp)
    static constexpr int kStringCredits = 29;
    static constexpr int kCreditsParts = 5;
    // The lines of each part of the roll.
    static const std::array<std::vector<std::string>, kCreditsParts>& creditsLines();
    void startCredits();
    void startCreditsPart();
    void updateCredits();
    void renderCredits();
    void stopCredits();
    bool creditsRunning() const { return creditsRunning_; }
    unsigned creditsPart() const { return creditsPart_; }
    float creditsScroll() const { return creditsScroll_; }
    float creditsTextHeight() const { return creditsTextHeight_; }
    bool creditsVisible() const { return creditsVisible_; }
    const std::array<tagGLboVCT, 4>& creditsQuad() const { return creditsQuad_; }
    const std::array<tagGLboVCT, 4>& creditsQuadClipped() const { return creditsQuadClipped_; }
    const std::array<tagGLboVCT, 4>& creditsMaskCoords() const { return creditsMaskCoords_; }
    // The window: its bottom and height in points.
    float creditsWindowBottom() const { return kCreditsY_ - kCreditsH_; }
    float creditsWindowHeight() const { return kCreditsH_; }

    static constexpr int kViewFirstGame = 108, kViewSoundtrack = 112, kViewTellAFriend = 113;
    static constexpr int kStringFirstMoreGames = 2, kStringLastMoreGames = 10;
    void moreGamesShow();
    void moreGamesShowFadeDidStop();
    void moreGamesLoad();
    void moreGamesUpdate();
    void moreGamesRender();
    void moreGamesHide();
    void moreGamesHideFadeDidStop();
    void moreGamesUnload();
    void soundtrack();
    void tellAFriend();
    // How often tell-a-friend's completion has run.
    int tellAFriendStops() const { return tellAFriendStops_; }

private:
    void lock();
    void unlock();
    // After cancelling the delayed calls: the units they would have given back.
    void giveBackCancelledUnits();
    // The pull-down menu's back button, for the sub-screens.
    void addBackButton();
    void removeBackButton();
    TEString* optionString(int slot) const;
    void renderStreet();

    // File-level: one menu at a time, for the whole run.
    static inline bool introPending_ = true;
    static inline bool introSkippable_ = false;

    std::array<float, 16> projmatrix_{};
    std::array<float, 16> mvmatrix_{};
    std::array<int, 4> viewport_{};
    // The orientation the matrices were taken in.
    bool matrixLandscapeLeft_ = false;

    Ref<TERenderNode> nodeScreenHeadphones_;
    Ref<TERenderNode> nodeScreenHeadphonesRoot_;
    TERenderNode* rootNodeStreet_ = nullptr;
    // The scroll and title scenes are kept whole: unloading a scene takes its tree apart.
    Ref<TEScene> scrollScene_;
    Ref<TEScene> titleScene_;
    Ref<TERenderMesh> nodeStreet_, nodeStreetlightLight_, nodeStreetlightShadow_, nodeStreetlight_,
        nodeVarerShadow_, nodeVarerBody_, nodeCar_;
    Ref<TERenderMesh> nodeRainGround_, nodeRainFalling_;
    Ref<TERenderNode> nodeMoreGames_;
    Ref<TERenderNode> nodeMoreGamesRoot_;
    Ref<Texture2D> textureCreditsMask_;
    int tellAFriendStops_ = 0;
    void tellAFriendAlertDidStop(Object*) { tellAFriendDidStop(); }

    // The credits' layout, set when they start.
    float kCreditsVertexScale_ = 10, kCreditsX_ = 130, kCreditsY_ = 290, kCreditsH_ = 180, kCreditsSpeed_ = 25;
    bool creditsRunning_ = false;
    unsigned creditsPart_ = 0;
    float creditsTextHeight_ = 0, creditsScroll_ = 0;
    bool creditsVisible_ = false;
    CGPoint creditsDrag_{0, 0};
    std::array<tagGLboVCT, 4> creditsQuad_{}, creditsQuadClipped_{}, creditsMaskCoords_{};

    int animationState_ = kStateLanguage;
    bool firstMenu_ = true;
    // Slot -> option string ident of the shown list.
    std::map<int, int> menuStringDictionary_;
    bool menuShown_ = false;  // the list has arrived and takes input
    int stringHighlight_ = -1;
    Ref<Touch> menuTouch_;
    unsigned slotLoadIndex_ = kNone, slotHighlightIndex_ = kNone;
    unsigned backButtonState_ = 0;
    KtTiming blur_;
    KtTiming saveSlotAlpha_;
    std::vector<Ref<TEGameStateSlotInfo>> saveSlotInfoArray_;
    bool fullscreenSlotRunning_ = false;
    std::array<KtTiming, 4> fullscreenSlotRect_{};
    bool menuLanguageActive_ = false;
    Ref<TEMeshBatch> meshBatch_;
    Ref<TERenderMesh> nodeFlagFrench_, nodeFlagEnglish_, nodeFlagHighlight_;
    Ref<TERenderMesh> nodeSlotShotFrame_, nodeSlotShotEmpty_, nodeSlotHighlight_, nodeIconTimer_;
    // The language page's steps hold this unit: 1 while it opens or closes.
    bool menuLanguageClosing_ = false;
    float menuStringMoveLength_ = 480;
    static constexpr float kMainMenuStringWidth = 400;
    static constexpr float kMainMenuStringHeight = 40;
    std::array<CGPoint, kSlotCount> mainmenuOption_{};

    // The ride's moves answer only while it runs: a skip stops the camera
    // without its completion.
    bool rideRunning_ = false;
    // After sceneWillHide no step goes on.
    bool hidden_ = false;
    bool loaded_ = false;
    // Lock units held, and those among them that wait on a fade of the flow
    // controller (not a delayed call of ours).
    int lockUnits_ = 0;
    int fadeUnits_ = 0;
};
