#pragma once
// The game's root view controller: accepts both landscape orientations, passes
// every touch on to the engine, forwards memory warnings, and blacks out the
// frames drawn while a modal controller slides in or out.

#include "platform/Window.h"

class ViewController : public ViewControllerBase {
public:
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void didReceiveMemoryWarning() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    static void addBlackView();
    static void removeBlackView();
};
