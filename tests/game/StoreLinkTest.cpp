// Store pages opened by the flow controller: the question where leaving the
// game ends it, the message without network, and the caller's callback for
// a page that is not opened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Reachability.h"
#include "platform/Url.h"
#include "tests/game/LookupRig.h"

using namespace lookup_test;

namespace {

// Counts the calls of its callback.
class Caller : public Object {
public:
    void didNotOpen() { ++calls; }
    int calls = 0;
};

// Joins the lookup rig's menu and alert double with saved process-wide settings. A test picks the
// device state with device(), starts a request, answers the alert double, then compares the logged
// URLs, the alerts shown and the caller's count.
class StoreLink : public testing::Test, public LookupRig {
protected:
    void SetUp() override {
        // Both settings are copied before anything here changes them, so TearDown() gives back
        // what the process had before the test.
        savedPlatform_ = platformSettings();
        savedUrl_ = urlSettings();
        // No opener: a URL handed over is only written to the log.
        urlSettings().openCommand = bundle.file("no-opener");
        // The three texts differ, so the alert's last message tells which question or message went
        // up.
        load({lookupZone("MENU", {keyed("Store", "AppStoreLink", true), keyed("Album", "iTunesLink", true),
                                  keyed("Offline", "AlertNoInternetConnection", true)})},
             {{lineKey("MENU", "Store"), "Leave for the store?"},
              {lineKey("MENU", "Album"), "Leave for the album?"},
              {lineKey("MENU", "Offline"), "No network."}});
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use
        // alert() without checking it first.
        ASSERT_NE(alert(), nullptr);
    }
    void TearDown() override {
        platformSettings() = savedPlatform_;
        urlSettings() = savedUrl_;
        // Comes after the settings are back, so the state that device() initialised does not carry
        // over into the next test.
        Utility::OS_resetForTesting();
    }

    // Looks the double up at each call and does not own it. A pointer kept across allocGame()
    // would still mean the old alert.
    game_test::AlertViewDouble* alert() const { return factory->alert.get(); }

    // The settings are written first and the OS state is then reset and initialised again. Without
    // multitasking a request asks its question first; with it, the request goes straight on to the
    // page or the message.
    void device(bool multitasking, bool network) {
        platformSettings().multitaskingSupported = multitasking;
        platformSettings().network = network ? NetworkReachability::Yes : NetworkReachability::No;
        Utility::OS_resetForTesting();
        Utility::OS_init();
    }

    // Runs `step` and answers the URLs it handed to the opener.
    template <class Step>
    std::vector<std::string> urlsOpened(Step step) {
        // Google Test allows one stderr capture at a time, so calls of urlsOpened() must not be
        // nested. An ASSERT that fails inside the step leaves just the lambda, so the capture is
        // still closed.
        testing::internal::CaptureStderr();
        step();
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> urls;
        const std::string marker = "not opened: ";
        for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
            size_t start = at + marker.size();
            // Takes the text from behind the marker to the end of its line. On a last line without
            // a newline the length becomes huge and substr() cuts it at the end of the log.
            urls.push_back(log.substr(start, log.find('\n', start) - start));
        }
        return urls;
    }

    // The default id and type lead to the page of thisGameId, so tests that don't care about the
    // address can leave them out.
    void request(Caller& caller, const std::string& id = "0907episode02", unsigned type = 1) {
        menu().launchiTunes(id, type, &caller, selector(&Caller::didNotOpen));
    }

    Ref<Caller> caller = makeRef<Caller>();

private:
    PlatformSettings savedPlatform_;
    UrlSettings savedUrl_;
};

// Refuse makes the alert double turn the alert down: the attempt is still listed in shownTypes,
// but nothing waits for an answer.
enum class Answer { Yes, No, Refuse };

