#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/support/XMLClass.h"
#include "engine/support/XMLParser.h"

// One saved-game slot: up to three files in the game's saved-games folder
// ("data/SavedGames/"), named after the slot ("Game.0007" or, for the game's
// own restart point, "Game.Reset"):
//
//   <base>.xml         the header the load menus list (element "game")
//   <base>.status.xml  the game-status document of the level played
//   <base>.tga         the picture shown beside the header
//
// A save made during a battle stores the whole level; one made on the
// campaign screens stores only the campaign progress, with the picture of
// the next chapter's level.
//
// Saving never leaves a slot half written: the new files are written under
// temporary names first and renamed into place only once all of them are
// complete; then the files the old save had and the new one does not are
// removed. A failed write is reported and leaves the old save as it was.
// Loading checks the whole status file before the running game is touched.
class CSavedGame : public CXMLParser, public CXMLClass<CSavedGame> {
public:
    // The game's own restart point.
    static constexpr int kResetSlot = -2;
    // Asks buildFileNames for the first free numbered slot.
    static constexpr int kNewSlot = -1;
    // The highest slot the free-slot search hands out.
    static constexpr int kMaxFreeSlot = 9999;

    explicit CSavedGame(int slot);
    CSavedGame(const std::string& campaign, int maxChapter, const std::string& userTitle, int slot);
    CSavedGame(const CSavedGame&) = default;
    CSavedGame& operator=(const CSavedGame&) = default;

    static void registerAttributes(CAttributeTable<CSavedGame>& table);

    // Names the slot's files; a new slot takes the first number from 1 whose
    // header does not exist (none when all of 1 to 9999 are taken).
    void buildFileNames();
    // The header or the status file exists.
    bool exists() const;
    bool loadHeader();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    // Each file may already be gone.
    void deleteFiles() const;
    // Saved in the level being played, with the data it is played with.
    bool isCurrentLevel() const;
    // False, with a warning, when nothing was saved.
    bool save();
    // False, with a warning, when the slot cannot be loaded; the running game
    // is then as it was. A level change (CGame::requestLevelChange): asked
    // for inside a hook or a frame's update, the game is entered at the
    // frame's safe point.
    bool load();
    // Sets the campaign progress variables of the scripts.
    void load_vars() const;
    // The header file's text.
    void writeHeader(std::ostream& stream) const;

    // The numbered slots to offer in the load menus, ascending: those saved
    // by this program version or outside a battle.
    static std::vector<int> getSavedGames();
    // The save snapshot: the back buffer scaled to the thumbnail size, kept
    // for the next save; released after it.
    static void captureSaveSnapshot();
    static void releaseSaveSnapshot();

    int getSlot() const { return slot; }
    const std::string& getGameFile() const { return gameFile; }
    const std::string& getStatusFile() const { return statusFile; }
    const std::string& getPictureFile() const { return pictureFile; }
    const std::string& get_user_title() const { return user_title; }
    const std::string& get_date() const { return time_stamp; }
    const std::string& get_campaign() const { return campaign; }
    int get_max_chapter() const { return max_chapter; }
    int get_chapter() const { return chapter; }
    const std::string& get_snapshot() const { return pictureFile; }
    bool is_in_battle() const { return in_battle; }
    int getCrc() const { return crc; }
    const std::string& getLevelName() const { return level_name; }
    const std::string& getVersion() const { return version; }
    void setMaxChapter(int chapter) { max_chapter = chapter; }

private:
    // The snapshot scaled to the thumbnail size of the game's options.
    static bool scaleSnapshot();
    // The header's fields for a save made now.
    void describeCurrentGame();
    // Outside a battle: the picture of the campaign's next level, into the
    // snapshot; false when there is none.
    bool loadCampaignPicture() const;
    // The status file of a battle save, read whole and checked against the
    // header; false, with a warning, when it cannot be loaded.
    bool checkStatusFile() const;
    // The checked slot's game: into the running level, another level, or
    // back to the campaign screens.
    void enterSavedGame() const;

    std::string gameFile;
    std::string time_stamp;
    int slot = kNewSlot;
    std::string statusFile;
    int crc = -1;
    std::string campaign;
    bool in_battle = false;
    int chapter = -1;
    int max_chapter = -1;
    std::string level_name;
    std::string pictureFile;
    std::string user_title;
    std::string version;
    // Set when a new-slot search found every slot taken.
    bool noFreeSlot = false;
};
