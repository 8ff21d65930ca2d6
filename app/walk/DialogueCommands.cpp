// The commands of the dialogues: talk through the dialogue that plays, an
// alert's buttons, and the choice dialogue's list, keyboard and leave button.
#include <algorithm>
#include <functional>

#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Dialog.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceObjects.h"
#include "render/TEView.h"

namespace walk {
namespace {

// How long talk may take, taps included.
constexpr double kTalkLimit = 60;

// Waits for a dialogue, then taps it on (the whole screen is its tap area)
// until it is over; with take, a line's highlighted word is tapped once it
// shows, and never otherwise.
class TalkCommand : public WalkCommand {
public:
    explicit TalkCommand(bool take) : take_(take) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) {
            if (gesture_->step(walk)) gesture_.reset();
            return Progress::Running;
        }
        if (walk.elapsed() > kTalkLimit)
            return failed(walk, std::string(seen_ ? "the dialogue did not end" : "no dialogue came") + " within " +
                                    seconds(kTalkLimit));
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        auto* player = flow ? dynamic_cast<GameEngine_Dialog*>(flow->dialogEngine()) : nullptr;
        if (!player || !player->dialog()) {
            if (seen_) return Progress::Done;
            if (idle_.held(Walkthrough::gameTakesInput())) return failed(walk, "no dialogue plays");
            return Progress::Running;
        }
        seen_ = true;
        if (!viewsTakeInput()) return Progress::Running;
        GameEngine* engine = GameEngine::instance();
        TEView* word = engine->viewWithIdent(GameEngine_Dialog::kViewGreenWord);
        const std::pair<const TEAction*, unsigned> line{player->currentAction(), player->currentDialogLine()};
        std::optional<CGPoint> at;
        if (take_ && word && taken_ != line) {
            at = findPoint([&](CGPoint p) { return viewAt(p) == word; });
            if (at) taken_ = line;
        }
        if (!at) {
            at = findPoint([&](CGPoint p) {
                TEView* v = viewAt(p);
                return !v || v->ident() == GameEngine_Dialog::kViewSkip;
            });
        }
        if (!at) return Progress::Running;
        if (tapAt(gesture_, walk, *at) == Progress::Done) gesture_.reset();
        return Progress::Running;
    }

private:
    bool take_;
    bool seen_ = false;
    Steady idle_;
    std::optional<std::pair<const TEAction*, unsigned>> taken_;
    std::optional<Gesture> gesture_;
};

// Waits until an alert is up and answering, then taps the named button once.
class AlertCommand : public WalkCommand {
public:
    using Button = InterfaceAlertView::Button;
    AlertCommand(Button button, std::string word) : button_(button), word_(std::move(word)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceAlertView* alert = InterfaceObjects::shared().alertView.get();
        if (lifted_) {
            // The tap is taken a frame or so after the lift; one that missed
            // would leave the walk waiting on a box nobody answered.
            if (!alert || !alert->answering()) return Progress::Done;
            if (walk.now() - lifted_.value() > kTakeLimit)
                return failed(walk, "the alert took no tap on its " + word_ + " button");
            return Progress::Running;
        }
        if (gesture_) {
            if (gesture_->step(walk)) lifted_ = walk.now();
            return Progress::Running;
        }
        if (!steady_.held(alert && alert->answering()))
            return waiting(walk, alert && alert->active() ? "the alert did not answer" : "no alert came");
        const std::optional<CGPoint> centre = alert->buttonCentre(button_);
        if (!centre)
            return failed(walk, "the alert has no " + word_ + " button (it is a " +
                                    (alert->type() == 0 ? "continue" : "yes/no") + " alert)");
        if (tapAt(gesture_, walk, landscapeFromDrawing(*centre)) == Progress::Done) lifted_ = walk.now();
        return Progress::Running;
    }

private:
    static constexpr double kTakeLimit = 1;
    Button button_;
    std::string word_;
    Steady steady_;
    std::optional<Gesture> gesture_;
    std::optional<double> lifted_;
};

