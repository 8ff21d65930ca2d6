#pragma once
// The mail composer. Presenting it hands the mail to the desktop's mail
// command, or, on a machine without one, writes it as a message file into an
// outbox folder; either way it then finishes as if sent and tells its
// delegate. The presenting view controller sees the composer slide in and out
// through its appear and disappear transitions.
//
// Presenting and dismissing take effect in update(now), which the backend's
// main loop calls through updateAll() (the game's frame loop is paused while
// a composer is up).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/Data.h"
#include "platform/Object.h"

struct MailSettings {
    // Unset: mail is available when the mail command can be found.
    std::optional<bool> available;
    std::string command = "xdg-email";  // a bare name is looked up on PATH
    std::string outboxPath;             // empty: "Outbox" beside the Documents folder
    std::string sender = "player@localhost";
    double transitionSeconds = 0.3;     // one slide of an animated presentation
};
MailSettings& mailSettings();

struct MailAttachment {
    Data data;
    std::string mimeType;
    std::string fileName;
};

struct MailMessage {
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
};

namespace Mail {
// The message as an RFC 5322 text with a MIME multipart body (parts and
// attachments in base64), lines ending in CRLF.
std::string formatMessage(const MailMessage& message, const std::string& from, std::time_t date,
                          const std::string& messageId);
std::string base64(const uint8_t* bytes, size_t length, size_t lineLength = 76);
// The outbox folder the settings name; nothing when it cannot be made.
std::optional<std::string> outboxDirectory();
}  // namespace Mail

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewController;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeController(MailComposeViewController* controller, MailComposeResult result,
                                       const std::string& error) = 0;
};

// The view controller a composer is presented over.
class ModalTransitionObserver {
public:
    virtual ~ModalTransitionObserver() = default;
    virtual void viewWillDisappear(bool animated) = 0;
    virtual void viewDidDisappear(bool animated) = 0;
    virtual void viewWillAppear(bool animated) = 0;
    virtual void viewDidAppear(bool animated) = 0;
};

class MailComposeViewController : public Object {
public:
    static bool canSendMail();

    void setMailComposeDelegate(MailComposeDelegate* delegate) { delegate_ = delegate; }
    MailComposeDelegate* mailComposeDelegate() const { return delegate_.get(); }
    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML) {
        message_.body = std::move(body);
        message_.bodyIsHTML = isHTML;
    }
    void addAttachmentData(Data data, std::string mimeType, std::string fileName);
    const MailMessage& message() const { return message_; }

    // Slides in over `presenter` (not retained; it must outlive the
    // presentation); the composer is kept alive until it has been dismissed.
    void presentOver(ModalTransitionObserver* presenter, bool animated);
    void dismiss(bool animated);
    bool isPresented() const { return state_ != State::Idle && state_ != State::Dismissed; }
    // Where the last message file was written; empty when it went to the command.
    const std::string& messagePath() const { return messagePath_; }

    void update(double now);
    static void updateAll(double now);

private:
    enum class State { Idle, Presenting, Shown, Sending, Finished, Dismissing, Dismissed };

    void send();
    void finish(MailComposeResult result, const std::string& error);

    MailMessage message_;
    WeakInterface<MailComposeDelegate> delegate_;
    ModalTransitionObserver* presenter_ = nullptr;
    State state_ = State::Idle;
    bool animated_ = false;
    double phaseEnd_ = -1;  // -1: at the next update
    double transition_ = 0;
    pid_t child_ = -1;
    std::string messagePath_;
};
