#include "engine/support/XMLSectionCopy.h"

#include <ostream>

#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"

void CXMLSectionCopy::clear()
{
    text.clear();
    startPending = false;
}

void CXMLSectionCopy::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    text += "<" + name;
    for (const auto& attribute : attributes)
        text += " " + attribute.first + "=\"" + escapeXMLText(attribute.second) + "\"";
    text += ">";
    startPending = true;
}

void CXMLSectionCopy::characterData(const std::string& data)
{
    text += escapeElementText(data);
    startPending = false;
}

void CXMLSectionCopy::endElement(const std::string& name)
{
    if (startPending) {
        text.insert(text.size() - 1, "/");
        startPending = false;
        return;
    }
    text += "</" + name + ">";
}

void CXMLSectionCopy::write(std::ostream& stream, const std::string& emptyForm) const
{
    if (text.empty())
        stream << emptyForm;
    else
        stream << text << '\n';
}

bool CKeptDocuments::load(const std::string& path)
{
    CXMLSectionCopy document;
    if (!document.parseFile(path))
        return false;
    documents.emplace_back(path, std::move(document));
    return true;
}
