#pragma once
// The modal alert. Until it is drawn it shows nothing; what it answers is set
// for the whole program: by default every alert is refused at once, as when
// another one is up, so no caller waits for an answer that never comes. A
// test may make it answer yes, no or continue instead: the alert is then up
// until the next frame's update, which answers it.

#include <optional>
#include <string>

#include "game/GameInterface.h"

class TERenderNode;

class InterfaceAlertView : public AlertView {
public:
    enum class Answer { Refuse, Yes, No, Continue };
    static void setAnswer(Answer answer) { answer_ = answer; }
    static Answer answer() { return answer_; }

    // The shared "Interface" tree (may be null); nothing is taken from it yet.
    explicit InterfaceAlertView(TERenderNode* root);

    void update() override;
    void render() override;
    bool active() const override { return question_.has_value(); }
    void viewTouchUpInside(TEView* view) override;
    // Continue and yes call target's yes selector, no its no selector, each
    // with the context. Refused, or while another alert is up: the no
    // selector at once.
    void showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes, SEL1 selectorNo,
                      Object* context) override;

private:
    struct Question {
        int type = 0;
        Weak<Object> target;
        SEL1 yes = nullptr, no = nullptr;
        Weak<Object> context;
        unsigned frame = 0;  // shown in this frame; answered in a later one
    };

    static inline Answer answer_ = Answer::Refuse;
    std::optional<Question> question_;
};
