#pragma once
#include <string>
#include <vector>

#include "updater/FileManager.h"

class XmlNode;

// One file of an update: where it goes (relative both to the update folder,
// where it was downloaded, and to the game's folder), the digest of salt +
// its content, and a value kept with it.
struct UpdateEntry {
    std::string fileName;
    std::string fileMd5;
    std::string extraValue;
};

// The update list: a keyed file whose "name" leaves each begin an entry (the
// two elements after one hold its digest and extra value, whatever their
// names) and whose "version" leaf gives the update's version.
class UpdateManager : public FileManager {
public:
    UpdateManager(const std::string& folder, const std::string& name);

    // Verifies the list's key and collects its entries and version, adding
    // to those of an earlier call.
    bool ParseFile() override;
    std::vector<UpdateEntry> GetEntries() const { return entries; }
    std::string GetVersion() const { return version; }
    void SetVersion(const std::string& text) { version = text; }

private:
    // Each element with children replaces the result so far with its own.
    bool CollectEntries(const XmlNode* node);

    std::vector<UpdateEntry> entries;
    std::string version;
};