// Runs all 2 x 2 x 3 = 12 combinations and derives the expected alerts, page and callback count of
// each from the same few conditions.
TEST_F(StoreLink, TheCallbackRunsOnceExactlyWhenThePageIsNotOpened) {
    const std::string page = Store::softwareURL(storeSettings().thisGameId);
    for (bool multitasking : {false, true})
        for (bool network : {false, true})
            for (Answer answer : {Answer::Yes, Answer::No, Answer::Refuse}) {
                SCOPED_TRACE(testing::Message() << "multitasking " << multitasking << ", network " << network
                                                << ", answer " << static_cast<int>(answer));
                device(multitasking, network);
                // One alert double serves all twelve rounds, so its list is emptied and its
                // refusal set anew each time. The caller is new as well, so its count belongs to
                // one round.
                alert()->shownTypes.clear();
                alert()->refuse = answer == Answer::Refuse;
                Ref<Caller> c = makeRef<Caller>();
                std::vector<std::string> urls = urlsOpened([&] {
                    request(*c);
                    // Every alert that waits gets the answer, the message too.
                    for (int i = 0; i < 2 && alert()->isWaiting(); ++i) {
                        if (answer == Answer::No) alert()->answerNo();
                        else alert()->answerYes();
                    }
                });
                const bool asked = !multitasking;
                // A page needs a connection and, where the question is asked, a yes. Without
                // multitasking or network, a yes gives alerts {1, 0}, no page and one call; a no
                // gives {1}, no page and one call.
                const bool opened = network && (!asked || answer == Answer::Yes);
                std::vector<int> alerts;
                if (asked) alerts.push_back(1);
                if (!network && (!asked || answer == Answer::Yes)) alerts.push_back(0);
                EXPECT_EQ(alert()->shownTypes, alerts);
                EXPECT_EQ(urls, opened ? std::vector<std::string>{page} : std::vector<std::string>{});
                EXPECT_EQ(c->calls, opened ? 0 : 1);
                EXPECT_FALSE(alert()->isWaiting());
            }
}

// The page is kept only while the question waits: without a connection it is
// dropped at once, before the message goes up.
TEST_F(StoreLink, TheRequestKeepsItsPageOnlyWhileTheQuestionWaits) {
    device(false, false);
    request(*caller, "123", 1);
    // The question is still open here, so the identifier has to survive until the answer decides
    // what happens to it.
    EXPECT_EQ(menu().storeRequestIdentifier(), "123") << "kept for the answer";
    alert()->answerYes();
    ASSERT_TRUE(alert()->isWaiting()) << "the no-connection message";
    EXPECT_FALSE(menu().storeRequestIdentifier());
    alert()->answerContinue();
    EXPECT_FALSE(menu().storeRequestIdentifier());
    EXPECT_EQ(caller->calls, 1);

    // Without the question, straight to the message.
    device(true, false);
    request(*caller, "456", 2);
    ASSERT_TRUE(alert()->isWaiting());
    EXPECT_FALSE(menu().storeRequestIdentifier());
    alert()->answerContinue();
    // The same caller is used for both halves, so its count goes from 1 to 2.
    EXPECT_EQ(caller->calls, 2);
}

TEST_F(StoreLink, TheQuestionAndThePageFollowTheType) {
    device(false, true);
    // Question and page are chosen separately: "lumen" with type 0 asks the album question but
    // opens a software page, and "0907episode02" opens the page of thisGameId instead of one built
    // from its own text.
    const struct {
        const char* id;
        unsigned type;
        const char* question;
        std::string url;
    } cases[] = {
        {"0907episode02", 1, "Leave for the store?", Store::softwareURL(storeSettings().thisGameId)},
        {"123", 1, "Leave for the store?", Store::applicationURL("123")},
        {"456", 2, "Leave for the album?", Store::albumURL("456")},
        {"lumen", 0, "Leave for the album?", Store::softwareURL(storeSettings().lumenId)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls = urlsOpened([&] {
            // No callback is passed here, so the table also covers requests that nobody waits for.
            menu().launchiTunes(c.id, c.type);
            EXPECT_EQ(alert()->lastMessage, c.question) << c.id;
            alert()->answerYes();
        });
        EXPECT_EQ(urls, std::vector<std::string>{c.url}) << c.id;
    }

    // Offline the message is the menu's; its continue opens nothing.
    device(true, false);
    EXPECT_TRUE(urlsOpened([&] {
                    menu().launchiTunes("123", 1);
                    EXPECT_EQ(alert()->lastMessage, "No network.");
                    alert()->answerContinue();
                }).empty());
}

TEST_F(StoreLink, ARequestWhileAnotherWaitsIsRefusedWithItsOwnCallback) {
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "the message waits" : "the question waits");
        // The two flags are opposites, so each round has exactly one alert: offline with
        // multitasking brings the message, online without it brings the question.
        device(offline, !offline);
        Ref<Caller> first = makeRef<Caller>(), second = makeRef<Caller>();
        std::vector<std::string> urls = urlsOpened([&] {
            request(*first);
            ASSERT_TRUE(alert()->isWaiting());
            const size_t shown = alert()->shownTypes.size();
            // The refused caller is told at once, while the first is still waiting. The request
            // after it has no callback and must be dropped just as quietly.
            request(*second, "999");
            menu().launchiTunes("998", 1);
            EXPECT_EQ(second->calls, 1);
            EXPECT_EQ(alert()->shownTypes.size(), shown) << "no second alert";
            EXPECT_EQ(first->calls, 0);
            // The buttons are crossed on purpose: a no on the message still ends in the callback,
            // and a continue on the question counts as a yes and opens the page.
            if (offline) alert()->answerNo();
            else alert()->answerContinue();
        });
        // The first request goes on as if nobody had asked in between.
        if (offline) {
            EXPECT_TRUE(urls.empty());
            EXPECT_EQ(first->calls, 1);
        } else {
            EXPECT_EQ(urls, std::vector<std::string>{Store::softwareURL(storeSettings().thisGameId)});
            EXPECT_EQ(first->calls, 0);
        }
        EXPECT_EQ(second->calls, 1);

        // A late or repeated answer reaches nobody.
        for (SEL1 late : {selector(&GameEngine_Menu::launchiTunesYes), selector(&GameEngine_Menu::launchiTunesNo),
                          selector(&GameEngine_Menu::launchiTunesYesNoConnection)})
            EXPECT_TRUE(urlsOpened([&] { performSelector(&menu(), late, nullptr); }).empty());
        // The counts are the same as before the three late selectors, so a settled request leaves
        // nothing behind that could be called or opened again.
        EXPECT_EQ(first->calls, offline ? 1 : 0);
        EXPECT_EQ(second->calls, 1);
    }
}

