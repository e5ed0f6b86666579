/*
 * Builds a table of texture quality levels from XML, picks one by available video memory, and
 * answers for each texture how large it may be and which format it gets. Parsing carries state: a
 * quality_level element opens a level, and the texture entries that follow go into it until the
 * next one. Selecting stores only an id, which each query looks up again, so a level that is read
 * anew counts from the next query on.
 */
#include "engine/render/QualityLevels.h"

#include <algorithm>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

constexpr int kBytesPerMB = 1000000;
// Sides below this are not worth shrinking to: such a texture keeps its size.
constexpr int kSmallestLimitedSide = 16;

// Indexed by compression level.
constexpr D3DFORMAT kCompressionFormats[] = {D3DFMT_UNKNOWN, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
// Must stay the last index of kCompressionFormats: the range check and the clamp both rely on it
// to keep lookups inside the array.
constexpr int kHighestCompression = 5;

bool isCompressionLevel(int level)
{
    return level >= 0 && level <= kHighestCompression;
}

} // namespace

void CTextureQualityLevels::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    readQualityLevels(name, attributes);
}

void CTextureQualityLevels::readQualityLevels(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "quality_levels")
        levelBeingRead = nullptr;
    else if (name == "quality_level")
        openLevel(attributes);
    else if (name == "texture_type" || name == "texture")
        readTextureLimit(name, attributes);
}

void CTextureQualityLevels::openLevel(const CXMLAttributes& attributes)
{
    const int id = attributes.getInt("id", -1);
    TQualityLevel level;
    level.compressionLevel = attributes.getInt("compression_level", 0);
    level.minVram = attributes.getInt("min_vram", 0);
    // Its entries clamp the value; the level's own default is only used
    // within range.
    if (!isCompressionLevel(level.compressionLevel))
        logWarning("CTextureQualityLevels: quality level %d has compression_level %d, outside 0..5: the textures it does not list "
                   "keep their file's format, %s",
                   id, level.compressionLevel, describePosition().c_str());
    // Replaces the whole level, including texture entries from an earlier read. Levels without an
    // id share the key -1, so the last of them remains.
    levels[id] = level;
    // A std::map does not move its elements when others are inserted, so this pointer stays valid
    // while more levels are read.
    levelBeingRead = &levels[id];
    // Kept unclamped; readTextureLimit clamps it for each entry. With a level value of 9, an entry
    // without its own compression_level gets 5.
    levelCompression = level.compressionLevel;
}

void CTextureQualityLevels::readTextureLimit(const std::string& element, const CXMLAttributes& attributes)
{
    // Keys are stored in lower case because findLevelTexture lowers the name it looks for.
    const std::string name = toLower(attributes.getString("name", ""));
    if (!levelBeingRead) {
        logWarning("CTextureQualityLevels: %s '%s' comes before any quality_level and is ignored, %s", element.c_str(), name.c_str(),
                   describePosition().c_str());
        return;
    }
    TTextureLimit limit;
    limit.size = attributes.getInt("size", -1);
    limit.compressionLevel = std::clamp(attributes.getInt("compression_level", levelCompression), 0, kHighestCompression);
    levelBeingRead->textures[name] = limit;
}

bool CTextureQualityLevels::readQualityLevelsFile(const std::string& path)
{
    levelBeingRead = nullptr;
    const bool parsed = parseFile(resolvePath(path));
    // Cleared whether or not parsing succeeded, so no pointer into `levels` outlives the read.
    levelBeingRead = nullptr;
    return parsed;
}

void CTextureQualityLevels::selectQualityLevel(int requested, int64_t availableBytes)
{
    const auto found = levels.find(requested);
    if (found == levels.end()) {
        logWarning("The quality level '%d' doesn't exists", requested);
        return;
    }
    // The division drops the fraction: 255,900,000 bytes count as 255 MB and do not satisfy a need
    // of 256.
    const int64_t megabytes = availableBytes / kBytesPerMB;
    if (megabytes >= found->second.minVram) {
        selectedLevel = requested;
        return;
    }
    // Starting from 0 with a strict comparison passes over levels that need 0 MB, and the lowest
    // id wins a tie. With 100 MB and needs of 0, 64, 96 and 128, a request for the last one
    // selects the level needing 96.
    int best = 0, choice = requested;
    for (const auto& [id, level] : levels)
        if (level.minVram > best && level.minVram <= megabytes) {
            best = level.minVram;
            choice = id;
        }
    selectedLevel = choice;
}

const TTextureLimit* CTextureQualityLevels::findLevelTexture(const std::string& name) const
{
    const auto level = levels.find(selectedLevel);
    if (level == levels.end())
        return nullptr;
    // The returned pointer refers into the table and holds only until that level is read again.
    const auto entry = level->second.textures.find(toLower(name));
    return entry == level->second.textures.end() ? nullptr : &entry->second;
}

void CTextureQualityLevels::limitTextureSize(int& width, int& height, const std::string& fileName, const std::string& type) const
{
    // The file's own entry wins as a whole: even if its size is -1, the type's entry is not
    // consulted.
    const TTextureLimit* limit = findLevelTexture(getFileTitle(fileName));
    if (!limit)
        limit = findLevelTexture(type);
    if (!limit)
        return;
    const int largest = std::max(width, height);
    if (limit->size == -1 || largest < limit->size || largest <= 0)
        return;
    // A 1024x256 texture with limit 512 gets factor 0.5 and becomes 512x128. At 1024x16 the result
    // would be 512x8, so both sides stay unchanged.
    const float factor = float(limit->size) / float(largest);
    const int scaledWidth = int(float(width) * factor), scaledHeight = int(float(height) * factor);
    if (scaledWidth >= kSmallestLimitedSide && scaledHeight >= kSmallestLimitedSide) {
        width = scaledWidth;
        height = scaledHeight;
    }
}

D3DFORMAT CTextureQualityLevels::getTextureFormat(int width, int height, const std::string& fileName, const std::string& type) const
{
    const TTextureLimit* limit = findLevelTexture(getFileName(fileName));
    if (!limit)
        limit = findLevelTexture(type);
    // An entry settles the format: when a side fails the test, the level's default is not tried.
    if (limit)
        return isPowerOfTwo(width) && isPowerOfTwo(height) ? kCompressionFormats[limit->compressionLevel] : D3DFMT_UNKNOWN;
    // Without a selected level, or with a level compression out of range,
    // nothing is compressed.
    const auto level = levels.find(selectedLevel);
    if (level == levels.end() || !isCompressionLevel(level->second.compressionLevel))
        return D3DFMT_UNKNOWN;
    return kCompressionFormats[level->second.compressionLevel];
}

bool CTextureQualityLevels::isPowerOfTwo(int value)
{
    int bitsSet = 0;
    // Zero and negative values never enter the loop and give false. 64 sets only bit 6 and gives
    // true; 6 sets bits 1 and 2 and gives false.
    for (int bit = 1; bit < 31 && (int64_t(1) << bit) <= value; ++bit)
        if (value & (1 << bit))
            ++bitsSet;
    return bitsSet == 1;
}
