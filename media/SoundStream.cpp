/*
 * Feeds a mixer source with blocks decoded from a sound file. play fills the queue and starts the
 * source; after that each update takes back the played blocks and has refill decode new ones into
 * the free places. The decoded flag ends the refilling, and the stream itself ends later, once the
 * queue has run empty. queueStart ties the queue to a place in the file, so it has to change
 * together with the queue.
 */
#include "media/SoundStream.h"

#include <algorithm>

#include "platform/SoundDevice.h"

namespace {

// A quarter of a second per block, eight blocks queued ahead.
constexpr int BLOCKS_PER_SECOND = 4;
constexpr int QUEUED_BLOCKS = 8;

} // namespace

std::shared_ptr<CSoundStream> CSoundStream::open(platform::SoundDevice& device, const std::string& path)
{
    return open(device, CSoundDecoder::open(path));
}

std::shared_ptr<CSoundStream> CSoundStream::open(platform::SoundDevice& device, std::unique_ptr<CSoundDecoder> decoder)
{
    if (!decoder)
        return nullptr;
    auto source = device.createStreamSource(decoder->getChannels(), decoder->getSampleRate(), QUEUED_BLOCKS);
    return std::make_shared<CSoundStream>(std::move(decoder), std::move(source));
}

// The body and the blockFrames initialiser read this->decoder because the parameter of that name
// has been moved from. At 22050 frames a second a block is 5512 frames; the floor of 1 covers
// rates below 4.
CSoundStream::CSoundStream(std::unique_ptr<CSoundDecoder> decoder, std::unique_ptr<platform::SoundStreamSource> source)
    : decoder(std::move(decoder)), source(std::move(source)),
      blockFrames(std::max(1, this->decoder->getSampleRate() / BLOCKS_PER_SECOND))
{
    block.resize(size_t(blockFrames) * size_t(this->decoder->getChannels()));
}

CSoundStream::~CSoundStream() = default;

void CSoundStream::play()
{
    // Playing again what plays would start the queue over.
    if (playing && source->isMixing())
        return;
    playing = true;
    refill();
    // Nothing could be decoded, so the stream does not count as playing.
    if (source->queuedBlocks() == 0) {
        playing = false;
        return;
    }
    source->play();
}

void CSoundStream::stop()
{
    playing = false;
    source->pause();
}

void CSoundStream::setVolume(float linear)
{
    volume = linear;
    source->setGain(std::max(0.0f, linear));
}

int64_t CSoundStream::getPosition() const
{
    const int64_t length = getLength();
    const int64_t position = queueStart + source->playedInQueue();
    // With a length of 100000, a queueStart of 95000 and 8000 frames played, the position is 3000.
    return length > 0 ? position % length : 0;
}

void CSoundStream::setPosition(int64_t frame)
{
    rewind(std::clamp<int64_t>(frame, 0, getLength()));
    if (playing)
        play();
}

void CSoundStream::update()
{
    if (!playing)
        return;
    // Reclaiming comes first because it frees the blocks that refill needs.
    queueStart += source->reclaimPlayed();
    refill();
    if (source->isMixing())
        return;
    if (source->queuedBlocks() > 0) {
        // The mixer ran dry between two updates: it goes on.
        source->play();
        return;
    }
    // Nothing is queued or left to decode, so the stream has ended; rewinding also clears decoded,
    // without which the next play would find nothing.
    playing = false;
    rewind(0);
}

void CSoundStream::refill()
{
    while (source->hasFreeBlock()) {
        const int frames = decodeBlock();
        if (frames == 0)
            return;
        source->queue(block.data(), frames);
    }
}

int CSoundStream::decodeBlock()
{
    const size_t channels = size_t(decoder->getChannels());
    int frames = 0;
    // A repeating stream starts again at the end, unless its start gives
    // nothing either (an empty or damaged file).
    bool restarted = false;
    // With 4000 frames left and a block of 11025, a repeating stream reads 4000, gets 0, seeks to
    // the start and fills the other 7025, leaving no gap at the loop. Without repeat the block is
    // 4000 frames long.
    while (!decoded && frames < blockFrames) {
        const int got = decoder->read(block.data() + size_t(frames) * channels, blockFrames - frames);
        frames += got;
        if (got > 0)
            restarted = false;
        else if (repeat && !restarted && decoder->seek(0))
            restarted = true;
        else
            decoded = true;
    }
    return frames;
}

void CSoundStream::rewind(int64_t frame)
{
    source->clear();
    decoder->seek(frame);
    decoded = false;
    queueStart = frame;
}
