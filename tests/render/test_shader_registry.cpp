/*
 * Checks the shader registrations against the GLSL files in data/shaders, using a CShaderManager
 * on the fixture's device. One test walks the folder and builds each .glsl file through its
 * registration; another registers the engine's list in one call and inspects the resulting
 * shaders. The last draws a red picture through one pixel shader and reads a pixel back. The tests
 * that load shaders rely on the fixture's list of warnings being cleared beforehand.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ShaderManager.h"
#include "engine/render/ShaderRegistry.h"
#include "engine/Trees/CoreTree.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

class ShaderRegistryTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the manager reads the hardware features from
        // its context. Clearing the warnings last leaves a test with only those its own loads
        // cause.
        ShaderDeviceFixture::SetUp();
        manager = std::make_unique<CShaderManager>();
        manager->readHardwareFeatures(context);
        warnings.clear();
    }
    void TearDown() override
    {
        // The manager is destroyed before the base fixture takes down what it was set up with.
        manager.reset();
        ShaderDeviceFixture::TearDown();
    }

    std::unique_ptr<CShaderManager> manager;
};

bool isVertex(const TShaderRegistryEntry& entry)
{
    return entry.kind == TShaderRegistryEntry::Kind::Vertex;
}

// Each GLSL file of the game's shader folder with the registration that builds it.
std::map<std::string, TShaderRegistryEntry> registrationsByGLSLFile()
{
    // A copy, since the registry is handed out by const reference and more entries are appended
    // here.
    std::vector<TShaderRegistryEntry> entries = getEngineShaderRegistry();
    entries.push_back({"data/shaders/dummy_vs.vsh", "DummyVertex", TShaderRegistryEntry::Kind::Vertex, {D3DFVF_XYZ | D3DFVF_DIFFUSE}});
    entries.push_back({"data/shaders/dummy_ps.hlsl", "DummyPixel", TShaderRegistryEntry::Kind::Pixel, {}});
    // The tree cores register their own two.
    for (const TShaderRegistryEntry& entry : CCoreTree::getShaderEntries())
        entries.push_back(entry);
    std::map<std::string, TShaderRegistryEntry> files;
    // The vertex flag takes part in the path, so a source registered for both stages can map to
    // two files. Two entries with the same path would leave only the later one.
    for (const TShaderRegistryEntry& entry : entries)
        files[getGLSLPath(getShaderSourcePath(entry.file), isVertex(entry))] = entry;
    return files;
}

TEST_F(ShaderRegistryTest, EveryShaderWeShipBuildsAsItIsRegistered)
{
    const auto registrations = registrationsByGLSLFile();
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator("data/shaders")) {
        if (item.path().extension() != ".glsl")
            continue;
        ++files;
        // Joined by hand with forward slashes so that the text equals the map's keys whatever
        // separator the directory iterator uses.
        const std::string path = "data/shaders/" + item.path().filename().string();
        const auto found = registrations.find(path);
        // Fatal, because the next line dereferences the iterator.
        ASSERT_NE(found, registrations.end()) << path << " is registered by nobody";
        const TShaderRegistryEntry& entry = found->second;
        warnings.clear();
        const bool built = isVertex(entry) ? manager->loadVertexShader(entry.name, entry.streamFVFs, entry.file)
                                           : manager->loadPixelShader(entry.name, entry.file);
        EXPECT_TRUE(built) << path;
        EXPECT_TRUE(warnings.empty()) << path << ": " << (warnings.empty() ? "" : warnings.front());
    }
    // Without a minimum, a folder with no .glsl files would pass with nothing checked.
    EXPECT_GE(files, 6);
}

TEST_F(ShaderRegistryTest, TheEngineRegistryBuildsEveryShaderFromItsOwnSource)
{
    const std::vector<TShaderRegistryEntry>& registry = getEngineShaderRegistry();
    ASSERT_EQ(registry.size(), 28u);
    const int built = registerEngineShaders(*manager);
    EXPECT_EQ(built, 28) << "no dummy stands in for any of them";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (const TShaderRegistryEntry& entry : registry) {
        const CShader* shader = manager->getShader(entry.name);
        ASSERT_NE(shader, nullptr) << entry.name;
        if (isVertex(entry)) {
            EXPECT_TRUE(shader->hasVertexShader()) << entry.name;
            EXPECT_EQ(shader->streamFVFs, entry.streamFVFs) << entry.name;
        } else {
            EXPECT_TRUE(shader->hasPixelShader()) << entry.name;
        }
    }
    EXPECT_TRUE(manager->getShader("Distortion")->hasVertexShader() && manager->getShader("Distortion")->hasPixelShader())
        << "a name registered twice keeps both halves";
}

TEST_F(ShaderRegistryTest, BlackAndWhiteTurnsColoursIntoTheirGrey)
{
    ASSERT_TRUE(manager->loadPixelShader("BlackAndWhite", "BlackAndWhite.hlsl"));
    const CShader* shader = manager->getShader("BlackAndWhite");
    // Both names resolve to sampler 0, so the one picture set on stage 0 below feeds the shader.
    EXPECT_EQ(shader->getSamplerIndex("back_texture"), 0);
    EXPECT_EQ(shader->getSamplerIndex("diffuse_texture"), 0);

    platform::Direct3DTexture9* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(picture->LockRect(0, locked, nullptr, 0), S_OK);
    // Rows are stepped by Pitch in bytes, which may be larger than the 16 bytes of four pixels.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch)[column] = 0xFFFF0000;
    picture->UnlockRect(0);
    useVertexColours();
    clear(0xFF000000);
    device->SetTexture(0, picture);
    manager->setShader("BlackAndWhite");
    EXPECT_EQ(drawScreenRect(0, 0, kWidth, kHeight, 0), S_OK);
    CShaderManager::unsetShaders();
    device->SetTexture(0, nullptr);
    picture->Release();
    // Red's weight in the grey: 0.299 x 255.
    EXPECT_TRUE(near(pixelAt(kWidth / 2, kHeight / 2), 0xFF4C4C4C));
}

} // namespace
