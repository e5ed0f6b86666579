#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/support/XMLParser.h"
#include "platform/Direct3DTypes.h"

// How large a texture may be and which DXT format it is compressed to.
struct TTextureLimit {
    // The largest side in pixels; -1 sets no limit.
    int size = -1;
    // 0 keeps the file's format; 1 to 5 select DXT1 to DXT5.
    int compressionLevel = 0;
};

// One texture quality level: limits by lower-case texture name or texture
// type, the compression of the textures it does not list, and the video
// memory in MB (1,000,000 bytes) it needs.
struct TQualityLevel {
    std::map<std::string, TTextureLimit> textures;
    int compressionLevel = 0;
    int minVram = 0;
};

// The table of texture quality levels read from the quality-levels file, and
// the level in use. Every texture load asks the selected level for a size
// limit (by the file's title) and a format (by the file's name with its
// extension); either falls back to the entry of the texture's type.
//
// The file's elements: "quality_level" (id, compression_level, min_vram)
// replaces the level of that id and opens it; "texture_type" and "texture"
// (name, size, compression_level) set an entry of the open level. Reading a
// file again replaces the levels it names and keeps the others and the
// selection.
class CTextureQualityLevels : public CXMLParser {
public:
    static constexpr const char* kDefaultFileName = "data/quality_levels.xml";

    CTextureQualityLevels() = default;
    CTextureQualityLevels(const CTextureQualityLevels&) = delete;
    CTextureQualityLevels& operator=(const CTextureQualityLevels&) = delete;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void readQualityLevels(const std::string& name, const CXMLAttributes& attributes);
    // Parses the file into the table (entries before the file's first level
    // are refused, whatever was read before).
    bool readQualityLevelsFile(const std::string& path);

    // Selects the requested level when the memory suffices; otherwise the
    // level with the largest non-zero memory need that fits, or the requested
    // one when none fits. An unknown id is reported and changes nothing.
    void selectQualityLevel(int requested, int64_t availableBytes);
    int getSelectedLevel() const { return selectedLevel; }
    const std::map<int, TQualityLevel>& getLevels() const { return levels; }

    // The selected level's entry for the lower-cased name, or null.
    const TTextureLimit* findLevelTexture(const std::string& name) const;
    // Shrinks both sides in proportion so that the longer fits the limit,
    // unless a side would fall below 16 pixels.
    void limitTextureSize(int& width, int& height, const std::string& fileName, const std::string& type) const;
    // D3DFMT_UNKNOWN keeps the file's format. An entry's compression applies
    // only when both sides pass isPowerOfTwo.
    D3DFORMAT getTextureFormat(int width, int height, const std::string& fileName, const std::string& type) const;

    // True when exactly one of bits 1 and up is set: bit 0 is not looked at,
    // so 1 is false while 3 and 5 are true (the test the format choice has
    // always made).
    static bool isPowerOfTwo(int value);

private:
    void openLevel(const CXMLAttributes& attributes);
    void readTextureLimit(const std::string& element, const CXMLAttributes& attributes);

    int selectedLevel = 0;
    std::map<int, TQualityLevel> levels;
    // While reading: the open level and the default compression of its entries.
    TQualityLevel* levelBeingRead = nullptr;
    int levelCompression = 0;
};
