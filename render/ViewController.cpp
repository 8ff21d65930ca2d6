#include "render/ViewController.h"

#include "engine/GameEngine.h"

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == InterfaceOrientationLandscapeRight || orientation == InterfaceOrientationLandscapeLeft;
}

void ViewController::touchesBegan(const TouchSet& touches, Event* event) {
    if (GameEngine* e = GameEngine::instance()) e->touchesBegan(touches, event);
}
void ViewController::touchesMoved(const TouchSet& touches, Event* event) {
    if (GameEngine* e = GameEngine::instance()) e->touchesMoved(touches, event);
}
void ViewController::touchesEnded(const TouchSet& touches, Event* event) {
    if (GameEngine* e = GameEngine::instance()) e->touchesEnded(touches, event);
}
void ViewController::touchesCancelled(const TouchSet& touches, Event* event) {
    if (GameEngine* e = GameEngine::instance()) e->touchesCancelled(touches, event);
}

void ViewController::didReceiveMemoryWarning() {
    ViewControllerBase::didReceiveMemoryWarning();
    if (GameEngine* e = GameEngine::instance()) e->didReceiveMemoryWarning();
}

void ViewController::addBlackView() { GameEngine::setBlackScreen(true); }
void ViewController::removeBlackView() { GameEngine::setBlackScreen(false); }

void ViewController::viewWillAppear(bool animated) {
    addBlackView();
    ViewControllerBase::viewWillAppear(animated);
}
void ViewController::viewWillDisappear(bool animated) {
    addBlackView();
    ViewControllerBase::viewWillDisappear(animated);
}
void ViewController::viewDidAppear(bool animated) {
    removeBlackView();
    ViewControllerBase::viewDidAppear(animated);
}
void ViewController::viewDidDisappear(bool animated) {
    removeBlackView();
    ViewControllerBase::viewDidDisappear(animated);
}
