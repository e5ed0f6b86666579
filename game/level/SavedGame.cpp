/*
 * Saves the game into a slot of up to three files with one base name (a header, the status of a
 * running level and a picture) and loads it back. The constructor settles the slot and the file
 * names the other methods use. save() fills the header fields from the running game, writes the
 * files under temporary names and then renames them, the header last. load() reads the header,
 * checks the status against it and requests a level change that runs enterSavedGame() on a copy.
 * The picture passes through the one shared CImageSurface, which captureSaveSnapshot() must have
 * filled before a running level is saved with a picture.
 */
#include "game/level/SavedGame.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/render/ImageSurface.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "game/states/PlayingState.h"
#include "game/states/StartServerState.h"
#include "net/NetManager.h"

namespace {

// No digits follow the dot, so slotOfHeaderName gives -1 for this save and getSavedGames does not
// list it.
const char kResetName[] = "Game.Reset";
// The longest base name a slot gets.
constexpr size_t kMaxBaseLength = 63;
// The kind of every state of a running level, and the kind only
// user-interface screens report.
constexpr int kRunningLevelKind = 3;
constexpr int kScreenKind = 1;
// Thumbnail height per width: a hair above 3:4, so that 200 gives 150.
constexpr float kSnapshotAspect = 0.7500018f;
// A status file larger than this is not a status file.
constexpr std::streamoff kMaxStatusFileSize = 256 * 1024 * 1024;

std::string savedProgramVersion()
{
    const CEngine* engine = CEngine::instance();
    return engine && engine->getConfig() ? engine->getConfig()->version : std::string();
}

std::string savedGamesFolder()
{
    const CGame* game = CGame::instance();
    return game ? game->getSavedGamesFolder() : std::string(CGame::kSavedGamesFolder);
}

std::string slotBaseName(int slot)
{
    if (slot == CSavedGame::kResetSlot)
        return savedGamesFolder() + kResetName;
    // The folder counts towards the limit: "Game.0007" takes nine characters, which leaves 54 for
    // the folder.
    char base[kMaxBaseLength + 1];
    std::snprintf(base, sizeof base, "%sGame.%04d", savedGamesFolder().c_str(), slot);
    return base;
}

std::string formatTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[256];
    std::strftime(text, sizeof text, "%b %d %H:%M:%S %Y", &local);
    return text;
}

// The slot number of a header file name ("Game.0007.xml" gives 7); -1 for
// every other name.
int slotOfHeaderName(const std::string& name)
{
    // The number is read after the first dot, and the four characters behind it must be ".xml".
    // "Game.0007.status.xml" has ".sta" there and gives -1, so a status file is not taken for a
    // header.
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return -1;
    const char* digits = name.c_str() + dot + 1;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so a value left by an
    // earlier call would look like an overflow.
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || errno == ERANGE || number < 0 || number > INT_MAX)
        return -1;
    return toLower(std::string(end).substr(0, 4)) == ".xml" ? int(number) : -1;
}

bool readWholeFile(const std::string& path, VBytes& bytes)
{
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream file;
    if (getFileSize(path) >= 0)
        file.open(path, std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return false;
    // The file was opened at its end, so the position is its size. An empty file is read with
    // success here; checkStatusFile then rejects it for having no root element.
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxStatusFileSize)
        return false;
    bytes.resize(size_t(size));
    file.seekg(0);
    return bool(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The first element of a game-status document and whether the document is
// well formed, read without touching the game.
class CStatusCheck : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        // Elements after the first are ignored here; they are parsed just to find out whether the
        // document is well formed.
        if (!rootSeen) {
            rootSeen = true;
            rootIsStatus = name == "game_status";
            levelCrc = attributes.getInt("level_crc", 0);
            version = attributes.getString("version", "");
        }
    }

    bool rootSeen = false;
    bool rootIsStatus = false;
    int levelCrc = 0;
    std::string version;
};

// The files of one save, written under temporary names and renamed into
// place together. What was not committed is removed when the set ends.
class CPendingFiles {
public:
    CPendingFiles() = default;
    // Copies are forbidden because the destructor of each would remove the same temporary files.
    CPendingFiles(const CPendingFiles&) = delete;
    CPendingFiles& operator=(const CPendingFiles&) = delete;
    ~CPendingFiles()
    {
        // A committed file has an empty temporary name, for which remove fails without touching
        // anything.
        for (const TFile& file : files)
            std::remove(file.temporary.c_str());
    }

