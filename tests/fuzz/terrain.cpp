// The terrain element with its maps on arbitrary bytes. The input is the
// element's text up to the first zero byte (its "@" stands for this run's
// scratch folder), then the height, alpha, light and limits map files, each
// as a little-endian 16-bit length and its bytes. Whatever loads answers
// every query without reading outside its maps.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/Terrain/Terrain.h"
#include "engine/support/Log.h"
#include "engine/support/XMLParser.h"

namespace {

const char* const kMapNames[] = {"height.raw", "alpha.tga", "light.tga", "limits.tga"};

class CTerrainReader : public CXMLParser {
public:
    explicit CTerrainReader(CTerrain& terrain) : terrain(terrain) {}
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        terrain.startElement(name, attributes);
    }

private:
    CTerrain& terrain;
};

void checkQueries(const CTerrain& terrain)
{
    if (!terrain.isValid())
        return;
    const TPoint lo = terrain.getMin(), hi = terrain.getMax();
    const TPoint points[] = {lo, hi, TPoint(lo.x, 0, hi.z), TPoint(hi.x, 0, lo.z), TPoint(0, 0, 0),
                             TPoint((lo.x + hi.x) * 0.37f, 0, (lo.z + hi.z) * 0.61f), TPoint(hi.x * 2, 0, lo.z * 2)};
    int previous = 0;
    for (const TPoint& p : points) {
        const float h = terrain.getGroundPoint(p).y;
        if (h < 0.0f || h > hi.y * 1.0001f + 1e-3f)
            std::abort();
        const int light = terrain.getLightAt(p);
        if (light < 0 || light > 255)
            std::abort();
        terrain.getLimitsAt(p);
        terrain.hasCrossedAlarmLevel(p, previous);
        terrain.getSlopeAlong(p, 0.7f);
        TPoint hit;
        terrain.intersectRay(p + TPoint(0, hi.y + 10.0f, 0), TPoint(0.3f, -1.0f, 0.2f), hit);
    }
    TPoint corners[4];
    terrain.getCellCorners(0, 0, corners);
    terrain.getCellCorners(terrain.getNumSamples() - 2, terrain.getNumSamples() - 2, corners);
    for (int i = 0; i < terrain.getNumCells(); ++i)
        terrain.getBlockTopPoint(i, terrain.getNumCells() - 1 - i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    // The terrain reads maps only from inside the working folder: the run
    // works in a scratch folder of its own, so it leaves nothing behind in
    // the folder it was started from.
    static const std::string folder = [] {
        char scratch[] = "/tmp/velmora_fuzz_terrain_XXXXXX";
        if (mkdtemp(scratch))
            std::filesystem::current_path(scratch);
        return std::string("maps");
    }();
    std::filesystem::create_directories(folder);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = std::min(input.find('\0'), input.size());
    std::string element = input.substr(0, end);
    for (size_t at = element.find('@'); at != std::string::npos; at = element.find('@', at + folder.size()))
        element.replace(at, 1, folder);
    size_t offset = end + 1;
    for (const char* name : kMapNames) {
        std::string bytes;
        if (offset + 2 <= size) {
            const size_t length = std::min<size_t>(size_t(data[offset]) | size_t(data[offset + 1]) << 8, size - offset - 2);
            bytes.assign(reinterpret_cast<const char*>(data) + offset + 2, length);
            offset += 2 + length;
        }
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    CTerrain terrain;
    CTerrainReader reader(terrain);
    std::istringstream stream(element);
    reader.parse(stream);
    checkQueries(terrain);
    return 0;
}
