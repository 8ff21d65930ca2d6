#pragma once
// The game flow controller: one for the whole run. It owns the scene being
// played, the object bound to it (puzzle or main menu), the tutorial script,
// the dialogue player, the seven interface screens, two mesh batches and the
// snapshot textures; it advances them every frame and composes the picture
// by render mode. The objects of the layers above come from the factory the
// program hands over.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Data.h"
#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Touch.h"
#include "engine/FlowController.h"
#include "engine/Utility.h"
#include "render/MovieLayer.h"
#include "render/Texture2D.h"
#include "game/DialoguePlayer.h"
#include "game/GameInterface.h"
#include "game/GameObjectFactory.h"
#include "game/MiniGame.h"
#include "game/MiniScript.h"
#include "game/TEGameStateSlotInfo.h"
#include "scene/SceneHost.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEZone.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"

class TEView;

// Game variables: string values by exact name. Hashed, since every condition
// piece of every frame looks one up.
using GameVariables = std::unordered_map<std::string, std::string>;

// The game variables together with the inventory order they imply, exchanged
// whole so that undoing a trial run of actions also undoes its pick-ups.
struct GameVariablesSnapshot {
    GameVariables variables;
    std::vector<std::string> inventoryItemOrder;
};

// The flow controller is the game's one variable store: it installs itself as
// the scene model's store while it lives.
// It is also what the current scene asks of the game (SceneHost), installed
// the same way.
class GameEngine_Menu : public FlowController, public SceneVariables, public SceneHost {
public:
    // Without a factory there are no interface screens, puzzles or script,
    // and the dialogue player is the game's own.
    explicit GameEngine_Menu(std::shared_ptr<GameObjectFactory> factory = {});
    ~GameEngine_Menu() override;

    // The one controller; null before it is made and after it is destroyed.
    static GameEngine_Menu* instance() noexcept { return instance_; }

    // ---- Construction of the game objects (GameEngine_Menu.cpp)
    // Snapshot textures, the scratch block, "Misc", the "Interface" tree and
    // the objects made from it, in that order; a second call releases first.
    void allocGame();
    void releaseGame();

    // ---- The frame (GameEngine_Menu.cpp)
    void update() override;
    void render() override;
    // The current scene alone.
    void renderScene() override;
    // Only the depth buffer, before 3D item meshes are drawn.
    void clearDepth();
    int renderMode() const override { return renderMode_; }
    // Entering mode 2, 3 or 4 first freezes the picture that mode shows; the
    // same mode again does nothing.
    void setRenderMode(int mode);

    // ---- Touches (GameEngine_Menu_Touches.cpp)
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void viewTouchMoved(TEView* view, CGPoint move) override;
    void viewTouchUpInside(TEView* view) override;
    // Whether the game may take a gesture at all (no screen up, input open, no zoom).
    bool gameUserInteraction() const;
    // A camera zoom is running.
    bool zooming() const;
    void sceneDidZoomIn();
    void sceneDidZoomOut();
    // The cellphone is out: dialogues lay out for the turned phone.
    bool dialogOrientationIsPortrait() const;

private:
    // What a move on the live scene needs: no screen up, input open, no zoom
    // running, the menu closed, render mode 1.
    bool sceneMoveGateOpen() const;
    void scenePan(TEScene& scene, Touch* touch);
    // One zoom step per 40 points of travel, measured from the start points
    // in the engine's touch table.
    void scenePinch(TEScene& scene, Touch* touch1, Touch* touch2);

public:

