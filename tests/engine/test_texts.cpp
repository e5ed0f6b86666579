// Reading messages files: locale blocks, the character data of a text, bad
// documents, the choice of the localised file and the folders it may come from.

#include "engine/Engine/TextFunctions.h"
#include "engine/app/GameConfig.h"
#include "common/SourceDir.h"
#include "test_texts_support.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace {

// Warnings are compared as whole strings, so these must match the engine's wording letter for
// letter.
const char* const kDuplicateA = "Text with id 'A' already defined. Overwritting previous definition.";
const char* const kDuplicateBoth = "Text with id 'BOTH' already defined. Overwritting previous definition.";
const char* const kMissingId = "Attribute 'id' is required on elements <text>!!";

// Texts outside any locale, in three locale blocks and after them.
const char* const kThreeLocales = R"(<?xml version="1.0" encoding="UTF-8"?>
<messages>
	<text id="BEFORE">outside</text>
	<locale id="es">
		<text id="A">a es</text>
		<text id="BOTH">both es</text>
	</locale>
	<locale id="fr">
		<text id="F">f fr</text>
		<text id="A">a fr</text>
	</locale>
	<locale id="uk">
		<text id="U">u uk</text>
		<text id="BOTH">both uk</text>
	</locale>
	<text id="AFTER">after</text>
</messages>
)";

struct TLocaleCase {
    // Ids missing from this map are checked as well, so a case states the whole content of the
    // table.
    const char* locale;
    // Id to text; an id not listed must not be stored.
    std::map<std::string, std::string> stored;
    std::vector<std::string> warnings;
};

TEST_F(TextsTest, TextsOfTheConfiguredLocaleAndOfUkAreTakenTheLaterWinning)
{
    // With "fr" the es block is skipped, so A is new when the fr block defines it and BOTH is new
    // in the uk block: no warnings. With "es" both were stored by the first block, so each is met
    // a second time, in document order. "de" has no block and gets the uk texts alone.
    const TLocaleCase cases[] = {
        // The duplicate of A is reported although the fr block is not taken.
        {"es", {{"A", "a es"}, {"BOTH", "both uk"}, {"U", "u uk"}}, {kDuplicateA, kDuplicateBoth}},
        {"fr", {{"A", "a fr"}, {"F", "f fr"}, {"BOTH", "both uk"}, {"U", "u uk"}}, {}},
        {"uk", {{"BOTH", "both uk"}, {"U", "u uk"}}, {}},
        {"de", {{"BOTH", "both uk"}, {"U", "u uk"}}, {}},
    };
    for (const TLocaleCase& test : cases) {
        SCOPED_TRACE(test.locale);
        // Texts outlive a load, so those of the previous case would satisfy lookups and cause
        // duplicate warnings. The locale has to be set before the document is read, since it
        // decides which blocks are taken.
        engine->clearTexts();
        set_locale(*engine, test.locale);
        recorder.clear();
        loadDocument(kThreeLocales);
        EXPECT_EQ(warnings(), test.warnings);
        // BEFORE and AFTER are in no case's map: a text outside a locale block is never stored. No
        // value means not stored, which differs from a stored empty text.
        for (const char* id : {"A", "BOTH", "F", "U", "BEFORE", "AFTER"}) {
            const auto expected = test.stored.find(id);
            EXPECT_EQ(storedText(id), expected == test.stored.end() ? std::nullopt
                                                                    : std::optional<std::string>(expected->second))
                << id;
        }
    }
}

