// Touch input, the view registry and the drags of scrolling views.
#include <algorithm>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"

namespace {
constexpr CGPoint kFarAway{FLT_MAX, FLT_MAX};
constexpr float kInsideSoundDelay = 0.2f;
constexpr float kTapReportDelay = 0.25f;
constexpr float kTapReportDelayPressed = 0.5f;
constexpr float kTapBand = 36;  // 6 points, squared
constexpr float kInertia = 4;

bool isEndingPhase(const Touch* t) { return t->phase() == TouchPhase::Ended; }
}  // namespace

// ---------------------------------------------------------------- registry

TEView* GameEngine::allocViewWithIdent(int ident) {
    auto view = makeRef<TEView>();
    view->setIdent(ident);
    assignSoundsToView(view.get());
    // A second view under a registered ident would leave the old one in the
    // array without a way to reach it: the new one takes its place instead.
    if (auto old = dictOfView_.find(ident); old != dictOfView_.end()) {
        std::fprintf(stderr, "GameEngine: view ident %d allocated while registered; the new view replaces it\n",
                     ident);
        arrayOfViewReplaced_.push_back(old->second);
        removeViewWithIdent(ident);
    }
    dictOfView_[ident] = view;
    arrayOfView_.push_back(view);
    sortViews();
    setNeedRefreshViews(true);
    return view.get();
}

void GameEngine::assignSoundsToView(TEView* view) {
    if (!view) return;
    view->setSoundViewTouchInside(1);
    view->setSoundViewTouchOutside(1);
    view->setSoundViewTouchUpInside(2);
}

TEView* GameEngine::viewWithIdent(int ident) const {
    auto it = dictOfView_.find(ident);
    return it == dictOfView_.end() ? nullptr : it->second.get();
}

void GameEngine::removeViewWithIdent(int ident) {
    auto it = dictOfView_.find(ident);
    if (it == dictOfView_.end()) return;
    Ref<TEView> view = it->second;
    if (viewTouchMoveView_ == view) {
        // The drag ends silently: no settle, no callback.
        viewTouchMoveTouch_.reset();
        viewTouchMoveView_.reset();
        viewTouchMoveTriggerTap_ = false;
    }
    dictOfView_.erase(it);
    arrayOfView_.erase(std::remove(arrayOfView_.begin(), arrayOfView_.end(), view), arrayOfView_.end());
    // Parent and clip are plain pointers: the views that named this one as
    // theirs would otherwise read it after it is freed.
    auto forget = [&view](TEView* other) {
        if (!other) return;
        if (other->parent() == view.get()) other->setParent(nullptr);
        if (other->clip() == view.get()) other->setClip(nullptr);
    };
    for (const Ref<TEView>& other : arrayOfView_) forget(other.get());
    forget(viewTouchUpInsideView_.get());
    // Strings name views the same way, as their rollover and their clip.
    if (TileStringEngine* strings = TileStringEngine::getInstance()) {
        for (const Ref<TEString>& string : strings->arrayOfString()) {
            if (string->rollover() == view.get()) {
                string->setRollover(nullptr);
                setNeedRefreshStrings(true);
            }
            if (string->clip() == view.get()) string->setClip(nullptr);
        }
    }
    sortViews();
    setNeedRefreshViews(true);
}

void GameEngine::sortViews() {
    std::stable_sort(arrayOfView_.begin(), arrayOfView_.end(),
                     [](const Ref<TEView>& a, const Ref<TEView>& b) { return a->ident() > b->ident(); });
}

// ---------------------------------------------------------------- coordinates

CGPoint GameEngine::locationInGLView(const Touch* touch) const {
    if (!touch) return kFarAway;
    const CGPoint p = touch->location();
    if (isOrientationLandscapeLeft()) return {screenWidth() - p.y, screenHeight() - p.x};
    return {p.y, p.x};
}

CGPoint GameEngine::previousLocationInGLView(const Touch* touch) const {
    if (!touch) return kFarAway;
    const CGPoint p = touch->previousLocation();
    if (isOrientationLandscapeLeft()) return {screenWidth() - p.y, screenHeight() - p.x};
    return {p.y, p.x};
}

CGPoint GameEngine::touchLocation(const Touch* touch, CGPoint none) {
    const GameEngine* engine = instance();
    return engine && touch ? engine->locationInGLView(touch) : none;
}

