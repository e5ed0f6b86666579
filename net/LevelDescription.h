#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/support/FileUtils.h"
#include "engine/support/ScriptObject.h"
#include "engine/support/XMLClass.h"
#include "engine/support/XMLParser.h"
#include "net/ServerInfo.h"

// What a level's "index.xml" says about it: title, author, players, picture,
// texts, place in a campaign and loading figures. The file holds a single
// empty element "level_description" whose attributes are the fields. A value
// type: the level catalogue and the game keep their own copies.
//
// The level folder ("data/Levels/<name>/") is set by whoever reads the file
// and is never stored in it.
class CLevelDescription : public CXMLClass<CLevelDescription>, public CXMLParser, public CScriptObject {
public:
    CLevelDescription() = default;

    // A level folder that a Save As puts together beside its place, named
    // after it with this ending, until it is renamed into place whole: never
    // a level of its own, even when a killed save left it behind.
    static constexpr const char* kNewFolderSuffix = kNewLevelFolderSuffix;

    // Whether the level lists leave out a level folder of this name (its
    // last component): "." and "..", and a new level being built beside its
    // place. A level may be saved under no such name.
    static bool isUnlistedFolderName(const std::string& name);

    static void registerAttributes(CAttributeTable<CLevelDescription>& table);

    // Every "level_description" element is read in turn, so the last one
    // decides; other elements are ignored.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

    // Reads levelFolder + "index.xml"; false when it is missing or malformed
    // (the fields then keep what they held).
    bool readIndexFile();
    // Replaces levelFolder + "index.xml" with the element alone (no XML
    // declaration); false, with a warning, when it cannot be written.
    bool writeIndexFile() const;
    // The element, as the level writer and writeIndexFile store it.
    void write(std::ostream& stream) const { writeElement(stream, *this); }

    // The server-info record of a game on this level: its folder as the name,
    // its rules and its player count; the rest keep the record's defaults.
    TServerInfo makeServerInfo() const;

    void setLevelName(const std::string& folder) { levelFolder = folder; }
    const std::string& getLevelName() const { return levelFolder; }
    bool hasLevelName() const { return !levelFolder.empty(); }
    const std::string& getSnapshot() const { return snapshot; }

    std::string levelFolder;
    std::string title;
    std::string author;
    std::string description;
    int max_players = 1;
    std::string campaign;
    int chapter = -1;
    int total_notifications_count = 0;
    std::string rules;
    std::string snapshot;
    std::string loading_screen;
};
