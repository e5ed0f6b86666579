/*
 * Draws text through a Direct3D 9 device from a texture of glyphs rendered with FreeType. Creating
 * a font runs load() once: it renders the characters into one coverage image, records where each
 * sits, and uploads the image as the atlas. After that, DrawText() splits the text into lines,
 * measures and places them, and drawLine() turns each line into textured triangles in screen
 * pixels. DrawText() changes many device states, so a StateGuard saves them before and puts them
 * back on return. Measuring and drawing share the same glyph table, which has to be loaded before
 * either is used.
 */
#include "platform/Direct3DFont.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Direct3DVertexDeclaration9.h"

namespace platform {

namespace {

constexpr int kFirstCharacter = 32;
// Codes 32 to 255, 224 in all. Smaller codes such as tab or carriage return have no glyph and take
// no room in a line.
constexpr int kCharacterCount = 256 - kFirstCharacter;
constexpr UINT kAtlasWidth = 512;
// Used when the description asks for a height of 0.
constexpr int kDefaultHeight = 16;
// Slant of the italic style: x += 0.2 y, as 16.16 fixed point.
constexpr FT_Fixed kItalicShear = 0x3333;
// renderGlyphs() thickens outlines from this weight up; all lower weights look the same.
constexpr UINT kBoldWeight = 600;

// The members must keep the order kGlyphFVF describes: transformed position, diffuse colour, one
// pair of texture coordinates. drawLine() passes the size of this struct as the vertex stride.
struct GlyphVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kGlyphFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Tells a file name from a family name. "fonts/menu" counts because of the slash and "menu.ttf"
// because of its ending, which is compared case-sensitively; for other names load() takes the
// default font file.
bool isFontFile(const std::string& name)
{
    auto endsWith = [&name](const char* suffix) {
        const size_t length = std::strlen(suffix);
        return name.size() >= length && name.compare(name.size() - length, length, suffix) == 0;
    };
    return name.find('/') != std::string::npos || endsWith(".ttf") || endsWith(".otf");
}

// The device states DrawText changes, recorded so that it can put them back.
class StateGuard {
public:
    // Has to be constructed before the first state change, since it records whatever is set at
    // that moment. The object pointers it fetches come with references that the destructor gives
    // back.
    explicit StateGuard(Direct3DDevice9& device) : device(device)
    {
        for (size_t i = 0; i < renderStates.size(); ++i)
            device.GetRenderState(kRenderStates[i], renderStates[i]);
        for (size_t i = 0; i < stageStates.size(); ++i)
            device.GetTextureStageState(kStageStates[i].stage, kStageStates[i].type, stageStates[i]);
        for (size_t i = 0; i < samplerStates.size(); ++i)
            device.GetSamplerState(0, kSamplerStates[i], samplerStates[i]);
        device.GetTexture(0, &texture);
        device.GetFVF(fvf);
        device.GetVertexDeclaration(&declaration);
        device.GetVertexShader(&vertexShader);
        device.GetPixelShader(&pixelShader);
        device.GetScissorRect(scissor);
    }
    ~StateGuard()
    {
        for (size_t i = 0; i < renderStates.size(); ++i)
            device.SetRenderState(kRenderStates[i], renderStates[i]);
        for (size_t i = 0; i < stageStates.size(); ++i)
            device.SetTextureStageState(kStageStates[i].stage, kStageStates[i].type, stageStates[i]);
        for (size_t i = 0; i < samplerStates.size(); ++i)
            device.SetSamplerState(0, kSamplerStates[i], samplerStates[i]);
        device.SetTexture(0, texture);
        // The vertex layout was set either as a declaration or as an FVF code; the declaration
        // wins when there is one.
        if (declaration)
            device.SetVertexDeclaration(declaration);
        else
            device.SetFVF(fvf);
        device.SetVertexShader(vertexShader);
        device.SetPixelShader(pixelShader);
        device.SetScissorRect(scissor);
        // References are dropped only after the objects have been set again, so they stay alive
        // through those calls. Null means that nothing was bound.
        for (Direct3DResource9* held : std::initializer_list<Direct3DResource9*>{texture, declaration, vertexShader, pixelShader})
            if (held)
                held->Release();
    }
    // A copy would restore the states and release the same references a second time.
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    struct StageState {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
    };
    // A render state that DrawText() newly changes must be added here, or it leaks into the
    // caller's later drawing. The same goes for the two tables below.
    static constexpr D3DRENDERSTATETYPE kRenderStates[] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,  D3DRS_ALPHATESTENABLE,    D3DRS_ZENABLE,
        D3DRS_CULLMODE,         D3DRS_FILLMODE, D3DRS_FOGENABLE, D3DRS_STENCILENABLE, D3DRS_SCISSORTESTENABLE,
    };
    static constexpr StageState kStageStates[] = {
        {0, D3DTSS_COLOROP}, {0, D3DTSS_COLORARG1}, {0, D3DTSS_COLORARG2}, {0, D3DTSS_ALPHAOP},
        {0, D3DTSS_ALPHAARG1}, {0, D3DTSS_ALPHAARG2}, {0, D3DTSS_TEXCOORDINDEX}, {1, D3DTSS_COLOROP},
        {1, D3DTSS_ALPHAOP},
    };
    static constexpr D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU,
                                                             D3DSAMP_ADDRESSV};