// The centre of a view's rectangle, in drawing points (disabled and hidden
// views too: the keys are hit rectangles only).
CGPoint viewCentre(const TEView* view) {
    const CGRect r = InterfaceDialog::rectFromPosition(view->position(), view->getFrame(), {1, 1});
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// The panel is up and takes taps, with the list or the keyboard as asked.
bool dialogTakesTaps(bool keyboard) {
    const InterfaceDialog* d = choiceDialog();
    return d && d->choice() && d->interfaceShown() && viewsTakeInput() &&
           (keyboard ? d->keyboardInputAvailable() : !d->keyboardAvailable());
}

// Taps one view of the choice dialogue once the panel takes taps, then waits
// until `done` holds.
class DialogTapCommand : public WalkCommand {
public:
    DialogTapCommand(std::string what, bool keyboard, std::function<bool()> done)
        : what_(std::move(what)), keyboard_(keyboard), done_(std::move(done)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) {
            if (!lifted_) {
                if (gesture_->step(walk)) lifted_ = true;
                return Progress::Running;
            }
            if (done_()) return Progress::Done;
            return waiting(walk, what_ + " led nowhere");
        }
        if (!steady_.held(dialogTakesTaps(keyboard_))) return waiting(walk, "no choice dialogue took a tap");
        std::optional<int> ident = target(walk);
        if (!ident) return Progress::Failed;
        GameEngine* engine = GameEngine::instance();
        const TEView* view = engine ? engine->viewWithIdent(*ident) : nullptr;
        if (!view) return failed(walk, "the choice dialogue shows no view " + std::to_string(*ident));
        if (tapAt(gesture_, walk, landscapeFromDrawing(viewCentre(view))) == Progress::Done) lifted_ = true;
        return Progress::Running;
    }

protected:
    // The view to tap; none after a failure.
    virtual std::optional<int> target(Walkthrough& walk) = 0;

    std::string what_;
    bool keyboard_;
    std::function<bool()> done_;
    Steady steady_;
    std::optional<Gesture> gesture_;
    bool lifted_ = false;
};

class FixedDialogTap : public DialogTapCommand {
public:
    FixedDialogTap(int ident, std::string what, bool keyboard, std::function<bool()> done)
        : DialogTapCommand(std::move(what), keyboard, std::move(done)), ident_(ident) {}

private:
    std::optional<int> target(Walkthrough&) override { return ident_; }
    int ident_;
};

// Question N (from 1) of the list: scrolled into the panel, as a drag of the
// list would, then tapped. Done once the panel has gone.
class AskCommand : public DialogTapCommand {
public:
    explicit AskCommand(int row)
        : DialogTapCommand("question " + std::to_string(row), false,
                           [] { const InterfaceDialog* d = choiceDialog(); return !d || !d->interfaceShown(); }),
          row_(row) {}

private:
    std::optional<int> target(Walkthrough& walk) override {
        InterfaceDialog* d = choiceDialog();
        const size_t count = d->sentences().size();
        if (static_cast<size_t>(row_) > count) {
            walk.fail("the list holds " + std::to_string(count) + " questions, no question " + std::to_string(row_));
            return std::nullopt;
        }
        const int i = row_ - 1;
        GameEngine* engine = GameEngine::instance();
        if (TEView* scroll = engine->viewWithIdent(InterfaceDialog::kViewScroll)) {
            // Row i spans y = H - (50 + 34 i) - o downwards by 34; the panel
            // spans H - 267 to H - 47; the offset stays within [-e, 0].
            const float o = scroll->getSubviewsOffsetValue();
            const float e = d->scrollHeight() - InterfaceDialog::kPanelHeight;
            const float top = static_cast<float>(i) * InterfaceDialog::kRowHeight;
            const float wanted = std::clamp(std::clamp(o, -3 - top, 183 - top), -e, 0.0f);
            if (wanted != o) {
                scroll->initSubviewsOffsetWithDelta(wanted - o);
                d->refreshChoicesFromScroll(scroll);
            }
        }
        return InterfaceDialog::kViewRowFirst + i;
    }
    int row_;
};

// The leave button answers with the list or the keyboard shown.
class LeaveDialogCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        if (!tap_) {
            const InterfaceDialog* d = choiceDialog();
            tap_.emplace(InterfaceDialog::kViewLeave, "the leave button", d && d->keyboardAvailable(),
                         [] { const InterfaceDialog* c = choiceDialog(); return !c || !c->choice(); });
        }
        return tap_->step(walk);
    }