    // ---- Snapshots, blur, fades, full-screen texture (GameEngine_Menu_SnapShot.cpp)
    void takeSnapShot_scene();
    void takeSnapShot_scene_interface();
    void takeSnapShot_scene_interfacecontent();
    // The mip rebuilt from the bound snapshot framebuffer.
    void snapShot_generateMipMap();
    // One halving step of RGB 565 pixels (pitches in pixels): w/2 x h/2 out,
    // nothing when h < 2; with blur the inner pixels average their four
    // sources and the outer ring copies the top-left one.
    static void snapShot_generateMipMapSrc(const uint16_t* src, int width, int height, int pitch, uint16_t* dst,
                                           int dstPitch, int stride, bool blur);
    // The CPU side of a snapshot: the width x height RGBA read-back truncated
    // to 565 into `pixels`, halved twice with blur into `pixels2` (pitch
    // width / 2) and once more without into `pixels3` (64 x 64, the rest black).
    static void snapShot_generateMipMapPixels(const uint8_t* rgba, int width, int height, uint16_t* pixels,
                                              uint16_t* pixels2, uint16_t* pixels3);
    // One RGBA read-back pixel as RGB 565 (each field truncated).
    static uint16_t rgb565FromRgba(const uint8_t* rgba) noexcept {
        return static_cast<uint16_t>(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3));
    }
    void renderSnapShot();
    void renderSnapShotMipMap(float amount);
    // The blur amount of render modes 2 and 4 (0 in the others).
    float snapShotBlurAmount() const;
    // To black; a target and selector replace none that is pending (both run, oldest first).
    void startFadeIn(Object* target, SEL selector, float duration = 1.0f);
    // From black; only advances while the layer is up.
    void startFadeOut(Object* target, SEL selector, float duration = 1.0f);
    void fadeInDidStop();
    void fadeOutDidStop();
    void renderFadeView();
    bool needRenderFadeView() const { return needRenderFadeView_; }
    const KtTiming& fadeTiming() const { return fadeTiming_; }
    // A picture over the whole screen, blended in by its own fade; null clears it.
    void setFullScreenTexture(Texture2D* texture);
    // The start-up picture, drawn opaque.
    void setFullScreenLogoTexture(Texture2D* texture);
    void fullScreenTextureFadeDuration(float duration, Object* target, SEL selector);
    void renderFullScreenTexture();
    Texture2D* fullScreenTexture() const { return fullScreenTexture_.get(); }
    bool fullScreenTextureBlended() const { return fullScreenTextureBlended_; }
    const KtTiming& fullScreenTextureTiming() const { return fullScreenTextureTiming_; }
    // Brackets around a use of pixels() by the slot picture and the photo.
    void allocPixels() {}
    void freePixels() {}
    Texture2D* textureSnapshot() const { return textureSnapshot_.get(); }
    Texture2D* textureSnapshotMipMap() const { return textureSnapshotMipMap_.get(); }
    // The scratch block's buffers; null without one.
    uint16_t* pixels() const { return pixels_; }
    uint16_t* pixels2() const { return pixels2_; }
    uint16_t* pixels3() const { return pixels3_; }
    uint8_t* pixelsRgba() const { return pixelsRgba_; }
    // Tests force the allocation to fail.
    static void setFailScratchAllocationForTesting(bool fail) { failScratchAllocation_ = fail; }

    // ---- Accessors
    double playTime() const { return playTime_; }
    void playTime_update();
    void playTime_applicationDidBecomeActive() { playTimeLastReading_ = 0; }
    void playTime_applicationWillResignActive() {}
    std::string sceneName() const override { return sceneName_; }
    void setSceneName(std::string name) { sceneName_ = std::move(name); }
    bool isMainMenu() const { return isMainMenu_; }
    // Tests show the main menu without its scene change.
    void setMainMenuForTesting(bool shown) { isMainMenu_ = shown; }
    TEScene* scene() const { return scene_.get(); }
    // Hands over a loaded scene (null: none); the old one is unloaded.
    void setScene(Ref<TEScene> scene);
    MiniGame* sceneMiniGame() const override { return sceneMiniGame_.get(); }
    void setSceneMiniGame(Ref<MiniGame> game) { sceneMiniGame_ = std::move(game); }
    MiniScript* sceneMiniScript() const { return sceneMiniScript_.get(); }
    // A new torn-message puzzle from the program's factory; null without one.
    Ref<MessagePuzzle> makeMessagePuzzle() const { return factory_ ? factory_->makeMessagePuzzle() : nullptr; }
    void setSceneMiniScript(Ref<MiniScript> script) { sceneMiniScript_ = std::move(script); }
    TEScene* miscActions() const { return miscActions_.get(); }
    DialoguePlayer* dialogEngine() const { return dialogEngine_.get(); }
    PullDownMenu* interfaceMenu() const { return interfaceMenu_.get(); }
    CrowbarInteraction* interfaceCrowbar() const override { return interfaceCrowbar_.get(); }
    Cellphone* interfaceCellphone() const { return interfaceCellphone_.get(); }
    ChoiceDialog* interfaceDialog() const { return interfaceDialog_.get(); }
    FingerCursor* interfaceFinger() const override { return interfaceFinger_.get(); }
    GameOverScreen* interfaceGameOver() const { return interfaceGameOver_.get(); }
    AlertView* interfaceAlertView() const { return interfaceAlertView_.get(); }
    TEMeshBatch* interfaceMeshBatchBelow() const { return interfaceMeshBatchBelow_.get(); }
    TEMeshBatch* interfaceMeshBatchAbove() const { return interfaceMeshBatchAbove_.get(); }
    Texture2D* textureInterface() const { return textureInterface_.get(); }
    bool renderingMainMenuString() const { return renderingMainMenuString_; }
    void setRenderingMainMenuString(bool v) { renderingMainMenuString_ = v; }
    bool renderSceneLetterBox() const { return renderSceneLetterBox_; }
    TEZone* localizedMenuStringZone() const { return localizedMenuStringZone_.get(); }

    // ---- Scene change (GameEngine_Menu_SceneChange.cpp)
    // Nothing without a scene file; unless `keepPreviousScene` the scene
    // being left becomes the way back.
    void loadScene(const std::string& name, bool keepPreviousScene = false);
    void loadPreviousScene();
    void goBackToMainMenu();
    // The change to `name`; none means the main menu after a reset.
    void sceneShow(const std::optional<std::string>& name);
    // Hooks, the bound objects, the scene; then render mode 1.
    void unloadCurrentScene();
    // Hands the zone's first action whose condition holds to the action
    // runner; with none, target performs selector before this returns.
    void triggerZoneAllAction(TEZone* zone, const std::string& loop, Object* target, SEL selector);
    // Queues the movie ("name" or "name#fade seconds") and changes to the
    // scene (none: the current one again) behind it.
    void playMovie(const std::string& movie, const std::optional<std::string>& scene, bool skip);
    const std::optional<std::string>& previousSceneName() const { return previousSceneName_; }
    const std::optional<std::string>& pendingMovieName() const { return pendingMovieName_; }
    // A change is under way (from the show until the scene is shown).
    bool sceneChangeRunning() const { return sceneShowStep_ != SceneShowStep::Idle; }
    bool saveDisabled() const { return saveDisabled_; }
    bool soundFromOnShow() const { return soundFromOnShow_; }
    void setSoundFromOnShow(bool v) { soundFromOnShow_ = v; }
    // The camera a loaded game brings; applied by the next show.
    void setRestoredCamera(bool zoomIn, CGPoint position) {
        restoreCamera_ = true;
        restoredCameraZoom_ = zoomIn;
        restoredCameraPosition_ = position;
    }
    // The class bound to a scene by name ("MiniGameCashMachine"); empty for none.
    static std::string sceneMiniGameClass(const std::string& sceneName);

    // The steps, each the completion of the one before.
    void sceneShowFadeInDidStop();
    void sceneShowDelayDidStop();
    void sceneShowLoadDidStop();
    void sceneShowFadeOut();
    void sceneShowLoadLogoFadeInDidStop();
    void sceneShowFadeOutTextureFadeOut();
    void sceneShowFadeOutDidStop();
    void sceneShowDidStop();

    static std::string sceneMainMenu() { return "MainMenuStreet"; }
    static std::string sceneTutorial() { return "Room0908Tutorial"; }
    static std::string variablePlayCredits() { return "tobecontinuedcredits"; }

    // ---- Game state and slots (GameEngine_Menu_GameState.cpp)
    // Slot 0 is the game in progress, 1 to 6 the player's saves.
    static constexpr int kSlotCount = 6;
    // Byte lengths of the two pictures (RGB 565 in square power-of-two buffers).
    static constexpr uint32_t kScreenshotSize = 256 * 256 * 2;
    static constexpr uint32_t kCamerashotSize = 512 * 512 * 2;
    static std::string gameStateSlotFileName(int slot);
    static std::string gameStateSlotCameraFileName(int slot);
    static std::string gameStateSlotInfoFileName(int slot);
    // Writes slot 0; NO while saving is off, the tutorial refuses it, no scene
    // is named or there is no game state, and when the write fails.
    bool saveGameState();
    // The menu's save into slot 1 to 6: asks first when the slot is used.
    void saveGameStateSlot(int slot);
    // The replace question's yes: saves into the slot it asked about.
    void saveGameStateSlotReplaceYes(Object* context);
    // Saves, then copies slot 0's game and photo into the slot, without asking.
    void saveGameStateSlotReplace(int slot);
    // NO when no picture of the scene could be taken (the preview is then
    // written without one) or the write failed.
    bool saveGameStateSlotInfo(int slot);
    // Makes the slot the game in progress and loads it. NO (state reset, slot 0
    // untouched) when the slot does not read as a game state whose scene exists.
    bool loadGameStateSlot(int slot);
    // A value that is not a dictionary does nothing.
    void loadGameStateData(const PlistValue& state);
    // Removes slot 0's photo, then its game.
    void eraseGameStateFiles();
    bool gameStateSlotExists(int slot);
    bool gameStateExists() { return gameStateSlotExists(0); }
    // The scene alone, halved to 160 x 240 in a 256 x 256 buffer; null when
    // the scene cannot be read back.
    Data screenshotTextureData();
    // The scene alone, 320 x 480 in a 512 x 512 buffer; null as above.
    Data camerashotTextureData();
    // NO, and the photo file untouched, without a picture of the scene.
    bool saveGameStateCameraShot();
    // Slot 0's photo; null when there is none or it does not decode.
    Ref<Texture2D> loadGameStateCameraShot();
    void loadGameStateSlotInfo(TEGameStateSlotInfo* info, int slot);
    void saveSettings();
    // The language, then the texts of "Misc" and of the scene shown.
    void setLocale(const std::string& name);
    // "1h 02min" in the locale's words; hours go on past 24, seconds are dropped.
    std::string playTimeString(double seconds, bool prefix, bool uppercase);

    void setSaveDisabled(bool disabled) { saveDisabled_ = disabled; }
    void setPreviousSceneName(std::optional<std::string> name) { previousSceneName_ = std::move(name); }
    // The "scene" of the last state loaded; empty when none.
    const std::string& sceneToResume() const { return sceneToResume_; }
    // The camera of the last state loaded, for the next scene shown.
    bool restoreCamera() const { return restoreCamera_; }
    bool restoredCameraZoom() const { return restoredCameraZoom_; }
    CGPoint restoredCameraPosition() const { return restoredCameraPosition_; }
    void clearRestoredCamera();
    // The slot the replace question is about; 0 when none is open.
    int saveGameStateSlotPending() const { return saveGameStateSlotPending_; }

    // ---- Launch and lifecycle
    void loadSettings() override;
    void startMainMenu() override;
    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    void didReceiveMemoryWarning() override;
    void viewDoubleTap(Object* sender) {}

    std::string tellAFriend_gameName() override;
    std::string tellAFriend_gameAppId() override;
    std::string tellAFriend_message() override;
    std::optional<std::string> tellAFriend_moregames() override;

    // Game state. Until the first reset there are no containers: every read
    // gives "0" (or nothing) and every write does nothing.
    void resetGameState();

    // Game variables: string values by exact name; unset reads "0".
    std::string variableValueString(const std::string& name) const override;
    // Leading whitespace, an optional sign and the leading digits; 0 when none.
    int variableValueInteger(const std::string& name) const override;
    bool variable(const std::string& name, bool equalsBoolean) const override;
    // An empty name is ignored. Storing an "Item" variable whose integer value
    // changes moves it to the end of the inventory order, or out of it at 0.
    void setVariable(const std::string& name, const std::string& value) override;
    void setVariable(const std::string& name, int value) override;
    // No value removes the variable (a scene change may have no other scene to name).
    void setVariableValueString(const std::string& name, const std::optional<std::string>& value);
    // The variable reads "0" again and leaves the inventory order.
    void removeVariable(const std::string& name) override;
    GameVariablesSnapshot allVariables() const;
    // Replaces every variable and the inventory order by the snapshot's.
    void restorVariablesFrom(const GameVariablesSnapshot& snapshot);
    static std::string itemVariable(const std::string& item) { return "Item" + item; }

    // The items held, in the order obtained or last changed.
    const std::vector<std::string>& inventoryItemOrderArray() const;
    // Characters in the order first met, each once.
    const std::vector<std::string>& characterInfoOrderArray() const;
    void dialogWithCharacter(const std::string& name);

    // Byte blocks by key, for puzzle state that is not a short string. A null
    // Data when the key holds none.
    Data miscDataForKey(const std::string& key) const;
    // Storing a null Data removes the key.
    void setMiscData(const Data& data, const std::string& key);
    void removeMiscDataForKey(const std::string& key);

    // ---- Scene audio (GameEngine_Menu_Audio.cpp)
    // Music, ambience loops and passage sounds are chosen by the script zones
    // "_MUSIC" and "_SOUNDS" of "Misc", each scene's own "_SOUNDS", and the
    // "_SOUNDTO" and "_SOUNDFROM" of the scenes a change leaves and loads.
    // While a script is tested the variable "SCENE" names the scene it is
    // tested for (unset for no name); it is removed afterwards.
    //
    // The first "_MUSIC" action with a condition that holds and a "MUSIC"
    // command decides: a track name (0 when unknown) or "CURRENT", and
    // after "#" a volume in percent (clamped; 100 without). Without one:
    // silence (0) at 1.0. Either output may be null.
    void music(int* ident, float* volume, const std::string& sceneName);
    // Asks the sound engine for the current scene's music and its volume.
    // With force another track stops at once first; the answer is then YES
    // when a new track must start (the scene change waits a frame for it).
    bool refreshMusicForceStartNow(bool force);
    void refreshMusic() override { refreshMusicForceStartNow(false); }
    // Before the fade to black: the track goes silent when the next scene
    // has another one.
    void refreshMusicSceneWillLoad(const std::string& nextSceneName, const std::string& currentSceneName);
    // Before the fade to black: stops the loops the next scene does not
    // choose and lowers a kept loop to the next scene's volume; starts nothing.
    void refreshAmbianceSceneWillLoad(const std::string& nextSceneName, const std::string& currentSceneName);
    // Every sound of the current scene's "_SOUNDS", whatever its conditions.
    void loopingSounds(std::vector<Ref<TESound>>& sounds, const std::string& sceneName);
    // The loops that must run for `sceneName` and those that must stop: the
    // sounds of "Misc"'s "_SOUNDS" actions (and, testing the current scene,
    // its own) that hold start; those that do not hold stop when they are
    // tagged SCENE= for one of the two scenes (or, testing the current scene,
    // are conditional without a tag), unless they also start.
    void ambianceToStart(std::vector<Ref<TESound>>& start, std::vector<Ref<TESound>>& stop,
                         const std::optional<std::string>& previousSceneName, const std::string& sceneName,
                         bool testCurrentScene) override;
    // Plays once the first sound of the first action of `zone` that holds for
    // `otherSceneName` and whose first line has a sound. Nothing without
    // either.
    void startSoundFromOrTo(TEZone* zone, const std::optional<std::string>& otherSceneName);

    // ---- Content lookups and store links (GameEngine_Menu_Lookups.cpp)
    // Texts and reactions that belong to no scene live in zones of "Misc",
    // found by their localized name compared exactly. An action's condition
    // content is a plain key there, compared or split, never evaluated.
    //
    // "MENU": the first line of the first action keyed `key` that has lines.
    // The zone is remembered until "Misc" is built again.
    std::optional<std::string> localizedMenuString(const std::string& key);
    // "ITEMCOMBINE": the first action whose key (up to the first ",") is
    // "A+B" or "B+A".
    Ref<TEAction> itemCombine(const std::string& itemA, const std::string& itemB) const;
    // "ITEMACTION": the first action keyed by the item alone (any
    // orientation) or by "item,orientation".
    Ref<TEAction> itemDescription(const std::string& item, const std::string& orientation) const;
    // "ITEMNAME": the verb of the action keyed by the item; "---" without one.
    std::string localizedItemName(const std::string& item) const;
    // "USE": one of its actions at random; nothing without any.
    Ref<TEAction> randomActionItemNoUse() const;

    // Opens a store page (type 2 an album, else an application), asking
    // first where leaving the game ends it, telling the player when there is
    // no network. Target performs selector, once, when the page is not
    // opened; a request made while another waits for its answer is not
    // opened at all.
    void launchiTunes(const std::string& identifier, unsigned type, Object* target, SEL selector);
    void launchiTunes(const std::string& identifier, unsigned type) {
        launchiTunes(identifier, type, nullptr, nullptr);
    }
    // The alerts' answers (the context is not used).
    void launchiTunesYes(Object* context = nullptr);
    void launchiTunesNo(Object* context = nullptr);
    void launchiTunesYesNoConnection(Object* context = nullptr);
    // The page a request keeps for its question; none once it is opened or not.
    const std::optional<std::string>& storeRequestIdentifier() const { return storeRequest_.identifier; }

