/*
 * Checks what the video players have in common without decoding a frame: the choice of player
 * class from a file name, the rounding of texture sizes, the texture coordinates of the picture
 * and the texture shared by players of one path. A small subclass of CVideoPlayer supplies a
 * picture size and row order; its open creates the texture and its close releases it. The tests of
 * choice, size and coordinates need no fixture. The last two run on VideoFixture, whose texture
 * manager and collected warnings they inspect.
 */
#include "media/VideoPlayer.h"

#include <gtest/gtest.h>

#include "VideoFixture.h"
#include "engine/render/RenderHelpers.h"
#include "media/DirectShowVideoPlayer.h"
#include "media/TheoraVideoPlayer.h"

namespace {

// A player of a picture size and row order, without a decoder: what the
// players share.
class CPictureOnlyPlayer : public CVideoPlayer {
public:
    CPictureOnlyPlayer(CTextureManager& textures, int width, int height, bool bottomUpRows) : CVideoPlayer(textures)
    {
        videoWidth = width;
        videoHeight = height;
        bottomUp = bottomUpRows;
    }
    // Sets the texture size by hand, so the coordinates can be checked against a texture larger
    // than the picture without creating one.
    void setTextureSize(int width, int height)
    {
        textureWidth = width;
        textureHeight = height;
    }
    void play() override {}
    void stop() override {}
    void pause() override {}
    void update(float) override {}
    void close() override
    {
        releaseTexture();
        state = STATE_CLOSED;
    }
    using CVideoPlayer::open;
    // The using declaration above keeps the inherited overload that takes a path visible, since
    // this override would otherwise hide it. The fixture tests open through that overload.
    void open() override { createTexture(); }
};

TEST(VideoPlayerChoice, OnlyTheExactExtensionOgmPlaysThroughTheora)
{
    CTextureManager textures;
    // The comparison is case-sensitive and looks at the end of the whole path: a folder named with
    // .ogm or an .ogm before the last extension does not count.
    const struct {
        const char* file;
        bool theora;
    } cases[] = {{"videos/intro.ogm", true}, {"videos/intro.OGM", false}, {"videos/intro.avi", false},
                 {"videos.ogm/intro", false}, {"intro.ogm.avi", false}};
    for (const auto& choice : cases) {
        // The two flags are repeat and audio only, in that order, as the getters below show.
        const std::unique_ptr<CVideoPlayer> player = CVideoPlayer::createForFile(textures, choice.file, false, true);
        EXPECT_EQ(dynamic_cast<CTheoraVideoPlayer*>(player.get()) != nullptr, choice.theora) << choice.file;
        EXPECT_EQ(dynamic_cast<CDirectShowVideoPlayer*>(player.get()) != nullptr, !choice.theora) << choice.file;
        EXPECT_EQ(player->getPath(), choice.file);
        EXPECT_FALSE(player->getRepeat());
        // The Theora player has no sound to play alone.
        EXPECT_EQ(player->getAudioOnly(), !choice.theora) << choice.file;
    }
}

TEST(VideoTextureSize, PowerOfTwoDevicesRoundEachSideUpSeparately)
{
    // With the power-of-two flag 320x240 becomes 512x256, and a side that is already a power of
    // two stays, as 256 does beside 257, which becomes 512. The smallest side is 2, even for a
    // picture of one pixel. Without the flag the size passes through.
    const struct {
        DWORD textureCaps;
        int videoWidth, videoHeight, width, height;
    } cases[] = {
        {D3DPTEXTURECAPS_POW2, 320, 240, 512, 256}, {D3DPTEXTURECAPS_POW2, 1, 1, 2, 2},
        {D3DPTEXTURECAPS_POW2, 256, 257, 256, 512}, {0, 320, 240, 320, 240},
    };
    for (const auto& size : cases) {
        D3DCAPS9 caps;
        caps.TextureCaps = size.textureCaps;
        int width = 0, height = 0;
        CVideoPlayer::textureSizeFor(caps, size.videoWidth, size.videoHeight, width, height);
        EXPECT_EQ(width, size.width) << size.videoWidth << "x" << size.videoHeight;
        EXPECT_EQ(height, size.height) << size.videoWidth << "x" << size.videoHeight;
    }
}

TEST(VideoTextureCoords, OnlyThePictureShowsAndBottomUpPicturesAreTurned)
{
    CTextureManager textures;
    // The picture covers 320/512 = 0.625 of the width and 240/256 = 0.9375 of the height. Corners
    // come as left, right, left, right; a bottom-up picture swaps v between the first and the
    // second pair and leaves u alone.
    const struct {
        bool bottomUp;
        float u[4], v[4];
    } cases[] = {
        {false, {0, 0.625f, 0, 0.625f}, {0, 0, 0.9375f, 0.9375f}},
        {true, {0, 0.625f, 0, 0.625f}, {0.9375f, 0.9375f, 0, 0}},
    };
    for (const auto& order : cases) {
        CPictureOnlyPlayer player(textures, 320, 240, order.bottomUp);
        player.setTextureSize(512, 256);
        TQuadVertex quad[4];
        for (TQuadVertex& corner : quad)
            corner.colour = 0x12345678;
        player.getTextureCoords(quad);
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_FLOAT_EQ(quad[corner].u, order.u[corner]) << "corner " << corner << " bottom-up " << order.bottomUp;
            EXPECT_FLOAT_EQ(quad[corner].v, order.v[corner]) << "corner " << corner << " bottom-up " << order.bottomUp;
            EXPECT_EQ(quad[corner].colour, 0x12345678u);
        }
    }
}

