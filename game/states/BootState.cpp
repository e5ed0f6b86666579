#include "game/states/BootState.h"

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "game/Game.h"
#include "models/particles/ParticleManager.h"
#include "ui/ScreenManager.h"

namespace {

const char kFontsFile[] = "data/ui/fonts/fonts.xml";
// The menus' particle systems (their pointer, the camp fire of the level
// browser) are the levels' own list; a level loaded later reads it again.
const char kParticlesFile[] = "data/effects/particle_systems.xml";
const char kRulesFolder[] = "data/rules/";
// Run with ".lua" appended.
const char kStartupScript[] = "data/init";

} // namespace

void CBootState::enter(bool)
{
    if (screensRead)
        return;
    screensRead = true;
    loadMenuParticleSystems();
    if (ScreenManager* screens = CEngine::instance()->getScreens())
        screens->loadScreens(ScreenManager::kScreensFile);
}

// Runs on every update while the state is on top, so that the fonts changed
// on disk show at once. A file that stays missing is reported on the first
// try only, not every frame; once it is back, its next disappearance is
// reported again.
void CBootState::update(TRenderContext&)
{
    CEngine* engine = CEngine::instance();
    if (CFontManager* fonts = engine->getFonts()) {
        fonts->setReportMissingFile(!fontsMissing);
        fonts->loadFonts(kFontsFile);
        fonts->setReportMissingFile(true);
        fontsMissing = fonts->isFileMissing();
    }
    if (worthTrying(std::string(kStartupScript) + ".lua", startupScriptMissing))
        CGame::instance()->runScriptFile(kStartupScript);
    scanRulesScripts();
}

bool CBootState::worthTrying(const std::string& path, bool& missing)
{
    const bool exists = fileExists(path);
    if (!exists && missing)
        return false;
    missing = !exists;
    return true;
}

void loadMenuParticleSystems()
{
    if (CParticleManager* particles = CEngine::instance()->getParticles())
        particles->load(kParticlesFile);
}

const std::vector<std::string>& getRulesNames()
{
    return CGame::instance()->getRulesNames();
}

void scanRulesScripts()
{
    scanRulesScripts(kRulesFolder);
}

void scanRulesScripts(const std::string& folder)
{
    std::vector<std::string>& names = CGame::instance()->getRulesNames();
    names.clear();
    VFileEntries rules(VFileEntries::kScanFiles);
    rules.addExtension(".lua");
    rules.scanFolder(folder, true);
    for (const TFileEntry& entry : rules.getEntries())
        names.push_back(getFileTitle(entry.filename));
}
