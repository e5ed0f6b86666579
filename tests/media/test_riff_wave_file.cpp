/*
 * Tests a reader of RIFF WAVE data on files built in memory, chunk by chunk. Good files must give
 * back their format and samples, in pieces and again after a reset. Damaged ones are made by
 * stating sizes that differ from the bytes present, and each must fail with a single warning and
 * leave the reader as if nothing had been opened. A file that cannot be opened at all fails
 * without a warning.
 */
#include "media/RiffWaveFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WaveBytes.h"
#include "common/WarningRecorder.h"

using namespace wave_bytes;

namespace {

// Each byte holds its own index, so a piece read from the wrong place shows up in a comparison.
Bytes counting(size_t count)
{
    Bytes bytes;
    for (size_t index = 0; index < count; ++index)
        bytes.push_back(uint8_t(index));
    return bytes;
}

// The size stated and the bytes present are given separately, so a test can make them disagree:
// (2, 2) is a sound format, while (40, 2) claims 38 bytes more than there are.
Bytes adpcmFormat(uint16_t extraSize, size_t extraPresent)
{
    Bytes body = formatBody(2, 1, 22050, 4);
    putWord(body, extraSize);
    body.resize(body.size() + extraPresent, 0xAB);
    return body;
}

TEST(RiffWaveFile, ReadsTheDataChunkInPiecesAndFromTheStartAgain)
{
    const Bytes samples = counting(10);
    // A chunk of odd size before the format keeps its pad byte.
    CRiffWaveFile wave;
    const Bytes file = riff({{"LIST", counting(3)}, {"fmt ", formatBody(1, 2, 22050, 16)}, {"data", samples}});
    ASSERT_EQ(wave.openFromMemory(file.data(), file.size()), S_OK);
    ASSERT_NE(wave.getFormat(), nullptr);
    EXPECT_EQ(wave.getFormat()->nChannels, 2);
    EXPECT_EQ(wave.getFormat()->nSamplesPerSec, 22050u);
    EXPECT_EQ(wave.getFormat()->nBlockAlign, 4);
    // A 16-byte format body ends before the extra size field, so the reader has to supply the zero
    // itself.
    EXPECT_EQ(wave.getFormat()->cbSize, 0);
    EXPECT_EQ(wave.getSize(), 10u);

    // The filler 0xEE does not occur among the samples 0 to 9, so a byte written past the data can
    // be seen.
    Bytes read(16, 0xEE);
    uint32_t count = 0;
    ASSERT_EQ(wave.read(read.data(), 4, &count), S_OK);
    EXPECT_EQ(count, 4u);
    // Asks for 12 bytes where 10 - 4 = 6 are left: the read succeeds, and the count tells how many
    // came.
    ASSERT_EQ(wave.read(read.data() + 4, 12, &count), S_OK);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 10), samples);
    EXPECT_EQ(read[10], 0xEE);
    // At the end of the data a read still returns S_OK, so a caller must look for a count of 0 and
    // not for an error.
    ASSERT_EQ(wave.read(read.data(), 4, &count), S_OK);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(wave.resetFile(), S_OK);
    ASSERT_EQ(wave.read(read.data(), 16, &count), S_OK);
    EXPECT_EQ(count, 10u);
}

TEST(RiffWaveFile, KeepsTheExtraBytesOfOtherFormats)
{
    const Bytes file = riff({{"fmt ", adpcmFormat(2, 2)}, {"data", counting(8)}});
    CRiffWaveFile wave;
    ASSERT_EQ(wave.openFromMemory(file.data(), file.size()), S_OK);
    EXPECT_EQ(wave.getFormat()->wFormatTag, 2);
    EXPECT_EQ(wave.getFormat()->cbSize, 2);
    EXPECT_EQ(wave.getFormatExtra(), Bytes({0xAB, 0xAB}));
}

// The warning is kept without the class name, which the test puts in front when it compares.
struct TDamagedWave {
    const char* name;
    Bytes bytes;
    const char* warning;
};

