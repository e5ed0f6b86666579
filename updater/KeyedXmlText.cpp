// The element text of keyed files: nested elements with a name and a value,
// no attributes, declarations, comments or references. The rules are those
// of the program that writes the update lists, quirks included, so that both
// read every list alike.
#include <memory>
#include <ostream>

#include "updater/KeyedXmlFile.h"
#include "updater/XmlNode.h"

namespace {

enum class Extent { WholeText, OneElement };

class ElementReader {
public:
    ElementReader(const std::string& text, XmlNode* root, Extent extent)
        : text(text), extent(extent), current(root), keyPos(finalKeyPos(text))
    {
    }

    bool read(size_t pos)
    {
        while (pos < text.size()) {
            if (text[pos] != '<') {
                ++pos;
                continue;
            }
            if (pos + 1 >= text.size())
                return false;
            const bool closing = text[pos + 1] == '/';
            const size_t end = text.find('>', pos + 1);
            if (end == std::string::npos)
                return false;
            if (closing) {
                if (!close(text.substr(pos + 2, end - pos - 2)))
                    return false;
                if (extent == Extent::OneElement && depth == 0)
                    return true;
            } else if (!open(pos, end)) {
                return false;
            }
            pos = end + 1;
        }
        return depth == 0;
    }

private:
    // The '>' of the last "<key>": the key element that signs the text.
    static size_t finalKeyPos(const std::string& text)
    {
        const size_t key = text.rfind("<key>");
        return key == std::string::npos ? std::string::npos : key + 4;
    }

    // A closing tag named "key" closes whatever is open.
    bool close(const std::string& name)
    {
        if (!current || (name != current->GetName() && name != "key"))
            return false;
        current = current->GetParent();
        return --depth >= 0;
    }

    bool open(size_t pos, size_t end)
    {
        const std::string tag = text.substr(pos + 1, end - pos - 1);
        if (tag.empty() || ++depth > KeyedXmlFile::MaxDepth || end + 1 >= text.size())
            return false;
        const char after = text[end + 1];
        const bool hasValue = after != '\n' && after != '<';
        // Reading one element, a tag followed by another has an empty value,
        // which that reader refuses.
        if (extent == Extent::OneElement && after == '<')
            return false;
        if (tag == "key" && skipsKey(end, hasValue))
            return true;
        std::string value;
        if (hasValue) {
            const size_t valueEnd = text.find('<', end + 1);
            value = text.substr(end + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - end - 1);
        }
        if (!current)
            return false;
        auto node = std::make_unique<XmlNode>(current, tag, value);
        XmlNode* made = node.get();
        if (!current->AppendChild(std::move(node)))
            return false;
        current = made;
        return true;
    }

    // The whole text leaves out its signing key element; one element read
    // alone keeps only that one and leaves out every other named "key".
    bool skipsKey(size_t end, bool hasValue) const
    {
        if (extent == Extent::WholeText)
            return hasValue && end == keyPos;
        return end != keyPos;
    }

    const std::string& text;
    Extent extent;
    XmlNode* current;
    size_t keyPos;
    int depth = 0;
};

} // namespace

bool KeyedXmlFile::ParseAll(const std::string& text, XmlNode* root)
{
    return root && ElementReader(text, root, Extent::WholeText).read(0);
}

bool KeyedXmlFile::ParseFrom(const std::string& text, size_t start, XmlNode* root)
{
    return root && start <= text.size() && ElementReader(text, root, Extent::OneElement).read(start);
}

bool KeyedXmlFile::WriteTree(const XmlNode* node, std::ostream& out)
{
    for (; node; node = node->GetNext()) {
        const std::string indent(node->GetDepth() > 1 ? node->GetDepth() - 1 : 0, '\t');
        const std::string name = node->GetName();
        const std::string value = node->GetValue();
        if (!value.empty()) {
            out << indent << '<' << name << '>' << value << "</" << name << ">\n";
        } else if (node->GetFirstChild()) {
            out << indent << '<' << name << ">\n";
            WriteTree(node->GetFirstChild(), out);
            out << "</" << name << ">\n";
        } else {
            out << indent << '<' << name << "></" << name << ">\n";
        }
    }
    return !out.fail();
}
