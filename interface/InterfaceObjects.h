#pragma once
// The interface objects of the running game by their own classes, so that
// the screens and the puzzles reach each other without going through the
// flow controller's contracts. The program's factory records each object it
// makes; the references are weak, so a released game reads null.

#include "interface/InterfaceAlertView.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceCrowbar.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceGameOver.h"
#include "interface/InterfaceMenu.h"
#include "platform/Object.h"

struct InterfaceObjects {
    Weak<InterfaceAlertView> alertView;
    Weak<InterfaceGameOver> gameOver;
    Weak<InterfaceFinger> finger;
    Weak<InterfaceDialog> dialog;
    Weak<InterfaceCellphone> cellphone;
    Weak<InterfaceCrowbar> crowbar;
    Weak<InterfaceMenu> menu;

    // The one set of the process.
    static InterfaceObjects& shared();
};
