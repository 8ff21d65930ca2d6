// Subtitles over a movie: the scene named like the movie holds one action per
// subtitle; a label laid over the movie shows the one whose window holds the
// subtitle clock, which follows the player's playback time when it reports
// one and runs on its own otherwise.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEZone.h"

namespace {

// The refresh runs on this beat, so a window's edge is noticed up to about a tenth of a second
// late.
constexpr double kRefreshInterval = 0.1;
// The clock starts this long after playback, so that a subtitle at 0 is not
// shown before the first picture.
constexpr double kStartDelay = 0.5;
// Coming back from the background gives the viewer this much again.
constexpr double kResumeRewind = 1.0;
// Both fade values are seconds for a full change of alpha from 0 to 1 or back. A partial change
// takes its share, so fading out from 0.5 lasts 0.2 seconds.
constexpr double kFadeInSecondsPerAlpha = 0.2;
constexpr double kFadeOutSecondsPerAlpha = 0.4;

// The two characters backslash and n stand for a line break.
std::string withLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound on i + 1 keeps a backslash at the very end as plain text. A backslash has no
        // escape of its own: two of them followed by n give one backslash and then a line break.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Reads the number at the front of the text and ignores whatever follows it, so "1.25 x" gives
// 1.25 and ".5" gives 0.5. Text without a leading number gives 0 and not an error, so callers
// can't tell it from a written zero.
float GameEngine_Menu::movieFloatValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    // A lone sign or point, as in "-" or ".", ends here too.
    if (digits == 0) return 0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        // The lookahead uses its own index, so in "2e+" the "e+" is left out of the number and the
        // result is 2.
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            i = j;
        }
    }
    // Only the decimal form reaches strtof: no hex, no "inf" or "nan".
    const std::string number(text.substr(start, i - start));
    const float value = std::strtof(number.c_str(), nullptr);
    // A value too large for a float, such as "1e99", comes back from strtof as infinity and is
    // turned into 0.
    return std::isfinite(value) ? value : 0.0f;
}

// The whole part of a written time is minutes and the two decimals are seconds: 1.25 becomes 60 +
// 25 = 85 seconds. The decimals are not a fraction of a minute, so 1.5 means 1 minute 50 seconds,
// or 110.
float GameEngine_Menu::convertTimeFloatToTimeInterval(float time) {
    const float minutes = std::floor(time);
    return minutes * 60.0f + (time - minutes) * 100.0f;
}

// Decides whether an action counts as a subtitle, and both searches below skip those it rejects.
// It needs a dialog line and a TIME text of the form start#end: "0.05#0.10" gives a window from 5
// to 10 seconds. The window is written only on success.
bool GameEngine_Menu::movieSubtitleAction(TEAction* action, MovieSubtitleWindow* window) const {
    if (!action || action->dialogLines().empty()) return false;
    TECondition* condition = action->condition();
    const std::optional<std::string> time = condition ? condition->action("TIME") : std::nullopt;
    if (!time) return false;
    const size_t hash = time->find('#');
    const std::string_view text(*time);
    const float start = movieFloatValue(text.substr(0, hash));
    // Without a '#' the end is 0, which no start can satisfy in the test below, so the action is
    // rejected.
    const float end = hash == std::string::npos ? 0.0f : movieFloatValue(text.substr(hash + 1));
    // The written values are compared, before they become seconds.
    if (!(start >= 0 && start < end)) return false;
    if (window) *window = {convertTimeFloatToTimeInterval(start), convertTimeFloatToTimeInterval(end)};
    return true;
}

// Searches the whole scene at each call, so it follows the viewer when playback jumps forwards or
// back. Both edges belong to the window; where two windows share a moment, the earlier action in
// scene order wins. Between subtitles it returns null and leaves an empty window.
TEAction* GameEngine_Menu::movieSubtitleActionFromPlaybackTime(double t, MovieSubtitleWindow* window) const {
    if (window) *window = {};
    if (!movieSubtitleScene_.scene) return nullptr;
    for (const Ref<TEZone>& zone : movieSubtitleScene_.scene->zones()) {
        if (!zone) continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            MovieSubtitleWindow w;
            if (!movieSubtitleAction(action.get(), &w)) continue;
            if (w.start <= t && t <= w.end) {
                if (window) *window = w;
                return action.get();
            }
        }
    }
    return nullptr;
}

TEAction* GameEngine_Menu::movieSubtitleNextActionFromCurrentAction(TEAction* current,
                                                                     MovieSubtitleWindow* window) const {
    if (window) *window = {};
    if (!movieSubtitleScene_.scene) return nullptr;
    // A null current action means "from the beginning", so the first valid subtitle is returned.
    // Otherwise everything up to and including the current action is skipped, across zone borders;
    // after the last one the result is null.
    bool passed = current == nullptr;
    for (const Ref<TEZone>& zone : movieSubtitleScene_.scene->zones()) {
        if (!zone) continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            if (!passed) {
                passed = action.get() == current;
                continue;
            }
            MovieSubtitleWindow w;
            if (!movieSubtitleAction(action.get(), &w)) continue;
            if (window) *window = w;
            return action.get();
        }
    }
    return nullptr;
}

void GameEngine_Menu::moviePlayBackWillStart(const std::string& name) {
    // Clears what an earlier movie may have left, so that each early return below leaves no
    // subtitle state behind.
    moviePlayBackDidFinish();
    if (!TEScene::sceneExists(name)) return;
    movieSubtitleScene_.scene = TEScene::sceneNamed(name);
    if (!movieSubtitleScene_.scene) return;
    movieSubtitleName_ = name;
    movieSubtitleAction_ = movieSubtitleNextActionFromCurrentAction(nullptr, &movieSubtitleWindow_);
    // Without a valid subtitle the movie plays bare.
    if (!movieSubtitleAction_) moviePlayBackDidFinish();
}

