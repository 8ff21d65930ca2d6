#pragma once
// Windows, views and view controllers as far as the game relies on them: a
// responder chain that carries touches from the view under the finger up to
// the controller, frames and transforms kept as values, modal presentation
// with its appear/disappear notifications, and rotation acceptance.
//
// Points are in the portrait screen space (320 x 480, origin top-left), the
// space in which touches arrive. Transforms are stored, not applied: every
// view the game makes covers the whole screen, so hit testing uses frames.

#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/RunLoop.h"
#include "platform/Touch.h"

// The platform's interface orientations.
enum InterfaceOrientation : int {
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

enum class ContentMode { ScaleToFill, Center };

// a b c d tx ty, as the platform's affine transforms.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(float radians);
    // The rotation angle (atan2(b, a)).
    float angle() const;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

namespace Screen {
// The main screen: 320 x 480 points.
CGRect bounds();
}  // namespace Screen

class ViewControllerBase;

// Receives touches; what it does not handle goes on to the next responder.
class Responder : public Object {
public:
    virtual Responder* nextResponder() const { return nullptr; }
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
};

class View : public Responder {
public:
    View() = default;
    explicit View(CGRect frame);
    ~View() override;

    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    CGRect bounds() const { return {{0, 0}, frame_.size}; }
    CGPoint center() const { return center_; }
    void setCenter(CGPoint c);
    AffineTransform transform() const { return transform_; }
    void setTransform(AffineTransform t) { transform_ = t; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    // No background colour is the clear default.
    bool hasBackgroundColor() const { return hasBackgroundColor_; }
    void setBackgroundColorNone() { hasBackgroundColor_ = false; }
    void setBackgroundColorBlack() { hasBackgroundColor_ = true; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }

    // The hierarchy: a superview keeps its subviews.
    void addSubview(View* view);
    void removeFromSuperview();
    View* superview() const { return superview_; }
    const std::vector<Ref<View>>& subviews() const { return subviews_; }

    // Lays out once; the GL view overrides it.
    virtual void layoutIfNeeded() {}

    // The deepest visible, interactive view whose frame holds the point
    // (given in this view's superview space); null when none.
    View* hitTest(CGPoint point);

    // The controller whose view this is (set by the controller).
    ViewControllerBase* viewController() const { return controller_; }
    // Next: the controller when there is one, else the superview.
    Responder* nextResponder() const override;

private:
    friend class ViewControllerBase;
    CGRect frame_{};
    CGPoint center_{};
    AffineTransform transform_{};
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool hasBackgroundColor_ = false;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool hidden_ = false;
    View* superview_ = nullptr;
    std::vector<Ref<View>> subviews_;
    ViewControllerBase* controller_ = nullptr;
};

// A view that shows a picture file (the splash); an empty path shows nothing.
class ImageView : public View {
public:
    explicit ImageView(CGRect frame, std::string imagePath = {}) : View(frame), image_(std::move(imagePath)) {}
    const std::string& image() const { return image_; }
    void setImage(std::string path) { image_ = std::move(path); }

private:
    std::string image_;
};

class Window : public View {
public:
    explicit Window(CGRect frame);
    ~Window() override;
    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

private:
    bool visible_ = false;
};

// The platform's view controller: owns its view, hears memory warnings and
// the appear/disappear notifications of modal presentations, and answers
// which orientations it accepts (portrait only, unless a subclass says more).
class ViewControllerBase : public Responder {
public:
    ViewControllerBase();
    ~ViewControllerBase() override;

    View* view() const { return view_.get(); }
    // Null clears the view.
    void setView(View* view);

    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const {
        return orientation == InterfaceOrientationPortrait;
    }
    virtual void didReceiveMemoryWarning() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    // Slides `modal` in over this controller: this one will disappear and the
    // modal one will appear now; the did-notifications follow after the
    // transition (kTransitionSeconds on the main run loop, at once when not
    // animated). Nothing while another modal controller is up.
    void presentModalViewController(ViewControllerBase* modal, bool animated);
    void dismissModalViewController(bool animated);
    ViewControllerBase* modalViewController() const { return modal_.get(); }
    static constexpr double kTransitionSeconds = 0.3;

    // Next after the controller: its view's superview.
    Responder* nextResponder() const override;

    // Every controller alive (they all hear the memory warning).
    static std::vector<ViewControllerBase*> allControllers();

private:
    void finishPresenting();
    void finishDismissing();
    void cancelTransition();

    Ref<View> view_;
    Ref<ViewControllerBase> modal_;
    Ref<RunLoop::Timer> transition_;  // the pending did-notifications
    bool animatedTransition_ = false;
};
