#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"

// The common part of every element manager: the owned lists of cores and
// instances, in insertion order, and each operation of the editing interface
// that needs only names, the lists and a few calls of the instance type. A
// manager derives from an instantiation and adds reading and writing of its
// file, rendering, instance creation and its capability answers.
//
// Core must offer
//   const std::string& getName() const      the name instances refer to
//   const std::string& getFileName() const  the file it was read from
// Instance must derive from CSpatialElem (whose get_core_name names its core,
// intersectsSegment picks it) and offer
//   bool isInRegion(const CVolAABBox& region) const
//   void setCore(Core* core)                 null when no core has the name
//   void drawBoundingBox(TRenderContext& context, D3DCOLOR colour) const
//
// Instances are deleted before cores, so an instance may use its core until
// its destructor has run.
template <class Core, class Instance>
class GenericManager : public CEditableManager {
    static_assert(std::is_base_of_v<CSpatialElem, Instance>, "instances are placed objects");

public:
    GenericManager() = default;
    ~GenericManager() override
    {
        instances.clear();
        cores.clear();
    }

    void clear() override
    {
        deleteInstances();
        cores.clear();
    }

    VInstances instancesInRegion(const CVolAABBox& region) const override
    {
        return select([&region](const Instance& instance) { return instance.isInRegion(region); });
    }

    VInstances instancesOfCore(const std::string& coreName) const override
    {
        return select([&coreName](const Instance& instance) { return instance.get_core_name() == coreName; });
    }

    VInstances getInstances() const override
    {
        return select([](const Instance&) { return true; });
    }

    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override
    {
        for (const auto& instance : instances) {
            if (instance->intersectsSegment(start, delta))
                return instance.get();
        }
        return nullptr;
    }

    bool addInstance(CSpatialElem* element) override
    {
        Instance* instance = dynamic_cast<Instance*>(element);
        if (!instance) {
            logWarning("GenericManager: an object of another kind cannot be added");
            return false;
        }
        // Owning one object twice would delete it twice.
        if (findHeld(instance) == instances.end())
            instances.emplace_back(instance);
        return true;
    }

    void removeInstances(const VInstances& list) override
    {
        for (CSpatialElem* element : list) {
            const auto held = findHeld(element);
            if (held == instances.end())
                continue;
            held->release();
            instances.erase(held);
        }
    }

    // Boxes are added to what is drawn, seen from both sides and through each
    // other; the usual states come back afterwards.
    void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) override
    {
        enableAdditiveBlend();
        disableCulling();
        disableZWrite();
        for (CSpatialElem* element : list) {
            const auto held = findHeld(element);
            if (held != instances.end())
                (*held)->drawBoundingBox(context, colour);
        }
        enableZWrite();
        disableAlphaBlend();
        restoreFaceCulling();
    }

    // Only instances this manager holds are of the type that can take a core.
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override
    {
        Core* core = findCore(coreName);
        for (CSpatialElem* element : list) {
            const auto held = findHeld(element);
            if (held != instances.end())
                (*held)->setCore(core);
        }
    }

    void removeCore(const std::string& name) override
    {
        instances.erase(std::remove_if(instances.begin(), instances.end(),
                                       [&name](const auto& instance) { return instance->get_core_name() == name; }),
                        instances.end());
        cores.erase(std::remove_if(cores.begin(), cores.end(),
                                   [&name](const auto& core) { return core && core->getName() == name; }),
                    cores.end());
    }

    bool hasCore(const std::string& name) const override { return findCore(name) != nullptr; }

    std::vector<std::string> getCoreNames() const override
    {
        std::vector<std::string> names;
        for (const auto& core : cores) {
            if (core)
                names.push_back(core->getName());
        }
        return names;
    }

    VCoreFiles getCoreFiles() const override
    {
        VCoreFiles files;
        for (const auto& core : cores) {
            if (core)
                files.emplace_back(core->getName(), core->getFileName());
        }
        return files;
    }

    // A name is unused when no instance names it: two cores of one name that
    // an instance uses both stay.
    void removeUnusedCores() override
    {
        std::vector<std::string> unused;
        for (const std::string& name : getCoreNames()) {
            if (instancesOfCore(name).empty() && std::find(unused.begin(), unused.end(), name) == unused.end())
                unused.push_back(name);
        }
        for (const std::string& name : unused)
            removeCore(name);
    }

    void removeCoresOfFile(const std::string& file) override
    {
        removeCoresWhere([&file](const Core& core) { return core.getFileName() == file; });
    }

    void deleteInstances() override { instances.clear(); }

protected:
    // Removes, by name, every core that passes the test, with the instances
    // of those names. Names are gathered first: removing one may remove others.
    template <class Test>
    void removeCoresWhere(Test test)
    {
        std::vector<std::string> names;
        for (const auto& core : cores) {
            if (core && test(*core))
                names.push_back(core->getName());
        }
        for (const std::string& name : names)
            removeCore(name);
    }

    // The first core of that name; null when there is none.
    Core* findCore(const std::string& name) const
    {
        for (const auto& core : cores) {
            if (core && core->getName() == name)
                return core.get();
        }
        return nullptr;
    }

    using VOwnedInstances = std::vector<std::unique_ptr<Instance>>;

    VOwnedInstances instances;
    std::vector<std::unique_ptr<Core>> cores;

private:
    template <class Test>
    VInstances select(Test test) const
    {
        VInstances selected;
        for (const auto& instance : instances) {
            if (test(*instance))
                selected.push_back(instance.get());
        }
        return selected;
    }

    typename VOwnedInstances::iterator findHeld(const CSpatialElem* element)
    {
        return std::find_if(instances.begin(), instances.end(),
                            [element](const auto& instance) { return instance.get() == element; });
    }
};
