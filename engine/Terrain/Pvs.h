#pragma once
#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/Timer.h"

class CTerrain;
class CXMLAttributes;
struct TRenderContext;

// The precomputed visibility of the terrain's blocks: for each block the
// camera stands over, the lowest camera height from which each other block
// can be seen (-1 while not computed). Read from the raw .pvs file that the
// level's "pvs" element names: one record per block (index column x
// cellsCount + row), each holding one little-endian float per block.
//
// The level editor computes it by drawing the terrain from eye points over
// each block and counting the visible pixels of every other block with
// occlusion queries.
class CPVS {
public:
    using VCells = std::vector<float>;

    explicit CPVS(CTerrain& terrain) : terrain(terrain) {}

    // Takes the file of a "pvs" element and reads it. A missing file name, a
    // file of the wrong size or a short read are reported and leave every
    // value at -1, so every block is drawn.
    void readElement(const std::string& name, const CXMLAttributes& attributes);
    // One line: the "pvs" element with its file name.
    void writeElement(std::ostream& stream) const;
    // False (reported) when the file is missing, of the wrong size or short;
    // the values are then all -1.
    bool readFile();
    // False (reported) when the file could not be written whole.
    bool writeFile() const;
    void clear();
    // Draws the blocks that the camera's block sees at the camera's height;
    // a camera beyond the table's blocks draws every block.
    void render(TRenderContext& context);

    // The value from the block under `from` to the block under `to`; -1 when
    // either block lies outside the table.
    float getValue(const TPoint& from, const TPoint& to) const;
    // Requests for blocks outside the table are ignored.
    void resetPair(const TPoint& from, const TPoint& to);
    void resetBlock(const TPoint& point);
    // The editor's computation through the context's camera (none: reported,
    // nothing computed); true when the user aborted.
    bool computeAll(TRenderContext& context);
    bool computeBlock(TRenderContext& context, int column, int row);
    // The records first..last (record indices) only, so that several
    // processes can share the work.
    bool computeRange(TRenderContext& context, int first, int last);

    const std::string& getFileName() const { return fileName; }
    void setFileName(const std::string& name) { fileName = name; }
    int getCellsCount() const { return cellsCount; }
    // Sizes the table for the terrain's blocks, every value -1.
    void resetTable();
    const std::vector<VCells>& getCells() const { return cells; }
    VCells& getRecord(int index) { return cells[size_t(index)]; }
    double getAccumulatedTime() const { return accumulatedTime; }

private:
    enum EState { UNCHECKED = 0, SEEN = 1, DISCARDED = 2, KNOWN = 3 };

    struct TComputation {
        TRenderContext& context;
        std::vector<int> states;
        int remaining = 0;
        int source = 0;
        int column = 0;
        int row = 0;
        int handled = 0;
        int foundInView = 0;
        bool aborted = false;
    };

    // Record index of the block under a point; -1 outside the table.
    int recordIndexOf(const TPoint& point) const;
    bool sweepEyePoints(TComputation& computation, const char* stepName, const std::vector<TPoint>& points,
                        int slices);
    std::vector<TPoint> filterEyePoints(const std::vector<TPoint>& points, int count) const;
    // Marks in `inside` the blocks that lay wholly inside the view.
    void testFromEye(TComputation& computation, const TPoint& eye, int target, float value, std::vector<bool>& inside);
    void drawStatus(TComputation& computation, int target);
    bool askAbort() const;
    // The computation looks through the context's camera; reported when there is none.
    bool hasCamera(const TRenderContext& context) const;
    void countRemaining(TComputation& computation) const;

    CTerrain& terrain;
    std::string fileName;
    int cellsCount = 0;
    std::vector<VCells> cells;
    double accumulatedTime = 0.0;
    CTimer stopwatch;
    std::string statusLine;
    std::string discardedLine;
    std::chrono::steady_clock::time_point lastStatusFrame;
};

// "hh:mm:ss" of a duration in seconds.
std::string formatDuration(double seconds);
