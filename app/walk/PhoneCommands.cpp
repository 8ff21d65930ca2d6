// The commands of the cellphone: its keys, home button, tabs, contacts and
// shutter, pressed where the phone shows them.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceObjects.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"

namespace walk {
namespace {

// Presses on the phone as a player does: once the phone is on and at rest on
// the screen the command needs, a finger is put down and lifted where the
// root's transform shows the phone-frame point. The keys, tabs, home button,
// contacts and shutter are found in the phone frame; the buttons answer
// through the engine's view taps, the keys and contacts through the phone's
// own touches.
class PhoneCommand : public WalkCommand {
public:
    // The phone-frame point to press on the phone as it stands; none fails
    // the line with `why`.
    using Locate = std::function<std::optional<CGPoint>(InterfaceCellphone& phone, std::string& why)>;
    PhoneCommand(std::string what, std::optional<uint32_t> screen, Locate locate)
        : what_(std::move(what)), screen_(screen), locate_(std::move(locate)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->run(walk);
        InterfaceCellphone* phone = InterfaceObjects::shared().cellphone.get();
        const bool atRest = phone && phone->state() == InterfaceCellphone::kStateOn &&
                            !phone->screenTransition().animating && viewsTakeInput() &&
                            (!screen_ || phone->currentScreen() == *screen_);
        if (!steady_.held(atRest)) {
            const std::string state = !phone || !phone->isSwitchedOn() ? "the phone is not out"
                                      : screen_ && phone->currentScreen() != *screen_
                                          ? "the phone shows screen " + std::to_string(phone->currentScreen()) +
                                                ", not " + std::to_string(*screen_)
                                          : "the phone took no input";
            return waiting(walk, what_ + ": " + state);
        }
        std::string why;
        const std::optional<CGPoint> p = locate_(*phone, why);
        const std::optional<CGPoint> drawing = p ? drawingFromPhone(*phone, *p) : std::nullopt;
        if (!drawing) return failed(walk, what_ + ": " + (why.empty() ? "the phone is not on the screen" : why));
        return tapAt(gesture_, walk, landscapeFromDrawing(*drawing));
    }

private:
    // Where a phone-frame point shows: the inverse of the phone's touch mapping.
    static std::optional<CGPoint> drawingFromPhone(InterfaceCellphone& phone, CGPoint p) {
        TERenderNode* root = phone.rootNode();
        if (!root || !root->anchor()) return std::nullopt;
        const CGAffineTransform t = CGAffineTransformInvert(root->anchor()->affineTransform());
        const CGPoint d = CGPointApplyAffineTransform({320 - p.x, 480 - p.y}, t);
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || d.x < 0 || d.x > kWidth || d.y < 0 || d.y > kHeight)
            return std::nullopt;
        return d;
    }

    std::string what_;
    std::optional<uint32_t> screen_;
    Locate locate_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

// A press at a fixed point of the phone frame, on that screen (any: none).
std::unique_ptr<WalkCommand> pressAt(std::string what, std::optional<uint32_t> screen, CGPoint p) {
    return made<PhoneCommand>(std::move(what), screen,
                              [p](InterfaceCellphone&, std::string&) { return std::optional<CGPoint>(p); });
}

// The middle of a key of the keypad (1 to 9 in three rows from the top, then
// call, 0 and delete) in the phone frame.
CGPoint phoneKeyPoint(int column, int row) {
    return {64 + (static_cast<float>(column) + 0.5f) * 197 / 3, 97 + (static_cast<float>(row) + 0.5f) * 51};
}

}  // namespace

std::unique_ptr<WalkCommand> makePhoneKey(const Words& a, std::string* error) {
    const std::string usage = "phone-key takes a digit, call or delete";
    if (a.size() != 1) return refuse(error, usage);
    CGPoint p;
    if (a[0] == "call") p = phoneKeyPoint(0, 0);
    else if (a[0] == "delete") p = phoneKeyPoint(2, 0);
    else if (a[0].size() == 1 && a[0][0] == '0') p = phoneKeyPoint(1, 0);
    else if (a[0].size() == 1 && a[0][0] >= '1' && a[0][0] <= '9') {
        const int k = a[0][0] - '1';
        p = phoneKeyPoint(k % 3, 3 - k / 3);
    } else
        return refuse(error, usage);
    return pressAt("phone-key " + a[0], InterfaceCellphone::kScreenKeypad, p);
}

std::unique_ptr<WalkCommand> makePhoneHome(const Words&, std::string*) {
    return pressAt("phone-home", std::nullopt, CGPoint{140 + 21, 34 + 21});
}

std::unique_ptr<WalkCommand> makePhoneTab(const Words& a, std::string* error) {
    int n = 0;
    if (a.size() != 1 || !toInt(a[0], n) || n < 1 || n > 4)
        return refuse(error, "phone-tab takes 1 (keypad), 2 (messages), 3 (contacts) or 4 (camera)");
    const CGPoint p{64 + 49.25f * static_cast<float>(n - 1) + 24.5f, 84 + 23.5f};
    return pressAt("phone-tab " + a[0], InterfaceCellphone::kScreenHome, p);
}

std::unique_ptr<WalkCommand> makePhoneContact(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "phone-contact takes a contact name");
    const std::string name = a[0];
    return made<PhoneCommand>(
        "phone-contact " + name, InterfaceCellphone::kScreenContacts,
        [name](InterfaceCellphone& phone, std::string& why) -> std::optional<CGPoint> {
            // A row is 60 high from its node's position; a tap counts on the
            // part of it inside the list's window.
            const CGRect window = InterfaceCellphone::kContentRect;
            for (TERenderMesh* contact : phone.contactArray()) {
                if (!contact || contact->name() != "Contact" + name || !contact->anchor()) continue;
                const float bottom = std::max(contact->anchor()->position().y, window.origin.y);
                const float top = std::min(contact->anchor()->position().y + 60, window.origin.y + window.size.height);
                if (top - bottom < 4) {
                    why = "contact " + name + " is scrolled out of the list";
                    return std::nullopt;
                }
                return CGPoint{window.origin.x + window.size.width / 2, (bottom + top) / 2};
            }
            why = "the list holds no contact " + name;
            return std::nullopt;
        });
}

std::unique_ptr<WalkCommand> makePhoneShutter(const Words&, std::string*) {
    return pressAt("phone-shutter", InterfaceCellphone::kScreenCamera, CGPoint{136 + 24.5f, 111 + 24.5f});
}

}  // namespace walk
