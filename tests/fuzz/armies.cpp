// Feeds arbitrary bytes to the army manager's reader (armies files, unit
// templates, the units sections of saved games) in the running game with
// unit templates read. Every unit must stand in the slot of its id; whatever was
// accepted is written, read and written again until the text settles (the
// first writing may name sides the input left out), and then it must stay.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "models/skinned/ModelManager.h"

namespace {

const char kTemplates[] = "<unit_templates>"
                          "<army_def name=\"blue\" color=\"0 0 1\"/>"
                          "<unit_def name=\"soldier\" read_only=\"true\" attack_ratio=\"1\"/>"
                          "<unit_def name=\"horse\" read_only=\"true\" attack_ratio=\"1\" vehicle_def_name=\"horse\"/>"
                          "</unit_templates>";

// The real game (offscreen video, null sound) with the game's characters
// read, so that units are made with their models; started once.
CArmyManager& armies()
{
    static CArmyManager* army = [] {
        startFuzzGame();
        CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml");
        return CGame::instance()->getArmyManager();
    }();
    return *army;
}

std::string written(const CArmyManager& army)
{
    std::ostringstream text;
    army.writeArmies(text);
    return text.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CArmyManager& army = armies();
    army.unload();
    std::istringstream templates(kTemplates);
    army.parse(templates, "templates");
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    army.parse(input, "armies");
    for (int id = 0; id < army.getUnitCount(); ++id)
        if (const CUnitInstance* unit = army.getUnit(id); unit && unit->get_net_id() != id)
            std::abort();
    army.update(0.0f);
    army.tickSecond();
    const auto rewritten = [&army] {
        // Names are single bytes inside the game: the declaration says so.
        std::istringstream back(getXMLHeader() + written(army));
        army.parse(back, "written");
        return written(army);
    };
    const std::string settled = rewritten();
    if (rewritten() != settled)
        std::abort();
    return 0;
}
