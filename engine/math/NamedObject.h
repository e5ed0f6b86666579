#pragma once
#include <string>

// The base of objects whose name can change after they are made (mesh cores
// and instances, obstacle shapes, items); kinds that keep an index by name
// override `setName`.
class CNamedObject {
public:
    CNamedObject() = default;
    virtual ~CNamedObject() = default;
    virtual void setName(const std::string& value) { name = value; }
    const std::string& getName() const { return name; }

protected:
    std::string name;
};
