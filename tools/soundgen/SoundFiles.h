#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Synth.h"

// The two file forms the game reads: RIFF WAVE with 16-bit PCM for the
// sounds held whole in sound buffers, Ogg Vorbis for the streamed music and
// voices. Samples come in as floats in -1..1, one vector per channel.
namespace sound_files {

bool writeWave(const std::string& path, const synth::TSamples& mono, int rate);

// `quality` is libvorbis' VBR quality (-0.1..1). The stream's serial number
// is fixed, so the same samples always give the same bytes.
bool writeOgg(const std::string& path, const std::vector<synth::TSamples>& channels, int rate, float quality);

// The samples of a 16-bit PCM wave file (mixed to mono) and its rate; false
// when the file is not one.
bool readWave(const std::string& path, synth::TSamples& mono, int& rate);

} // namespace sound_files
