// The global utility functions of level scripts, the core library and the
// console: game variables, resource reloads, angles, files, and `dump`.
#include "scripting/LuaBindings.h"
#include "scripting/RemotePlayerScripts.h"

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameConfig.h"
#include "engine/math/Angles.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "engine/support/VariableDictionary.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "game/combat/ComboManager.h"
#include "game/combat/MagicManager.h"
#include "game/script/Scripter.h"
#include "scripting/BindingWords.h"
#include "ui/ShortcutManager.h"

#include <luabind/out_value_policy.hpp>

namespace {

const char kCoreLibrary[] = "data/base/core_lib.lua";

// Variables exist once the engine's device objects do; before that every
// name is undefined.
CVariableDictionary* variables()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getVariables() : nullptr;
}

void reportNoVariables(const std::string& name)
{
    logWarning("Variable '%s' it's %s defined!!", name.c_str(), "not");
}

double setNumber(const std::string& name, double value)
{
    CVariableDictionary* dictionary = variables();
    if (!dictionary) {
        reportNoVariables(name);
        return 0.0;
    }
    return g_set(*dictionary, name, value);
}

void setText(const std::string& name, const std::string& value)
{
    if (CVariableDictionary* dictionary = variables())
        g_set(*dictionary, name, value);
    else
        reportNoVariables(name);
}

void setColor(const std::string& name, const TColor& value)
{
    if (CVariableDictionary* dictionary = variables())
        g_set(*dictionary, name, value);
    else
        reportNoVariables(name);
}

void setBool(const std::string& name, bool value)
{
    setNumber(name, value ? 1.0 : 0.0);
}

double getNumber(const std::string& name)
{
    if (CVariableDictionary* dictionary = variables())
        return g_get(*dictionary, name);
    logWarning("Variable %s not defined (g_get function)", name.c_str());
    return 0.0;
}

TColor getColor(const std::string& name)
{
    if (CVariableDictionary* dictionary = variables())
        return g_get_color(*dictionary, name);
    logWarning("Variable %s is not defined (g_get_color function)", name.c_str());
    return TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

bool toggle(const std::string& name)
{
    if (CVariableDictionary* dictionary = variables())
        return g_toggle(*dictionary, name);
    reportNoVariables(name);
    return false;
}

void include(const std::string& file, lua_State* L)
{
    if (CScripter* scripter = CScripter::fromState(L))
        scripter->runFile(file);
}

void reloadCoreLib(lua_State* L)
{
    include(kCoreLibrary, L);
}

CTextureManager* textures()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

void reloadTexture(const std::string& name)
{
    if (CTextureManager* manager = textures())
        manager->reloadTexture(name);
}

void reloadAllTextures()
{
    if (CTextureManager* manager = textures())
        manager->reloadAllTextures();
}

void showTextureMipmaps(const std::string& name)
{
    if (CTextureManager* manager = textures())
        manager->showTextureMipmaps(name);
}

VStrings getDefinedTextureNames()
{
    CTextureManager* manager = textures();
    return manager ? manager->getDefinedTextureNames() : VStrings();
}

std::string getTextureInfo(const std::string& name)
{
    CTextureManager* manager = textures();
    return manager ? manager->getTextureInfo(name) : std::string();
}

VStrings getTexturesInfo(const VStrings& names)
{
    CTextureManager* manager = textures();
    return manager ? manager->getTexturesInfo(names) : VStrings();
}

void setCurrentQualityLevel(int level)
{
    CEngine* engine = CEngine::instance();
    if (CTextureManager* manager = textures())
        manager->setCurrentQualityLevel(level, engine->getAvailableTextureMemory(),
                                        engine->getConfig()->texture_quality);
}

int getCurrentQualityLevel()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getConfig()->texture_quality : -1;
}

void reloadQualityLevels()
{
    if (CTextureManager* manager = textures())
        manager->reloadQualityLevels();
}

CShaderManager* shaders()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getShaders() : nullptr;
}

void reloadShader(const std::string& name)
{
    if (CShaderManager* manager = shaders())
        manager->reloadShader(name);
}

void reloadAllShaders()
{
    if (CShaderManager* manager = shaders())
        manager->reloadAllShaders();
}

// Yaw and pitch come back as the two results. Scripts written for the form
// that named two receiving arguments may still pass them: they are ignored,
// as no Lua value can receive a number.
void axisToAngles(const TPoint& axis, float& yaw, float& pitch)
{
    axis2angles(axis, yaw, pitch);
}

void axisToAnglesIgnoring(const TPoint& axis, const luabind::object&, const luabind::object&, float& yaw,
                          float& pitch)
{
    axis2angles(axis, yaw, pitch);
}

void displayError(const std::string& text)
{
    logWarning("LUA Error: %s", text.c_str());
}

// A notice for the player: the playing state shows it in its message log.
bool isInEditor()
{
    CEngine* engine = CEngine::instance();
    return engine && engine->inEditor;
}

