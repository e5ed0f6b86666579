/*
 * Keeps, for each ordered pair of terrain blocks, the height a camera in the first must exceed for
 * the second to be drawn. The table is sized from the terrain, then read from a file or computed
 * by drawing: computeBlock runs three sweeps, sweepEyePoints chooses the views, and testFromEye
 * counts the visible pixels of undecided blocks and records heights. When rendering, the record of
 * the camera's block decides which blocks are skipped; without a usable record the whole terrain
 * is drawn. Table, file and computation share one block index, column times cellsCount plus row.
 */
#include "engine/Terrain/Pvs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/WinTypes.h"

namespace {

constexpr int kFieldSamples = 17;
constexpr D3DCOLOR kClearColour = 0xFF7F7F7F;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr int kVirtualKeyEscape = 0x1B;
constexpr int kVirtualKeySpace = 0x20;
// The tests draw into this fraction of the back buffer on each side: the
// occlusion counts need only a few pixels per block, and a smaller picture
// keeps the rasteriser off the critical path.
constexpr float kTestViewportFraction = 0.5f;
// The computation shows its progress at this many frames per second at most;
// presenting every test would cost as much as the test itself.
constexpr double kStatusFramesPerSecond = 10.0;

// Puts the value together from its bytes, lowest first, so the file reads alike whatever the
// machine's byte order.
float readFloatLE(const uint8_t* bytes)
{
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Lowest byte first, as readFloatLE expects: 1.0f, with the bits 3F800000, goes out as 00 00 80
// 3F.
void writeFloatLE(std::string& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out.push_back(char(bits >> (8 * i) & 0xFF));
}

bool isKeyDown(int virtualKey)
{
    // The high bit tells that the key is down at this moment; the other bits are ignored.
    return (platform::getAsyncKeyState(virtualKey) & 0x8000) != 0;
}

} // namespace

// Fractions of a second are cut off, not rounded: 3725.9 gives 1 hour with 125.9 left, then 2
// minutes and 5 seconds, "01:02:05".
std::string formatDuration(double seconds)
{
    const int hours = int(seconds * (1.0 / 3600.0));
    const double rest = seconds - double(hours) * 3600.0;
    const int minutes = int(rest * (1.0 / 60.0));
    const int secs = int(rest - double(minutes) * 60.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, secs);
    return text;
}

// -1 marks a pair without a height yet; as render draws a block when the camera is higher than the
// value, such a pair is drawn from any height above -1. The table grows with the fourth power of
// cellsCount: 16 gives 256 blocks and 65536 values.
void CPVS::resetTable()
{
    cellsCount = terrain.getNumCells();
    const size_t blocks = size_t(cellsCount) * size_t(cellsCount);
    cells.assign(blocks, VCells(blocks, -1.0f));
}

void CPVS::readElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name != "pvs") {
        logWarning("PVS: element '%s' is not a pvs element", name.c_str());
        return;
    }
    clear();
    fileName = attributes.getString("filename", "");
    // Must come before readFile, which takes the expected size from the table. If reading fails,
    // the -1 values stay as the fallback.
    resetTable();
    if (fileName.empty()) {
        logWarning("PVS: the pvs element names no file; every block is drawn");
        return;
    }
    readFile();
}

bool CPVS::readFile()
{
    const size_t blocks = cells.size();
    const std::string path = resolveGameFile(fileName, "PVS");
    // One four-byte float per pair: 16 x 16 blocks make 256 records of 256 values, 262144 bytes. A
    // file of another size is turned down before any value is copied, so the table is never half
    // filled from it.
    const size_t expected = blocks * blocks * 4;
    std::string bytes;
    std::string failure;
    if (path.empty() || !readRegularFile(path, bytes, expected, &failure)) {
        logWarning("PVS: can't read '%s' (%s); every block is drawn", fileName.c_str(), failure.c_str());
        return false;
    }
    if (bytes.size() != expected) {
        logWarning("PVS: '%s' holds %zu bytes, not the %zu of %d x %d blocks; every block is drawn",
                   fileName.c_str(), bytes.size(), expected, cellsCount, cellsCount);
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t record = 0; record < blocks; ++record)
        for (size_t i = 0; i < blocks; ++i)
            cells[record][i] = readFloatLE(data + (record * blocks + i) * 4);
    return true;
}

