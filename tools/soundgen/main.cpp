// make_sounds writes the game's sounds under the data folder: the effects
// as mono 16-bit wave files at 22050 Hz under sounds/ (blades, shields,
// bows and arrows, feet and hooves, cries, spells, and the village's fire
// and windmill as loops), the valley's music, the battle drums and the
// title music as Ogg Vorbis loops beside them, the definitions file
// sounds/sounds.xml naming them all, and with --voices the demo level's
// voices under Levels/demo/voices/. Every sound is computed from the seed
// (each file's own seed is the seed mixed with its name, so any subset
// comes out the same), and two runs write the same bytes. The voices are
// spoken by espeak-ng (a Debian package, GPL-3), which only --voices
// needs. The output is committed, so a clone runs without it; it is built
// with everything else so that it keeps compiling.
//
//   make_sounds <data folder> [--seed=N] [--voices] [--only=title,title...]
//
// --only writes just the named files (their titles, e.g. footstep_0) and
// leaves the definitions file alone.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Effects.h"
#include "Music.h"
#include "SoundFiles.h"
#include "Voices.h"

namespace fs = std::filesystem;
using synth::TSamples;

namespace {

// Vorbis quality of the music (about 64 kbit/s) and of the voices.
constexpr float kMusicQuality = 0.1f;
constexpr float kVoiceQuality = 0.2f;

// One file to write: its path under the data folder and how to make it
// from its seed.
struct TSoundFile {
    std::string path;
    std::function<bool(const fs::path& file, uint32_t seed)> write;
    bool spoken = false;
};

// One element of the definitions file.
struct TDefinition {
    std::string kind;
    std::string type;
    std::vector<std::string> paths;
    int buffers = 1;
    // Written for the buffered kinds only.
    float mindist = -1.0f;
    float maxdist = -1.0f;
};

struct TCatalogue {
    std::vector<TSoundFile> files;
    std::vector<TDefinition> definitions;
};

std::string title(const std::string& path)
{
    return fs::path(path).stem().string();
}

// FNV-1a of the file's title mixed with the seed.
uint32_t fileSeed(uint32_t seed, const std::string& path)
{
    uint32_t hash = 2166136261u ^ seed;
    for (char c : title(path))
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

// `count` variants of an effect: sounds/<type>_<n>.wav, or sounds/<type>.wav
// for a single one.
std::vector<std::string> addEffect(TCatalogue& catalogue, const std::string& type, int count,
                                   TSamples (*recipe)(uint32_t))
{
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
        const std::string path = "sounds/" + type + (count > 1 ? "_" + std::to_string(n) : "") + ".wav";
        catalogue.files.push_back({path, [recipe](const fs::path& file, uint32_t seed) {
                                       return sound_files::writeWave(file.string(), recipe(seed), effects::kRate);
                                   }});
        paths.push_back(path);
    }
    return paths;
}

void addMusic(TCatalogue& catalogue, const std::string& kind, const std::string& type,
              music::TStereo (*recipe)(uint32_t))
{
    const std::string path = "sounds/" + type + ".ogg";
    catalogue.files.push_back({path, [recipe](const fs::path& file, uint32_t seed) {
                                   const music::TStereo loop = recipe(seed);
                                   return sound_files::writeOgg(file.string(), {loop.left, loop.right}, music::kRate,
                                                                kMusicQuality);
                               }});
    catalogue.definitions.push_back({kind, type, {path}});
}

void addVoice(TCatalogue& catalogue, const std::string& key, const voices::TSpeaker& speaker, const std::string& line)
{
    const std::string path = "Levels/demo/voices/" + key + ".ogg";
    TSoundFile file{path, [speaker, line](const fs::path& out, uint32_t) {
                        TSamples mono;
                        int rate = 0;
                        return voices::speak(speaker, line, fs::temp_directory_path().string(), mono, rate) &&
                               sound_files::writeOgg(out.string(), {mono}, rate, kVoiceQuality);
                    }};
    file.spoken = true;
    catalogue.files.push_back(file);
    catalogue.definitions.push_back({"voice", key, {path}});
}

TCatalogue makeCatalogue()
{
    TCatalogue c;
    // Battle: heard where they happen, loud ones from further off.
    c.definitions.push_back({"effect3D", "blade_clash", addEffect(c, "blade_clash", 3, effects::bladeClash), 4, 8, 90});
    c.definitions.push_back({"effect3D", "shield_block", addEffect(c, "shield_block", 2, effects::shieldBlock), 4, 8, 90});
    c.definitions.push_back({"effect3D", "hit_flesh", addEffect(c, "hit_flesh", 3, effects::fleshHit), 4, 8, 90});
    c.definitions.push_back({"effect3D", "bow_release", addEffect(c, "bow_release", 2, effects::bowRelease), 4, 6, 80});
    c.definitions.push_back({"effect3D", "death_cry", addEffect(c, "death_cry", 2, effects::deathCry), 3, 10, 120});
    c.definitions.push_back({"effect3D", "spell_cast", addEffect(c, "spell_cast", 2, effects::spellCast), 3, 10, 120});
    c.definitions.push_back({"effect3D", "spell_fizzle", addEffect(c, "spell_fizzle", 1, effects::spellFizzle), 2, 6, 60});
    c.definitions.push_back({"effect3D", "footstep", addEffect(c, "footstep", 4, effects::footstep), 6, 3, 45});
    c.definitions.push_back({"effect3D", "hoof", addEffect(c, "hoof", 4, effects::hoof), 6, 5, 70});
    // An arrow striking a unit plays, flat, the sound named after the
    // unit's core with "_RECEIVE_IMPACT": every core of the sample units
    // takes the arrow's thud.
    const std::vector<std::string> arrowHits = addEffect(c, "arrow_hit", 2, effects::arrowHit);
    c.definitions.push_back({"effect", "arrow_hit", arrowHits, 3, 10, 80});
    for (const char* core : {"soldier", "hero", "spearman", "archer", "druid", "hedge_witch", "wizard", "horse"})
        c.definitions.push_back({"effect", std::string(core) + "_RECEIVE_IMPACT", arrowHits, 3, 10, 80});
    // The village: loops that follow the fire and the mill.
    c.definitions.push_back({"ambient3D", "fire_crackle", addEffect(c, "fire_crackle", 1, effects::fireCrackle), 2, 4, 60});
    c.definitions.push_back({"ambient3D", "mill_turning", addEffect(c, "mill_turning", 1, effects::millTurning), 1, 8, 90});
    addMusic(c, "ambient", "valley_air", music::valleyAir);
    addMusic(c, "battle_ambient", "battle_drums", music::battleDrums);
    // The title screens play it whenever they are entered from another kind of screen.
    addMusic(c, "ambient", "ui_titles", music::titleTheme);

    const voices::TSpeaker narrator{"en-gb+m3", 140, 38};
    const voices::TSpeaker captain{"en-gb-scotland+m1", 165, 45};
    addVoice(c, "intro", narrator,
             "The raiders have crossed the river. Tarnwick's garrison stands by the windmill. "
             "Hold the crossing until the relief column comes.");
    addVoice(c, "battle", captain, "Here they come! Hold the line, men of Tarnwick!");
    addVoice(c, "victory", narrator, "The field is ours. The crossing holds.");
    addVoice(c, "defeat", narrator, "The garrison has fallen. The crossing is lost.");
    return c;
}

std::string number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

bool writeDefinitions(const fs::path& data, const std::vector<TDefinition>& definitions)
{
    std::ofstream out(data / "sounds" / "sounds.xml", std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
           "<!-- The game's named sounds; elements of one type are its variants. Written by make_sounds\n"
           "     (tools/soundgen); edit the generator, not this file. -->\n"
           "<sounds>\n";
    for (const TDefinition& definition : definitions) {
        for (const std::string& path : definition.paths) {
            out << "\t<" << definition.kind << " type=\"" << definition.type << "\" file=\"data/" << path << "\"";
            if (definition.buffers > 1)
                out << " buffers=\"" << definition.buffers << "\"";
            if (definition.mindist >= 0.0f)
                out << " mindist=\"" << number(definition.mindist) << "\" maxdist=\"" << number(definition.maxdist)
                    << "\"";
            out << "/>\n";
        }
    }
    out << "</sounds>\n";
    return bool(out);
}

struct TOptions {
    fs::path data;
    uint32_t seed = 1;
    bool voices = false;
    std::set<std::string> only;
};

bool readOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--voices") {
            options.voices = true;
        } else if (argument.rfind("--seed=", 0) == 0) {
            options.seed = uint32_t(std::stoul(argument.substr(7)));
        } else if (argument.rfind("--only=", 0) == 0) {
            std::istringstream titles(argument.substr(7));
            for (std::string name; std::getline(titles, name, ',');)
                options.only.insert(name);
        } else if (options.data.empty() && argument.rfind("--", 0) != 0) {
            options.data = argument;
        } else {
            return false;
        }
    }
    return !options.data.empty();
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!readOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: make_sounds <data folder> [--seed=N] [--voices] [--only=title,title...]\n");
        return 2;
    }
    if (!fs::is_directory(options.data)) {
        std::fprintf(stderr, "make_sounds: %s is not a folder\n", options.data.c_str());
        return 1;
    }
    const TCatalogue catalogue = makeCatalogue();
    for (const TSoundFile& file : catalogue.files) {
        const bool wanted = options.only.empty() ? (!file.spoken || options.voices) : options.only.count(title(file.path)) > 0;
        if (!wanted)
            continue;
        const fs::path path = options.data / file.path;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error || !file.write(path, fileSeed(options.seed, file.path))) {
            std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (options.only.empty() && !writeDefinitions(options.data, catalogue.definitions)) {
        std::fprintf(stderr, "make_sounds: cannot write the definitions file\n");
        return 1;
    }
    return 0;
}
