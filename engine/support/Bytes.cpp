/*
 * Packs bytes into blobs and unpacks them again. A blob is the magic bytes, the content size as 32
 * bits with the low byte first, and a zlib stream. Packing ends in compressToBuffer; unpacking
 * goes through checkedContentSize, whose accepted size inflateExactly then relies on. The VBytes
 * and file functions build their result in a new buffer and swap it in on success, so a failure
 * leaves the target as it was, while uncompressFromBuffer inflates straight into the caller's
 * memory.
 */
#include "engine/support/Bytes.h"

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kMagic[4] = {'C', 'O', 'M', 'P'};

// Shifts instead of a memory copy fix the byte order whatever the machine: 1000 is 0x3E8 and is
// stored as E8 03 00 00.
void writeUint32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t readUint32(const uint8_t* in)
{
    uint32_t value = 0;
    // Goes from the highest byte down, so E8 03 00 00 builds up to 0x3E8, which is 1000.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

bool hasMagic(const uint8_t* data, size_t length)
{
    return length >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

// Where a blob's refusal goes: a warning naming where the blob was, or, for
// bytes another machine sent, the caller's text, which names the sender.
class CBlobRefusal {
public:
    // Keeps the pointer, not a copy, so the text behind where must outlive this object.
    CBlobRefusal(const char* where, std::string* failure) : where(where), failure(failure) {}

    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)))
    {
        // A longer reason is cut to 255 characters.
        char reason[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, sizeof reason, format, args);
        va_end(args);
        if (failure)
            *failure = reason;
        else
            logWarning("VBytes: %s, %s", reason, where);
    }

private:
    const char* where;
    std::string* failure;
};

// The stored size of a sound blob header, or -1 (refused) when the header is
// missing, not ours, or promises more than the stream can hold or the caller
// can take.
int64_t checkedContentSize(const uint8_t* blob, size_t length, int64_t capacity, const CBlobRefusal& refuse)
{
    if (length < static_cast<size_t>(kBlobHeaderSize)) {
        refuse("blob of %zu bytes is shorter than its header", length);
        return -1;
    }
    if (!hasMagic(blob, length)) {
        refuse("blob does not start with \"COMP\"");
        return -1;
    }
    // Held in 64 bits so that a stored value up to 4294967295 stays positive in the comparisons
    // below.
    const int64_t size = readUint32(blob + 4);
    const int64_t streamLength = static_cast<int64_t>(length) - kBlobHeaderSize;
    if (size > kMaxBlobContentSize) {
        refuse("stored size %lld exceeds the limit of %d bytes", static_cast<long long>(size), kMaxBlobContentSize);
        return -1;
    }
    // Refused before a buffer is allocated for a size the stream cannot deliver; an empty stream
    // lets only size 0 pass.
    if (size > kMaxDeflateRatio * streamLength) {
        refuse("stored size %lld is impossible for %lld compressed bytes", static_cast<long long>(size),
               static_cast<long long>(streamLength));
        return -1;
    }
    if (size > capacity) {
        refuse("stored size %lld exceeds the destination of %lld bytes", static_cast<long long>(size),
               static_cast<long long>(capacity));
        return -1;
    }
    return size;
}

// Inflates the stream of a blob whose header checkedContentSize accepted into
// exactly `size` bytes at `out`; false (refused) unless the stream is intact
// and yields exactly that many bytes.
bool inflateExactly(const uint8_t* blob, size_t length, uint8_t* out, int64_t size, const CBlobRefusal& refuse)
{
    // Goes in as the room at out and comes back as the bytes written. A stream with more content
    // than that makes zlib report an error; one with less can end in Z_OK, which is why the count
    // is compared too.
    uLongf produced = static_cast<uLongf>(size);
    const int result = ::uncompress(out, &produced, blob + kBlobHeaderSize,
                                    static_cast<uLong>(length - kBlobHeaderSize));
    if (result != Z_OK || produced != static_cast<uLongf>(size)) {
        refuse("zlib stream does not inflate to the stored size %lld (%s)", static_cast<long long>(size),
               result == Z_OK ? "too short" : zError(result));
        return false;
    }
    return true;
}

// The content of the blob in `blob` as a new buffer; false leaves `content` alone.
bool inflateBlob(const VBytes& blob, VBytes& content, const CBlobRefusal& refuse)
{
    const int64_t size = checkedContentSize(blob.data(), blob.size(), kMaxBlobContentSize, refuse);
    if (size < 0)
        return false;
    VBytes inflated(static_cast<int>(size));
    if (!inflateExactly(blob.data(), blob.size(), inflated.data(), size, refuse))
        return false;
    // Swapping last lets blob and content be the same object, as VBytes::uncompress passes them.
    content.swap(inflated);
    return true;
}