// Writes the records in the order readFile takes them, so the two must change together. The table
// is turned into bytes as a whole before the file is touched.
bool CPVS::writeFile() const
{
    std::string bytes;
    bytes.reserve(cells.size() * cells.size() * 4);
    for (const VCells& record : cells)
        for (float value : record)
            writeFloatLE(bytes, value);
    std::string error;
    const std::string path = resolvePath(fileName);
    if (fileName.empty() || !replaceFileContents(path, bytes, error)) {
        logWarning("PVS: can't write '%s': %s", fileName.c_str(), error.c_str());
        return false;
    }
    return true;
}

void CPVS::writeElement(std::ostream& stream) const
{
    stream << "<pvs filename=\"" << fileName << "\"/>\n";
}

// With cellsCount at 0, recordIndexOf finds no block for any point, so render falls back to the
// whole terrain.
void CPVS::clear()
{
    cells.clear();
    cellsCount = 0;
}

// Numbers the blocks column by column: with 16 per side, column 2 and row 3 give 35. -1 means the
// point is off the table, and callers must test for it before indexing.
int CPVS::recordIndexOf(const TPoint& point) const
{
    int column, row;
    terrain.getBlockCoords(point, column, row);
    if (column < 0 || column >= cellsCount || row < 0 || row >= cellsCount)
        return -1;
    return column * cellsCount + row;
}

void CPVS::render(TRenderContext& context)
{
    if (!terrain.isValid())
        return;
    const int source = context.camera ? recordIndexOf(context.camera->getPosition()) : -1;
    const size_t blocks = size_t(cellsCount) * size_t(cellsCount);
    // The free camera may leave the terrain, and a table of another size
    // than the terrain's blocks cannot tell: every block is drawn.
    if (source < 0 || size_t(source) >= cells.size() || cells[size_t(source)].size() != blocks ||
        cellsCount != terrain.getNumCells()) {
        terrain.render(context);
        return;
    }
    terrain.prepareRender(context);
    const VCells& visible = cells[size_t(source)];
    const float height = context.camera->getPosition().y;
    for (int i = 0; i < cellsCount; ++i) {
        for (int j = 0; j < cellsCount; ++j) {
            const size_t index = size_t(i * cellsCount + j);
            // Strictly above: a value of 50 hides the block from a camera at exactly 50 and shows
            // it from anything higher.
            if (height > visible[index]) {
                terrain.renderBlock(context, i, j);
            } else {
                // renderBlock is not called for a hidden block, so its flags are zeroed here and
                // none from an earlier frame remain.
                context.cellFlags[index] = 0;
                ++context.stats[0].counters[CTerrain::kPVSCulledBlocksCounter];
            }
        }
    }
    terrain.endRender(context);
}

// -1 is returned both for a pair without a height and for a point off the table; the result does
// not tell them apart.
float CPVS::getValue(const TPoint& from, const TPoint& to) const
{
    const int source = recordIndexOf(from);
    const int target = recordIndexOf(to);
    if (source < 0 || target < 0 || size_t(source) >= cells.size())
        return -1.0f;
    return cells[size_t(source)][size_t(target)];
}

// Clears one direction only: the record of `to` keeps its own value for `from`. At -1 the pair
// counts as unchecked again, while computeBlock skips values above 0.
void CPVS::resetPair(const TPoint& from, const TPoint& to)
{
    const int source = recordIndexOf(from);
    const int target = recordIndexOf(to);
    if (source < 0 || target < 0 || size_t(source) >= cells.size())
        return;
    cells[size_t(source)][size_t(target)] = -1.0f;
    accumulatedTime = 0.0;
}

void CPVS::resetBlock(const TPoint& point)
{
    const int source = recordIndexOf(point);
    if (source < 0 || size_t(source) >= cells.size())
        return;
    std::fill(cells[size_t(source)].begin(), cells[size_t(source)].end(), -1.0f);
    accumulatedTime = 0.0;
}

