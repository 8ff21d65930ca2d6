// Tell a friend: the mail composer over the game, with the game paused and
// silent while it is up and black frames while it slides in and out.
#include "engine/GameEngine.h"
#include "engine/GameEngine_Services.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "render/ViewController.h"

namespace {
// The mail completion (one per process).
Callback gMailCompletion;
// How often the composer is driven while the frame loop is paused.
constexpr double kMailUpdateInterval = 1.0 / 60;

// The game's view controller as the composer's presenter: its appear and
// disappear transitions raise and lower the black-screen flag. Without one
// (an engine without windows) the flag is set the same way.
class GameViewTransitions : public ModalTransitionObserver {
public:
    void viewWillDisappear(bool animated) override {
        if (ViewControllerBase* c = controller()) c->viewWillDisappear(animated);
        else ViewController::addBlackView();
    }
    void viewDidDisappear(bool animated) override {
        if (ViewControllerBase* c = controller()) c->viewDidDisappear(animated);
        else ViewController::removeBlackView();
    }
    void viewWillAppear(bool animated) override {
        if (ViewControllerBase* c = controller()) c->viewWillAppear(animated);
        else ViewController::addBlackView();
    }
    void viewDidAppear(bool animated) override {
        if (ViewControllerBase* c = controller()) c->viewDidAppear(animated);
        else ViewController::removeBlackView();
    }

private:
    static ViewControllerBase* controller() {
        GameEngine* engine = GameEngine::instance();
        return engine ? engine->viewController() : nullptr;
    }
};

GameViewTransitions& gameViewTransitions() {
    static GameViewTransitions transitions;
    return transitions;
}
}  // namespace

bool GameEngine::isTellAFriendAvailable() { return MailComposeViewController::canSendMail(); }

void GameEngine::tellAFriendDidStopTarget(Object* target, SEL selector) {
    gMailCompletion.clear();
    if (!isTellAFriendAvailable()) {
        performSelector(target, selector);
        return;
    }
    if (target && selector) gMailCompletion = Callback{target, selector};
    // A composer that has not finished yet holds the game paused already; a
    // second pause would outlast its one resume.
    if (mailComposer_ && mailComposer_->isPresented() && mailComposer_->mailComposeDelegate() == this) return;
    applicationWillResignActive();
    setBlackScreen(true);
    if (glView_) {
        glView_->clearToBlack();
        glView_->swapBuffers();
    }
    tellAFriendComposerSheet();
}

void GameEngine::tellAFriendComposerSheet() {
    std::string subject, body;
    if (gameEngineMenu_) {
        subject = gameEngineMenu_->tellAFriend_gameName();
        body = TellAFriend::body(gameEngineMenu_->tellAFriend_message(), gameEngineMenu_->tellAFriend_gameName(),
                                 gameEngineMenu_->tellAFriend_gameAppId(), gameEngineMenu_->tellAFriend_moregames());
    }
    if (mailComposer_) mailComposer_->setMailComposeDelegate(nullptr);
    mailComposer_ = TellAFriend::composer(Bundle::main(), subject, body, this);
    mailComposer_->presentOver(&gameViewTransitions(), true);
    // The frame loop is paused while the composer is up: it is driven from the run loop.
    if (!mailTimer_)
        mailTimer_ = RunLoop::main().scheduledTimer(kMailUpdateInterval, this, selector(&GameEngine::mailUpdate), true);
}

void GameEngine::mailUpdate() {
    MailComposeViewController::updateAll(Clock::absoluteTime());
    if (mailComposer_ && !mailComposer_->isPresented()) {
        mailComposer_->setMailComposeDelegate(nullptr);
        mailComposer_.reset();
    }
    if (!mailComposer_ && mailTimer_) {
        mailTimer_->invalidate();
        mailTimer_.reset();
    }
}

void GameEngine::mailComposeController(MailComposeViewController* controller, MailComposeResult, const std::string&) {
    if (controller) {
        // It has finished: it calls no more, and a new request may show a new one.
        controller->setMailComposeDelegate(nullptr);
        controller->dismiss(true);
    }
    applicationDidBecomeActive();
    Callback completion = gMailCompletion;
    gMailCompletion.clear();
    completion.perform();
}
