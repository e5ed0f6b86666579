#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/support/XMLParser.h"

// A named kind of volume that placed volumes, events and scripts refer to.
struct TVolumeDef {
    std::string name;
    std::string category;
    // A8R8G8B8 of the debug drawing: half-transparent green unless given.
    uint32_t color = kDefaultColor;

    static constexpr uint32_t kDefaultColor = 0x7F008000u;
};

// An invisible box placed in the level: a trigger area that units walk into
// and out of. Containment is in x and z only, the box's faces included; a
// volume never blocks nor moves anything.
class CVolumeInstance : public CCollisionShape {
public:
    CVolumeInstance(const TVolumeDef* core, const TPoint& position, const TPoint& vmin, const TPoint& vmax);

    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& out) const override { out = box; }
    const std::string& getName() const override;
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }

    const TVolumeDef* getCore() const { return core; }
    const TPoint& getPosition() const { return box.position; }
    const CVolAABBox& getWorldBox() const { return box; }

private:
    const TVolumeDef* core;
    CVolAABBox box;
};

// The volumes of the level: definitions and placed instances, read from and
// written to the "volumes" section of logic.xml. Volumes are level data; the
// game status does not carry them.
class CVolumeManager : public CXMLParser {
public:
    using VInstances = std::vector<std::unique_ptr<CVolumeInstance>>;

    void clear();
    // Reads the elements of a "volumes" section handed over by the game.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void write(std::ostream& stream) const;

    // Duplicate names are kept; look-ups find the first.
    void addDefinition(const std::string& name, const std::string& category, uint32_t color);
    const TVolumeDef* findDefinition(const std::string& name) const;
    // The index-th instance of that name in creation order; for a negative
    // index one of them at random; null when there is none.
    CVolumeInstance* getVolume(const std::string& name, int index) const;
    const VInstances& getInstances() const { return instances; }
    size_t getDefinitionCount() const { return definitions.size(); }

private:
    std::vector<std::unique_ptr<TVolumeDef>> definitions;
    VInstances instances;
};
