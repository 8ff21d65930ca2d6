#pragma once
// The cellphone: an overlay that slides in over the blurred scene with a home
// screen of four tabs (keypad, messages, contacts, camera), changes screens
// with a sideways slide and slides out again. Its calls and its message are
// scripted by the zones of the scene "Cellphone"; its camera keeps one photo
// with the game in progress. While it is off it holds no art.
//
// One class over four files:
//   InterfaceCellphone.cpp          the shell: entries, switching on and off,
//                                   the screen machine, tabs, home button,
//                                   titles, loading, touch routing;
//   InterfaceCellphoneCalls.cpp     keypad, contact list and calls;
//   InterfaceCellphoneMessages.cpp  the message and the camera;
//   InterfaceCellphoneDrawing.cpp   the per-frame screen building and drawing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "platform/Geometry.h"
#include "render/TileViewEngine.h"

class TEAction;
class TEMeshBatch;
class TERenderMesh;
class TERenderNode;
class TEScene;
class TEString;
class TEZone;
class Texture2D;
class Touch;

class InterfaceCellphone : public Cellphone {
public:
    // Values of state().
    static constexpr uint32_t kStateOff = 0, kStateOn = 1, kStateSwitchingOff = 2, kStateSwitchingOn = 3;
    // Screens.
    static constexpr uint32_t kScreenHome = 0, kScreenKeypad = 1, kScreenNoMessage = 2, kScreenMessage = 3,
                              kScreenContacts = 4, kScreenCalling = 5, kScreenCamera = 6;
    // A screen value that changes nothing.
    static constexpr uint32_t kScreenNone = 2147483647;
    // View idents.
    static constexpr int kViewShutter = 10, kViewTabPhone = 11, kViewTabMessages = 12, kViewTabContacts = 13,
                         kViewTabCamera = 14, kViewHome = 15;
    // String idents: the two titles, the status line, the message text.
    static constexpr int kStringPreviousScreen = 41, kStringCurrentScreen = 42, kStringHomeScreen = 43,
                         kStringMessageReceived = 44;
    // In the phone frame: the 320 x 480 portrait frame, origin lower left.
    static constexpr CGRect kScreenRect{{59, 80}, {205, 307}};
    static constexpr CGRect kContentRect{{65, 99}, {194, 200}};

    InterfaceCellphone();
    ~InterfaceCellphone() override;

    // ---- The shell (InterfaceCellphone.cpp) --------------------------------
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void update() override;
    bool isSwitchedOn() const override;
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;
    void resetSwitchOnTimer() override;
    TERenderNode* rootNode() const override;

    // Out of the pocket at the home screen, without completion.
    void switchOn();
    // The common switch-on; target performs selector once the phone is off
    // again (neither stored unless both are given).
    void switchOnDidSwitchOffTarget(Object* target, SEL selector);
    // Releases everything (also from the destructor).
    void unload();

    uint32_t state() const { return state_; }
    uint32_t currentScreen() const { return currentscreen_; }
    uint32_t previousScreen() const { return previousscreen_; }
    float switchOnTimer() const { return switchOnTimer_; }
    const KtTiming& blurTiming() const { return blurTiming_; }
    const KtTiming& screenTransition() const { return screentransition_; }
    // The phone-frame point of a touch.
    CGPoint cellphoneTouchLocation(Touch* touch) const;
    // ---- end of the shell's public block ----

    // ---- Keypad, contacts and calls (InterfaceCellphoneCalls.cpp) ----------
    // Dials a number (1 to 9 characters) as soon as the phone has slid in.
    void callNumber(const std::string& number);

    const std::string& keyboardInput() const { return keyboardInput_; }
    const KtTiming& contactsOffset() const { return contactsOffset_; }
    const std::vector<TERenderMesh*>& contactArray() const { return contactArray_; }
    TERenderMesh* selectedContact() const { return selectedContact_; }

    // Where the digits of a typed number stand: each digit of `text` with its
    // x, in groups of three, centred on 0; other characters are skipped.
    struct KeyboardGlyph {
        int digit;
        float x;
    };
    static std::vector<KeyboardGlyph> keyboardInputLayout(std::string_view text);
    // The contact book's name in a contact node's name ("ContactAnna" ->
    // "Anna"); none without the prefix or without anything after it.
    static std::optional<std::string> contactNameFromNodeName(std::string_view nodeName);
    // The contact book: name -> number.
    static const std::map<std::string, std::string>& contactPhoneNumbers();
    // ---- end of the calls' public block ----