    Direct3DDevice9& device;
    // Sized from the tables, so a new entry there gets its slot by itself. The tables have to be
    // declared before these members for sizeof to see them.
    std::array<DWORD, sizeof kRenderStates / sizeof kRenderStates[0]> renderStates{};
    std::array<DWORD, sizeof kStageStates / sizeof kStageStates[0]> stageStates{};
    std::array<DWORD, sizeof kSamplerStates / sizeof kSamplerStates[0]> samplerStates{};
    Direct3DTexture9* texture = nullptr;
    DWORD fvf = 0;
    Direct3DVertexDeclaration9* declaration = nullptr;
    Direct3DVertexShader9* vertexShader = nullptr;
    Direct3DPixelShader9* pixelShader = nullptr;
    RECT scissor;
};

// Indexing the tables at run time needs them to exist as objects, and language modes without
// inline variables require these definitions for that.
constexpr D3DRENDERSTATETYPE StateGuard::kRenderStates[];
constexpr StateGuard::StageState StateGuard::kStageStates[];
constexpr D3DSAMPLERSTATETYPE StateGuard::kSamplerStates[];

} // namespace

// The rendered glyphs: where each sits in the atlas and how it is placed.
struct D3DXFont::Glyphs {
    // atlasX and atlasY give the top left texel. left and top place the bitmap relative to the pen
    // and the baseline, top counting upwards; advance moves the pen, all in whole pixels.
    struct Glyph {
        int atlasX = 0, atlasY = 0, width = 0, height = 0;
        int left = 0, top = 0, advance = 0;
    };
    std::array<Glyph, kCharacterCount> glyphs;
    int ascender = 0;
    int lineHeight = 0;
    UINT atlasHeight = 0;
    std::vector<uint8_t> coverage; // kAtlasWidth x atlasHeight

    // The index cannot pass the end, as an unsigned char stops at 255: 'A' (65) is entry 33 and
    // 255 is entry 223. Callers have to handle null for codes below 32.
    const Glyph* find(unsigned char character) const
    {
        return character >= kFirstCharacter ? &glyphs[character - kFirstCharacter] : nullptr;
    }
};

D3DXFont::D3DXFont(Direct3DDevice9& device, const D3DXFONT_DESC& desc) : Direct3DResource9(device), description(desc) {}

D3DXFont::~D3DXFont()
{
    if (atlas)
        atlas->Release();
    releaseFromDevice();
}

void D3DXFont::freeDeviceObjects()
{
    // The atlas is a texture of the device and goes with it.
}

// Renders the glyphs first, because the atlas height is known only once they are placed. On
// failure `error` holds the reason and the caller has to release the font.
bool D3DXFont::load(std::string& error)
{
    const std::string path = isFontFile(description.FaceName) ? description.FaceName : kDefaultFontFile;
    glyphs.reset(new Glyphs());
    if (!renderGlyphs(description, path, *glyphs, error))
        return false;
    Direct3DDevice9& device = *getDevice();
    if (FAILED(device.CreateTexture(kAtlasWidth, glyphs->atlasHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas))) {
        error = "no atlas texture";
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(atlas->LockRect(0, locked, nullptr, 0))) {
        error = "the atlas texture cannot be written";
        return false;
    }
    // White glyphs whose alpha is the coverage: the vertex colour tints them.
    for (UINT y = 0; y < glyphs->atlasHeight; ++y) {
        // Rows are stepped by the locked pitch, which may be larger than 512 * 4 bytes. A coverage
        // of 0x80 becomes the pixel 0x80FFFFFF.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * UINT(locked.Pitch));
        for (UINT x = 0; x < kAtlasWidth; ++x)
            row[x] = (uint32_t(glyphs->coverage[size_t(y) * kAtlasWidth + x]) << 24) | 0x00FFFFFFu;
    }
    atlas->UnlockRect(0);
    // The texture now holds the image; measuring and drawing need only the placement data.
    glyphs->coverage.clear();
    return true;
}

