#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

// Objects stored as one XML element whose attributes map one to one onto
// member fields. Such a class T derives from CXMLClass<T> and describes its
// fields once, in a static registerAttributes(CAttributeTable<T>&): the element
// name and one row per field (attribute name, member, default when missing).
// Reading walks the rows and fills the fields; writing walks the same rows into
// a CXMLAttributes, which prints them sorted by name.
//
//   static void registerAttributes(CAttributeTable<CThing>& table)
//   {
//       table.setElementName("thing").addInt("count", &CThing::count, 1);
//   }

// The adapters between a field of each kind and the typed getters and setters.
void readAttribute(const CXMLAttributes& attributes, const char* name, int& field, int defaultValue);
void readAttribute(const CXMLAttributes& attributes, const char* name, float& field, float defaultValue);
void readAttribute(const CXMLAttributes& attributes, const char* name, bool& field, bool defaultValue);
void readAttribute(const CXMLAttributes& attributes, const char* name, std::string& field,
                   const std::string& defaultValue);
void readAttribute(const CXMLAttributes& attributes, const char* name, TPoint& field, const TPoint& defaultValue);
void writeAttribute(CXMLAttributes& attributes, const char* name, int value);
void writeAttribute(CXMLAttributes& attributes, const char* name, float value);
void writeAttribute(CXMLAttributes& attributes, const char* name, bool value);
void writeAttribute(CXMLAttributes& attributes, const char* name, const std::string& value);
void writeAttribute(CXMLAttributes& attributes, const char* name, const TPoint& value);

// One field of T and its attribute.
template <class T>
class CAttributeRow {
public:
    explicit CAttributeRow(const char* attributeName) : name(attributeName) {}
    virtual ~CAttributeRow() = default;
    CAttributeRow(const CAttributeRow&) = delete;
    CAttributeRow& operator=(const CAttributeRow&) = delete;

    virtual void write(CXMLAttributes& attributes, const T& object) const = 0;
    // A missing attribute gives the row's default.
    virtual void read(const CXMLAttributes& attributes, T& object) const = 0;

    const char* attributeName() const { return name; }

protected:
    // Not copied: rows are built from string literals.
    const char* name;
};

// The integer, float, boolean, string and point rows.
template <class T, class TField>
class CFieldRow : public CAttributeRow<T> {
public:
    CFieldRow(const char* name, TField T::*field, TField defaultValue)
        : CAttributeRow<T>(name), member(field), defaultValue(std::move(defaultValue))
    {
    }
    void write(CXMLAttributes& attributes, const T& object) const override
    {
        writeAttribute(attributes, this->name, object.*member);
    }
    void read(const CXMLAttributes& attributes, T& object) const override
    {
        readAttribute(attributes, this->name, object.*member, defaultValue);
    }

private:
    TField T::*member;
    TField defaultValue;
};

// Enumerations are stored as their integer value.
template <class T, class TEnum>
class CEnumRow : public CAttributeRow<T> {
public:
    CEnumRow(const char* name, TEnum T::*field, TEnum defaultValue)
        : CAttributeRow<T>(name), member(field), defaultValue(defaultValue)
    {
    }
    void write(CXMLAttributes& attributes, const T& object) const override
    {
        writeAttribute(attributes, this->name, static_cast<int>(object.*member));
    }
    void read(const CXMLAttributes& attributes, T& object) const override
    {
        int value = 0;
        readAttribute(attributes, this->name, value, static_cast<int>(defaultValue));
        object.*member = static_cast<TEnum>(value);
    }

private:
    TEnum T::*member;
    TEnum defaultValue;
};

// A unit stored as its id: -1 for none. The army (by default CArmyManager,
// game/army/ArmyManager.h) answers which unit an id stands for; an id it does not
// know reads as no unit and is reported.
template <class T, class TUnit, class TArmy>
class CUnitReferenceRow : public CAttributeRow<T> {
public:
    CUnitReferenceRow(const char* name, TUnit* T::*field) : CAttributeRow<T>(name), member(field) {}
    void write(CXMLAttributes& attributes, const T& object) const override
    {
        const TUnit* unit = object.*member;
        attributes.setInt(this->name, unit ? unit->get_net_id() : kNoUnit);
    }
    void read(const CXMLAttributes& attributes, T& object) const override
    {
        int id = attributes.getInt(this->name, kNoUnit);
        object.*member = nullptr;
        if (id == kNoUnit)
            return;
        const TArmy* army = TArmy::current();
        if (army && army->isValidUnitId(id))
            object.*member = army->getUnit(id);
        else
            logWarning("CXMLClass: attribute '%s' names unit %d, which does not exist", this->name, id);
    }

private:
    static constexpr int kNoUnit = -1;
    TUnit* T::*member;
};

