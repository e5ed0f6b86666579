/*
 * Keeps a table from alias names to addresses and stores it as a small XML document. toText writes
 * the same elements and attributes that startElement takes in, so the two must change together.
 */
#include "net/IPAliases.h"

#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"

std::string CIPAliases::find(const std::string& name) const
{
    // An unknown name and one stored with an empty address both give an empty string; exists tells
    // them apart.
    auto found = table.find(name);
    return found == table.end() ? std::string() : found->second;
}

void CIPAliases::set(const std::string& name, const std::string& address)
{
    table[name] = address;
}

void CIPAliases::remove(const std::string& name)
{
    table.erase(name);
}

bool CIPAliases::exists(const std::string& name) const
{
    return table.count(name) != 0;
}

std::vector<std::string> CIPAliases::names() const
{
    std::vector<std::string> result;
    for (const auto& alias : table)
        result.push_back(alias.first);
    return result;
}

bool CIPAliases::readFile(const std::string& path)
{
    const std::string resolved = resolveGameFile(path, "CIPAliases");
    if (resolved.empty())
        return false;
    // Read into a copy so that a broken file leaves the table whole.
    CIPAliases read;
    if (!read.parseFile(resolved))
        return false;
    // Reached after a complete parse, so the old aliases are replaced as a whole and not merged
    // with the new ones.
    table = std::move(read.table);
    return true;
}

std::string CIPAliases::toText() const
{
    // Escaped, so that a name holding a quote or '<' reads back the same.
    std::string text = "<ip_aliases>\n";
    for (const auto& alias : table)
        text += "\t<ip_alias name=\"" + escapeXMLText(alias.first) + "\" ip_address=\"" +
                escapeXMLText(alias.second) + "\" />\n";
    return text + "</ip_aliases>\n";
}

bool CIPAliases::writeFile(const std::string& path) const
{
    const std::string resolved = resolveGameFile(path, "CIPAliases");
    if (resolved.empty())
        return false;
    std::string error;
    if (replaceFileContents(resolved, toText(), error))
        return true;
    logWarning("CIPAliases: cannot write %s: %s", resolved.c_str(), error.c_str());
    return false;
}

void CIPAliases::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "ip_aliases") {
        // The root element empties the table, so the aliases that follow it start from nothing.
        table.clear();
    } else if (name == "ip_alias") {
        // An entry without a name is dropped, while one without an address is kept with an empty
        // one. When a name occurs twice the later entry wins, because set overwrites.
        const std::string aliasName = attributes.getString("name", "");
        if (!aliasName.empty())
            set(aliasName, attributes.getString("ip_address", ""));
    }
}
