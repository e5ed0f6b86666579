// make_sprite_fonts <game folder>
//
// Renders the user interface's sprite fonts from the DejaVu faces of Debian's
// fonts-dejavu-core into "data/ui/fonts/" (the atlases and "fonts.xml" with
// every letter's width) and draws the loading bar's tiles into
// "data/textures/". The output is committed; run this again after changing a
// recipe here.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/TGAImage.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/XMLText.h"
#include "tools/fontgen/LoadingBarTiles.h"
#include "tools/fontgen/SpriteFontRenderer.h"

namespace {

const char kFaceFolder[] = "/usr/share/fonts/truetype/dejavu/";
const char kFontsFile[] = "data/ui/fonts/fonts.xml";

// 32-pixel cells hold a 24-pixel em with its ascenders and descenders.
const std::vector<TSpriteFontRecipe>& getRecipes()
{
    static const std::vector<TSpriteFontRecipe> recipes = {
        {"default", std::string(kFaceFolder) + "DejaVuSans.ttf", "data/ui/fonts/default.tga", ECharacterSet::kLatin1, 512, 16, 24},
        {"bold", std::string(kFaceFolder) + "DejaVuSans-Bold.ttf", "data/ui/fonts/bold.tga", ECharacterSet::kLatin1, 512, 16, 24},
        {"cyrillic", std::string(kFaceFolder) + "DejaVuSans.ttf", "data/ui/fonts/cyrillic.tga", ECharacterSet::kCyrillic, 512, 16, 24},
    };
    return recipes;
}

std::string fontElement(const TSpriteFontRecipe& recipe, const TRenderedSpriteFont& font, const std::vector<TSpriteLetter>& letters)
{
    const std::string cells = std::to_string(recipe.cellsPerSide);
    std::string text = "\t<font name=\"" + escapeXMLText(recipe.name) + "\" filename=\"" + escapeXMLText(recipe.atlasFile) +
                       "\" width=\"" + std::to_string(recipe.textureWidth) + "\" numspritesX=\"" + cells + "\" numspritesY=\"" +
                       cells + "\">\n";
    for (const TSpriteLetter& letter : letters)
        text += "\t\t<width letter=\"" + escapeXMLText(letter.utf8) + "\" width=\"" + std::to_string(font.widths.at(letter.byte)) +
                "\"/>\n";
    return text + "\t</font>\n";
}

bool writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::string error;
    std::filesystem::create_directories(path.parent_path());
    if (replaceFileContents(path.string(), contents, error))
        return true;
    std::fprintf(stderr, "make_sprite_fonts: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

bool writePicture(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    std::filesystem::create_directories(path.parent_path());
    if (writeTGA(path.string(), width, height, pixels.data(), 32, width * 4) == 0)
        return true;
    std::fprintf(stderr, "make_sprite_fonts: cannot write %s\n", path.c_str());
    return false;
}

// Says which letters of its character set a font goes without, so that
// whoever regenerates the fonts sees what texts cannot show.
void reportLeftOut(const TSpriteFontRecipe& recipe, const std::vector<TSpriteLetter>& leftOut)
{
    for (const TSpriteLetter& letter : leftOut)
        std::fprintf(stderr, "make_sprite_fonts: font '%s' leaves out %s: the game's XML reader makes byte 0x%02X of it\n",
                     recipe.name.c_str(), formatCodePoint(letter.codePoint).c_str(), unsigned(letter.byte));
}

bool makeFonts(const std::filesystem::path& root)
{
    CSpriteFontRenderer renderer;
    // The file is read as UTF-8, so Cyrillic letters stay legible in it.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<!-- Made by make_sprite_fonts (tools/fontgen): regenerate, do not edit.\n"
                      "     A font's cell i holds the letter of byte 32 + i; widths are advances in atlas pixels.\n"
                      "     \"default\" and \"bold\" hold Latin-1, \"cyrillic\" the letters at their ISO-8859-5 bytes. -->\n"
                      "<fonts>\n";
    for (const TSpriteFontRecipe& recipe : getRecipes()) {
        const TSpriteLetterSet letters = makeSpriteLetterSet(recipe.characterSet);
        reportLeftOut(recipe, letters.leftOut);
        TRenderedSpriteFont font;
        std::string error;
        if (!renderer.render(recipe, letters.letters, font, error)) {
            std::fprintf(stderr, "make_sprite_fonts: font '%s': %s\n", recipe.name.c_str(), error.c_str());
            return false;
        }
        if (!writePicture(root / recipe.atlasFile, font.side, font.side, font.pixels))
            return false;
        xml += fontElement(recipe, font, letters.letters);
    }
    return writeFile(root / kFontsFile, xml + "</fonts>\n");
}

bool makeLoadingBar(const std::filesystem::path& root)
{
    return writePicture(root / "data/textures/LoadingBarDown.tga", TBarTile::kWidth, TBarTile::kHeight, makeLoadingBarDown().pixels) &&
           writePicture(root / "data/textures/LoadingBarUp.tga", TBarTile::kWidth, TBarTile::kHeight, makeLoadingBarUp().pixels);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sprite_fonts <game folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    return makeFonts(root) && makeLoadingBar(root) ? 0 : 1;
}
