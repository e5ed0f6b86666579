/*
 * Holds named waypoints and the flags placed for them, loads and saves both as XML, and turns
 * flags into point paths, polygons and drawn lines. The flag list stays sorted by name and then
 * id, so a waypoint's flags stand together in path order, and collecting, aiming and drawing lean
 * on that. Flags belong to the list but point at their waypoint without owning it: a waypoint has
 * to exist before its flags are made, and flags go first when both are deleted.
 */
#include "game/waypoints/WaypointManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/waypoints/PolygonShape.h"
#include "game/level/LevelObjectText.h"

namespace {

constexpr uint32_t kDefaultDefinitionColor = 0xFFFF0000u;
const char* const kFlagMeshName = "WaypointFlag";
// Drawn paths follow the terrain with a point this often.
constexpr float kPathSampleSpacing = 30.0f;
constexpr float kPathLift = 0.3f;
constexpr float kArrowLength = 5.0f;
constexpr D3DCOLOR kNumberColour = 0xFFFFFFFF;

// Compares without regard to case, whereas `findWaypoint` needs the exact name. The casts matter:
// `tolower` is undefined for a negative char.
bool nameLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Names that are not less either way count as equal, and the id decides: flag 2 comes before flag
// 10 as a number, not as text.
bool flagLess(const WaypointFlag& a, const WaypointFlag& b)
{
    if (nameLess(a.get_core_name(), b.get_core_name()))
        return true;
    if (nameLess(b.get_core_name(), a.get_core_name()))
        return false;
    return a.getId() < b.getId();
}

float groundHeight(const TPoint& point, float otherwise)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : otherwise;
}

bool isFinitePosition(const TPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct TPathPoint {
    TPoint position;
    D3DCOLOR colour;
};

// Appends the point, with points on the terrain every few units before it
// so that a long segment does not cut through hills.
void appendPathPoint(std::vector<TPathPoint>& path, const TPoint& point, D3DCOLOR colour)
{
    if (!path.empty()) {
        const TPoint last = path.back().position;
        const float length = last.distance(point);
        TPoint direction = point - last;
        direction.normalize();
        // A segment of 70 units gets samples at 30 and 60; one of 30 or less gets none.
        for (float t = kPathSampleSpacing; t < length; t += kPathSampleSpacing) {
            TPoint sample = last + direction * t;
            sample.y = groundHeight(sample, sample.y) + kPathLift;
            path.push_back({sample, colour | 0xFF000000u});
        }
    }
    path.push_back({point, colour});
}

// Fewer than two points draw nothing, but the buffer is emptied in either case, so the next
// waypoint starts afresh.
void flushPath(std::vector<TPathPoint>& path, bool closed)
{
    if (path.size() >= 2) {
        if (closed)
            appendPathPoint(path, path.front().position, path.front().colour);
        for (size_t i = 1; i < path.size(); ++i)
            drawColouredLine(path[i - 1].position, path[i].position, path[i].colour);
    }
    path.clear();
}

} // namespace

CWaypointManager::CWaypointManager() = default;

CWaypointManager::~CWaypointManager()
{
    clear();
}

// Flags go before waypoints because they point at them. Forgetting that the mesh was looked for
// lets the next `render` look again.
void CWaypointManager::clear()
{
    flagMesh.reset();
    flagMeshLooked = false;
    deleteAllFlags();
    waypoints.clear();
}

void CWaypointManager::deleteAllFlags()
{
    flags.clear();
}

// Does not check for an existing name; `readDefinition` does that first. Flags already listed
// under the name move to the new waypoint and are numbered afresh in list order, which keeps them
// sorted. The returned pointer stays valid as the list grows, since the list holds pointers.
CWaypoint* CWaypointManager::createWaypoint(const std::string& name, const std::string& category, uint32_t color,
                                            bool closed, bool isWall, bool damages, bool botLimiter)
{
    auto waypoint = std::make_unique<CWaypoint>();
    waypoint->name = name;
    waypoint->category = category;
    waypoint->color = color;
    waypoint->closed = closed;
    waypoint->is_wall = isWall;
    waypoint->damages = damages;
    waypoint->bot_limiter = botLimiter;
    for (const auto& flag : flags)
        if (flag->get_core_name() == name)
            flag->setWaypoint(waypoint.get());
    waypoints.push_back(std::move(waypoint));
    return waypoints.back().get();
}

