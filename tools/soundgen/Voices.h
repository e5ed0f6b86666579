#pragma once
#include <string>

#include "Synth.h"

// Level voices spoken by espeak-ng (the Debian package espeak-ng; its
// program and voice data are GPL-3), then given a touch of room. Only the
// voices need it: the other sounds are computed here.
namespace voices {

struct TSpeaker {
    // An espeak-ng voice and variant, e.g. "en-gb+m3".
    std::string voice;
    int wordsPerMinute;
    int pitch;
};

// The spoken line at its own rate (espeak-ng speaks at 22050 Hz); false with
// the reason on standard error when espeak-ng is missing or fails.
bool speak(const TSpeaker& speaker, const std::string& line, const std::string& scratchFolder, synth::TSamples& mono,
           int& rate);

} // namespace voices
