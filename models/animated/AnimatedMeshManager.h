#pragma once
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/GenericManager.h"
#include "engine/support/WarningTally.h"
#include "models/animated/AnimatedCoreMesh.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshServices.h"
#include "net/LuaCodeParser.h"

class CMeshInstance;

// Which animated mesh and part a collision object of the grid belongs to;
// the object's id is its entry's index.
struct TAnimatedMeshEntry {
    CMeshInstance* meshInstance = nullptr;
    CAnimatedMeshInstance* animatedMesh = nullptr;
};

// The level's animated meshes: the cores read from animated_meshes files and
// the instances placed from them, updated and drawn every frame. An
// instance's index in the list is its identity for Lua
// ("get_animated_mesh_by_id") and for the status lines of saved games, so a
// status is loaded into the list it was written from.
//
// File:
//   <animated_meshes>
//     <include path="data/animated/more/"/>           reads path + "index.xml"
//     <animated_mesh name="mill" category="village" data_path="data/animated/mill/"
//                    alpha_options="" adopt_terrain_light="1">
//       <state name="turning" animation="turning.xml" loops="1" velocity="1"
//              start="0" end="-1" next_state="turning" initial_random="1">
//         <event time="1.5">play_creak( mesh )</event>
//         <on_enter>mill_started( mesh )</on_enter>
//       </state>
//     </animated_mesh>
//     <animated_mesh_instance core="mill" name="mill" position="10 0 4" yaw="0"
//                             scale="1" offset="0" state="turning"/>
//     <lua_code>...</lua_code>
//   </animated_meshes>
// Every name in it stays inside the game folder; an include that comes back
// to a file being read is reported and skipped. Bad elements are reported
// and skipped; the rest of the file is read. Definitions past 1024 and
// instances past 4096 are left out; the elements' warnings are reported once
// the file is read, each text once with its count.
class CAnimatedMeshManager : public GenericManager<CAnimatedCoreMesh, CAnimatedMeshInstance> {
public:
    CAnimatedMeshManager();
    ~CAnimatedMeshManager() override;

    // Null entries mean the running game's own.
    void setServices(const TAnimatedMeshServices& value) { services = value; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

    bool loadFile(const std::string& path);
    bool load(const std::string& file) override { return loadFile(file); }
    // The instances are written with the level's logic instead.
    void save(const std::string&) override {}
    void write(std::ostream& stream) const;
    void writeStatus(std::ostream& stream) const;

    CAnimatedCoreMesh* findCore(const std::string& name) const { return GenericManager::findCore(name); }
    // A stand-alone instance (a viewport's), not in the list; null after a
    // warning when no core has that name.
    CAnimatedMeshInstance* createInstance(const std::string& coreName);
    CAnimatedMeshInstance* createInstanceAt(const TPoint& position, const std::string& coreName);
    CAnimatedMeshInstance* getInstance(int index) const;
    CAnimatedMeshInstance* findInstanceByName(const std::string& name) const;
    // The index in the list; -1, with a warning, for an instance outside it.
    int getInstanceIndex(const CAnimatedMeshInstance* instance) const;
    // The same without the warning.
    int findInstanceIndex(const CAnimatedMeshInstance* instance) const;
    int getInstanceCount() const { return int(instances.size()); }
    void setInstanceStatus(int index, int state, float time, float speed);
    const TAnimatedMeshEntry* getEntry(int index) const;
    int getEntryCount() const { return int(entries.size()); }

    void update(float step);
    void renderBlended(TRenderContext& context);
    void registerCollisions();
    void rebuildAll();

    std::vector<std::pair<std::string, std::string>> getCoreCategories() const;
    void removeCoresOfCategory(const std::string& category);
    // The editor groups the cores by category, as the designer files them,
    // not by the file they were read from.
    VCoreFiles getCoreFiles() const override { return getCoreCategories(); }
    void removeCoresOfFile(const std::string& category) override { removeCoresOfCategory(category); }

    // Editing interface.
    void clear() override;
    void deleteInstances() override;
    void render(TRenderContext& context) override;
    bool canRotateY() const override { return true; }
    bool canScaleUniform() const override { return true; }
    bool canRename() const override { return true; }
    bool canOffsetY() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;

private:
    CAnimatedCoreMesh* addCore(const CXMLAttributes& attributes);
    void readInstance(const CXMLAttributes& attributes);
    void include(const std::string& path);
    void renderKind(TRenderContext& context, bool blended);

    TAnimatedMeshServices services;
    CAnimatedCoreMesh* currentCore = nullptr;
    int currentState = -1;
    float eventTime = -1.0f;
    std::string collected;
    bool collecting = false;
    std::vector<TAnimatedMeshEntry> entries;
    CLuaCodeParser luaCodeReader;
    // The files being read, outermost first.
    std::vector<std::string> reading;
    // Warnings of the elements, reported once the outermost file is read.
    CWarningTally fileWarnings;
};
