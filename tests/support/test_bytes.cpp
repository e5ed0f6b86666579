/*
 * Packs bytes into blobs and back, in place, between raw buffers and from files. A blob is the
 * four characters COMP, the content size in four little-endian bytes, then a zlib stream. The
 * helpers build content and blobs, and the tests change a size or a byte to see how unpacking
 * reacts. Failure is -1 or false, with the reason going to a warning or, if the caller passes a
 * string, to that string instead.
 */
#include "engine/support/Bytes.h"

#include "test_file_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

// A fixed seed gives the same bytes on each run. Bytes like these hardly compress, so the blob
// stays about as large as its content, which the size limit test below depends on.
VBytes randomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    VBytes bytes(static_cast<int>(count));
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

// The result has text length times count bytes: 20 characters repeated 50 times give 1000.
VBytes repeatedText(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return VBytes(all);
}

// Works on a copy because compress replaces the bytes of the object it is called on.
VBytes blobOf(const VBytes& content)
{
    VBytes blob = content;
    blob.compress();
    return blob;
}

// Overwrites bytes 4 to 7, lowest byte first, so 1000, which is 0x3E8, is stored as E8 03 00 00.
// The stream stays as it was and then no longer agrees with its header. The blob must have at
// least 8 bytes.
void setStoredSize(VBytes& blob, uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        blob[4 + i] = static_cast<uint8_t>(size >> (8 * i));
}

} // namespace

TEST(VBytes, ConstructorsGiveTheirBytes)
{
    EXPECT_TRUE(VBytes().empty());
    // A number gives that many zero bytes, not one byte with that value.
    EXPECT_EQ(VBytes(5), VBytes(std::string(5, '\0')));
    // The length is passed explicitly, since a string built from the bare literal would stop at
    // the zero byte.
    const VBytes text(std::string("ab\0c", 4));
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[2], 0);
    EXPECT_EQ(text[3], 'c');
}