// Fills `out` with metrics, placement and coverage. Errors leave the loop with a break instead of
// returning, so that the face and the library are closed on every path once they are open.
bool D3DXFont::renderGlyphs(const D3DXFONT_DESC& desc, const std::string& path, Glyphs& out, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = "cannot read font file '" + path + "'";
    } else {
        FT_Size_RequestRec request{};
        // A negative height asks for the em size, a positive one for the whole cell from ascender
        // to descender.
        request.type = desc.Height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_CELL;
        // FreeType takes sizes in 1/64 pixel, so a height of -12 becomes 768.
        request.height = FT_Long(desc.Height == 0 ? kDefaultHeight : std::abs(desc.Height)) * 64;
        if (FT_Request_Size(face, &request) != 0) {
            error = "font file '" + path + "' has no size " + std::to_string(desc.Height);
        } else {
            if (desc.Italic) {
                // The transform is applied by each FT_Load_Glyph, so the slant is already in the
                // outline when it is thickened and rendered.
                FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
                FT_Set_Transform(face, &shear, nullptr);
            }
            // Both parts round up to whole pixels so that lines do not overlap: an ascender of
            // 700/64 gives 11, a descender of -150/64 gives 3, and the line height is 14.
            out.ascender = int((face->size->metrics.ascender + 63) >> 6);
            out.lineHeight = out.ascender + int((-face->size->metrics.descender + 63) >> 6);
            ok = true;
            // First pass places the glyphs in rows of the atlas, keeping
            // their bitmaps; the second copies them in.
            std::vector<std::vector<uint8_t>> bitmaps(kCharacterCount);
            int x = 1, y = 1, rowHeight = 0;
            for (int i = 0; i < kCharacterCount && ok; ++i) {
                // A character the face does not have gets index 0, the font's own missing-glyph
                // shape, so it does not make loading fail.
                const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(kFirstCharacter + i));
                // Embedded bitmaps are skipped because slant and thickening work only on outlines.
                if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) {
                    error = "font file '" + path + "' cannot render character " + std::to_string(kFirstCharacter + i);
                    ok = false;
                    break;
                }
                // The strength is in 1/64 pixel and grows with the size: 16 pixels per em give 32,
                // half a pixel.
                if (desc.Weight >= kBoldWeight && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                    FT_Outline_Embolden(&face->glyph->outline, face->size->metrics.y_ppem * 2);
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                    error = "font file '" + path + "' cannot render character " + std::to_string(kFirstCharacter + i);
                    ok = false;
                    break;
                }
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                Glyphs::Glyph& glyph = out.glyphs[size_t(i)];
                glyph.width = int(bitmap.width);
                glyph.height = int(bitmap.rows);
                glyph.left = face->glyph->bitmap_left;
                glyph.top = face->glyph->bitmap_top;
                // Rounded to the nearest pixel, so 550/64 advances by 9.
                glyph.advance = int((face->glyph->advance.x + 32) >> 6);
                // The extra 1 keeps an empty texel between neighbours and at the right edge. At x
                // = 500 a width of 11 still fits (512), while 12 starts a new row.
                if (x + glyph.width + 1 > int(kAtlasWidth)) {
                    x = 1;
                    y += rowHeight + 1;
                    rowHeight = 0;
                }
                glyph.atlasX = x;
                glyph.atlasY = y;
                x += glyph.width + 1;
                rowHeight = std::max(rowHeight, glyph.height);
                // The next FT_Load_Glyph reuses the glyph slot, so the bitmap has to be copied
                // now. Copying row by row drops the padding that pitch may include, leaving
                // exactly width bytes per row for the second pass.
                auto& copy = bitmaps[size_t(i)];
                for (unsigned row = 0; row < bitmap.rows; ++row) {
                    const unsigned char* source = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
                    copy.insert(copy.end(), source, source + bitmap.width);
                }
            }
            if (ok) {
                // The last row ends at y + rowHeight; one more keeps an empty line below it.
                out.atlasHeight = UINT(y + rowHeight + 1);
                out.coverage.assign(size_t(kAtlasWidth) * out.atlasHeight, 0);
                for (int i = 0; i < kCharacterCount; ++i) {
                    const Glyphs::Glyph& glyph = out.glyphs[size_t(i)];
                    for (int row = 0; row < glyph.height; ++row)
                        std::copy_n(bitmaps[size_t(i)].begin() + std::ptrdiff_t(row) * glyph.width, glyph.width,
                                    out.coverage.begin() + std::ptrdiff_t(size_t(glyph.atlasY + row) * kAtlasWidth + size_t(glyph.atlasX)));
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

HRESULT D3DXFont::GetDesc(D3DXFONT_DESC& desc) const
{
    desc = description;
    return S_OK;
}

INT D3DXFont::lineHeight() const
{
    return glyphs ? glyphs->lineHeight : 0;
}

INT D3DXFont::measureLine(const char* begin, const char* end) const
{
    // The pen's travel, or further where a glyph's ink reaches beyond it (the
    // slant of italics), so that clipping to the measured rectangle keeps it.
    INT pen = 0, ink = 0;
    // A glyph with advance 8, left 1 and width 9 leaves the pen at 8 but its ink at 10, so a line
    // of just that glyph measures 10.
    for (const char* c = begin; c != end; ++c)
        if (const Glyphs::Glyph* glyph = glyphs->find(static_cast<unsigned char>(*c))) {
            if (glyph->width > 0)
                ink = std::max(ink, pen + glyph->left + glyph->width);
            pen += glyph->advance;
        }
    return std::max(pen, ink);
}

// Builds one triangle list for the line and draws it in a single call. It relies on the states,
// texture and vertex format DrawText() has set, so it is not usable alone.
void D3DXFont::drawLine(const char* begin, const char* end, INT x, INT y, D3DCOLOR color)
{
    std::vector<GlyphVertex> vertices;
    vertices.reserve(size_t(end - begin) * 6);
    const float atlasWidth = float(kAtlasWidth), atlasHeight = float(glyphs->atlasHeight);
    // y is the top of the line, while glyph tops are measured from the baseline. With y = 100,
    // ascender 11 and top 9, the glyph starts at row 102.
    const INT baseline = y + glyphs->ascender;
    for (const char* c = begin; c != end; ++c) {
        const Glyphs::Glyph* glyph = glyphs->find(static_cast<unsigned char>(*c));
        if (!glyph)
            continue;
        // Glyphs without ink, such as the space, add no triangles but still move the pen below.
        if (glyph->width > 0 && glyph->height > 0) {
            // Half a pixel up and left puts texel centres on pixel centres.
            const float left = float(x + glyph->left) - 0.5f, top = float(baseline - glyph->top) - 0.5f;
            const float right = left + float(glyph->width), bottom = top + float(glyph->height);
            const float u0 = float(glyph->atlasX) / atlasWidth, v0 = float(glyph->atlasY) / atlasHeight;
            const float u1 = float(glyph->atlasX + glyph->width) / atlasWidth, v1 = float(glyph->atlasY + glyph->height) / atlasHeight;
            const GlyphVertex corners[4] = {{left, top, 0, 1, color, u0, v0},
                                            {right, top, 0, 1, color, u1, v0},
                                            {left, bottom, 0, 1, color, u0, v1},
                                            {right, bottom, 0, 1, color, u1, v1}};
            // Two triangles that share the edge between corners 1 and 2. DrawText() turns culling
            // off, so their winding does not matter.
            for (int index : {0, 1, 2, 2, 1, 3})
                vertices.push_back(corners[index]);
        }
        x += glyph->advance;
    }
    if (!vertices.empty())
        getDevice()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(GlyphVertex));
}

// Returns the height of all lines, or 0 if there is nothing to draw or something needed is
// missing. `rect` is written only with DT_CALCRECT.
INT D3DXFont::DrawText(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color)
{
    if (!text || !rect || !glyphs || !getDevice())
        return 0;
    // A count never reads past the text's terminating zero.
    const size_t length = count < 0 ? std::strlen(text) : strnlen(text, size_t(count));
    if (length == 0)
        return 0;
    struct Line {
        const char* begin;
        const char* end;
        INT width;
    };
    std::vector<Line> lines;
    const char* end = text + length;
    // The comparison includes `end` so that a trailing newline adds an empty line: "a\n" gives
    // two. With DT_SINGLELINE a newline stays in the text but has no glyph, so it leaves no mark.
    for (const char* start = text; start <= end;) {
        const char* stop = (format & DT_SINGLELINE) ? end : std::find(start, end, '\n');
        lines.push_back({start, stop, measureLine(start, stop)});
        start = stop + 1;
    }
    INT widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, line.width);
    const INT height = INT(lines.size()) * glyphs->lineHeight;
    // Measuring returns before the guard is made, so it leaves the device untouched. Only the
    // right and bottom edges move.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    INT y = rect->top;
    // The whole block of lines is placed, not each line: 28 pixels of text in a rectangle 100 high
    // start 36 below its top. Text taller than the rectangle sticks out above and below.
    if (format & DT_VCENTER)
        y = rect->top + (rect->height() - height) / 2;
    else if (format & DT_BOTTOM)
        y = rect->bottom - height;
    Direct3DDevice9& device = *getDevice();
    // Lives until the function returns, after the last line is drawn.
    StateGuard guard(device);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device.SetRenderState(D3DRS_FOGENABLE, FALSE);
    device.SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device.SetRenderState(D3DRS_SCISSORTESTENABLE, (format & DT_NOCLIP) ? FALSE : TRUE);
    // Clipping is done by the scissor test. Negative edges are raised to 0, so a rectangle partly
    // off the top or left keeps its visible part.
    if (!(format & DT_NOCLIP))
        device.SetScissorRect({std::max(0, rect->left), std::max(0, rect->top), std::max(0, rect->right), std::max(0, rect->bottom)});
    // Texture times vertex colour: the white texels take on the text colour, and coverage scales
    // its alpha. Half coverage at alpha 128 blends with about 64.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Glyphs are drawn one texel to one pixel, so point sampling reproduces the rendered coverage
    // exactly.
    device.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device.SetTexture(0, atlas);
    // Without shaders the device takes the fixed-function path, which the stage states above and
    // the pre-transformed vertices are meant for.
    device.SetVertexShader(nullptr);
    device.SetPixelShader(nullptr);
    device.SetFVF(kGlyphFVF);
    for (const Line& line : lines) {
        // Each line is aligned by its own width. DT_CENTER takes precedence over DT_RIGHT, and
        // with neither flag the line starts at the left edge.
        INT x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->width() - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.width;
        drawLine(line.begin, line.end, x, y, color);
        y += glyphs->lineHeight;
    }
    return height;
}

