#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"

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
// volume never blocks nor moves anything. Its corners are `vmin` and `vmax`
// around its position, times its scale.
class CVolumeInstance : public CSpatialElem, public CCollisionShape {
public:
    CVolumeInstance(const TVolumeDef* core, const TPoint& position, const TPoint& vmin, const TPoint& vmax);

    void set_position(const TPoint& p) override;
    TPoint getScale() const override { return scale; }
    void setScale(const TPoint& value) override;
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    const std::string& get_core_name() const override { return getName(); }

    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& out) const override { out = box; }
    // A magenta wire box, seen through the shapes around it.
    void renderDebug(TRenderContext& context) override;
    // Empty for an instance whose definition was taken away.
    const std::string& getName() const override;
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }

    const TVolumeDef* getCore() const { return core; }
    void setCore(const TVolumeDef* definition) { core = definition; }
    const TPoint& getPosition() const { return box.position; }
    const CVolAABBox& getWorldBox() const { return box; }

private:
    const TVolumeDef* core;
    TPoint vmin;
    TPoint vmax;
    TPoint scale{1.0f, 1.0f, 1.0f};
    CVolAABBox box;
};

// The volumes of the level: definitions and placed instances, read from and
// written to the "volumes" section of logic.xml, and edited by the level
// editor through the manager interface. Volumes are level data; the game
// status does not carry them.
class CVolumeManager : public CEditableManager {
public:
    using VVolumes = std::vector<std::unique_ptr<CVolumeInstance>>;
    // The extent a new instance gets around the place it is put.
    static const TPoint NEW_VOLUME_MIN;
    static const TPoint NEW_VOLUME_MAX;

    CVolumeManager();
    ~CVolumeManager() override;

    // Reads the elements of a "volumes" section handed over by the game.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void write(std::ostream& stream) const;

    // Duplicate names are kept; look-ups find the first.
    void addDefinition(const std::string& name, const std::string& category, uint32_t color);
    const TVolumeDef* findDefinition(const std::string& name) const;
    // For the editor's changes: the volumes hold their definition, so they
    // follow a renamed or recoloured one at once.
    TVolumeDef* findDefinition(const std::string& name);
    // The index-th instance of that name in creation order; for a negative
    // index one of them at random; null when there is none.
    CVolumeInstance* getVolume(const std::string& name, int index) const;
    const VVolumes& getVolumes() const { return instances; }
    size_t getDefinitionCount() const { return definitions.size(); }

    // Every box in its definition's colour, with the definition's name.
    void render(TRenderContext& context) override;

    // The editor's interface: deletes every instance, then every definition.
    void clear() override;
    // A file inside the game folder only.
    bool load(const std::string& file) override;
    void save(const std::string&) override {}
    VInstances instancesInRegion(const CVolAABBox& region) const override;
    VInstances instancesOfCore(const std::string& coreName) const override;
    VInstances getInstances() const override;
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) override;
    bool canScaleX() const override { return true; }
    bool canScaleY() const override { return true; }
    bool canScaleZ() const override { return true; }
    bool canScaleUniform() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;
    void removeCore(const std::string& name) override;
    bool hasCore(const std::string& name) const override { return findDefinition(name) != nullptr; }
    std::vector<std::string> getCoreNames() const override;
    VCoreFiles getCoreFiles() const override;
    void removeUnusedCores() override;
    void removeCoresOfFile(const std::string& category) override;
    void deleteInstances() override { instances.clear(); }

private:
    void readDefinition(const CXMLAttributes& attributes);
    void readInstance(const CXMLAttributes& attributes);
    CVolumeInstance* own(const CSpatialElem* element) const;

    std::vector<std::unique_ptr<TVolumeDef>> definitions;
    VVolumes instances;
};
