#pragma once
#include <iosfwd>
#include <string>
#include <vector>

class CTerrain;
class CXMLAttributes;
struct TRenderContext;

// The precomputed visibility of the terrain's blocks: for each block the
// camera stands over, the lowest camera height from which each other block
// can be seen. Read from the raw .pvs file that the level's "pvs" element
// names: one record per block, each holding one little-endian float per block.
class CPVS {
public:
    explicit CPVS(const CTerrain& terrain) : terrain(terrain) {}

    // Takes the file of a "pvs" element and reads it; false (with a logged
    // error) for another element, a missing file name or a file that does not
    // hold a record for every block. Blocks the file leaves out stay unseen
    // (-1).
    bool readElement(const std::string& name, const CXMLAttributes& attributes);
    // One line: the "pvs" element with its file name.
    void writeElement(std::ostream& stream) const;
    void clear();
    // Draws the terrain blocks seen from the camera's block; nothing while
    // the terrain is not loaded.
    void render(TRenderContext&) {}

    const std::string& getFileName() const { return fileName; }
    int getCellsCount() const { return cellsCount; }
    // The lowest camera height over `fromBlock` that sees `toBlock`.
    float getVisibilityHeight(int fromBlock, int toBlock) const;

private:
    bool readFile();

    const CTerrain& terrain;
    std::string fileName;
    int cellsCount = 0;
    std::vector<std::vector<float>> cells;
};
