// The texture manager and its textures over a real device: names, load
// references and the memory counter, reloading, binding, the lost-device
// release and restore, and what the script functions answer.

#include "test_texture_fixture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// All four are A8R8G8B8 values with full alpha, the layout writeSolidTga takes and drawTexture
// returns, so a sampled pixel can be compared with the constant directly.
constexpr uint32_t kTextureManagerRed = 0xFFFF0000, kTextureManagerGreen = 0xFF00FF00, kTextureManagerBlue = 0xFF0000FF, kTextureManagerWhite = 0xFFFFFFFF;

// Bytes of a full chain of 32-bit levels from 16 x 16 and from 32 x 24.
constexpr int kSixteenSquareBytes = (256 + 64 + 16 + 4 + 1) * 4;
// Each side halves on its own, rounding down and never below 1, so 4 x 3 is followed by 2 x 1 and
// then 1 x 1: 1023 pixels, 4092 bytes.
constexpr int kPictureBytes = (32 * 24 + 16 * 12 + 8 * 6 + 4 * 3 + 2 * 1 + 1) * 4;

class TextureManagerTest : public TextureFixture {
protected:
    // The pointer comes back without a reference of its own, so it serves for comparing with
    // getD3DTexture() and must not be released by the caller.
    platform::Direct3DTexture9* boundTexture(DWORD stage)
    {
        platform::Direct3DTexture9* bound = nullptr;
        EXPECT_EQ(device->GetTexture(stage, &bound), S_OK);
        if (bound)
            bound->Release(); // the device keeps its own reference
        return bound;
    }

    // The centre pixel stands for the whole picture, which holds only for textures of one colour.
    uint32_t sampledColour(CTexture& texture) { return drawTexture(texture).at(size_t(kHeight / 2) * kWidth + kWidth / 2); }

    // Reads the first four bytes of the level, its top left pixel, so the texture must have a
    // 32-bit format and the level must be of one colour for the answer to describe it.
    static uint32_t levelPixel(platform::Direct3DTexture9& texture, UINT level)
    {
        D3DLOCKED_RECT locked;
        uint32_t pixel = 0;
        EXPECT_EQ(texture.LockRect(level, locked, nullptr, D3DLOCK_READONLY), S_OK);
        std::memcpy(&pixel, locked.pBits, 4);
        texture.UnlockRect(level);
        return pixel;
    }
};

// An empty name is replaced by the file title: what follows the last slash or backslash, cut at
// the last dot. So the dot in "sub.dir" does not matter and "rock.detail.tga" gives "rock.detail".
// A name that is given wins over the file.
TEST_F(TextureManagerTest, AddTextureNamesByFileTitleAndCreatesUnloaded)
{
    struct TCase {
        const char* name;
        const char* file;
        bool mipmaps;
        const char* registeredAs;
    } cases[] = {
        {"", "data/textures/sub.dir/rock.detail.tga", true, "rock.detail"},
        {"", "data\\Maps\\Grass", false, "Grass"},
        {"explicit", "data/textures/other.tga", true, "explicit"},
    };
    manager->setTextureType("Terrain");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        // addTexture takes the name by reference and writes the registered name back into it, so
        // it needs a string of its own rather than the table's literal.
        std::string name = c.name;
        CTexture* texture = manager->addTexture(name, c.file, c.mipmaps);
        EXPECT_EQ(name, c.registeredAs);
        ASSERT_EQ(manager->findTexture(c.registeredAs), texture);
        EXPECT_EQ(texture->getFileName(), c.file);
        EXPECT_EQ(texture->getHasMipmaps(), c.mipmaps);
        // The type was set as "Terrain" and comes back in lower case, unlike names.
        EXPECT_EQ(texture->getTextureType(), "terrain");
        EXPECT_FALSE(texture->isLoaded());
    }
    EXPECT_EQ(manager->findTexture("grass"), nullptr); // names keep their case
    // The title "Grass" is already taken by the second case, so the texture made there is returned
    // although folder and extension differ.
    EXPECT_EQ(manager->addTextureFile("x/Grass.png", true), manager->findTexture("Grass"));
    EXPECT_EQ(device->textureBytes(), 0u);
}

