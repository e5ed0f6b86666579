/*
 * Checks how constant declarations in shader comments become a register table, how a registered
 * shader name leads to its GLSL file, and how shader text is read and prefixed with macros. Tables
 * of rows drive the parsing and path tests, each row giving an input and the result it must have,
 * while plain tests cover the other rules. No graphics device is made: the setters get a null
 * device because only their refusals are checked here. Each test builds its own table and strings,
 * so the order of the tests does not matter.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ShaderConstants.h"
#include "engine/render/ShaderSource.h"

namespace {

using Stage = CShaderConstants::Stage;
using Set = TShaderConstant::RegisterSet;

// One accepted declaration line and the register set, first index and number of registers it must
// give.
struct DeclarationCase {
    const char* source;
    Stage stage;
    Set set;
    int index;
    int count;
};

class ReadsDeclarations : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(ReadsDeclarations, IntoTheTable)
{
    const DeclarationCase& declared = GetParam();
    CShaderConstants table(declared.stage);
    std::string error;
    // The declaration goes in behind a line of code, so reading has to pass over other lines to
    // reach it.
    ASSERT_TRUE(table.read(std::string("void main() {}\n") + declared.source + "\n", error)) << error;
    ASSERT_EQ(table.getConstants().size(), 1u);
    const TShaderConstant* constant = table.find("value");
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->registerSet, declared.set);
    EXPECT_EQ(constant->registerIndex, declared.index);
    EXPECT_EQ(constant->registerCount, declared.count);
}

// A count of 4 from c0 covers c0 to c3, and a count left out means 1. The vertex stage takes
// registers up to c255; in the pixel stage c28 with 4 ends at c31. The blank after the slashes is
// optional, tabs separate words as well as blanks do, and a carriage return at the end of the line
// is ignored.
INSTANTIATE_TEST_SUITE_P(Declarations, ReadsDeclarations,
                         ::testing::Values(DeclarationCase{"// constant value c0 4", Stage::Vertex, Set::Float, 0, 4},
                                           DeclarationCase{"//constant value c12", Stage::Vertex, Set::Float, 12, 1},
                                           DeclarationCase{"\t// constant\tvalue c255", Stage::Vertex, Set::Float, 255, 1},
                                           DeclarationCase{"// constant value c28 4\r", Stage::Pixel, Set::Float, 28, 4},
                                           DeclarationCase{"// constant value s7", Stage::Pixel, Set::Sampler, 7, 1},
                                           DeclarationCase{"// constant value s2 1", Stage::Pixel, Set::Sampler, 2, 1}));

struct RefusedCase {
    const char* source;
    Stage stage;
};

class RefusesDeclarations : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusesDeclarations, NamingTheLine)
{
    CShaderConstants table(GetParam().stage);
    std::string error;
    // The refused line is the third, behind a valid declaration of 'first'. That makes the
    // expected line number 3, gives the table something to drop on failure, and lets a row repeat
    // the name.
    EXPECT_FALSE(table.read(std::string("void main() {}\n// constant first c1\n") + GetParam().source + "\n", error));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    EXPECT_TRUE(table.getConstants().empty()) << "a refused table holds nothing";
}

INSTANTIATE_TEST_SUITE_P(Declarations, RefusesDeclarations,
                         ::testing::Values(RefusedCase{"// constant", Stage::Vertex}, RefusedCase{"// constant 9lives c0", Stage::Vertex},
                                           RefusedCase{"// constant value x0", Stage::Vertex}, RefusedCase{"// constant value c", Stage::Vertex},
                                           RefusedCase{"// constant value c-1", Stage::Vertex},
                                           RefusedCase{"// constant value c256", Stage::Vertex},
                                           RefusedCase{"// constant value c253 4", Stage::Vertex},
                                           RefusedCase{"// constant value c30 3", Stage::Pixel},
                                           RefusedCase{"// constant value c0 0", Stage::Pixel},
                                           RefusedCase{"// constant value c0 4 more", Stage::Pixel},
                                           RefusedCase{"// constant value s0", Stage::Vertex},
                                           RefusedCase{"// constant value s8", Stage::Pixel},
                                           RefusedCase{"// constant value s0 2", Stage::Pixel},
                                           RefusedCase{"// constant first c2", Stage::Pixel}));

TEST(ShaderConstants, OtherCommentsAreNotDeclarations)
{
    CShaderConstants table(Stage::Vertex);
    std::string error;
    // A declaration has to begin its line with two slashes and the exact word 'constant'. Longer
    // words, other text before it, code in front and block comments are passed over without an
    // error, and a source with no declaration at all still reads successfully.
    EXPECT_TRUE(table.read("// constants come from the batch\n// the constant c4 is the camera\n"
                           "vec4 x; // constant value c0\n/* constant value c0 */\n",
                           error))
        << error;
    EXPECT_TRUE(table.getConstants().empty());
}

