#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "platform/Clock.h"
#include "platform/Mail.h"
#include "platform/Settings.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

struct Event {
    std::string what;
    double time;
    friend bool operator==(const Event&, const Event&) = default;
};

// The game's view controller and the mail delegate in one: records the
// transitions and the result, and dismisses the composer when it is done.
class Host : public ModalTransitionObserver, public MailComposeDelegate {
public:
    explicit Host(ManualClock& clock) : clock_(clock) {}
    std::vector<Event> events;
    MailComposeResult result = MailComposeResult::Cancelled;
    std::string error;
    bool dismissWhenDone = true;

    void viewWillDisappear(bool) override { events.push_back({"will-disappear", clock_.now()}); }
    void viewDidDisappear(bool) override { events.push_back({"did-disappear", clock_.now()}); }
    void viewWillAppear(bool) override { events.push_back({"will-appear", clock_.now()}); }
    void viewDidAppear(bool) override { events.push_back({"did-appear", clock_.now()}); }
    void mailComposeController(MailComposeViewController* c, MailComposeResult r, const std::string& e) override {
        events.push_back({"finished", clock_.now()});
        result = r;
        error = e;
        if (dismissWhenDone) c->dismiss(true);
    }

private:
    ManualClock& clock_;
};

class MailTest : public testing::Test {
protected:
    void SetUp() override {
        savedMail_ = mailSettings();
        savedPlatform_ = platformSettings();
        Clock::setSource(&clock_);
        mailSettings().outboxPath = dir_.file("outbox");
        mailSettings().command = dir_.file("no-mail-command");
        mailSettings().available.reset();
    }
    void TearDown() override {
        Clock::setSource(nullptr);
        mailSettings() = savedMail_;
        platformSettings() = savedPlatform_;
    }

    // Steps the clock frame by frame until `done` or 5 s of waiting for a child.
    template <class Done>
    void run(Done done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            clock_.advance(1.0 / 60);
            MailComposeViewController::updateAll(clock_.now());
            if (i > 60) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Ref<MailComposeViewController> composer() {
        auto c = makeRef<MailComposeViewController>();
        c->setSubject("Play 0907");
        c->setMessageBody("<b>Hello</b>", true);
        return c;
    }

    static Data bytes256() {
        std::vector<uint8_t> v(1000);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
        return Data(std::move(v));
    }

    ManualClock clock_{500};
    TempDir dir_;
    MailSettings savedMail_;
    PlatformSettings savedPlatform_;
};

TEST_F(MailTest, AvailabilityFollowsTheSettingElseTheCommand) {
    dir_.write("mailer", "#!/bin/sh\n");
    chmod(dir_.file("mailer").c_str(), 0755);
    struct {
        std::optional<bool> setting;
        bool commandPresent;
        bool expected;
    } cases[] = {{{}, true, true}, {{}, false, false}, {false, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        mailSettings().available = c.setting;
        mailSettings().command = c.commandPresent ? dir_.file("mailer") : dir_.file("none");
        EXPECT_EQ(MailComposeViewController::canSendMail(), c.expected);
    }
}

TEST_F(MailTest, Base64MatchesTheStandardVectorsAndWrapsLines) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mail::base64(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in)), c.out) << c.in;
    }
    std::string long57(57 * 2 + 1, 'x');
    std::string wrapped = Mail::base64(reinterpret_cast<const uint8_t*>(long57.data()), long57.size());
    EXPECT_EQ(wrapped.find("\r\n"), 76u);
    EXPECT_EQ(wrapped.find("\r\n", 78), 78u + 76);
    EXPECT_EQ(wrapped.size(), 76u * 2 + 4 + 4);
}

TEST_F(MailTest, MessageFileIsReadByAnIndependentMailParser) {
    if (!pythonInterpreter()) GTEST_SKIP() << "no python3";
    MailMessage m;
    m.subject = "Découvre l'épisode 2 — une aventure à partager avec tes amis!\r\nBcc: someone@else.test";
    m.body = "<p>Salut [x] «0907»</p>";
    m.bodyIsHTML = true;
    m.attachments.push_back({bytes256(), "image/jpg", "attachment"});
    std::string text = Mail::formatMessage(m, "player@localhost", 1800000000, "id1@adventure.localhost");
    dir_.write("m.eml", text);
    EXPECT_EQ(text.find("\nBcc:"), std::string::npos) << "no header can be smuggled in";

    auto out = runPython(R"(
import email, email.policy, email.utils, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(msg['Subject'])
print(msg['From'])
print(email.utils.parsedate_to_datetime(msg['Date']).isoformat())
print(msg.get_content_type(), len(msg.defects))
for part in msg.iter_parts():
    payload = part.get_payload(decode=True)
    print(part.get_content_type(), part.get_filename(), part.get_content_charset(), len(part.defects), payload.hex())
)",
                         dir_.file("m.eml"));
    ASSERT_TRUE(out);
    std::string hex;
    for (size_t i = 0; i < 1000; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", bytes256().bytes()[i]);
        hex += b;
    }
    std::string bodyHex;
    for (unsigned char c : m.body) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        bodyHex += b;
    }
    EXPECT_EQ(*out, "Découvre l'épisode 2 — une aventure à partager avec tes amis!  Bcc: someone@else.test\n"
                    "player@localhost\n"
                    "2027-01-15T08:00:00+00:00\n"
                    "multipart/mixed 0\n"
                    "text/html None utf-8 0 " + bodyHex + "\n"
                    "image/jpg attachment None 0 " + hex + "\n");
}

