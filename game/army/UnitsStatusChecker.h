#pragma once
#include <set>
#include <string>

#include "engine/support/XMLParser.h"

class CArmyManager;

// Reads a whole game-status document before anything of it is applied and
// refuses it when its units' status names what cannot be: a unit id outside
// the unit table (the unit itself, its enemy, a destination's target, a
// vehicle link's unit), a squadron the document does not define, a place in
// a squadron outside the unit table's range, a position outside the world,
// or a yaw or animation time that is not a finite number. Reading a
// status clears the armies first, so a damaged units section must stop the
// document before that. The first fault is reported (one logged line) and
// ends the check.
//
// The unit table and the squadrons are those of the document's own armies
// section; a document without one keeps the army's.
class CUnitsStatusChecker : public CXMLParser {
public:
    explicit CUnitsStatusChecker(const CArmyManager* army) : army(army) {}

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // Whether a fault was found (and reported).
    bool isRefused() const { return refused; }

private:
    void checkUnitStatus(const CXMLAttributes& attributes);
    void checkUnitReference(const CXMLAttributes& attributes, const char* attribute);
    void checkFinite(const CXMLAttributes& attributes, const char* attribute);
    // A finite point inside the world.
    void checkWorldPoint(const CXMLAttributes& attributes, const char* attribute);
    bool isKnownSquadron(const std::string& name) const;
    int tableSize() const;
    void refuse(const std::string& fault);

    const CArmyManager* army;
    bool sawArmies = false;
    int unitsCount = 0;
    std::set<std::string> squadrons;
    // The id of the unit_status being read; -1 outside one.
    int unitId = -1;
    bool refused = false;
};