TEST_F(StoreLink, AQuestionWhoseAlertIsGoneHoldsNoLaterRequestBack) {
    device(false, true);
    Ref<Caller> first = makeRef<Caller>(), second = makeRef<Caller>();
    request(*first);
    ASSERT_TRUE(alert()->isWaiting());
    // The screens are built again: the old alert will never answer.
    menu().allocGame();
    ASSERT_NE(alert(), nullptr);
    request(*second);
    // The rebuilt alert starts with an empty list, so the single 1 is the second request's
    // question and shows that the first no longer blocks it.
    EXPECT_EQ(alert()->shownTypes, std::vector<int>{1});
    alert()->answerNo();
    EXPECT_EQ(first->calls, 0) << "dropped without a call";
    EXPECT_EQ(second->calls, 1);
}

TEST_F(StoreLink, ACallbackWhoseTargetIsGoneIsNotCalled) {
    device(false, true);
    request(*caller);
    // Gives up the test's own reference while the question waits. The answer must then find the
    // target gone, open nothing and still close the alert.
    caller.reset();
    EXPECT_TRUE(urlsOpened([&] { alert()->answerNo(); }).empty());
    EXPECT_FALSE(alert()->isWaiting());
}

TEST(StoreLinkWithoutScreens, NoAlertMeansNoQuestionAndNoPage) {
    // Declared before the rig, so it is destroyed after it and the settings also come back when an
    // ASSERT leaves the test early.
    struct Restore {
        PlatformSettings saved = platformSettings();
        ~Restore() { platformSettings() = saved; }
    } restore;
    flow_test::FlowRig rig(flow_test::Content::Empty, /*withFactory=*/false);
    platformSettings().network = NetworkReachability::Yes;
    Ref<Caller> asked = makeRef<Caller>(), offline = makeRef<Caller>();
    platformSettings().multitaskingSupported = false;
    Utility::OS_resetForTesting();
    Utility::OS_init();
    rig.menu().allocGame();
    ASSERT_EQ(rig.menu().interfaceAlertView(), nullptr);
    // The network is on, so the missing alert alone decides this case: a question that can't be
    // asked counts as not opened, and the callback has run by the time the call returns.
    rig.menu().launchiTunes("1", 1, asked.get(), selector(&Caller::didNotOpen));
    EXPECT_EQ(asked->calls, 1);

    platformSettings().multitaskingSupported = true;
    platformSettings().network = NetworkReachability::No;
    Utility::OS_resetForTesting();
    Utility::OS_init();
    // No question is needed now, but the no-connection message can't be shown either. The callback
    // must not wait for an answer to it.
    rig.menu().launchiTunes("1", 1, offline.get(), selector(&Caller::didNotOpen));
    EXPECT_EQ(offline->calls, 1);
}

}  // namespace
