// Touches and view taps passed on to the screens, the dialogue player and
// the puzzle; one-finger pan and two-finger pinch zoom of the live scene.
#include "game/GameEngine_Menu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/GameEngine.h"
#include "render/TEView.h"
#include "scene/TEAnchor.h"

namespace {

// The choice dialogue's scrolling list: the one view whose drags are passed on.
constexpr int kChoiceListViewIdent = 61;
// How far the farther-moving finger of a pinch travels before a zoom step.
constexpr float kPinchTravel = 40.0f;

using TouchHandler = void (TouchReceiver::*)(const TouchSet&, Event*);

// Each receiver is held for the call: a handler may change scene or screens.
template <class T>
void pass(const Ref<T>& receiver, TouchHandler handler, const TouchSet& touches, Event* event) {
    // The local Ref keeps the receiver alive even if its handler clears the member it came from,
    // and a null receiver is skipped. The cast to TouchReceiver is needed because the handler is a
    // pointer to a member of that base, while T may have several bases; the call still dispatches
    // virtually.
    if (Ref<T> held = receiver) (static_cast<TouchReceiver&>(*held).*handler)(touches, event);
}


// FLT_MAX in both coordinates marks a missing point; a single such coordinate still counts as
// known.
bool known(CGPoint p) { return p.x != FLT_MAX || p.y != FLT_MAX; }

}  // namespace

// Only new touches are dropped in render mode 0. Ends, cancels and moves have no such test, so a
// receiver that saw a touch begin still hears how it went on.
void GameEngine_Menu::touchesBegan(const TouchSet& touches, Event* event) {
    if (renderMode_ == 0) return;
    pass(interfaceMenu_, &TouchReceiver::touchesBegan, touches, event);
    pass(interfaceFinger_, &TouchReceiver::touchesBegan, touches, event);
    pass(interfaceDialog_, &TouchReceiver::touchesBegan, touches, event);
    pass(interfaceCellphone_, &TouchReceiver::touchesBegan, touches, event);
    pass(dialogEngine_, &TouchReceiver::touchesBegan, touches, event);
    pass(sceneMiniGame_, &TouchReceiver::touchesBegan, touches, event);
}

void GameEngine_Menu::touchesEnded(const TouchSet& touches, Event* event) {
    pass(interfaceMenu_, &TouchReceiver::touchesEnded, touches, event);
    pass(interfaceFinger_, &TouchReceiver::touchesEnded, touches, event);
    pass(interfaceDialog_, &TouchReceiver::touchesEnded, touches, event);
    pass(interfaceCellphone_, &TouchReceiver::touchesEnded, touches, event);
    pass(dialogEngine_, &TouchReceiver::touchesEnded, touches, event);
    pass(sceneMiniGame_, &TouchReceiver::touchesEnded, touches, event);
}

void GameEngine_Menu::touchesCancelled(const TouchSet& touches, Event* event) {
    pass(interfaceMenu_, &TouchReceiver::touchesCancelled, touches, event);
    pass(interfaceFinger_, &TouchReceiver::touchesCancelled, touches, event);
    pass(interfaceDialog_, &TouchReceiver::touchesCancelled, touches, event);
    pass(interfaceCellphone_, &TouchReceiver::touchesCancelled, touches, event);
    pass(dialogEngine_, &TouchReceiver::touchesCancelled, touches, event);
    pass(sceneMiniGame_, &TouchReceiver::touchesCancelled, touches, event);
}

