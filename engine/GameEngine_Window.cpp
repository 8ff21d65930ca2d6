// The window, the view controller and the OpenGL view of the engine.
#include <numbers>

#include "engine/GameEngine.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/GL.h"
#include "render/EAGLView.h"
#include "render/ViewController.h"

void GameEngine::allocWindowAndView() {
    Application* app = Application::shared();
    const PlistValue info = app ? app->infoDictionary() : Bundle::main().infoDictionary();
    const PlistValue& orientation = info["UIInterfaceOrientation"];
    renderOrientation_ =
        orientation.isString() && orientation.stringValue() == "UIInterfaceOrientationLandscapeLeft" ? 4 : 3;

    // On the slow models the key window is the splash window.
    Window* key = app ? app->keyWindow() : nullptr;
    mainWindow_ = key ? Ref<Window>(key) : makeRef<Window>(Screen::bounds());
    viewController_ = makeRef<ViewController>();

    const CGRect frame = app ? app->applicationFrame() : Screen::bounds();
    Ref<EAGLView> view = EAGLView::initWithFrame(frame, GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES, false);
    glView_ = view;
    if (view) {
        view->setMultipleTouchEnabled(true);
        viewController_->setView(view.get());
        view->apply();
        // The portrait surface's viewport gives the landscape drawing space.
        GLint viewport[4] = {0, 0, 0, 0};
        gl::GetIntegerv(GL_VIEWPORT, viewport);
        setScreenSize(static_cast<float>(viewport[3]), static_cast<float>(viewport[2]));
    }

    // orientationDetection: a container between the window and the GL view
    // lets the view hierarchy follow the device between the landscapes.
    Ref<View> container = makeRef<View>(mainWindow_->frame());
    container->setCenter(mainWindow_->center());
    container->setTransform(mainWindow_->transform());
    container->setContentMode(mainWindow_->contentMode());
    container->setBackgroundColorNone();
    container->setOpaque(true);
    container->setUserInteractionEnabled(true);
    container->setMultipleTouchEnabled(true);
    viewController_->setView(container.get());
    mainWindow_->setContentMode(ContentMode::Center);
    mainWindow_->addSubview(container.get());
    if (view) {
        container->addSubview(view.get());
        // Touches go to the container and travel up to the controller.
        view->setUserInteractionEnabled(false);
        view->setMultipleTouchEnabled(false);
        const CGSize w = mainWindow_->frame().size;
        view->setCenter({w.height / 2, w.width / 2});
        view->setContentMode(ContentMode::Center);
        view->setTransform(AffineTransform::rotation(-std::numbers::pi_v<float> / 2));
        view->setBackgroundColorNone();
        view->setOpaque(true);
    }
    mainWindow_->setBackgroundColorNone();
    mainWindow_->setOpaque(true);
}

void GameEngine::releaseWindowAndView() {
    if (glView_) glView_->removeFromSuperview();
    glView_.reset();
    if (viewController_) viewController_->setView(nullptr);
    viewController_.reset();
    mainWindow_.reset();
}