    // A temporary name of this process beside the file, with an extension no
    // slot file has, for a writer that replaces its file safely itself.
    std::string add(const std::string& path)
    {
        // The name is recorded before the caller writes to it, so a file left half written is
        // removed with the set. For "Game.0007.tga" in process 4321 it is
        // "Game.0007.tga.4321.new".
        files.push_back({path, path + "." + std::to_string(getpid()) + ".new"});
        return files.back().temporary;
    }
    bool write(const std::string& path, const std::string& bytes, std::string& error)
    {
        const std::string temporary = writeTemporaryFile(path, bytes, error);
        if (temporary.empty())
            return false;
        files.push_back({path, temporary});
        return true;
    }
    bool writes(const std::string& path) const
    {
        // Asks by final path, which commit() leaves in place, so the answer still holds after the
        // renames. save() relies on this to remove the old status when a game outside a level is
        // saved over one from a running level.
        return std::any_of(files.begin(), files.end(), [&](const TFile& file) { return file.path == path; });
    }
    // Renames in the order added; the header goes last, so that a slot the
    // menus list is complete.
    bool commit(std::string& error)
    {
        for (TFile& file : files) {
            // The first failure stops the loop. Files renamed before it stay in place, while the
            // temporaries not yet renamed are removed by the destructor.
            if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
                error = "'" + file.path + "' cannot be replaced";
                return false;
            }
            file.temporary.clear();
        }
        return true;
    }

private:
    struct TFile {
        std::string path;
        std::string temporary;
    };
    std::vector<TFile> files;
};

} // namespace

CSavedGame::CSavedGame(int slot) : slot(slot)
{
    buildFileNames();
}

CSavedGame::CSavedGame(const std::string& campaign, int maxChapter, const std::string& userTitle, int slot)
    : slot(slot), campaign(campaign), max_chapter(maxChapter), user_title(userTitle)
{
    buildFileNames();
}

void CSavedGame::registerAttributes(CAttributeTable<CSavedGame>& table)
{
    // The same table serves readAttributes in startElement and writeElement in writeHeader, so a
    // field added here is both stored and read back. The element name is also the one startElement
    // accepts.
    table.setElementName("game")
        .addString("level_name", &CSavedGame::level_name, "")
        .addString("time_stamp", &CSavedGame::time_stamp, "")
        .addInt("crc", &CSavedGame::crc, -1)
        .addInt("chapter", &CSavedGame::chapter, -1)
        .addInt("max_chapter", &CSavedGame::max_chapter, -1)
        .addString("campaign", &CSavedGame::campaign, "")
        .addString("user_title", &CSavedGame::user_title, "")
        .addBool("in_battle", &CSavedGame::in_battle, false)
        .addString("version", &CSavedGame::version, "");
}

void CSavedGame::buildFileNames()
{
    // Starts as the running program's version, which is what save() writes; loadHeader() replaces
    // it with the version stored in the header.
    version = savedProgramVersion();
    noFreeSlot = false;
    std::string base;
    if (slot == kNewSlot) {
        // Takes the lowest number without a header: with Game.0001.xml and Game.0003.xml present
        // the slot becomes 2. Just the header counts, so a status or picture without one does not
        // occupy a slot.
        for (int number = 1; number <= kMaxFreeSlot && base.empty(); ++number)
            if (!fileExists(slotBaseName(number) + ".xml")) {
                base = slotBaseName(number);
                slot = number;
            }
        noFreeSlot = base.empty();
    } else {
        base = slotBaseName(slot);
    }
    if (noFreeSlot) {
        // Empty names mark an object without files; exists(), loadHeader(), deleteFiles(), save()
        // and load() test noFreeSlot before they use them.
        gameFile.clear();
        statusFile.clear();
        pictureFile.clear();
        return;
    }
    gameFile = base + ".xml";
    statusFile = base + ".status.xml";
    pictureFile = base + ".tga";
}

bool CSavedGame::exists() const
{
    return !noFreeSlot && (fileExists(gameFile) || fileExists(statusFile));
}

bool CSavedGame::loadHeader()
{
    return !noFreeSlot && parseFile(gameFile);
}

void CSavedGame::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name != attributeTable().getElementName())
        return;
    readAttributes(attributes, *this);
    // The header is outside input: the level it names must lie in the game's
    // folder, or the save names no level at all.
    if (!level_name.empty() && resolveGameFile(level_name, "CSavedGame").empty())
        level_name.clear();
}

void CSavedGame::deleteFiles() const
{
    if (noFreeSlot)
        return;
    // A slot need not have all three files; removing one that is missing simply fails.
    for (const std::string* file : {&gameFile, &statusFile, &pictureFile})
        std::remove(file->c_str());
}

bool CSavedGame::isCurrentLevel() const
{
    const CGame* game = CGame::instance();
    // The folder alone is not enough: a level whose CRC differs from the saved one counts as
    // another level, and enterSavedGame() then starts it anew instead of reading the status into
    // the running one.
    return level_name == game->getLevelFolder() && crc == game->getLevelCrc();
}

