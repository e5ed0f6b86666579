#include "game/BootState.h"

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "game/Game.h"
#include "ui/ScreenManager.h"

namespace {

const char kScreensFile[] = "data/ui/ui.xml";
const char kFontsFile[] = "data/ui/fonts/fonts.xml";
const char kRulesFolder[] = "data/rules/";
// Run with ".lua" appended.
const char kStartupScript[] = "data/init";

} // namespace

// Runs on every update while the state is on top, so the user interface's
// files changed on disk show at once. A fonts file that stays missing is
// reported on the first try only, not every frame; once it has been read,
// its next disappearance is reported again.
void CBootState::update(TRenderContext&)
{
    CEngine* engine = CEngine::instance();
    if (ScreenManager* screens = engine->getScreens())
        screens->loadScreens(kScreensFile);
    if (CFontManager* fonts = engine->getFonts()) {
        fonts->setReportMissingFile(!fontsMissing);
        fonts->loadFonts(kFontsFile);
        fonts->setReportMissingFile(true);
        fontsMissing = fonts->isFileMissing();
    }
    CGame::instance()->runScriptFile(kStartupScript);
    scanRulesScripts();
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
