#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/support/VStrings.h"
#include "engine/support/XMLParser.h"
#include "game/items/Prop.h"

// The props of the level, read from the props files the logic includes: one
// CProp per definition, found by name. Every prop copy held in a frame is
// drawn in one pass under the "Weapons" shader.
class CPropManager : public CXMLParser {
public:
    // Conditions of getPropNamesBy, in the order of their display names.
    enum ECondition {
        ALL = 0,
        ONE_HAND = 1,
        TWO_HANDS = 2,
        SPEARS = 3,
        SHIELDS = 4,
        TWINS = 5,
        BOWS = 6,
        PROJECTILES = 7,
        SHORT_WEAPONS = 8,
        PICKABLES = 9,
    };

    // Adds the file's props; false when the file could not be read.
    bool loadFile(const std::string& path);
    void clear() { props.clear(); }

    // Null when no prop has that name.
    CProp* findProp(const std::string& name) const;
    const std::map<std::string, std::unique_ptr<CProp>>& getProps() const { return props; }
    // Names in name order; an unknown condition selects nothing, with a
    // warning for each prop.
    VStrings getPropNamesBy(int condition) const;
    // A random pickable prop (of one kind); null when there is none.
    CProp* getRandomProp() const;
    CProp* getRandomPropOfKind(int kind) const;

    // Draws every prop copy queued this frame; answers the draw calls.
    int render(TRenderContext& context);

    // The props file's reading.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // A colour component as its byte: 1 and more give 255, 0 and less 0,
    // else the rounded product with 255.
    static uint32_t toColourByte(float component);
    static uint32_t toARGB(const TColor& colour);

    static const char* const kItemsFolder;

private:
    void readRoot(const CXMLAttributes& attributes);
    void readProp(int kind, const CXMLAttributes& attributes);
    // False, after a warning, when the prop's mesh name leaves the game
    // folder; a missing mesh file is reported and leaves the prop without
    // geometry.
    bool loadMesh(CProp& prop, const CXMLAttributes& attributes);
    void readTrail(CProp& prop, const CXMLAttributes& attributes) const;
    void readKindData(CProp& prop, const CXMLAttributes& attributes) const;
    bool isSelected(const CProp& prop, int condition) const;

    std::map<std::string, std::unique_ptr<CProp>> props;
    TColor defaultColours[3];
    std::string defaultEdge;
    int expectedCount = 200;
};