    // ---- Messages and camera (InterfaceCellphoneMessages.cpp) --------------
    // The message `key` arrives; target performs selector once the phone is
    // off again.
    void messageReceived(const std::string& key, Object* target, SEL selector);
    // The first "_MESSAGE" action with lines; with evaluate, the first whose
    // condition holds (or has none).
    TEAction* firstMessageEvaluate(bool evaluate) const;
    Texture2D* cameraShot() const { return cameraShot_.get(); }
    // ---- end of the messages' public block ----

    // ---- Drawing (InterfaceCellphoneDrawing.cpp) ---------------------------
    void render() override;
    // ---- end of the drawing's public block ----

private:
    // ---- The shell's private block -----------------------------------------
    // The input lock: one unit taken or given back, counted so that the
    // phone never gives back more than it holds.
    void lock();
    void unlock();
    void switchOnDelayed();
    void switchOnBlurDidStop();
    void switchOnMoveDidStop();
    void switchOff();
    void switchOffDidStop();
    void checkAutoSwitchOn();
    void loadNodes();
    void unloadNodes();
    void startTransitionToScreen(uint32_t screen, bool reverse);
    void transitionToScreenDidStop();
    void unloadPreviousScreen();
    void refreshScreen();
    std::string infoStringForScreen(uint32_t screen) const;
    // Empty when the zone or the key's action is missing.
    std::string localizedString(const std::string& key) const;
    void tabBarTriggerButton(int ident);
    void homeButtonTrigger();
    // An entry may switch on: the phone is off with no switch-on on its way,
    // and its archive loads with a finite root transform. Asked before any
    // lock is taken.
    bool canSwitchOn() const;
    // The switch-on of an entry that canSwitchOn has let through.
    void switchOnChecked(Object* target, SEL selector);
    // A switch-on whose art cannot be loaded goes back off at once.
    void switchOnAbandon();
    // The kept touches that left the screen while input was locked, when
    // their end reached no screen, are let go; the list settles as after a
    // cancel.
    void forgetLiftedTouches();

    Ref<TEScene> scene_;
    mutable TEZone* sceneZoneString_ = nullptr;  // not held; valid while scene_ is
    Ref<TERenderNode> rootNode_;
    Ref<TERenderNode> nodeCellphone_, nodeHomeButtonHighlight_, nodeInfoView_, nodeTabBarView_;
    Ref<TERenderNode> nodeTabBarPhone_, nodeTabBarMessages_, nodeTabBarContacts_, nodeTabBarCamera_;
    Ref<TERenderNode> nodeMessageSender_, nodeMessageView_, nodeKeyboardView_;
    Ref<TERenderNode> nodeKeyboardDigitHighlight_, nodeKeyboardCallHighlight_, nodeContactView_;
    // The contacts are meshes: their alpha fades.
    Ref<TERenderMesh> nodeContactHome_, nodeContactAnna_, nodeContactFelicity_, nodeContactJohn_;
    Ref<TERenderMesh> nodeContactDon_, nodeContactTodd_, nodeContactBank_, nodeContactVuzirer_;
    Ref<TERenderNode> nodeCameraView_, nodeCameraButton_, nodeCameraButtonHighlight_;
    Ref<TERenderNode> nodeDigit_[10];
    Ref<TERenderNode> nodeGlassEffect_;
    Ref<TEString> infoStringPreviousScreen_, infoStringCurrentScreen_, infoStringHomeScreen_,
        infoStringMessageReceivedScreen_;

    uint32_t state_ = kStateOff;
    uint32_t currentscreen_ = kScreenHome;
    uint32_t previousscreen_ = kScreenHome;
    KtTiming blurTiming_;
    KtTiming screentransition_;
    int32_t renderModeSaved_ = -1;
    Callback didSwitchOffInvocation_;
    std::optional<std::string> switchOnMessageReceived_;
    std::optional<std::string> switchOnCallNumber_;
    float switchOnTimer_ = 0;
    Ref<Touch> cellphoneTouch_;
    bool render_ = false;  // drawn from the slide-in until switch-off ends
    bool switchOnQueued_ = false;  // an entry waits for its next-frame step
    int heldLocks_ = 0;            // the input locks the pending steps hold
    // ---- end of the shell's private block ----

