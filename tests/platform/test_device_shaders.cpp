/*
 * Runs GLSL shaders through the device's Direct3D style interface and checks the pixels, error
 * logs and sample counts that come out. ShaderTest prepares a vertex layout, a shader pair and
 * identity constants; a test then binds one or both shaders, loads registers and draws a square
 * through drawSquare or a rectangle through the fixture. Shaders are unbound before they are
 * released. The occlusion test works without shaders: it fills the depth buffer, draws hidden and
 * visible rectangles inside queries, and reads the counts afterwards.
 */
#include "test_device_fixture.h"

#include "platform/Direct3DQuery9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Direct3DVertexDeclaration9.h"

namespace {

constexpr D3DCOLOR kDeviceShadersRed = 0xFFFF0000, kDeviceShadersGreen = 0xFF00FF00, kDeviceShadersBlue = 0xFF0000FF, kDeviceShadersBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Clip space from registers 0-3 (a transposed matrix, as Direct3D shaders
// take it), the colour scaled by register 4.
const char kVertexShader[] = R"(#version 330 core
void main()
{
    gl_Position = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), dot(in_position, vs_c[3]));
    v_color0 = in_color * vs_c[4];
    v_texcoord0 = in_texcoord0;
}
)";

// Texture times register 0 plus colour times register 1.
const char kPixelShader[] = R"(
void main()
{
    ps_out = texture(ps_s0, v_texcoord0.xy) * ps_c[0] + v_color0 * ps_c[1];
}
)";

class ShaderTest : public DeviceFixture {
protected:
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The offsets must match Vertex: the position fills bytes 0..11, the colour 12..15 and the
        // texture coordinates 16..23. D3DDECL_END closes the list, which carries no count.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), S_OK);
        ASSERT_EQ(device->CreateVertexShader(kVertexShader, &vertexShader), S_OK);
        ASSERT_EQ(device->CreatePixelShader(kPixelShader, &pixelShader), S_OK);
        // Five registers of four floats: the identity in 0-3, then ones in register 4, which leave
        // the vertex colour as it is.
        setVertexConstants({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1});
    }

    void TearDown() override
    {
        // The device is null when the base SetUp failed early. Otherwise the objects are unbound
        // before the references held here are dropped.
        if (device) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            device->SetVertexDeclaration(nullptr);
        }
        // The three types differ, so the list is typed by their common base; an object that was
        // not created is still null and is skipped.
        for (platform::Direct3DResource9* resource :
             std::initializer_list<platform::Direct3DResource9*>{declaration, vertexShader, pixelShader})
            if (resource)
                resource->Release();
        DeviceFixture::TearDown();
    }

    void setVertexConstants(const std::vector<float>& values)
    {
        // The count is in registers of four floats, so 20 values make 5. A remainder of fewer than
        // four floats would be dropped by the division.
        device->SetVertexShaderConstantF(0, values.data(), UINT(values.size() / 4));
    }

    // The square -0.5..0.5 in clip space: pixels 16..47 by 12..35.
    void drawSquare(D3DCOLOR color)
    {
        const Vertex square[4] = {{-0.5f, 0.5f, 0.5f, color, 0, 0},
                                  {0.5f, 0.5f, 0.5f, color, 1, 0},
                                  {-0.5f, -0.5f, 0.5f, color, 0, 1},
                                  {0.5f, -0.5f, 0.5f, color, 1, 1}};
        // Set on every call, because drawScreenRect selects a vertex format of its own in between.
        device->SetVertexDeclaration(declaration);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(Vertex)), S_OK);
    }

    platform::Direct3DVertexDeclaration9* declaration = nullptr;
    platform::Direct3DVertexShader9* vertexShader = nullptr;
    platform::Direct3DPixelShader9* pixelShader = nullptr;
};