CGPoint GameEngine::previousTouchLocation(const Touch* touch, CGPoint none) {
    const GameEngine* engine = instance();
    return engine && touch ? engine->previousLocationInGLView(touch) : none;
}

CGPoint GameEngine::initialLocationInGLView(const Touch* touch) const {
    auto it = dictOfTouches_.find(touch);
    return it == dictOfTouches_.end() ? kFarAway : it->second;
}

TouchSet GameEngine::liftedTouches(const TouchSet& kept) {
    TouchSet lifted;
    const GameEngine* engine = instance();
    if (!engine) return lifted;
    for (const Ref<Touch>& t : kept)
        if (t && !engine->isTouchDown(t.get())) lifted.push_back(t);
    return lifted;
}

void GameEngine::setInitialLocationInGLView(const Touch* touch, CGPoint location) {
    auto it = dictOfTouches_.find(touch);
    if (it != dictOfTouches_.end()) it->second = location;
}

// ---------------------------------------------------------------- sounds and highlights

void GameEngine::playSound(int ident) {
    if (soundEngine_) soundEngine_->startSoundIdent(ident);
}

void GameEngine::startSoundViewTouchInsideDelayed(TEView* view) {
    soundViewTouchInsideIdent_ = view->soundViewTouchInside();
    performTarget(this, selector(&GameEngine::startSoundViewTouchInsideDelayedSelector), kInsideSoundDelay);
}

void GameEngine::startSoundViewTouchInsideDelayedSelector() {
    playSound(soundViewTouchInsideIdent_);
    soundViewTouchInsideIdent_ = 0;
}

void GameEngine::cancelStartSoundViewTouchInsideDelayed() {
    cancelPreviousPerformRequestsWithTarget(this, selector(&GameEngine::startSoundViewTouchInsideDelayedSelector));
}

void GameEngine::clearAllHighlights() {
    for (const Ref<TEView>& view : arrayOfView_) view->setHighlighted(0);
}

void GameEngine::releaseDrag() {
    viewTouchMoveTouch_.reset();
    viewTouchMoveView_.reset();
}

// ---------------------------------------------------------------- drags

void GameEngine::viewTouchMoveBegan(TEView* view, CGPoint location) {
    viewTouchMoveLastLocation_ = location;
    viewTouchMoveTriggerTap_ = true;
    view->stopAnimatingSubviewsOffset();
}

bool GameEngine::viewTouchMoveNoMove() const {
    const float dy = viewTouchMoveLastLocation_.y - lastTouchLocation_.y;
    return viewTouchMoveTriggerTap_ && dy * dy <= kTapBand;
}

bool GameEngine::viewTouchMoved(TEView* view, CGPoint move) {
    if (viewTouchMoveTriggerTap_ && viewTouchMoveNoMove()) return false;
    viewTouchMoveTriggerTap_ = false;
    view->initSubviewsOffsetWithDelta(move.y);
    if (gameEngineMenu_) gameEngineMenu_->viewTouchMoved(view, move);
    return true;
}

bool GameEngine::viewTouchMoveEnded(TEView* view, CGPoint move, CGPoint location) {
    if (!view) return false;
    if (!viewTouchMoveNoMove() && move.y != 0) {
        view->autoAnimatingSubviewsOffset(move.y * kInertia, false);
        return true;
    }
    bool bouncing = false;
    const float distance = autoAnimatingSubviewsOffsetValue(view, &bouncing);
    if (distance == 0) return false;
    view->autoAnimatingSubviewsOffset(distance, bouncing);
    return true;
}

float GameEngine::autoAnimatingSubviewsOffsetValue(TEView* view, bool* bouncing) const {
    if (bouncing) *bouncing = false;
    if (!view) return 0;
    const float o = view->getSubviewsOffsetValue();
    float m = 0;
    if (view->clip()) m = std::min(0.0f, view->clip()->size().height - view->size().height);
    if (o > 0) {
        if (bouncing) *bouncing = true;
        return -o;
    }
    if (o >= m) return 0;
    if (bouncing) *bouncing = true;
    return m - o;
}

void GameEngine::autoAnimatingSubviewsOffsetDidStop(TEView* view) {
    if (!view) return;
    bool bouncing = false;
    const float distance = autoAnimatingSubviewsOffsetValue(view, &bouncing);
    if (distance != 0) view->autoAnimatingSubviewsOffset(distance, bouncing);
}

// ---------------------------------------------------------------- taps