bool CPVS::computeAll(TRenderContext& context)
{
    return computeRange(context, 0, cellsCount * cellsCount - 1);
}

// Both ends are included, and indices outside the table are left out. True means the user aborted;
// a range that could not be computed gives false, like a finished one.
bool CPVS::computeRange(TRenderContext& context, int first, int last)
{
    accumulatedTime = 0.0;
    // Checked once here, so a range without a camera is reported once.
    if (!hasCamera(context))
        return false;
    for (int source = std::max(first, 0); source <= last && source < cellsCount * cellsCount; ++source)
        if (computeBlock(context, source / cellsCount, source % cellsCount))
            return true;
    return false;
}

bool CPVS::hasCamera(const TRenderContext& context) const
{
    if (!context.camera)
        logWarning("PVS: no camera to compute the visibility from");
    return context.camera != nullptr;
}

void CPVS::countRemaining(TComputation& computation) const
{
    computation.remaining = int(std::count(computation.states.begin(), computation.states.end(), int(UNCHECKED)));
}

// Fills one source block's record in three sweeps. Step 1 looks from above the four top corners.
// Step 2 climbs through the block's own surface to find how low the blocks seen in step 1 already
// show. Step 3 rises above the block for those not found yet. True is returned only on an abort,
// and the values recorded until then stay in the record.
bool CPVS::computeBlock(TRenderContext& context, int column, int row)
{
    if (!terrain.isValid() || column < 0 || column >= cellsCount || row < 0 || row >= cellsCount ||
        cellsCount != terrain.getNumCells())
        return false;
    if (!hasCamera(context))
        return false;
    stopwatch.reset();
    const bool glare = context.r_glare;
    context.r_glare = false;
    CCamera& camera = *context.camera;
    const float* rect = camera.getViewportRect();
    // Copied by value, because setViewportRect may overwrite what `rect` points to and finish
    // needs the old numbers.
    const std::array<float, 4> viewportRect = {rect[0], rect[1], rect[2], rect[3]};
    camera.setViewportRect(0.0f, 0.0f, kTestViewportFraction, kTestViewportFraction);
    TComputation computation{context, {}, 0, column * cellsCount + row, column, row};
    VCells& record = cells[size_t(computation.source)];
    // States and record share the same index. A value above 0 counts as settled and is not
    // computed again unless resetPair or resetBlock clears it first.
    for (float value : record)
        computation.states.push_back(value > 0.0f ? KNOWN : UNCHECKED);
    countRemaining(computation);
    const CTerrainBlock& block = terrain.getBlock(column, row);
    const TPoint lo = block.minCorner, hi = block.maxCorner;
    // From here on, each return must go through finish, which restores the glare setting and the
    // viewport and adds the block's time to the total.
    auto finish = [&](bool aborted) {
        accumulatedTime += std::max(stopwatch.elapsed(), 0.0);
        context.r_glare = glare;
        camera.setViewportRect(viewportRect[0], viewportRect[1], viewportRect[2], viewportRect[3]);
        return aborted;
    };

    const std::vector<TPoint> corners = {TPoint(lo.x, hi.y, lo.z), TPoint(lo.x, hi.y, hi.z), TPoint(hi.x, hi.y, lo.z),
                                         TPoint(hi.x, hi.y, hi.z)};
    if (sweepEyePoints(computation, "Step 1", corners, 1))
        return finish(true);
    // The roles swap for step 2: blocks seen from the corners are unchecked again, to look for a
    // lower height, and unseen ones are set aside until step 3. KNOWN ones stay as they are.
    for (int& state : computation.states)
        state = state == UNCHECKED ? DISCARDED : state == SEEN ? UNCHECKED : state;
    countRemaining(computation);
    discardedLine = "Discarded: " + std::to_string(cellsCount * cellsCount - computation.remaining);

    std::vector<TPoint> surface;
    for (const TTerrainVertex& v : block.vertices)
        surface.push_back(TPoint(v.x, v.y, v.z));
    // sweepEyePoints cuts its points into slices in the order given, so they must rise in height.
    std::stable_sort(surface.begin(), surface.end(), [](const TPoint& a, const TPoint& b) { return a.y < b.y; });
    if (sweepEyePoints(computation, "Step 2", surface, 20))
        return finish(true);
    // The blocks set aside join those step 2 did not find. For the latter, a sighting in step 3
    // replaces the height recorded in step 1.
    for (int& state : computation.states)
        if (state == DISCARDED)
            state = UNCHECKED;
    countRemaining(computation);

    const float top = terrain.getMax().y * 1.1f;
    // A twenty-fifth of the way from the block's highest point to `top`: with hi.y at 50 and a
    // terrain maximum of 100, top is 110 and step 2.4, so h runs 52.4, 54.8 and so on. Without a
    // positive step the loop is skipped.
    const float step = (top - hi.y) * 0.04f;
    float previous = hi.y;
    for (float h = hi.y + step; step > 0.0f && h < top && computation.remaining > 0; h += step) {
        // The first point carries the old height and the last the new one, so sweepEyePoints takes
        // all four as one slice: it looks from h + 5 and records `previous`.
        const std::vector<TPoint> rising = {TPoint(lo.x, previous, lo.z), TPoint(lo.x, h, hi.z), TPoint(hi.x, h, lo.z),
                                            TPoint(hi.x, h, hi.z)};
        if (sweepEyePoints(computation, "Step 3", rising, 1))
            return finish(true);
        previous = h;
    }
    // What no sweep has seen is drawn only for a camera above `top`.
    for (size_t i = 0; i < record.size(); ++i)
        if (computation.states[i] == UNCHECKED)
            record[i] = top;
    return finish(false);
}