using VideoPlayerTexture = VideoFixture;

TEST_F(VideoPlayerTexture, PlayersOfOneFileShareOneDynamicTextureThatOutlivesThem)
{
    auto first = std::make_unique<CPictureOnlyPlayer>(*textures, 48, 32, false);
    auto second = std::make_unique<CPictureOnlyPlayer>(*textures, 48, 32, false);
    first->open("videos/intro.avi");
    second->open("videos/intro.avi");
    ASSERT_NE(first->getTexture(), nullptr);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(textures->findTexture("videos/intro.avi"), first->getTexture());
    // This reference is used after both players have closed, so it relies on the manager keeping
    // the texture object when its reference count drops to zero.
    CVideoTexture& texture = *first->getTexture();
    EXPECT_EQ(texture.getTextureType(), "DYNAMIC_TEXTURE");
    EXPECT_EQ(texture.getFileName(), "unknown");
    EXPECT_TRUE(texture.isDynamic());
    EXPECT_EQ(texture.getD3DTexture()->usage(), D3DUSAGE_DYNAMIC);
    EXPECT_EQ(texture.getD3DTexture()->format(), D3DFMT_X8R8G8B8);
    // This device takes any size, so the picture fills the texture.
    EXPECT_EQ(first->getTextureWidth(), 48);
    EXPECT_EQ(first->getTextureHeight(), 32);
    EXPECT_EQ(texture.getReferenceCount(), 2);

    first->close();
    // Destroying a player that is already closed must not release its texture again: the count
    // goes from 2 to 1 and stays there.
    first.reset();
    EXPECT_EQ(texture.getReferenceCount(), 1);
    second->close();
    // The last release unloads the texture's contents, but the manager still finds the same object
    // under the path.
    EXPECT_FALSE(texture.isLoaded());
    EXPECT_EQ(textures->findTexture("videos/intro.avi"), &texture);
    EXPECT_FALSE(warnings.any("texture"));
}

TEST_F(VideoPlayerTexture, ATextureTheDeviceCannotMakeIsReportedAndLeavesNothingToDraw)
{
    // A width of 1 << 20 is 1048576, more than the fixture's device will create. The texture
    // object still exists afterwards, without a Direct3D texture inside.
    CPictureOnlyPlayer player(*textures, 1 << 20, 16, false);
    player.open("videos/huge.avi");
    EXPECT_TRUE(warnings.any("Could not create the D3DX texture with size 1048576x16! hr=0x"));
    EXPECT_TRUE(warnings.any("Could not get level Description of D3DX texture!"));
    ASSERT_NE(player.getTexture(), nullptr);
    EXPECT_EQ(player.getTexture()->getD3DTexture(), nullptr);
    EXPECT_EQ(player.getDuration(), -1.0f);
}

} // namespace