CWaypoint* CWaypointManager::findWaypoint(const std::string& name) const
{
    for (const auto& waypoint : waypoints)
        if (waypoint->name == name)
            return waypoint.get();
    return nullptr;
}

CWaypoint* CWaypointManager::getWaypoint(const std::string& name)
{
    CWaypoint* waypoint = findWaypoint(name);
    if (waypoint)
        refreshPoints(*waypoint);
    return waypoint;
}

// A length above zero marks points collected earlier, which are then kept even if flags have moved
// since. A waypoint with one flag has length 0 and is collected again on the next call. Flags at
// (0, 0, 0), (3, 0, 4) and (3, 0, 10) give 5 + 6 = 11; the way back to the first flag is not
// counted, closed or not.
void CWaypointManager::refreshPoints(CWaypoint& waypoint) const
{
    if (waypoint.length > 0.0f)
        return;
    waypoint.points = collectPoints(waypoint.name);
    if (waypoint.points.empty()) {
        logWarning("There is not instance of the waypoint '%s'", waypoint.name.c_str());
        return;
    }
    waypoint.length = 0.0f;
    for (size_t i = 1; i < waypoint.points.size(); ++i) {
        const TWaypointPoint& a = waypoint.points[i - 1];
        const TWaypointPoint& b = waypoint.points[i];
        waypoint.length += TPoint(a.x, a.y, a.z).distance(TPoint(b.x, b.y, b.z));
    }
}

// The order matters: the waypoint gives the name and id by which the flag is sorted in, and the
// position is set while the flag has no manager, so its neighbours keep their yaws. Ownership
// passes to the list; the result is just for use.
WaypointFlag* CWaypointManager::createFlag(const TPoint& position, const std::string& name)
{
    CWaypoint* waypoint = findWaypoint(name);
    if (!waypoint) {
        // A flag cannot be numbered without its waypoint: it is not made.
        logWarning("Waypoint named '%s' not found!", name.c_str());
        return nullptr;
    }
    auto flag = std::make_unique<WaypointFlag>();
    flag->setWaypoint(waypoint);
    flag->set_position(position);
    WaypointFlag* created = flag.release();
    insertFlag(created);
    return created;
}

WaypointFlag* CWaypointManager::addFlag(const TPoint& position, float yaw, const std::string& name)
{
    WaypointFlag* flag = createFlag(position, name);
    if (flag)
        flag->set_yaw(yaw);
    return flag;
}

// Takes ownership, so the flag must not be in the list already, and its waypoint must be settled
// before, since name and id decide the place.
void CWaypointManager::insertFlag(WaypointFlag* flag)
{
    flag->setManager(this);
    // The list is sorted already: the flag goes after every flag that does
    // not sort after it.
    const auto place = std::upper_bound(flags.begin(), flags.end(), flag,
                                        [](const WaypointFlag* a, const auto& b) { return flagLess(*a, *b); });
    flags.emplace(place, flag);
}

// Hands the flags back to the caller, who owns them from here on. Entries not in the list are
// skipped. Each emptied slot is erased at once, because sorting would read through it.
void CWaypointManager::removeFlags(const VFlags& list)
{
    for (WaypointFlag* removed : list) {
        const auto held = std::find_if(flags.begin(), flags.end(), [removed](const auto& f) { return f.get() == removed; });
        if (held == flags.end())
            continue;
        held->release()->setManager(nullptr);
        flags.erase(held);
    }
    sortFlags();
}

// Each flag takes a new id, so flags moved to a waypoint follow its present ones in the order
// given. An unknown name leaves them without waypoint, with id 0.
void CWaypointManager::setFlagsWaypoint(const VFlags& list, const std::string& name)
{
    CWaypoint* waypoint = findWaypoint(name);
    for (WaypointFlag* flag : list)
        flag->setWaypoint(waypoint);
    sortFlags();
}

