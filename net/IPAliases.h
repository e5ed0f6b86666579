#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"

// Short names that players give server addresses, kept in name order (plain
// byte order) and stored in an XML file of the scripts' choosing:
//
//   <ip_aliases>
//   	<ip_alias name="home" ip_address="192.168.1.20" />
//   </ip_aliases>
class CIPAliases : public CXMLParser {
public:
    using TTable = std::map<std::string, std::string>;

    // The address, or "" for an unknown name.
    std::string find(const std::string& name) const;
    void set(const std::string& name, const std::string& address);
    void remove(const std::string& name);
    bool exists(const std::string& name) const;
    std::vector<std::string> names() const;
    const TTable& getTable() const { return table; }

    // Replaces the table with the file's aliases; false, leaving the table
    // as it was, when the file cannot be read.
    bool readFile(const std::string& path);
    // False, writing nothing, when the file cannot be written.
    bool writeFile(const std::string& path) const;
    std::string toText() const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

private:
    TTable table;
};
