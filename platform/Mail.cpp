#include "platform/Mail.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Documents.h"
#include "platform/Paths.h"
#include "platform/Url.h"

MailSettings& mailSettings() {
    static MailSettings settings;
    return settings;
}

namespace {
// Mail commands whose composer was dismissed before they ended.
std::vector<pid_t>& unreapedChildren() {
    static std::vector<pid_t> list;
    return list;
}

std::vector<Ref<MailComposeViewController>>& presentedComposers() {
    static std::vector<Ref<MailComposeViewController>> list;
    return list;
}

// Header text on one line: a CR or LF would start a header of its own.
std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
}

// RFC 2047 encoded words of at most 45 bytes each, never splitting a character.
std::string encodeHeaderText(std::string_view text) {
    if (isPlainAscii(text)) return std::string(text);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(at + 45, text.size());
        while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" +
               Mail::base64(reinterpret_cast<const uint8_t*>(text.data() + at), end - at, 0) + "?=";
        at = end;
    }
    return out;
}

// A parameter value in quotes, without what would end the quotes or the line.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : oneLine(text)) {
        if (c != '"' && c != '\\') out += c;
    }
    return out + "\"";
}

std::string rfc5322Date(std::time_t t) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string uniqueStem(const std::string& dir) {
    static std::atomic<unsigned> counter{0};
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    while (true) {
        std::string stem = "mail-" + std::string(stamp) + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++);
        if (!Paths::fileExists(Paths::join(dir, stem + ".eml")) && !Paths::directoryExists(Paths::join(dir, stem))) {
            return stem;
        }
    }
}
}  // namespace

namespace Mail {
std::string base64(const uint8_t* bytes, size_t length, size_t lineLength) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4 + (lineLength ? length / lineLength * 2 : 0) + 2);
    size_t column = 0;
    auto put = [&](char c) {
        if (lineLength && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    for (size_t i = 0; i < length; i += 3) {
        uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < length) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < length) n |= bytes[i + 2];
        put(alphabet[(n >> 18) & 63]);
        put(alphabet[(n >> 12) & 63]);
        put(i + 1 < length ? alphabet[(n >> 6) & 63] : '=');
        put(i + 2 < length ? alphabet[n & 63] : '=');
    }
    return out;
}

std::string formatMessage(const MailMessage& message, const std::string& from, std::time_t date,
                          const std::string& messageId) {
    // '=' followed by '_' never occurs in base64, so no part can contain the boundary.
    std::string boundary = "=_part_" + oneLine(messageId);
    std::string m;
    m += "From: " + oneLine(from) + "\r\n";
    m += "Date: " + rfc5322Date(date) + "\r\n";
    m += "Message-ID: <" + oneLine(messageId) + ">\r\n";
    m += "Subject: " + encodeHeaderText(oneLine(message.subject)) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    m += "\r\n";
    m += "This is a message in MIME format.\r\n";
    m += "--" + boundary + "\r\n";
    m += std::string("Content-Type: ") + (message.bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += base64(reinterpret_cast<const uint8_t*>(message.body.data()), message.body.size()) + "\r\n";
    for (const MailAttachment& a : message.attachments) {
        std::string type = oneLine(a.mimeType.empty() ? "application/octet-stream" : a.mimeType);
        type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == '"' || c == ';' || c == ' '; }),
                   type.end());
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + type + "; name=" + quoted(a.fileName) + "\r\n";
        m += "Content-Disposition: attachment; filename=" + quoted(a.fileName) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64(a.data.bytes(), a.data.length()) + "\r\n";
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

std::optional<std::string> outboxDirectory() {
    std::string dir = mailSettings().outboxPath;
    if (dir.empty()) {
        std::optional<std::string> documents = Documents::directory();
        if (!documents) return std::nullopt;
        std::string parent = *documents;
        while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
        size_t slash = parent.rfind('/');
        parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
        dir = Paths::join(parent, "Outbox");
    }
    if (!Paths::makeDirectories(dir)) return std::nullopt;
    return dir;
}
}  // namespace Mail

bool MailComposeViewController::canSendMail() {
    const MailSettings& s = mailSettings();
    if (s.available) return *s.available;
    return Launcher::findCommand(s.command).has_value();
}

