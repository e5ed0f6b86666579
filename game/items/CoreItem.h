#pragma once
#include <iosfwd>
#include <string>

#include "engine/math/NamedObject.h"
#include "engine/support/VStrings.h"

class CXMLAttributes;

// An item definition, read from an "item_def" element of the level's "items"
// section: which prop an item offers, which mesh shows it, how long taking it
// lasts, the Lua functions that decide and react, and what becomes of the
// item once taken. The item manager owns the definitions; items point to
// theirs.
class CCoreItem : public CNamedObject {
public:
    // What happens to an item after it was taken.
    enum TType {
        DO_NOTHING = 0,
        DISAPPEAR = 1,
        SAME_TYPE = 2,
        SAME_PROP = 3,
        ANY_TYPE = 4,
    };
    static constexpr int kTypeCount = 5;

    // The mesh folder of items (and props).
    static const char* const kMeshFolder;

    // "Do Nothing", "Disappear", ...; "" for a value outside the table.
    static const std::string& getTypeName(int type);
    static const VStrings& getTypeNames();

    // Fills the definition from one "item_def" element and loads its mesh.
    // False, after a warning, when the mesh name leaves the game folder: such
    // a definition must not be kept. One whose mesh file is missing is kept,
    // after a warning, and its items show no mesh.
    bool readFromXML(const CXMLAttributes& attributes);
    // The "item_def" line; nothing for a base definition.
    void writeXML(std::ostream& stream) const;

    const std::string& getCategory() const { return category; }
    void setCategory(const std::string& value) { category = value; }
    const std::string& getPropName() const { return propName; }
    void setPropName(const std::string& value) { propName = value; }
    bool hasMesh() const { return !meshName.empty(); }
    const std::string& getMeshName() const { return meshName; }
    void setMeshName(const std::string& value) { meshName = value; }
    int getType() const { return type; }
    void setType(int value) { type = value; }
    bool canReborn() const { return timeToReborn > 0; }
    int getTimeToReborn() const { return timeToReborn; }
    void setTimeToReborn(int seconds) { timeToReborn = seconds; }
    bool canRefresh() const { return timeToRefresh > 0; }
    int getTimeToRefresh() const { return timeToRefresh; }
    void setTimeToRefresh(int seconds) { timeToRefresh = seconds; }
    float getTimeToTake() const { return timeToTake; }
    void setTimeToTake(float seconds) { timeToTake = seconds; }
    bool isDominationPoint() const { return dominationPoint; }
    void setDominationPoint(bool value) { dominationPoint = value; }
    const std::string& getCanStartToPickFunctionName() const { return canStartToPickFunctionName; }
    void setCanStartToPickFunctionName(const std::string& value) { canStartToPickFunctionName = value; }
    const std::string& getOnPickFunctionName() const { return onPickFunctionName; }
    void setOnPickFunctionName(const std::string& value) { onPickFunctionName = value; }
    bool isAutomaticPick() const { return automaticPick; }
    void setAutomaticPick(bool value) { automaticPick = value; }
    // Base definitions come from an "items" section marked is_base and are
    // never written back.
    bool isBase() const { return base; }
    void setBase(bool value) { base = value; }
    // The mesh's alpha test, kept so that a level written back loads its
    // item meshes as it did.
    bool usesAlphaTest() const { return alphaTest; }
    void setAlphaTest(bool value) { alphaTest = value; }

    // A take that ends without an on-pick function does nothing; the level
    // designer is told once per definition. True the first time.
    bool noteMissingOnPickFunction();

private:
    bool loadMesh() const;

    std::string category;
    std::string propName;
    std::string meshName;
    int timeToReborn = 0;
    int timeToRefresh = 0;
    float timeToTake = 0.0f;
    bool dominationPoint = false;
    std::string canStartToPickFunctionName;
    std::string onPickFunctionName;
    bool automaticPick = false;
    int type = DISAPPEAR;
    bool base = false;
    bool alphaTest = false;
    bool missingOnPickReported = false;
};
