#pragma once
#include <memory>
#include <string>

#include "platform/Direct3DResource9.h"

namespace platform {

class Direct3DTexture9;

// DrawText format flags (the Win32 values).
constexpr DWORD DT_TOP = 0x0000;
constexpr DWORD DT_LEFT = 0x0000;
constexpr DWORD DT_CENTER = 0x0001;
constexpr DWORD DT_RIGHT = 0x0002;
constexpr DWORD DT_VCENTER = 0x0004;
constexpr DWORD DT_BOTTOM = 0x0008;
constexpr DWORD DT_SINGLELINE = 0x0020;
constexpr DWORD DT_NOCLIP = 0x0100;
constexpr DWORD DT_CALCRECT = 0x0400;

constexpr UINT FW_NORMAL = 400;
constexpr UINT FW_BOLD = 700;

// The D3DX font description. Height > 0 is the cell height in pixels (ascent
// plus descent), < 0 the character height; Width, MipLevels, CharSet,
// OutputPrecision, Quality and PitchAndFamily are kept but change nothing.
// FaceName: a path to a font file (containing '/' or ending in ".ttf" or
// ".otf") is loaded as given; any other name (a Windows face name such as
// "sahara-normal") is drawn with DejaVu Sans, kDefaultFontFile.
struct D3DXFONT_DESC {
    INT Height = 0;
    UINT Width = 0;
    UINT Weight = FW_NORMAL;
    UINT MipLevels = 0;
    bool Italic = false;
    BYTE CharSet = 0;
    BYTE OutputPrecision = 0;
    BYTE Quality = 0;
    BYTE PitchAndFamily = 0;
    std::string FaceName;
};

constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A text font drawn through its device: the glyphs of the single-byte
// characters 32 to 255 (read as Latin-1) are rendered once by FreeType into an
// atlas texture, and DrawText draws one textured, alpha-blended quad per
// character with the fixed-function pipeline, leaving the device's states as
// it found them.
class D3DXFont : public Direct3DResource9 {
public:
    // Draws `count` characters of `text` (-1: up to the terminating zero) into
    // `rect` with the DT_ flags above and the colour, lines broken at '\n'
    // unless DT_SINGLELINE. Returns the height of the text in pixels, 0 for an
    // empty text or a failure. With DT_CALCRECT nothing is drawn: the rectangle
    // grows to hold the text (right and bottom move; with DT_CENTER or
    // DT_RIGHT the text is measured from rect.left all the same).
    INT DrawText(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color);
    HRESULT GetDesc(D3DXFONT_DESC& desc) const;
    // The atlas lives in OpenGL and survives a reset; kept for callers.
    HRESULT OnLostDevice() { return S_OK; }
    HRESULT OnResetDevice() { return S_OK; }
    // Pixels from one line to the next.
    INT lineHeight() const;

private:
    friend HRESULT D3DXCreateFontIndirect(Direct3DDevice9* device, const D3DXFONT_DESC& desc, D3DXFont** font);
    struct Glyphs;
    D3DXFont(Direct3DDevice9& device, const D3DXFONT_DESC& desc);
    ~D3DXFont() override;
    bool load(std::string& error);
    // Renders the single-byte characters with FreeType; false with the reason.
    static bool renderGlyphs(const D3DXFONT_DESC& desc, const std::string& path, Glyphs& out, std::string& error);
    void freeDeviceObjects() override;
    INT measureLine(const char* begin, const char* end) const;
    void drawLine(const char* begin, const char* end, INT x, INT y, D3DCOLOR color);

    D3DXFONT_DESC description;
    std::unique_ptr<Glyphs> glyphs;
    Direct3DTexture9* atlas = nullptr;
};

// Creates the font; a font file that cannot be read or rendered is reported
// through the device's message handler ("D3DXFont: ...") and answers
// D3DXERR_INVALIDDATA with no font.
HRESULT D3DXCreateFontIndirect(Direct3DDevice9* device, const D3DXFONT_DESC& desc, D3DXFont** font);
HRESULT D3DXCreateFont(Direct3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, bool italic, DWORD charSet,
                       DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName, D3DXFont** font);

} // namespace platform