TEST_F(TextsTest, ATextGathersAllItsCharacterDataAsSingleByteText)
{
    const std::string longText(20000, 'x'); // runs over the reader's blocks
    // SPLIT mixes an entity, a nested element and a CDATA section, which an XML parser can deliver
    // in several pieces. The pieces are joined in order, the nested tags vanish and the line break
    // and spaces stay as written.
    loadDocument("<messages><locale id=\"es\">\n"
                 "<text id=\"SPLIT\">one &amp; two\n  <b>bold</b> <![CDATA[<raw>]]> end</text>\n"
                 "<text id=\"ACCENTS\">El servidor est\xC3\xA1 lleno \xC2\xBFS\xC3\xAD?</text>\n"
                 "<text id=\"CYRILLIC\">\xD0\x94\xD0\xB0</text>\n"
                 "<text id=\"EMPTY\"></text>\n"
                 "<text id=\"LONG\">" +
                 longText + "</text>\n</locale></messages>");
    EXPECT_EQ(storedText("SPLIT"), "one & two\n  bold <raw> end");
    // Two UTF-8 bytes become one Latin-1 byte: C3 A1 turns into E1, C2 BF into BF and C3 AD into
    // ED.
    EXPECT_EQ(storedText("ACCENTS"), "El servidor est\xE1 lleno \xBFS\xED?");
    // The letters U+0414 and U+0430 have no place in Latin-1 and come out as B4 and D0, their
    // bytes in ISO 8859-5.
    EXPECT_EQ(storedText("CYRILLIC"), "\xB4\xD0");
    // An element without content is stored as an empty text, not left out.
    EXPECT_EQ(storedText("EMPTY"), "");
    EXPECT_EQ(storedText("LONG"), longText);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TextsTest, ATextWithoutIdIsReportedAndNotStored)
{
    loadDocument(R"(<messages><locale id="es">
		<text id="A">first</text>
		<text>orphan</text>
		<text id="">empty id</text>
	</locale></messages>)");
    // Both texts lack it: the same warning within a second is reported once.
    EXPECT_EQ(warnings(), std::vector<std::string>({kMissingId}));
    EXPECT_EQ(storedText("A"), "first");
    // An empty id counts as a missing one, so nothing is stored under the empty key.
    EXPECT_EQ(storedText(""), std::nullopt);
}

TEST_F(TextsTest, AMalformedFileKeepsTheTextsReadBeforeTheError)
{
    // A is complete before the error. B's closing tag doesn't match, so its end is never reached
    // and not even the part "cut" is stored. C comes after the point where parsing stops.
    loadDocument(R"(<messages><locale id="es">
		<text id="A">kept</text>
		<text id="B">cut</oops>
		<text id="C">never read</text>
	</locale></messages>)");
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].rfind("XML Parser error 'mismatched tag' at line 3", 0), 0u) << warnings()[0];
    EXPECT_EQ(storedText("A"), "kept");
    EXPECT_EQ(storedText("B"), std::nullopt);
    EXPECT_EQ(storedText("C"), std::nullopt);

    // The broken document ended inside its locale block; the next one starts
    // outside any.
    loadDocument(R"(<messages><text id="D">outside</text><locale id="es"><text id="E">e</text></locale></messages>)",
                 "second");
    // If the es block of the broken document were still counted as open, D would be stored as one
    // of its texts.
    EXPECT_EQ(storedText("D"), std::nullopt);
    EXPECT_EQ(storedText("E"), "e");
}

TEST_F(TextsTest, TextsStayUntilCleared)
{
    loadDocument(R"(<messages><locale id="es"><text id="A">a</text></locale></messages>)");
    // The second document adds to the table and does not replace it, although it comes from
    // another file and another locale block.
    loadDocument(R"(<messages><locale id="uk"><text id="B">b</text></locale></messages>)", "other");
    EXPECT_EQ(storedText("A"), "a");
    EXPECT_EQ(storedText("B"), "b");

    engine->clearTexts();
    EXPECT_EQ(storedText("A"), std::nullopt);
    EXPECT_EQ(storedText("B"), std::nullopt);
    // A cleared table takes the same ids again without a duplicate report.
    loadDocument(R"(<messages><locale id="es"><text id="A">again</text></locale></messages>)");
    EXPECT_EQ(storedText("A"), "again");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TextsTest, ANewLocaleAppliesOnlyToFilesReadAfterwards)
{
    const char* const document = R"(<messages>
		<locale id="es"><text id="GREETING">hola</text></locale>
		<locale id="fr"><text id="FAREWELL">au revoir</text></locale>
	</messages>)";
    loadDocument(document);
    // Changing the locale alone touches nothing in the table: the Spanish text stays and the
    // French one isn't fetched.
    set_locale(*engine, "fr");
    EXPECT_EQ(storedText("GREETING"), "hola");
    EXPECT_EQ(storedText("FAREWELL"), std::nullopt);

    // This read takes the fr block and skips the es block, so GREETING is still the text from the
    // first read. Warnings aren't checked here, because an id met again is reported even in a
    // block that isn't taken.
    loadDocument(document);
    EXPECT_EQ(storedText("GREETING"), "hola");
    EXPECT_EQ(storedText("FAREWELL"), "au revoir");
}

