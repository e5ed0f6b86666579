#include "ui/ScreenManager.h"

#include <vector>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLParser.h"
#include "game/Game.h"

namespace {

// Screen files include each other; a file that includes itself must not
// recurse without end.
constexpr int kMaxIncludeDepth = 8;
const char kDefaultCursor[] = "ui_mouse1";

} // namespace

// Reads one screen file into the manager; each included file gets its own
// reader, since a reader cannot parse two documents at once.
class CScreenFileReader : public CXMLParser {
public:
    CScreenFileReader(ScreenManager& manager, int depth) : manager(manager), depth(depth) {}

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "screen") {
            TOpenScreen screen;
            screen.name = attributes.getString("name", "");
            screen.definition.cursor = attributes.getString("cursor", "");
            if (screen.definition.cursor.empty())
                screen.definition.cursor = kDefaultCursor;
            screen.definition.allowReload = attributes.getBool("allow_reload", false);
            openScreens.push_back(screen);
        } else if (name == "global_lua") {
            text.clear();
        } else if (name == "include_ui") {
            manager.loadScreens(attributes.getString("filename", ""), depth + 1);
        }
    }

    void characterData(const std::string& data) override { text += data; }

    void endElement(const std::string& name) override
    {
        if (name == "screen" && !openScreens.empty()) {
            manager.defineScreen(openScreens.back().name, openScreens.back().definition);
            openScreens.pop_back();
        } else if (name == "global_lua") {
            if (CGame* game = CGame::instance())
                game->runScript(text);
            text.clear();
        }
    }

private:
    struct TOpenScreen {
        std::string name;
        ScreenManager::TScreenDef definition;
    };

    ScreenManager& manager;
    int depth;
    std::string text;
    std::vector<TOpenScreen> openScreens;
};

void ScreenManager::loadScreens(const std::string& path)
{
    loadScreens(path, 0);
}

void ScreenManager::loadScreens(std::istream& stream, const std::string& name)
{
    CScreenFileReader reader(*this, 0);
    reader.parse(stream, name.c_str());
}

void ScreenManager::loadScreens(const std::string& path, int depth)
{
    if (depth > kMaxIncludeDepth) {
        logWarning("ScreenManager: '%s' is included more than %d files deep, skipped", path.c_str(),
                   kMaxIncludeDepth);
        return;
    }
    const std::string resolved = resolveGameFile(path, "ScreenManager");
    if (resolved.empty())
        return;
    CScreenFileReader reader(*this, depth);
    reader.parseFile(resolved);
}

void ScreenManager::defineScreen(const std::string& name, const TScreenDef& definition)
{
    auto known = screens.find(name);
    if (known != screens.end() && !known->second.allowReload)
        logWarning("Screen '%s' is already loaded", name.c_str());
    screens[name] = definition;
}
