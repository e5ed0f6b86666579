/*
 * Checks the textures of the Direct3D 9 layer, mostly by drawing them and comparing pixels read
 * back from the screen. The fixture puts stage 0 into a state where the texture alone gives the
 * pixel, so a test uploads known texels through a lock, binds the texture, clears, draws and looks
 * at a few positions. Level sizes, memory counts and refused calls are compared by value instead.
 * Objects are reference counted: a test that runs to its end unbinds the textures it bound and
 * releases what it created or fetched.
 */
#include <cstring>

#include "test_device_fixture.h"

#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"

namespace {

constexpr D3DCOLOR kDeviceTexturesRed = 0xFFFF0000, kDeviceTexturesGreen = 0xFF00FF00, kDeviceTexturesBlue = 0xFF0000FF, kDeviceTexturesBlack = 0xFF000000, kDeviceTexturesWhite = 0xFFFFFFFF;

class TextureTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here; otherwise the next step would use a device that may not exist.
        if (HasFatalFailure())
            return;
        useTextureStage(D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    }

    // Gives colour and alpha of stage 0 the same operation, with the texture as first argument.
    // `arg2` matters only to operations that read it: D3DTOP_SELECTARG1 yields the texel whatever
    // is passed, and D3DTOP_SELECTARG2 ignores the texture.
    void useTextureStage(DWORD op, DWORD arg2)
    {
        for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP})
            device->SetTextureStageState(0, type, op);
        for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
            device->SetTextureStageState(0, type, D3DTA_TEXTURE);
        for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
            device->SetTextureStageState(0, type, arg2);
    }

    // Fills level 0 with copies of `texel` (one pixel's bytes, or one block).
    platform::Direct3DTexture9* makeFilledTexture(D3DFORMAT format, UINT size, const std::vector<uint8_t>& texel)
    {
        platform::Direct3DTexture9* texture = nullptr;
        // gtest's ASSERT macros need a void function, so failures are recorded with EXPECT here
        // and a null return tells the caller to stop. On success the caller holds the reference
        // and must release it.
        EXPECT_EQ(device->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &texture), S_OK);
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
        // A compressed level stores one row of 4 x 4 blocks for every four pixel rows, rounded up:
        // size 8 gives (8 + 3) / 4 = 2 rows. Looping over 8 rows there would write past the
        // level's memory.
        const UINT rows = texture->formatInfo().isCompressed() ? (size + 3) / 4 : size;
        // Rows start Pitch bytes apart, which may be more than the texels need, so offsets are
        // counted within a row. The inner loop stops before a texel that would not fit whole.
        // `texel` must not be empty, because the offset advances by its size.
        for (UINT row = 0; row < rows; ++row)
            for (UINT offset = 0; offset + texel.size() <= UINT(locked.Pitch); offset += UINT(texel.size()))
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * UINT(locked.Pitch) + offset, texel.data(), texel.size());
        EXPECT_EQ(texture->UnlockRect(0), S_OK);
        return texture;
    }
};

// Puts the low byte first, the order texels have in memory: 0xF81F with 2 bytes becomes 1F F8.
// `bytes` must stay within 8, the width of `value`.
std::vector<uint8_t> littleEndian(uint64_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

// A DXT colour block whose every texel is colour 0 (565 red): colour 0 and 1,
// then sixteen 2-bit indices of 0.
const std::vector<uint8_t> kRedColourBlock = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};

