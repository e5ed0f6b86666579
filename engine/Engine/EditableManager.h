#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/Point.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/XMLParser.h"
#include "platform/Direct3DTypes.h"

struct TRenderContext;

// What every manager of placed objects offers, whatever it places: static
// meshes, trees, units, items, animated meshes, waypoints, volumes. A manager
// owns the definitions ("cores", found by name) and the objects placed from
// them ("instances"), and reads its own XML file with itself as the handler.
// The level editor selects, picks, creates, clones, deletes and edits the
// objects of any kind through this interface alone, and enables its commands
// by the capability queries, which answer false unless a manager allows the
// transformation.
class CEditableManager : public CXMLParser {
public:
    using VInstances = std::vector<CSpatialElem*>;
    // (core name, the file the core was read from).
    using VCoreFiles = std::vector<std::pair<std::string, std::string>>;

    // Deletes every instance and every core.
    virtual void clear() = 0;
    virtual bool load(const std::string& file) = 0;
    virtual void save(const std::string& file) = 0;

    // The instances that the region selects (each kind decides what touching
    // the box means).
    virtual VInstances instancesInRegion(const CVolAABBox& region) const = 0;
    virtual VInstances instancesOfCore(const std::string& coreName) const = 0;
    virtual VInstances getInstances() const = 0;
    // The first instance, in insertion order, that the segment from `start`
    // to `start + delta` touches; null when none does.
    virtual CSpatialElem* pick(const TPoint& start, const TPoint& delta) const = 0;
    virtual void render(TRenderContext& context) = 0;
    // Each listed instance of this manager draws its bounding box in the
    // colour (ARGB) over the scene; instances of other managers are skipped.
    virtual void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) = 0;

    virtual bool canRotateX() const { return false; }
    virtual bool canRotateY() const { return false; }
    virtual bool canRotateZ() const { return false; }
    virtual bool canScaleX() const { return false; }
    virtual bool canScaleY() const { return false; }
    virtual bool canScaleZ() const { return false; }
    virtual bool canScaleUniform() const { return false; }
    virtual bool canRename() const { return false; }
    virtual bool canFlipX() const { return false; }
    virtual bool canFlipZ() const { return false; }
    virtual bool canOffsetY() const { return false; }
    virtual bool canClone() const { return false; }

    // Makes an instance of the named core at the position and adds it; null
    // when the manager has no such core.
    virtual CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) = 0;
    // Takes ownership of an instance of this manager's kind and answers true;
    // an object of another kind is refused and stays the caller's.
    virtual bool addInstance(CSpatialElem* instance) = 0;
    // Takes the listed instances out without deleting them: they become the
    // caller's. Objects this manager does not hold are ignored.
    virtual void removeInstances(const VInstances& list) = 0;
    // Gives the listed instances of this manager the named core (none when no
    // core has that name).
    virtual void setCoreOfInstances(const std::string& coreName, const VInstances& list) = 0;
    // Deletes every instance of the core and every core of that name.
    virtual void removeCore(const std::string& name) = 0;
    virtual bool hasCore(const std::string& name) const = 0;
    virtual std::vector<std::string> getCoreNames() const = 0;
    virtual VCoreFiles getCoreFiles() const = 0;
    // Deletes the cores that no instance is made from.
    virtual void removeUnusedCores() = 0;
    virtual void removeCoresOfFile(const std::string& file) = 0;
    virtual void deleteInstances() = 0;
};
