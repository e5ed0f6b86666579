/*
 * Turns parser callbacks into a single string of XML that can be written back later. The start,
 * data and end callbacks append to it in document order and keep a stack of unfinished elements.
 * write() finishes those on a copy, so the kept state stays as it was.
 */
#include "engine/support/XMLSectionCopy.h"

#include <ostream>

#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"

void CXMLSectionCopy::clear()
{
    text.clear();
    openElements.clear();
    startPending = false;
}

void CXMLSectionCopy::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    text += "<" + name;
    for (const auto& attribute : attributes)
        text += " " + attribute.first + "=\"" + escapeXMLText(attribute.second) + "\"";
    text += ">";
    openElements.push_back(name);
    startPending = true;
}

void CXMLSectionCopy::characterData(const std::string& data)
{
    text += escapeElementText(data);
    startPending = false;
}

void CXMLSectionCopy::endElement(const std::string& name)
{
    if (!openElements.empty())
        openElements.pop_back();
    if (startPending) {
        // The text ends with the start tag's closing bracket here, so the slash goes one character
        // before the end.
        text.insert(text.size() - 1, "/");
        startPending = false;
        return;
    }
    text += "</" + name + ">";
}

void CXMLSectionCopy::write(std::ostream& stream, const std::string& emptyForm) const
{
    if (text.empty()) {
        stream << emptyForm;
        return;
    }
    std::string closed = text;
    auto open = openElements.rbegin();
    // Only the innermost element can be pending; its slash replaces an end tag, so the loop begins
    // one element further out.
    if (startPending && open != openElements.rend()) {
        closed.insert(closed.size() - 1, "/");
        ++open;
    }
    for (; open != openElements.rend(); ++open)
        closed += "</" + *open + ">";
    stream << closed << '\n';
}

bool CKeptDocuments::load(const std::string& path)
{
    CXMLSectionCopy document;
    if (!document.parseFile(path))
        return false;
    documents.emplace_back(path, std::move(document));
    return true;
}
