#include "platform/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"

AffineTransform AffineTransform::rotation(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

float AffineTransform::angle() const { return std::atan2(b, a); }

CGRect Screen::bounds() { return CGRectMake(0, 0, 320, 480); }

// ---------------------------------------------------------------- responders

void Responder::touchesBegan(const TouchSet& touches, Event* event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, Event* event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, Event* event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

// ---------------------------------------------------------------- views

View::View(CGRect frame) { setFrame(frame); }

View::~View() {
    for (const Ref<View>& v : subviews_) v->superview_ = nullptr;
}

void View::setFrame(CGRect frame) {
    frame_ = frame;
    center_ = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}

void View::setCenter(CGPoint c) {
    center_ = c;
    frame_.origin = {c.x - frame_.size.width / 2, c.y - frame_.size.height / 2};
}

void View::addSubview(View* view) {
    if (!view || view == this) return;
    Ref<View> keep(view);
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(keep);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    Ref<View> keep(this);  // the erase below may drop the last reference
    std::erase_if(parent->subviews_, [this](const Ref<View>& v) { return v.get() == this; });
}

View* View::hitTest(CGPoint p) {
    if (hidden_ || !userInteractionEnabled_) return nullptr;
    const CGRect f = frame_;
    if (!CGRectContainsPoint(f, p)) return nullptr;
    const CGPoint local{p.x - f.origin.x, p.y - f.origin.y};
    // The last subview lies on top.
    for (size_t i = subviews_.size(); i-- > 0;)
        if (View* hit = subviews_[i]->hitTest(local)) return hit;
    return this;
}

Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

// ---------------------------------------------------------------- windows

Window::Window(CGRect frame) : View(frame) {}

Window::~Window() {
    if (Application* app = Application::shared()) app->windowGone(this);
}

void Window::makeKeyAndVisible() {
    visible_ = true;
    if (Application* app = Application::shared()) app->setKeyWindow(this);
}

bool Window::isKeyWindow() const {
    Application* app = Application::shared();
    return app && app->keyWindow() == this;
}

// ---------------------------------------------------------------- view controllers

namespace {
std::vector<ViewControllerBase*>& controllers() {
    static std::vector<ViewControllerBase*> all;
    return all;
}
}  // namespace

ViewControllerBase::ViewControllerBase() { controllers().push_back(this); }

ViewControllerBase::~ViewControllerBase() {
    cancelTransition();
    setView(nullptr);
    std::erase(controllers(), this);
}

std::vector<ViewControllerBase*> ViewControllerBase::allControllers() { return controllers(); }

void ViewControllerBase::setView(View* view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = Ref<View>(view);
    if (view_) view_->controller_ = this;
}

Responder* ViewControllerBase::nextResponder() const { return view_ ? view_->superview() : nullptr; }

void ViewControllerBase::cancelTransition() {
    if (transition_) transition_->invalidate();
    transition_.reset();
}

void ViewControllerBase::presentModalViewController(ViewControllerBase* modal, bool animated) {
    if (!modal || modal_ || transition_) return;
    modal_ = Ref<ViewControllerBase>(modal);
    viewWillDisappear(animated);
    modal->viewWillAppear(animated);
    if (!animated) return finishPresenting();
    animatedTransition_ = true;
    transition_ = RunLoop::main().scheduledTimer(kTransitionSeconds, this,
                                                 selector(&ViewControllerBase::finishPresenting), false);
}

void ViewControllerBase::finishPresenting() {
    transition_.reset();
    const bool animated = std::exchange(animatedTransition_, false);
    if (modal_) modal_->viewDidAppear(animated);
    viewDidDisappear(animated);
}

void ViewControllerBase::dismissModalViewController(bool animated) {
    if (!modal_ || transition_) return;
    modal_->viewWillDisappear(animated);
    viewWillAppear(animated);
    if (!animated) return finishDismissing();
    animatedTransition_ = true;
    transition_ = RunLoop::main().scheduledTimer(kTransitionSeconds, this,
                                                 selector(&ViewControllerBase::finishDismissing), false);
}

void ViewControllerBase::finishDismissing() {
    transition_.reset();
    const bool animated = std::exchange(animatedTransition_, false);
    Ref<ViewControllerBase> modal = std::move(modal_);
    if (modal) modal->viewDidDisappear(animated);
    viewDidAppear(animated);
}