TEST(RiffWaveFile, RefusesDamagedFilesWithOneWarning)
{
    const Bytes format = formatBody(1, 1, 22050, 16);
    const Bytes sound = riff({{"fmt ", format}, {"data", counting(8)}});
    // A number after a chunk's bytes is the size its header states in place of the true one, and a
    // number after the whole list does the same for the RIFF chunk. When a file is cut inside its
    // data, the RIFF chunk is the one reported, because the outer size is checked before the
    // chunks within.
    const std::vector<TDamagedWave> cases = {
        {"RIFF size past the file", riff({{"fmt ", format}, {"data", counting(8)}}, 1000),
         "chunk 'RIFF' of '(memory)' runs past the end of the file"},
        {"RIFF size below its form type", riff({{"fmt ", format}, {"data", counting(8)}}, 2),
         "chunk 'RIFF' of '(memory)' runs past the end of the file"},
        {"data size past the file", riff({{"fmt ", format}, {"data", counting(8), 0x7FFFFFF0}}),
         "chunk 'data' of '(memory)' runs past the end of the file"},
        {"data size past the RIFF chunk", riff({{"fmt ", format}, {"data", counting(8), 12}}),
         "chunk 'data' of '(memory)' runs past the end of the file"},
        {"format size past the file", riff({{"fmt ", format, 0xFFFFFFFF}, {"data", counting(8)}}),
         "chunk 'fmt ' of '(memory)' runs past the end of the file"},
        {"chunk before the format past the file", riff({{"LIST", counting(4), 400}, {"fmt ", format}}),
         "chunk 'LIST' of '(memory)' runs past the end of the file"},
        {"file cut inside the data", Bytes(sound.begin(), sound.end() - 3),
         "chunk 'RIFF' of '(memory)' runs past the end of the file"},
        {"format of 14 bytes", riff({{"fmt ", Bytes(format.begin(), format.begin() + 14)}, {"data", counting(8)}}),
         "format chunk of '(memory)' holds 14 bytes, fewer than 16"},
        {"extra size past the format chunk", riff({{"fmt ", adpcmFormat(40, 2)}, {"data", counting(8)}}),
         "format chunk of '(memory)' is shorter than its format"},
        {"extra size missing", riff({{"fmt ", formatBody(2, 1, 22050, 4)}, {"data", counting(8)}}),
         "format chunk of '(memory)' is shorter than its format"},
        {"no data chunk", riff({{"fmt ", format}}), "'(memory)' has no 'data' chunk"},
        {"no format chunk", riff({{"data", counting(8)}}), "'(memory)' has no 'fmt ' chunk"},
        {"not RIFF", Bytes({'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), "'(memory)' is not a RIFF WAVE file"},
        {"not WAVE", Bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}), "'(memory)' is not a RIFF WAVE file"},
        {"shorter than a header", Bytes({'R', 'I', 'F', 'F'}), "'(memory)' is not a RIFF WAVE file"},
    };
    for (const TDamagedWave& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        // A new recorder and a new reader for each case, so the count of one warning belongs to
        // this file alone.
        CWarningRecorder warnings;
        CRiffWaveFile wave;
        EXPECT_EQ(wave.openFromMemory(damaged.bytes.data(), damaged.bytes.size()), E_FAIL);
        EXPECT_EQ(wave.getSize(), 0u);
        EXPECT_EQ(wave.getFormat(), nullptr);
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_EQ(warnings.all()[0], std::string("CRiffWaveFile: ") + damaged.warning);
        uint8_t byte = 0;
        uint32_t count = 0;
        // After a failed open a read is refused as not initialized, even where the format chunk
        // itself was good.
        EXPECT_EQ(wave.read(&byte, 1, &count), CO_E_NOTINITIALIZED);
    }
}

TEST(RiffWaveFile, AMissingFileFailsWithoutWarning)
{
    CWarningRecorder warnings;
    CRiffWaveFile wave;
    // An empty name is an invalid argument, while a missing path and a directory are ordinary
    // failures to open. Callers can tell the first from the others by the code returned.
    EXPECT_EQ(wave.open(""), E_INVALIDARG);
    EXPECT_EQ(wave.open("/nonexistent/velmora/sound.wav"), E_FAIL);
    EXPECT_EQ(wave.open("/"), E_FAIL);
    EXPECT_EQ(wave.getSize(), 0u);
    EXPECT_TRUE(warnings.all().empty());
}

} // namespace