// The menu, finger cursor, choice dialogue, phone and dialogue player get the move first. Then the
// gate decides whether the scene may pan or zoom, and the puzzle comes last, so a closed gate
// keeps moves from it too.
void GameEngine_Menu::touchesMoved(const TouchSet& touches, Event* event) {
    pass(interfaceMenu_, &TouchReceiver::touchesMoved, touches, event);
    pass(interfaceFinger_, &TouchReceiver::touchesMoved, touches, event);
    pass(interfaceDialog_, &TouchReceiver::touchesMoved, touches, event);
    pass(interfaceCellphone_, &TouchReceiver::touchesMoved, touches, event);
    pass(dialogEngine_, &TouchReceiver::touchesMoved, touches, event);

    // Read after the forwarding: a receiver may just have opened a screen.
    if (!sceneMoveGateOpen()) return;

    // The finger cursor's own touch neither counts nor pans.
    const Touch* cursorTouch = interfaceFinger_ ? interfaceFinger_->getTouch() : nullptr;
    // The event also counts fingers that rest, while touches holds those that moved. With two
    // fingers down and one moving, count is 2 and touch2 stays null: the scene does not pan, and
    // no pinch starts either.
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    const long count = static_cast<long>(onScreen) - (cursorTouch ? 1 : 0);
    Touch* touch1 = nullptr;
    Touch* touch2 = nullptr;
    for (const Ref<Touch>& t : touches) {
        if (t.get() == cursorTouch) continue;
        if (!touch1) {
            touch1 = t.get();
        } else {
            touch2 = t.get();
            break;
        }
    }

    // Held for the whole branch, because moving or zooming can call script code that replaces
    // scene_.
    if (Ref<TEScene> scene = scene_) {
        if (count == 1 && touch1 && !touch2 && !scene->noMove()) {
            if (!zooming()) scenePan(*scene, touch1);
        } else if (count > 1 && !(interfaceFinger_ && interfaceFinger_->exitHotspotOverlayShown())) {
            // A scene without zoom gets the raw touches instead, and either pointer can be null
            // here. The pinch needs both.
            if (scene->noZoom()) scene->multiTouch1(touch1, touch2);
            else if (touch1 && touch2) scenePinch(*scene, touch1, touch2);
        }
    }

    pass(sceneMiniGame_, &TouchReceiver::touchesMoved, touches, event);
}

// A screen that does not exist blocks nothing. Unlike gameUserInteraction, this also demands
// render mode 1.
bool GameEngine_Menu::sceneMoveGateOpen() const {
    const GameEngine* engine = GameEngine::instance();
    return (!interfaceMenu_ || interfaceMenu_->closed()) && renderMode_ == 1 &&
           !(engine && engine->viewSelectionDetection()) && !(engine && engine->userInteraction() != 0) &&
           !zooming() && !(interfaceDialog_ && interfaceDialog_->choice()) &&
           !(dialogEngine_ && dialogEngine_->dialog()) && !(interfaceAlertView_ && interfaceAlertView_->active()) &&
           !(interfaceCrowbar_ && interfaceCrowbar_->started()) &&
           !(interfaceCellphone_ && interfaceCellphone_->isSwitchedOn());
}

// Moves the scene by the finger's step since its previous position, in view coordinates. From
// (100, 50) to (110, 45) the scene is given (10, -5). The mini script and the finger cursor can
// each veto the step before anything moves.
void GameEngine_Menu::scenePan(TEScene& scene, Touch* touch) {
    const GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    const CGPoint now = engine->locationInGLView(touch);
    const CGPoint before = engine->previousLocationInGLView(touch);
    if (sceneMiniScript_ && !sceneMiniScript_->sceneMoveEnabled()) return;
    if (interfaceFinger_ && !interfaceFinger_->sceneMoveEnabled()) return;
    scene.move({now.x - before.x, now.y - before.y}, touch);
    // The script is read again after the move and held for the call, so whichever script is in
    // place now is told.
    if (Ref<MiniScript> script = sceneMiniScript_) script->sceneDidMove(touch);
}

// Turns a pinch into a single zoom step, in or out, not a continuous scale. Starts at (100, 100)
// and (200, 100) with fingers now at (80, 100) and (245, 100) give a travel of 45, past the
// threshold of 40. The span grew from 100 to 165, so it zooms in around (162.5, 100).
void GameEngine_Menu::scenePinch(TEScene& scene, Touch* touch1, Touch* touch2) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    const CGPoint s1 = engine->initialLocationInGLView(touch1);
    const CGPoint s2 = engine->initialLocationInGLView(touch2);
    // A touch the table does not hold has no start to measure from.
    if (!known(s1) || !known(s2)) return;
    const CGPoint p1 = engine->locationInGLView(touch1);
    const CGPoint p2 = engine->locationInGLView(touch2);
    // The larger of the two distances counts, not their sum: one finger resting while the other
    // moves 40 is enough, but 39 each is not.
    const float travel = std::max(CGPointDistance(s1, p1), CGPointDistance(s2, p2));
    // Spread or closer by comparing the spans, not by their ratio: both
    // fingers may have started on the same point.
    const float span = CGPointDistance(p1, p2);
    // Two fingers sliding in parallel can travel far and keep their span; an equal span gives no
    // direction, so no step is taken.
    const float startSpan = CGPointDistance(s1, s2);
    if (travel < kPinchTravel || span == startSpan) return;

    const bool spread = span > startSpan;
    const CGPoint centre{p1.x + (p2.x - p1.x) * 0.5f, p1.y + (p2.y - p1.y) * 0.5f};
    // The start points move on first: a zoom that completes at once may
    // already call back into the touch routing.
    engine->setInitialLocationInGLView(touch1, p1);
    engine->setInitialLocationInGLView(touch2, p2);
    // The start points have already moved on, so a step refused here or by the script still uses
    // up its travel, and the fingers must move another 40 for the next try. A scene already in the
    // wanted zoom state is left as it is.
    if (zooming() || scene.zoom() == spread) return;
    if (sceneMiniScript_ && !sceneMiniScript_->sceneZoomEnabled()) return;
    // Each direction names its own completion method, which passes the news to the mini script.
    if (spread) scene.zoom(true, centre, false, this, selector(&GameEngine_Menu::sceneDidZoomIn));
    else scene.zoom(false, centre, false, this, selector(&GameEngine_Menu::sceneDidZoomOut));
}