// On success the caller owns the font and has to release it. On failure `*font` is left as it was,
// and a font that cannot be loaded is also reported through the device.
HRESULT D3DXCreateFontIndirect(Direct3DDevice9* device, const D3DXFONT_DESC& desc, D3DXFont** font)
{
    if (!device || !font)
        return D3DERR_INVALIDCALL;
    auto* created = new D3DXFont(*device, desc);
    std::string error;
    if (!created->load(error)) {
        device->report("D3DXFont: font '" + desc.FaceName + "' not created: " + error);
        created->Release();
        return D3DXERR_INVALIDDATA;
    }
    *font = created;
    return S_OK;
}

// Packs the arguments into a description. Rendering uses only the height, weight, italic flag and
// face name; the other values are kept for GetDesc().
HRESULT D3DXCreateFont(Direct3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, bool italic, DWORD charSet,
                       DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName, D3DXFont** font)
{
    D3DXFONT_DESC desc;
    desc.Height = height;
    desc.Width = width;
    desc.Weight = weight;
    desc.MipLevels = mipLevels;
    desc.Italic = italic;
    desc.CharSet = BYTE(charSet);
    desc.OutputPrecision = BYTE(outputPrecision);
    desc.Quality = BYTE(quality);
    desc.PitchAndFamily = BYTE(pitchAndFamily);
    // A std::string must not be built from a null pointer, so a missing name is replaced first.
    desc.FaceName = faceName ? faceName : "";
    return D3DXCreateFontIndirect(device, desc, font);
}

} // namespace platform
