// make_characters writes the skinned characters of the game's data: for each
// one a folder under geometry/characters/ with its Cal3D skeleton (.csf),
// animations (.caf) and mesh (.cmf), its TGA texture, its definition
// (index.xml), its bone volumes (bones.xml) and, when it has any, its
// texture effects (texture_effects.xml); and the models index that includes
// them all. Everything is computed, nothing is random, so two runs write the
// same bytes. The output is committed, so a clone runs without it; it is
// built with everything else so that it keeps compiling.
//
//   make_characters <data folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Character.h"

namespace fs = std::filesystem;

namespace {

bool writeIndex(const fs::path& folder, const std::vector<TCharacter>& characters)
{
    std::ofstream file(folder / "index.xml", std::ios::binary);
    file << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
            "<!-- The skinned characters, each in its folder. Written by make_characters. -->\n<config>\n";
    for (const TCharacter& character : characters)
        file << "\t<include path=\"" << character.name << "\"/>\n";
    file << "</config>\n";
    return file.good();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_characters <data folder>\n");
        return 2;
    }
    const fs::path data(argv[1]);
    if (!fs::is_directory(data)) {
        std::fprintf(stderr, "make_characters: %s is not a folder\n", argv[1]);
        return 1;
    }
    const fs::path folder = data / "geometry" / "characters";
    const std::vector<TCharacter> characters = makeCharacters();
    for (const TCharacter& character : characters) {
        std::error_code error;
        fs::create_directories(folder / character.name, error);
        if (error || !writeCharacter(character, (folder / character.name).string() + "/")) {
            std::fprintf(stderr, "make_characters: cannot write the character %s\n", character.name.c_str());
            return 1;
        }
    }
    if (!writeIndex(folder, characters)) {
        std::fprintf(stderr, "make_characters: cannot write %s\n", (folder / "index.xml").c_str());
        return 1;
    }
    return 0;
}
