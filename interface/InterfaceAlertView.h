#pragma once
// The modal message box: a framed box in the middle of the screen with a
// message of up to five lines and one Continue button (type 0) or a Yes and a
// No button (type 1). While it is up the screen and every other text are
// dimmed, a full-screen view swallows every other tap, and input stays locked
// while it grows in and while it fades out. The caller's callback runs once
// the box is fully gone and input is open again, so it may show a new alert.

#include <optional>
#include <string>

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "platform/Geometry.h"

class TEMeshBatch;
class TERenderMesh;
class TERenderNode;

class InterfaceAlertView : public AlertView {
public:
    // The alert's own view and string idents.
    static constexpr int kViewYes = 3;
    static constexpr int kViewNo = 4;
    static constexpr int kViewContinue = 5;
    static constexpr int kViewBlocker = 6;
    static constexpr int kStringMessage = 1;
    static constexpr float kVerticalOffset = 30;

    // Takes the "AlertView" child of the shared "Interface" tree (the root may
    // be null, or lack it: the alert then works without its box art).
    explicit InterfaceAlertView(TERenderNode* root);
    ~InterfaceAlertView() override;

    void update() override;
    void render() override;
    // From the show until its hide has finished.
    bool active() const override { return active_; }
    // Only the alert's buttons (3, 4 and 5) answer, and only once the box
    // has grown in.
    void viewTouchUpInside(TEView* view) override;
    // Continue and Yes call target's yes selector, No its no selector, each
    // with the context, after the hide. While another alert is up nothing
    // shows and the no selector runs at once.
    void showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes, SEL1 selectorNo,
                      Object* context) override;

    // ---- For drivers and tests
    enum class Button { Yes, No, Continue };
    // YES while the shown alert takes a tap on its buttons: after the grow-in,
    // before a button was tapped.
    bool answering() const { return active_ && shown_ && result_ == kNoResult; }
    // The centre of that button in drawing-space points (origin lower left),
    // none when the alert is not up or has no such button.
    std::optional<CGPoint> buttonCentre(Button button) const;
    int type() const { return type_; }
    // The ident of the tapped button, none before a tap.
    std::optional<int> result() const {
        return result_ == kNoResult ? std::nullopt : std::optional<int>(result_);
    }
    float dimming() const { return timingFade_.value.x; }
    TERenderNode* nodeRoot() const { return nodeRoot_.get(); }
    const TEMeshBatch* batch() const { return batch_.get(); }
    // Whether the batch is to be rebuilt in the next update.
    bool batchRefresh() const { return batchRefresh_; }

private:
    static constexpr int kNoResult = -1;

    // A callback as the caller gave it: target, selector and the context it
    // is passed, none of them kept alive by the alert.
    struct Invocation {
        Weak<Object> target;
        SEL1 selector = nullptr;
        Weak<Object> context;
        bool isSet() const { return target && selector; }
        void invoke() const { performSelector(target.get(), selector, context.get()); }
    };

    void hide();
    void showDidStop();
    void hideDidStop();
    void releaseResources();
    void makeButton(int ident, CGPoint position, CGSize size);
    void fadeBoxNodes(float from, float to, float duration);
    void lockInput(int delta);

    float verticalOffset_ = kVerticalOffset;
    Ref<TERenderNode> nodeRoot_;
    TERenderMesh* meshFrame_ = nullptr;
    TERenderMesh* meshButtonContinue_ = nullptr;
    TERenderMesh* meshButtonContinueHighlight_ = nullptr;
    TERenderMesh* meshButtonYesNo_ = nullptr;
    TERenderMesh* meshButtonNoHighlight_ = nullptr;
    TERenderMesh* meshButtonYesHighlight_ = nullptr;
    TERenderMesh* meshGlass_ = nullptr;

    Ref<TEMeshBatch> batch_;
    bool batchRefresh_ = false;
    KtTiming timingFade_;         // the screen's dimming (x)
    KtTiming timingStringAlpha_;  // the alpha of every other string (x)
    KtTiming timingScale_;        // the box's scale (x, y)

    bool active_ = false;
    bool shown_ = false;  // the grow-in has ended: the buttons answer
    int type_ = 0;
    Invocation didStopInvocationYes_;
    Invocation didStopInvocationNo_;
    int result_ = kNoResult;
};