TEST_F(TextureManagerTest, ANameAlreadyTakenKeepsItsFirstTexture)
{
    std::string name = "shadow";
    CTexture* first = manager->addTexture(name, "data/textures/shadow.tga", true);
    manager->setTextureType("units");
    // File, mipmap flag and the type set just before are all ignored for a taken name; the caller
    // gets the existing texture and no error.
    CTexture* second = manager->addTexture(name, "data/textures/other.tga", false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->getFileName(), "data/textures/shadow.tga");
    EXPECT_TRUE(first->getHasMipmaps());
    EXPECT_EQ(first->getTextureType(), "");

    // A refused registration leaves the texture with the caller, who may register it again under a
    // free name. Once accepted it belongs to the manager until removeTexture.
    auto* made = new CTexture("video");
    EXPECT_FALSE(manager->registerTexture("shadow", made));
    EXPECT_TRUE(manager->registerTexture("video", made));
    EXPECT_EQ(manager->findTexture("video"), made);
    EXPECT_EQ(made->getFileName(), "unknown");
    manager->removeTexture("video");
    EXPECT_EQ(manager->findTexture("video"), nullptr);
    delete made; // removing hands the texture back
}

TEST_F(TextureManagerTest, GetTextureLoadsKnownNamesAndReportsUnknownOnes)
{
    EXPECT_EQ(manager->getTexture("nothing"), nullptr);
    EXPECT_EQ(manager->findTexture("nothing"), nullptr);
    // Exactly one warning is expected: getTexture reports the unknown name, while findTexture
    // returns null quietly.
    const std::vector<std::string> expected = {"Requested texture 'nothing' has not been loaded"};
    EXPECT_EQ(WarningRecorder::texts(), expected);
}

TEST_F(TextureManagerTest, EachLoadAddsAReferenceAndTheLastReleaseFreesTheTexture)
{
    std::string name = "solid";
    manager->addTexture(name, writeSolidTga("solid.tga", 16, 16, kTextureManagerGreen), true);
    CTexture* texture = nullptr;
    // Adding the texture takes no reference, so the count equals the number of getTexture calls.
    // The memory counter rises once, by 1364 bytes on the first load, and stays there for the
    // second and third.
    for (int load = 1; load <= 3; ++load) {
        texture = manager->getTexture(name);
        ASSERT_TRUE(texture && texture->isLoaded()) << allWarnings();
        EXPECT_EQ(texture->getReferenceCount(), load);
        EXPECT_EQ(CTexture::memoryUsed - memoryAtStart, kSixteenSquareBytes);
    }
    EXPECT_EQ(device->textureBytes(), UINT64(kSixteenSquareBytes));
    texture->release();
    texture->release();
    EXPECT_TRUE(texture->isLoaded());
    texture->release();
    EXPECT_FALSE(texture->isLoaded());
    EXPECT_EQ(texture->getD3DTexture(), nullptr);
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    EXPECT_EQ(device->textureBytes(), 0u);
    texture->release(); // one release too many changes nothing
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    EXPECT_EQ(texture->getReferenceCount(), 0);
}

TEST_F(TextureManagerTest, ATextureStillBoundOnAStageOutlivesItsLastRelease)
{
    CTexture* texture = load("bound", writeSolidTga("bound.tga", 16, 16, kTextureManagerBlue));
    ASSERT_TRUE(texture->isLoaded());
    texture->set(0);
    // Must be fetched before the release, because an unloaded texture answers null here.
    platform::Direct3DTexture9* deviceTexture = texture->getD3DTexture();
    texture->release();
    EXPECT_FALSE(texture->isLoaded());
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    // The device's own reference keeps the picture it draws with.
    EXPECT_EQ(boundTexture(0), deviceTexture);
    // Drawing after the release proves that the device texture is still usable and not just a
    // matching pointer.
    EXPECT_EQ(drawFullScreen(kTextureManagerWhite), S_OK);
    manager->clearStage(0);
    EXPECT_EQ(boundTexture(0), nullptr);
    // The stage held the last reference, so clearing it is what finally frees the device memory;
    // CTexture::memoryUsed had already dropped at the release.
    EXPECT_EQ(device->textureBytes(), 0u);
}

