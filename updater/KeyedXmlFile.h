#pragma once
#include <iosfwd>
#include <string>

class XmlNode;

// The updater's own files: element text followed by a key element that holds
// the MD5 digest of Salt + that text. The key shows that the file arrived whole
// and was made by a program that knows the salt; the salt ships inside this
// program, so the key is an integrity check, not proof of who made the file.
//
// On disk every line end is CR LF; the text in memory, and the text digested,
// has LF. Rewrites go to a file beside the old one and replace it only once
// written whole.
class KeyedXmlFile {
public:
    inline static const std::string Salt = "Zarn#Velmora*7";
    // Elements nest no deeper than this; deeper text is refused as damaged.
    static constexpr int MaxDepth = 64;

    virtual ~KeyedXmlFile() = default;

    // Reads the whole file into the tree under root; the key is not looked at.
    virtual bool Load(const std::string& path, XmlNode* root);
    // Reads the element that encloses the first occurrence of searchText.
    virtual bool LoadElement(const std::string& path, const std::string& searchText, XmlNode* root);
    virtual bool Verify(const std::string& path);
    // Replaces the value of the first element named tag and signs the file anew.
    virtual bool SetValue(const std::string& path, const std::string& tag, const std::string& value);
    // Whether the file can be read and holds an element named tag, so that
    // SetValue has a value to replace.
    static bool HasElement(const std::string& path, const std::string& tag);
    // Writes the tree under root, signed; only after Load on this object.
    virtual bool Save(const std::string& path, XmlNode* root);
    virtual bool ParseAll(const std::string& text, XmlNode* root);
    virtual bool ParseFrom(const std::string& text, size_t start, XmlNode* root);
    // Writes node, its following siblings and their children as indented text.
    virtual bool WriteTree(const XmlNode* node, std::ostream& out);

    // Writes content and its key as a keyed file; false when the file system
    // refuses any part of it, in which case the old file is left as it was.
    static bool WriteKeyed(const std::string& path, const std::string& content);

private:
    enum LoadState { Nothing = 0, OneElement = 1, WholeFile = 2 };
    int loadState = Nothing;
};