struct TLocalizedCase {
    const char* description;
    const char* locale;
    std::vector<std::string> files;
    const char* path;
    const char* expected;
    bool warnsOfLocale;
};

TEST_F(TextsTest, TheLocalizedFileIsTheLocalesThenUksThenThePathItself)
{
    // Cases with a folder use one of their own, so files left by an earlier case can't be found by
    // a later one. The result keeps the spelling of the given path and puts the locale and a '/'
    // before the file name: "data\e\x.xml" gives "data\e\es/x.xml". Case is ignored only when
    // looking for the file.
    const TLocalizedCase cases[] = {
        {"both variants", "es", {"data/a/es/x.xml", "data/a/uk/x.xml"}, "data/a/x.xml", "data/a/es/x.xml", false},
        {"only uk", "es", {"data/b/uk/x.xml", "data/b/x.xml"}, "data/b/x.xml", "data/b/uk/x.xml", false},
        {"none", "es", {"data/c/fr/x.xml"}, "data/c/x.xml", "data/c/x.xml", false},
        {"another locale", "fr", {"data/d/es/x.xml", "data/d/fr/x.xml"}, "data/d/x.xml", "data/d/fr/x.xml", false},
        {"backslashes", "es", {"data/e/es/x.xml"}, "data\\e\\x.xml", "data\\e\\es/x.xml", false},
        {"other case", "es", {"data/f/es/x.xml"}, "DATA/F/x.xml", "DATA/F/es/x.xml", false},
        {"no folder", "es", {"es/x.xml"}, "x.xml", "es/x.xml", false},
        {"locale leaving the folder", "../g", {"data/g/x.xml", "data/h/uk/x.xml"}, "data/h/x.xml",
         "data/h/uk/x.xml", true},
        {"empty locale", "", {"data/i/x.xml"}, "data/i/x.xml", "data/i/x.xml", true},
    };
    // The locale "../g" would turn data/h/x.xml into data/h/../g/x.xml, which is the existing
    // data/g/x.xml. It must be refused with a warning, and the uk file is chosen instead.
    for (const TLocalizedCase& test : cases) {
        SCOPED_TRACE(test.description);
        for (const std::string& file : test.files)
            game.write(file, "<messages/>");
        set_locale(*engine, test.locale);
        recorder.clear();
        EXPECT_EQ(engine->getLocalizedFileName(test.path), test.expected);
        EXPECT_EQ(warnings().size(), test.warnsOfLocale ? 1u : 0u);
    }
}

