#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/math/Point.h"
#include "game/waypoints/WaypointFlag.h"

class CMeshInstance;
class CPolygonShape;

// A named path laid out with flags: the way trackers and destinations follow,
// and, flagged as a wall or a bot limiter, an obstacle built at level load.
class CWaypoint {
public:
    virtual ~CWaypoint() = default;

    std::string name;
    std::string category;
    uint32_t color = 0xFFFFFFFFu;
    bool closed = false;
    bool is_wall = false;
    bool damages = false;
    bool bot_limiter = false;

    int nextFlagId() { return ++lastFlagId; }
    float getLength() const { return length; }
    const std::vector<TWaypointPoint>& getPoints() const { return points; }
    bool isBotLimiter() const { return bot_limiter; }
    void setBotLimiter(bool flag) { bot_limiter = flag; }

private:
    friend class CWaypointManager;
    int lastFlagId = 0;
    std::vector<TWaypointPoint> points;
    float length = 0.0f;
};

// The waypoints of the level and their flags, read from and written to the
// "waypoints" section of logic.xml and of the game status, and edited by the
// level editor through the manager interface (a flag is an instance, a
// waypoint its core). Flags are kept in the order of their waypoint's name
// (letters compared without case), then of their id, so the flags of one
// waypoint are contiguous and in the order they were made.
class CWaypointManager : public CEditableManager {
public:
    using VFlags = std::vector<WaypointFlag*>;
    // A waypoint holds at most this many flags; a section with more is cut.
    static constexpr size_t MAX_FLAGS_PER_WAYPOINT = 4096;

    CWaypointManager();
    ~CWaypointManager() override;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void write(std::ostream& stream) const;

    // Deletes the flag mesh, every flag and every waypoint.
    void clear() override;
    void deleteAllFlags();

    // Takes over the listed flags of that name, renumbering them; does not
    // refuse a name already taken (look-ups find the first).
    CWaypoint* createWaypoint(const std::string& name, const std::string& category, uint32_t color, bool closed,
                              bool isWall, bool damages, bool botLimiter);
    // The first waypoint of that name, or null.
    CWaypoint* findWaypoint(const std::string& name) const;
    bool existsWaypoint(const std::string& name) const { return findWaypoint(name) != nullptr; }
    // The waypoint with its path gathered from its flags; a path that once
    // had a length stays as it is for the rest of the level.
    CWaypoint* getWaypoint(const std::string& name);
    // A flag of the named waypoint at the position, in the list; null, after
    // a warning, when there is no such waypoint.
    WaypointFlag* createFlag(const TPoint& position, const std::string& name);
    WaypointFlag* addFlag(const TPoint& position, float yaw, const std::string& name);
    // The points of the flags of exactly that name, in list order.
    std::vector<TWaypointPoint> collectPoints(const std::string& name) const;
    // The closed obstacle outline of the waypoint's points (at least 3),
    // named after it; the polygon is emptied first.
    void fillPolygon(const std::string& name, CPolygonShape& polygon) const;

    // Takes ownership of the flag and puts it in the list.
    void insertFlag(WaypointFlag* flag);
    // Takes the flags out of the list without destroying them: the caller
    // (the editor's undo) holds them.
    void removeFlags(const VFlags& list);
    // Attaches the flags to the named waypoint (null when there is none),
    // renumbering them.
    void setFlagsWaypoint(const VFlags& list, const std::string& name);
    // Destroys the flags and the waypoints of exactly that name.
    void deleteWaypoint(const std::string& name);
    void deleteUnusedWaypoints();
    void deleteCategory(const std::string& category);
    std::vector<std::string> getWaypointNames() const;
    // (name, category) pairs in creation order.
    VCoreFiles getWaypointCategories() const;

    VFlags getFlagsOf(const std::string& name) const;
    // Puts the flags back in order after a waypoint's name changed.
    void sortFlags();
    // The flags whose box overlaps the region in x and z.
    VInstances selectInBox(const CVolAABBox& region) const;
    VInstances getAllFlags() const;

    // Re-aims the flags beside a moved flag of the list along their path.
    void aimNeighbours(WaypointFlag& moved) const;

    // The paths in their colours, each flag with its mesh, its number and an
    // arrow along its yaw; closed paths close, and segments follow the terrain.
    void render(TRenderContext& context) override;
    void renderSelection(const VInstances& list, D3DCOLOR colour) const;

    const std::vector<std::unique_ptr<CWaypoint>>& getWaypoints() const { return waypoints; }
    const std::vector<std::unique_ptr<WaypointFlag>>& getFlags() const { return flags; }

    // The editor's interface.
    // A file inside the game folder only.
    bool load(const std::string& file) override;
    void save(const std::string&) override {}
    VInstances instancesInRegion(const CVolAABBox& region) const override { return selectInBox(region); }
    VInstances instancesOfCore(const std::string& coreName) const override;
    VInstances getInstances() const override { return getAllFlags(); }
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void drawBoundingBoxes(TRenderContext&, const VInstances& list, D3DCOLOR colour) override
    {
        renderSelection(list, colour);
    }
    bool canRotateY() const override { return true; }
    bool canOffsetY() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override
    {
        return createFlag(position, coreName);
    }
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override { removeFlags(ownFlags(list)); }
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override
    {
        setFlagsWaypoint(ownFlags(list), coreName);
    }
    void removeCore(const std::string& name) override { deleteWaypoint(name); }
    bool hasCore(const std::string& name) const override { return existsWaypoint(name); }
    std::vector<std::string> getCoreNames() const override { return getWaypointNames(); }
    VCoreFiles getCoreFiles() const override { return getWaypointCategories(); }
    void removeUnusedCores() override { deleteUnusedWaypoints(); }
    void removeCoresOfFile(const std::string& category) override { deleteCategory(category); }
    void deleteInstances() override { deleteAllFlags(); }

private:
    void refreshPoints(CWaypoint& waypoint) const;
    // The listed elements that are flags of this list.
    VFlags ownFlags(const VInstances& list) const;
    size_t indexOf(const WaypointFlag& flag) const;
    void readDefinition(const CXMLAttributes& attributes);
    void readFlag(const CXMLAttributes& attributes);

    std::vector<std::unique_ptr<CWaypoint>> waypoints;
    std::vector<std::unique_ptr<WaypointFlag>> flags;
    std::unique_ptr<CMeshInstance> flagMesh;
    bool flagMeshLooked = false;
};
