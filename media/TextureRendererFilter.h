#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Hands decoded pictures from the decoder thread to the main thread through a
// one-byte flag: 1 means the main thread waits for a picture and the decoder
// thread may write the buffer; 0 means a picture waits in the buffer and only
// the main thread may read it. Each side touches the buffer only while the
// flag is its own, and hands it over by writing the flag.
//
// Every picture is converted into a buffer of its own size (32-bit pixels,
// bytes blue, green, red, 255, rows top first), so a stream whose pictures
// change size mid-way never writes past the buffer; pictures larger than any
// texture are refused.
class CTextureRendererFilter {
public:
    static constexpr int MAX_FRAME_SIDE = 4096;

    CTextureRendererFilter() = default;
    ~CTextureRendererFilter();
    CTextureRendererFilter(const CTextureRendererFilter&) = delete;
    CTextureRendererFilter& operator=(const CTextureRendererFilter&) = delete;

    // Decoder thread, while the flag is 1: converts the picture shown at
    // `seconds` and hands it over. False for a picture that is refused (no
    // size, or too large) or cannot be converted; the flag stays 1.
    bool renderFrame(const AVFrame& frame, double seconds);

    uint8_t getFrameFlag() const { return frameFlag.load(std::memory_order_acquire); }
    // Main thread: gives the buffer back to the decoder thread.
    void setFrameFlag() { frameFlag.store(1, std::memory_order_release); }

    // The waiting picture; valid while the flag is 0.
    const uint8_t* getPixels() const { return buffer.data(); }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    double getTime() const { return time; }

private:
    std::atomic<uint8_t> frameFlag{0};
    std::vector<uint8_t> buffer;
    int width = 0;
    int height = 0;
    double time = 0.0;
    SwsContext* converter = nullptr;
};
