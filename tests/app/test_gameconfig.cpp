/*
 * Checks how GameConfig is read from XML, written as text and saved over an existing file. Most
 * tests put a text into a folder of their own, parse it, and then compare fields, recorded
 * warnings or the bytes of the saved file. Two sets of defaults matter here: the values of a fresh
 * object, and the row defaults that fill in absent attributes once a config element is read.
 * Saving takes a separate set of live values, which reach the config only when the save succeeds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/FileSizeLimit.h"
#include "common/SourceDir.h"
#include "engine/app/GameConfig.h"
#include "net/LanBroadcast.h"
#include "support/test_xml_support.h"

namespace {

// A configuration saved with the row defaults, as the game writes it.
const std::string kDefaultFile = std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                                 "<config\n"
                                 "\tbow_scan_height_offset=\"2.5\"\n"
                                 "\tcan_use_console=\"1\"\n"
                                 "\tfullscreen=\"0\"\n"
                                 "\tinput_file=\"data/input.xml\"\n"
                                 "\tlocale=\"es\"\n"
                                 "\tmagic_scan_height_offset=\"2.5\"\n"
                                 "\tmax_fps=\"60\"\n"
                                 "\tnet_lan_broadcast_address=\"") +
                                 kDefaultLanBroadcastAddress + "\"\n"
                                 "\tnet_port=\"7777\"\n"
                                 "\tnet_rate=\"10\"\n"
                                 "\tnet_tcp_buffer_size=\"8192\"\n"
                                 "\tnet_udp_buffer_size=\"1400\"\n"
                                 "\torder_scan_height_offset=\"2.5\"\n"
                                 "\tquality_level_filename=\"data/quality_levels.xml\"\n"
                                 "\tscreen_height=\"480\"\n"
                                 "\tscreen_width=\"640\"\n"
                                 "\tshow_info_messages=\"0\"\n"
                                 "\ttexture_quality=\"-1\"\n"
                                 "\tuser_name=\"unnamed\"\n"
                                 "\tvolume=\"0.75\"\n"
                                 "\tvolume_voices=\"0.75\"\n"
                                 "\tvsync=\"0\"\n"
                                 ">\n"
                                 "</config>\n";

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that can't
// be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // caller parses it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string written(const GameConfig& config)
{
    std::ostringstream text;
    config.write(text);
    return text.str();
}

// Gives each test a folder named after it, so that tests don't meet in one config.xml and a test
// can check that its folder holds nothing else.
class GameConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ::testing::TempDir() + "gameconfig_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ::mkdir(folder.c_str(), 0755);
        path = folder + "config.xml";
        // A run that was cut short may have left its file here, and the missing-file test needs
        // the path to be free.
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        // The file has to go first, as rmdir removes only an empty folder.
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
    bool load(GameConfig& config, const std::string& text)
    {
        writeFile(path, text);
        return config.parseFile(path);
    }

    std::string folder;
    std::string path;
};

// The values of an object that has read no config element. They differ from the row defaults in
// the three strings expected to be empty here: user_name, for example, is "" now but "unnamed"
// after an element without that attribute. That difference lets the tests tell "nothing was read"
// from "defaults were filled in".
void expectConstructorValues(const GameConfig& config)
{
    EXPECT_EQ(config.screen_width, 640);
    EXPECT_EQ(config.screen_height, 480);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_FALSE(config.vsync);
    EXPECT_EQ(config.max_fps, 60);
    EXPECT_EQ(config.texture_quality, -1);
    EXPECT_EQ(config.quality_level_filename, "");
    EXPECT_EQ(config.input_file, "");
    EXPECT_EQ(config.user_name, "");
    EXPECT_EQ(config.locale, "es");
    EXPECT_EQ(config.net_port, 7777);
    EXPECT_EQ(config.net_lan_broadcast_address, kDefaultLanBroadcastAddress);
    EXPECT_EQ(config.net_rate, 10.0f);
    EXPECT_EQ(config.volume, 0.75f);
    EXPECT_TRUE(config.can_use_console);
    EXPECT_FALSE(config.show_info_messages);
}

TEST_F(GameConfigFile, AMissingFileIsReportedAndKeepsTheConstructorValues)
{
    CWarningRecorder recorder;
    GameConfig config;
    EXPECT_FALSE(config.parseFile(path));
    // Comparing the whole list also proves that there is no second warning.
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"XML File " + path + " not found"});
    expectConstructorValues(config);
}

TEST_F(GameConfigFile, AFileMalformedBeforeItsElementKeepsTheConstructorValues)
{
    CWarningRecorder recorder;
    GameConfig config;
    // The start tag of config breaks off at the "<" on the third line, before it is complete, so
    // not even the well-formed screen_width="800" in front of it may reach the config.
    EXPECT_FALSE(load(config, "<?xml version=\"1.0\"?>\n<settings>\n<config screen_width=\"800\"</settings>"));
    EXPECT_TRUE(recorder.any("XML Parser error 'not well-formed (invalid token)' at line 3"));
    expectConstructorValues(config);
}

TEST_F(GameConfigFile, AFileWithoutAConfigElementKeepsTheConstructorValues)
{
    GameConfig config;
    // Well-formed XML counts as success even without a config element, and the screen_width of
    // another element is ignored.
    EXPECT_TRUE(load(config, "<settings screen_width=\"800\"/>"));
    expectConstructorValues(config);
}

TEST_F(GameConfigFile, ValuesReadBeforeAnErrorAreKept)
{
    CWarningRecorder recorder;
    GameConfig config;
    // The error comes only at </config>, which does not match the open <broken>. By then the
    // config start tag has been handled, so its two attributes are kept and input_file, which it
    // lacks, already has its row default.
    EXPECT_FALSE(load(config, "<config screen_width=\"800\" fullscreen=\"1\">\n<broken>\n</config>"));
    EXPECT_EQ(recorder.warnings().size(), 1u);
    EXPECT_EQ(config.screen_width, 800);
    EXPECT_TRUE(config.fullscreen);
    EXPECT_EQ(config.input_file, "data/input.xml");
}

TEST_F(GameConfigFile, AnElementWithoutAttributesGivesEveryRowDefault)
{
    GameConfig config;
    ASSERT_TRUE(load(config, "<config/>"));
    EXPECT_EQ(config.quality_level_filename, "data/quality_levels.xml");
    EXPECT_EQ(config.input_file, "data/input.xml");
    EXPECT_EQ(config.user_name, "unnamed");
    EXPECT_EQ(written(config), kDefaultFile);
}

TEST_F(GameConfigFile, TheShippedFileHoldsTheRowDefaultsInTheWrittenLayout)
{
    // The shipped file names the best texture quality level the game ships
    // (the row default -1 names no level), opens the game at 1024x768 and
    // speaks English; every other value is the default.
    std::string expected = kDefaultFile;
    // The text to replace must occur in expected: otherwise find gives npos and replace throws
    // std::out_of_range. The tab and newline around each row make it match a whole line.
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("\ttexture_quality=\"-1\"\n", "\ttexture_quality=\"2\"\n");
    replace("\tscreen_height=\"480\"\n", "\tscreen_height=\"768\"\n");
    replace("\tscreen_width=\"640\"\n", "\tscreen_width=\"1024\"\n");
    replace("\tlocale=\"es\"\n", "\tlocale=\"uk\"\n");
    const std::string shipped = sourceDir() + "/data/config.xml";
    CWarningRecorder recorder;
    GameConfig config;
    ASSERT_TRUE(config.parseFile(shipped));
    EXPECT_TRUE(recorder.warnings().empty());
    // The file's bytes and the text written from the parsed values are both compared with the same
    // expectation, so a save of the unchanged configuration would reproduce the shipped file.
    EXPECT_EQ(readFile(shipped), expected);
    EXPECT_EQ(written(config), expected);
}

TEST_F(GameConfigFile, ReadValuesAreSavedBackInTheirTextForms)
{
    GameConfig config;
    // The attributes are out of the written order and one is unknown; the unknown one does not
    // stop the parse, but it is dropped on saving.
    ASSERT_TRUE(load(config, "<config net_rate=\"2.5\" fullscreen=\"1\" max_fps=\"144\" unknown=\"x\" "
                             "screen_width=\"1920\" texture_quality=\"2\"/>"));
    EXPECT_EQ(config.net_rate, 2.5f);
    EXPECT_TRUE(config.fullscreen);
    // Live values built from the config itself carry no change, so this saves what was read.
    ASSERT_TRUE(config.save(TConfigLiveValues(config), path));
    std::string saved = readFile(path);
    EXPECT_NE(saved.find("\tnet_rate=\"2.5\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\tfullscreen=\"1\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\tmax_fps=\"144\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\tscreen_width=\"1920\"\n"), std::string::npos);
    EXPECT_EQ(saved.find("unknown"), std::string::npos);
}

TEST_F(GameConfigFile, LiveValuesNobodyChangedAreSavedAsTheyWereRead)
{
    GameConfig config;
    // 0.3 and 0.6 have no exact float form, so the exact comparisons below hold only if the saved
    // text leads back to the same float. The three offsets are exact in binary.
    ASSERT_TRUE(load(config, "<config volume=\"0.3\" volume_voices=\"0.6\" order_scan_height_offset=\"1.5\" "
                             "bow_scan_height_offset=\"3\" magic_scan_height_offset=\"4.25\"/>"));
    ASSERT_TRUE(config.save(TConfigLiveValues(config), path));
    GameConfig reread;
    ASSERT_TRUE(reread.parseFile(path));
    EXPECT_EQ(reread.volume, 0.3f);
    EXPECT_EQ(reread.volume_voices, 0.6f);
    EXPECT_EQ(reread.order_scan_height_offset, 1.5f);
    EXPECT_EQ(reread.bow_scan_height_offset, 3.0f);
    EXPECT_EQ(reread.magic_scan_height_offset, 4.25f);
}

TEST_F(GameConfigFile, SavingWritesTheLiveVolumesAndScanOffsets)
{
    GameConfig config;
    ASSERT_TRUE(load(config, kDefaultFile));
    TConfigLiveValues live(config);
    live.volume = 0.25f;
    live.volumeVoices = 0.5f;
    // The indices stand for order, bow and magic in that sequence, as the reread fields below
    // show: 1.0, 3.5 and 4.0.
    live.scanHeightOffsets[0] = 1.0f;
    live.scanHeightOffsets[1] = 3.5f;
    live.scanHeightOffsets[2] = 4.0f;
    ASSERT_TRUE(config.save(live, path));
    // A successful save also carries the live values over into the config, not just into the file.
    EXPECT_EQ(config.volume, 0.25f);
    EXPECT_EQ(config.magic_scan_height_offset, 4.0f);

    GameConfig reread;
    ASSERT_TRUE(reread.parseFile(path));
    EXPECT_EQ(reread.volume, 0.25f);
    EXPECT_EQ(reread.volume_voices, 0.5f);
    EXPECT_EQ(reread.order_scan_height_offset, 1.0f);
    EXPECT_EQ(reread.bow_scan_height_offset, 3.5f);
    EXPECT_EQ(reread.magic_scan_height_offset, 4.0f);
    // rmdir serves as a probe: it fails while config.xml is there, and succeeds after its removal
    // only if the save left nothing else. TearDown's own removals then find nothing, and their
    // results are ignored.
    EXPECT_EQ(::rmdir(folder.c_str()), -1) << "the folder holds the file";
    std::remove(path.c_str());
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << "no temporary file is left beside it";
}

TEST_F(GameConfigFile, AnyPlayerNameSurvivesASaveAndALoad)
{
    // Each name tries another risk: characters that XML reserves, whole markup, an apostrophe,
    // bytes above 0x7F that are not valid UTF-8, and a tab, which an XML parser turns into a space
    // when it stands literally in an attribute.
    for (const std::string name : {"Tom & Jerry", "<b>\"bold\"</b>", "it's", "\xB4\xE9\xFF", "a\tb"}) {
        GameConfig config;
        config.user_name = name;
        // The version is set only to show that it is not saved: the reread config has it empty.
        config.version = "1.2.3";
        ASSERT_TRUE(config.save(TConfigLiveValues(config), path));
        CWarningRecorder recorder;
        GameConfig reread;
        ASSERT_TRUE(reread.parseFile(path)) << name;
        EXPECT_EQ(reread.user_name, name);
        EXPECT_EQ(reread.version, "");
        EXPECT_TRUE(recorder.warnings().empty());
    }
}

TEST_F(GameConfigFile, AFailedSaveIsReportedAndChangesNothing)
{
    CWarningRecorder recorder;
    GameConfig config;
    TConfigLiveValues live(config);
    live.volume = 0.1f;
    // The parent folder does not exist, so no file can be created. The live volume of 0.1 must not
    // reach the config, which still has 0.75 below.
    EXPECT_FALSE(config.save(live, folder + "no_such_folder/config.xml"));
    ASSERT_EQ(recorder.warnings().size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(recorder.warnings()[0].rfind("GameConfig: the configuration was not saved (can't create ", 0), 0u)
        << recorder.warnings()[0];
    EXPECT_EQ(config.volume, 0.75f);
}

TEST_F(GameConfigFile, AFailedSaveLeavesTheOldFileWhole)
{
    writeFile(path, kDefaultFile);
    CWarningRecorder recorder;
    GameConfig config;
    config.screen_width = 1024;
    {
        // The inner block confines the limit object to the save, so it is gone before the old file
        // is read back.
        CFileSizeLimit full; // the new text cannot be written
        EXPECT_FALSE(config.save(TConfigLiveValues(config), path));
    }
    EXPECT_EQ(recorder.warnings().size(), 1u);
    // The old text must survive byte for byte, with screen_width still 640 although the config
    // holds 1024.
    EXPECT_EQ(readFile(path), kDefaultFile);
}

class GameConfigInCommaLocale : public CommaDecimalLocale {};

// Number formatting that follows the locale would write 2.5 as "2,5" here; both the saved text and
// the parse must keep to the point. This fixture has no folder of its own, so the test names its
// file and removes it itself.
TEST_F(GameConfigInCommaLocale, FloatsAreSavedAndReadWithPointDecimals)
{
    const std::string path = ::testing::TempDir() + "gameconfig_locale.xml";
    GameConfig config;
    config.net_rate = 2.5f;
    TConfigLiveValues live(config);
    live.volume = 0.125f;
    ASSERT_TRUE(config.save(live, path));
    std::string saved = readFile(path);
    EXPECT_NE(saved.find("\tnet_rate=\"2.5\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\tvolume=\"0.125\"\n"), std::string::npos);
    GameConfig reread;
    ASSERT_TRUE(reread.parseFile(path));
    EXPECT_EQ(reread.net_rate, 2.5f);
    EXPECT_EQ(reread.volume, 0.125f);
    std::remove(path.c_str());
}

} // namespace
