#include <gtest/gtest.h>

#include "engine/GameEngine_Services.h"
#include "platform/Url.h"
#include "tests/support/TempDir.h"

namespace {

class TellAFriendTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = storeSettings();
        StoreSettings& s = storeSettings();
        s.scheme = "https";
        s.applicationHost = "a.test";
        s.albumHost = "m.test";
        s.softwareHost = "s.test";
        s.emberdriftId = "11";
        s.previousEpisodeId = "22";
        s.thisGameId = "33";
        s.thisGameHdId = "44";
        s.lumenId = "55";
    }
    void TearDown() override { storeSettings() = saved_; }
    StoreSettings saved_;
};

#define PAGE(id) "https://s.test/WebObjects/MZStore.woa/wa/viewSoftware?id=" id "&mt=8"
#define GAME "<a href=\"" PAGE("999") "\">0907 Ep 2</a>"

TEST_F(TellAFriendTest, BodyReplacesMarkersEverywhereAndListsMoreGamesOnlyWithRealText) {
    const char* message = "Hi![NEWLINE]Play [GAME] now.[NEWLINE]Again: [GAME]";
    const std::string plain = "Hi!<br><br>Play " GAME " now.<br><br>Again: " GAME;
    const std::string games = "<a href=\"" PAGE("44") "\">0907 episode 02 HD</a><br>"
                              "<a href=\"" PAGE("33") "\">0907 episode 02</a><br>"
                              "<a href=\"" PAGE("22") "\">0907 episode 01</a><br>"
                              "<a href=\"" PAGE("11") "\">Ember Drift</a><br>";
    struct {
        std::optional<std::string> moreGames;
        std::string expected;
    } cases[] = {
        {std::nullopt, plain},
        {"", plain},
        {"---", plain},
        {"More:[NEWLINE]after [GAME]", plain + "<br><br>More:<br><br>after " GAME "<br>" + games},
        {"----", plain + "<br><br>----<br>" + games},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TellAFriend::body(message, "0907 Ep 2", "999", c.moreGames), c.expected)
            << c.moreGames.value_or("(none)");
    }
    EXPECT_EQ(TellAFriend::body("", "G", "1", std::nullopt), "");
    EXPECT_EQ(TellAFriend::body("[NEWLINE][NEWLINE][GAME][GAME]", "G", "1", std::nullopt),
              "<br><br><br><br><a href=\"" PAGE("1") "\">G</a><a href=\"" PAGE("1") "\">G</a>");
    // A half marker is left as it is.
    EXPECT_EQ(TellAFriend::body("[NEWLINE [GAME", "G", "1", std::nullopt), "[NEWLINE [GAME");
}

TEST_F(TellAFriendTest, StoreLinkUrlByTypeAndProductKey) {
    struct {
        const char* string;
        unsigned type;
        const char* url;
    } cases[] = {
        {"12345", 2, "https://m.test/album/id12345"},
        {"emberdrift", 2, "https://m.test/album/idemberdrift"},  // type 2 never looks up keys
        {"0907episode01hd", 0, PAGE("22")},
        {"0907episode01", 1, PAGE("22")},
        {"0907episode02", 0, PAGE("33")},
        {"0907episode02hd", 7, PAGE("44")},
        {"lumen", 3, PAGE("55")},
        {"emberdrift", 0, PAGE("11")},
        {"284417353", 0, "https://a.test/app/id284417353"},
        {"someOtherGame", 1, "https://a.test/app/idsomeOtherGame"},
    };
    for (const auto& c : cases) EXPECT_EQ(StoreLinks::url(c.string, c.type), c.url) << c.string << " " << c.type;
}

TEST_F(TellAFriendTest, ComposerAttachesTheBundleImageWhenThereIsOne) {
    TempDir bundle;
    auto without = TellAFriend::composer(Bundle(bundle.path()), "Subject", "<b>body</b>", nullptr);
    EXPECT_EQ(without->message().subject, "Subject");
    EXPECT_EQ(without->message().body, "<b>body</b>");
    EXPECT_TRUE(without->message().bodyIsHTML);
    EXPECT_TRUE(without->message().attachments.empty());

    bundle.write("emailAttachment.jpg", std::string("\xff\xd8\xff\xe0 jpeg bytes", 15));
    auto with = TellAFriend::composer(Bundle(bundle.path()), "Subject", "body", nullptr);
    ASSERT_EQ(with->message().attachments.size(), 1u);
    const MailAttachment& a = with->message().attachments[0];
    EXPECT_EQ(a.mimeType, "image/jpg");
    EXPECT_EQ(a.fileName, "attachment");
    EXPECT_EQ(a.data.view(), std::string_view("\xff\xd8\xff\xe0 jpeg bytes", 15));
}

}  // namespace
