#pragma once
// The choice dialogue: over the blurred scene, the questioned character's
// picture scene ("Dialog" + ident) at the lower right, a framed panel on the
// left with the questions the player may ask (the picture scene's actions),
// a leave button and a button that swaps the list for a word keyboard.
// Choosing a question slides the panel out, plays its dialogue, applies its
// variables the first time only, and then brings the list back or follows
// its commands out of the screen (a scene, items, a store page, leaving).
//
// Every timed step holds the engine's input lock while it runs; `unload`
// cancels the pending steps and gives back the locks they held.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "platform/Geometry.h"

class TEAction;
class TEMeshBatch;
class TERenderMesh;
class TERenderNode;
class TEScene;
class TEString;
class TEView;
class Touch;

class InterfaceDialog : public ChoiceDialog {
public:
    // View idents.
    static constexpr int kViewKeyFirst = 18;
    static constexpr int kViewKeySpace = 54;
    static constexpr int kViewKeyDelete = 55;
    static constexpr int kViewKeyEnter = 56;
    static constexpr int kViewKeyLast = 56;
    static constexpr int kViewToggle = 58;
    static constexpr int kViewLeave = 59;
    static constexpr int kViewPanel = 60;
    static constexpr int kViewScroll = 61;
    static constexpr int kViewRowFirst = 62;
    // String idents.
    static constexpr int kStringWord = 45;
    static constexpr int kStringCursor = 46;
    static constexpr int kStringRowFirst = 60;
    // The list.
    static constexpr int kMaxRows = 20;
    static constexpr float kColumnX = 50;
    static constexpr float kRowHeight = 34;
    static constexpr float kTopOffset = 50;
    static constexpr float kPanelWidth = 200;
    static constexpr float kPanelHeight = 220;
    static constexpr float kCursorRestX = -20;
    static constexpr float kKeyboardOffset = 188;
    // The characters of keys 18 to 54.
    static constexpr std::string_view kKeyCharacters = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    static constexpr int kKeyCount = kViewKeyLast - kViewKeyFirst + 1;

    InterfaceDialog();
    ~InterfaceDialog() override;

    // ---- The flow controller's contract
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void update() override;
    void render() override;
    bool choice() const override { return choice_; }
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;
    void viewTouch(TEView* view, CGPoint moved) override;
    TERenderNode* nodeInterface() const override { return nodeInterface_.get(); }

    // Opens the choice dialogue `ident`; target performs selector once it
    // has closed (kept only when both are given). Virtual for the doubles
    // that watch the runner hand over.
    virtual void loadDialog(const std::string& ident, Object* target, SEL selector);
    // Everything loaded goes; `choice` stays as it is.
    void unload();

    // ---- Questions and their marks
    // The game variable that marks a question asked: ident "_" zone "_" action.
    std::string actionVariable(const TEAction* action) const;
    bool isActionVariableTrue(const TEAction* action) const;
    void actionVariableSetTrue(const TEAction* action);
    // Origin p plus s times the frame's first corner; size s times its extent
    // (the frame holds x0, y0 in its origin and x1, y1 in its size).
    static CGRect rectFromPosition(CGPoint p, CGRect frame, CGPoint s);
    // Places rows and their texts from the scroll container's offset.
    void refreshChoicesFromScroll(TEView* view);

    // ---- The word keyboard
    // Upper case, letters and digits only.
    static std::string keyboardTrimmedString(std::string_view text);
    // At least 8 and at most 32 characters fit the title box for a font
    // whose "W" is that wide; a zero width gives 32.
    static unsigned keyboardInputMaxCountForWidth(float width);
    bool keyboardKeyIsValid(int ident) const;
    // The three matching stages; each answers an action of the picture scene
    // (or of the synonym table) or nothing.
    TEAction* actionDialogFromSceneForInput(const std::string& word) const;
    TEAction* actionDialogFromCustomWordsForInput(const std::string& word) const;
    TEAction* actionDialogFromSceneForActionCustom(const std::string& key) const;
    void keyboardEnter();

    // ---- For drivers and tests
    bool interfaceShown() const { return interface_; }
    bool keyboardAvailable() const { return keyboardAvailable_; }
    bool keyboardInputAvailable() const { return keyboardInputAvailable_; }
    unsigned keyboardInputMaxCount() const { return keyboardInputMaxCount_; }
    float scrollHeight() const { return scrollHeight_; }
    const std::string& dialogIdent() const { return dialogIdent_; }
    const std::vector<Ref<TEAction>>& sentences() const { return sentences_; }
    TEScene* scene() const { return scene_.get(); }
    TEScene* customWords() const { return customWords_.get(); }
    const KtTiming& alpha() const { return alpha_; }
    TERenderMesh* node(std::string_view name) const;
    TERenderMesh* keyNode(int ident) const;
    const TEMeshBatch* meshBatch() const { return meshBatch_.get(); }
    // The word typed so far; empty without the keyboard's string.
    std::string keyboardWord() const;
    static float cursorBlinkTime() { return cursorBlinkTime_; }
    static void setCursorBlinkTime(float t) { cursorBlinkTime_ = t; }

private:
    void lock();
    void unlock();
    void after(SEL step, float delay);

    // Opening and the panel.
    void loadDialogDidStop();
    void showCharacter();
    void characterMoveInDidStop();
    float buildRows(float surplus);
    void slideFrameIn();
    // The slide-out; `step` is performed on this object when it has ended.
    void hideCharacterDidStopSelector(SEL step);
    void characterMoveOutDidStop();
    void removeView();
    // Carrying out a question.
    void triggerChoice();
    void triggerChoiceDidStop();
    void triggerChoiceDidStopStopChoie();
    void triggerChoiceDidStopDelay();
    void stopChoice();
    void handOverItems(const std::string& names, SEL then);
    void showListAgain();
    void storeDidAsk();

    // The keyboard.
    void gatherKeyNodes();
    void refreshKeys(Touch* touch, bool touchUpInside);
    void refreshKeyboardInput(TEView* key);
    void dropKeyboardTouch();
    void keyboardEnterHideDidStop();
    void switchKeyboard();
    void switchKeyboardDidStop();
    void refreshButtons();
    void placeCursor();
    void blinkCursor();
    bool keyboardTrackingAllowed() const;

    Callback didStopInvocation_;
    std::string dialogIdent_;
    Ref<TEScene> scene_;
    Ref<TEScene> customWords_;
    bool choice_ = false;
    bool interface_ = false;
    SEL didStopSelector_ = nullptr;
    std::vector<Ref<TEAction>> sentences_;
    float scrollHeight_ = kPanelHeight;
    KtTiming alpha_;

    bool keyboardAvailable_ = false;
    bool keyboardInputAvailable_ = false;
    unsigned keyboardInputMaxCount_ = 8;
    std::vector<Ref<TERenderMesh>> keyboardKeyNodes_;  // 39, a missing one null
    Ref<Touch> keyboardTouch_;

    Ref<TEMeshBatch> meshBatch_;
    Ref<TERenderNode> nodeInterface_;
    Ref<TERenderMesh> nodeKeyboard_, nodeTitleBox_, nodeLeftUp_, nodeLeftDown_, nodeLeft_, nodeCursor_;

    int heldLocks_ = 0;  // the input locks the pending steps hold
    static inline float cursorBlinkTime_ = 0;
};
