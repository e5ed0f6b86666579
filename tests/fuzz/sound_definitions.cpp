// Feeds arbitrary bytes to the sound manager as a sound-definitions file (a
// level's data, which a client may fetch from a server), over a loopback
// device and beside one real wave file that a definition may name
// ("build-fuzz/fuzz_sound.wav", in the fuzz build folder the targets run
// beside), then plays every definition read, flat and at an
// object, moves the listener and writes the saved section.
#include <fstream>
#include <sstream>

#include "FuzzFile.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "media/SoundManager.h"
#include "platform/SoundDevice.h"

namespace {

// Half a second of mono 16-bit silence with a click.
void writeWave(const char* path)
{
    std::string bytes = "RIFF____WAVEfmt ";
    const auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes += char(value >> (8 * i));
    };
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(22050, 4);
    std::string samples(22050, '\0');
    samples[100] = 0x40;
    bytes += samples;
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(4 + i)] = char(riff >> (8 * i));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    static const bool prepared = (writeWave("build-fuzz/fuzz_sound.wav"), true);
    (void)prepared;
    CSoundManager sounds(nullptr);
    sounds.initialize(platform::SoundDevice::openLoopback(22050));
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    sounds.parse(document, "fuzz");
    CSpatialElem place;
    place.set_position(TPoint(1.0f, 0.0f, 2.0f));
    std::vector<std::string> names;
    for (const auto& entry : sounds.getDefinitions())
        names.push_back(entry.first);
    for (const std::string& name : names) {
        const int count = int(sounds.getDefinitions().at(name).size());
        for (int variant = -1; variant < count; ++variant)
            if (CSoundDefinition* definition = sounds.findSound(name, variant)) {
                sounds.playDefinition(*definition);
                sounds.play3D(*definition, place);
            }
    }
    sounds.update(TPoint(0.5f, 0.0f, 0.5f), 1.0f);
    sounds.updateStreams();
    std::ostringstream status;
    sounds.writeStatus(status);
    std::vector<std::string> files;
    sounds.getPlayingSoundFiles(files);
    sounds.resetSounds();
    return 0;
}
