#pragma once
#include <cstdint>
#include <string>

#include "media/WaveBytes.h"

// Sound files for tests that play through the game's sound manager: a mono
// 440 Hz sine of `seconds` at 22050 Hz, written as a wave file.
inline std::string writeTestWave(const std::string& path, double seconds = 1.0)
{
    const uint32_t frames = uint32_t(seconds * 22050);
    wave_bytes::writeFile(path, wave_bytes::pcmWave(1, 22050, wave_bytes::sine(frames, 22050, 440.0f, 1)));
    return path;
}

// A definitions element of the kind and type over that file.
inline std::string soundElement(const char* kind, const std::string& type, const std::string& file,
                                const std::string& more = "")
{
    return std::string("<") + kind + " type=\"" + type + "\" file=\"" + file + "\" " + more + "/>\n";
}