    // ---- Keypad, contacts and calls: private block -------------------------
    // Column and row of a phone-frame point; (-1, -1) outside the keys.
    static CGPoint keyboardColRow(CGPoint point);
    static bool keyboardColRowValid(CGPoint colRow);
    // 0-9 digits, 10 delete, 11 call; kScreenNone when no key.
    static uint32_t keyboardKey(CGPoint point);
    // The end of cellphoneTouch_ on the keypad at a phone-frame point.
    void keyboardPress(CGPoint point);
    // Screen 1's key highlight under the touch point (-1, -1 for none).
    void addKeyboardHighlightToBatch(TEMeshBatch* batch, CGPoint touchPoint);
    void addKeyboardInputToBatch(TEMeshBatch* batch, float y);
    // Lays out the contact list (screen 4) and adds it to the clipped batch.
    void addContactsToBatch(TEMeshBatch* clipped);
    // The contact list and the number book at load; released at unload.
    void loadContacts();
    void unloadContacts();
    void startCallFromKeyboard();
    void startCall();
    void startCallFromSounds();
    TEAction* actionCallNumber(const std::string& number);
    TEAction* actionCallEndedNumber(const std::string& number);
    void contactsTouchInit();
    void contactsTouchUnload();
    void refreshContactList();
    void contactsTouchBegan(Touch* touch);
    void contactsTouchMoved();
    void contactsTouchEndedCancel(bool cancelled);
    TERenderMesh* contactUnderLocation(CGPoint point) const;
    void selectContact(TERenderMesh* contact);
    static float moveFromPrevious(CGPoint previous, CGPoint current);
    void selectContactCenterDidStop();
    void selectContactMoveDidStop();
    void selectContactCallingSoundDialingDidStop();
    void selectContactCallingSoundCallingDidStop();
    void selectContactSoundWrongNumberDidStop();
    void selectContactDialogDidStop();
    void selectContactCallDidStop();
    void selectContactCallEndedDidStop();
    void selectContactCallEndedDialogDidStop();
    // Orders the farther contact from the selected one first (<0: a first).
    static int contactSortByDistance(TERenderMesh* a, TERenderMesh* b, void* context);
    // The answer or closing action of `zone` ("_CALL" or "_CALLENDED") for a number.
    TEAction* actionForNumber(const char* zoneName, TEZone*& zone, const std::string& number);

    friend class CellphoneCallsTestSeam;

    std::string keyboardInput_;
    TERenderMesh* selectedContact_ = nullptr;  // not held; one of contactArray_
    std::map<std::string, std::string> contactPhoneNumberDictionary_;
    std::vector<TERenderMesh*> contactArray_;  // not held; the node fields hold them
    Ref<Touch> contactsTouch_;
    KtTiming contactsOffset_;
    TEAction* actionCallNumber_ = nullptr;       // not held; valid while scene_ is
    TEAction* actionCallEndedNumber_ = nullptr;  // not held
    TEZone* sceneZoneCall_ = nullptr;            // not held
    TEZone* sceneZoneCallEnded_ = nullptr;       // not held
    // ---- end of the calls' private block ----

    // ---- Messages and camera: private block --------------------------------
    // The arrival's effects at the end of the switch-on blur.
    void messageArrival();
    // Screen 6: the shutter (view 10).
    void cameraShutter();
    // Releases the photo and loads the saved one again (null when none).
    void reloadCameraShot();
    void releaseCameraShot();
    // The photo of screen 6; nothing on the others.
    void renderScreen(uint32_t screen);
    // The senders of refused messages, called back in the next frame.
    void refusedMessagesCallBack();

    Ref<Texture2D> cameraShot_;
    std::vector<Callback> refusedMessageSenders_;  // weak targets
    // ---- end of the messages' private block ----

    // ---- Drawing: private block --------------------------------------------
    // The four batches, made at load and released at unload.
    void loadBatches();
    void unloadBatches();
    // The drawing half of update: the screens rebuilt into the batches.
    void updateScreens();
    void addCellphoneScreen(uint32_t screen, TEMeshBatch* batch, bool touch);
    // One side: plain batch, clipped batch, title, status line or message
    // text, photo. `changing`: the clip goes back to the screen window.
    void renderSide(bool previous, bool changing);
    // Tests read the batches and buffers and build single screens.
    friend struct CellphoneDrawingProbe;

    Ref<TEMeshBatch> meshBatchPreviousScreen_, meshBatchPreviousScreenScissor_;
    Ref<TEMeshBatch> meshBatchCurrentScreen_, meshBatchCurrentScreenScissor_;
    tagGLboVCT stringBufferPreviousScreen_[4] = {};
    tagGLboVCT stringBufferCurrentScreen_[4] = {};
    tagGLboVCT stringBufferHomeScreen_[4] = {};
    tagGLboVCT stringBufferMessageReceivedScreen_[4] = {};
    bool stringBooleanPreviousScreen_ = false;
    bool stringBooleanCurrentScreen_ = false;
    // ---- end of the drawing's private block ----
};
