// Feeds arbitrary bytes as a character's texture_effects.xml to the reader
// that tags the faces of a small mesh (two triangles, two declared effects).
#include <sstream>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "models/skinned/TextureEffects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    const std::vector<TPoint> positions = {TPoint(0, 0, 0), TPoint(1, 0, 0), TPoint(0, 1, 0), TPoint(1, 1, 0)};
    const std::vector<CTextureEffectsReader::TFace> faces = {{0, 1, 2}, {2, 1, 3}};
    std::vector<TTextureEffectDef> effects(2);
    effects[0].frames = {0, 1};
    effects[1].frames = {2};
    std::vector<CTextureEffectsReader::TEffectSizes> sizes(positions.size(), CTextureEffectsReader::TEffectSizes{});
    CTextureEffectsReader reader(positions, faces, effects, sizes);
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    reader.parse(document, "texture_effects.xml");
    return 0;
}
