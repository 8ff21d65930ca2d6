// The program's factory: each puzzle, main-menu and tutorial class by its
// name, nothing for a name it does not know.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "app/AppGameObjects.h"
#include "minigames/MiniGameCashMachine.h"
#include "minigames/MiniGameDigiPad.h"
#include "minigames/MiniGameDigiScan.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniGamePaintings.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "minigames/MiniGameSlotMachine.h"
#include "minigames/MiniGameSudoku.h"
#include "minigames/MiniScriptTutorial.h"

namespace {

// Checks that the factory turns a class name into an object of exactly that class and gives null
// for other names. Puzzles and scripts have separate makers, and each must refuse a name that
// belongs to the other.
TEST(AppGameObjects, MakesEachBoundObjectByItsClassName) {
    AppGameObjects factory;
    struct Case {
        const char* name;
        // A reference, because type_info cannot be copied; the objects typeid refers to last until
        // the program ends.
        const std::type_info& type;
    } cases[] = {
        {"MiniGameMainMenu", typeid(MiniGameMainMenu)},
        {"MiniGameCashMachine", typeid(MiniGameCashMachine)},
        {"MiniGameSlotMachine", typeid(MiniGameSlotMachine)},
        {"MiniGameSudoku", typeid(MiniGameSudoku)},
        {"MiniGameDigiScan", typeid(MiniGameDigiScan)},
        {"MiniGameDigiPad", typeid(MiniGameDigiPad)},
        {"MiniGamePaintingsCover", typeid(MiniGamePaintingsCover)},
        {"MiniGamePaintings", typeid(MiniGamePaintings)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<MiniGame> game = factory.makeMiniGame(c.name);
        // Has to stop the test on null, because typeid on a dereferenced null pointer throws
        // std::bad_typeid.
        ASSERT_NE(game, nullptr);
        // Compares the exact dynamic type; a dynamic_cast would also accept a subclass.
        EXPECT_EQ(typeid(*game), c.type);
        // Until their games are built, no puzzle blurs the scene or refuses an action.
        EXPECT_EQ(game->sceneBlur(), 0.0f);
        EXPECT_TRUE(game->isTriggerActionAllowed(nullptr, {240, 160}));
    }
    // The empty, lower-case and suffixed names show that the whole name must match, letter case
    // included.
    for (const char* unknown : {"", "MiniGameMessage", "minigamesudoku", "MiniGameSudokuX", "MiniScriptTutorial"})
        EXPECT_EQ(factory.makeMiniGame(unknown), nullptr) << unknown;

    Ref<MiniScript> script = factory.makeMiniScript("MiniScriptTutorial");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(typeid(*script), typeid(MiniScriptTutorial));
    for (const char* unknown : {"", "MiniGameSudoku", "MiniScripttutorial"})
        EXPECT_EQ(factory.makeMiniScript(unknown), nullptr) << unknown;
}

}  // namespace
