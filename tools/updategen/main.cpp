// make_update: writes the keyed files that ZarnUpdate reads.
//
//   make_update list <update folder> <version> <file>...
//     writes <update folder>/update.xml: the version, and for each file (named
//     relative to the update folder, which is also where it goes in the game's
//     folder) its digest and its size in bytes.
//   make_update config <file> <version>
//     writes a configuration file whose currentversion is version.
//
// The sample update of the tests was made with
//   make_update list tests/updater/sample/Zarn/update 1.1 data/update_notes.txt data/ui/update_notes.txt
//   make_update config tests/updater/sample/Zarn/config.xml 1.0
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "updater/KeyedXmlFile.h"
#include "updater/Md5.h"
#include "updater/XmlNode.h"

namespace {

XmlNode* appendElement(XmlNode* parent, const std::string& name, const std::string& value = "")
{
    auto node = std::make_unique<XmlNode>(parent, name, value);
    XmlNode* made = node.get();
    parent->AppendChild(std::move(node));
    return made;
}

bool readBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

bool writeKeyedTree(const std::string& path, const XmlNode& root)
{
    std::ostringstream text;
    KeyedXmlFile().WriteTree(root.GetFirstChild(), text);
    const std::string content = text.str();
    // The key's line end is the one that ends the last element.
    if (content.empty() || !KeyedXmlFile::WriteKeyed(path, content.substr(0, content.size() - 1))) {
        std::cerr << "make_update: cannot write " << path << "\n";
        return false;
    }
    return true;
}

bool writeList(const std::string& folder, const std::string& version, char** names, int count)
{
    XmlNode root(nullptr, "root", "");
    XmlNode* update = appendElement(&root, "update");
    appendElement(update, "version", version);
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        if (!readBytes(folder + "/" + names[i], bytes)) {
            std::cerr << "make_update: cannot read " << folder << "/" << names[i] << "\n";
            return false;
        }
        XmlNode* file = appendElement(update, "file");
        appendElement(file, "name", names[i]);
        appendElement(file, "md5", ComputeMd5(KeyedXmlFile::Salt + bytes));
        appendElement(file, "size", std::to_string(bytes.size()));
    }
    return writeKeyedTree(folder + "/update.xml", root);
}

bool writeConfig(const std::string& path, const std::string& version)
{
    XmlNode root(nullptr, "root", "");
    appendElement(appendElement(&root, "config"), "currentversion", version);
    return writeKeyedTree(path, root);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc > 4)
        return writeList(argv[2], argv[3], argv + 4, argc - 4) ? 0 : 1;
    if (command == "config" && argc == 4)
        return writeConfig(argv[2], argv[3]) ? 0 : 1;
    std::cerr << "usage: make_update list <update folder> <version> <file>...\n"
                 "       make_update config <file> <version>\n";
    return 2;
}