TEST_F(ShaderTest, ShaderPairDrawsWithItsConstants)
{
    platform::Direct3DTexture9* texture = nullptr;
    // With a single texel, any texture coordinate reads the same colour, so the result depends on
    // the constants alone.
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, locked, nullptr, 0);
    *static_cast<uint32_t*>(locked.pBits) = kDeviceShadersGreen;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // The pixel values fill registers 0 and 1, the weights of the texture and of the colour. With
    // both at one, green plus red gives yellow, and alpha 1 + 1 clamps to 1. Half in the first
    // component of the vertex colour register turns red 255 into 0x80.
    struct Case {
        const char* name;
        std::vector<float> vertex, pixel;
        UINT insideX;
        uint32_t inside;
        UINT outsideX;
    };
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    // Clip x shrinks to -0.25..0.25. Column 42, inside the full square, is then outside and must
    // be black.
    const std::vector<float> halfWidth = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    const Case cases[] = {
        {"colour only", identity, {0, 0, 0, 0, 1, 1, 1, 1}, 20, kDeviceShadersRed, 5},
        {"texture only", identity, {1, 1, 1, 1, 0, 0, 0, 0}, 20, kDeviceShadersGreen, 5},
        {"both", identity, {1, 1, 1, 1, 1, 1, 1, 1}, 20, 0xFFFFFF00, 5},
        // Registers 0-3 scale x by a half: the square shrinks to 24..39.
        {"matrix registers", halfWidth, {0, 0, 0, 0, 1, 1, 1, 1}, 30, kDeviceShadersRed, 42},
        {"colour register", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, 20, 0xFF800000, 5},
    };
    for (const Case& c : cases) {
        clear(kDeviceShadersBlack);
        setVertexConstants(c.vertex);
        ASSERT_EQ(device->SetPixelShaderConstantF(0, c.pixel.data(), 2), S_OK);
        drawSquare(kDeviceShadersRed);
        EXPECT_TRUE(near(pixelAt(c.insideX, 20), c.inside)) << c.name << ": " << std::hex << pixelAt(c.insideX, 20);
        EXPECT_EQ(pixelAt(c.outsideX, 20), kDeviceShadersBlack) << c.name;
    }
    const float registers[4] = {};
    // Registers 255 and 256 are asked for, and the second is past the last vertex register. The
    // next call starts at pixel register 32, just past 0..31.
    EXPECT_EQ(device->SetVertexShaderConstantF(255, registers, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantF(32, registers, 1), D3DERR_INVALIDCALL);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(ShaderTest, OneShaderCombinesWithTheFixedFunctionHalf)
{
    // A vertex shader feeding the texture stages.
    device->SetVertexShader(vertexShader);
    clear(kDeviceShadersBlack);
    // The fixture sets stage 0 to pass the diffuse colour on, so blue must arrive unchanged
    // through the vertex shader's output.
    drawSquare(kDeviceShadersBlue);
    EXPECT_EQ(pixelAt(20, 20), kDeviceShadersBlue);
    // A pixel shader behind the fixed transform of pre-transformed vertices.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(pixelShader);
    // Register 0 removes the texture term, and register 1 lets only green and alpha through, which
    // turns the white rectangle green.
    const float pixel[8] = {0, 0, 0, 0, 0, 1, 0, 1};
    device->SetPixelShaderConstantF(0, pixel, 2);
    clear(kDeviceShadersBlack);
    drawScreenRect(0, 0, 10, 10, kWhite);
    EXPECT_EQ(pixelAt(5, 5), kDeviceShadersGreen);
    EXPECT_EQ(pixelAt(15, 5), kDeviceShadersBlack);
    // The alpha test applies after a pixel shader.
    const float transparent[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    device->SetPixelShaderConstantF(0, transparent, 2);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // GREATER with reference 0 discards exactly the pixels whose alpha is 0. Blending is off, so
    // without the test the green would be written despite its zero alpha.
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    clear(kDeviceShadersBlack);
    drawScreenRect(0, 0, 10, 10, kWhite);
    EXPECT_EQ(pixelAt(5, 5), kDeviceShadersBlack);
}

TEST_F(ShaderTest, FogAppliesOnceAfterAPixelShader)
{
    // The fog factor comes from register 5; fog is a half, into blue.
    const char fogVertexShader[] = R"(
void main()
{
    gl_Position = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), dot(in_position, vs_c[3]));
    v_color0 = in_color;
    v_fog = vs_c[5].x;
}
)";
    struct Case {
        const char* name;
        const char* pixelShader;
    };
    // Each way, the red square shows once fogged: half red, half blue.
    const Case cases[] = {
        {"the layer fogs a shader that does not", "void main() { ps_out = v_color0; }\n"},
        {"a comment naming v_fog is not fog", "// v_fog is left to the layer\nvoid main() { ps_out = v_color0; }\n"},
        {"a shader that fogs itself is not fogged again",
         "void main() { ps_out = vec4(mix(ps_c[0].rgb, v_color0.rgb, v_fog), 1.0); }\n"},
    };
    platform::Direct3DVertexShader9* fogged = nullptr;
    ASSERT_EQ(device->CreateVertexShader(fogVertexShader, &fogged), S_OK);
    // The sixth register, number 5, begins with 0.5, the factor that the vertex shader writes to
    // v_fog.
    setVertexConstants({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0.5f, 0, 0, 0});
    const float fogColour[4] = {0, 0, 1, 1};
    // The shader that fogs itself reads its fog colour from this register, so it has to equal the
    // render state's blue.
    device->SetPixelShaderConstantF(0, fogColour, 1);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, kDeviceShadersBlue);
    // This switches vertex fog on. The factor still comes from the vertex shader, as the expected
    // even mix shows, and not from a distance formula.
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
    device->SetVertexShader(fogged);
    for (const Case& c : cases) {
        platform::Direct3DPixelShader9* shader = nullptr;
        ASSERT_EQ(device->CreatePixelShader(c.pixelShader, &shader), S_OK) << c.name;
        device->SetPixelShader(shader);
        clear(kDeviceShadersBlack);
        drawSquare(kDeviceShadersRed);
        // Fogging twice would leave a quarter of the red, about 0x40, with blue near 0xBF, well
        // beyond the tolerance.
        EXPECT_TRUE(near(pixelAt(20, 20), 0xFF800080)) << c.name << ": " << std::hex << pixelAt(20, 20);
        device->SetPixelShader(nullptr);
        shader->Release();
    }
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetVertexShader(nullptr);
    fogged->Release();
}