// The name comes from a script: a data file inside the game's folder.
void fileWrite(const std::string& file, const VStrings& lines)
{
    if (refuseFileWriteForRemotePlayer("file_write"))
        return;
    const std::string path = resolveScriptWrittenFile(file, "file_write");
    if (path.empty())
        return;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string error;
    replaceFileContents(path, text, error);
}

// A script names the file: a data file inside the game folder.
void saveTerrainLightmap(const std::string& file)
{
    CEngine* engine = CEngine::instance();
    CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    const std::string path = resolveScriptWrittenFile(file, "save_terrain_lightmap");
    if (terrain && !path.empty())
        terrain->saveLightMap(path);
}

// The tables of the game's data files. Each file is read whole or not at all;
// names from scripts are checked by the game's loaders.
void loadShortcuts(const std::string& file)
{
    if (CGame* game = CGame::instance())
        game->loadShortcutFile(file);
}

void reloadShortcuts()
{
    loadShortcuts(CShortcutManager::kBaseShortcuts);
}

// A model's name stands for the table beside its definition. The name is
// checked before anything is looked up, so that a name leading out of the
// game folder reads no folder there.
void loadComboTable(const std::string& name)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    const std::string path = resolveGameFile(name, "combo table");
    if (path.empty() && !name.empty())
        return;
    game->loadComboTableFile(fileExists(path) ? path : CComboManager::modelTablePath(name));
}

void loadMagic(const std::string& file)
{
    if (CGame* game = CGame::instance())
        game->loadMagicFile(file);
}

void reloadMagic(const std::string& file)
{
    if (CGame* game = CGame::instance())
        game->reloadMagicFile(file.empty() ? CMagicManager::kBaseMagicFile : file);
}

void loadImpactReactions(const std::string& file)
{
    if (CGame* game = CGame::instance())
        game->loadImpactFile(file);
}

} // namespace

void register_global_function_bindings(lua_State* L)
{
    // Variables: g_set's four overloads are chosen by the value's Lua type.
    defineFunction(L, "g_toggle", &toggle);
    defineFunction(L, "g_set", &setNumber);
    defineFunction(L, "g_set", &setText);
    defineFunction(L, "g_set", &setColor);
    defineFunction(L, "g_set", &setBool);
    defineFunction(L, "g_get", &getNumber);
    defineFunction(L, "g_get_color", &getColor);

    // Scripts and the game's data tables (the animation reloads arrive with
    // animated models).
    defineFunction(L, "reload_core_lib", &reloadCoreLib);
    defineFunction(L, "include", &include);
    defineFunction(L, "load_shortcuts", &loadShortcuts);
    defineFunction(L, "reload_shortcuts", &reloadShortcuts);
    defineFunction(L, "load_combo_table", &loadComboTable);
    defineFunction(L, "load_magic", &loadMagic);
    defineFunction(L, "reload_magic", &reloadMagic);
    defineFunction(L, "load_impact_reactions", &loadImpactReactions);

    defineFunction(L, "reload_texture", &reloadTexture);
    defineFunction(L, "reload_all_textures", &reloadAllTextures);
    defineFunction(L, "show_texture_mipmaps", &showTextureMipmaps);
    defineFunction(L, "get_defined_texture_names", &getDefinedTextureNames);
    defineFunction(L, "get_texture_info", &getTextureInfo);
    defineFunction(L, "get_textures_info", &getTexturesInfo);
    defineFunction(L, "set_current_quality_level", &setCurrentQualityLevel);
    defineFunction(L, "get_current_quality_level", &getCurrentQualityLevel);
    defineFunction(L, "reload_quality_levels", &reloadQualityLevels);
    defineFunction(L, "reload_shader", &reloadShader);
    defineFunction(L, "reload_all_shaders", &reloadAllShaders);

    defineFunction(L, "angle2vector", &angle2vector);
    defineFunction(L, "vector2angle", &vector2angle);
    defineFunction(L, "angles2axis", &angles2axis);
    defineFunction(L, "axis2angles", &axisToAngles, luabind::pure_out_value(_2) + luabind::pure_out_value(_3));
    defineFunction(L, "axis2angles", &axisToAnglesIgnoring,
                   luabind::pure_out_value(_4) + luabind::pure_out_value(_5));
    defineFunction(L, "wrap_angle", &wrap_angle);
    defineFunction(L, "angle_difference", &angle_difference);
    defineFunction(L, "random_angle", &random_angle);
    defineFunction(L, "left_of", &left_of);
    defineFunction(L, "right_of", &right_of);

    defineFunction(L, "display_error", &displayError);
    defineFunction(L, "is_in_editor", &isInEditor);
    defineFunction(L, "file_write", &fileWrite);
    defineFunction(L, "save_terrain_lightmap", &saveTerrainLightmap);

    // The one raw function: it works on the Lua stack itself.
    lua_register(L, "dump", CScripter::dumpValue);
}
