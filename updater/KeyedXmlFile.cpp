/*
 * Reads, checks, edits and writes element text that ends in a key element with a salted digest.
 * Reading goes through readText, which gives LF line ends, and both SetValue and Save end in
 * WriteKeyed, which signs the text anew and swaps the file in by a rename. Load and LoadElement
 * record how much of the file the tree holds, and Save depends on that state.
 */
#include "updater/KeyedXmlFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "updater/BoostFile.h"
#include "updater/Md5.h"
#include "updater/XmlNode.h"

namespace {

// The whole file with its line ends as they are in memory.
bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text = WithoutCrLf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return !in.bad();
}

std::string keyElement(const std::string& content)
{
    // The LF before the key element is not part of the digested content; Verify and SetValue cut
    // it off again with key - 1.
    return "\n<key>" + ComputeMd5(KeyedXmlFile::Salt + content) + "</key>";
}

} // namespace

bool KeyedXmlFile::WriteKeyed(const std::string& path, const std::string& content)
{
    std::error_code error;
    const std::string temporary = BoostFile::WriteBeside(path, WithCrLf(content + keyElement(content)), "", error);
    if (temporary.empty())
        return false;
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

bool KeyedXmlFile::Verify(const std::string& path)
{
    std::string text;
    if (!readText(path, text))
        return false;
    const size_t key = text.rfind("<key>");
    if (key == std::string::npos || key == 0)
        return false;
    // For "<a>1</a>\n<key>ab</key>" key is 9, so content is the first 8 characters and stored is
    // "ab". A key at 0 was refused above because key - 1 would wrap around.
    const std::string content = text.substr(0, key - 1);
    const size_t digitsStart = text.find('>', key + 1);
    const size_t digitsEnd = text.find('<', key + 1);
    if (digitsStart == std::string::npos || digitsEnd == std::string::npos || digitsEnd <= digitsStart)
        return false;
    const std::string stored = text.substr(digitsStart + 1, digitsEnd - digitsStart - 1);
    // ComputeMd5 returns an empty text when the digest fails, so an empty stored key must not
    // count as a match.
    return !stored.empty() && stored == ComputeMd5(Salt + content);
}

bool KeyedXmlFile::SetValue(const std::string& path, const std::string& tag, const std::string& value)
{
    std::string text;
    if (!readText(path, text))
        return false;
    const size_t opening = text.find("<" + tag + ">");
    const size_t closing = text.find("</" + tag + ">");
    const size_t key = text.rfind("<key>");
    if (opening == std::string::npos || closing == std::string::npos || key == 0)
        return false;
    const size_t headEnd = text.find('>', opening) + 1;
    const size_t tailEnd = key == std::string::npos ? text.size() : key - 1;
    // A closing tag found only behind the key would make tailEnd - closing wrap around.
    if (tailEnd < closing)
        return false;
    const std::string content = text.substr(0, headEnd) + value + text.substr(closing, tailEnd - closing);
    return WriteKeyed(path, content);
}

bool KeyedXmlFile::HasElement(const std::string& path, const std::string& tag)
{
    std::string text;
    return readText(path, text) && text.find("<" + tag + ">") != std::string::npos &&
           text.find("</" + tag + ">") != std::string::npos;
}

bool KeyedXmlFile::Load(const std::string& path, XmlNode* root)
{
    // Cleared first, so that Save refuses after a load that could not read the file.
    loadState = Nothing;
    std::string text;
    if (!root || !readText(path, text))
        return false;
    const bool result = ParseAll(text, root);
    loadState = WholeFile;
    return result;
}

bool KeyedXmlFile::LoadElement(const std::string& path, const std::string& searchText, XmlNode* root)
{
    loadState = Nothing;
    std::string text;
    if (!root || !readText(path, text))
        return false;
    const size_t found = text.find(searchText);
    if (found == std::string::npos)
        return false;
    // Walk back to the opening tag that is not closed before searchText.
    int open = 1;
    // Counting starts at 1, so the walk passes the tag that holds the text and stops at its
    // parent: searching "x" in "<f><a>1</a><n>x</n></f>" gives 0 at <n>, 1 at </a>, 0 at <a> and
    // -1 at <f>, which is then parsed.
    for (size_t i = found + 1; i-- > 0;) {
        if (text[i] != '<')
            continue;
        if (i + 1 >= text.size())
            return false;
        if (text[i + 1] == '/') {
            ++open;
        } else if (--open == -1) {
            const bool result = ParseFrom(text, i, root);
            loadState = OneElement;
            return result;
        }
    }
    return false;
}

bool KeyedXmlFile::Save(const std::string& path, XmlNode* root)
{
    if (loadState != WholeFile || !root)
        return false;
    std::ostringstream out;
    if (!WriteTree(root->GetFirstChild(), out))
        return false;
    const std::string text = out.str();
    if (text.empty())
        return false;
    // WriteTree ends with an LF and the key element begins with one; dropping the last avoids an
    // empty line between them.
    return WriteKeyed(path, text.substr(0, text.size() - 1));
}
