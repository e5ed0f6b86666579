/*
 * Checks the alias table in memory and in its XML file. The table is compared after sets and
 * removals, the text written for it is matched exactly, and files are then read back into tables
 * that already hold something. A read that succeeds replaces the table, while one that fails
 * leaves it as it was. Files live in scratch folders whose path is put in front of their names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "common/WarningRecorder.h"
#include "net/IPAliases.h"

TEST(IPAliases, TableOperationsKeepNameOrder)
{
    CIPAliases aliases;
    aliases.set("zed", "10.0.0.3");
    // Names differ by case and sort by byte value, so "Alpha" and "alpha" are two entries and the
    // capital comes first.
    aliases.set("Alpha", "10.0.0.1");
    aliases.set("alpha", "10.0.0.2");
    // Setting a name again replaces its address: four sets leave three names.
    aliases.set("zed", "10.0.0.4");
    EXPECT_EQ(aliases.names(), (std::vector<std::string>{"Alpha", "alpha", "zed"}));
    EXPECT_EQ(aliases.find("zed"), "10.0.0.4");
    // An unknown name and a name without an address both give "", so exists is needed to tell them
    // apart.
    EXPECT_EQ(aliases.find("nobody"), "");
    EXPECT_FALSE(aliases.exists("nobody"));
    aliases.remove("Alpha");
    aliases.remove("nobody");
    EXPECT_EQ(aliases.names(), (std::vector<std::string>{"alpha", "zed"}));
}

TEST(IPAliases, FileFormatAndRoundTrip)
{
    CScratchFolder folder("alias_files");
    CIPAliases empty;
    ASSERT_TRUE(empty.writeFile(folder.path + "empty.xml"));
    EXPECT_EQ(readWholeFile(folder.path + "empty.xml"), "<ip_aliases>\n</ip_aliases>\n");

    CIPAliases aliases;
    aliases.set("home", "192.168.1.20");
    aliases.set("Bob's \"box\" <&>", "10.0.0.1");
    ASSERT_TRUE(aliases.writeFile(folder.path + "aliases.xml"));
    EXPECT_EQ(aliases.toText(), "<ip_aliases>\n"
                                "\t<ip_alias name=\"Bob's &quot;box&quot; &lt;&amp;&gt;\" ip_address=\"10.0.0.1\" />\n"
                                "\t<ip_alias name=\"home\" ip_address=\"192.168.1.20\" />\n"
                                "</ip_aliases>\n");

    CIPAliases readBack;
    readBack.set("stale", "1.1.1.1");
    ASSERT_TRUE(readBack.readFile(folder.path + "aliases.xml"));
    EXPECT_EQ(readBack.getTable(), aliases.getTable()) << "reading replaces the whole table";
}

TEST(IPAliases, BadFilesLeaveTheTableAlone)
{
    CWarningRecorder warnings;
    CScratchFolder folder("alias_bad");
    // The first two entries lack a usable name and are skipped, yet the file as a whole still
    // counts as read.
    folder.write("unnamed.xml", "<ip_aliases><ip_alias ip_address=\"1.2.3.4\"/><ip_alias name=\"\"/>"
                                "<ip_alias name=\"ok\"/></ip_aliases>");
    folder.write("broken.xml", "<ip_aliases><ip_alias name=\"x\"");
    CIPAliases aliases;
    ASSERT_TRUE(aliases.readFile(folder.path + "unnamed.xml"));
    EXPECT_EQ(aliases.names(), std::vector<std::string>{"ok"});
    EXPECT_EQ(aliases.find("ok"), "");

    for (const char* path : {"alias_bad/broken.xml", "alias_bad/missing.xml", "../outside.xml", "/tmp/aliases.xml"})
        EXPECT_FALSE(aliases.readFile(path)) << path;
    EXPECT_EQ(aliases.names(), std::vector<std::string>{"ok"});
    EXPECT_FALSE(aliases.writeFile("../outside.xml"));
    EXPECT_TRUE(warnings.any("outside the game folder"));
}