// Expects points that rise in height. Each round takes the points within sliceHeight of its lowest
// one, looks from above its highest, and records the lowest height for the blocks found. As rounds
// go upwards and a seen block is not tested again, the first sighting gives the lowest slice. True
// means the user aborted.
bool CPVS::sweepEyePoints(TComputation& computation, const char* stepName, const std::vector<TPoint>& points,
                          int slices)
{
    if (points.empty())
        return false;
    const float firstY = points.front().y;
    float range = points.back().y - firstY;
    // Points of equal height would otherwise divide by zero in the percentage below; they still
    // fall into a single slice.
    if (range == 0.0f)
        range = 1.0f;
    const float sliceHeight = range / float(slices);
    size_t begin = 0;
    computation.handled = 0;
    while (begin < points.size() && computation.remaining > 0) {
        const float f = points[begin].y;
        size_t end = begin + 1;
        // With heights from 0 to 40 and 20 slices, a slice spans 2: points at 0, 1, 2 and 3 give a
        // first slice of 0..2, and the next one begins at 3. Heights without points cost no round.
        while (end < points.size() && points[end].y - f <= sliceHeight)
            ++end;
        const float b = points[end - 1].y;
        // Takes all points up to `end`, not just this slice's, because a camera at this height can
        // also be over the lower ground.
        const std::vector<TPoint> filtered = filterEyePoints(points, int(end));
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s (%d, %d) YMin: %1.2f YMax: %1.2f Processing: %1.2f..%1.2f (%1.2f%%) Points: %d / %d",
                      stepName, computation.column, computation.row, firstY, points.back().y, f, b,
                      (b - firstY) / range * 100.0f, int(filtered.size()), int(end));
        statusLine = line;
        // Per eye point, the blocks that lay wholly inside a view already
        // drawn from it: a block still unchecked then is hidden from that eye,
        // and looking at it again would only repeat the test.
        std::vector<std::vector<bool>> coveredFrom(filtered.size(),
                                                   std::vector<bool>(computation.states.size(), false));
        for (size_t target = 0; target < computation.states.size(); ++target) {
            // An earlier view may have settled this block already, since testFromEye tests the
            // unchecked blocks of the whole view, not the target alone.
            if (computation.states[target] != UNCHECKED)
                continue;
            ++computation.handled;
            // Once the target is seen, its value is known.
            for (size_t p = 0; p < filtered.size() && computation.states[target] == UNCHECKED; ++p) {
                if (coveredFrom[p][target])
                    continue;
                // The eye stands 5 above the slice's top while the slice's bottom `f` is recorded,
                // so the stored height lies below the tested one and errs towards drawing.
                const TPoint eye(filtered[p].x, b + 5.0f, filtered[p].z);
                testFromEye(computation, eye, int(target), f, coveredFrom[p]);
                if (isKeyDown(kVirtualKeyEscape) && askAbort())
                    return true;
            }
        }
        begin = end;
    }
    return false;
}

