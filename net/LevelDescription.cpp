/*
 * Maps a level's description to and from the attributes of one XML element, and turns it into a
 * server-info record. One attribute table, filled in registerAttributes, serves both reading and
 * writing, so a new field is added there once. levelFolder must be set before the index file is
 * read or written.
 */
#include "net/LevelDescription.h"

#include <sstream>

#include "engine/support/AtomicFile.h"
#include "engine/support/Log.h"

namespace {

const char kElementName[] = "level_description";
const char kIndexFileName[] = "index.xml";

} // namespace

void CLevelDescription::registerAttributes(CAttributeTable<CLevelDescription>& table)
{
    table.setElementName(kElementName)
        .addString("title", &CLevelDescription::title, "No title")
        .addString("author", &CLevelDescription::author, "No author")
        .addInt("max_players", &CLevelDescription::max_players, 1)
        .addString("snapshot", &CLevelDescription::snapshot, "data/ui/default_level_snapshot.jpg")
        .addString("description", &CLevelDescription::description, "")
        .addString("rules", &CLevelDescription::rules, "")
        .addInt("chapter", &CLevelDescription::chapter, -1)
        .addString("campaign", &CLevelDescription::campaign, "")
        .addInt("total_notifications_count", &CLevelDescription::total_notifications_count, 0)
        .addString("loading_screen", &CLevelDescription::loading_screen, "");
}

bool CLevelDescription::isUnlistedFolderName(const std::string& name)
{
    const size_t suffix = std::char_traits<char>::length(kNewFolderSuffix);
    // The size test keeps the subtraction from wrapping on names shorter than the suffix.
    return name == "." || name == ".." ||
           (name.size() >= suffix && name.compare(name.size() - suffix, suffix, kNewFolderSuffix) == 0);
}

void CLevelDescription::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == kElementName)
        readAttributes(attributes, *this);
}

bool CLevelDescription::readIndexFile()
{
    // Plain concatenation: levelFolder must end with its slash. Parsing calls startElement, which
    // fills the fields.
    return parseFile(levelFolder + kIndexFileName);
}

bool CLevelDescription::writeIndexFile() const
{
    std::ostringstream text;
    // The text is built whole in memory first, so the file is replaced in a single call.
    write(text);
    const std::string path = levelFolder + kIndexFileName;
    std::string error;
    if (replaceFileContents(path, text.str(), error))
        return true;
    logWarning("CLevelDescription: cannot write %s: %s", path.c_str(), error.c_str());
    return false;
}

TServerInfo CLevelDescription::makeServerInfo() const
{
    TServerInfo info;
    // The record's name carries the folder, which a joining CNetClient takes as its level folder.
    info.setName(levelFolder);
    info.setRules(rules);
    info.maxPlayers = max_players;
    return info;
}