TEST_F(TextsTest, MessagesComeFromTheLocalisedFileOfTheFolder)
{
    // Each file gives T a text that names the file, so the stored text tells which one was read.
    game.write("data/Level/messages.xml", R"(<messages><locale id="es"><text id="T">plain</text></locale></messages>)");
    game.write("data/Level/uk/messages.xml", R"(<messages><locale id="uk"><text id="T">uk</text></locale></messages>)");
    game.write("data/Level/es/messages.xml", R"(<messages><locale id="es"><text id="T">es</text></locale></messages>)");
    const struct {
        const char* folder;
        const char* locale;
        const char* expected;
    } cases[] = {
        {"data/Level", "es", "es"},
        {"data/Level/", "es", "es"}, // level folders end with a separator
        {"data/level", "es", "es"},
        {"DATA\\LEVEL", "es", "es"},
        {"data/Level", "de", "uk"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder + std::string(" ") + test.locale);
        engine->clearTexts();
        set_locale(*engine, test.locale);
        engine->loadMessages(test.folder);
        EXPECT_EQ(storedText("T"), test.expected);
    }
    // This also shows that one file is read per call: each of the three defines T, so reading a
    // second one after storing it would report a duplicate.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TextsTest, AMissingFileOrFolderIsSkippedSilently)
{
    for (const char* folder : {"", "data/nowhere", "data"}) {
        // The engine's method and the free function are both tried, as either can be given a
        // folder without messages.
        engine->loadMessages(folder);
        load_messages(*engine, folder);
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TextsTest, MessagesOutsideTheDataFolderAreRefused)
{
    const std::string document = R"(<messages><locale id="es"><text id="T">read</text></locale></messages>)";
    game.write("data/inside/messages.xml", document);
    // The outside folder has a plain and a localised file, so a path that got through would find a
    // text to store, whichever of the two was chosen.
    game.write("outside/messages.xml", document);
    game.write("outside/es/messages.xml", document);
    // Two ways out through links: data/linked is a real folder whose es subfolder points outside,
    // and data/link itself points outside. Neither can be told from the path's text, only by
    // following the links.
    std::filesystem::create_directories(game / "data/linked");
    std::filesystem::create_directory_symlink(game / "outside/es", game / "data/linked/es");
    std::filesystem::create_directory_symlink(game / "outside", game / "data/link");

    // This folder does lie inside data and has a readable file, but an absolute path is refused
    // all the same.
    const std::string absolute = game / "data/inside";
    // "data/inside/../../outside" starts within data and climbs two levels, to the game's folder,
    // before it enters outside. A check of the first folder's name alone would let it through.
    for (const std::string& folder : {absolute, std::string("outside"), std::string("data/../outside"),
                                      std::string("data\\..\\outside"), std::string("data/inside/../../outside"),
                                      std::string("data/linked"), std::string("data/link")}) {
        SCOPED_TRACE(folder);
        recorder.clear();
        engine->loadMessages(folder);
        EXPECT_EQ(storedText("T"), std::nullopt);
        // Fatal, because the next line reads the first warning.
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_NE(warnings()[0].find("lies outside the data folder"), std::string::npos) << warnings()[0];
    }
}

// The messages shipped in data/ui: read from the test program's own folder,
// where the build puts the game's data.
class ShippedMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CEngine::create();
        engine = CEngine::instance();
    }
    void TearDown() override { CEngine::destroy(); }

    WarningRecorder recorder;
    // Borrowed from the singleton: valid from SetUp until TearDown destroys the engine.
    CEngine* engine = nullptr;
};

