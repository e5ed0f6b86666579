#pragma once
#include <string>

#include "engine/support/FileEntries.h"

// Which of the files a server names a client writes. A server decides what
// it answers, so a client takes only data: never a name with a component
// that starts with a dot (the staging folders of an unfinished save and
// their journals, which the next start carries out, and temporary files),
// nor one inside a level folder that a Save As puts together;
// never the settings or the key profiles, wherever the configuration puts
// them; and, outside the folder of the level it joined (a folder inside
// "data/Levels"), nothing the game runs: no Lua script (the start-up script,
// the rules and every shared script) and no XML file, since the game's XML
// carries Lua it runs with full rights (screen handlers, animated meshes'
// triggers, logic includes). The level's own scripts are the level's.
// Which names are code, settings or hidden is the game's one rule
// (getGameFileKind), the same that keeps scripts from writing them.
class CDownloadPolicy {
public:
    explicit CDownloadPolicy(const std::string& levelFolder);

    // Why no server may have this machine make or fill the level folder it
    // named; empty when one may. Nothing is made for a folder refused.
    const std::string& findLevelFolderRefusal() const { return levelFolderRefusal; }
    // Why no server may write that file; empty when one may.
    std::string findRefusal(const std::string& name) const;
    // The entries of a server's answer to the used-files list (`answer`)
    // that the list sent (`requested`) names and that one may write. The
    // other names are counted in `refused` and logged on the network log,
    // naming `server`: one line for each reason, with the first such name
    // and the count of the others.
    VFileEntries selectRequested(const VFileEntries& answer, const VFileEntries& requested, const std::string& server,
                                 int& refused) const;

private:
    bool isInsideLevel(const std::string& name) const;

    // Lexically normal, with '/' separators; empty unless it is a level's.
    std::string levelFolder;
    std::string levelFolderRefusal;
};
