#include "Voices.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SoundFiles.h"

using namespace synth;

namespace voices {

namespace {

// Runs espeak-ng without a shell, so the line needs no quoting.
bool runEspeak(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Speech synthesis is thin and dry: lift away the rumble, soften the buzz
// at the top and set the speaker in a small hall.
void dress(TSamples& samples, int rate)
{
    CBiquad low = CBiquad::highPass(90.0f, 0.7f, rate);
    CBiquad high = CBiquad::lowPass(5500.0f, 0.7f, rate);
    for (float& value : samples)
        value = high.process(low.process(value));
    // Room for the hall's tail after the last word.
    samples.insert(samples.begin(), frames(0.15f, rate), 0.0f);
    samples.insert(samples.end(), frames(0.5f, rate), 0.0f);
    reverberate(samples, rate, 0.5f, 0.12f);
    fadeEnds(samples, rate, 0.01f, 0.2f);
    normalise(samples, 0.85f);
}

} // namespace

bool speak(const TSpeaker& speaker, const std::string& line, const std::string& scratchFolder, TSamples& mono,
           int& rate)
{
    const std::string spoken = (std::filesystem::path(scratchFolder) / "make_sounds_voice.wav").string();
    const bool ran = runEspeak({"espeak-ng", "-v", speaker.voice, "-s", std::to_string(speaker.wordsPerMinute), "-p",
                                std::to_string(speaker.pitch), "-w", spoken, line});
    const bool read = ran && sound_files::readWave(spoken, mono, rate);
    std::error_code ignored;
    std::filesystem::remove(spoken, ignored);
    if (!read) {
        std::fprintf(stderr, "make_sounds: espeak-ng could not speak \"%s\" (is the espeak-ng package installed?)\n",
                     line.c_str());
        return false;
    }
    dress(mono, rate);
    return true;
}

} // namespace voices
