// Feeds arbitrary bytes to the TGA reader: a file it accepts must hold every
// pixel it reports, which the reader's own copy of the file must cover.
#include <cstdlib>

#include "FuzzFile.h"
#include "engine/render/TGAImage.h"
#include "engine/support/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CTGAImage image;
    if (!image.load(writeFuzzFile(".tga", data, size)))
        return 0;
    if (image.getFileSize() < 18 || size_t(image.getFileSize()) > size + 18)
        abort();
    // Touch the first and last byte the reader claims to hold.
    volatile uint8_t first = image.getFileImage()[0];
    volatile uint8_t last = image.getFileImage()[image.getFileSize() - 1];
    (void)first;
    (void)last;
    return 0;
}