// Used to put the 8-byte alpha block in front of the colour block, the order inside a 16-byte DXT2
// to DXT5 block. `a` is a copy, so the caller's vector stays unchanged.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TextureTest, EveryFormatSamplesBackAsItsColour)
{
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::vector<uint8_t> texel;
        uint32_t expected;
    };
    // Channels a format lacks get fixed values: X8R8G8B8 and L8 read alpha FF, and A8 reads black.
    // Narrow channels are scaled to 8 bits: A4R4G4B4 0x80F0 holds alpha 8 and green F, and 8 / 15
    // of 255 is 0x88. The DXT5 alpha indices of 0 pick the first alpha, 200, which is 0xC8.
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, littleEndian(0x80336699, 4), 0x80336699},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, littleEndian(0x00336699, 4), 0xFF336699},
        {"R5G6B5", D3DFMT_R5G6B5, littleEndian(0xF81F, 2), 0xFFFF00FF},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, littleEndian(0x83E0, 2), 0xFF00FF00},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, littleEndian(0x80F0, 2), 0x8800FF00},
        {"L8", D3DFMT_L8, {0x80}, 0xFF808080},
        {"A8", D3DFMT_A8, {0x80}, 0x80000000},
        // DXT1: the colour block; DXT3: explicit 4-bit alphas of 8 (0x88);
        // DXT5: alpha 0 = 200, alpha 1 = 100, all indices 0.
        {"DXT1", D3DFMT_DXT1, kRedColourBlock, 0xFFFF0000},
        {"DXT2", D3DFMT_DXT2, concat(std::vector<uint8_t>(8, 0x88), kRedColourBlock), 0x88FF0000},
        {"DXT3", D3DFMT_DXT3, concat(std::vector<uint8_t>(8, 0x88), kRedColourBlock), 0x88FF0000},
        {"DXT4", D3DFMT_DXT4, concat({200, 100, 0, 0, 0, 0, 0, 0}, kRedColourBlock), 0xC8FF0000},
        {"DXT5", D3DFMT_DXT5, concat({200, 100, 0, 0, 0, 0, 0, 0}, kRedColourBlock), 0xC8FF0000},
    };
    for (const Case& c : cases) {
        // A side of 8 suits both kinds of format: 8 x 8 pixels, or 2 x 2 compressed blocks.
        platform::Direct3DTexture9* texture = makeFilledTexture(c.format, 8, c.texel);
        ASSERT_NE(texture, nullptr) << c.name;
        clear(kDeviceTexturesBlack);
        device->SetTexture(0, texture);
        drawFullScreen(kDeviceTexturesWhite);
        EXPECT_TRUE(near(pixelAt(20, 20), c.expected, 1)) << c.name << ": " << std::hex << pixelAt(20, 20);
        // Unbound first, so that stage 0 no longer refers to the texture when the test gives up
        // its reference.
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(TextureTest, ModulateMultipliesTextureAndDiffuse)
{
    platform::Direct3DTexture9* texture = makeFilledTexture(D3DFMT_A8R8G8B8, 4, littleEndian(0xFF80FF40, 4));
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    struct Case {
        const char* name;
        DWORD op, arg2;
        D3DCOLOR diffuse, factor;
        uint32_t expected;
    };
    // The texel is red 80, green FF, blue 40. Modulate scales by the second argument: 0x80 x 0x80
    // / 0xFF is about 0x40. The 2x form doubles that, so red returns to 80 while green would pass
    // FF and is clamped. Add gives 0x80 + 0x40 = 0xC0 for red. With the texture factor the white
    // diffuse plays no part, and only the factor's blue lets the texel's 40 through.
    const Case cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_DIFFUSE, 0xFF80FF00, 0, 0xFF40FF00},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_DIFFUSE, 0xFF808080, 0, 0xFF80FF40},
        {"add", D3DTOP_ADD, D3DTA_DIFFUSE, 0xFF400000, 0, 0xFFC0FF40},
        {"texture factor", D3DTOP_MODULATE, D3DTA_TFACTOR, kDeviceTexturesWhite, 0xFF0000FF, 0xFF000040},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_DIFFUSE, 0xFF123456, 0, 0xFF123456},
    };
    for (const Case& c : cases) {
        useTextureStage(c.op, c.arg2);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        clear(kDeviceTexturesBlack);
        drawFullScreen(c.diffuse);
        EXPECT_TRUE(near(pixelAt(8, 8), c.expected)) << c.name << ": " << std::hex << pixelAt(8, 8);
    }
    // A second stage works on the first one's result.
    useTextureStage(D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    // D3DTA_CURRENT is the output of stage 0, here the plain texel. Multiplying it by the 0x80
    // grey halves each colour channel: 80, FF, 40 become about 40, 80, 20. Had stage 1 been
    // skipped, the texel itself would appear.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    clear(kDeviceTexturesBlack);
    drawFullScreen(0xFF808080);
    EXPECT_TRUE(near(pixelAt(8, 8), 0xFF408020)) << std::hex << pixelAt(8, 8);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureTest, TexturesKeepTheirRowsAndAddressing)
{
    // 2 x 2: red, green on top; blue, white below.
    platform::Direct3DTexture9* texture = nullptr;
    // Two texels a side make mistakes visible: with four different colours, a swapped row, a
    // swapped column or a wrong pitch changes at least one sampled pixel.
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
    const uint32_t texels[2][2] = {{kDeviceTexturesRed, kDeviceTexturesGreen}, {kDeviceTexturesBlue, kDeviceTexturesWhite}};
    // Copied row by row because the pitch may exceed the 8 bytes that two texels take.
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, texels[row], 8);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    clear(kDeviceTexturesBlack);
    drawFullScreen(kDeviceTexturesWhite);
    // Stretched over the 64 x 48 screen, each texel covers 32 x 24 pixels, so these four positions
    // lie well inside one quarter each.
    EXPECT_EQ(pixelAt(5, 5), kDeviceTexturesRed);
    EXPECT_EQ(pixelAt(60, 5), kDeviceTexturesGreen);
    EXPECT_EQ(pixelAt(5, 40), kDeviceTexturesBlue);
    EXPECT_EQ(pixelAt(60, 40), kDeviceTexturesWhite);
    // Coordinates 0..2 wrap by default and clamp when asked.
    const ScreenVertex quad[4] = {{0, 0, 0, 1, kDeviceTexturesWhite, 0, 0}, {64, 0, 0, 1, kDeviceTexturesWhite, 2, 0}, {0, 48, 0, 1, kDeviceTexturesWhite, 0, 2},
                                  {64, 48, 0, 1, kDeviceTexturesWhite, 2, 2}};
    // This quad is drawn directly because it needs texture coordinates up to 2; its vertex format
    // must be set before the draw.
    device->SetFVF(kScreenFVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    // Pixel 40 of 64 has u = 40 / 32 = 1.25. Wrapping leaves 0.25, the left column, which is red.
    // v stays near 0.2, in the top row.
    EXPECT_EQ(pixelAt(40, 5), kDeviceTexturesRed);
    // With clamping, u = 1.25 is held at the right edge, so the same pixel turns green. v is below
    // 1 there, so the V mode, left as it was, has no effect on it.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    EXPECT_EQ(pixelAt(40, 5), kDeviceTexturesGreen);
    // A partial lock reads what is there and changes only its rectangle.
    const RECT corner{1, 1, 2, 2};
    // Right and bottom of the rectangle are exclusive, so this locks the single texel (1, 1), and
    // pBits points at that texel rather than at the start of the level.
    ASSERT_EQ(texture->LockRect(0, locked, &corner, 0), S_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), kDeviceTexturesWhite);
    *static_cast<uint32_t*>(locked.pBits) = kDeviceTexturesBlack;
    // A level that is already locked refuses a second lock. The unlock that follows ends the first
    // one.
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->UnlockRect(0);
    // Locking the whole level again shows that the write landed in place: the first texel is still
    // red, and the one a row (Pitch) and a texel (4 bytes) further on is now black.
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], kDeviceTexturesRed);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 4), kDeviceTexturesBlack);
    texture->UnlockRect(0);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureTest, LevelsAndMemoryAreCountedAsDirect3DSizesThem)
{
    // Only differences from this starting value are compared, so textures the device may already
    // count do not disturb the test.
    const UINT64 before = device->textureBytes();
    platform::Direct3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain. The longer side halves from 256 down to 1, which
    // makes 9 levels.
    ASSERT_EQ(device->CreateTexture(256, 128, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 9u);
    // DXT1 takes 8 bytes per 4 x 4 block. Level 0 has 64 x 32 blocks, 16384 bytes, and each
    // halving of both sides quarters that until level 5 (8 x 4) has 2 blocks. The last three
    // levels, 4 x 2 and smaller, still need one whole block, hence 8 three times. The sum is
    // 21864.
    const UINT expected[] = {16384, 4096, 1024, 256, 64, 16, 8, 8, 8};
    UINT64 total = 0;
    for (UINT level = 0; level < 9; ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(level, desc), S_OK);
        EXPECT_EQ(formatLevelBytes(texture->formatInfo(), desc.Width, desc.Height), expected[level]) << level;
        total += expected[level];
    }
    EXPECT_EQ(device->textureBytes() - before, total);
    // The device reports a budget of 512 MiB less the bytes its textures take.
    EXPECT_EQ(device->GetAvailableTextureMem(), UINT(512ull * 1024 * 1024 - device->textureBytes()));
    D3DSURFACE_DESC desc;
    // Levels run from 0 to 8, so 9 is the first index out of range.
    EXPECT_EQ(texture->GetLevelDesc(9, desc), D3DERR_INVALIDCALL);
    texture->Release();
    EXPECT_EQ(device->textureBytes(), before);

    // Automatic mipmaps report one level; bad requests are refused.
    ASSERT_EQ(device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
    // Release does not clear the caller's pointer. Resetting it lets the last check show that none
    // of the refused calls handed out a texture.
    texture = nullptr;
    // Refused in turn: a width of zero, a depth format in the managed pool, and a compressed
    // format as render target.
    EXPECT_EQ(device->CreateTexture(0, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

// Draws into a texture and checks its orientation twice, from memory and on screen. OpenGL counts
// rows from the bottom, so a missing or doubled flip would move the red corner from top to bottom.
TEST_F(TextureTest, RenderedTextureSamplesTheRightWayUp)
{
    platform::Direct3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), S_OK);
    platform::Direct3DSurface9* surface = nullptr;
    platform::Direct3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), S_OK);
    // Kept so that the back buffer can be made the target again; the fetched surface is a
    // reference the test must release.
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), S_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), S_OK);
    D3DVIEWPORT9 viewport;
    device->GetViewport(viewport);
    // Setting a render target resets the viewport to the target's size, so no test code sets it to
    // 16.
    EXPECT_EQ(viewport.Width, 16u);
    // The main depth buffer stays set while drawing into the texture.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kDeviceTexturesGreen, 1.0f, 0);
    useTextureStage(D3DTOP_SELECTARG2, D3DTA_DIFFUSE);
    // Red covers texels 0 to 7 each way in the green texture, which is why (7, 7) is expected red
    // and (8, 8) green below.
    drawScreenRect(0, 0, 8, 8, kDeviceTexturesRed);
    // The texture must stop being the render target before it is sampled, and the later draws
    // belong on the back buffer.
    ASSERT_EQ(device->SetRenderTarget(0, backBuffer), S_OK);

    // Read back through a memory surface...
    platform::Direct3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), S_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Captures `locked` by reference, so it follows the second lock further down as well. It may
    // be called only while `copy` is locked.
    auto texelAt = [&locked](int x, int y) {
        return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    };
    EXPECT_EQ(texelAt(0, 0), kDeviceTexturesRed);
    EXPECT_EQ(texelAt(7, 7), kDeviceTexturesRed);
    EXPECT_EQ(texelAt(8, 8), kDeviceTexturesGreen);
    copy->UnlockRect();

    // ...and by drawing the texture over the back buffer.
    useTextureStage(D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    device->SetTexture(0, target);
    clear(kDeviceTexturesBlack);
    drawFullScreen(kDeviceTexturesWhite);
    EXPECT_EQ(pixelAt(5, 5), kDeviceTexturesRed);
    EXPECT_EQ(pixelAt(60, 40), kDeviceTexturesGreen);
    EXPECT_EQ(pixelAt(60, 5), kDeviceTexturesGreen);

    // StretchRect copies the back buffer into the texture, scaled.
    clear(kDeviceTexturesBlue);
    device->SetTexture(0, nullptr);
    // Null rectangles mean whole surfaces, so 64 x 48 pixels shrink to 16 x 16. A single colour
    // makes the result independent of how the scaling picks pixels.
    ASSERT_EQ(device->StretchRect(backBuffer, nullptr, surface, nullptr, D3DTEXF_POINT), S_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), S_OK);
    ASSERT_EQ(copy->LockRect(locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(texelAt(3, 3), kDeviceTexturesBlue);
    copy->UnlockRect();
    // A system-memory surface is refused as the source of a stretch.
    EXPECT_EQ(device->StretchRect(copy, nullptr, surface, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);

    copy->Release();
    surface->Release();
    backBuffer->Release();
    target->Release();
}

TEST_F(TextureTest, MemorySurfacesUpdateTextureLevels)
{
    platform::Direct3DTexture9* texture = makeFilledTexture(D3DFMT_A8R8G8B8, 4, littleEndian(kDeviceTexturesBlack, 4));
    ASSERT_NE(texture, nullptr);
    platform::Direct3DSurface9* source = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(locked, nullptr, 0), S_OK);
    for (int i = 0; i < 2; ++i)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * locked.Pitch, std::vector<uint32_t>(2, kDeviceTexturesGreen).data(), 8);
    source->UnlockRect();
    platform::Direct3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
    const POINT at{2, 0};
    // The 2 x 2 green block lands on columns 2 and 3 of rows 0 and 1, the top right quarter of the
    // texture.
    ASSERT_EQ(device->UpdateSurface(source, nullptr, level, &at), S_OK);
    const POINT outside{3, 3};
    // A 2 x 2 block at (3, 3) would reach column and row 5 of a 4 x 4 level. The call is refused
    // as a whole instead of being cut to fit.
    EXPECT_EQ(device->UpdateSurface(source, nullptr, level, &outside), D3DERR_INVALIDCALL);
    // A level of a system-memory texture is a source too.
    platform::Direct3DTexture9* staging = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging), S_OK);
    ASSERT_EQ(staging->LockRect(0, locked, nullptr, D3DLOCK_DISCARD), S_OK);
    for (int i = 0; i < 2; ++i)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * locked.Pitch, std::vector<uint32_t>(2, kDeviceTexturesBlue).data(), 8);
    staging->UnlockRect(0);
    platform::Direct3DSurface9* stagingLevel = nullptr;
    ASSERT_EQ(staging->GetSurfaceLevel(0, &stagingLevel), S_OK);
    const POINT bottomLeft{0, 2};
    ASSERT_EQ(device->UpdateSurface(stagingLevel, nullptr, level, &bottomLeft), S_OK);
    // The staging texture can go before the draw, because its texels have already been copied into
    // `level`.
    stagingLevel->Release();
    staging->Release();
    device->SetTexture(0, texture);
    clear(kDeviceTexturesRed);
    drawFullScreen(kDeviceTexturesWhite);
    EXPECT_EQ(pixelAt(5, 5), kDeviceTexturesBlack);
    EXPECT_EQ(pixelAt(60, 5), kDeviceTexturesGreen);
    EXPECT_EQ(pixelAt(5, 40), kDeviceTexturesBlue);
    // This quarter was written by neither copy. It would show green had the refused update at (3,
    // 3) changed texel (3, 3).
    EXPECT_EQ(pixelAt(60, 40), kDeviceTexturesBlack);
    device->SetTexture(0, nullptr);
    level->Release();
    source->Release();
    texture->Release();
}

} // namespace
