// The commands of the main menu, read through what the program tells the
// walk of it (WalkMainMenu): the intro skipped, an option tapped.
#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "engine/GameEngine.h"

namespace walk {
namespace {

// How long the intro may take with its skips, and the menu to come.
constexpr double kIntroLimit = 90;

// The first flag of the language page, which the first start shows before
// the intro (intro state 0).
constexpr int kFirstFlagView = 114;
constexpr unsigned kLanguageState = 0;

// Double-taps each phase of the intro away while it takes one, then waits
// until the root list takes the finger. The language page of the first start
// takes no double tap: its first flag is tapped once it takes the finger.
class SkipIntroCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        const WalkMainMenu& menu = walk.mainMenu();
        if (!menu.state || !menu.skippable || !menu.inputOpen) return failed(walk, "the program reads no main menu");
        if (tap_) {
            if (tap_->step(walk)) tap_.reset();
            return Progress::Running;
        }
        if (flagTap_) {
            if (flagTap_->step(walk)) flagTap_.reset();
            return Progress::Running;
        }
        const std::optional<unsigned> state = menu.state();
        if (const std::optional<CGPoint> flag = state && *state == kLanguageState ? firstFlag() : std::nullopt;
            flagSteady_.held(flag.has_value()) && !walk.fingerDown()) {
            flagSteady_ = {};
            if (tapAt(flagTap_, walk, *flag) == Progress::Done) flagTap_.reset();
            return Progress::Running;
        }
        if (steady_.held(state && *state >= 4 && menu.inputOpen())) return Progress::Done;
        if (walk.elapsed() > kIntroLimit)
            return failed(walk, std::string(state ? "the main menu's list took no finger" : "no main menu came") +
                                    " within " + seconds(kIntroLimit));
        if (state && *state < 4 && menu.skippable() && !walk.fingerDown()) {
            tap_.emplace(CGPoint{kWidth / 2, kHeight / 2});
            if (tap_->step(walk)) tap_.reset();
        }
        return Progress::Running;
    }

private:
    // Where the first flag takes a tap, landscape; none while it does not.
    static std::optional<CGPoint> firstFlag() {
        GameEngine* engine = GameEngine::instance();
        return viewTapPoint(engine ? engine->viewWithIdent(kFirstFlagView) : nullptr);
    }

    Steady steady_;
    std::optional<DoubleTap> tap_;
    Steady flagSteady_;
    std::optional<Gesture> flagTap_;
};

// Waits until a list of the main menu takes the finger, then taps the option
// where the menu says it lies; an option the list does not show fails.
class MenuOptionCommand : public WalkCommand {
public:
    explicit MenuOptionCommand(std::string key) : key_(std::move(key)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->run(walk);
        const WalkMainMenu& menu = walk.mainMenu();
        if (!menu.state || !menu.inputOpen || !menu.optionLocation)
            return failed(walk, "the program reads no main menu");
        const std::optional<unsigned> state = menu.state();
        if (!steady_.held(state && *state >= 4 && menu.inputOpen()))
            return waiting(walk, state ? "the main menu's list took no finger" : "no main menu came");
        const std::optional<CGPoint> at = menu.optionLocation(key_);
        if (!at || at->x < 0 || at->x > kWidth || at->y < 0 || at->y > kHeight)
            return failed(walk, "the main menu shows no option " + key_);
        return tapAt(gesture_, walk, landscapeFromDrawing(*at));
    }

private:
    std::string key_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

}  // namespace

std::unique_ptr<WalkCommand> makeSkipIntro(const Words&, std::string*) { return made<SkipIntroCommand>(); }

std::unique_ptr<WalkCommand> makeMenuOption(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "menu-option takes a menu key (MainMenuNew)");
    return made<MenuOptionCommand>(a[0]);
}

}  // namespace walk
