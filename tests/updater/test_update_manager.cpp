/*
 * Checks how an update list is read: a signed XML text goes through ParseFile, and the outcome is
 * seen in its return value, the entries, the version and the log. Entries and version belong to
 * the UpdateManager object, so they build up over repeated calls. Log checks need startLog before
 * the object is made and finishLog after parsing, as finishLog hands over the messages being
 * compared.
 */
#include "updater/UpdateManager.h"

#include "common/SourceDir.h"
#include "KeyedTexts.h"
#include "UpdaterFolder.h"

namespace {

using UpdateManagerTest = UpdaterFolderTest;

// Joins the entries in list order as "name,digest,extra;", so a single string comparison covers
// their number, order and fields. An empty list gives an empty string.
std::string entriesOf(const UpdateManager& list)
{
    std::string text;
    for (const UpdateEntry& entry : list.GetEntries())
        text += entry.fileName + "," + entry.fileMd5 + "," + entry.extraValue + ";";
    return text;
}

TEST_F(UpdateManagerTest, TheSampleListGivesItsEntriesAndVersion)
{
    // The trailing slash matters: the logged path is the folder followed directly by the file
    // name.
    const std::string folder = sourceDir() + "/tests/updater/sample/Zarn/update/";
    startLog();
    UpdateManager list(folder, "update.xml");
    ASSERT_TRUE(list.ParseFile());
    EXPECT_EQ(entriesOf(list), "data/update_notes.txt,a9481f7edaa08a5248e552b5832d667e,79;"
                               "data/ui/update_notes.txt,8b37deb64cbada30b85a6b3f1f1c4f87,115;");
    EXPECT_EQ(list.GetVersion(), "1.1");
    const std::vector<std::string> messages = finishLog();
    // Stops the test here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "UpdateManager : ParseFile " + folder + "update.xml");
    // rfind with position 0 is a starts-with test; the digest that follows the prefix is left
    // open.
    EXPECT_EQ(messages[1].rfind("Md5 computed is : ", 0), 0u);
    EXPECT_EQ(messages[2], "MD5 ok");
}

TEST_F(UpdateManagerTest, EntriesFollowTheNameLeavesWhateverTheirContainers)
{
    // The leaf called name opens an entry, and the two leaves after it become digest and extra
    // value whatever they are called. So name a, version 1, x 9 gives "a,1,9;" and leaves the
    // version empty.
    const struct {
        const char* what;
        const char* content;
        bool parses;
        const char* entries;
        const char* version;
    } cases[] = {
        {"one file and a version anywhere", "<u>\n\t<f>\n\t\t<name>a</name>\n\t\t<d>1</d>\n\t\t<x>9</x>\n</f>\n\t<version>2</version>\n</u>",
         true, "a,1,9;", "2"},
        {"the last container without a name replaces the result",
         "<u>\n\t<f>\n\t\t<name>a</name>\n\t\t<d>1</d>\n\t\t<x>9</x>\n</f>\n\t<g>\n\t\t<other>1</other>\n</g>\n</u>", false,
         "a,1,9;", ""},
        {"a version leaf after a name is its digest",
         "<u>\n\t<f>\n\t\t<name>a</name>\n\t\t<version>1</version>\n\t\t<x>9</x>\n</f>\n</u>", true, "a,1,9;", ""},
        {"the last version wins", "<u>\n\t<version>1</version>\n\t<name>a</name>\n\t<d>1</d>\n\t<x>9</x>\n\t<version>3</version>\n</u>",
         true, "a,1,9;", "3"},
        {"no entry", "<u>\n\t<version>1</version>\n</u>", false, "", "1"},
        {"a name without its digest and extra value", "<u>\n\t<f>\n\t\t<name>a</name>\n\t\t<d>1</d>\n</f>\n</u>", false, "", ""},
    };
    for (const auto& c : cases) {
        write("update.xml", crLf(signedText(c.content)));
        UpdateManager list("", "update.xml");
        EXPECT_EQ(list.ParseFile(), c.parses) << c.what;
        // Checked for failed parses too: a false result can still leave entries behind, as the
        // case with the nameless last container shows.
        EXPECT_EQ(entriesOf(list), c.entries) << c.what;
        EXPECT_EQ(list.GetVersion(), c.version) << c.what;
    }
}

TEST_F(UpdateManagerTest, AnotherCallAddsToTheEntries)
{
    write("update.xml", signedText("<u>\n\t<name>a</name>\n\t<d>1</d>\n\t<x>9</x>\n</u>"));
    UpdateManager list("", "update.xml");
    ASSERT_TRUE(list.ParseFile());
    // The second call does not clear the first one's result, so the same file read twice yields
    // its entry twice. A fresh list needs a new object.
    ASSERT_TRUE(list.ParseFile());
    EXPECT_EQ(entriesOf(list), "a,1,9;a,1,9;");
}

TEST_F(UpdateManagerTest, BadListsAreRefusedWithTheirReason)
{
    std::string tampered = signedText("<u>\n\t<name>a</name>\n\t<d>1</d>\n\t<x>9</x>\n</u>");
    // Adding 3 skips "<x>" and lands on the digit 9. The text changes after signing, so its
    // signature no longer matches.
    tampered[tampered.find("<x>9") + 3] = '8';
    const struct {
        const char* what;
        bool present;
        std::string bytes;
        // Start of the last log message; null means that nothing is logged beyond the opening
        // ParseFile line.
        const char* reason;
    } cases[] = {
        {"tampered", true, tampered, "MD5 KO"},
        {"unsigned", true, "<u>\n\t<name>a</name>\n\t<d>1</d>\n\t<x>9</x>\n</u>\n", "MD5 KO"},
        {"cut short", true, tampered.substr(0, tampered.size() - 20), "MD5 KO"},
        {"empty", true, "", nullptr},
        {"missing", false, "", "UpdateManager : ParseFile thrown exception "},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file, without which the missing case would read the empty
        // one. Removing a file that is not there is no error.
        std::filesystem::remove("update.xml");
        if (c.present)
            write("update.xml", c.bytes);
        startLog();
        UpdateManager list("", "update.xml");
        EXPECT_FALSE(list.ParseFile()) << c.what;
        EXPECT_EQ(entriesOf(list), "") << c.what;
        std::vector<std::string> messages = finishLog();
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_EQ(messages.front(), "UpdateManager : ParseFile update.xml") << c.what;
        if (!c.reason) {
            EXPECT_EQ(messages.size(), 1u) << c.what;
        } else {
            EXPECT_EQ(messages.back().rfind(c.reason, 0), 0u) << c.what << ": " << messages.back();
        }
    }
}

TEST_F(UpdateManagerTest, AnIncompleteEntryNamesItself)
{
    write("update.xml", signedText("<u>\n\t<name>data/a</name>\n\t<d>1</d>\n</u>"));
    startLog();
    EXPECT_FALSE(UpdateManager("", "update.xml").ParseFile());
    // The message names the entry by its full file name, here data/a, which has a digest but no
    // extra value.
    EXPECT_EQ(finishLog().back(), "UpdateManager : ParseFile thrown exception entry data/a lacks its digest or extra value");
}

} // namespace