void GameEngine::viewTouchUpInside(TEView* view) {
    setUserInteraction(userInteraction() - 1);
    viewTouchUpInsideView_ = Ref<TEView>(view);
    if (view->touchUpInsideState()) {
        view->setTouchUpInside(true);
        performTarget(this, selector(&GameEngine::viewTouchUpInsideSelector), kTapReportDelayPressed);
    } else if (!view->noTexture()) {
        view->setHighlighted(1);
        performTarget(this, selector(&GameEngine::viewTouchUpInsideSelector), kTapReportDelay);
    } else {
        viewTouchUpInsideSelector();
    }
}

void GameEngine::viewTouchUpInsideSelector() {
    setUserInteraction(userInteraction() + 1);
    Ref<TEView> view = std::move(viewTouchUpInsideView_);
    viewTouchUpInsideView_.reset();
    if (!view) return;
    view->setTouchUpInside(false);
    view->setHighlighted(0);
    if (gameEngineMenu_) gameEngineMenu_->viewTouchUpInside(view.get());
}

// ---------------------------------------------------------------- touch entry points

void GameEngine::touchesBegan(const TouchSet& touches, Event* event) {
    const TouchSet& all = event ? event->allTouches() : touches;
    if (all.size() == 1 && !dictOfTouches_.empty()) dictOfTouches_.clear();
    for (const Ref<Touch>& t : touches) dictOfTouches_[t.get()] = locationInGLView(t.get());

    if (userInteraction_ == 0) {
        const bool freshGesture =
            std::all_of(all.begin(), all.end(), [&](const Ref<Touch>& t) { return touchSetContains(touches, t.get()); });
        if (freshGesture || viewSelectionDetection_) {
            bool rolloverTaken = false;
            for (const Ref<Touch>& t : touches) {
                const CGPoint at = locationInGLView(t.get());
                for (size_t i = arrayOfView_.size(); i-- > 0;) {
                    TEView* view = arrayOfView_[i].get();
                    if (!view->hitTest(at)) continue;
                    viewSelectionDetection_ = true;
                    if (!view->enabled()) continue;
                    if (!viewTouchMoveView_ && view->touchMove()) {
                        viewTouchMoveView_ = Ref<TEView>(view);
                        viewTouchMoveTouch_ = t;
                        viewTouchMoveBegan(view, at);
                    }
                    if (view->rollover() && !rolloverTaken) {
                        rolloverTaken = true;
                        if (view->highlighted() == 0) {
                            view->setHighlighted(1);
                            startSoundViewTouchInsideDelayed(view);
                        }
                        break;
                    }
                }
            }
        }
        if (!viewSelectionDetection_ && gameEngineMenu_) gameEngineMenu_->touchesBegan(touches, event);
    }
    if (!touches.empty()) lastTouchLocation_ = locationInGLView(touches.front().get());
}

void GameEngine::touchesMoved(const TouchSet& touches, Event* event) {
    const TouchSet& all = event ? event->allTouches() : touches;
    if (!touches.empty()) lastTouchLocation_ = locationInGLView(touches.front().get());
    if (userInteraction_ != 0) return;

    if (viewSelectionDetection_) {
        bool dragged = false;
        if (viewTouchMoveView_ && viewTouchMoveTouch_ && touchSetContains(touches, viewTouchMoveTouch_.get())) {
            const CGPoint prev = previousLocationInGLView(viewTouchMoveTouch_.get());
            const CGPoint cur = locationInGLView(viewTouchMoveTouch_.get());
            Ref<TEView> view = viewTouchMoveView_;
            if (viewTouchMoved(view.get(), {prev.x - cur.x, prev.y - cur.y})) {
                clearAllHighlights();
                cancelStartSoundViewTouchInsideDelayed();
                dragged = true;
            }
        }
        if (!dragged) {
            bool single = all.size() == 1;
            bool entered = false;
            for (const Ref<Touch>& t : touches) {
                const CGPoint at = locationInGLView(t.get());
                for (size_t i = arrayOfView_.size(); i-- > 0;) {
                    TEView* view = arrayOfView_[i].get();
                    if (!view->enabled() || !view->rollover() || !view->hitTest(at)) continue;
                    if (view->highlighted() == 0) {
                        view->setHighlighted(1);
                        cancelStartSoundViewTouchInsideDelayed();
                        playSound(view->soundViewTouchInside());
                        entered = true;
                    }
                    single = false;
                    break;
                }
            }
            for (size_t i = arrayOfView_.size(); i-- > 0;) {
                TEView* view = arrayOfView_[i].get();
                if (view->highlighted() == 0) continue;
                bool stays = false;
                if (single) {
                    if (view->hitTestExtended(lastTouchLocation_, true)) {
                        stays = true;
                        single = false;
                    }
                } else {
                    stays = std::any_of(all.begin(), all.end(), [&](const Ref<Touch>& t) {
                        return view->hitTest(locationInGLView(t.get()));
                    });
                }
                if (stays) continue;
                view->setHighlighted(0);
                if (!entered) {
                    cancelStartSoundViewTouchInsideDelayed();
                    playSound(view->soundViewTouchOutside());
                }
            }
        }
    }
    if (gameEngineMenu_) gameEngineMenu_->touchesMoved(touches, event);
}

