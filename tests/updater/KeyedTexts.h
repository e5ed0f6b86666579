#pragma once
#include <string>

#include "updater/KeyedXmlFile.h"
#include "updater/Md5.h"
#include "updater/XmlNode.h"

// A tree as one line of text, "name(value)[children]", to compare trees.
inline std::string describe(const XmlNode* node)
{
    std::string text;
    for (; node; node = node->GetNext()) {
        text += node->GetName() + "(" + node->GetValue() + ")";
        if (node->GetFirstChild())
            text += "[" + describe(node->GetFirstChild()) + "]";
    }
    return text;
}

// Element text signed as a keyed file holds it in memory (LF line ends).
inline std::string signedText(const std::string& content)
{
    return content + "\n<key>" + ComputeMd5(KeyedXmlFile::Salt + content) + "</key>";
}

inline std::string crLf(const std::string& text)
{
    std::string result;
    for (char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}