// The blob of `source` as a new buffer; false leaves `blob` alone.
bool deflateToBlob(const uint8_t* source, size_t length, VBytes& blob, const char* where)
{
    // Compared as size_t before the casts to int below, where 4294967297 bytes would turn into 1.
    if (length > static_cast<size_t>(kMaxBlobContentSize)) {
        logWarning("VBytes: %zu bytes exceed the blob limit of %d bytes, %s", length,
                   kMaxBlobContentSize, where);
        return false;
    }
    VBytes deflated(getBlobCapacity(static_cast<int>(length)));
    const int written = compressToBuffer(source, static_cast<int>(length), deflated.data(),
                                         static_cast<int>(deflated.size()));
    if (written < 0)
        return false;
    deflated.resize(static_cast<size_t>(written));
    blob.swap(deflated);
    return true;
}

bool readWholeFile(const std::string& path, VBytes& bytes)
{
    // Only a regular file is opened, so a pipe cannot block us.
    const int size = getFileSize(path);
    // A negative size leaves the handle null, and unique_ptr does not call fclose on null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(size < 0 ? nullptr : openRegularFile(resolvePath(path)),
                                               &std::fclose);
    if (!file) {
        logWarning("VBytes: cannot open '%s'", path.c_str());
        return false;
    }
    VBytes content(size);
    // A file that has shrunk since it was measured gives a short read and fails; an empty one
    // succeeds with no bytes.
    if (std::fread(content.data(), 1, content.size(), file.get()) != content.size()) {
        logWarning("VBytes: cannot read %d bytes from '%s'", size, path.c_str());
        return false;
    }
    bytes.swap(content);
    return true;
}

} // namespace

VBytes::VBytes(int size) : std::vector<uint8_t>(static_cast<size_t>(std::max(size, 0)))
{
}

VBytes::VBytes(const std::string& text) : std::vector<uint8_t>(text.begin(), text.end())
{
}

bool VBytes::isCompressed() const
{
    return hasMagic(data(), size());
}

int VBytes::compress()
{
    // size() is read after the swap, so the answer is the length of the blob, header included.
    return deflateToBlob(data(), size(), *this, "in memory") ? static_cast<int>(size()) : -1;
}

int VBytes::uncompress(std::string* failure)
{
    return inflateBlob(*this, *this, CBlobRefusal("in memory", failure)) ? static_cast<int>(size()) : -1;
}

void VBytes::writeDebugFile(const std::string& /*fileName*/) const
{
}

int getBlobCapacity(int length)
{
    if (length < 0 || length > kMaxBlobContentSize)
        return -1;
    return kBlobHeaderSize + static_cast<int>(compressBound(static_cast<uLong>(length)));
}

int compressToBuffer(const uint8_t* source, int sourceLength, uint8_t* destination,
                     int destinationCapacity)
{
    const int capacity = getBlobCapacity(sourceLength);
    // Asks for the worst-case room that compressBound gives, even when the data would shrink, so
    // compress2 cannot run out of space.
    if (capacity < 0 || destinationCapacity < capacity) {
        logWarning("VBytes: cannot compress %d bytes into %d bytes, need %d", sourceLength,
                   destinationCapacity, capacity);
        return -1;
    }
    uLongf streamLength = static_cast<uLongf>(destinationCapacity - kBlobHeaderSize);
    const int result = compress2(destination + kBlobHeaderSize, &streamLength, source,
                                 static_cast<uLong>(sourceLength), Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) {
        logWarning("VBytes: zlib cannot compress %d bytes (%s)", sourceLength, zError(result));
        return -1;
    }
    // The header is written after the stream has succeeded and holds the uncompressed length,
    // which unpacking needs to size its buffer.
    std::memcpy(destination, kMagic, sizeof kMagic);
    writeUint32(destination + 4, static_cast<uint32_t>(sourceLength));
    return kBlobHeaderSize + static_cast<int>(streamLength);
}

int uncompressFromBuffer(const uint8_t* source, int sourceLength, uint8_t* destination,
                         int destinationCapacity, std::string* failure)
{
    const CBlobRefusal refuse("in buffer", failure);
    const size_t length = static_cast<size_t>(std::max(sourceLength, 0));
    const int64_t size = checkedContentSize(source, length, std::max(destinationCapacity, 0), refuse);
    if (size < 0)
        return -1;
    if (!inflateExactly(source, length, destination, size, refuse)) {
        // A broken stream may have written part of its content, so the output is cleared. A
        // refused header returns earlier and leaves the destination untouched.
        std::fill(destination, destination + size, 0);
        return -1;
    }
    return static_cast<int>(size);
}

bool readFileAndCompress(const std::string& path, VBytes& bytes)
{
    const std::string where = "in '" + path + "'";
    VBytes content;
    return readWholeFile(path, content) && deflateToBlob(content.data(), content.size(), bytes, where.c_str());
}

bool readFileAndUncompress(const std::string& path, VBytes& bytes)
{
    // Named so that the text outlives the CBlobRefusal that points into it.
    const std::string where = "in '" + path + "'";
    VBytes blob;
    return readWholeFile(path, blob) && inflateBlob(blob, bytes, CBlobRefusal(where.c_str(), nullptr));
}
