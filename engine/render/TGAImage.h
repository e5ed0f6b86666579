#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An uncompressed TGA file held in memory, as the terrain maps, the grass and
// forest maps and the screenshots are stored. The image keeps the file image:
// the 18 header bytes as read (the origin bits are not rewritten) followed by
// the pixel rows, top row first and left pixel first whatever origin the file
// declares, so that it can also be handed whole to a texture loader.
//
// Only what the game itself writes and reads pixel by pixel is accepted:
// uncompressed true-colour or greyscale images (types 2 and 3) of 8, 15, 16, 24
// or 32 bits per pixel. Run-length encoded and colour-mapped files are refused;
// an image ID is skipped and not kept.
class CTGAImage {
public:
    static constexpr int HEADER_SIZE = 18;

    // Replaces the image with the file's. False when the file cannot be opened
    // or read, or is not a file this reader accepts: a warning says why and
    // the image is left as it was.
    bool load(const std::string& path);
    // Drops the file image; width, height and bits per pixel keep their values.
    void free();

    // Null while no file image is held.
    uint8_t* getPixels();
    const uint8_t* getPixels() const;
    uint8_t* getFileImage();
    const uint8_t* getFileImage() const;
    // Header plus pixel rows, in bytes.
    int getFileSize() const;

    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;

private:
    std::vector<uint8_t> fileImage;
};

// How the rows of a written TGA file are stored. Bottom row first is the
// format's own default; a picture meant for other programs is stored top row
// first with the descriptor saying so, since some of them (ImageMagick's
// converter among them) keep the stored order whatever the descriptor says.
enum ETgaRowOrder { TGA_BOTTOM_ROW_FIRST, TGA_TOP_ROW_FIRST };

// Writes `height` rows of `width` pixels, top row first and `pitch` bytes
// apart, as an uncompressed TGA file stored in the given row order (greyscale
// at 8 bits per pixel, true colour otherwise; 15 bits are written as 16). The
// file is replaced whole or not at all. 0 when written, -1 otherwise;
// arguments that cannot be stored are also reported through a warning.
int writeTGA(const std::string& path, int width, int height, const void* pixels, int bitsPerPixel, int pitch,
             ETgaRowOrder order = TGA_BOTTOM_ROW_FIRST);