private:
    // The first "Misc" zone whose localized name is `name` exactly.
    TEZone* miscZoneNamed(std::string_view name) const;
    void launchiTunesOpen();
    void storeRequestDidNotOpen();

    // The store request kept for the answer of its alert.
    struct StoreRequest {
        enum class Waiting { None, Question, NoConnection };
        std::optional<std::string> identifier;
        unsigned type = 0;
        Callback didNotOpen;
        Waiting waiting = Waiting::None;
        // The alert asked; a request whose alert is gone waits no more.
        Weak<AlertView> alert;
    };
    StoreRequest storeRequest_;

public:
    // ---- Movies with subtitles (GameEngine_Menu_Movie.cpp)
    // The subtitles of a movie are the actions of the scene named like it:
    // the first dialogue line is the text (a backslash and an n break the
    // line), the condition's "TIME" the window, written "m.ss#m.ss".
    struct MovieSubtitleWindow {
        float start = -1;
        float end = -1;
    };
    // Clears what an earlier movie left, then loads the movie's subtitle
    // scene when there is one with a valid subtitle.
    void moviePlayBackWillStart(const std::string& name) override;
    // Only with a subtitle: the label over the movie and its 0.1 s timer.
    void moviePlayBackDidStart() override;
    // Timer, label and subtitle scene go.
    void moviePlayBackDidFinish() override;
    // The timer's tick.
    void moviePlayBackRefreshSubtitle();
    // YES when the action has a dialogue line and a "TIME" of two numbers
    // with 0 <= start < end (as written); the window then holds the seconds.
    bool movieSubtitleAction(TEAction* action, MovieSubtitleWindow* window) const;
    // The first valid subtitle whose window holds `t` (both ends included).
    TEAction* movieSubtitleActionFromPlaybackTime(double t, MovieSubtitleWindow* window) const;
    // The first valid subtitle after `current` in zone and action order (the
    // first of all for none).
    TEAction* movieSubtitleNextActionFromCurrentAction(TEAction* current, MovieSubtitleWindow* window) const;
    // Minutes, a point and two digits of seconds, to seconds.
    static float convertTimeFloatToTimeInterval(float time);
    // A number as a text's float value: the leading decimal number, else 0;
    // 0 also for one too large to hold.
    static float movieFloatValue(std::string_view text);
    // The subtitle clock freezes while the application is away and resumes
    // one second behind.
    void moviePlayBack_applicationWillResignActive();
    void moviePlayBack_applicationDidBecomeActive();

    // ---- Resource release and reload (GameEngine_Menu_Resources.cpp)
    // In the background the GL textures that can be rebuilt from their
    // archives are deleted; the texture objects stay where they are. On
    // return each recorded archive is read once more and every released
    // texture adopts the GL texture of an equal fresh one.
    void releaseResources();
    void reloadResources();
    // Each does nothing when either argument is missing.
    void addTexturesScene(TEScene* scene, const std::string& name);
    void addTexturesData(TERenderNode* node, const std::string& name);
    void addTextureData(Texture2D* texture, const std::string& name);
    // Flag 0 takes textures that can be unloaded, flag 1 those that can be
    // copied, any other flag none; a texture already listed is not added.
    static void addTexture(Texture2D* texture, std::vector<Ref<Texture2D>>& list, int flag);
    // Every frame of a mesh node (split 1, then split 2), then the children
    // depth first.
    static void addTexturesNode(TERenderNode* node, std::vector<Ref<Texture2D>>& list, int flag);
    // The archive read again: its started tree's copyable textures.
    static void loadAndAddTexturesScene(const std::string& name, std::vector<Ref<Texture2D>>& list);
    static void loadAndAddTexturesData(const std::string& name, std::vector<Ref<Texture2D>>& list);

    // Between a release and the following reload: what was released, under
    // which archive names (each name and texture once).
    struct ReleaseRegistry {
        std::vector<std::string> sceneNames;
        std::vector<std::string> dataNames;
        std::vector<Ref<Texture2D>> textures;
    };
    const std::optional<ReleaseRegistry>& releaseRegistry() const { return releaseRegistry_; }
    // Told of every archive a reload reads (the scene flag says which kind).
    using ReloadReadHook = void (*)(const std::string& name, bool scene);
    static void setReloadReadHook(ReloadReadHook hook) { reloadReadHook_ = hook; }