// Stable, so that flags with equal keys, such as those without waypoint, keep their order.
void CWaypointManager::sortFlags()
{
    // A flag without a waypoint (moved to a name that has none) sorts first.
    std::stable_sort(flags.begin(), flags.end(), [](const auto& a, const auto& b) { return flagLess(*a, *b); });
}

CWaypointManager::VFlags CWaypointManager::ownFlags(const VInstances& list) const
{
    VFlags own;
    for (CSpatialElem* element : list)
        for (const auto& flag : flags)
            if (flag.get() == element)
                own.push_back(flag.get());
    return own;
}

size_t CWaypointManager::indexOf(const WaypointFlag& flag) const
{
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i].get() == &flag)
            return i;
    return flags.size();
}

// Called by a flag after a move across the ground. With flags 1, 2, 3, moving 2 turns 1 towards 2
// and 2 towards 3; moving 3 turns just 2, and 3 keeps its yaw. Yaws change here, not positions, so
// the calls do not spread along the path.
void CWaypointManager::aimNeighbours(WaypointFlag& moved) const
{
    const size_t index = indexOf(moved);
    if (index == flags.size())
        return;
    const std::string& name = moved.get_core_name();
    if (index > 0 && flags[index - 1]->get_core_name() == name) {
        WaypointFlag& before = *flags[index - 1];
        before.set_yaw(vector2angle(moved.get_position() - before.get_position()));
    }
    if (index + 1 < flags.size() && flags[index + 1]->get_core_name() == name)
        moved.set_yaw(vector2angle(flags[index + 1]->get_position() - moved.get_position()));
}

std::vector<TWaypointPoint> CWaypointManager::collectPoints(const std::string& name) const
{
    std::vector<TWaypointPoint> points;
    for (const auto& flag : flags)
        if (flag->getWaypoint() && flag->get_core_name() == name)
            points.push_back(flag->getPoint());
    return points;
}

// Clearing first means that fewer than three points leave an empty outline, not the former one.
// `close` turns the winding if needed, so the flags may run either way round.
void CWaypointManager::fillPolygon(const std::string& name, CPolygonShape& polygon) const
{
    polygon.clearOutline();
    const std::vector<TWaypointPoint> points = collectPoints(name);
    if (points.size() < 3)
        return;
    for (const TWaypointPoint& point : points)
        polygon.addVertex(TPoint(point.x, point.y, point.z));
    polygon.setName(name);
    polygon.close(true, true);
}

// Flags must go first: comparing their names reads the waypoint they point at. `name` must not be
// the waypoint's own string, which is destroyed on the way.
void CWaypointManager::deleteWaypoint(const std::string& name)
{
    flags.erase(std::remove_if(flags.begin(), flags.end(), [&](const auto& f) { return f->get_core_name() == name; }),
                flags.end());
    waypoints.erase(std::remove_if(waypoints.begin(), waypoints.end(), [&](const auto& w) { return w->name == name; }),
                    waypoints.end());
}

void CWaypointManager::deleteUnusedWaypoints()
{
    std::vector<std::string> unused = getWaypointNames();
    for (const auto& flag : flags)
        unused.erase(std::remove(unused.begin(), unused.end(), flag->get_core_name()), unused.end());
    for (const std::string& name : unused)
        deleteWaypoint(name);
}

void CWaypointManager::deleteCategory(const std::string& category)
{
    // Names are copied first because `deleteWaypoint` changes the list walked here.
    std::vector<std::string> names;
    for (const auto& waypoint : waypoints)
        if (waypoint->category == category)
            names.push_back(waypoint->name);
    for (const std::string& name : names)
        deleteWaypoint(name);
}

std::vector<std::string> CWaypointManager::getWaypointNames() const
{
    std::vector<std::string> names;
    for (const auto& waypoint : waypoints)
        names.push_back(waypoint->name);
    return names;
}

