// The engine's table of localised texts: the reader of messages files, the
// choice of a localised file and the lookup with variants and placeholders.

#include "engine/Engine/Engine.h"

#include <iterator>

#include "engine/IOManager/IOManager.h"
#include "engine/app/GameConfig.h"
#include "engine/math/Random.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

// Every messages file lies in the game's data folder, relative to the game
// folder (the working folder); folder names come from level and logic files
// and from scripts.
const char* const kDataFolder = "data/";
const char* const kMessagesFile = "messages.xml";
// Texts of this locale are taken whatever the configured one is: they stand in
// for texts not translated yet.
const char* const kFallbackLocale = "uk";
const char* const kSpanishLocale = "es";

// A locale becomes a path component, so it must not be able to name another
// folder than a sub-folder of where the localised file would be.
bool isFolderName(const std::string& text)
{
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\:") == std::string::npos;
}

// Logs the refusal of a file that is not inside the data folder.
bool isDataFile(const std::string& path)
{
    if (isSafeRelativePath(path) && isPathInsideFolder(path, kDataFolder))
        return true;
    logWarning("CEngine: messages file '%s' lies outside the data folder '%s', not read", path.c_str(), kDataFolder);
    return false;
}

// Ids of a "*" group's members are the group's id, '_' and a digit: X_1, X_2,
// X_10, X_2b.
bool isGroupMember(const std::string& group, const std::string& id)
{
    const size_t length = group.size();
    return id.size() >= length + 2 && id.compare(0, length, group) == 0 && id[length] == '_' &&
           id[length + 1] >= '0' && id[length + 1] <= '9';
}

// Each parameter replaces the next '$' after the previous substitution, so a
// '$' inside a parameter is never replaced itself.
std::string substituteParameters(std::string text, const std::vector<std::string>& parameters)
{
    size_t position = 0;
    for (const std::string& parameter : parameters) {
        const size_t placeholder = text.find('$', position);
        if (placeholder == std::string::npos) {
            logWarning("Parameter '%s' is not valid", parameter.c_str());
            break;
        }
        text.replace(placeholder, 1, parameter);
        position = placeholder + parameter.size();
    }
    return text;
}

} // namespace

void CEngine::applyLocaleToInput()
{
    if (input && config)
        input->getKeyboard().setEnglishNames(config->locale != kSpanishLocale);
}

std::string CEngine::getLocalizedFileName(const std::string& path) const
{
    const std::string name = getFileName(path);
    // Not getFolderPath: a path without a separator is its own folder there.
    const std::string folder = path.substr(0, path.size() - name.size());
    const std::string& locale = config->locale;
    if (!isFolderName(locale))
        logWarning("CEngine: locale '%s' is not a folder name, its files are not looked for", locale.c_str());
    else if (fileExists(folder + locale + "/" + name))
        return folder + locale + "/" + name;
    const std::string fallback = folder + kFallbackLocale + "/" + name;
    return fileExists(fallback) ? fallback : path;
}

void CEngine::loadMessages(const std::string& folder)
{
    if (folder.empty())
        return;
    const std::string plainFile = folder + "/" + kMessagesFile;
    if (!isDataFile(plainFile))
        return;
    // Checked again: a locale sub-folder may be a link out.
    const std::string file = getLocalizedFileName(plainFile);
    if (!fileExists(file) || !isDataFile(file))
        return;
    // A document cut off inside a locale block (this one, or a level.xml read
    // by the same handlers) must not leave the next one taking texts of any
    // locale.
    endTextReading();
    parseFile(resolvePath(file));
    endTextReading();
}

void CEngine::clearTexts()
{
    texts.clear();
}

std::string CEngine::getText(const std::string& id, const std::vector<std::string>& parameters,
                             std::string* chosenId) const
{
    const auto entry = texts.find(id);
    if (entry == texts.end()) {
        logWarning("Text with id '%s' doesn't exists", id.c_str());
        return {};
    }
    if (chosenId)
        *chosenId = id;
    if (entry->second != "*")
        return substituteParameters(entry->second, parameters);

    const auto member = chooseGroupMember(id);
    if (member == texts.end()) {
        logWarning("Text '%s' has no members in the group", id.c_str());
        return {};
    }
    if (chosenId)
        *chosenId = member->first;
    return substituteParameters(member->second, parameters);
}

// Members follow the group right away in id order; the first id that is not a
// member ends the group, so an X2 or XA sorting between X and X_1 leaves X
// without members.
CEngine::TTexts::const_iterator CEngine::chooseGroupMember(const std::string& group) const
{
    const auto first = std::next(texts.find(group));
    int count = 0;
    for (auto it = first; it != texts.end() && isGroupMember(group, it->first); ++it)
        ++count;
    if (count == 0)
        return texts.end();
    return std::next(first, randomNumber() % count);
}

void CEngine::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (startLevelElement(name, attributes))
        return;
    if (name == "locale") {
        const std::string locale = attributes.getString("id", "");
        if (locale == config->locale || locale == kFallbackLocale)
            readingLocale = true;
    } else if (name == "text") {
        startText(attributes.getString("id", ""));
    }
}

void CEngine::startText(const std::string& id)
{
    currentTextId = id;
    textBuffer.clear();
    if (id.empty())
        logWarning("Attribute 'id' is required on elements <text>!!");
    else if (texts.count(id))
        logWarning("Text with id '%s' already defined. Overwritting previous definition.", id.c_str());
}

void CEngine::characterData(const std::string& text)
{
    if (readingLocale)
        textBuffer += text;
}

void CEngine::endElement(const std::string& name)
{
    if (name == "text") {
        if (readingLocale && !currentTextId.empty()) {
            texts[currentTextId] = textBuffer;
            currentTextId.clear();
        }
    } else if (name == "locale") {
        readingLocale = false;
    }
}

void CEngine::endTextReading()
{
    readingLocale = false;
    currentTextId.clear();
    textBuffer.clear();
}
