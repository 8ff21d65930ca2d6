#include "interface/InterfaceAlertView.h"

InterfaceAlertView::InterfaceAlertView(TERenderNode*) {}

void InterfaceAlertView::update() {}
void InterfaceAlertView::render() {}
bool InterfaceAlertView::active() const { return false; }
void InterfaceAlertView::viewTouchUpInside(TEView*) {}

void InterfaceAlertView::showWithType(int, const std::string&, Object* target, SEL1, SEL1 selectorNo,
                                      Object* context) {
    // The caller must not wait for an answer that never comes.
    performSelector(target, selectorNo, context);
}
