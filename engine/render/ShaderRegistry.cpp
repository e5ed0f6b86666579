#include "engine/render/ShaderRegistry.h"

#include "engine/render/ShaderManager.h"

namespace {

using Kind = TShaderRegistryEntry::Kind;

// Skinned vertices: position with three blend weights, specular colour (the
// bone indices), two coordinate sets.
constexpr DWORD kSkinFVF = 0x28A;
// Position, diffuse colour, two coordinate sets.
constexpr DWORD kMeshFVF = 0x242;
// A batch slot's corner: position, one blend weight, one coordinate set.
constexpr DWORD kBillboardFVF = 0x106;
// Position, two coordinate sets, the second of one float.
constexpr DWORD kTreeBillboardFVF = 0xC0202;
// Position, three coordinate sets, the third of one float.
constexpr DWORD kWeaponFVF = 0x300302;
// Terrain blocks: position with one weight, diffuse colour, three coordinate sets.
constexpr DWORD kTerrainFVF = 0x346;
// Normals in a second stream.
constexpr DWORD kNormalFVF = 0x10;

} // namespace

const std::vector<TShaderRegistryEntry>& getEngineShaderRegistry()
{
    static const std::vector<TShaderRegistryEntry> registry = {
        {"tween.vsh", "SkinModel", Kind::Vertex, {kSkinFVF}},
        {"tween_batched.vsh", "SkinModelBatched", Kind::Vertex, {kSkinFVF}},
        {"tween_batched_textures.hlsl", "SkinModelBatchedTextures", Kind::Pixel, {}},
        {"grasspatch.vsh", "GrassPatch", Kind::Vertex, {kMeshFVF}},
        {"terrain.vsh", "Terrain", Kind::Vertex, {kTerrainFVF}},
        {"terrain.hlsl", "Terrain", Kind::Pixel, {}},
        {"billboardsRotating.vsh", "BillboardsRotating", Kind::Vertex, {kBillboardFVF}},
        {"billboards3D.vsh", "Billboards3D", Kind::Vertex, {kBillboardFVF}},
        {"billboardsTrees.vsh", "BillboardsTrees", Kind::Vertex, {kTreeBillboardFVF}},
        {"billboards3DFadingOut.vsh", "Billboards3DFadingOut", Kind::Vertex, {kBillboardFVF}},
        {"weapons.vsh", "Weapons", Kind::Vertex, {kWeaponFVF}},
        {"VS_DistortionUnit.vsh", "DistortionUnit", Kind::Vertex, {kSkinFVF}},
        {"PS_DistortionUnit.hlsl", "DistortionUnit", Kind::Pixel, {}},
        {"VS_Distortion.hlsl", "Distortion", Kind::Vertex, {kMeshFVF, kNormalFVF}},
        {"PS_Distortion.hlsl", "Distortion", Kind::Pixel, {}},
        {"VS_DistortionFresnel.hlsl", "DistortionFresnel", Kind::Vertex, {kMeshFVF, kNormalFVF}},
        {"PS_DistortionFresnel.hlsl", "DistortionFresnel", Kind::Pixel, {}},
        {"HoldingUnit.hlsl", "HoldingUnit", Kind::Pixel, {}},
        {"HoldUnit.hlsl", "HoldUnit", Kind::Pixel, {}},
        {"CarbonizingUnit.hlsl", "CarbonizingUnit", Kind::Pixel, {}},
        {"HoldingUnitIlluminated.hlsl", "HoldingUnitIlluminated", Kind::Pixel, {}},
        {"BlackAndWhite.hlsl", "BlackAndWhite", Kind::Pixel, {}},
        {"billboardsRotatingDistorsion.vsh", "BillboardsRotatingDistorsion", Kind::Vertex, {kBillboardFVF}},
        {"billboardsRotatingDistorsion.hlsl", "BillboardsRotatingDistorsion", Kind::Pixel, {}},
        {"VS_DistortionShield.hlsl", "DistortionShield", Kind::Vertex, {kMeshFVF, kNormalFVF}},
        {"PS_DistortionShield.hlsl", "DistortionShield", Kind::Pixel, {}},
        {"VS_DistortionICE.hlsl", "DistortionICE", Kind::Vertex, {kMeshFVF, kNormalFVF}},
        {"PS_DistortionICE.hlsl", "DistortionICE", Kind::Pixel, {}},
    };
    return registry;
}

int registerEngineShaders(CShaderManager& shaders)
{
    int built = 0;
    for (const TShaderRegistryEntry& entry : getEngineShaderRegistry()) {
        const bool ok = entry.kind == Kind::Pixel ? shaders.loadPixelShader(entry.name, entry.file)
                                                  : shaders.loadVertexShader(entry.name, entry.streamFVFs, entry.file);
        built += ok;
    }
    return built;
}