// A true answer does not mean the blob can be unpacked: "COMP" alone passes here, yet is shorter
// than the 8-byte header. The match is by exact case and only at the start.
TEST(VBytes, IsCompressedTestsOnlyTheMagic)
{
    const struct {
        const char* text;
        bool compressed;
    } cases[] = {
        {"", false}, {"COM", false}, {"COMP", true}, {"COMPanything", true}, {"comp1234", false}, {"XCOMP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VBytes(std::string(c.text)).isCompressed(), c.compressed) << c.text;
}

TEST(VBytes, BlobHeaderIsLittleEndianAndStreamIsZlibDefault)
{
    const VBytes content = repeatedText("<unit name=\"tank\"/>\n", 50);
    ASSERT_EQ(content.size(), 1000u);
    VBytes blob = content;
    const int size = blob.compress();

    ASSERT_EQ(size, static_cast<int>(blob.size()));
    const uint8_t header[8] = {'C', 'O', 'M', 'P', 0xE8, 0x03, 0x00, 0x00};
    ASSERT_TRUE(std::equal(header, header + 8, blob.begin()));

    // compressBound gives the worst-case size. compress2 then puts the real length into
    // streamLength, so only that part is compared.
    std::vector<uint8_t> stream(compressBound(content.size()));
    uLongf streamLength = stream.size();
    ASSERT_EQ(compress2(stream.data(), &streamLength, content.data(), content.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    // Byte equality fixes the compression level as well as the format: another level could still
    // inflate correctly but would fail here.
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 8, blob.end()),
              std::vector<uint8_t>(stream.begin(), stream.begin() + streamLength));
}

TEST(VBytes, CompressThenUncompressRestoresTheBytes)
{
    const struct {
        const char* name;
        VBytes content;
    } cases[] = {
        {"empty", VBytes()},
        {"one byte", VBytes(std::string("x"))},
        {"zeros", VBytes(100000)},
        {"random", randomBytes(70000, 1)},
        {"text", repeatedText("g_set(\"x\", 1.5)\n", 3000)},
        {"looks like a blob", VBytes(std::string("COMP\x05\0\0\0", 8))},
    };
    // The last case starts with the magic itself. It must be packed again like other content and
    // come back as those 8 bytes, not be taken for a finished blob.
    for (const auto& c : cases) {
        VBytes bytes = c.content;
        ASSERT_GT(bytes.compress(), 8) << c.name;
        EXPECT_TRUE(bytes.isCompressed()) << c.name;
        EXPECT_EQ(bytes.uncompress(), static_cast<int>(c.content.size())) << c.name;
        EXPECT_EQ(bytes, c.content) << c.name;
    }
}

TEST(VBytes, EmptyContentHasAHeaderAndAnEmptyStream)
{
    VBytes bytes;
    const int size = bytes.compress();
    // The stream takes 2 + 2 + 4 bytes for those three parts, on top of the 8-byte blob header.
    EXPECT_EQ(size, 8 + 8); // zlib header, one empty final block, adler-32
    EXPECT_EQ(VBytes(std::string(bytes.begin(), bytes.begin() + 8)), VBytes(std::string("COMP\0\0\0\0", 8)));
    // 0 is a success here and -1 a failure, so callers must test for a negative result, not for
    // zero.
    EXPECT_EQ(bytes.uncompress(), 0);
    EXPECT_TRUE(bytes.empty());
}

// Each unsound blob is refused with a warning and leaves the buffer as it was.
TEST(VBytes, UnsoundBlobsAreRefusedAndChangeNothing)
{
    const VBytes text = repeatedText("<lua_code>print(1)</lua_code>\n", 40);
    const VBytes blob = blobOf(text);
    const uint32_t streamLength = static_cast<uint32_t>(blob.size() - 8);

    // The stream has about 300000 bytes, and 1032 times that is about 309 million, so a claim of
    // 300 million passes the ratio check and only the size limit can refuse it.
    VBytes tooBigForLimit = blobOf(randomBytes(300000, 2)); // incompressible: ratio allows 300 MB
    setStoredSize(tooBigForLimit, 300u * 1000 * 1000);
    VBytes tooBigForRatio = blob;
    // Deflate expands a stream at most about 1032 times, so a stream of 50 bytes can give no more
    // than 51600. This claims one byte beyond that bound.
    setStoredSize(tooBigForRatio, 1032 * streamLength + 1);
    VBytes sizeTooSmall = blob;
    // The text has 30 times 40, or 1200 bytes. Claims of 1199 and 1201 are both plausible, so the
    // mismatch is found only by inflating.
    setStoredSize(sizeTooSmall, static_cast<uint32_t>(text.size() - 1));
    VBytes sizeTooLarge = blob;
    setStoredSize(sizeTooLarge, static_cast<uint32_t>(text.size() + 1));
    VBytes truncated = blob;
    // Cuts off the 4-byte checksum and the last byte of the compressed data before it.
    truncated.resize(truncated.size() - 5);
    VBytes damaged = blob;
    // Exclusive-or with a non-zero value is sure to change the byte, whatever it was.
    damaged[damaged.size() / 2] ^= 0x55;
    VBytes wrongMagic = blob;
    wrongMagic[3] = 'X';

    const struct {
        const char* name;
        VBytes blob;
        const char* warning;
    } cases[] = {
        {"shorter than header", VBytes(std::string("COMP\x01\x00", 6)), "shorter than its header"},
        {"wrong magic", wrongMagic, "does not start with \"COMP\""},
        {"above the size limit", tooBigForLimit, "exceeds the limit"},
        {"above deflate's ratio", tooBigForRatio, "is impossible for"},
        {"stored size too small", sizeTooSmall, "does not inflate to the stored size"},
        {"stored size too large", sizeTooLarge, "does not inflate to the stored size"},
        {"truncated stream", truncated, "does not inflate to the stored size"},
        {"damaged stream", damaged, "does not inflate to the stored size"},
    };
    WarningRecorder warnings;
    for (const auto& c : cases) {
        // Cleared for each case, so the count of one below belongs to a single call.
        warnings.clear();
        VBytes bytes = c.blob;
        EXPECT_EQ(bytes.uncompress(), -1) << c.name;
        EXPECT_EQ(bytes, c.blob) << c.name;
        ASSERT_EQ(warnings.texts().size(), 1u) << c.name;
        EXPECT_EQ(warnings.texts()[0].rfind("VBytes: ", 0), 0u) << warnings.texts()[0];
        EXPECT_NE(warnings.texts()[0].find(c.warning), std::string::npos) << warnings.texts()[0];

        // Bytes from a connection: the reason goes to the caller, who names
        // the sender; nothing is warned.
        warnings.clear();
        std::string failure;
        // Uses the same object again, which works because the refused call above left it
        // unchanged.
        EXPECT_EQ(bytes.uncompress(&failure), -1) << c.name;
        EXPECT_NE(failure.find(c.warning), std::string::npos) << c.name << ": " << failure;
        // The claim of 300 million bytes exceeds this buffer as well, yet the expected reason is
        // the size limit, so that check has to come before the one for the destination.
        std::vector<uint8_t> destination(1 << 20);
        failure.clear();
        EXPECT_EQ(uncompressFromBuffer(c.blob.data(), int(c.blob.size()), destination.data(), int(destination.size()),
                                       &failure),
                  -1)
            << c.name;
        EXPECT_NE(failure.find(c.warning), std::string::npos) << c.name << ": " << failure;
        // front() on an empty list would be undefined, but the message is built only when the
        // check has failed, and then there is a warning to show.
        EXPECT_TRUE(warnings.texts().empty()) << c.name << ": " << warnings.texts().front();
    }
}

TEST(VBytes, ABlobPastItsDestinationIsReportedToTheCallerWhoAsks)
{
    // The blob itself is sound and its stored size is true. Only the room at the destination is
    // too small.
    const VBytes blob = blobOf(repeatedText("A", 16393));
    std::vector<uint8_t> destination(8188);
    WarningRecorder warnings;
    std::string failure;
    EXPECT_EQ(uncompressFromBuffer(blob.data(), int(blob.size()), destination.data(), int(destination.size()), &failure),
              -1);
    EXPECT_EQ(failure, "stored size 16393 exceeds the destination of 8188 bytes");
    EXPECT_TRUE(warnings.texts().empty());
    // Without a caller who asks, it is a warning saying where.
    EXPECT_EQ(uncompressFromBuffer(blob.data(), int(blob.size()), destination.data(), int(destination.size())), -1);
    EXPECT_EQ(warnings.texts(),
              std::vector<std::string>{"VBytes: stored size 16393 exceeds the destination of 8188 bytes, in buffer"});
}

TEST(VBytes, CompressToBufferNeedsTheFullCapacity)
{
    const VBytes content = repeatedText("status ", 500);
    // The capacity covers the worst case, where the stream is larger than its content, so it
    // exceeds the header and content together.
    const int capacity = getBlobCapacity(static_cast<int>(content.size()));
    ASSERT_GT(capacity, 8 + static_cast<int>(content.size()));

    WarningRecorder warnings;
    std::vector<uint8_t> small(capacity - 1, 0xAA);
    // This repetitive text would pack into far less than the buffer, but the check uses the worst
    // case, not the real result. It comes before writing, so the fill pattern stays whole.
    EXPECT_EQ(compressToBuffer(content.data(), static_cast<int>(content.size()), small.data(), capacity - 1), -1);
    EXPECT_EQ(small, std::vector<uint8_t>(capacity - 1, 0xAA));
    EXPECT_EQ(warnings.texts().size(), 1u);

    std::vector<uint8_t> exact(capacity);
    const int length = compressToBuffer(content.data(), static_cast<int>(content.size()), exact.data(), capacity);
    // The returned length is the real one, usually below the capacity, so the unused tail is
    // dropped before comparing.
    exact.resize(length);
    EXPECT_EQ(exact, blobOf(content));
}

TEST(VBytes, SourcesBeyondTheBlobLimitAreRefusedUnread)
{
    WarningRecorder warnings;
    uint8_t source = 0;
    uint8_t destination[16] = {};
    EXPECT_EQ(getBlobCapacity(kMaxBlobContentSize + 1), -1);
    EXPECT_EQ(getBlobCapacity(-1), -1);
    // Only one source byte exists, so the length has to be refused before the data is read.
    EXPECT_EQ(compressToBuffer(&source, kMaxBlobContentSize + 1, destination, sizeof destination), -1);
    EXPECT_EQ(compressToBuffer(&source, -1, destination, sizeof destination), -1);
}

TEST(VBytes, UncompressFromBufferNeverWritesPastTheDestination)
{
    const VBytes content = repeatedText("0123456789", 100);
    const VBytes blob = blobOf(content);
    const int blobLength = static_cast<int>(blob.size());
    WarningRecorder warnings;

    // The 16 extra bytes are a guard area: a write past the content would change the pattern
    // there.
    std::vector<uint8_t> room(content.size() + 16, 0xCC);
    // The destination is one byte short, at 999 for 1000 bytes. The refusal comes before
    // inflating, so not even the first bytes change.
    EXPECT_EQ(uncompressFromBuffer(blob.data(), blobLength, room.data(), static_cast<int>(content.size()) - 1), -1);
    EXPECT_EQ(room, std::vector<uint8_t>(content.size() + 16, 0xCC));

    EXPECT_EQ(uncompressFromBuffer(blob.data(), blobLength, room.data(), static_cast<int>(content.size())),
              static_cast<int>(content.size()));
    EXPECT_TRUE(std::equal(content.begin(), content.end(), room.begin()));
    EXPECT_EQ(room[content.size()], 0xCC);

    // 5 is shorter than the header. A negative length must be refused as it stands, since turned
    // into an unsigned size it would become huge.
    EXPECT_EQ(uncompressFromBuffer(blob.data(), 5, room.data(), static_cast<int>(room.size())), -1);
    EXPECT_EQ(uncompressFromBuffer(blob.data(), -3, room.data(), static_cast<int>(room.size())), -1);
}

TEST(VBytes, DamagedStreamLeavesNoPartialContentInTheDestination)
{
    VBytes blob = blobOf(randomBytes(5000, 3));
    blob[blob.size() - 1] ^= 0x01; // adler-32 trailer: every content byte was produced
    WarningRecorder warnings;
    std::vector<uint8_t> destination(5000, 0xCC);
    EXPECT_EQ(uncompressFromBuffer(blob.data(), static_cast<int>(blob.size()), destination.data(), 5000), -1);
    // The buffer ends up zeroed, not with its earlier pattern. After a failure while inflating, a
    // caller cannot count on the old content, unlike after a refusal made from the header.
    EXPECT_EQ(destination, std::vector<uint8_t>(5000, 0));
    EXPECT_EQ(warnings.texts().size(), 1u);
}

// Folder and recorder are made anew for each test, so the warning counts start from zero.
class VBytesFiles : public ::testing::Test {
protected:
    TempFolder folder;
    WarningRecorder warnings;
};

TEST_F(VBytesFiles, ReadFileAndCompressMatchesCompressingTheBytes)
{
    const VBytes content = randomBytes(3000, 4);
    const std::string path = folder.write("Status.XML", std::string(content.begin(), content.end()));

    VBytes bytes;
    ASSERT_TRUE(readFileAndCompress(path, bytes));
    EXPECT_EQ(bytes, blobOf(content));

    VBytes sameFileOtherCase;
    // The name differs from the stored one only in case. It must be found even where the file
    // system tells cases apart.
    ASSERT_TRUE(readFileAndCompress(folder / "status.xml", sameFileOtherCase));
    EXPECT_EQ(sameFileOtherCase, bytes);
}

TEST_F(VBytesFiles, ReadFileAndUncompressRestoresTheContent)
{
    const VBytes content = repeatedText("<file_entry/>\n", 200);
    const VBytes blob = blobOf(content);
    const std::string path = folder.write("list.comp", std::string(blob.begin(), blob.end()));

    // Starts with other bytes to show that reading replaces the buffer and does not append to it.
    VBytes bytes(std::string("old"));
    ASSERT_TRUE(readFileAndUncompress(path, bytes));
    EXPECT_EQ(bytes, content);
}

TEST_F(VBytesFiles, FailuresLeaveTheBufferAndSayWhere)
{
    const std::string plain = folder.write("plain.txt", "not a blob at all");
    const std::string subfolder = folder / "sub";
    std::filesystem::create_directory(subfolder);
    const VBytes before(std::string("keep"));

    VBytes bytes = before;
    EXPECT_FALSE(readFileAndUncompress(plain, bytes));
    EXPECT_FALSE(readFileAndUncompress(folder / "missing.comp", bytes));
    EXPECT_FALSE(readFileAndCompress(folder / "missing.txt", bytes));
    // On Linux a folder can be opened like a file and fails only when read, so a check of the
    // opening alone would miss this case.
    EXPECT_FALSE(readFileAndCompress(subfolder, bytes));
    EXPECT_EQ(bytes, before);

    // One warning per failed call, in the order of the calls, which is what the indexes below rely
    // on.
    ASSERT_EQ(warnings.texts().size(), 4u);
    EXPECT_NE(warnings.texts()[0].find("plain.txt"), std::string::npos) << warnings.texts()[0];
    EXPECT_NE(warnings.texts()[1].find("missing.comp"), std::string::npos) << warnings.texts()[1];
}