private:
    std::optional<ReleaseRegistry> releaseRegistry_;
    static inline ReloadReadHook reloadReadHook_ = nullptr;

public:

    TEScene* movieSubtitleScene() const { return movieSubtitleScene_.scene.get(); }
    TEAction* movieSubtitleCurrentAction() const { return movieSubtitleAction_; }
    MovieSubtitleWindow movieSubtitleWindow() const { return movieSubtitleWindow_; }
    MovieLabel* movieSubtitleLabel() const { return movieSubtitleLabel_.get(); }
    RunLoop::Timer* movieSubtitleTimer() const { return movieSubtitleTimer_.get(); }
    double movieSubtitleClock() const { return movieSubtitleClock_; }
    double movieSubtitleStartTime() const { return movieSubtitleStartTime_; }

private:
    void movieSubtitleRemoveLabel();

    // Its records hold a scene: only an unload lets it go, also when the
    // controller goes first.
    struct UnloadedScene {
        Ref<TEScene> scene;
        UnloadedScene() = default;
        UnloadedScene(const UnloadedScene&) = delete;
        UnloadedScene& operator=(const UnloadedScene&) = delete;
        ~UnloadedScene() { release(); }
        void release() {
            if (Ref<TEScene> s = std::move(scene)) s->unload();
        }
    };
    UnloadedScene movieSubtitleScene_;
    std::optional<std::string> movieSubtitleName_;
    TEAction* movieSubtitleAction_ = nullptr;  // of the subtitle scene
    MovieSubtitleWindow movieSubtitleWindow_;
    Ref<MovieLabel> movieSubtitleLabel_;
    Ref<RunLoop::Timer> movieSubtitleTimer_;
    double movieSubtitleClock_ = 0;
    double movieSubtitleStartTime_ = 0;

