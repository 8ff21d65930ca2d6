// Menu texts, item reactions and names, and the remark for an item used on
// nothing, looked up in the zones of "Misc"; the tell-a-friend texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "engine/GameEngine_Localization.h"
#include "platform/Url.h"
#include "tests/game/LookupRig.h"

using namespace lookup_test;

namespace {

std::string identOf(const Ref<TEAction>& action) { return action ? action->ident() : "(none)"; }

// A lookup by two strings and the ident of the action it must answer.
struct TwoKeyCase {
    const char* first;
    const char* second;
    const char* action;
};

template <class Lookup>
void expectEach(const std::vector<TwoKeyCase>& cases, Lookup lookup) {
    for (const TwoKeyCase& c : cases)
        EXPECT_EQ(identOf(lookup(c.first, c.second)), c.action) << "\"" << c.first << "\", \"" << c.second << "\"";
}

class ContentLookup : public testing::Test, public LookupRig {};

TEST_F(ContentLookup, MenuTextsByExactKeyFromTheFirstActionWithLines) {
    load({lookupZone("Early", {keyed("Decoy", "Play", true)}),
          lookupZone("MENU", {keyed("Bare", "Play"), keyed("NoKey", std::nullopt, true), keyed("Play", "Play", true),
                              keyed("Again", "Play", true), keyed("Quit", "Quit", true), keyed("Mute", "Mute", true)})},
         {{lineKey("Early", "Decoy"), "wrong zone"},
          {lineKey("MENU", "Play"), "Jouer"},
          {lineKey("MENU", "Again"), "second"},
          {lineKey("MENU", "Quit"), "Quitter"}},
         // "Early" is named "menu": the name is compared with its case.
         {{"Early", "menu"}});
    GameEngine_Menu& m = menu();
    const struct {
        const char* key;
        std::optional<std::string> text;
    } cases[] = {
        {"Play", "Jouer"},    // the action without lines is passed over
        {"Quit", "Quitter"},  //
        {"Mute", "---"},      // a line without text reads as missing text
        {"play", {}},         // case counts
        {"Pla", {}},          {"Play ", {}}, {"", {}}, {"Missing", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(m.localizedMenuString(c.key), c.text) << c.key;
}

TEST_F(ContentLookup, TheMenuZoneIsRememberedUntilMiscIsBuiltAgain) {
    load({lookupZone("MENU", {keyed("Play", "Play", true)})}, {{lineKey("MENU", "Play"), "Jouer"}});
    GameEngine_Menu& m = menu();
    EXPECT_EQ(m.localizedMenuStringZone(), nullptr);
    EXPECT_EQ(m.localizedMenuString("Play"), "Jouer");
    TEZone* zone = m.localizedMenuStringZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone, m.miscActions()->zones().front().get());

    // A zone named "MENU" by a new "Misc" is found once it is built again.
    load({lookupZone("Texts", {keyed("Play", "Play", true)})}, {{lineKey("Texts", "Play"), "Spielen"}},
         {{"Texts", "MENU"}});
    EXPECT_EQ(m.localizedMenuStringZone(), nullptr);
    EXPECT_EQ(m.localizedMenuString("Play"), "Spielen");
    EXPECT_EQ(m.localizedMenuStringZone()->ident(), "Texts");
}

TEST_F(ContentLookup, ItemCombinationsMatchEitherOrderOfExactlyTwoItems) {
    load({lookupZone("ITEMCOMBINE", {keyed("Single", "Knife"), keyed("Three", "Card+Phone+Wallet"),
                                      keyed("Both", "Card+Phone"), keyed("Later", "Card+Phone"),
                                      keyed("Tagged", "Glue+Paper,STICK=1"), keyed("Empty", "+Pen"),
                                      keyed("NoKey", std::nullopt)})},
         {});
    expectEach(
        {
            {"Card", "Phone", "Both"},     {"Phone", "Card", "Both"}, {"Glue", "Paper", "Tagged"},
            {"Paper", "Glue", "Tagged"},   {"", "Pen", "Empty"},      {"Card", "Wallet", "(none)"},
            {"Phone", "Wallet", "(none)"}, {"Knife", "", "(none)"},   {"Knife", "Knife", "(none)"},
            {"card", "Phone", "(none)"},   {"Glue", "Paper,STICK=1", "(none)"},
        },
        [&](const char* a, const char* b) { return menu().itemCombine(a, b); });
}

TEST_F(ContentLookup, ItemDescriptionsTakeTheFirstEntryForTheItemAndOrientation) {
    load({lookupZone("ITEMACTION", {keyed("BoxAny", "Box"), keyed("BoxFront", "Box,FRONT"),
                                     keyed("NoteFront", "Note,FRONT"), keyed("NoteBack", "Note,BACK,extra"),
                                     keyed("NoteAny", "Note"), keyed("NoKey", std::nullopt)})},
         {});
    expectEach(
        {
            // The general entry comes first, so it serves every orientation.
            {"Box", "FRONT", "BoxAny"},     {"Box", "BACK", "BoxAny"},     {"Box", "", "BoxAny"},
            {"Note", "FRONT", "NoteFront"}, {"Note", "BACK", "NoteBack"},  {"Note", "SIDE", "NoteAny"},
            {"Note", "front", "NoteAny"},   {"Lamp", "FRONT", "(none)"},   {"Box,FRONT", "", "(none)"},
        },
        [&](const char* item, const char* orientation) { return menu().itemDescription(item, orientation); });
}

TEST_F(ContentLookup, ItemNamesAreVerbsOfTheirEntryElseMissingText) {
    load({lookupZone("ITEMNAME", {keyed("Other", "Lamp"), keyed("Crowbar", "Crowbar"), keyed("Second", "Crowbar"),
                                   keyed("Silent", "Rope")})},
         {{verbKey("ITEMNAME", "Other"), "Lampe"},
          {verbKey("ITEMNAME", "Crowbar"), "Pied-de-biche"},
          {verbKey("ITEMNAME", "Second"), "wrong"}});
    GameEngine_Menu& m = menu();
    EXPECT_EQ(m.localizedItemName("Crowbar"), "Pied-de-biche");
    EXPECT_EQ(m.localizedItemName("Lamp"), "Lampe");
    EXPECT_EQ(m.localizedItemName("Rope"), "---");
    EXPECT_EQ(m.localizedItemName("Ghost"), "---");
    EXPECT_EQ(m.localizedItemName("crowbar"), "---");
}

TEST_F(ContentLookup, TheRemarkForAnItemUsedOnNothingIsDrawnFromTheUseZone) {
    load({lookupZone("USE", {keyed("One", std::nullopt), keyed("Two", "anything"), keyed("Three", std::nullopt)})},
         {});
    GameEngine_Menu& m = menu();
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) seen.insert(identOf(m.randomActionItemNoUse()));
    EXPECT_EQ(seen, (std::set<std::string>{"One", "Two", "Three"}));

    // The game's generator decides, with the highest index its count - 1.
    for (unsigned seed : {1u, 2u, 3u, 99u}) {
        srandom(seed);
        const unsigned expected = Utility::randomUnsignedInteger(2);
        srandom(seed);
        EXPECT_EQ(m.randomActionItemNoUse().get(), m.miscActions()->zones()[0]->actions()[expected].get()) << seed;
    }
}

TEST_F(ContentLookup, WithoutZonesOrWithoutMiscEveryLookupIsQuiet) {
    for (bool withMisc : {true, false}) {
        SCOPED_TRACE(withMisc);
        if (withMisc) {
            load({lookupZone("USE", {}), lookupZone("_MUSIC", {keyed("Play", "Play", true)})}, {});
        } else {
            platformSettings().bundlePath = bundle.path() + "/nothing";
            menu().allocGame();
            ASSERT_EQ(menu().miscActions(), nullptr);
        }
        GameEngine_Menu& m = menu();
        EXPECT_EQ(m.localizedMenuString("Play"), std::nullopt);
        EXPECT_EQ(m.localizedMenuStringZone(), nullptr);
        EXPECT_EQ(m.itemCombine("Card", "Phone"), nullptr);
        EXPECT_EQ(m.itemDescription("Box", "FRONT"), nullptr);
        EXPECT_EQ(m.localizedItemName("Box"), "---");
        EXPECT_EQ(m.randomActionItemNoUse(), nullptr);
        EXPECT_EQ(m.tellAFriend_message(), "");
        EXPECT_EQ(m.tellAFriend_moregames(), std::nullopt);
    }
}

TEST_F(ContentLookup, TellAFriendTextsAreMenuTexts) {
    load({lookupZone("MENU", {keyed("Message", "MainMenuTellAFriendMessage", true),
                              keyed("More", "MainMenuTellAFriendMore", true)})},
         {{lineKey("MENU", "Message"), "Play [GAME]![NEWLINE]"}, {lineKey("MENU", "More"), "More:"}});
    GameEngine_Menu& m = menu();
    EXPECT_EQ(m.tellAFriend_message(), "Play [GAME]![NEWLINE]");
    EXPECT_EQ(m.tellAFriend_moregames(), "More:");
    EXPECT_EQ(m.tellAFriend_gameName(), "0907 episode 02");
    EXPECT_EQ(m.tellAFriend_gameAppId(), storeSettings().thisGameId);
}

// The demo's "Misc" in both of its languages.
class DemoLookups : public testing::Test, public flow_test::FlowRig {
public:
    DemoLookups() : FlowRig(flow_test::Content::Demo) {}
};

TEST_F(DemoLookups, EveryLookupAnswersInBothLanguages) {
    GameEngine_Localization* localization = GameEngine_Localization::instance();
    ASSERT_NE(localization, nullptr);
    std::map<std::string, std::vector<std::string>> answers;
    for (const char* locale : {"French", "English"}) {
        SCOPED_TRACE(locale);
        localization->setLocale(locale);
        menu().allocGame();
        GameEngine_Menu& m = menu();
        ASSERT_NE(m.miscActions(), nullptr);
        std::vector<std::string>& texts = answers[locale];
        for (const char* key : {"AlertSaveGameNotAllowed", "AlertSaveGameReplace", "AppStoreLink", "iTunesLink",
                                "AlertNoInternetConnection", "MainMenuTellAFriendMore",
                                "MainMenuTellAFriendMessage", "MainMenuNew", "MainMenuContinue"}) {
            std::optional<std::string> text = m.localizedMenuString(key);
            ASSERT_TRUE(text && !text->empty() && *text != "---") << key;
            texts.push_back(*text);
        }
        EXPECT_NE(m.tellAFriend_message().find("[GAME]"), std::string::npos);
        EXPECT_EQ(identOf(m.itemCombine("Phone", "VuzirerCard")), "CardPhone");
        EXPECT_EQ(identOf(m.itemDescription("PaperCode", "FRONT")), "PaperCodeFront");
        EXPECT_EQ(identOf(m.itemDescription("PaperCode", "BACK")), "PaperCode");
        for (const char* item : {"PaperCode", "Crowbar", "FlashLight", "Screwdriver", "VuzirerCard", "Phone"}) {
            std::string name = m.localizedItemName(item);
            EXPECT_NE(name, "---") << item;
            texts.push_back(name);
        }
        // The play-time words come from the menu table of the language.
        for (const char* key : {"Record_PlayTime", "Record_Hours", "Record_Minutes"}) {
            std::string word = localization->localizedStringMenu(key);
            EXPECT_NE(word, "??") << key;
            texts.push_back(word);
        }
        Ref<TEAction> remark = m.randomActionItemNoUse();
        ASSERT_NE(remark, nullptr);
        EXPECT_TRUE(remark->hasValidDialog());
    }
    EXPECT_NE(answers["French"], answers["English"]);
    EXPECT_EQ(answers["French"][2], "Quitter le jeu pour la boutique ?");
    EXPECT_EQ(answers["English"][2], "Leave the game for the store?");
}

}  // namespace
