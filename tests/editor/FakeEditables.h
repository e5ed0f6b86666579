/*
 * Stands in for placed objects and their manager, so that editing commands can run without real
 * models or level files. The manager creates elements on the heap, keeps raw pointers to them in
 * insertion order and lends each one it creates the address of its deletion counter. Taking an
 * element out of the list does not delete it: whoever removed it must add it back or delete it.
 * The region, core and pick queries walk that same list, and clearing or destroying the manager
 * deletes whatever is still in it.
 */
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/math/SpatialElem.h"

// A placed object that keeps everything the editing commands change, and
// counts its deletions so that tests see who deleted what.
class CFakeElem : public CSpatialElem {
public:
    // The counter is borrowed and must outlive the element; with null the deletion goes uncounted.
    explicit CFakeElem(std::string core = "crate", int* deletions = nullptr) : core(std::move(core)), deletions(deletions) {}
    ~CFakeElem() override
    {
        if (deletions)
            ++*deletions;
    }

    void set_rotation(TPoint value) override { rotation = value; }
    void getRotation(float& pitch, float& yawOut, float& roll) const override
    {
        // Pitch, yaw and roll lie in x, y and z, so a test that reads rotation.y reads the yaw.
        pitch = rotation.x;
        yawOut = rotation.y;
        roll = rotation.z;
    }
    TPoint getScale() const override { return scale; }
    void setScale(const TPoint& value) override { scale = value; }
    float get_radius() const override { return radius; }
    float getHeightOffset() const override { return offset; }
    void setHeightOffset(float value) override { offset = value; }
    const std::string& get_core_name() const override { return core; }
    void setFlipX(bool value) override { flipX = value; }
    bool getFlipX() const override { return flipX; }
    void setFlipZ(bool value) override { flipZ = value; }
    bool getFlipZ() const override { return flipZ; }
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override
    {
        // A cube around the position, 4 units wide at the default radius of 2; scale, rotation and
        // height offset play no part.
        CVolAABBox box(position - TPoint(radius, radius, radius), position + TPoint(radius, radius, radius));
        return box.intersectSegment(start, delta, nullptr, nullptr);
    }

    TPoint rotation;
    TPoint scale{1.0f, 1.0f, 1.0f};
    float radius = 2.0f;
    float offset = 0.0f;
    std::string core;
    bool flipX = false;
    bool flipZ = false;
    int* deletions;
};

// A manager of fake elements: the instances it holds, in order, and the
// cores it knows ("crate" and "barrel").
class CFakeManager : public CEditableManager {
public:
    ~CFakeManager() override { deleteInstances(); }

    void clear() override { deleteInstances(); }
    bool load(const std::string&) override { return true; }
    void save(const std::string&) override {}
    VInstances instancesInRegion(const CVolAABBox& region) const override
    {
        VInstances inside;
        for (CSpatialElem* element : instances)
            if (region.containsXZ(element->get_position()))
                inside.push_back(element);
        return inside;
    }
    VInstances instancesOfCore(const std::string& coreName) const override
    {
        VInstances found;
        for (CSpatialElem* element : instances)
            if (element->get_core_name() == coreName)
                found.push_back(element);
        return found;
    }
    VInstances getInstances() const override { return instances; }
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override
    {
        // The first hit in insertion order wins, even if a later element lies nearer to the start.
        for (CSpatialElem* element : instances)
            if (element->intersectsSegment(start, delta))
                return element;
        return nullptr;
    }
    void render(TRenderContext&) override {}
    void drawBoundingBoxes(TRenderContext&, const VInstances&, D3DCOLOR) override {}
    bool canRotateY() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override
    {
        // An unknown core gives null and leaves the list as it was, which lets a test drive a
        // refused creation.
        if (!hasCore(coreName))
            return nullptr;
        auto* element = new CFakeElem(coreName, &deletions);
        element->set_position(position);
        instances.push_back(element);
        return element;
    }
    // Appends without looking for duplicates; an element must not be in the list already, or
    // deleteInstances would delete it twice.
    bool addInstance(CSpatialElem* instance) override
    {
        instances.push_back(instance);
        return true;
    }
    void removeInstances(const VInstances& list) override
    {
        // Only the pointers go; an element that is not in the list is passed over.
        for (CSpatialElem* element : list)
            instances.erase(std::remove(instances.begin(), instances.end(), element), instances.end());
    }
    void setCoreOfInstances(const std::string&, const VInstances&) override {}
    void removeCore(const std::string&) override {}
    bool hasCore(const std::string& name) const override { return name == "crate" || name == "barrel"; }
    std::vector<std::string> getCoreNames() const override { return {"crate", "barrel"}; }
    VCoreFiles getCoreFiles() const override { return {}; }
    void removeUnusedCores() override {}
    void removeCoresOfFile(const std::string&) override {}
    void deleteInstances() override
    {
        for (CSpatialElem* element : instances)
            delete element;
        // The pointers dangle by now, and the destructor comes here again after a clear.
        instances.clear();
    }

    // Places a new element of its own.
    CFakeElem* add(const TPoint& position)
    {
        // The cast holds because createInstance makes only CFakeElem, and "crate" is a core it
        // accepts.
        auto* element = static_cast<CFakeElem*>(createInstance("crate", position));
        return element;
    }

    VInstances instances;
    int deletions = 0;
};