TEST_F(TextureManagerTest, ReloadReadsTheFileAgainKeepingTheReferences)
{
    const std::string path = writeSolidTga("changing.tga", 16, 16, kTextureManagerRed);
    CTexture* once = load("once", path);
    CTexture* twice = load("twice", writeSolidTga("twice.tga", 16, 16, kTextureManagerRed));
    // The second load gives this texture two references, so the reload below can show that it
    // neither resets the count to 1 nor adds to it.
    manager->loadTexture(twice);
    ASSERT_TRUE(once->isLoaded() && twice->isLoaded());
    const int memory = CTexture::memoryUsed;

    EXPECT_TRUE(manager->reloadTexture("twice"));
    EXPECT_EQ(twice->getReferenceCount(), 2);
    EXPECT_EQ(CTexture::memoryUsed, memory);

    // A changed file shows after the reload, in its new size.
    writeSolidTga("changing.tga", 32, 32, kTextureManagerBlue);
    // Rewriting the file does not touch the loaded texture, which stays red until the reload.
    EXPECT_EQ(sampledColour(*once), kTextureManagerRed);
    EXPECT_TRUE(manager->reloadTexture("once"));
    EXPECT_EQ(once->getReferenceCount(), 1);
    EXPECT_EQ(sampledColour(*once), kTextureManagerBlue);
    // Both textures start at 1364 bytes each, 2728 together. The reload takes back 1364 and adds
    // 5460 for the 32 x 32 chain, which leaves 6824.
    EXPECT_EQ(CTexture::memoryUsed, memory - kSixteenSquareBytes + (1024 + 256 + 64 + 16 + 4 + 1) * 4);
    EXPECT_TRUE(WarningRecorder::texts().empty()) << allWarnings();
}

TEST_F(TextureManagerTest, AFailedReloadKeepsTheOldPicture)
{
    const std::string path = writeSolidTga("broken.tga", 16, 16, kTextureManagerGreen);
    CTexture* texture = load("broken", path);
    manager->loadTexture(texture);
    ASSERT_EQ(texture->getReferenceCount(), 2);
    const int memory = CTexture::memoryUsed;
    // The whole file has 1042 bytes, an 18-byte header and 1024 bytes of pixels. Cutting it to 100
    // keeps the header, so the size can still be read and the failure comes from the pixel data,
    // with a different message than for an absent file.
    folder.write("broken.tga", readFileText(path).substr(0, 100));

    EXPECT_FALSE(manager->reloadTexture("broken"));
    EXPECT_TRUE(warned("LoadTextures: Can't read texture file '" + path + "'. Invalid data")) << allWarnings();
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(CTexture::memoryUsed, memory);
    EXPECT_EQ(sampledColour(*texture), kTextureManagerGreen);

    // A texture that never loaded tries a plain load.
    warnings.clear();
    CTexture* never = load("never", folder / "never.tga");
    EXPECT_FALSE(never->isLoaded());
    EXPECT_FALSE(manager->reloadTexture("never"));
    EXPECT_TRUE(warned("LoadTextures: Can't get size of texture file '" + folder / "never.tga" + "'.")) << allWarnings();
    EXPECT_FALSE(never->isLoaded());

    warnings.clear();
    EXPECT_FALSE(manager->reloadTexture("unknown"));
    EXPECT_EQ(WarningRecorder::texts(), std::vector<std::string>{"Texture 'unknown' is not defined"});
}