// Points inside a closed patch of lower points see nothing their neighbours
// do not: only the field's border and the points next to a gap stay.
std::vector<TPoint> CPVS::filterEyePoints(const std::vector<TPoint>& points, int count) const
{
    std::vector<const TPoint*> field(size_t(kFieldSamples * kFieldSamples), nullptr);
    std::vector<TPoint> kept;
    if (points.empty())
        return kept;
    // The field spans the box around the first `count` points, not the whole block, so its spacing
    // changes from slice to slice.
    TPoint lo = points[0], hi = points[0];
    for (int i = 0; i < count; ++i) {
        lo = TPoint(std::min(lo.x, points[size_t(i)].x), 0.0f, std::min(lo.z, points[size_t(i)].z));
        hi = TPoint(std::max(hi.x, points[size_t(i)].x), 0.0f, std::max(hi.z, points[size_t(i)].z));
    }
    auto slotOf = [&](float value, float low, float high) {
        // 17 samples have 16 gaps between them: over 0 to 32, a point at 10 falls into slot 5 and
        // one at 32 into slot 16. An extent of zero puts all points into slot 0 instead of
        // dividing by zero.
        return high > low ? std::clamp(int((value - low) * 16.0f / (high - low)), 0, kFieldSamples - 1) : 0;
    };
    std::vector<const TPoint*> extra;
    for (int i = 0; i < count; ++i) {
        const TPoint& p = points[size_t(i)];
        const int dx = slotOf(p.x, lo.x, hi.x);
        const int dz = slotOf(p.z, lo.z, hi.z);
        const TPoint*& slot = field[size_t(dz * kFieldSamples + dx)];
        // Two points in one slot (eye points that are not block vertices)
        // are both kept.
        if (slot)
            extra.push_back(&p);
        else
            slot = &p;
    }
    auto empty = [&](int dx, int dz) {
        return dx < 0 || dz < 0 || dx >= kFieldSamples || dz >= kFieldSamples ||
               !field[size_t(dz * kFieldSamples + dx)];
    };
    for (int dz = 0; dz < kFieldSamples; ++dz) {
        for (int dx = 0; dx < kFieldSamples; ++dx) {
            const TPoint* p = field[size_t(dz * kFieldSamples + dx)];
            if (!p)
                continue;
            // A point is dropped only when its four direct neighbours are filled; diagonal ones do
            // not matter. The corners used in steps 1 and 3 land on the border and are kept.
            const bool border = dx == 0 || dz == 0 || dx == kFieldSamples - 1 || dz == kFieldSamples - 1;
            if (border || empty(dx - 1, dz) || empty(dx + 1, dz) || empty(dx, dz - 1) || empty(dx, dz + 1))
                kept.push_back(*p);
        }
    }
    for (const TPoint* p : extra)
        kept.push_back(*p);
    return kept;
}

