#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/Engine/SpriteFont.h"
#include "engine/math/Color.h"
#include "engine/render/BillboardBatch.h"
#include "engine/support/XMLParser.h"

class CTexture;
class CTextureManager;
struct TRenderContext;

// One character's quad as drawText places it, in the screen units of
// CFontManager (y upward: `top` > `bottom`), with the texture coordinates of
// its cell.
struct TGlyphQuad {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// A font description of the user interface, as a control holds it: which
// sprite font, in which colour, at which scale.
class CUIFont {
public:
    CUIFont() = default;
    CUIFont(const std::string& name, float size, const TColor& colour) : name(name), colour(colour), size(size) {}

    std::string name = "default";
    TColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    float size = 1.0f;
};

// The user interface's bitmap fonts ("data/ui/fonts/fonts.xml"): it reads the
// fonts file itself, keeps the fonts by name with a current font, scale and
// colour, measures strings and draws them as one billboard per character
// through the process-wide 3D billboard batch.
//
// Screen units: horizontal quantities are fractions of the back-buffer width,
// vertical ones of its height, in the orthographic camera the caller has set
// (the user interface's covers 0..1 with y upward).
//
// The fonts file: `font` elements (name, filename, width, numspritesX,
// numspritesY) make a font current, creating it or updating the one of that
// name; `width` elements (letter, width in pixels) give the current font's
// letter widths, the first definition of a letter winning. Other elements are
// ignored. Values that would leave a font without cells are reported and
// replaced by the nearest usable ones.
class CFontManager : public CXMLParser {
public:
    static constexpr int kDefaultTextureWidth = 256;
    static constexpr float kDefaultLetterWidth = 25.0f;
    // Scales lie on a grid of 1/4096.
    static constexpr float kScaleSteps = 4096.0f;
    // drawTextFormat keeps at most this many characters.
    static constexpr int kMaxFormattedLength = 511;

    // Font textures are added to and loaded through `textures`; text is
    // measured against, and drawn on, the back buffer `context` describes.
    CFontManager(CTextureManager& textures, TRenderContext& context);
    // Releases each font's texture once.
    ~CFontManager() override;
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Reads a fonts file; false when it cannot be read or is not well formed
    // (the fonts read before the fault stay). The font of the last `font`
    // element becomes current.
    bool loadFonts(const std::string& path);
    // The texture manager let go of every texture, the fonts' references
    // with them: the fonts hold none, so reading them again takes new ones
    // without letting go of the old ones a second time.
    void forgetReleasedTextures();
    // False, and the current font kept, for an unknown name.
    bool selectFont(const std::string& name);
    // Selects the description's font when it exists, and in every case takes
    // its scale and colour; answers whether the font was found.
    bool applyFont(const CUIFont& font);
    // Truncated toward zero onto the 1/4096 grid; a value that is not finite
    // is reported and ignored.
    void setScale(float value);
    void setColor(const TColor& value);

    // Before any font was read these answer 0.
    float getLineHeight() const;
    // The letter's width as a fraction of the texture width; 0 without one.
    float getLetterWidth(unsigned char letter) const;
    float getTextWidth(const std::string& text) const;
    // Draws the text with its top-left corner at (x, y). Nothing is drawn
    // before a font was read, or while the current font's texture is not
    // loaded or there is no billboard batch.
    void drawText(float x, float y, const std::string& text);
    void drawTextFormat(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // The quads drawText would draw, for callers that gather them into batches
    // of their own; answers the current font's texture, or null (and no
    // quads) where drawText would draw nothing.
    CTexture* getGlyphQuads(float x, float y, const std::string& text, std::vector<TGlyphQuad>& quads);

    float getScale() const { return scale; }
    const TColor& getColor() const { return colour; }
    const TSpriteFont* getCurrentFont() const { return currentFont; }
    // Null for an unknown name.
    const TSpriteFont* findFont(const std::string& name) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

private:
    // On-screen extents of the current font's cell at the current scale.
    struct TCellMetrics {
        float cellWidth = 0.0f;
        float unscaledWidth = 0.0f;
        float unscaledHeight = 0.0f;
    };
    // A known letter's on-screen width and the blank margin on each side of
    // it inside its cell.
    struct TGlyphMetrics {
        float width = 0.0f;
        float margin = 0.0f;
    };

    void readFont(const CXMLAttributes& attributes);
    void readLetterWidth(const CXMLAttributes& attributes);
    void takeTexture(TSpriteFont& font, const std::string& fileName);
    // False while no back buffer size is known.
    bool getCellMetrics(TCellMetrics& metrics) const;
    TGlyphMetrics getGlyphMetrics(float letterWidth, const TCellMetrics& cell) const;
    // True when the current font can draw: read, its texture loaded, and the
    // back buffer's size known.
    bool canDraw(TCellMetrics& cell) const;
    // Fills one record per drawn character; answers how many.
    int fillSprites(float x, float y, const std::string& text, const TCellMetrics& cell);

    CTextureManager& textures;
    TRenderContext& context;
    int textureWidth = kDefaultTextureWidth;
    TSpriteFont* currentFont = nullptr;
    float scale = 1.0f;
    TColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::map<std::string, TSpriteFont> fonts;
    std::vector<TBillboard> sprites;
};