void GameEngine::touchesEnded(const TouchSet& touches, Event* event) {
    const TouchSet& all = event ? event->allTouches() : touches;
    const bool allEnded =
        all.size() == touches.size() &&
        std::all_of(all.begin(), all.end(), [&](const Ref<Touch>& t) { return touchSetContains(touches, t.get()); });

    if (!viewSelectionDetection_) {
        if (userInteraction_ == 0 && gameEngineMenu_) gameEngineMenu_->touchesEnded(touches, event);
    } else {
        bool tapAllowed = userInteraction_ == 0 && allEnded;
        bool noDrag = true;
        if (viewTouchMoveView_) {
            if (viewTouchMoveTouch_ && touchSetContains(touches, viewTouchMoveTouch_.get())) {
                Ref<Touch> touch = viewTouchMoveTouch_;
                Ref<TEView> view = viewTouchMoveView_;
                const CGPoint prev = previousLocationInGLView(touch.get());
                const CGPoint cur = locationInGLView(touch.get());
                releaseDrag();
                const bool moved = viewTouchMoveEnded(view.get(), {prev.x - cur.x, prev.y - cur.y}, cur);
                noDrag = !moved && viewTouchMoveTriggerTap_;
            } else {
                noDrag = false;
            }
        }

        Ref<TEView> candidate;
        for (size_t i = arrayOfView_.size(); i-- > 0;) {
            TEView* view = arrayOfView_[i].get();
            if (view->highlighted() == 0) continue;
            const bool held = std::any_of(all.begin(), all.end(), [&](const Ref<Touch>& t) {
                return !isEndingPhase(t.get()) && view->hitTest(locationInGLView(t.get()));
            });
            if (held) continue;
            view->setHighlighted(0);
            if (!candidate && tapAllowed && view->enabled()) {
                candidate = Ref<TEView>(view);
            } else {
                cancelStartSoundViewTouchInsideDelayed();
                playSound(view->soundViewTouchOutside());
            }
        }

        if (allEnded) {
            viewSelectionDetection_ = false;
            releaseDrag();
            clearAllHighlights();
            if (candidate && tapAllowed) {
                cancelStartSoundViewTouchInsideDelayed();
                if (noDrag) {
                    playSound(candidate->soundViewTouchUpInside());
                    viewTouchUpInside(candidate.get());
                }
            }
        }
    }

    if (viewTouchMoveTouch_ && touchSetContains(touches, viewTouchMoveTouch_.get())) {
        Ref<TEView> view = viewTouchMoveView_;
        releaseDrag();
        viewTouchMoveTriggerTap_ = false;
        viewTouchMoveEnded(view.get(), {0, 0}, kFarAway);
    }
    for (const Ref<Touch>& t : touches) dictOfTouches_.erase(t.get());
    if (allEnded && std::any_of(touches.begin(), touches.end(), [](const Ref<Touch>& t) { return t->tapCount() == 2; }))
        viewDidDoubleTap(nullptr);
}

void GameEngine::touchesCancelled(const TouchSet& touches, Event* event) {
    if (viewTouchMoveTouch_ && touchSetContains(touches, viewTouchMoveTouch_.get())) {
        Ref<TEView> view = viewTouchMoveView_;
        releaseDrag();
        viewTouchMoveTriggerTap_ = false;
        viewTouchMoveEnded(view.get(), {0, 0}, kFarAway);
    }
    viewSelectionDetection_ = false;
    releaseDrag();
    viewTouchMoveTriggerTap_ = false;
    clearAllHighlights();
    if (gameEngineMenu_) gameEngineMenu_->touchesCancelled(touches, event);
    for (const Ref<Touch>& t : touches) dictOfTouches_.erase(t.get());
}