CEditableManager::VCoreFiles CWaypointManager::getWaypointCategories() const
{
    VCoreFiles pairs;
    for (const auto& waypoint : waypoints)
        pairs.emplace_back(waypoint->name, waypoint->category);
    return pairs;
}

CWaypointManager::VFlags CWaypointManager::getFlagsOf(const std::string& name) const
{
    VFlags found;
    for (const auto& flag : flags)
        if (flag->getWaypoint() && flag->get_core_name() == name)
            found.push_back(flag.get());
    return found;
}

CEditableManager::VInstances CWaypointManager::instancesOfCore(const std::string& coreName) const
{
    const VFlags found = getFlagsOf(coreName);
    return VInstances(found.begin(), found.end());
}

// Height plays no part, and a flag's box has the size last set for the camera's distance.
CEditableManager::VInstances CWaypointManager::selectInBox(const CVolAABBox& region) const
{
    VInstances found;
    for (const auto& flag : flags)
        if (flag->getBox().overlapsXZ(region))
            found.push_back(flag.get());
    return found;
}

CEditableManager::VInstances CWaypointManager::getAllFlags() const
{
    VInstances all;
    for (const auto& flag : flags)
        all.push_back(flag.get());
    return all;
}

// Answers the first hit in list order, which need not be the nearest to `start`.
CSpatialElem* CWaypointManager::pick(const TPoint& start, const TPoint& delta) const
{
    for (const auto& flag : flags)
        if (flag->intersectsSegment(start, delta))
            return flag.get();
    return nullptr;
}

// On true the list owns the instance; on false it stays with the caller. The flag keeps its id, so
// one taken out by `removeFlags` returns to its place in the path.
bool CWaypointManager::addInstance(CSpatialElem* instance)
{
    auto* flag = dynamic_cast<WaypointFlag*>(instance);
    if (!flag)
        return false;
    insertFlag(flag);
    return true;
}

void CWaypointManager::render(TRenderContext& context)
{
    // One look until the next `clear`, found or not, so a missing mesh is not searched for in each
    // frame.
    if (!flagMeshLooked) {
        flagMeshLooked = true;
        CEngine* engine = CEngine::instance();
        StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
        if (meshes && meshes->hasMesh(kFlagMeshName))
            flagMesh.reset(meshes->createMeshInstance(kFlagMeshName));
    }
    const TPoint camera = context.camera ? context.camera->getPosition() : TPoint();
    std::vector<TPathPoint> path;
    const CWaypoint* current = nullptr;
    int counter = 0;
    for (const auto& flag : flags) {
        const CWaypoint* waypoint = flag->getWaypoint();
        if (!waypoint)
            continue;
        const TPoint& at = flag->get_position();
        const TPoint shown(at.x, at.y + flag->getOffset() + kPathLift, at.z);
        const float scale = flag->scaleToCamera(camera);
        if (flagMesh) {
            flagMesh->setSize(scale);
            flagMesh->setColourValue(waypoint->color);
            flagMesh->set_position(shown);
            flagMesh->render(context);
        }
        // A new name ends the path collected so far, which works because the list is sorted. The
        // old waypoint's closed flag must be used before `current` changes.
        if (!current || waypoint->name != current->name) {
            flushPath(path, current && current->closed);
            counter = 0;
            current = waypoint;
        }
        const TPoint base = shown + TPoint(0.0f, flag->getBox().max.y, 0.0f);
        drawColouredLine(base, base + angle2vector(flag->get_yaw()) * kArrowLength, waypoint->color);
        // The number counts along the path and is not the id: ids 3, 7, 9 show as 0, 1, 2.
        drawText3Df(base, context, kNumberColour, "%d", counter);
        ++counter;
        appendPathPoint(path, shown, waypoint->color);
    }
    flushPath(path, current && current->closed);
}

void CWaypointManager::renderSelection(const VInstances& list, D3DCOLOR colour) const
{
    enableAdditiveBlend();
    disableCulling();
    disableZWrite();
    for (const WaypointFlag* flag : ownFlags(list))
        flag->renderBox(colour);
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
}

