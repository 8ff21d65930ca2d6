#pragma once
// The engine's services outside drawing that need no frame loop of their own:
// the tell-a-friend mail, store links, the accelerometer's filters and shake
// detection with its start and stop rules, and vibration. GameEngine owns an
// AccelerometerService and calls these from its own operations.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Bundle.h"
#include "platform/Mail.h"
#include "platform/Motion.h"
#include "platform/Object.h"

namespace TellAFriend {
// "<a href="url">text</a>".
std::string anchor(std::string_view url, std::string_view text);
// The HTML body: the message, then (unless the more-games text is missing,
// empty or "---") that text and the links to the maker's games, with every
// "[NEWLINE]" made a paragraph break and every "[GAME]" a link to this game.
std::string body(std::string_view message, std::string_view gameName, std::string_view gameAppId,
                 const std::optional<std::string>& moreGames);
// A composer with the subject, the HTML body and, when the bundle has
// "emailAttachment.jpg", that image attached as "attachment".
Ref<MailComposeViewController> composer(const Bundle& bundle, const std::string& subject, const std::string& body,
                                        MailComposeDelegate* delegate);
}  // namespace TellAFriend

namespace StoreLinks {
// Type 2: the album page of `string`. Otherwise a known product key opens its
// software page and any other string the application page of that identifier.
std::string url(std::string_view string, unsigned type);
// Opens url(string, type); false when it could not be opened.
bool launch(std::string_view string, unsigned type);
}  // namespace StoreLinks

// The last sample, its low-pass value and, while shakes are watched, the
// shake low-pass value; a sample far enough from the latter is a shake.
class AccelerometerFilter {
public:
    static constexpr double kFactor = 0.1;          // weight of a new sample
    static constexpr double kShakeThreshold = 2.0;  // g between sample and shake low-pass

    void reset() { *this = AccelerometerFilter(); }
    // Takes one sample; true when `watchShake` and the sample is a shake.
    bool sample(const Acceleration& raw, bool watchShake);

    const Acceleration& raw() const { return raw_; }
    const Acceleration& value() const { return value_; }
    const Acceleration& shakeValue() const { return shake_; }

private:
    Acceleration raw_, value_, shake_;
};

// Starting and stopping the accelerometer for the puzzles that use it. A shake
// schedules the shake callback for the next frame (Utility's next-frame
// request replaces a pending one, so it runs once per frame at most).
class AccelerometerService : public AccelerometerDelegate {
public:
    static constexpr double kInterval = 1.0 / 30;
    static constexpr double kShakeInterval = 0.04;

    explicit AccelerometerService(Accelerometer& device = Accelerometer::shared()) : device_(device) {}
    ~AccelerometerService() override { stopAccelerometer(); }
    AccelerometerService(const AccelerometerService&) = delete;
    AccelerometerService& operator=(const AccelerometerService&) = delete;

    void startAccelerometer();
    // Already running: only the shake callback changes, the interval stays.
    void startAccelerometerShake(Object* target, SEL selector);
    void stopAccelerometer();

    bool enabled() const { return enabled_; }
    const Callback& shakeCallback() const { return shake_; }
    const AccelerometerFilter& filter() const { return filter_; }
    void accelerometerRawValue(double out[3]) const;
    void accelerometerValue(double out[3]) const;

    void accelerometer(Accelerometer* accelerometer, const Acceleration& acceleration) override;

private:
    Accelerometer& device_;
    bool enabled_ = false;
    Callback shake_;
    AccelerometerFilter filter_;
};

// One vibration where the device has it.
void startVibration();
