// Feeds arbitrary documents to the magic-table reader. Whatever it keeps must
// be usable as it is: spell names are Lua identifiers (they become calls),
// keys are direction words, levels and costs are not negative and the time
// multiplier lies within 0..1.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/combat/MagicManager.h"

namespace {

bool isIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool areDirections(const std::string& keys)
{
    if (keys.empty())
        return true;
    std::istringstream words(keys + "-");
    std::string word;
    while (std::getline(words, word, '-'))
        if (word != "up" && word != "down" && word != "left" && word != "right")
            return false;
    return true;
}

void check(const CSpellDef& spell)
{
    const bool usable = isIdentifier(spell.getName()) && areDirections(spell.keys) && spell.level_required >= 0 &&
                        std::isfinite(spell.mana_cost) && spell.mana_cost >= 0.0f &&
                        spell.invocation_time_multiplier >= 0.0f && spell.invocation_time_multiplier <= 1.0f;
    if (!usable)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CMagicManager magic;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    magic.parse(stream, "fuzz");
    for (const auto& [model, table] : magic.getTables())
        for (const auto& [name, spell] : table.spells)
            if (name == spell.getName())
                check(spell);
            else
                std::abort();
    return 0;
}