TEST_F(TextureManagerTest, TextureRefBindsOnItsStageUnlessTheStageIsMinusOne)
{
    load("ref", writeSolidTga("ref.tga", 16, 16, kTextureManagerRed));
    CTexture* texture = manager->getTexture("ref");
    // One reference comes from load and one from getTexture. The two holders below take these
    // over, since setTexture adds none, and give them back when the scope ends; a third reference
    // would keep the texture loaded.
    ASSERT_EQ(texture->getReferenceCount(), 2);
    {
        CTextureRef never;
        never.stage = -1;
        never.setTexture(texture);
        never.bind();
        for (DWORD stage = 0; stage < 4; ++stage)
            EXPECT_EQ(boundTexture(stage), nullptr);

        CTextureRef second;
        second.stage = 2;
        EXPECT_EQ(second.setTexture(texture), texture);
        second.bind();
        EXPECT_EQ(boundTexture(2), texture->getD3DTexture());
    }
    // Each holder released its reference.
    EXPECT_FALSE(texture->isLoaded());

    CTextureRef empty;
    empty.bind(); // holds nothing: binds nothing
    EXPECT_EQ(boundTexture(0), nullptr);
}

TEST_F(TextureManagerTest, AnUnloadedTextureLeavesTheStageAsItWas)
{
    CTexture* shown = load("shown", writeSolidTga("shown.tga", 16, 16, kTextureManagerRed));
    std::string name = "unloaded";
    CTexture* unloaded = manager->addTexture(name, folder / "absent.tga", true);
    shown->set(0);
    // The file was never written and the texture never loaded, so there is nothing to bind. set
    // then leaves the stage alone instead of clearing it, and the earlier texture stays.
    unloaded->set(0);
    EXPECT_EQ(boundTexture(0), shown->getD3DTexture());
}

TEST_F(TextureManagerTest, ReleaseAllAndRestoreAllSurroundADeviceReset)
{
    // The three textures hold 2, 1 and 0 references, so the restore has to bring back each count
    // and not merely load everything once.
    CTexture* twice = load("a", writeSolidTga("a.tga", 16, 16, kTextureManagerRed));
    manager->loadTexture(twice);
    CTexture* once = load("b", writeSolidTga("b.tga", 16, 16, kTextureManagerGreen));
    std::string name = "c";
    CTexture* never = manager->addTexture(name, writeSolidTga("c.tga", 16, 16, kTextureManagerBlue), true);
    ASSERT_TRUE(twice->isLoaded() && once->isLoaded());
    const int memory = CTexture::memoryUsed;

    // Frees the device textures but remembers the counts for restoreAll. The order is release,
    // reset, restore: the new textures must be created after the device works again.
    manager->releaseAll();
    for (CTexture* texture : {twice, once, never})
        EXPECT_FALSE(texture->isLoaded());
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    EXPECT_EQ(device->textureBytes(), 0u);

    device->simulateDeviceLoss();
    EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(params), S_OK);
    manager->restoreAll(context);

    EXPECT_EQ(twice->getReferenceCount(), 2);
    EXPECT_EQ(once->getReferenceCount(), 1);
    EXPECT_FALSE(never->isLoaded());
    EXPECT_EQ(CTexture::memoryUsed, memory);
    EXPECT_EQ(sampledColour(*once), kTextureManagerGreen);

    // A restore with nothing saved loads nothing more.
    manager->restoreAll(context);
    // The first restore used up the saved counts; had they been kept, this count would have grown
    // to 4.
    EXPECT_EQ(twice->getReferenceCount(), 2);
    EXPECT_TRUE(WarningRecorder::texts().empty()) << allWarnings();
}

TEST_F(TextureManagerTest, DestroyingTheManagerFreesEveryTexture)
{
    load("a", writeSolidTga("a.tga", 16, 16, kTextureManagerRed));
    // This one holds two references, so the test also shows that destroying the manager frees
    // textures whatever their count.
    manager->loadTexture(load("b", writeSolidTga("b.tga", 16, 16, kTextureManagerRed)));
    ASSERT_GT(device->textureBytes(), 0u);
    manager.reset();
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    EXPECT_EQ(device->textureBytes(), 0u);
}

