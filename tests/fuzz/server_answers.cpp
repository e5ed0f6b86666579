// Feeds arbitrary bytes to a client as its server's answers outside the
// message stream: int32 answers and blob answers, one after another, until
// the stream breaks. A blob read must be whole and within the bound.
#include <cassert>
#include <cstring>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/ServerAnswers.h"

namespace {

class CFuzzStream : public INetAnswerStream {
public:
    CFuzzStream(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool read(uint8_t* bytes, size_t count) override
    {
        if (size - at < count)
            return false;
        std::memcpy(bytes, data + at, count);
        at += count;
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CFuzzStream stream(data, size);
    for (int answer = 0;; ++answer) {
        if (answer % 2 == 0) {
            int32_t value = 0;
            if (!CServerAnswers::readInt(stream, value))
                break;
            continue;
        }
        VBytes blob;
        if (!CServerAnswers::readBlob(stream, blob))
            break;
        assert(blob.size() <= size_t(kMaxBlobContentSize));
    }
    return 0;
}
