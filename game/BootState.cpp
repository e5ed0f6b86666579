#include "game/BootState.h"

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"

namespace {

const char kFontsFile[] = "data/ui/fonts/fonts.xml";

} // namespace

// Runs on every update while the state is on top, so that the user
// interface's files changed on disk show at once. A file that stays missing
// is reported on the first try only, not every frame; once it has been read,
// its next disappearance is reported again.
void CBootState::update(TRenderContext&)
{
    // The screens file and "data/init.lua" are read here as well once the
    // user interface and the scripter exist.
    if (CFontManager* fonts = CEngine::instance()->getFonts()) {
        fonts->setReportMissingFile(!fontsMissing);
        fonts->loadFonts(kFontsFile);
        fonts->setReportMissingFile(true);
        fontsMissing = fonts->isFileMissing();
    }
}