void GameEngine_Menu::movieSubtitleRemoveLabel() {
    // The timer stops before the label goes, so no refresh is due for a label being taken down.
    // Calling this with nothing on screen is harmless.
    if (movieSubtitleTimer_) movieSubtitleTimer_->invalidate();
    movieSubtitleTimer_ = nullptr;
    if (!movieSubtitleLabel_) return;
    Ref<MovieLabel> label = std::move(movieSubtitleLabel_);
    if (GameEngine* engine = GameEngine::instance()) engine->movieRemoveSubview(label.get());
    // Its texture goes while the context is surely the game's.
    label->unload();
}

void GameEngine_Menu::moviePlayBackDidStart() {
    if (!movieSubtitleAction_) return;
    // A second start without a finish would otherwise leave two labels and two timers.
    movieSubtitleRemoveLabel();

    const float screenWidth = GameEngine::screenWidth();
    // The width is the length of a text line before the turn. On a screen 320 wide the label is
    // 240 long and, once turned about its centre, runs from 40 to 280 down the screen.
    auto label = makeRef<MovieLabel>(CGRectMake(0, 0, screenWidth - 80, 120));
    // A quarter turn, so that it reads along the landscape picture.
    label->setTransform(AffineTransform::rotation(std::numbers::pi_v<float> / 2));
    label->setCenter({40, screenWidth / 2});
    label->setFont("MarkerFelt-Thin", 20);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(3);
    label->setTextColor(RGBAColor::white());
    label->setBackgroundColorNone();
    label->setOpaque(false);
    label->setShadowColor(RGBAColor::black());
    label->setShadowOffset({1, 1});
    label->setText({});
    label->setUserInteractionEnabled(false);
    label->setAlpha(0);
    movieSubtitleLabel_ = label;
    if (GameEngine* engine = GameEngine::instance()) engine->movieAddSubview(label.get());

    movieSubtitleTimer_ = RunLoop::main().scheduledTimer(
        kRefreshInterval, this, selector(&GameEngine_Menu::moviePlayBackRefreshSubtitle), true);
    movieSubtitleClock_ = 0;
    // With the start in the future, the clock is negative for the first half second and no window
    // holds it.
    movieSubtitleStartTime_ = Clock::absoluteTime() + kStartDelay;
}

void GameEngine_Menu::moviePlayBackRefreshSubtitle() {
    // Leaving early also protects the clock value saved when the app resigned active, which the
    // return to the foreground needs.
    if (!GameEngine::isAppActive()) return;
    movieSubtitleClock_ = Clock::absoluteTime() - movieSubtitleStartTime_;

    bool freeRunning = true;
    if (!Utility::OS_MoviePlayerOnlyFullscreen()) {
        GameEngine* engine = GameEngine::instance();
        const double playback = engine ? engine->movieCurrentPlaybackTime() : -1.0;
        // A negative time means the player reports none. Then the current action is kept and the
        // wall clock decides.
        if (playback >= 0) {
            freeRunning = false;
            movieSubtitleClock_ = playback;
            movieSubtitleAction_ = movieSubtitleActionFromPlaybackTime(playback, &movieSubtitleWindow_);
        }
    }

    // Outside a window only the alpha changes; the old text stays so that it can be read while it
    // fades out.
    float target = 0;
    const double clock = movieSubtitleClock_;
    if (movieSubtitleAction_ && movieSubtitleWindow_.start <= clock && clock <= movieSubtitleWindow_.end) {
        target = 1;
        if (movieSubtitleLabel_) {
            const std::vector<Ref<TEDialogLine>>& lines = movieSubtitleAction_->dialogLines();
            if (!lines.empty() && lines.front())
                movieSubtitleLabel_->setText(withLineBreaks(lines.front()->localizedDialog()));
        }
    } else if (movieSubtitleAction_ && movieSubtitleWindow_.end < clock && freeRunning) {
        // On its own the clock takes the subtitles strictly one after the other.
        movieSubtitleAction_ = movieSubtitleNextActionFromCurrentAction(movieSubtitleAction_, &movieSubtitleWindow_);
    }

    if (!movieSubtitleLabel_) return;
    const float alpha = movieSubtitleLabel_->alpha();
    if (alpha == target) return;
    const double perAlpha = target == 1 ? kFadeInSecondsPerAlpha : kFadeOutSecondsPerAlpha;
    movieSubtitleLabel_->animateAlpha(target, std::fabs(alpha - target) * perAlpha);
}

// Also serves as the reset before a new movie. The label and timer go first, because the refresh
// reads the action, which comes from the scene released here.
void GameEngine_Menu::moviePlayBackDidFinish() {
    movieSubtitleRemoveLabel();
    movieSubtitleName_.reset();
    movieSubtitleScene_.release();
    movieSubtitleAction_ = nullptr;
    movieSubtitleWindow_ = {};
}

void GameEngine_Menu::moviePlayBack_applicationWillResignActive() {
    if (!movieSubtitleTimer_) return;
    movieSubtitleClock_ = Clock::absoluteTime() - movieSubtitleStartTime_;
}

void GameEngine_Menu::moviePlayBack_applicationDidBecomeActive() {
    if (!movieSubtitleTimer_) return;
    // Moves the start so that the clock continues from the saved value less the rewind: saved at
    // 42 seconds, it resumes at 41, however long the app was away.
    movieSubtitleStartTime_ = Clock::absoluteTime() - movieSubtitleClock_ + kResumeRewind;
}
