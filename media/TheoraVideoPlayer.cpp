/*
 * Reads Ogg pages from a file, passes the packets of one Theora stream to libtheora and writes the
 * pictures into a texture. open finds the stream, reads its headers, checks the picture format and
 * creates the decoder, in that order, and a step that fails closes the player. After that, update
 * either decodes one packet when a picture is due or, if no packet is waiting, reads one more
 * chunk for a later update. The initialised flags and null pointers record how far open came, so
 * releaseDecoder can clean up after a failure at any step.
 */
#include "media/TheoraVideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "media/VideoTexture.h"
#include "media/YV12Conversion.h"
#include "platform/Direct3DTexture9.h"

CTheoraVideoPlayer::CTheoraVideoPlayer(CTextureManager& textures, bool repeat) : CVideoPlayer(textures)
{
    this->repeat = repeat;
    audioOnly = false;
}

CTheoraVideoPlayer::~CTheoraVideoPlayer()
{
    releaseDecoder();
}

void CTheoraVideoPlayer::play()
{
    // A player that failed or was closed stays in its state.
    if (ready)
        state = STATE_PLAYING;
}

// The file and decoder stay where they are, so play goes on from the same picture. The test keeps
// a closed player from being turned into a stopped one.
void CTheoraVideoPlayer::stop()
{
    if (state == STATE_PLAYING || state == STATE_PAUSED)
        state = STATE_STOPPED;
}

void CTheoraVideoPlayer::pause()
{
    if (state == STATE_PLAYING)
        state = STATE_PAUSED;
}

void CTheoraVideoPlayer::open()
{
    // Set again only at the very end, so play and update do nothing after an open that broke off
    // midway.
    ready = false;
    if (path.empty())
        return;
    const std::string resolved = resolveGameFile(path, "CTheoraVideoPlayer");
    if (resolved.empty()) {
        state = STATE_CLOSED;
        return;
    }
    file = std::fopen(resolved.c_str(), "rb");
    if (!file) {
        fail("cannot be opened");
        return;
    }
    ogg_sync_init(&sync);
    syncInitialised = true;
    th_comment_init(&comment);
    th_info_init(&info);
    infoInitialised = true;
    // Each of these has already reported its error through fail, which also released everything.
    if (!findTheoraStream() || !readHeaders() || !checkStreamInfo())
        return;
    decoder = th_decode_alloc(&info, setup);
    if (!decoder) {
        fail("the decoder refuses the stream's headers");
        return;
    }
    // Looping starts again at the first page after the headers: the pages
    // the sync state still holds are the file's next bytes.
    dataStart = std::ftell(file) - long(sync.fill - sync.returned);
    // Has to follow the computation of dataStart, because taking pages out moves sync.returned.
    // With the file at 12288 and 1500 bytes not yet taken, dataStart is 10788.
    while (ogg_sync_pageout(&sync, &page) > 0)
        queuePage();
    // The library refuses identification headers without a frame rate.
    frameDuration = float(double(info.fps_denominator) / double(info.fps_numerator));
    // A timer at zero makes the first update while playing decode a picture at once.
    frameTimer = 0.0f;
    totalTime = 0.0f;
    videoWidth = int(info.frame_width);
    videoHeight = int(info.frame_height);
    createTexture();
    ready = true;
}