TEST_F(TextureManagerTest, DumpDescribesFileMemorySizeAndReferences)
{
    const std::string path = writeSolidTga("dump.tga", 32, 24, kTextureManagerRed);
    CTexture* texture = load("dump", path);
    const std::string loaded = "Filename: " + path + "\r\nMem:" + std::to_string(kPictureBytes) + "\r\n32x24 (1 refs)\r\n";
    EXPECT_EQ(texture->dump(), loaded);
    EXPECT_EQ(manager->getTextureInfo("dump"), loaded);
    manager->loadTexture(texture);
    EXPECT_NE(texture->dump().find("32x24 (2 refs)"), std::string::npos);
    texture->release();
    texture->release();
    // After the last release memory, size and count read zero, but the file name stays so that the
    // texture can be loaded again.
    EXPECT_EQ(texture->dump(), "Filename: " + path + "\r\nMem:0\r\n0x0 (0 refs)\r\n");
}

TEST_F(TextureManagerTest, ScriptOperationsAnswerByName)
{
    load("b", writeSolidTga("b.tga", 16, 16, kTextureManagerRed));
    load("a", writeSolidTga("a.tga", 32, 24, kTextureManagerRed));
    load("C", writeSolidTga("c.tga", 16, 16, kTextureManagerRed));
    std::string name = "d";
    manager->addTexture(name, folder / "d.tga", true);

    EXPECT_EQ(manager->getTextureInfo("none"), "");
    // The answer is a flat list of name and description in the order asked for, and an unknown
    // name is left out rather than given an empty description.
    EXPECT_EQ(manager->getTexturesInfo({"b", "none", "a"}),
              (std::vector<std::string>{"b", manager->findTexture("b")->dump(), "a", manager->findTexture("a")->dump()}));
    // Only loaded textures are listed, so "d" is absent, and the order is by character code, which
    // puts "C" before "a".
    EXPECT_EQ(manager->getDefinedTextureNames(), (std::vector<std::string>{"C", "a", "b"}));
    manager->showTextureMipmaps("none");
    const std::vector<std::string> expected = {"Textura 'none' is not defined", "Texture 'none' is not defined"};
    EXPECT_EQ(WarningRecorder::texts(), expected);

    const int memory = CTexture::memoryUsed;
    // With two references on "a" and one on "b", reloading everything must keep different counts
    // apart, and it must not load "d".
    manager->loadTexture(manager->findTexture("a"));
    manager->reloadAllTextures();
    EXPECT_EQ(manager->findTexture("a")->getReferenceCount(), 2);
    EXPECT_EQ(manager->findTexture("b")->getReferenceCount(), 1);
    EXPECT_FALSE(manager->findTexture("d")->isLoaded());
    EXPECT_EQ(CTexture::memoryUsed, memory);
}

TEST_F(TextureManagerTest, QualityLevelOperationsKeepTheConfiguredId)
{
    ASSERT_TRUE(manager->reloadQualityLevels()) << allWarnings();
    const std::map<int, TQualityLevel> shipped = manager->getLevels();
    ASSERT_GE(shipped.size(), 2u);
    const int best = shipped.rbegin()->first;
    // minVram counts millions of bytes, so this is one byte too little for the level with the
    // highest id. A minVram of 64, for example, would give 63999999.
    const int64_t tooLittle = int64_t(shipped.rbegin()->second.minVram) * 1000000 - 1;

    int configured = -1;
    manager->setCurrentQualityLevel(best, tooLittle, configured);
    // The id asked for is stored even though memory forces a lower level, so the setting is not
    // overwritten by what this machine can run.
    EXPECT_EQ(configured, best);
    const int selected = manager->getSelectedLevel();
    EXPECT_LT(selected, best);

    manager->setCurrentQualityLevel(99, tooLittle, configured);
    EXPECT_EQ(configured, 99);
    EXPECT_EQ(manager->getSelectedLevel(), selected);
    EXPECT_EQ(WarningRecorder::texts(), std::vector<std::string>{"The quality level '99' doesn't exists"});

    // Reading the file again keeps the selection.
    EXPECT_TRUE(manager->reloadQualityLevels());
    EXPECT_EQ(manager->getSelectedLevel(), selected);
}