// Lays down the depth of the whole terrain from `eye`, then tests the unchecked blocks in view
// against it. Blocks with visible pixels become SEEN and get `value` as their height; `inside`
// gathers the blocks this eye has had wholly in view.
void CPVS::testFromEye(TComputation& computation, const TPoint& eye, int target, float value,
                       std::vector<bool>& inside)
{
    TRenderContext& context = computation.context;
    CEngine* engine = CEngine::instance();
    if (!engine || !context.camera || !context.device || computation.remaining < 1)
        return;
    engine->beginFrame();
    context.camera->lookAt(eye, terrain.getBlockTopPoint(target / cellsCount, target % cellsCount));
    context.camera->apply(context, false);
    clearTargetAndDepth(kClearColour);
    disableCulling();
    // The terrain's own render is used, not the one of this class, so the unfinished table cannot
    // leave out a block that hides others.
    terrain.render(context);
    restoreFaceCulling();
    // Depth now has to match what the terrain left, so a block drawn again passes only where its
    // own surface is the nearest.
    setZFuncEqual();
    std::vector<int> tested;
    const CFrustum& frustum = context.camera->getFrustum();
    for (int i = 0; i < cellsCount; ++i) {
        for (int j = 0; j < cellsCount; ++j) {
            const int index = i * cellsCount + j;
            CTerrainBlock& block = terrain.getBlock(i, j);
            const int placement = frustum.classifyBox(block.box);
            // A block cut by the edge of the view does not count, as its other part may show in
            // another view from the same eye. This is noted before the skip below, so it holds for
            // settled blocks too.
            inside[size_t(index)] = inside[size_t(index)] || placement == CFrustum::INSIDE;
            if (computation.states[size_t(index)] != UNCHECKED || placement == CFrustum::OUTSIDE)
                continue;
            block.proxyMode = 1;
            block.issue(context);
            tested.push_back(index);
        }
    }
    computation.foundInView = 0;
    VCells& record = cells[size_t(computation.source)];
    // `tested` holds each index once, and only unchecked blocks, so lowering `remaining` here
    // keeps it equal to the number of UNCHECKED states.
    for (int index : tested) {
        CTerrainBlock& block = terrain.getBlock(index / cellsCount, index % cellsCount);
        block.fetchResult(context);
        if (block.getVisiblePixels() > 0) {
            computation.states[size_t(index)] = SEEN;
            --computation.remaining;
            ++computation.foundInView;
            record[size_t(index)] = value;
        }
    }
    terrain.endRender(context);
    setZFuncLessEqual();
    engine->applyPostEffects();
    engine->beginDeviceScene();
    const auto now = std::chrono::steady_clock::now();
    // At 10 frames per second, a test ending less than 100 ms after the last shown one returns
    // without drawing the status or presenting.
    const bool show = now - lastStatusFrame >= std::chrono::duration<double>(1.0 / kStatusFramesPerSecond);
    if (show)
        drawStatus(computation, target);
    engine->endDeviceScene();
    if (!show)
        return;
    lastStatusFrame = now;
    engine->present();
}

void CPVS::drawStatus(TComputation& computation, int target)
{
    const double elapsed = stopwatch.elapsed() + accumulatedTime;
    // accumulatedTime holds finished blocks only, so the estimate is 0 until one is done. With 60
    // s spent and source 3 of 16 blocks, it is 60 / 4 * 13 = 195 s.
    const double left = accumulatedTime / double(computation.source + 1) *
                        double(cellsCount * cellsCount - computation.source);
    int y = 10;
    y += drawText(10, y, kWhite, "%s", statusLine.c_str());
    y += drawText(10, y, kWhite, "%s", discardedLine.c_str());
    y += drawText(10, y, kWhite, "Unchecked: %d ( %d )", computation.remaining, computation.foundInView);
    y += drawText(10, y, kWhite, "TargetIDX: %d ( %d / %d )", target, computation.handled, computation.remaining);
    y += drawText(10, y, kWhite, "Elapsed %s. Remaining: %s", formatDuration(elapsed).c_str(),
                  formatDuration(left).c_str());
    if (!isKeyDown(kVirtualKeySpace))
        return;
    // While space is held, the states and heights of the record are listed too. Given how blocks
    // are numbered, each printed line is one terrain column.
    const VCells& record = cells[size_t(computation.source)];
    for (int row = 0; row < cellsCount; ++row, y += 16)
        for (int i = 0; i < cellsCount; ++i) {
            const size_t index = size_t(row * cellsCount + i);
            drawText(10 + 60 * i, y, kWhite, "%d (%1.2f)", computation.states[index], record[index]);
        }
}

// Asked from sweepEyePoints when Escape is down after a test; any answer but Yes lets the
// computation go on.
bool CPVS::askAbort() const
{
    return platform::messageBox(nullptr, "Are you sure?", "Abort PVS", MB_YESNO) == IDYES;
}