TEST_F(ShippedMessagesTest, EveryIdHasATextInTheConfiguredAndTheFallbackLocale)
{
    const char* const ids[] = {"ID_LABEL_PRESS_ANY_KEY",
                               "ID_LABEL_VERSION",
                               "ID_NET_CANNOT_START_SERVER",
                               "ID_NET_PORT_IN_USE",
                               "ID_NET_CANNOT_CONNECT_TO_SERVER",
                               "ID_NET_CANNOT_SEND_DATA_TO_SERVER",
                               "ID_NET_INVALID_ANSWER_FROM_SERVER",
                               "ID_NET_SERVER_IS_FULL",
                               "ID_NET_CANNOT_TAKE_FILES_FROM_SERVER",
                               "ID_NET_DATA_UPDATED_FROM_SERVER",
                               "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER",
                               "ID_NET_PLAYER_JOINED",
                               "ID_NET_PLAYER_LEFT",
                               "ID_UNIT_READY"};
    // "de" stands for a locale without messages of its own, so its expected texts are those of the
    // uk fallback.
    const struct {
        const char* locale;
        const char* serverIsFull;
        const char* playerJoined;
    } cases[] = {
        {"es", "El servidor est\xE1 lleno", "Ann se ha unido a la partida"},
        {"de", "The server is full", "Ann has joined the game"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.locale);
        engine->clearTexts();
        set_locale(*engine, test.locale);
        // The list is reached through the class and not through one recorder, so it is emptied
        // before each load to count this locale's warnings alone.
        WarningRecorder::texts().clear();
        engine->loadMessages("data/ui");
        for (const char* id : ids)
            EXPECT_FALSE(gt(*engine, id).empty()) << id;
        EXPECT_EQ(gt(*engine, "ID_NET_SERVER_IS_FULL"), test.serverIsFull);
        EXPECT_EQ(gt(*engine, "ID_NET_PLAYER_JOINED", "Ann"), test.playerJoined);
        EXPECT_EQ(gt(*engine, "ID_LABEL_VERSION", "1.2"), "Version 1.2");
        // The streamed text is evaluated only when the check fails, so the list has a first
        // element whenever it is read.
        EXPECT_TRUE(WarningRecorder::texts().empty()) << WarningRecorder::texts()[0];
    }
}

// Every id any shipped messages file defines, in any locale, by the folder
// the game loads it from ("data/ui" for data/ui/es/messages.xml). Read from
// the repository: other tests make scratch levels in the programs' data.
std::map<std::string, std::set<std::string>> shippedIds()
{
    namespace fs = std::filesystem;
    // Finds ids written as the first attribute, after one space and in double quotes. An empty id
    // doesn't match.
    const std::regex textId("<text id=\"([^\"]+)\"");
    const fs::path shipped = fs::path(sourceDir()) / "data";
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& entry : fs::recursive_directory_iterator(shipped)) {
        if (entry.path().filename() != "messages.xml")
            continue;
        const std::string text = readFileText(entry.path().string());
        // The first parent_path drops the file name and the second the locale folder:
        // Levels/demo/uk/messages.xml below the shipped data becomes "data/Levels/demo". Files of
        // several locales thus add to the same set, where repeated ids merge.
        const fs::path folder = fs::path("data") / entry.path().parent_path().parent_path().lexically_relative(shipped);
        std::set<std::string>& folderIds = ids[folder.lexically_normal().generic_string()];
        // The matches point into `text`, so it has to stay alive and unchanged while the iterator
        // runs.
        for (std::sregex_iterator match(text.begin(), text.end(), textId), end; match != end; ++match)
            folderIds.insert((*match)[1]);
    }
    return ids;
}

TEST_F(ShippedMessagesTest, TheShippedConfigurationSpeaksEnglishAndEnglishHasEveryShippedText)
{
    GameConfig shipped;
    ASSERT_TRUE(shipped.parseFile("data/config.xml"));
    EXPECT_EQ(shipped.locale, "uk");
    const auto ids = shippedIds();
    // Without this check a walk that found no files would leave the loop below nothing to do, and
    // the test would pass.
    ASSERT_TRUE(ids.count("data/ui") && ids.count("data/Levels/demo")) << "the messages files are found";
    set_locale(*engine, shipped.locale);
    for (const auto& [folder, folderIds] : ids) {
        SCOPED_TRACE(folder);
        // The table is emptied for each folder, so a text from another folder can't stand in for a
        // missing one.
        engine->clearTexts();
        WarningRecorder::texts().clear();
        engine->loadMessages(folder);
        // An id that only another locale defines isn't stored under "uk". Looking it up gives an
        // empty text and a warning, so both checks catch it.
        for (const std::string& id : folderIds)
            EXPECT_FALSE(gt(*engine, id).empty()) << id;
        EXPECT_TRUE(WarningRecorder::texts().empty()) << WarningRecorder::texts()[0];
    }
}

} // namespace