public:
    // ---- (end of movies with subtitles)

    // ---- The scene the launch shows behind the start-up picture: the main
    // menu, or another scene a developer asks for.
    const std::string& startSceneName() const { return startSceneName_; }
    void setStartSceneName(std::string name) { startSceneName_ = std::move(name); }
    static constexpr const char* kDefaultStartScene = "MainMenuStreet";

private:
    // Installs the controller as the scene's host for its own lifetime.
    struct HostInstallation {
        explicit HostInstallation(SceneHost* host) : host(host) { SceneHost::setCurrent(host); }
        ~HostInstallation() {
            if (SceneHost::current() == host) SceneHost::setCurrent(nullptr);
        }
        SceneHost* host;
    };
    struct AlignedFree {
        void operator()(void* p) const noexcept;
    };

    // Where a scene change waits; a completion of another step is stale.
    enum class SceneShowStep { Idle, FadeToBlack, Load, LoadDidStop, LoadScript, FadeOut, LogoFade, ShowScript };
    void sceneChangeLock();
    void sceneChangeUnlock();
    // Goes on by itself, once the runner is done with the action, when it
    // will drop the completion of a step.
    void continueWhenRunnerWillNot(TEAction* action, Object* target, SEL selector);
    // The frame's check of such a wait.
    void sceneShowRunnerWait();
    // Drops the pending steps and waits of a change that is superseded.
    void cancelSceneShowSteps();
    // The runner has carried out the action handed over last.
    bool runnerDone() const;
    // The screen of a script's last command (a choice, the game over) is up.
    bool scriptScreenShown() const;
    // "_SHOW" once no screen of the "_LOAD" script is up any more.
    void sceneShowScript();
    // The black layer is up and opaque, and no fade from black is taking it away.
    bool fadeLayerBlack() const;
    bool fadingToBlack() const;

    // ---- Game state and slots (GameEngine_Menu_GameState.cpp)
    enum class SaveResult { Refused, Failed, Written };
    SaveResult writeGameState();
    // The scene alone drawn into the snapshot framebuffer and read back as
    // RGB 565 (surface width x height) into pixels(); NO without a place to do
    // it. Once the pixels are used, endReadBack binds the view's framebuffer
    // again (`previous` without a view) and retakes the overlay picture.
    bool readBackScene(GLint* previous);
    void endReadBack(GLint previous);
    // The surface fits the read-back buffers and the snapshot target.
    bool readBackFits(const Texture2D& target) const;

    void renderInterfaceLayers(bool withLowerBatch);
    void renderTopLayers();
    void runFadeCompletions();
    // Binds the snapshot framebuffer and freezes the scene into it and its
    // mip; NO when there is no snapshot texture to draw into.
    bool beginSnapShot();
    void startFade(Object* target, SEL selector, float duration, bool toBlack);
    void resetFullScreenTexture(Texture2D* texture, bool blended, GLint filter);

    static inline GameEngine_Menu* instance_ = nullptr;
    static inline bool failScratchAllocation_ = false;

    std::shared_ptr<GameObjectFactory> factory_;

    // The running fade's completions, oldest first.
    std::vector<Callback> fadeDidStopInvocation_;
    int renderMode_ = 0;
    bool renderSceneLetterBox_ = false;
    bool renderingMainMenuString_ = false;
    Ref<Texture2D> textureInterface_;
    Ref<Texture2D> textureSnapshot_;
    Ref<Texture2D> textureSnapshotMipMap_;
    std::unique_ptr<uint8_t, AlignedFree> pixelsMemory_;
    uint16_t* pixels_ = nullptr;
    uint16_t* pixels2_ = nullptr;
    uint16_t* pixels3_ = nullptr;
    uint8_t* pixelsRgba_ = nullptr;
    // The surface the scratch block was sized for, in pixels.
    size_t pixelsCapacity_ = 0;
    Ref<TEZone> localizedMenuStringZone_;
    Ref<TEScene> miscActions_;
    Ref<TEScene> scene_;
    Ref<MiniGame> sceneMiniGame_;
    Ref<MiniScript> sceneMiniScript_;
    Ref<DialoguePlayer> dialogEngine_;
    Ref<TEMeshBatch> interfaceMeshBatchBelow_;
    Ref<TEMeshBatch> interfaceMeshBatchAbove_;
    Ref<AlertView> interfaceAlertView_;
    Ref<GameOverScreen> interfaceGameOver_;
    Ref<FingerCursor> interfaceFinger_;
    Ref<ChoiceDialog> interfaceDialog_;
    Ref<Cellphone> interfaceCellphone_;
    Ref<CrowbarInteraction> interfaceCrowbar_;
    Ref<PullDownMenu> interfaceMenu_;

    std::string sceneName_;
    std::optional<std::string> previousSceneName_;
    bool isMainMenu_ = false;
    std::optional<std::string> pendingMovieName_;
    bool pendingMovieSkip_ = false;
    float pendingMovieFadeDuration_ = 0;
    bool restoreCamera_ = false;
    bool restoredCameraZoom_ = false;
    CGPoint restoredCameraPosition_{0, 0};
    bool saveDisabled_ = false;
    bool soundFromOnShow_ = true;
    SceneShowStep sceneShowStep_ = SceneShowStep::Idle;
    // What a wait on the runner or on a script's screen goes on with.
    SEL sceneShowWaitNext_ = nullptr;
    SceneShowStep sceneShowWaitStep_ = SceneShowStep::Idle;
    bool sceneShowWaitForScreen_ = false;
    // The one unit of the input lock a change holds.
    bool sceneChangeLocked_ = false;
    double playTime_ = 0;
    double playTimeLastReading_ = 0;
    bool needRenderFadeView_ = false;
    KtTiming fadeTiming_;
    Ref<Texture2D> fullScreenTexture_;
    KtTiming fullScreenTextureTiming_;
    GLint fullScreenTextureFilter_ = GL_NEAREST;
    bool fullScreenTextureBlended_ = false;

    std::string startSceneName_ = kDefaultStartScene;
    HostInstallation hostInstallation_{this};

    // ---- Game state and slots
    std::string sceneToResume_;
    int saveGameStateSlotPending_ = 0;

    // The game-state containers, all present or all absent.
    std::optional<GameVariables> variables_;
    std::optional<std::vector<std::string>> inventoryItemOrderArray_;
    std::optional<std::vector<std::string>> characterInfoOrderArray_;
    std::optional<PlistDict> miscDataDictionary_;

    // ---- Start paths (GameEngine_Menu_Start.cpp)