private:
    std::optional<FixedDialogTap> tap_;
};

// Each key of the word on the shown keyboard, then enter: a finger down and
// up on each key, the next once the word has taken the last.
class TypeCommand : public WalkCommand {
public:
    explicit TypeCommand(std::string word) : word_(std::move(word)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceDialog* d = choiceDialog();
        if (gesture_) {
            if (!liftedAt_) {
                if (gesture_->step(walk)) liftedAt_ = walk.now();
                return Progress::Running;
            }
            const bool taken = next_ < word_.size() ? d && d->keyboardWord().size() == base_ + next_ + 1
                                                    : !d || !d->keyboardInputAvailable();
            if (!taken) {
                if (walk.now() - *liftedAt_ <= kKeyLimit) return Progress::Running;
                return failed(walk, next_ < word_.size() ? std::string("the key ") + word_[next_] + " took no tap"
                                                         : "enter took no tap");
            }
            gesture_.reset();
            liftedAt_.reset();
            if (++next_ > word_.size()) return Progress::Done;
        }
        if (!steady_.held(dialogTakesTaps(true))) return waiting(walk, "no keyboard took a key");
        if (next_ == 0) base_ = d->keyboardWord().size();
        const int ident = next_ < word_.size()
                              ? InterfaceDialog::kViewKeyFirst +
                                    static_cast<int>(InterfaceDialog::kKeyCharacters.find(word_[next_]))
                              : InterfaceDialog::kViewKeyEnter;
        GameEngine* engine = GameEngine::instance();
        const TEView* key = engine ? engine->viewWithIdent(ident) : nullptr;
        if (!key) return failed(walk, "the keyboard has no key " + std::to_string(ident));
        if (tapAt(gesture_, walk, landscapeFromDrawing(viewCentre(key))) == Progress::Done) liftedAt_ = walk.now();
        return Progress::Running;
    }

private:
    static constexpr double kKeyLimit = 1;
    std::string word_;
    size_t next_ = 0;
    size_t base_ = 0;  // the word's length before the first key
    Steady steady_;
    std::optional<Gesture> gesture_;
    std::optional<double> liftedAt_;
};

}  // namespace

std::unique_ptr<WalkCommand> makeTalk(const Words& a, std::string* error) {
    if (a.size() > 1 || (a.size() == 1 && a[0] != "take")) return refuse(error, "talk takes nothing or take");
    return made<TalkCommand>(a.size() == 1);
}

std::unique_ptr<WalkCommand> makeAlert(const Words& a, std::string* error) {
    using Button = InterfaceAlertView::Button;
    static const std::pair<const char*, Button> words[] = {
        {"yes", Button::Yes}, {"no", Button::No}, {"continue", Button::Continue}};
    if (a.size() == 1)
        for (const auto& [word, button] : words)
            if (a[0] == word) return made<AlertCommand>(button, a[0]);
    return refuse(error, "alert takes yes, no or continue");
}

std::unique_ptr<WalkCommand> makeAsk(const Words& a, std::string* error) {
    int row = 0;
    if (a.size() != 1 || !toInt(a[0], row) || row < 1 || row > InterfaceDialog::kMaxRows)
        return refuse(error, "ask takes a question number, 1 to 20");
    return made<AskCommand>(row);
}

std::unique_ptr<WalkCommand> makeKeyboard(const Words&, std::string*) {
    return made<FixedDialogTap>(InterfaceDialog::kViewToggle, "the keyboard button", false, [] {
        const InterfaceDialog* d = choiceDialog();
        return d && d->keyboardInputAvailable();
    });
}

std::unique_ptr<WalkCommand> makeLeaveDialog(const Words&, std::string*) { return made<LeaveDialogCommand>(); }

std::unique_ptr<WalkCommand> makeType(const Words& a, std::string* error) {
    if (a.size() != 1 || a[0].empty() || a[0].size() > 32 ||
        a[0].find_first_not_of(InterfaceDialog::kKeyCharacters.substr(0, 36)) != std::string::npos)
        return refuse(error, "type takes a word of capitals and digits, at most 32");
    return made<TypeCommand>(a[0]);
}

}  // namespace walk
