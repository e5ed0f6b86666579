/*
 * Checks the Lua files in two ways: each one under the data folder is compiled without being run,
 * and the core library is executed in a scripter to test its backup, proxy and reload behaviour
 * through small Lua snippets.
 */
#include "common/SourceDir.h"
#include "game/script/test_scripter_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string kSourceData = sourceDir() + "/data";

} // namespace

// Every script shipped under data/ compiles as text, so a broken level script
// never lands.
TEST(DataScripts, EveryLuaFileCompiles)
{
    lua_State* L = luaL_newstate();
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceData)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".lua")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string code = text.str();
        const std::string name = entry.path().string();
        // Loading only compiles the chunk, and mode "t" refuses precompiled ones. It pushes either
        // the function or an error message, so the stack is emptied after each file.
        EXPECT_EQ(luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t"), LUA_OK)
            << lua_tostring(L, -1);
        lua_settop(L, 0);
        ++files;
    }
    lua_close(L);
    // Without this, a folder with no scripts would pass.
    EXPECT_GT(files, 0);
}

class CoreLibrary : public ScripterTest {
protected:
    void SetUp() override
    {
        lua_register(scripter.getState(), "dump", CScripter::dumpValue);
        scripter.runFile("data/base/core_lib.lua");
        ASSERT_TRUE(warnings.all().empty()) << warnings.all().front();
        ASSERT_EQ(eval("type(recreate_proxies)"), "function");
    }
};

TEST_F(CoreLibrary, BackupUndoesWhatALevelDid)
{
    run("kept = 1 game.chapter = 1");
    run("create_backup()");
    run("kept = 2 level_only = true game.chapter = 5 game.extra = {}");
    run("restore_backup()");
    EXPECT_EQ(eval("kept"), "1");
    EXPECT_EQ(eval("level_only"), "");
    EXPECT_EQ(eval("game.chapter"), "1");
    EXPECT_EQ(eval("game.extra"), "");
    // Without a backup nothing changes.
    run("after = 1 restore_backup()");
    // The first restore used up the backup; had it remained, this new global would have been
    // removed like level_only.
    EXPECT_EQ(eval("after"), "1");
}

TEST_F(CoreLibrary, SavedGameTableGetsItsClassesBack)
{
    run("Counter = register_proxy_class('Counter', {}) "
        "function Counter:bump() self.n = self.n + 1 return self.n end "
        "game.counter = make_proxy('Counter', { n = 2 }) game.loop = { inner = { game.counter } }");
    // What the game-status document holds, run as a saved game is read.
    const std::string saved = scripter.getGlobalAsAssignment("game") + "; recreate_proxies( game, 'game' );";
    // Dropped so that what follows can come only from the saved text.
    run("game = nil");
    run(saved);
    EXPECT_EQ(eval("game.counter:bump()"), "3");
    // Also 3, not 4: the counter stored in two places comes back as two separate objects, each
    // starting from n = 2.
    EXPECT_EQ(eval("game.loop.inner[1]:bump()"), "3");
}

TEST_F(CoreLibrary, ReloadingKeepsTheGameTable)
{
    run("game.level = 'demo'");
    // The second run of the library, as the fixture has already run it once.
    scripter.runFile("data/base/core_lib.lua");
    EXPECT_EQ(eval("game.level"), "demo");
}