// A definition has to come before its flags in the file, as a flag without a known waypoint is
// dropped; `write` keeps to that order.
void CWaypointManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "waypoint_def")
        readDefinition(attributes);
    else if (name == "waypoint")
        readFlag(attributes);
}

void CWaypointManager::readDefinition(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    if (findWaypoint(name)) {
        logWarning("CWaypointManager: waypoint '%s' defined twice; the first definition is kept", name.c_str());
        return;
    }
    createWaypoint(name, attributes.getString("category", ""),
                   readColourAttribute(attributes, "color", kDefaultDefinitionColor), attributes.getBool("closed", false),
                   attributes.getBool("is_wall", false), attributes.getBool("damages", false),
                   attributes.getBool("bot_limiter", false));
}

// The stored id is not read: flags are numbered in file order, which is path order as `write` puts
// it out.
void CWaypointManager::readFlag(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    TPoint position = attributes.getPoint("position");
    const float yaw = attributes.getFloat("yaw", 0.0f);
    const float offset = attributes.getFloat("offset", 0.0f);
    if (!isFinitePosition(position) || !std::isfinite(yaw) || !std::isfinite(offset)) {
        logWarning("CWaypointManager: a flag of waypoint '%s' has no usable position, yaw or offset; skipped",
                   name.c_str());
        return;
    }
    const CWaypoint* waypoint = findWaypoint(name);
    // The counter is compared, not the number of flags held, so ids used up by removed flags count
    // too.
    if (waypoint && size_t(waypoint->lastFlagId) >= MAX_FLAGS_PER_WAYPOINT) {
        logWarning("CWaypointManager: waypoint '%s' has more than %zu flags; the rest are skipped", name.c_str(),
                   MAX_FLAGS_PER_WAYPOINT);
        return;
    }
    // The terrain overrules the stored height; what stands above the ground is kept in the offset.
    position.y = groundHeight(position, position.y);
    WaypointFlag* flag = createFlag(position, name);
    if (!flag)
        return;
    flag->set_yaw(yaw);
    flag->setOffset(offset);
}

void CWaypointManager::write(std::ostream& stream) const
{
    stream << "<waypoints>\n";
    for (const auto& waypoint : waypoints) {
        stream << "\t<waypoint_def";
        writeLevelObjectAttribute(stream, "name", waypoint->name);
        writeLevelObjectAttribute(stream, "category", waypoint->category);
        writeLevelObjectAttribute(stream, "color", waypoint->color);
        writeLevelObjectAttribute(stream, "closed", int(waypoint->closed));
        writeLevelObjectAttribute(stream, "is_wall", int(waypoint->is_wall));
        writeLevelObjectAttribute(stream, "damages", int(waypoint->damages));
        writeLevelObjectAttribute(stream, "bot_limiter", int(waypoint->bot_limiter));
        stream << " />\n";
    }
    for (const auto& flag : flags) {
        // A flag moved to a name without waypoint has nothing to read back into.
        if (!flag->getWaypoint())
            continue;
        stream << "\t<waypoint";
        writeLevelObjectAttribute(stream, "name", flag->get_core_name());
        writeLevelObjectAttribute(stream, "position", flag->get_position());
        // Wrapped whole turns at a time, so that a yaw far out of range does
        // not move by one more turn at every save.
        writeLevelObjectAttribute(stream, "yaw", std::remainder(flag->get_yaw(), 2.0f * float(M_PI)));
        writeLevelObjectAttribute(stream, "id", flag->getId());
        writeLevelObjectAttribute(stream, "offset", flag->getOffset());
        stream << " />\n";
    }
    stream << "</waypoints>\n";
}

// Adds to what is there without clearing it, so a definition already held wins over one of the
// same name in the file. An unresolved path gives false.
bool CWaypointManager::load(const std::string& file)
{
    const std::string path = resolveGameFile(file, "CWaypointManager");
    return !path.empty() && parseFile(path);
}