bool CTheoraVideoPlayer::findTheoraStream()
{
    while (readData() > 0) {
        while (ogg_sync_pageout(&sync, &page) > 0) {
            // In an Ogg file the first pages of all streams come before any other page, so this
            // page ends the search. It has already left the sync state and may carry the remaining
            // headers, so it is queued rather than dropped.
            if (!ogg_page_bos(&page)) {
                if (headers > 0) {
                    queuePage();
                    return true;
                }
                fail("no Theora stream among the file's first streams");
                return false;
            }
            ogg_stream_state test;
            // Each first page is tried in a stream state of its own, since its serial number
            // differs from the others.
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            if (headers == 0 && ogg_stream_packetout(&test, &packet) > 0 &&
                th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
                // The copy takes over the memory that test holds, so test is cleared only in the
                // other branch. Once headers is 1, later Theora streams are passed over.
                theoraStream = test;
                streamInitialised = true;
                headers = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    // A file that ends among its first pages still goes on to its headers,
    // which then report the end.
    if (headers > 0)
        return true;
    fail("no Theora stream among the file's first streams");
    return false;
}

bool CTheoraVideoPlayer::readHeaders()
{
    while (headers < 3) {
        int taken = 0;
        // Packets already queued are used up first, then pages in the sync state, then the file. A
        // result of 0 asks for more data; a negative one means a gap in the stream, which is fatal
        // among the headers.
        while (headers < 3 && (taken = ogg_stream_packetout(&theoraStream, &packet)) != 0) {
            if (taken < 0 || th_decode_headerin(&info, &comment, &setup, &packet) <= 0) {
                fail("Error parsing Theora stream headers; corrupt stream?");
                return false;
            }
            ++headers;
        }
        if (headers == 3)
            break;
        if (ogg_sync_pageout(&sync, &page) > 0) {
            queuePage();
        } else if (readData() == 0) {
            fail("End of file while searching for codec headers");
            return false;
        }
    }
    return true;
}

bool CTheoraVideoPlayer::checkStreamInfo()
{
    if (info.frame_width == 0 || info.frame_height == 0 || info.frame_width > MAX_PICTURE_SIDE ||
        info.frame_height > MAX_PICTURE_SIDE) {
        fail("a picture of " + std::to_string(info.frame_width) + "x" + std::to_string(info.frame_height) + " pixels is refused");
        return false;
    }
    // The conversion in uploadFrame expects YV12 planes, whose colour planes have half the width
    // and height.
    if (info.pixel_fmt != TH_PF_420) {
        fail("only 4:2:0 pictures are played");
        return false;
    }
    return true;
}

int CTheoraVideoPlayer::readData()
{
    char* buffer = ogg_sync_buffer(&sync, CHUNK_BYTES);
    const size_t bytes = buffer ? std::fread(buffer, 1, CHUNK_BYTES, file) : 0;
    // The count must be reported even after a short read, since the sync state accepts only that
    // many bytes of its buffer. A return of 0 means the end of the file or a failed read.
    ogg_sync_wrote(&sync, long(bytes));
    return int(bytes);
}

void CTheoraVideoPlayer::queuePage()
{
    // Pages of the file's other streams are refused by the stream's serial.
    if (streamInitialised)
        ogg_stream_pagein(&theoraStream, &page);
}

void CTheoraVideoPlayer::update(float elapsedSeconds)
{
    if (state != STATE_PLAYING || !ready)
        return;
    totalTime += elapsedSeconds;
    frameTimer -= elapsedSeconds;
    if (frameTimer > 0.0f)
        return;
    // Never more than two frames of catching up: whole frame durations are
    // added until the timer is no longer below two frames behind.
    const float limit = -2.0f * frameDuration;
    if (frameTimer < limit) {
        // With frames of 0.04 s and the timer at -0.5, the limit is -0.08; 0.42 / 0.04 rounds up
        // to 11 frames, which brings the timer to -0.06. Adding whole frames keeps the rhythm, and
        // max guards against rounding.
        const float frames = std::ceil((limit - frameTimer) / frameDuration);
        frameTimer = std::max(frameTimer + frames * frameDuration, limit);
    }
    if (streamInitialised && ogg_stream_packetout(&theoraStream, &packet) > 0) {
        // On failure the player is already closed and its decoder freed, so nothing more may be
        // touched.
        if (!decodePicture())
            return;
        uploadFrame();
        frameTimer += frameDuration;
        setHasFrame();
        return;
    }
    // The timer is not moved on, so the next update looks for the picture again.
    readMoreData();
}

bool CTheoraVideoPlayer::decodePicture()
{
    const int result = th_decode_packetin(decoder, &packet, nullptr);
    if (result < 0 && result != TH_DUPFRAME) {
        fail("a damaged picture (" + std::to_string(result) + ")");
        return false;
    }
    return true;
}

void CTheoraVideoPlayer::readMoreData()
{
    // The end shows only after a read has run into it, so the last pages have been queued and
    // their packets used before the player stops or loops.
    if (std::feof(file)) {
        if (!repeat) {
            state = STATE_STOPPED;
            return;
        }
        // Seeking also clears the end-of-file mark, without which each later call would seek back
        // again.
        std::fseek(file, dataStart, SEEK_SET);
        // What the sync state held belongs to the file's end.
        ogg_sync_reset(&sync);
    }
    readData();
    while (ogg_sync_pageout(&sync, &page) > 0)
        queuePage();
}

void CTheoraVideoPlayer::uploadFrame()
{
    th_ycbcr_buffer picture;
    th_decode_ycbcr_out(decoder, picture);
    platform::Direct3DTexture9* level = texture ? texture->getD3DTexture() : nullptr;
    // Without a texture or a lock the picture is skipped and not counted in framesDecoded, but
    // update still advances the timer.
    if (!level)
        return;
    D3DLOCKED_RECT locked;
    if (FAILED(level->LockRect(0, locked, nullptr, texture->isDynamic() ? D3DLOCK_DISCARD : 0)))
        return;
    // A texture made for another picture size is written only where both meet.
    const int width = std::min(picture[0].width, int(level->width()));
    const int height = std::min(picture[0].height, int(level->height()));
    convertYV12ToRGB32(picture[0].data, picture[1].data, picture[2].data, picture[0].stride, picture[1].stride,
                       static_cast<uint8_t*>(locked.pBits), locked.Pitch, width, height);
    ++framesDecoded;
    level->UnlockRect(0);
}

void CTheoraVideoPlayer::close()
{
    releaseTexture();
    ready = false;
    releaseDecoder();
    state = STATE_CLOSED;
}

void CTheoraVideoPlayer::fail(const std::string& text)
{
    errorText = text;
    logWarning("CTheoraVideoPlayer: '%s': %s", path.c_str(), text.c_str());
    // Closing clears ready, so update does not run into the same error again; errorText survives
    // for getErrorText.
    close();
}

// Can run repeatedly, as it does when the destructor follows close: each resource is marked as
// gone once it is freed.
void CTheoraVideoPlayer::releaseDecoder()
{
    headers = 0;
    if (streamInitialised)
        ogg_stream_clear(&theoraStream);
    streamInitialised = false;
    if (decoder)
        th_decode_free(decoder);
    decoder = nullptr;
    if (setup)
        th_setup_free(setup);
    setup = nullptr;
    if (infoInitialised) {
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
    infoInitialised = false;
    if (syncInitialised)
        ogg_sync_clear(&sync);
    syncInitialised = false;
    if (file)
        std::fclose(file);
    file = nullptr;
}
