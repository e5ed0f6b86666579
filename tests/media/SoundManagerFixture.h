#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "OggBytes.h"
#include "SoundLevels.h"
#include "WaveBytes.h"
#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/states/GameStateStack.h"
#include "harness/SequencerTestState.h"
#include "media/DirectSound.h"
#include "media/SoundManager.h"
#include "media/SoundStream.h"
#include "platform/SoundDevice.h"

// The game's sound manager over OpenAL's loopback device, with a state on
// top whose sequencer runs the fades. Sounds, streams and fades advance only
// as the test plays the game on (frames of 1/20 s), so nothing races the
// clock. Files live in a scratch folder inside the game's data folder, where
// names read from data may point.
class CSoundManagerTest : public ::testing::Test {
protected:
    static constexpr int OUTPUT_RATE = 44100;
    static constexpr uint32_t FILE_RATE = 22050;
    static constexpr float FRAME = 0.05f;

    using TLevels = TSoundLevels;

    void SetUp() override
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
        game->getStateStack().push(new CSequencerTestState("sounds"));
        sounds().initialize(platform::SoundDevice::openLoopback(OUTPUT_RATE));
        ASSERT_NE(sounds().getDevice()->getDevice(), nullptr);
        sounds().setVolumes(1.0f, 1.0f);
        sounds().update(TPoint(), 0.0f);
    }

    void TearDown() override
    {
        CGame::destroyInstance();
        std::filesystem::remove_all(folder);
    }

    CSoundManager& sounds() { return *game->getSoundManager(); }
    CSequencer& sequencer() { return *game->getSequencer(); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = folder + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        wave_bytes::writeFile(path, bytes);
        return path;
    }
    std::string writeText(const std::string& name, const std::string& text) const
    {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // `seconds` of a 440 Hz sine at 22050 Hz, as a WAV or an Ogg Vorbis file.
    std::string writeSine(const std::string& name, double seconds = 1.0, uint16_t channels = 1, bool ogg = false) const
    {
        const wave_bytes::Bytes samples =
            wave_bytes::sine(uint32_t(seconds * FILE_RATE), FILE_RATE, 440.0f, channels);
        if (!ogg)
            return write(name, wave_bytes::pcmWave(channels, FILE_RATE, samples));
        return write(name, ogg_bytes::encodeWaveSamples(samples, channels, int(FILE_RATE)));
    }
    // Writes a definitions file of these elements and loads it.
    void load(const std::string& elements)
    {
        sounds().loadSounds(writeText("sounds.xml", "<sounds>\n" + elements + "</sounds>\n"));
    }

    // OpenAL ramps gains and fades stops over a few milliseconds.
    void settle() { render(OUTPUT_RATE / 20); }

    // Mixes the next `frames` and gives each channel's root mean square.
    TLevels render(int frames = OUTPUT_RATE / 10) { return renderLevels(*sounds().getDevice()->getDevice(), frames); }

    // Plays the game on for `seconds` in frames: sequencer, streams, mixing.
    // The levels of the last frame.
    TLevels playFor(double seconds)
    {
        TLevels last;
        for (int frame = 0; frame < int(seconds / FRAME + 0.5); ++frame) {
            sequencer().update(FRAME);
            sounds().updateStreams();
            last = render(int(OUTPUT_RATE * FRAME));
        }
        return last;
    }

    CGame* game = nullptr;
    const std::string folder = "data/sound_manager_test_" + std::to_string(::getpid()) + "/";
};
