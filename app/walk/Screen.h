#pragma once
// What lies where on the screen, as the walk reads the running game: the
// view that takes a touch, the zone of a scene, the nearest point inside.
#include <functional>
#include <optional>
#include <string>

#include "app/walk/Walkthrough.h"
#include "platform/Backend.h"

class InterfaceDialog;
class InterfaceFinger;
class InterfaceMenu;
class TEView;
class TEZone;

namespace walk {

constexpr float kWidth = screen::kLandscapeWidth, kHeight = screen::kLandscapeHeight;

// The view that takes a touch at a drawing point: the topmost that hit-tests.
TEView* viewAt(CGPoint drawing);
// The view a tap at `drawing` goes to: the topmost enabled one there, as the
// engine passes over disabled views (an option's mark over its switch).
TEView* tappableViewAt(CGPoint drawing);

// The screen point (landscape) where `hit` holds that lies nearest the middle
// of all such points of a grid, so that a tap lands well inside; none when it
// holds nowhere on the screen.
std::optional<CGPoint> findPoint(const std::function<bool(CGPoint drawing)>& hit);

// Input open for a view tap: no lock, no view already being touched.
bool viewsTakeInput();
// Where a tap reaches that view (landscape), with input open; none while the
// view is missing, disabled or covered everywhere.
std::optional<CGPoint> viewTapPoint(TEView* view);
// A dialogue plays, which talk taps through: a screen that starts one as
// it appears (the tutorial's explanations) has appeared.
bool dialoguePlays();

// The finger cursor, the pull-down menu and the choice dialogue of the
// running game; null without them.
InterfaceFinger* fingerCursor();
InterfaceMenu* pullDownMenu();
InterfaceDialog* choiceDialog();

// The menu's handle takes a touch-down near it before the finger cursor
// does; the pull it starts leaves the menu open, so the cursor refuses it.
bool menuHandleTakes(CGPoint drawing);

// The plain zone of that ident in the scene shown, and the screen point
// (landscape) where a finger lands well inside it; fails the line otherwise.
bool locateZone(Walkthrough& walk, const std::string& ident, TEZone*& zone, CGPoint& at);

}  // namespace walk