// A squadron stored as its name; a name no squadron has is reported with
// "Squadron %s is not defined" and reads as the row's default.
template <class T, class TSquadron, class TArmy>
class CSquadronReferenceRow : public CAttributeRow<T> {
public:
    CSquadronReferenceRow(const char* name, TSquadron* T::*field, TSquadron* defaultValue)
        : CAttributeRow<T>(name), member(field), defaultValue(defaultValue)
    {
    }
    void write(CXMLAttributes& attributes, const T& object) const override
    {
        const TSquadron* squadron = object.*member;
        attributes.setString(this->name, squadron ? squadron->get_name() : std::string());
    }
    void read(const CXMLAttributes& attributes, T& object) const override
    {
        std::string squadronName = attributes.getString(this->name, std::string());
        const TArmy* army = TArmy::current();
        TSquadron* squadron = army ? army->findSquadron(squadronName) : nullptr;
        if (!squadron) {
            logWarning("Squadron %s is not defined", squadronName.c_str());
            squadron = defaultValue;
        }
        object.*member = squadron;
    }

private:
    TSquadron* T::*member;
    TSquadron* defaultValue;
};

class CArmyManager;

// The element name of T and its rows, in the order they were added.
template <class T>
class CAttributeTable {
public:
    CAttributeTable& setElementName(const char* name)
    {
        elementName = name;
        return *this;
    }
    CAttributeTable& addInt(const char* name, int T::*member, int defaultValue)
    {
        return add(std::make_unique<CFieldRow<T, int>>(name, member, defaultValue));
    }
    template <class TEnum, class = std::enable_if_t<std::is_enum_v<TEnum>>>
    CAttributeTable& addInt(const char* name, TEnum T::*member, TEnum defaultValue)
    {
        return add(std::make_unique<CEnumRow<T, TEnum>>(name, member, defaultValue));
    }
    CAttributeTable& addFloat(const char* name, float T::*member, float defaultValue)
    {
        return add(std::make_unique<CFieldRow<T, float>>(name, member, defaultValue));
    }
    CAttributeTable& addBool(const char* name, bool T::*member, bool defaultValue)
    {
        return add(std::make_unique<CFieldRow<T, bool>>(name, member, defaultValue));
    }
    CAttributeTable& addString(const char* name, std::string T::*member, const std::string& defaultValue)
    {
        return add(std::make_unique<CFieldRow<T, std::string>>(name, member, defaultValue));
    }
    CAttributeTable& addPoint(const char* name, TPoint T::*member, const TPoint& defaultValue)
    {
        return add(std::make_unique<CFieldRow<T, TPoint>>(name, member, defaultValue));
    }
    // The unit's get_net_id() is written; reading looks the id up in the army.
    // A unit reference always reads as null when the attribute is missing.
    template <class TUnit, class TArmy = CArmyManager>
    CAttributeTable& addUnit(const char* name, TUnit* T::*member, TUnit* /*defaultValue*/)
    {
        return add(std::make_unique<CUnitReferenceRow<T, TUnit, TArmy>>(name, member));
    }
    // The squadron's get_name() is written; reading looks the name up in the army.
    template <class TSquadron, class TArmy = CArmyManager>
    CAttributeTable& addSquadron(const char* name, TSquadron* T::*member, TSquadron* defaultValue)
    {
        return add(std::make_unique<CSquadronReferenceRow<T, TSquadron, TArmy>>(name, member, defaultValue));
    }

    // A row of the class's own kind (a value computed on writing, say).
    CAttributeTable& addRow(std::unique_ptr<CAttributeRow<T>> row) { return add(std::move(row)); }

    const std::string& getElementName() const { return elementName; }
    const std::vector<std::unique_ptr<CAttributeRow<T>>>& getRows() const { return rows; }

private:
    CAttributeTable& add(std::unique_ptr<CAttributeRow<T>> row)
    {
        rows.push_back(std::move(row));
        return *this;
    }

    std::string elementName;
    std::vector<std::unique_ptr<CAttributeRow<T>>> rows;
};

// Base of every class stored through an attribute table. The table of T is
// built once, by T::registerAttributes, when the first object is constructed
// (or the table is first asked for) and is shared by all objects of T.
template <class T>
class CXMLClass {
public:
    virtual ~CXMLClass() = default;

    // What goes between the opening and the closing tag; nothing by default.
    virtual void writeChildren(std::ostream& /*stream*/) const {}

    static const CAttributeTable<T>& attributeTable()
    {
        static const CAttributeTable<T> table = buildTable();
        return table;
    }
    // Every row in table order: each field takes its attribute or its default.
    static void readAttributes(const CXMLAttributes& attributes, T& object)
    {
        for (const auto& row : attributeTable().getRows())
            row->read(attributes, object);
    }
    // The opening tag with one line per row (sorted by name), the children,
    // the closing tag.
    static void writeElement(std::ostream& stream, const T& object)
    {
        const CAttributeTable<T>& table = attributeTable();
        CXMLAttributes attributes;
        for (const auto& row : table.getRows())
            row->write(attributes, object);
        attributes.writeOpenTag(stream, table.getElementName());
        object.writeChildren(stream);
        attributes.writeCloseTag(stream, table.getElementName());
    }

protected:
    CXMLClass() { attributeTable(); }
    CXMLClass(const CXMLClass&) = default;
    CXMLClass& operator=(const CXMLClass&) = default;

private:
    static CAttributeTable<T> buildTable()
    {
        CAttributeTable<T> table;
        T::registerAttributes(table);
        return table;
    }
};
