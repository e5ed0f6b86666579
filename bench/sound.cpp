// The sound manager in a battle: 64 looping 3D sounds following moving
// objects and two music streams (Ogg Vorbis) under a turning listener.
// Figures per game frame of 1/60 s: the manager's main-thread work (3D
// entries, listener, stream refills) and OpenAL's mixing of the frame's
// samples, rendered through the loopback device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/math/SpatialElem.h"
#include "media/DirectSound.h"
#include "media/OggBytes.h"
#include "media/SoundManager.h"
#include "media/WaveBytes.h"
#include "platform/SoundDevice.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kOutputRate = 44100;
constexpr int kSounds = 64;

class CBattleSounds {
public:
    CBattleSounds() : folder("bench_sound_" + std::to_string(::getpid()) + "/"), sounds(nullptr)
    {
        std::filesystem::create_directories(folder);
        const wave_bytes::Bytes effect = wave_bytes::sine(22050, 22050, 440.0f, 1);
        wave_bytes::writeFile(folder + "loop.wav", wave_bytes::pcmWave(1, 22050, effect));
        writeMusic(folder + "music.ogg");
        sounds.initialize(platform::SoundDevice::openLoopback(kOutputRate));
        sounds.setVolumes(1.0f, 1.0f);
        std::string definitions = "<sounds>";
        definitions += "<ambient3D type=\"loop\" file=\"" + folder + "loop.wav\" buffers=\"64\" maxdist=\"80\"/>";
        definitions += "<ambient type=\"valley\" file=\"" + folder + "music.ogg\"/>";
        definitions += "<battle_ambient type=\"battle\" file=\"" + folder + "music.ogg\"/></sounds>";
        wave_bytes::writeFile(folder + "sounds.xml", wave_bytes::Bytes(definitions.begin(), definitions.end()));
        sounds.loadSounds(folder + "sounds.xml");
        for (int index = 0; index < kSounds; ++index) {
            objects.push_back(std::make_unique<CSpatialElem>());
            objects.back()->set_position(placeOf(index, 0.0f));
            sounds.play3D(*sounds.findSound("loop", 0), *objects.back());
        }
        sounds.playDefinition(*sounds.findSound("valley", 0));
        sounds.playDefinition(*sounds.findSound("battle", 0));
    }
    ~CBattleSounds()
    {
        sounds.clearDefinitions();
        std::filesystem::remove_all(folder);
    }

    // One game frame of the manager's own work.
    void update()
    {
        time += kFrame;
        for (size_t index = 0; index < objects.size(); ++index)
            objects[index]->set_position(placeOf(int(index), time));
        sounds.update(TPoint(std::sin(time), 0.0f, 0.0f), time * 0.3f);
        sounds.updateStreams();
    }
    void mix() { sounds.getDevice()->getDevice()->renderSamples(samples.data(), kFrameSamples); }
    size_t playing() const { return sounds.get3DSounds().size(); }

private:
    static constexpr int kFrameSamples = kOutputRate / 60;

    static TPoint placeOf(int index, float time)
    {
        const float angle = float(index) * 0.1f + time * 0.5f;
        const float radius = 5.0f + float(index % 8) * 4.0f;
        return TPoint(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
    }
    static void writeMusic(const std::string& path)
    {
        wave_bytes::writeFile(path,
                              ogg_bytes::encodeWaveSamples(wave_bytes::sine(22050 * 20, 22050, 220.0f, 2), 2, 22050));
    }

    std::string folder;
    CSoundManager sounds;
    std::vector<std::unique_ptr<CSpatialElem>> objects;
    std::vector<int16_t> samples = std::vector<int16_t>(size_t(kFrameSamples) * 2);
    float time = 0.0f;
};

// The main thread's share: what the game pays each frame.
void soundManagerUpdate(benchmark::State& state)
{
    CBattleSounds battle;
    for (auto _ : state) {
        battle.update();
        // The mixer runs beside the game: its time is not the game's.
        state.PauseTiming();
        battle.mix();
        state.ResumeTiming();
    }
    state.counters["3d_sounds"] = double(battle.playing());
}
BENCHMARK(soundManagerUpdate)->Unit(benchmark::kMicrosecond);

// The mixer's share: 64 3D sources and two streams for 1/60 s of output.
void soundMixFrame(benchmark::State& state)
{
    CBattleSounds battle;
    for (auto _ : state) {
        battle.update();
        battle.mix();
    }
    state.counters["3d_sounds"] = double(battle.playing());
}
BENCHMARK(soundMixFrame)->Unit(benchmark::kMicrosecond);

} // namespace
