// The device states a static mesh core sets around its drawing: where its
// lightmap comes from (its own by index, or a caller's override blended by
// the override's alpha), and the alpha-only colour writes of the
// black-and-white effect.

#include <string>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/test_fonts_screen.h"
#include "platform/Direct3DDevice9.h"

namespace {

// Loads real meshes on a live test device and reads the device's own states back, so the checks
// rest on what reached the device and not on what the core reports. The fixture prepares the
// device pointer and a loaded override texture; each test then loads its cores, calls beginRender,
// reads the states, and calls endRender to see them put back. Device state outlives a single draw,
// so a test must set the starting state it relies on.
const char kLitMesh[] = "data/staticmeshes/village/house.imesh";
const char kUnlitMesh[] = "data/staticmeshes/common/rock.imesh";

class MeshRenderStatesTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // The device belongs to the context that the base SetUp prepares. A fatal failure there
        // returns from that function alone, hence the check before this line.
        device = context->device;
        std::string name = "lightmap override";
        override = CEngine::instance()->getTextures()->addTexture(name, "data/textures/shadow.tga", false);
        ASSERT_NE(override, nullptr);
        ASSERT_TRUE(CEngine::instance()->getTextures()->loadTexture(override));
    }

    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
    {
        DWORD value = 0;
        device->GetTextureStageState(stage, type, value);
        return value;
    }
    DWORD renderState(D3DRENDERSTATETYPE type) const
    {
        DWORD value = 0;
        device->GetRenderState(type, value);
        return value;
    }
    platform::Direct3DTexture9* stageTexture(DWORD stage) const
    {
        platform::Direct3DTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        return texture;
    }

    platform::Direct3DDevice9* device = nullptr;
    CTexture* override = nullptr;
};

TEST_F(MeshRenderStatesTest, TheLightmapComesFromTheIndexOrFromTheOverride)
{
    StaticMesh lit, unlit;
    ASSERT_TRUE(lit.load(kLitMesh, *context));
    ASSERT_TRUE(unlit.load(kUnlitMesh, *context));
    ASSERT_TRUE(lit.hasLightmap(0));
    ASSERT_FALSE(unlit.hasLightmap(0));
    const std::vector<CTexture*> litTextures = lit.getTextures();
    // Lightmaps are the last entries of the texture list, so lightmap 0 sits at size minus
    // lightmap count: with 5 textures and 2 lightmaps it is entry 3.
    CTexture* ownLightmap = litTextures[litTextures.size() - size_t(lit.getLightmapCount())];
    ASSERT_NE(ownLightmap->getD3DTexture(), nullptr);
    ASSERT_NE(override->getD3DTexture(), nullptr);
    const struct {
        const char* name;
        StaticMesh* core;
        bool withOverride;
        platform::Direct3DTexture9* lightmap;
        DWORD blend;
    } cases[] = {
        {"own lightmap", &lit, false, ownLightmap->getD3DTexture(), D3DTOP_MODULATE},
        {"override", &lit, true, override->getD3DTexture(), D3DTOP_BLENDTEXTUREALPHA},
        {"override on a core without lightmap 0", &unlit, true, nullptr, D3DTOP_DISABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage 1 is cleared before each case. Otherwise the texture and blend of the previous
        // case could remain, and the last case, which expects no texture and a disabled stage,
        // would depend on the order of the table.
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        c.core->beginRender(*context, 0xFFFFFFFF, c.withOverride ? override : nullptr, 0);
        EXPECT_EQ(stageTexture(1), c.lightmap);
        EXPECT_EQ(stageState(1, D3DTSS_COLOROP), c.blend);
        EXPECT_EQ(stageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        c.core->endRender(*context);
        EXPECT_EQ(stageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    }
}

TEST_F(MeshRenderStatesTest, BlackAndWhiteMeshesWriteAlphaOnly)
{
    StaticMesh mesh;
    ASSERT_TRUE(mesh.load(kUnlitMesh, *context));
    mesh.setEffect("BlackAndWhite");
    ASSERT_TRUE(mesh.isBlackAndWhite());
    mesh.use_alpha_blend = true;
    mesh.beginRender(*context, 0xFFFFFFFF, nullptr, 0);
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), DWORD(D3DCOLORWRITEENABLE_ALPHA));
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    mesh.endRender(*context);
    // After drawing, red, green and blue are written again but alpha is not: the mask is 1 + 2 + 4
    // = 7, without the 8 for alpha.
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE),
              DWORD(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE));
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

} // namespace
