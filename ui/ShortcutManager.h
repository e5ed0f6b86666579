#pragma once
#include <map>
#include <string>

#include "engine/support/XMLParser.h"

// Key sequences bound to Lua code, read from shortcut files: every element
// but the "shortcuts" container binds the sequence of its upper-cased name
// ("CTRL_S", "F5", "CTRL_K-CTRL_C") to its text.
class CShortcutManager : public CXMLParser {
public:
    // The shortcuts every game starts with.
    static constexpr const char* kBaseShortcuts = "data/base/shortcuts.xml";

    // Reads a shortcut file into the table: its bindings replace those of the
    // same sequence, the others stay. A missing or malformed file changes
    // nothing and answers false.
    bool loadFile(const std::string& path);
    void clear();

    const std::map<std::string, std::string>& getShortcuts() const { return shortcuts; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

private:
    std::map<std::string, std::string> shortcuts;
    std::string sequence;
};
