#pragma once
#include <iosfwd>
#include <map>
#include <set>
#include <string>

#include "engine/support/XMLParser.h"

// Key sequences bound to Lua code. Shortcut files bind, in every element but
// the "shortcuts" container, the sequence of its upper-cased name ("CTRL_S",
// "F5", "CTRL_K-CTRL_C") to its text. While playing, each key press joins the
// typed sequence as its name behind the "CTRL_", "SHIFT_" and "ALT_" prefixes
// of the modifiers held; a sequence that is bound runs its code, one that can
// no longer become a binding is dropped, and a pause of more than a second
// starts a new one.
class CShortcutManager : public CXMLParser {
public:
    // The shortcuts every game starts with.
    static constexpr const char* kBaseShortcuts = "data/base/shortcuts.xml";

    // Reads a shortcut file into the table: its bindings replace those of the
    // same sequence, the others stay. A missing or malformed file changes
    // nothing and answers false; a binding of a key the keyboard does not
    // have, or of a sequence the file bound already, is skipped with a warning.
    bool loadFile(const std::string& path);
    // The same from a stream; `name` stands for the file in messages.
    bool load(std::istream& stream, const std::string& name);
    void clear();

    // A key-down message's parameter (scan code and extended flag), while the
    // console is closed.
    void onKeyDown(long keyParameter);

    const std::map<std::string, std::string>& getShortcuts() const { return shortcuts; }
    // The keys typed so far towards a binding.
    const std::string& getTypedSequence() const { return sequence; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

private:
    // Documents are read whole or not at all, through loadFile and load only.
    using CXMLParser::parse;
    using CXMLParser::parseFile;

    template <typename TParse>
    bool readDocument(TParse parseDocument);
    // Whether every key of the sequence is one the keyboard names.
    bool isKnownSequence(const std::string& keys);
    bool isKnownKey(const std::string& key) const;
    // The bound code when the typed sequence completes a binding.
    bool completesBinding(std::string& code);

    std::map<std::string, std::string> shortcuts;
    std::string sequence;
    double lastKeyTime = 0.0;
    // While a document is read: the sequences it bound, and how many elements
    // deep inside a skipped binding the reader is.
    std::set<std::string> documentSequences;
    int skippedDepth = 0;
    // The names of the keyboard's keys, gathered at the first binding read.
    std::set<std::string> keyNames;
};
