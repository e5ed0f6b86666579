#include "engine/Terrain/Pvs.h"

#include <cstring>
#include <fstream>
#include <ostream>

#include "engine/Terrain/Terrain.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

float readFloatLE(const uint8_t* bytes)
{
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool CPVS::readElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name != "pvs") {
        logWarning("PVS: element '%s' is not a pvs element", name.c_str());
        return false;
    }
    const std::string file = attributes.getString("filename", "");
    if (file.empty()) {
        logWarning("PVS: the pvs element names no file");
        return false;
    }
    fileName = file;
    cellsCount = terrain.getNumCells();
    const size_t blocks = size_t(cellsCount) * size_t(cellsCount);
    cells.assign(blocks, std::vector<float>(blocks, -1.0f));
    return readFile();
}

bool CPVS::readFile()
{
    const size_t blocks = cells.size();
    std::ifstream stream(resolvePath(fileName), std::ios::binary);
    if (!stream) {
        logWarning("PVS: can't open '%s'", fileName.c_str());
        return false;
    }
    std::vector<uint8_t> record(blocks * 4);
    for (std::vector<float>& heights : cells) {
        if (!stream.read(reinterpret_cast<char*>(record.data()), std::streamsize(record.size()))) {
            logWarning("PVS: '%s' is shorter than %zu records of %zu values", fileName.c_str(), blocks, blocks);
            return false;
        }
        for (size_t i = 0; i < blocks; ++i)
            heights[i] = readFloatLE(record.data() + i * 4);
    }
    return true;
}

void CPVS::writeElement(std::ostream& stream) const
{
    stream << "<pvs filename=\"" << fileName << "\"/>\n";
}

void CPVS::clear()
{
    cells.clear();
}

float CPVS::getVisibilityHeight(int fromBlock, int toBlock) const
{
    if (fromBlock < 0 || toBlock < 0 || size_t(fromBlock) >= cells.size() || size_t(toBlock) >= cells.size())
        return -1.0f;
    return cells[size_t(fromBlock)][size_t(toBlock)];
}
