/*
 * Turns a keyed update list into entries and a version. ParseFile first has the list's key
 * verified and only then loads it into a temporary tree, which CollectEntries walks recursively.
 * What it finds is added to the members that the getters copy out.
 */
#include "updater/UpdateManager.h"

#include <stdexcept>

#include "updater/KeyedXmlFile.h"
#include "updater/Logger.h"
#include "updater/XmlNode.h"

UpdateManager::UpdateManager(const std::string& folder, const std::string& name) : FileManager(folder, name)
{
}

bool UpdateManager::ParseFile()
{
    LogLine("UpdateManager : ParseFile " + folder + name);
    try {
        if (file->IsEmpty())
            return false;
        file->Close();
        XmlNode root(nullptr, "root", "");
        KeyedXmlFile list;
        if (!list.Verify(folder + name)) {
            LogLine("MD5 KO");
            return false;
        }
        LogLine("MD5 ok");
        list.Load(folder + name, &root);
        // The temporary root holds no data itself, so collection starts at its first child. An
        // exception on the way leaves the entries pushed before it in place.
        return CollectEntries(root.GetFirstChild());
    } catch (const std::exception& error) {
        file->Close();
        LogLine(std::string("UpdateManager : ParseFile thrown exception ") + error.what());
        return false;
    }
}

bool UpdateManager::CollectEntries(const XmlNode* node)
{
    bool result = false;
    for (; node; node = node->GetNext()) {
        if (node->GetFirstChild()) {
            result = CollectEntries(node->GetFirstChild());
        } else if (node->GetName() == "name") {
            const XmlNode* digest = node->GetNext();
            const XmlNode* extra = digest ? digest->GetNext() : nullptr;
            // A list cut short is damaged: refuse it rather than guess.
            if (!extra)
                throw std::runtime_error("entry " + node->GetValue() + " lacks its digest or extra value");
            entries.push_back({node->GetValue(), digest->GetValue(), extra->GetValue()});
            result = true;
            // The loop's GetNext then moves past the whole triple, so a digest or extra element
            // that is itself called "name" starts no entry.
            node = extra;
        } else if (node->GetName() == "version") {
            // The result stays as it was, so a list with only a version yields false.
            version = node->GetValue();
        }
    }
    return result;
}
