// Feeds arbitrary bytes to the decoder of a video's sound track as a file:
// it must open or refuse it, decode it to its end, start it again and decode
// some more, without reading or writing outside its buffers whatever the
// container and the stream claim.
#include <memory>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "media/VideoSoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    std::unique_ptr<CVideoSoundDecoder> decoder = CVideoSoundDecoder::open(writeFuzzFile(".mkv", data, size));
    if (!decoder)
        return 0;
    std::vector<int16_t> block(size_t(1024) * size_t(decoder->getChannels()));
    // A bounded read: a stream may claim to be far longer than its bytes.
    for (int blocks = 0; blocks < 4096 && decoder->read(block.data(), 1024) > 0; ++blocks) {
    }
    if (decoder->seek(0))
        decoder->read(block.data(), 1024);
    return 0;
}