// Drags on other views, or with no view, are ignored.
void GameEngine_Menu::viewTouchMoved(TEView* view, CGPoint move) {
    if (!view || view->ident() != kChoiceListViewIdent) return;
    if (Ref<ChoiceDialog> dialog = interfaceDialog_) dialog->viewTouch(view, move);
}

void GameEngine_Menu::viewTouchUpInside(TEView* view) {
    // Every handler sees the tap, even after one has acted on it.
    if (Ref<AlertView> alert = interfaceAlertView_) alert->viewTouchUpInside(view);
    // Each member is read only when its turn comes, so a screen that an earlier handler opened or
    // removed is seen in its new state.
    if (Ref<GameOverScreen> gameOver = interfaceGameOver_) gameOver->viewTouchUpInside(view);
    if (Ref<MiniGame> puzzle = sceneMiniGame_) puzzle->viewTouchUpInside(view);
    if (Ref<DialoguePlayer> dialog = dialogEngine_) dialog->viewTouchUpInside(view);
    if (Ref<ChoiceDialog> choice = interfaceDialog_) choice->viewTouchUpInside(view);
    if (Ref<Cellphone> phone = interfaceCellphone_) phone->viewTouchUpInside(view);
    if (Ref<PullDownMenu> menu = interfaceMenu_) menu->viewTouchUpInside(view);
}

// True when no screen, dialogue, engine lock or running zoom has hold of the input. Screens that
// were never made count as closed.
bool GameEngine_Menu::gameUserInteraction() const {
    const GameEngine* engine = GameEngine::instance();
    if (engine && engine->viewSelectionDetection()) return false;
    if (engine && engine->userInteraction() != 0) return false;
    if (interfaceAlertView_ && interfaceAlertView_->active()) return false;
    if (interfaceMenu_ && !interfaceMenu_->closed()) return false;
    if (interfaceDialog_ && interfaceDialog_->choice()) return false;
    if (dialogEngine_ && dialogEngine_->dialog()) return false;
    if (interfaceGameOver_ && interfaceGameOver_->active()) return false;
    if (interfaceCellphone_ && interfaceCellphone_->isSwitchedOn()) return false;
    if (interfaceCrowbar_ && interfaceCrowbar_->started()) return false;
    return !zooming();
}

// Without a scene, or with a scene that has no anchor, the answer is false, so callers need no
// check of their own.
bool GameEngine_Menu::zooming() const {
    const TEAnchor* camera = scene_ ? scene_->anchor() : nullptr;
    return camera && camera->zooming();
}

// Called when the zoom begun in scenePinch completes. The script is looked up at that moment and
// may differ from the one that allowed the zoom.
void GameEngine_Menu::sceneDidZoomIn() {
    if (Ref<MiniScript> script = sceneMiniScript_) script->sceneDidZoomIn();
}

void GameEngine_Menu::sceneDidZoomOut() {
    if (Ref<MiniScript> script = sceneMiniScript_) script->sceneDidZoomOut();
}

// Portrait exactly while the phone is switched on; without a phone it is false.
bool GameEngine_Menu::dialogOrientationIsPortrait() const {
    return interfaceCellphone_ && interfaceCellphone_->isSwitchedOn();
}
