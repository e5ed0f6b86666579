#pragma once
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/support/XMLParser.h"

// A section of an XML document kept as it was read, to be written back
// unchanged in content: elements, their attributes (in name order) and their
// text. What the managers of level objects not read in detail yet keep of
// their sections, so that a level saved from the editor loses nothing. As a
// reader of its own it keeps a whole document.
class CXMLSectionCopy : public CXMLParser {
public:
    void clear();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

    // The kept text followed by a line feed; `emptyForm` when nothing is
    // kept. A section whose reading broke off is closed where it stopped, so
    // that what is written is always well formed.
    void write(std::ostream& stream, const std::string& emptyForm) const;
    bool empty() const { return text.empty(); }

private:
    std::string text;
    // The elements started and not yet ended, outermost first.
    std::vector<std::string> openElements;
    // The last start tag is still open: an end tag right after it closes it
    // as an empty element.
    bool startPending = false;
};

// Documents read and kept whole, in the order read: what a manager keeps of
// the definition files it is handed before it reads them in detail.
class CKeptDocuments {
public:
    using TDocument = std::pair<std::string, CXMLSectionCopy>;

    // Reads and keeps the file; false, after the reader's error, when it is
    // missing or malformed (nothing of it is kept then).
    bool load(const std::string& path);
    void clear() { documents.clear(); }
    const std::vector<TDocument>& getDocuments() const { return documents; }

private:
    std::vector<TDocument> documents;
};