TEST_F(ShaderTest, ShaderThatDoesNotCompileIsReportedAsFailed)
{
    // The three sources fail for different reasons: an undeclared name, a missing semicolon, and a
    // missing main, which GLSL treats as an error of linking rather than of syntax.
    const struct {
        const char* name;
        bool vertex;
        const char* source;
    } cases[] = {
        {"unknown name", true, "void main() { gl_Position = undefined_position; }"},
        {"syntax", false, "void main() { ps_out = vec4(1.0) }"},
        {"no entry point", false, "vec4 colour() { return vec4(1.0); }"},
    };
    for (const auto& c : cases) {
        // Emptied so that the count below covers this source alone.
        messages.clear();
        std::string log;
        HRESULT result;
        if (c.vertex) {
            platform::Direct3DVertexShader9* shader = nullptr;
            result = device->CreateVertexShader(c.source, &shader, &log);
            EXPECT_EQ(shader, nullptr) << c.name;
        } else {
            platform::Direct3DPixelShader9* shader = nullptr;
            result = device->CreatePixelShader(c.source, &shader, &log);
            EXPECT_EQ(shader, nullptr) << c.name;
        }
        EXPECT_EQ(result, D3DXERR_INVALIDDATA) << c.name;
        // Needed for the search below to mean anything, since an empty log would be found in any
        // message.
        EXPECT_FALSE(log.empty()) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_NE(messages[0].find(log), std::string::npos) << c.name;
    }
    // Errors name the lines of the source as given.
    std::string log;
    platform::Direct3DPixelShader9* shader = nullptr;
    device->CreatePixelShader("void main()\n{\n    ps_out = missing;\n}\n", &shader, &log);
    EXPECT_NE(log.find("0:3("), std::string::npos) << log;
}

class OcclusionTest : public DeviceFixture {};

TEST_F(OcclusionTest, QueryCountsTheVisibleSamples)
{
    // A null output pointer asks only whether this kind of query is supported.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), S_OK);
    platform::Direct3DQuery9* visible = nullptr;
    platform::Direct3DQuery9* hidden = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &visible), S_OK);
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &hidden), S_OK);
    DWORD samples = 1234;
    // A query that has not been issued has no result to give.
    EXPECT_EQ(visible->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    clear(kDeviceShadersBlack);
    drawScreenRect(0, 0, 32, 48, kDeviceShadersRed, 0.2f); // the occluder, left half
    // The proxies are drawn without colour or depth writes.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Each proxy is 10 x 10 pixels at depth 0.5. From x = 40 it meets the cleared depth 1.0 and
    // all 100 samples pass; from x = 10 it lies behind the occluder's 0.2 and none do.
    const struct {
        platform::Direct3DQuery9* query;
        float left;
        DWORD expected;
    } cases[] = {{visible, 40, 100}, {hidden, 10, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.query->Issue(D3DISSUE_BEGIN), S_OK);
        // One occlusion query can be open at a time, so beginning the other must fail and leave
        // the open count undisturbed.
        EXPECT_EQ((c.query == visible ? hidden : visible)->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
        drawScreenRect(c.left, 10, c.left + 10, 20, kDeviceShadersGreen, 0.5f);
        ASSERT_EQ(c.query->Issue(D3DISSUE_END), S_OK);
    }
    // Read after both queries have ended, which shows that the second did not overwrite the first
    // one's count.
    for (const auto& c : cases) {
        HRESULT result;
        // S_FALSE means that the result is not ready yet. The flush flag sends the pending
        // commands on, so that polling can come to an end.
        while ((result = c.query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH)) == S_FALSE) {
        }
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(samples, c.expected) << c.left;
    }
    // The visible proxy was counted but wrote no colour, and the occluder's red is untouched.
    EXPECT_EQ(pixelAt(45, 15), kDeviceShadersBlack);
    EXPECT_EQ(pixelAt(15, 15), kDeviceShadersRed);
    visible->Release();
    hidden->Release();
}

} // namespace