void CSavedGame::writeHeader(std::ostream& stream) const
{
    stream << getXMLHeader();
    writeElement(stream, *this);
}

void CSavedGame::describeCurrentGame()
{
    CGame* game = CGame::instance();
    time_stamp = formatTimeStamp();
    const CGameState* top = game->getStateStack().top();
    // This decides the form of the save: with a running level on top the status is written too,
    // otherwise the header alone carries the campaign progress.
    in_battle = top && top->getKind() == kRunningLevelKind;
    if (in_battle) {
        crc = game->getLevelCrc();
        const CLevelDescription* level = game->getCurrentLevelDescription();
        chapter = level ? level->chapter : -1;
        // In a level the campaign given to the constructor is replaced by the level's own. Outside
        // one it is kept, since loadCampaignPicture() and load_vars() need it.
        campaign = level ? level->campaign : std::string();
        level_name = game->getLevelFolder();
    } else {
        crc = 0;
        level_name.clear();
    }
}

bool CSavedGame::save()
{
    if (noFreeSlot) {
        logWarning("Can't save the game: every slot from 1 to %d is taken", kMaxFreeSlot);
        return false;
    }
    // The saved-games folder may be a link out of the game folder.
    if (resolveGameFile(gameFile, "CSavedGame").empty())
        return false;
    CGame* game = CGame::instance();
    // Must come before the rest, because in_battle selects the files to write and the header is
    // made from these fields.
    describeCurrentGame();
    createDirectoriesForPath(gameFile);
    CPendingFiles files;
    std::string error;
    bool written = true;
    if (in_battle) {
        std::ostringstream status;
        written = game->writeGameStatus(status, game->getOptions().compressSavedGames);
        if (written)
            written = files.write(statusFile, status.str(), error);
        else
            error = "the scripts' game table is too large";
    }
    CImageSurface& snapshot = CImageSurface::instance();
    // A missing picture is no error; the save is then made without one.
    const bool withPicture = in_battle ? snapshot.hasPicture() : loadCampaignPicture();
    // The order of the tests matters: the picture is added to the set when there is one to write,
    // since commit() would fail on a temporary file that was never made.
    if (written && withPicture && !snapshot.saveTga(files.add(pictureFile))) {
        error = "the picture cannot be written";
        written = false;
    }
    std::ostringstream header;
    writeHeader(header);
    // The header is added after the status and picture, and commit() runs once everything is
    // written. If a write fails before that, the files of the old save are still untouched.
    if (!written || !files.write(gameFile, header.str(), error) || !files.commit(error)) {
        logWarning("Can't save the game to '%s': %s", gameFile.c_str(), error.c_str());
        return false;
    }
    // What the old save had and this one did not rewrite belongs to no save.
    for (const std::string* file : {&statusFile, &pictureFile})
        if (!files.writes(*file))
            std::remove(file->c_str());
    return true;
}

bool CSavedGame::loadCampaignPicture() const
{
    const CNetManager* manager = CGame::instance()->getNetManager();
    // Outside a level the picture is that of the campaign's level for max_chapter. Without a net
    // manager the description stays empty, and the next test returns false.
    const CLevelDescription level = manager ? manager->getCampaignLevel(campaign, max_chapter) : CLevelDescription();
    if (!level.hasLevelName() || level.getSnapshot().empty())
        return false;
    const std::string picture = resolveGameFile(level.getSnapshot(), "CSavedGame");
    TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    // The picture replaces whatever the shared surface held and is scaled like a captured one, so
    // save() can write either in the same way.
    return !picture.empty() && context && CImageSurface::instance().loadFromFile(*context, picture) && scaleSnapshot();
}

bool CSavedGame::checkStatusFile() const
{
    VBytes bytes;
    if (!readWholeFile(statusFile, bytes)) {
        logWarning("Can't load the game from file '%s': its status '%s' cannot be read", gameFile.c_str(),
                   statusFile.c_str());
        return false;
    }
    // Compression is recognised from the bytes and not from the current option, so saves made with
    // either setting of compressSavedGames load.
    if (bytes.isCompressed() && bytes.uncompress() < 0) {
        logWarning("Can't load the game from file '%s': its status '%s' is damaged", gameFile.c_str(), statusFile.c_str());
        return false;
    }
    CStatusCheck check;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    // The whole text is parsed once without effect on the game, so a truncated document is found
    // before the running level is given up.
    if (!check.parse(text, statusFile.c_str()) || !check.rootIsStatus) {
        logWarning("Can't load the game from file '%s': its status '%s' is not a whole game status", gameFile.c_str(),
                   statusFile.c_str());
        return false;
    }
    // A header and a status from different saves must not be combined. The header has to be loaded
    // before this, as version would otherwise be the running program's.
    if (check.version != version || check.levelCrc != crc) {
        logWarning("Can't load the game from file '%s': its header (version '%s', level CRC %d) does not match its status "
                   "(version '%s', level CRC %d)",
                   gameFile.c_str(), version.c_str(), crc, check.version.c_str(), check.levelCrc);
        return false;
    }
    return true;
}