public:
    // The slot that asks for a new game; also where the chosen slot rests.
    static constexpr int kSlotNewGame = 2147483647;
    static constexpr const char* kFirstRoom = "Room0907Day";
    static constexpr const char* kNewGameMovie = "MoviePreviously";
    static constexpr const char* kStartUpPicture = "Default";
    void newGame(const std::string& name);
    // At launch only: a fresh state, the game objects (built once), the scene.
    void startGameScene(const std::string& name);
    void newGameFromMainMenu();
    // A new game (slot above 6) or the game in progress or a save slot
    // (0 to 6), with input locked until the scene change loads. A request
    // made while another is on its way is ignored.
    void loadGameStateSlotFromMainMenu(int slot);
    void loadGameStateFromMainMenuFadeDidStop();
    void loadGameStateFromMainMenuDelayDidStop();
    // The card in the inventory and the seven characters met.
    void initGameStateForNewGame();
    int slotToLoad() const { return slotToLoad_; }
    // A start path is on its way to the scene change.
    bool startPathRunning() const { return startStep_ != StartStep::Idle; }

private:
    enum class StartStep { Idle, Waiting, Unloaded };
    // Joins the scene change at `step`, dropping what an earlier one left pending.
    void enterSceneChange(SceneShowStep step);
    int slotToLoad_ = kSlotNewGame;
    StartStep startStep_ = StartStep::Idle;
};
