// Saved games as the menus' scripts reach them: slots by number, the headers
// the load menus list, and the restart of the level being played.

#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/level/SavedGame.h"
#include "game/states/GameState.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// The snapshot is captured before the save and released after it, so the result waits in a local:
// returning straight from save() would skip the release. A save that returns false releases the
// snapshot too.
bool saveGameSlotId(int slot)
{
    CSavedGame::captureSaveSnapshot();
    const bool saved = CSavedGame(slot).save();
    CSavedGame::releaseSaveSnapshot();
    return saved;
}

bool saveGame(const std::string& campaign, int maxChapter, const std::string& userTitle, int slot)
{
    return CSavedGame(campaign, maxChapter, userTitle, slot).save();
}

// kNewSlot goes where a slot number would, so both forms of save_game share one constructor and
// one save().
bool saveGameInNewSlot(const std::string& campaign, int maxChapter, const std::string& userTitle)
{
    return saveGame(campaign, maxChapter, userTitle, CSavedGame::kNewSlot);
}

bool loadGameSlotId(int slot)
{
    return CSavedGame(slot).load();
}

bool canLoadGameSlotId(int slot)
{
    return CSavedGame(slot).exists();
}

void deleteGameSlotId(int slot)
{
    CSavedGame(slot).deleteFiles();
}

CSavedGame getGameBySlotId(int slot)
{
    CSavedGame game(slot);
    // Nothing loadHeader may report is checked here; a script that must know whether the slot
    // holds a save asks can_load_game_slot_id.
    game.loadHeader();
    return game;
}

VInts getSavedGames()
{
    const std::vector<int> slots = CSavedGame::getSavedGames();
    // Copied into VInts, the list type that crosses to Lua as a copy; an empty vector gives an
    // empty list, not nil.
    return VInts(slots.begin(), slots.end());
}

// A client's level is its server's: only the server restarts it.
void resetLevel()
{
    CGame* game = CGame::instance();
    if (game->isClient()) {
        // A refused call only logs and returns, so the calling script goes on without a Lua error.
        logWarning("reset_level: not on a client");
        return;
    }
    game->resetLevel();
}

} // namespace

void register_saved_game_bindings(lua_State* L)
{
    using namespace luabind;
    // The slots' methods are no console words.
    module(L)[
        class_<CSavedGame>("CSavedGame")
            .def("get_user_title", &CSavedGame::get_user_title)
            .def("get_date", &CSavedGame::get_date)
            .def("load", &CSavedGame::load)
            .def("load_vars", &CSavedGame::load_vars)
            .def("get_campaign", &CSavedGame::get_campaign)
            .def("get_max_chapter", &CSavedGame::get_max_chapter)
            .def("get_chapter", &CSavedGame::get_chapter)
            .def("get_snapshot", &CSavedGame::get_snapshot)
            .def("is_in_battle", &CSavedGame::is_in_battle)
    ];
    defineFunction(L, "save_game_slot_id", &saveGameSlotId);
    // Two functions share this name and differ in their argument count: four arguments name the
    // slot, three leave it out and take a new one.
    defineFunction(L, "save_game", &saveGame);
    defineFunction(L, "save_game", &saveGameInNewSlot);
    defineFunction(L, "load_game_slot_id", &loadGameSlotId);
    defineFunction(L, "can_load_game_slot_id", &canLoadGameSlotId);
    defineFunction(L, "delete_game_slot_id", &deleteGameSlotId);
    // The result is a CSavedGame by value, which luabind can push only once the class is
    // registered, as above.
    defineFunction(L, "get_game_by_slot_id", &getGameBySlotId);
    defineFunction(L, "get_saved_games", &getSavedGames);
    defineFunction(L, "reset_level", &resetLevel);
}