TEST_F(TextureManagerTest, ShowMipmapsPaintsLevelsOneToFourOfDefaultPoolTextures)
{
    platform::Direct3DTexture9* target = nullptr;
    // Zero levels asks for the full chain, here six levels from 32 x 32 down to 1 x 1.
    ASSERT_EQ(device->CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), S_OK);
    for (UINT level = 0; level < target->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(target->LockRect(level, locked, nullptr, 0), S_OK);
        std::memset(locked.pBits, 0xFF, size_t(locked.Pitch) * (32 >> level));
        target->UnlockRect(level);
    }
    const int memory = CTexture::memoryUsed;
    ASSERT_TRUE(manager->registerTexture("target", new CTexture(target)));
    EXPECT_EQ(CTexture::memoryUsed, memory); // wrapping counts nothing
    CTexture* managed = load("managed", writeSolidTga("managed.tga", 32, 32, kTextureManagerWhite));

    manager->showTextureMipmaps("target");
    manager->showTextureMipmaps("managed");
    // Indexed by level. Levels 0 and 5 keep the white they were filled with, and the managed
    // texture stays white throughout.
    const uint32_t expected[] = {kTextureManagerWhite, kTextureManagerRed, kTextureManagerGreen, kTextureManagerBlue, 0xFF00FFFF, kTextureManagerWhite};
    for (UINT level = 0; level < 6; ++level) {
        EXPECT_EQ(levelPixel(*target, level), expected[level]) << "level " << level;
        EXPECT_EQ(levelPixel(*managed->getD3DTexture(), level), kTextureManagerWhite) << "level " << level;
    }

    // Freeing the wrapped texture takes back nothing it did not count.
    manager->releaseAll();
    EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
}

TEST_F(TextureManagerTest, MemorySizeCountsDxtBlocksOfEveryLevel)
{
    platform::Direct3DTexture9* compressed = nullptr;
    // DXT1 stores each 4 x 4 block in 8 bytes, so level 0 takes 64 * 32 * 8 = 16384. Levels
    // smaller than a block still take a whole one, which is why the last three count 8 each.
    ASSERT_EQ(device->CreateTexture(256, 128, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &compressed), S_OK);
    CTexture texture(compressed);
    EXPECT_TRUE(texture.isLoaded());
    EXPECT_TRUE(texture.getHasMipmaps());
    // 256 x 128 down to 1 x 1: 16384, 4096, 1024, 256, 64, 16, 8, 8 and 8 bytes.
    EXPECT_EQ(texture.getMemorySize(), 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 8 + 8);
}

TEST_F(TextureManagerTest, TheShippedTexturesLoad)
{
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/textures")) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        CTexture* texture = manager->addTextureFile(entry.path().string(), true);
        EXPECT_TRUE(manager->loadTexture(texture)) << allWarnings();
        ++count;
    }
    EXPECT_TRUE(manager->findTexture("shadow") && manager->findTexture("shadow")->isLoaded());
    // Files are registered by title, so two files with the same title in different folders would
    // share one entry and make this count fall short.
    EXPECT_EQ(manager->getDefinedTextureNames().size(), size_t(count));
}

TEST_F(TextureManagerTest, AvailableMemoryComesFromTheDriverOrTheDevice)
{
    const int64_t available = CTextureManager::queryAvailableTextureMemory(*device);
    EXPECT_GT(available, 0);
    // The extension queries below need a current GL context.
    ASSERT_TRUE(device->makeCurrent());
    // With either extension the figure comes from the driver and only its being positive can be
    // checked; without them it must equal the device's own answer.
    if (!epoxy_has_gl_extension("GL_NVX_gpu_memory_info") && !epoxy_has_gl_extension("GL_ATI_meminfo")) {
        EXPECT_EQ(available, int64_t(device->GetAvailableTextureMem()));
    }
}

} // namespace