bool CSavedGame::load()
{
    if (noFreeSlot || (!fileExists(gameFile) && !fileExists(statusFile))) {
        logWarning("Can't load the game from file '%s'", gameFile.c_str());
        return false;
    }
    // The checks below compare the fields read here, so the header comes first.
    if (!loadHeader())
        return false;
    if (in_battle && level_name.empty()) {
        logWarning("Can't load the game from file '%s': it names no level", gameFile.c_str());
        return false;
    }
    if (in_battle && !checkStatusFile())
        return false;
    // The request holds a copy, so it does not depend on this object's lifetime. True means that
    // the checks passed and the change was requested, not that the game has been entered.
    CGame::instance()->requestLevelChange([saved = *this] { saved.enterSavedGame(); });
    return true;
}

void CSavedGame::enterSavedGame() const
{
    CGame* game = CGame::instance();
    CGameStateStack& stack = game->getStateStack();
    const CGameState* top = stack.top();
    // Over a user-interface screen a level save pushes the state that starts it, and a save of
    // campaign progress changes nothing but the script variables. Otherwise progress leaves the
    // level, a save of the same level is read into it, and one of another level replaces the
    // state.
    if (top && top->getKind() == kScreenKind) {
        if (in_battle)
            stack.push(new CStartServerState(*this));
    } else if (!in_battle) {
        game->runScriptf("exit_level();");
    } else if (isCurrentLevel()) {
        // On failure the function returns before load_vars(), so the scripts keep their present
        // campaign and chapter.
        if (!game->openGameStatus(statusFile))
            return;
        // The reset slot is read back without telling the scripts that a saved game was loaded.
        if (slot != kResetSlot)
            game->getScripter()->queueScript("on_saved_game_loaded");
        // Read into the level that runs, the game goes on at once: the load
        // menu and the in-game options it was opened from close.
        if (auto* playing = dynamic_cast<CPlayingState*>(stack.top()))
            playing->showGameOptions("");
    } else {
        stack.replace(new CStartServerState(*this), true);
    }
    load_vars();
}

void CSavedGame::load_vars() const
{
    // The campaign name is read from the header, so it is written as a Lua literal; a quote in it
    // would otherwise end the string early and break the script.
    CGame::instance()->runScript("l_max_chapter = " + std::to_string(max_chapter) + ";\nl_current_campaign = " +
                                 luaStringLiteral(campaign) + ";\n");
}

std::vector<int> CSavedGame::getSavedGames()
{
    VFileEntries entries(VFileEntries::kScanFiles);
    entries.addExtension(".xml");
    entries.scanFolder(savedGamesFolder(), false);
    std::vector<int> slots;
    for (const TFileEntry& entry : entries.getEntries()) {
        const int number = slotOfHeaderName(getFileName(entry.filename));
        if (number >= 0)
            slots.push_back(number);
    }
    // unique removes just neighbouring duplicates, hence the sort. "Game.7.xml" and
    // "Game.0007.xml" both give 7, and 3, 1, 3 becomes 1, 3.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    const std::string running = savedProgramVersion();
    std::vector<int> offered;
    for (int number : slots) {
        CSavedGame game(number);
        game.loadHeader();
        // The status of a level is tied to the program version that wrote it, so such a save is
        // offered to the same version alone. Campaign progress is offered whatever its version.
        if (game.version == running || !game.in_battle)
            offered.push_back(number);
    }
    return offered;
}

bool CSavedGame::scaleSnapshot()
{
    TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    const int width = CGame::instance()->getOptions().savedGameScreenshotWidth;
    // The conversion to int cuts the fraction off, so a product just below a whole number would
    // lose a row; the factor a hair above 3:4 prevents that. A width of 320 gives 240.
    return context && CImageSurface::instance().resize(*context, width, int(float(width) * kSnapshotAspect));
}

void CSavedGame::captureSaveSnapshot()
{
    TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    // A picture that was captured but could not be scaled is dropped, so that save() does not
    // store it at full size.
    if (context && CImageSurface::instance().captureBackBuffer(*context) && !scaleSnapshot())
        releaseSaveSnapshot();
}

void CSavedGame::releaseSaveSnapshot()
{
    CImageSurface::instance().release();
}
