#include "engine/GameEngine_Services.h"

#include <cmath>

#include "engine/Utility.h"
#include "platform/Url.h"

namespace {
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string softwarePageOf(std::string_view key) {
    return Store::softwareURL(Store::identifierForProductKey(key).value_or(""));
}
}  // namespace

namespace TellAFriend {
std::string anchor(std::string_view url, std::string_view text) {
    return "<a href=\"" + std::string(url) + "\">" + std::string(text) + "</a>";
}

std::string body(std::string_view message, std::string_view gameName, std::string_view gameAppId,
                 const std::optional<std::string>& moreGames) {
    std::string link = anchor(Store::softwareURL(gameAppId), gameName);
    std::string text(message);
    if (moreGames && !moreGames->empty() && *moreGames != "---") {
        text += "<br><br>" + *moreGames + "<br>";
        static const struct {
            const char* key;
            const char* name;
        } games[] = {{"0907episode02hd", "0907 episode 02 HD"},
                     {"0907episode02", "0907 episode 02"},
                     {"0907episode01", "0907 episode 01"},
                     {"emberdrift", "Ember Drift"}};
        for (const auto& g : games) text += anchor(softwarePageOf(g.key), g.name) + "<br>";
    }
    replaceAll(text, "[NEWLINE]", "<br><br>");
    replaceAll(text, "[GAME]", link);
    return text;
}

Ref<MailComposeViewController> composer(const Bundle& bundle, const std::string& subject, const std::string& body,
                                        MailComposeDelegate* delegate) {
    auto c = makeRef<MailComposeViewController>();
    c->setMailComposeDelegate(delegate);
    c->setSubject(subject);
    c->setMessageBody(body, true);
    if (std::optional<std::string> path = bundle.pathForResource("emailAttachment", "jpg")) {
        Data image = Data::mapFile(*path);
        if (image) c->addAttachmentData(image, std::string("image/") + "jpg", "attachment");
    }
    return c;
}
}  // namespace TellAFriend

namespace StoreLinks {
std::string url(std::string_view string, unsigned type) {
    if (type == 2) return Store::albumURL(string);
    if (std::optional<std::string> id = Store::identifierForProductKey(string)) return Store::softwareURL(*id);
    return Store::applicationURL(string);
}

bool launch(std::string_view string, unsigned type) { return Url::open(url(string, type)); }
}  // namespace StoreLinks

bool AccelerometerFilter::sample(const Acceleration& raw, bool watchShake) {
    raw_ = raw;
    auto lowPass = [](Acceleration& v, const Acceleration& a) {
        v.x = (1 - kFactor) * v.x + kFactor * a.x;
        v.y = (1 - kFactor) * v.y + kFactor * a.y;
        v.z = (1 - kFactor) * v.z + kFactor * a.z;
    };
    lowPass(value_, raw);
    if (!watchShake) return false;
    lowPass(shake_, raw);
    double dx = raw.x - shake_.x, dy = raw.y - shake_.y, dz = raw.z - shake_.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) >= kShakeThreshold;
}

void AccelerometerService::startAccelerometer() {
    if (enabled_) return;
    enabled_ = true;
    device_.setUpdateInterval(kInterval);
    device_.setDelegate(this);
}

void AccelerometerService::startAccelerometerShake(Object* target, SEL selector) {
    if (enabled_) {
        shake_.clear();
        if (target && selector) shake_ = {target, selector};
        return;
    }
    enabled_ = true;
    if (target && selector) shake_ = {target, selector};
    device_.setUpdateInterval(kShakeInterval);
    device_.setDelegate(this);
}

void AccelerometerService::stopAccelerometer() {
    if (!enabled_) return;
    if (device_.delegate() == this) device_.setDelegate(nullptr);
    shake_.clear();
    filter_.reset();
    enabled_ = false;
}

void AccelerometerService::accelerometerRawValue(double out[3]) const {
    out[0] = filter_.raw().x;
    out[1] = filter_.raw().y;
    out[2] = filter_.raw().z;
}

void AccelerometerService::accelerometerValue(double out[3]) const {
    out[0] = filter_.value().x;
    out[1] = filter_.value().y;
    out[2] = filter_.value().z;
}

void AccelerometerService::accelerometer(Accelerometer*, const Acceleration& acceleration) {
    if (filter_.sample(acceleration, shake_.isSet())) {
        Utility::performNextFrameTarget(shake_.target.get(), shake_.selector);
    }
}

void startVibration() {
    if (Utility::OS_VibrationAvailable()) playSystemSound(kSystemSoundVibrate);
}