TEST_F(MailTest, WithoutACommandTheMailGoesToTheOutboxBetweenTheSlides) {
    mailSettings().available = true;
    Host host(clock_);
    auto c = composer();
    c->addAttachmentData(bytes256(), "image/jpg", "attachment");
    c->setMailComposeDelegate(&host);
    const double t0 = clock_.now();
    c->presentOver(&host, true);
    EXPECT_TRUE(c->isPresented());
    EXPECT_EQ(c->retainCount(), 2) << "kept while presented";
    run([&] { return !c->isPresented(); });

    // Slides of 0.3 s each: each ends in the first update after its 0.3 s.
    ASSERT_EQ(host.events.size(), 5u);
    EXPECT_EQ(host.events[0], (Event{"will-disappear", t0}));
    EXPECT_EQ(host.events[1].what, "did-disappear");
    EXPECT_GE(host.events[1].time, t0 + 0.3);
    EXPECT_LT(host.events[1].time, t0 + 0.3 + 1 / 60.0);
    EXPECT_EQ(host.events[2], (Event{"finished", host.events[1].time}));
    EXPECT_EQ(host.events[3], (Event{"will-appear", host.events[1].time}));
    EXPECT_EQ(host.events[4].what, "did-appear");
    EXPECT_GE(host.events[4].time, host.events[3].time + 0.3);
    EXPECT_LT(host.events[4].time, host.events[3].time + 0.3 + 1 / 60.0);
    EXPECT_EQ(host.result, MailComposeResult::Sent);
    EXPECT_EQ(c->retainCount(), 1) << "released once dismissed";

    ASSERT_FALSE(c->messagePath().empty());
    EXPECT_EQ(std::filesystem::path(c->messagePath()).parent_path(), dir_.file("outbox"));
    std::string text = dir_.read("outbox/" + std::filesystem::path(c->messagePath()).filename().string());
    EXPECT_NE(text.find("Subject: Play 0907\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_NE(text.find(Mail::base64(bytes256().bytes(), bytes256().length())), std::string::npos);

    // A second mail never overwrites the first.
    auto d = composer();
    d->setMailComposeDelegate(&host);
    d->presentOver(&host, false);
    run([&] { return !d->isPresented(); });
    EXPECT_NE(d->messagePath(), c->messagePath());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("outbox")), {}), 2);
}

TEST_F(MailTest, UnanimatedPresentationStillWaitsForTheNextUpdate) {
    mailSettings().available = true;
    Host host(clock_);
    auto c = composer();
    c->setMailComposeDelegate(&host);
    c->presentOver(&host, false);
    EXPECT_EQ(host.events.size(), 1u) << "the delegate never runs inside presentOver";
    MailComposeViewController::updateAll(clock_.now());
    std::vector<std::string> names;
    for (const Event& e : host.events) names.push_back(e.what);
    EXPECT_EQ(names, (std::vector<std::string>{"will-disappear", "did-disappear", "finished", "will-appear"}));
    MailComposeViewController::updateAll(clock_.now() + 0.3);
    EXPECT_EQ(host.events.back().what, "did-appear");
    EXPECT_FALSE(c->isPresented());
}

TEST_F(MailTest, TheDefaultOutboxIsBesideDocuments) {
    mailSettings().outboxPath.clear();
    platformSettings().documentsPath = dir_.file("game/Documents");
    EXPECT_EQ(Mail::outboxDirectory(), dir_.file("game/Outbox"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("game/Outbox")));
}

TEST_F(MailTest, TheMailCommandGetsEveryPieceAsItsOwnArgument) {
    // Arguments one per line, then the attachment's bytes; a shell between us
    // and the command would run the substitution in the body.
    dir_.write("mailer", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + dir_.file("args") +
                             "\nwhile [ $# -gt 0 ]; do [ \"$1\" = --attach ] && cp \"$2\" " + dir_.file("copy") +
                             "; shift; done\nexit 0\n");
    chmod(dir_.file("mailer").c_str(), 0755);
    mailSettings().command = dir_.file("mailer");
    Host host(clock_);
    auto c = composer();
    c->setMessageBody("<a href=\"x\">$(touch " + dir_.file("ran") + ")</a>; 'q'", true);
    c->addAttachmentData(bytes256(), "image/jpg", "attachment");
    c->setMailComposeDelegate(&host);
    c->presentOver(&host, true);
    run([&] { return !c->isPresented(); });

    EXPECT_EQ(host.result, MailComposeResult::Sent);
    EXPECT_TRUE(c->messagePath().empty());
    std::string args = dir_.read("args");
    std::string body = "<a href=\"x\">$(touch " + dir_.file("ran") + ")</a>; 'q'";
    std::string prefix = "--utf8\n--subject\nPlay 0907\n--body\n" + body + "\n--attach\n";
    ASSERT_EQ(args.substr(0, prefix.size()), prefix);
    EXPECT_EQ(std::filesystem::path(args.substr(prefix.size())).filename(), "attachment\n");
    EXPECT_EQ(dir_.read("copy"), std::string(bytes256().view()));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("ran")));
}

TEST_F(MailTest, AFailingCommandOrNoMailAtAllFinishesAsFailed) {
    dir_.write("mailer", "#!/bin/sh\nexit 4\n");
    chmod(dir_.file("mailer").c_str(), 0755);
    for (bool withCommand : {true, false}) {
        mailSettings().command = dir_.file(withCommand ? "mailer" : "none");
        mailSettings().available = withCommand ? std::optional<bool>() : false;
        Host host(clock_);
        auto c = composer();
        c->setMailComposeDelegate(&host);
        c->presentOver(&host, false);
        run([&] { return !c->isPresented(); });
        EXPECT_EQ(host.result, MailComposeResult::Failed);
        EXPECT_FALSE(host.error.empty());
        EXPECT_EQ(host.events.back().what, "did-appear");
    }
}

}  // namespace
