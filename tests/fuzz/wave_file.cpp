// Feeds arbitrary bytes to the RIFF WAVE reader: a file it accepts must give
// exactly its data chunk's bytes, all from inside the file, and give them
// again after a rewind.
#include <cstdlib>
#include <vector>

#include "engine/support/Log.h"
#include "FuzzFile.h"
#include "media/RiffWaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CRiffWaveFile wave;
    if (FAILED(wave.open(writeFuzzFile(".wav", data, size))))
        return 0;
    if (!wave.getFormat() || wave.getSize() > size)
        abort();
    std::vector<uint8_t> first(wave.getSize() + 1), second(wave.getSize() + 1);
    uint32_t read = 0;
    if (FAILED(wave.read(first.data(), uint32_t(first.size()), &read)) || read != wave.getSize())
        abort();
    if (FAILED(wave.resetFile()) || FAILED(wave.read(second.data(), uint32_t(second.size()), &read)) || first != second)
        abort();
    return 0;
}
