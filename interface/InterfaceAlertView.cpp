#include "interface/InterfaceAlertView.h"

#include "engine/GameEngine.h"

InterfaceAlertView::InterfaceAlertView(TERenderNode*) {}

void InterfaceAlertView::update() {
    if (!question_ || question_->frame == GameEngine::frameNumber()) return;
    // Taken out first: the answer may show the next alert.
    const Question q = *question_;
    question_.reset();
    // A continue alert (type 0) has only the one button.
    const bool yes = answer_ != Answer::No || q.type == 0;
    performSelector(q.target.get(), yes ? q.yes : q.no, q.context.get());
}

void InterfaceAlertView::render() {}
void InterfaceAlertView::viewTouchUpInside(TEView*) {}

void InterfaceAlertView::showWithType(int type, const std::string&, Object* target, SEL1 selectorYes, SEL1 selectorNo,
                                      Object* context) {
    if (answer_ == Answer::Refuse || question_) {
        performSelector(target, selectorNo, context);
        return;
    }
    question_ = Question{type, Weak<Object>(target), selectorYes, selectorNo, Weak<Object>(context),
                         GameEngine::frameNumber()};
}
