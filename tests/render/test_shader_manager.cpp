/*
 * Checks how the shader manager builds, sets, reloads and replaces named pairs of vertex and pixel
 * shaders, and how it derives vertex declarations and keeps shader textures. Most tests write GLSL
 * into a scratch folder, register it under a name, draw a quad on the offscreen device and compare
 * pixels read back; the recorded warnings show what was reported. The pixel shader profile is set
 * through static methods and so is shared by all managers, which is why the setup reads the
 * hardware features again for each test. A half that fails to build is normally replaced by a
 * dummy, so a load can return false and still leave a shader that draws.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Matrix.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DVertexDeclaration9.h"
#include "render/test_shader_device.h"

namespace {

// Clip-space vertices with a colour: the test shaders place them as given.
struct ClipVertex {
    // The order and sizes have to match kClipFVF: three floats, then the colour, 16 bytes in all.
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD kClipFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Adds register 2 to the position, so a test can move the quad through the constant 'offset'. The
// depth is fixed at 0.5, whatever z the vertex has.
const char kPlacingVertexShader[] = R"(// constant offset c2
void main()
{
    gl_Position = vec4(in_position.xy + vs_c[2].xy, 0.5, 1.0);
    v_color0 = in_color;
}
)";
// The colour comes from register 3 alone. The sampler 'picture' is declared but not read, and is
// there for the lookup of sampler indices.
const char kTintPixelShader[] = R"(// constant tint c3
// constant picture s1
void main()
{
    ps_out = ps_c[3];
}
)";
const char kRedPixelShader[] = "void main() { ps_out = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char kGreenPixelShader[] = "void main() { ps_out = vec4(0.0, 1.0, 0.0, 1.0); }\n";
// The undeclared name stands on the third line, which the test of the error message relies on.
const char kBrokenShader[] = "void main()\n{\n    ps_out = undeclared;\n}\n";

// A dark blue that the test shaders do not draw, so a pixel the quad did not reach can be told
// from a drawn one.
constexpr D3DCOLOR kShaderManagerClearColour = 0xFF000080;
// The colour the dummy pixel shader draws; seeing it means that a pixel half failed to build and
// was replaced.
constexpr D3DCOLOR kMagenta = 0xFFFF00FF;

class ShaderManagerTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it makes the device and the context that the manager reads
        // next.
        ShaderDeviceFixture::SetUp();
        manager = std::make_unique<CShaderManager>();
        // Without this call the manager has no device to build on and no profile to take macros
        // from. It also undoes a profile chosen by an earlier test.
        manager->readHardwareFeatures(context);
        useVertexColours();
        // Many tests compare the whole list of warnings, so anything logged during the setup has
        // to go.
        warnings.clear();
    }
    void TearDown() override
    {
        // The manager goes before the base releases the device on which its shaders were made.
        manager.reset();
        ShaderDeviceFixture::TearDown();
    }

    // Registers a vertex half from a scratch GLSL file; `file` is the name as
    // registered (its extension decides the kind).
    bool loadVertex(const std::string& name, const std::string& file, const std::string& glsl, DWORD fvf = kClipFVF)
    {
        // The last extension is exchanged, so 'tint.hlsl' is written as 'tint.vert.glsl'. A pixel
        // half of the same registered name goes to 'tint.frag.glsl', and the two do not collide.
        writeFile(file.substr(0, file.rfind('.')) + ".vert.glsl", glsl);
        return manager->loadVertexShaderFVF(name, fvf, scratchName(file));
    }
    bool loadPixel(const std::string& name, const std::string& file, const std::string& glsl)
    {
        writeFile(file.substr(0, file.rfind('.')) + ".frag.glsl", glsl);
        return manager->loadPixelShader(name, scratchName(file));
    }

    // The quad from x = left to right over the whole height, in clip space.
    void drawClipQuad(float left, float right)
    {
        // The corners are in strip order: top left, top right, bottom left, bottom right.
        const ClipVertex quad[4] = {{left, 1, 0, 0xFFFFFFFF}, {right, 1, 0, 0xFFFFFFFF}, {left, -1, 0, 0xFFFFFFFF}, {right, -1, 0, 0xFFFFFFFF}};
        // Named here because a shader with only a pixel half brings no vertex declaration of its
        // own.
        device->SetFVF(kClipFVF);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ClipVertex)), S_OK);
    }

    // Draws the whole screen with the named shader and answers the centre pixel.
    uint32_t drawWith(const std::string& name)
    {
        clear(kShaderManagerClearColour);
        CShader* shader = manager->getShader(name);
        EXPECT_NE(shader, nullptr);
        // The check above records a missing shader but does not stop, so the pointer has to be
        // tested before use. The quad is then drawn with whatever was set before.
        if (shader)
            shader->set(device);
        drawClipQuad(-1, 1);
        return pixelAt(kWidth / 2, kHeight / 2);
    }

    std::unique_ptr<CShaderManager> manager;
};

// An older card: pixel shader 1.3.
class OlderCardTest : public ShaderManagerTest {
protected:
    void describe(D3DCAPS9& caps) override
    {
        // The base calls this before it creates the device, so the manager finds version 1.3 when
        // it reads the features.
        caps.PixelShaderVersion = D3DPS_VERSION(1, 3);
        caps.MaxVertexShaderConst = 256;
    }
};

TEST_F(OlderCardTest, TheDeviceProfileDefinesItsMacroAndEveryLowerOne)
{
    EXPECT_EQ(CShaderManager::getPixelShaderProfile(), "ps_1_3");
    // The version is kept as major times ten plus minor, so 1.3 becomes 13; setPixelShaderProfile
    // takes the same form.
    EXPECT_EQ(CShaderManager::getPixelShaderVersion(), 13);
    EXPECT_EQ(CShaderManager::getPixelShaderMacroNames(),
              (std::vector<std::string>{"PIXEL_SHADERS_1_3", "PIXEL_SHADERS_1_2", "PIXEL_SHADERS_1_1"}));
}

TEST_F(OlderCardTest, AChosenProfileHoldsWhateverTheCardOffers)
{
    // The card described here stops at 1.3, yet a profile chosen by hand is taken without a check
    // against it.
    CShaderManager::setPixelShaderProfile(20);
    EXPECT_EQ(CShaderManager::getPixelShaderProfile(), "ps_2_0");
    // The names run from the chosen profile downwards, from 2.0 straight to 1.4, and the
    // projection macro follows them.
    EXPECT_EQ(CShaderManager::getPixelShaderMacroNames(),
              (std::vector<std::string>{"PIXEL_SHADERS_2_0", "PIXEL_SHADERS_1_4", "PIXEL_SHADERS_1_3", "PIXEL_SHADERS_1_2",
                                        "PIXEL_SHADERS_1_1", "PS_SUPPORTS_TEX2DPROJ"}));
    CShaderManager::setPixelShaderProfile(14);
    EXPECT_EQ(CShaderManager::getPixelShaderProfile(), "ps_1_4");
    EXPECT_EQ(CShaderManager::getPixelShaderMacroNames().size(), 4u);
}

TEST_F(OlderCardTest, AnUnknownProfileIsReportedAndChangesNothing)
{
    // Numbers between, below and above the known profiles are all refused, and the profile read
    // from the card stays in force with its three macros.
    for (int profile : {15, 10, 21, 0}) {
        warnings.clear();
        CShaderManager::setPixelShaderProfile(profile);
        EXPECT_EQ(warnings, std::vector<std::string>{"PS Profile '" + std::to_string(profile) + "' not supported"});
        EXPECT_EQ(CShaderManager::getPixelShaderProfile(), "ps_1_3");
        EXPECT_EQ(CShaderManager::getPixelShaderMacroNames().size(), 3u);
    }
}

TEST_F(OlderCardTest, AssemblyShadersSeeTheRegisterMacrosOfTheProfile)
{
    // The sources check the macros themselves: a wrong set runs into #error, so the result of the
    // load tells what was defined. Below 1.4 both register macros exist and the projection macro
    // does not.
    const std::string belowOneFour = "#if LAST_CONSTANT != 255 || PREV_LAST_CONSTANT != 254\n#error register macros\n#endif\n"
                                     "#ifdef PS_SUPPORTS_TEX2DPROJ\n#error projection macro\n#endif\n"
                                     "void main() { gl_Position = in_position; }\n";
    // From 1.4 on PREV_LAST_CONSTANT is gone and PS_SUPPORTS_TEX2DPROJ is defined, while
    // LAST_CONSTANT stays 255.
    const std::string fromOneFour = "#if LAST_CONSTANT != 255 || defined(PREV_LAST_CONSTANT) || !defined(PS_SUPPORTS_TEX2DPROJ)\n"
                                    "#error register macros\n#endif\nvoid main() { gl_Position = in_position; }\n";
    EXPECT_TRUE(loadVertex("Old", "old.vsh", belowOneFour));
    EXPECT_FALSE(loadVertex("New", "new.vsh", fromOneFour));
    CShaderManager::setPixelShaderProfile(14);
    EXPECT_TRUE(loadVertex("New", "new.vsh", fromOneFour));
    EXPECT_FALSE(loadVertex("Old", "old.vsh", belowOneFour));
    // 'old.vsh' was built twice, and only the second time, under 1.4, did it fail.
    EXPECT_EQ(warningsWith("Compile error at ASM vertex shader '" + scratchName("old.vsh") + "'"), 1);
}

TEST_F(OlderCardTest, HLSLShadersSeeTheProfileMacros)
{
    // HLSL halves see the card's profile and the lower ones, nothing above, and one more macro
    // that carries the profile's own name.
    const std::string source = "#if !defined(PIXEL_SHADERS_1_3) || !defined(PIXEL_SHADERS_1_1) || defined(PIXEL_SHADERS_1_4) || "
                               "!defined(PROFILE_ps_1_3)\n#error profile macros\n#endif\n"
                               "void main() { ps_out = vec4(1.0); }\n";
    EXPECT_TRUE(loadPixel("Profiled", "profiled.hlsl", source));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OlderCardTest, BuiltShadersKeepTheirMacrosUntilReloaded)
{
    const std::string needsOneThree = "#ifndef PIXEL_SHADERS_1_3\n#error\n#endif\n#ifdef PIXEL_SHADERS_1_4\n#error\n#endif\n" +
                                      std::string(kGreenPixelShader);
    ASSERT_TRUE(loadPixel("Green", "green.hlsl", needsOneThree));
    // Profile 2.0 also defines the macro of 1.4, on which the source stops with an error. The
    // shader already built is not touched, so it still draws green until the reload.
    CShaderManager::setPixelShaderProfile(20);
    EXPECT_TRUE(near(drawWith("Green"), 0xFF00FF00));
    EXPECT_FALSE(manager->reloadShader("Green"));
    EXPECT_TRUE(near(drawWith("Green"), kMagenta)) << "the dummy stands in for what no longer builds";
}

TEST_F(ShaderManagerTest, DrawsWithBothHalvesAndNamedConstants)
{
    // Both halves are registered as .hlsl files, which is what gives each of them a table of named
    // constants.
    ASSERT_TRUE(loadVertex("Tint", "tint.hlsl", kPlacingVertexShader));
    ASSERT_TRUE(loadPixel("Tint", "tint.hlsl", kTintPixelShader));
    CShader* shader = manager->getShader("Tint");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->vertexConstants && shader->pixelConstants);
    shader->set(device);
    const float green[4] = {0, 1, 0, 1};
    // Adding 1 to x moves the quad from -1..0 to 0..1, from the left half of the screen to the
    // right.
    const float rightHalf[4] = {1, 0, 0, 0};
    EXPECT_EQ(shader->pixelConstants->setVector(device, "tint", green), S_OK);
    EXPECT_EQ(shader->vertexConstants->setVector(device, "offset", rightHalf), S_OK);
    clear(kShaderManagerClearColour);
    drawClipQuad(-1, 0);
    // Column 16 lies in the left half, which the quad has left, and column 48 below in the half it
    // now covers.
    EXPECT_TRUE(near(pixelAt(kWidth / 4, kHeight / 2), kShaderManagerClearColour));
    EXPECT_TRUE(near(pixelAt(3 * kWidth / 4, kHeight / 2), 0xFF00FF00));
    // The answer is the register number from the declaration 's1', not the position in the table.
    EXPECT_EQ(shader->getSamplerIndex("picture"), 1);
    EXPECT_EQ(shader->getSamplerIndex("tint"), -1) << "a float constant is no sampler";
    EXPECT_EQ(shader->getSamplerIndex("missing"), -1);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShaderManagerTest, AssemblyShadersHaveNoConstantTable)
{
    // The same source as for the .hlsl case, with its constant comment, but a .vsh file gets no
    // table. Code that sets constants by name has to test the pointer first.
    ASSERT_TRUE(loadVertex("Placed", "placed.vsh", kPlacingVertexShader));
    const CShader* shader = manager->getShader("Placed");
    EXPECT_TRUE(shader->hasVertexShader());
    EXPECT_FALSE(shader->vertexConstants);
    EXPECT_EQ(shader->getSamplerIndex("picture"), -1);
    EXPECT_EQ(shader->streamFVFs, std::vector<DWORD>{kClipFVF});
    EXPECT_EQ(shader->vertexShaderFile, scratchName("placed.vsh"));
}

TEST_F(ShaderManagerTest, AFailedHLSLHalfIsReportedWithItsLineAndReplacedByTheDummy)
{
    EXPECT_FALSE(loadVertex("Broken", "broken.hlsl", kBrokenShader));
    EXPECT_FALSE(loadPixel("Broken", "broken.hlsl", kBrokenShader));
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& warning : warnings) {
        EXPECT_EQ(warning.rfind("HLSL Compile error at vertex shader '" + scratchName("broken.hlsl") + "': ", 0), 0u) << warning;
        EXPECT_NE(warning.find("0:3("), std::string::npos) << "the error names line 3 of the file: " << warning;
    }
    const CShader* shader = manager->getShader("Broken");
    // Both loads returned false, yet both halves are there: the return value tells whether the
    // file was built, not whether the shader can draw.
    EXPECT_TRUE(shader->hasVertexShader() && shader->hasPixelShader());
    EXPECT_FALSE(shader->vertexConstants) << "the dummy vertex shader has no table";
    EXPECT_EQ(shader->vertexShaderFile, scratchName("broken.hlsl")) << "a reload tries the file again";
    // The dummy vertex shader places vertices with the matrix of c0-c3.
    const TMatrix identity = TMatrix::identity();
    // With the identity the clip-space corners pass through unchanged, so the quad covers the
    // centre pixel.
    device->SetVertexShaderConstantF(0, &identity.m[0][0], 4);
    EXPECT_TRUE(near(drawWith("Broken"), kMagenta));
}

TEST_F(ShaderManagerTest, AFailedAssemblyHalfFallsBackToo)
{
    // No file is written for this name. The one expected warning gives the registered name first
    // and then the GLSL path that could not be read; a failure of the dummy would add more.
    EXPECT_FALSE(manager->loadVertexShaderFVF("Missing", kClipFVF, scratchName("missing.vsh")));
    EXPECT_EQ(warnings, std::vector<std::string>{"Compile error at ASM vertex shader '" + scratchName("missing.vsh") + "': cannot read '" +
                                                 scratchName("missing.vert.glsl") + "'"});
    EXPECT_TRUE(manager->getShader("Missing")->hasVertexShader());
}

TEST_F(ShaderManagerTest, NamesWithoutFolderLieInTheShaderFolder)
{
    EXPECT_FALSE(manager->loadPixelShader("Nowhere", "nowhere.hlsl"));
    // The message keeps the name as registered, and only the reason shows the folder put in front
    // of it.
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "HLSL Compile error at vertex shader 'nowhere.hlsl': cannot read 'data/shaders/nowhere.frag.glsl'"});
}

TEST_F(ShaderManagerTest, WithoutTheDummiesNothingStandsIn)
{
    writeFile("broken.frag.glsl", kBrokenShader);
    // The dummies are looked up relative to the working folder, and the scratch folder has none.
    // The broken file is still found by its full path. The old folder is back when the test body
    // ends, before the teardown deletes this one.
    const ScopedWorkingFolder elsewhere(folder);
    EXPECT_FALSE(manager->loadPixelShader("Broken", scratchName("broken.hlsl")));
    EXPECT_EQ(warningsWith("HLSL Compile error at vertex shader 'data/shaders/dummy_ps.hlsl'"), 1);
    // Three warnings are possible here, and this one comes last, after both the file and the dummy
    // have failed. The record stays, but without a pixel shader.
    EXPECT_EQ(warnings.back(), "Can't compile shader '" + scratchName("broken.hlsl") + "'");
    EXPECT_FALSE(manager->getShader("Broken")->hasPixelShader());
}

TEST_F(ShaderManagerTest, OnlyExactlyHLSLPixelFilesAreBuilt)
{
    // The GLSL files exist and would compile, so it is the extension that decides, and its case
    // counts. Nothing is built, no dummy steps in and no warning is logged, but the record is made
    // and keeps the file name.
    EXPECT_FALSE(loadPixel("Upper", "upper.HLSL", kGreenPixelShader));
    EXPECT_FALSE(loadPixel("Other", "other.psh", kGreenPixelShader));
    EXPECT_TRUE(warnings.empty());
    const CShader* shader = manager->getShader("Upper");
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->hasPixelShader());
    EXPECT_EQ(shader->pixelShaderFile, scratchName("upper.HLSL"));
}

TEST_F(ShaderManagerTest, AVertexHalfReplacesTheWholeRecord)
{
    ASSERT_TRUE(loadPixel("Pair", "pair.hlsl", kRedPixelShader));
    ASSERT_TRUE(loadVertex("Pair", "pair.vsh", kPlacingVertexShader));
    EXPECT_FALSE(manager->getShader("Pair")->hasPixelShader()) << "pixel halves are registered after vertex halves";
    // The file name is lost with the old record, so a reload could not bring the pixel half back
    // either.
    EXPECT_TRUE(manager->getShader("Pair")->pixelShaderFile.empty());
}

TEST_F(ShaderManagerTest, SettingAVertexOnlyShaderKeepsThePixelShaderSetBefore)
{
    ASSERT_TRUE(loadVertex("Pair", "pair.vsh", kPlacingVertexShader));
    ASSERT_TRUE(loadPixel("Pair", "pair.hlsl", kRedPixelShader));
    ASSERT_TRUE(loadVertex("VertexOnly", "vertex.vsh", kPlacingVertexShader));
    manager->setShader("Pair");
    // Setting a shader without a pixel half does not clear the one on the device, so a caller that
    // wants none has to unset the shaders first.
    manager->setShader("VertexOnly");
    platform::Direct3DPixelShader9* pixel = nullptr;
    platform::Direct3DVertexShader9* vertex = nullptr;
    // The device's getters add a reference to what they return, hence the releases at the end.
    device->GetPixelShader(&pixel);
    device->GetVertexShader(&vertex);
    EXPECT_EQ(pixel, manager->getShader("Pair")->pixelShader);
    EXPECT_EQ(vertex, manager->getShader("VertexOnly")->vertexShader);
    pixel->Release();
    vertex->Release();
}

TEST_F(ShaderManagerTest, UnsetRemovesBothShadersButKeepsTheDeclaration)
{
    ASSERT_TRUE(loadVertex("Pair", "pair.vsh", kPlacingVertexShader));
    ASSERT_TRUE(loadPixel("Pair", "pair.hlsl", kRedPixelShader));
    manager->setShader("Pair");
    CShaderManager::unsetShaders();
    platform::Direct3DPixelShader9* pixel = nullptr;
    platform::Direct3DVertexShader9* vertex = nullptr;
    platform::Direct3DVertexDeclaration9* declaration = nullptr;
    device->GetPixelShader(&pixel);
    device->GetVertexShader(&vertex);
    device->GetVertexDeclaration(&declaration);
    EXPECT_EQ(pixel, nullptr);
    EXPECT_EQ(vertex, nullptr);
    // The declaration stays on the device after the shaders are gone, so later drawing has to set
    // its own vertex format.
    EXPECT_EQ(declaration, manager->getShader("Pair")->vertexDeclaration);
    if (declaration)
        declaration->Release();
}

TEST_F(ShaderManagerTest, UnknownNamesAreReportedOnlyWhenSet)
{
    // A lookup answers null without a word, so that callers may probe for a name; only setting an
    // unknown shader is logged.
    EXPECT_EQ(manager->getShader("Nope"), nullptr);
    EXPECT_TRUE(warnings.empty());
    manager->setShader("Nope");
    EXPECT_EQ(warnings, std::vector<std::string>{"Shader with name 'Nope' doesn't exists"});
    EXPECT_FALSE(manager->reloadShader("Nope"));
}

TEST_F(ShaderManagerTest, ReloadBuildsTheFilesAgain)
{
    ASSERT_TRUE(loadVertex("Pair", "pair.hlsl", kPlacingVertexShader));
    ASSERT_TRUE(loadPixel("Pair", "pair.hlsl", kRedPixelShader));
    EXPECT_TRUE(near(drawWith("Pair"), 0xFFFF0000));
    // The new text replaces only the pixel half; the vertex file is unchanged and is simply built
    // again.
    writeFile("pair.frag.glsl", kGreenPixelShader);
    EXPECT_TRUE(manager->reloadShader("Pair"));
    EXPECT_TRUE(near(drawWith("Pair"), 0xFF00FF00));
    const CShader* shader = manager->getShader("Pair");
    // The vertex formats and file names have to survive the reload, or the next one would have
    // nothing to build from.
    EXPECT_EQ(shader->streamFVFs, std::vector<DWORD>{kClipFVF});
    EXPECT_EQ(shader->pixelShaderFile, scratchName("pair.hlsl"));
}

TEST_F(ShaderManagerTest, ReloadRecoversAShaderWhoseFileWasMended)
{
    EXPECT_FALSE(loadPixel("Mended", "mended.hlsl", kBrokenShader));
    writeFile("mended.frag.glsl", kGreenPixelShader);
    // While the dummy stood in, the record kept the registered file name, and that is what lets
    // the reload find the mended text.
    EXPECT_TRUE(manager->reloadShader("Mended"));
    EXPECT_TRUE(near(drawWith("Mended"), 0xFF00FF00));
}

TEST_F(ShaderManagerTest, ReloadAllReportsAnyHalfThatNoLongerBuilds)
{
    ASSERT_TRUE(loadPixel("A", "a.hlsl", kRedPixelShader));
    ASSERT_TRUE(loadPixel("B", "b.hlsl", kRedPixelShader));
    EXPECT_EQ(manager->getShaderNames(), (std::vector<std::string>{"A", "B"}));
    writeFile("a.frag.glsl", kGreenPixelShader);
    EXPECT_TRUE(manager->reloadAllShaders());
    EXPECT_TRUE(near(drawWith("A"), 0xFF00FF00));
    writeFile("b.frag.glsl", kBrokenShader);
    // One failing half makes the whole result false, but the other shaders are still usable: A
    // keeps its green and B draws the dummy's magenta.
    EXPECT_FALSE(manager->reloadAllShaders());
    EXPECT_TRUE(near(drawWith("A"), 0xFF00FF00));
    EXPECT_TRUE(near(drawWith("B"), kMagenta));
}

TEST_F(ShaderManagerTest, AVertexHalfWithoutFormatsDoesNotComeBack)
{
    writeFile("bare.vert.glsl", kPlacingVertexShader);
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_TRUE(CShaderManager::buildDeclaration({kClipFVF}, elements));
    // Built from finished elements, the record holds no vertex formats. A reload needs them to
    // make the declaration again, so it fails and the shader is gone afterwards; such a shader has
    // to be compiled anew by its caller.
    ASSERT_TRUE(manager->compileVertexShader("Bare", elements.data(), scratchName("bare.vsh")));
    EXPECT_FALSE(manager->reloadShader("Bare"));
    EXPECT_EQ(manager->getShader("Bare"), nullptr);
}

TEST_F(ShaderManagerTest, DeclarationsPutEachFormatInItsOwnStream)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_TRUE(CShaderManager::buildDeclaration({D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, D3DFVF_NORMAL}, elements));
    // Five elements and the end mark.
    ASSERT_EQ(elements.size(), 6u);
    // Offsets add up within a stream: 12 bytes of position, 4 of colour and 8 for each coordinate
    // pair give 0, 12, 16 and 24. The second format starts again at 0 in stream 1.
    const struct {
        WORD stream, offset;
        uint8_t usage, index;
    } expected[] = {{0, 0, D3DDECLUSAGE_POSITION, 0},
                    {0, 12, D3DDECLUSAGE_COLOR, 0},
                    {0, 16, D3DDECLUSAGE_TEXCOORD, 0},
                    {0, 24, D3DDECLUSAGE_TEXCOORD, 1},
                    {1, 0, D3DDECLUSAGE_NORMAL, 0}};
    for (size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(elements[index].Stream, expected[index].stream) << index;
        EXPECT_EQ(elements[index].Offset, expected[index].offset) << index;
        EXPECT_EQ(elements[index].Usage, expected[index].usage) << index;
        EXPECT_EQ(elements[index].UsageIndex, expected[index].index) << index;
    }
    EXPECT_TRUE(isDeclarationEnd(elements.back()));
}

struct BlendCase {
    DWORD fvf;
    // Compared only for elements that are blend weights, so it has no effect in a row that has
    // none.
    uint8_t weightType;
    // Usage and byte offset of each element in order, without the end mark.
    std::vector<std::pair<uint8_t, WORD>> usageOffsets;
};

class BlendWeightDeclarations : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendWeightDeclarations, CarryOneFloatPerWeight)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_TRUE(CShaderManager::buildDeclaration({GetParam().fvf}, elements));
    ASSERT_EQ(elements.size(), GetParam().usageOffsets.size() + 1);
    for (size_t index = 0; index < GetParam().usageOffsets.size(); ++index) {
        EXPECT_EQ(elements[index].Usage, GetParam().usageOffsets[index].first) << index;
        EXPECT_EQ(elements[index].Offset, GetParam().usageOffsets[index].second) << index;
        if (elements[index].Usage == D3DDECLUSAGE_BLENDWEIGHT) {
            EXPECT_EQ(elements[index].Type, GetParam().weightType);
        }
    }
}

// Weights follow the 12 bytes of position with 4 bytes each, so three of them put the next element
// at 24. With the last-beta flag the final beta holds four byte indices instead of a weight: of
// two betas, the weight is at 12 and the indices are at 16; of one, no weight is left.
INSTANTIATE_TEST_SUITE_P(
    Formats, BlendWeightDeclarations,
    ::testing::Values(
        // A billboard batch corner: one weight (the register offset), one coordinate pair.
        BlendCase{D3DFVF_XYZB1 | D3DFVF_TEX1, D3DDECLTYPE_FLOAT1, {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_BLENDWEIGHT, 12}, {D3DDECLUSAGE_TEXCOORD, 16}}},
        // A skinned vertex: three weights, the specular colour, two coordinate pairs.
        BlendCase{0x28A,
                  D3DDECLTYPE_FLOAT3,
                  {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_BLENDWEIGHT, 12}, {D3DDECLUSAGE_COLOR, 24}, {D3DDECLUSAGE_TEXCOORD, 28},
                   {D3DDECLUSAGE_TEXCOORD, 36}}},
        // One beta, and that one the bone indices.
        BlendCase{D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_TEX1,
                  D3DDECLTYPE_FLOAT1,
                  {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_BLENDINDICES, 12}, {D3DDECLUSAGE_TEXCOORD, 16}}},
        // Two betas, the last of them bone indices.
        BlendCase{D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4,
                  D3DDECLTYPE_FLOAT1,
                  {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_BLENDWEIGHT, 12}, {D3DDECLUSAGE_BLENDINDICES, 16}}}));

TEST_F(ShaderManagerTest, DeclarationsRefuseWhatMakesNoVertex)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    EXPECT_FALSE(CShaderManager::buildDeclaration({}, elements));
    EXPECT_FALSE(CShaderManager::buildDeclaration({0x1}, elements)) << "an unknown bit";
    EXPECT_FALSE(CShaderManager::buildDeclaration(std::vector<DWORD>(9, D3DFVF_XYZ), elements)) << "more streams than the device has";
    // The formats are checked before the file is read: 'bad.vsh' does not exist, yet only the
    // formats are reported. No dummy steps in and no record is made.
    EXPECT_FALSE(manager->loadVertexShader("Bad", {0x1}, "bad.vsh"));
    EXPECT_EQ(warnings, std::vector<std::string>{"CShaderManager: the vertex formats of shader 'Bad' make no vertex declaration"});
    EXPECT_EQ(manager->getShader("Bad"), nullptr);
}

TEST_F(ShaderManagerTest, ShadersOfTwoStreamsDrawFromBoth)
{
    // The normal is used as the colour, so a blue pixel proves that the second stream was read.
    const std::string source = "void main() { gl_Position = vec4(in_position.xy, 0.5, 1.0); v_color0 = vec4(in_normal.xyz, 1.0); }\n";
    writeFile("streams.vert.glsl", source);
    ASSERT_TRUE(manager->loadVertexShader("Streams", {D3DFVF_XYZ, D3DFVF_NORMAL}, scratchName("streams.vsh")));
    const float positions[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    // All four are the same, so interpolation gives one even blue.
    const float normals[4][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    platform::Direct3DVertexBuffer9* buffers[2] = {};
    const void* sources[2] = {positions, normals};
    for (int stream = 0; stream < 2; ++stream) {
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(positions), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffers[stream]), S_OK);
        void* bytes = nullptr;
        ASSERT_EQ(buffers[stream]->Lock(0, 0, &bytes, 0), S_OK);
        std::memcpy(bytes, sources[stream], sizeof(positions));
        buffers[stream]->Unlock();
        // The stream numbers follow the order of the formats in the load, positions first. Both
        // arrays hold three floats per vertex, hence the stride of 12.
        device->SetStreamSource(UINT(stream), buffers[stream], 0, 12);
    }
    clear(kShaderManagerClearColour);
    // This also sets the declaration over two streams. A call to SetFVF after it would replace
    // that with a layout of one stream.
    manager->setShader("Streams");
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    EXPECT_TRUE(near(pixelAt(kWidth / 2, kHeight / 2), 0xFF0000FF));
    // The streams are emptied first, so the device does not point to the buffers when they are
    // released.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    for (platform::Direct3DVertexBuffer9* buffer : buffers)
        buffer->Release();
}

TEST_F(ShaderManagerTest, WithoutADeviceNothingIsBuilt)
{
    TRenderContext deviceless;
    // Reading a context without a device takes away the one from the setup, for the profile as
    // well as for building.
    manager->readHardwareFeatures(deviceless);
    EXPECT_EQ(warnings, std::vector<std::string>{"Could not read the hardware features."});
    warnings.clear();
    CShaderManager::setPixelShaderProfile(20);
    EXPECT_EQ(warnings, std::vector<std::string>{"Cannot generate pixel shader macros"});
    warnings.clear();
    // The missing device is noticed before the file, as the single warning shows, and there is no
    // dummy either because that would need a device too.
    EXPECT_FALSE(manager->loadPixelShader("Any", "any.hlsl"));
    EXPECT_EQ(warnings, std::vector<std::string>{"CShaderManager: no device to build shader 'Any' on"});
}

} // namespace

namespace {

TEST_F(ShaderManagerTest, MatricesGoInTransposedAndFloatsAsTheirFirstComponent)
{
    // Each result component is the dot product of the position with one register, so a register
    // has to hold a column of the matrix. That is why setMatrix transposes: the shift of 1 ends up
    // in the w of c0 and gives x + 1.
    ASSERT_TRUE(loadVertex("Placed", "placed.hlsl",
                           "// constant placement c0 4\nvoid main()\n{\n"
                           "    gl_Position = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), "
                           "dot(in_position, vs_c[3]));\n}\n"));
    ASSERT_TRUE(loadPixel("Placed", "placed.hlsl", "// constant level c5\nvoid main() { ps_out = vec4(ps_c[5].xyz, 1.0); }\n"));
    CShader* shader = manager->getShader("Placed");
    shader->set(device);
    TMatrix shift;
    shift.setTranslation(TPoint(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(shader->vertexConstants->setMatrix(device, "placement", shift), S_OK);
    EXPECT_EQ(shader->pixelConstants->setFloat(device, "level", 0.5f), S_OK);
    // Each half has its own table, and 'placement' is declared only in the vertex half.
    EXPECT_EQ(shader->pixelConstants->setFloat(device, "placement", 0.5f), D3DERR_INVALIDCALL) << "a name of the other half";
    clear(kShaderManagerClearColour);
    drawClipQuad(-1, 0);
    EXPECT_TRUE(near(pixelAt(kWidth / 4, kHeight / 2), kShaderManagerClearColour));
    // 0.5 comes out as about 0x80 in red, while green and blue stay at zero because the float
    // fills only the first component.
    EXPECT_TRUE(near(pixelAt(3 * kWidth / 4, kHeight / 2), 0xFF800000));
}

// A 2 x 2 uncompressed 32-bit TGA picture, all of one colour.
std::string tgaPicture(uint32_t argb)
{
    // The 18-byte header, zero except for the picture type, the low bytes of width and height, the
    // bits per pixel and the number of alpha bits.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 32;
    bytes[17] = 8;
    // The lowest byte goes first, so 0xFF102030 is written as 30 20 10 FF, which is the blue,
    // green, red, alpha order of TGA. Four pixels add 16 bytes.
    for (int pixel = 0; pixel < 4; ++pixel)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((argb >> shift) & 0xFF);
    return bytes;
}

TEST_F(ShaderManagerTest, ShaderTexturesAreKeptByLowerCaseTitle)
{
    std::filesystem::create_directories(folder / "data/shaders/textures");
    writeFile("data/shaders/textures/noise.tga", tgaPicture(0xFF102030));
    writeFile("data/shaders/textures/readme.txt", "not a picture");
    // The manager looks for data/shaders/textures relative to the working folder.
    const ScopedWorkingFolder game(folder);
    CTextureManager textures;
    textures.setRenderContext(&context);
    manager->loadShaderTextures(textures, context);
    CTexture* noise = manager->getShaderTexture("noise");
    ASSERT_NE(noise, nullptr);
    EXPECT_TRUE(noise->isLoaded());
    EXPECT_EQ(manager->getShaderTexture("readme"), nullptr);
    EXPECT_EQ(manager->getShaderTexture("NOISE"), nullptr) << "keys are lower case, looked up exactly";
    // Both warnings come from the lookups; the text file was skipped without one during the load.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Shaders texture 'readme' is undefined", "Shaders texture 'NOISE' is undefined"}));
}

TEST_F(ShaderManagerTest, ATitleTwiceIsReportedAndTheLaterFileWins)
{
    std::filesystem::create_directories(folder / "data/shaders/textures");
    writeFile("data/shaders/textures/glow.tga", tgaPicture(0xFF0000FF));
    // The two names differ only in case and meet in the same lower-case key. This needs a file
    // system that tells case apart; otherwise the second file would overwrite the first and
    // nothing would be duplicated.
    writeFile("data/shaders/textures/Glow.tga", tgaPicture(0xFFFF0000));
    const ScopedWorkingFolder game(folder);
    CTextureManager textures;
    textures.setRenderContext(&context);
    manager->loadShaderTextures(textures, context);
    EXPECT_EQ(warnings, std::vector<std::string>{"Texture name 'glow' duplicated. Only one extension per filename is allowed"});
    const CTexture* glow = manager->getShaderTexture("glow");
    ASSERT_NE(glow, nullptr);
    // The order in which a folder is listed is not fixed, so either file may be the later one.
    EXPECT_TRUE(glow->getFileName() == "data/shaders/textures/glow.tga" || glow->getFileName() == "data/shaders/textures/Glow.tga");
    manager->loadShaderTextures(textures, context);
    EXPECT_NE(manager->getShaderTexture("glow"), nullptr) << "every level load refreshes the map";
}

} // namespace