void MailComposeViewController::addAttachmentData(Data data, std::string mimeType, std::string fileName) {
    if (!data) return;
    message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

void MailComposeViewController::presentOver(ModalTransitionObserver* presenter, bool animated) {
    if (state_ != State::Idle) return;
    presenter_ = presenter;
    animated_ = animated;
    transition_ = animated ? std::max(mailSettings().transitionSeconds, 0.0) : 0.0;
    phaseEnd_ = Clock::absoluteTime() + transition_;
    state_ = State::Presenting;
    presentedComposers().push_back(Ref<MailComposeViewController>(this));
    if (presenter_) presenter_->viewWillDisappear(animated_);
}

void MailComposeViewController::dismiss(bool animated) {
    if (state_ == State::Idle || state_ == State::Dismissing || state_ == State::Dismissed) return;
    if (state_ == State::Presenting && presenter_) presenter_->viewDidDisappear(animated_);
    if (state_ == State::Sending) {
        // Dismissed before the command ended: nobody waits for its answer.
        unreapedChildren().push_back(child_);
        child_ = -1;
    }
    animated_ = animated;
    transition_ = animated ? std::max(mailSettings().transitionSeconds, 0.0) : 0.0;
    phaseEnd_ = Clock::absoluteTime() + transition_;
    state_ = State::Dismissing;
    if (presenter_) presenter_->viewWillAppear(animated_);
}

void MailComposeViewController::update(double now) {
    Ref<MailComposeViewController> keep(this);
    switch (state_) {
        case State::Presenting:
            if (now < phaseEnd_) break;
            state_ = State::Shown;
            if (presenter_) presenter_->viewDidDisappear(animated_);
            if (state_ == State::Shown) send();
            break;
        case State::Sending: {
            std::optional<int> status = Launcher::exitStatus(child_);
            if (!status) break;
            child_ = -1;
            if (*status == 0) {
                finish(MailComposeResult::Sent, "");
            } else {
                finish(MailComposeResult::Failed, "the mail command failed (" + std::to_string(*status) + ")");
            }
            break;
        }
        case State::Dismissing:
            if (now < phaseEnd_) break;
            state_ = State::Dismissed;
            if (presenter_) presenter_->viewDidAppear(animated_);
            break;
        default: break;
    }
    if (state_ == State::Dismissed) {
        std::erase_if(presentedComposers(), [&](const Ref<MailComposeViewController>& c) { return c.get() == this; });
    }
}

void MailComposeViewController::updateAll(double now) {
    std::erase_if(unreapedChildren(), [](pid_t pid) { return Launcher::exitStatus(pid).has_value(); });
    std::vector<Ref<MailComposeViewController>> snapshot = presentedComposers();
    for (const Ref<MailComposeViewController>& c : snapshot) c->update(now);
}

void MailComposeViewController::send() {
    if (!canSendMail()) {
        finish(MailComposeResult::Failed, "mail is not available");
        return;
    }
    std::optional<std::string> outbox = Mail::outboxDirectory();
    std::string stem = outbox ? uniqueStem(*outbox) : std::string();
    const MailSettings& s = mailSettings();

    if (std::optional<std::string> command = Launcher::findCommand(s.command)) {
        std::vector<std::string> args = {"--utf8", "--subject", oneLine(message_.subject), "--body", message_.body};
        // The command takes attachments as files: they wait in the outbox.
        bool attached = true;
        if (!message_.attachments.empty()) {
            std::string dir = outbox ? Paths::join(*outbox, stem) : std::string();
            attached = outbox && Paths::makeDirectories(dir);
            for (const MailAttachment& a : message_.attachments) {
                if (!attached) break;
                std::string name = Paths::isSafeName(a.fileName) ? a.fileName : "attachment";
                std::string path = Paths::join(dir, name);
                attached = Paths::writeFileAtomically(path, a.data.bytes(), a.data.length());
                args.insert(args.end(), {"--attach", path});
            }
        }
        if (attached) {
            if (std::optional<pid_t> pid = Launcher::spawn(*command, args)) {
                child_ = *pid;
                state_ = State::Sending;
                return;
            }
        }
        std::fprintf(stderr, "Mail: could not hand the mail to %s; writing it to the outbox\n", command->c_str());
    }

    if (!outbox) {
        finish(MailComposeResult::Failed, "no outbox folder");
        return;
    }
    std::string path = Paths::join(*outbox, stem + ".eml");
    std::string text = Mail::formatMessage(message_, s.sender, std::time(nullptr), stem + "@adventure.localhost");
    if (!Paths::writeFileAtomically(path, text.data(), text.size())) {
        finish(MailComposeResult::Failed, "could not write " + path);
        return;
    }
    messagePath_ = path;
    std::fprintf(stderr, "Mail: written to %s\n", path.c_str());
    finish(MailComposeResult::Sent, "");
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
    state_ = State::Finished;
    if (delegate_) delegate_->mailComposeController(this, result, error);
}