TEST(ShaderConstants, TwoNamesMayShareASampler)
{
    CShaderConstants table(Stage::Pixel);
    std::string error;
    // Names have to be unique within a table, but registers do not, so both names lead to s0.
    ASSERT_TRUE(table.read("// constant back_texture s0\n// constant diffuse_texture s0\n", error)) << error;
    EXPECT_EQ(table.find("back_texture")->registerIndex, 0);
    EXPECT_EQ(table.find("diffuse_texture")->registerIndex, 0);
}

TEST(ShaderConstants, SettersRefuseWhatTheTableDoesNotHold)
{
    CShaderConstants table(Stage::Pixel);
    std::string error;
    ASSERT_TRUE(table.read("// constant picture s0\n", error));
    const float values[4] = {};
    // The name is in the table, but as a sampler, and a vector needs a float register. As the
    // device is null, the refusal has to come without a call on it.
    EXPECT_EQ(table.setVector(nullptr, "picture", values), D3DERR_INVALIDCALL);
    EXPECT_EQ(table.setFloat(nullptr, "missing", 1.0f), D3DERR_INVALIDCALL);
}

struct PathCase {
    const char* registered;
    bool vertex;
    const char* glsl;
};

class FindsTheGLSLFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(FindsTheGLSLFile, BesideTheRegisteredName)
{
    // The order matters: the folder is settled first, then the extension is exchanged for that of
    // the stage.
    EXPECT_EQ(getGLSLPath(getShaderSourcePath(GetParam().registered), GetParam().vertex), GetParam().glsl);
}

// A bare name gets data/shaders/ in front, while a name with a slash or backslash keeps its
// folder. Only the last extension is cut, so 'two.dots.hlsl' keeps 'two.dots', and the dot in the
// folder 'a.b' does not count as one.
INSTANTIATE_TEST_SUITE_P(
    Paths, FindsTheGLSLFile,
    ::testing::Values(PathCase{"billboards3D.vsh", true, "data/shaders/billboards3D.vert.glsl"},
                      PathCase{"BlackAndWhite.hlsl", false, "data/shaders/BlackAndWhite.frag.glsl"},
                      PathCase{"billboardsRotatingDistorsion.hlsl", false, "data/shaders/billboardsRotatingDistorsion.frag.glsl"},
                      PathCase{"data/shaders/dummy_vs.vsh", true, "data/shaders/dummy_vs.vert.glsl"},
                      PathCase{"noextension", true, "data/shaders/noextension.vert.glsl"},
                      PathCase{"levels/a.b/noextension", false, "levels/a.b/noextension.frag.glsl"},
                      PathCase{"levels\\forest\\Leaves.vsh", true, "levels\\forest\\Leaves.vert.glsl"},
                      PathCase{"two.dots.hlsl", false, "data/shaders/two.dots.frag.glsl"}));

TEST(ShaderSource, MacrosComeFirstAndTheLinesCountFromTheFile)
{
    // A macro with an empty value is written without a trailing blank. The #line directive sets
    // the count back after the macros, so that compile errors give the line in the shader file.
    EXPECT_EQ(withMacros({{"LAST_CONSTANT", "255"}, {"PIXEL_SHADERS_1_1", ""}}, "void main() {}\n"),
              "#define LAST_CONSTANT 255\n#define PIXEL_SHADERS_1_1\n#line 1\nvoid main() {}\n");
}

TEST(ShaderSource, UnreadableFilesAreRefusedWithTheReason)
{
    std::string text, error;
    EXPECT_FALSE(readShaderText("data/shaders/no_such_shader.vert.glsl", text, error));
    EXPECT_EQ(error, "cannot read 'data/shaders/no_such_shader.vert.glsl'");
    EXPECT_FALSE(readShaderText("data/shaders", text, error)) << "a folder is no shader";
    const std::filesystem::path huge = std::filesystem::temp_directory_path() / "velmora_huge_shader.vert.glsl";
    // 2 << 20 is 2,097,152 characters, enough to pass the size limit. The unnamed stream closes at
    // the end of this statement, so the file is complete before it is read.
    std::ofstream(huge) << std::string(2 << 20, ' ');
    EXPECT_FALSE(readShaderText(huge.string(), text, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // The checks above do not stop the test when they fail, so the file is removed in that case
    // too.
    std::filesystem::remove(huge);
}

} // namespace
