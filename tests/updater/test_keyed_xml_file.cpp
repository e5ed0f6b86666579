/*
 * Checks the signed file on disk: verifying it, replacing one element's value, and loading and
 * saving it as a tree. The key at the end is the MD5 of the salt followed by the content with LF
 * line ends, while the disk holds CR LF, so expected bytes are built with signedText first and
 * crLf last. Save depends on an earlier Load of a whole file by the same object. When a rewrite
 * fails, the old file must remain byte for byte.
 */
#include "updater/KeyedXmlFile.h"

#include "common/FileSizeLimit.h"
#include "KeyedTexts.h"
#include "UpdaterFolder.h"

namespace {

using KeyedXmlFileTest = UpdaterFolderTest;

// The configuration file of the sample update, as it lies on disk. Its digest
// pins the salt: lists made for earlier releases must keep verifying.
const std::string ConfigText = "<config>\n\t<currentversion>1.0</currentversion>\n</config>";
// Written out rather than computed: with a computed digest, a changed salt would alter both sides
// alike and the tests would still pass.
const std::string ConfigDigest = "9da02e943b9cbffa11f67c77b70476ac";
const std::string ConfigFile = crLf(ConfigText + "\n<key>" + ConfigDigest + "</key>");

TEST(ComputeMd5, GivesTheDigestOfEveryByte)
{
    // The text with a zero byte is built with length 3, so the digest has to cover the "b" after
    // the zero. The last row ties the salt to the digest used by the configuration file.
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                 {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
                 {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
                 {KeyedXmlFile::Salt + ConfigText, "9da02e943b9cbffa11f67c77b70476ac"}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeMd5(c.text), c.digest) << c.text;
}

TEST_F(KeyedXmlFileTest, TheDigestLineIsLogged)
{
    startLog();
    ComputeMd5("abc");
    // Computing a digest logs a line itself, so a test that compares whole logs has to list one
    // such line for every digest.
    EXPECT_EQ(finishLog(), std::vector<std::string>{"Md5 computed is : 900150983cd24fb0d6963f7d28e17f72"});
}

TEST_F(KeyedXmlFileTest, VerifyAcceptsOnlyTheUntouchedText)
{
    std::string upperDigit = ConfigFile;
    // rfind yields the position of "<", 5 skips the tag and 1 the first digit, so the "d" of
    // "9da0" becomes "D". The digest keeps its value and differs in case alone, yet must be
    // refused.
    upperDigit[upperDigit.rfind("<key>") + 5 + 1] = 'D';
    std::string changedContent = ConfigFile;
    changedContent[changedContent.find("1.0")] = '2';
    // The content ends before the last key. In the two-key row "<key>0123</key>" is therefore part
    // of the signed text, and the file verifies with the key added after it.
    const struct {
        const char* what;
        std::string bytes;
        bool verifies;
    } cases[] = {
        {"as written, CR LF", ConfigFile, true},
        {"with LF line ends", ConfigText + "\n<key>" + ConfigDigest + "</key>", true},
        {"a content character changed", changedContent, false},
        {"a digit in capitals", upperDigit, false},
        {"an empty key", ConfigText + "\n<key></key>", false},
        {"no key", ConfigText + "\n", false},
        {"only a key", "<key>" + ConfigDigest + "</key>", false},
        {"a key without its end", ConfigText + "\n<key>" + ConfigDigest, false},
        {"the earlier of two keys is content", signedText("<a>1</a>\n<key>0123</key>"), true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        write("config.xml", c.bytes);
        EXPECT_EQ(KeyedXmlFile().Verify("config.xml"), c.verifies) << c.what;
    }
    EXPECT_FALSE(KeyedXmlFile().Verify("missing.xml"));
}

TEST_F(KeyedXmlFileTest, SetValueReplacesTheFirstElementAndSignsAnew)
{
    // A present key is replaced, not joined by a second one. In the row without a key the content
    // keeps its own final line end, so an empty line stands before the new key. An empty value is
    // allowed.
    const struct {
        const char* what;
        std::string before;
        const char* tag;
        const char* value;
        std::string after;
    } cases[] = {
        {"a signed file", ConfigFile, "currentversion", "1.1",
         crLf(signedText("<config>\n\t<currentversion>1.1</currentversion>\n</config>"))},
        {"a file without key gains one", ConfigText + "\n", "currentversion", "",
         crLf(signedText("<config>\n\t<currentversion></currentversion>\n</config>\n"))},
        {"children are replaced too", crLf(signedText("<a>\n\t<b>1</b>\n</a>")), "a", "v", crLf(signedText("<a>v</a>"))},
    };
    for (const auto& c : cases) {
        write("config.xml", c.before);
        ASSERT_TRUE(KeyedXmlFile().SetValue("config.xml", c.tag, c.value)) << c.what;
        EXPECT_EQ(read("config.xml"), c.after) << c.what;
        // Verifying with a fresh object reads the file back from disk and owes nothing to the
        // state of the one that wrote it.
        EXPECT_TRUE(KeyedXmlFile().Verify("config.xml")) << c.what;
    }
}

TEST_F(KeyedXmlFileTest, SetValueWithoutTheElementChangesNothing)
{
    write("config.xml", ConfigFile);
    // "version" is the tail of "currentversion"; the tag has to match as a whole, otherwise the
    // wrong element would be rewritten.
    EXPECT_FALSE(KeyedXmlFile().SetValue("config.xml", "version", "1.1"));
    EXPECT_EQ(read("config.xml"), ConfigFile);
    EXPECT_FALSE(KeyedXmlFile().SetValue("missing.xml", "currentversion", "1.1"));
    EXPECT_FALSE(exists("missing.xml"));
}

TEST_F(KeyedXmlFileTest, ARefusedRewriteIsReportedAndTheOldFileKept)
{
    write("config.xml", ConfigFile);
    KeyedXmlFile file;
    XmlNode root(nullptr, "root", "");
    // Loaded before the limit applies, because Save refuses without a loaded file and would then
    // fail for another reason than the full disk.
    ASSERT_TRUE(file.Load("config.xml", &root));
    {
        CFileSizeLimit diskFull;
        EXPECT_FALSE(KeyedXmlFile().SetValue("config.xml", "currentversion", "1.1"));
        EXPECT_FALSE(file.Save("config.xml", &root));
    }
    EXPECT_EQ(read("config.xml"), ConfigFile);
    // One entry in the folder, config.xml itself, means that neither failed write left a partial
    // copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST_F(KeyedXmlFileTest, LoadReadsTheTreeWithoutTheKey)
{
    write("config.xml", ConfigFile);
    XmlNode root(nullptr, "root", "");
    ASSERT_TRUE(KeyedXmlFile().Load("config.xml", &root));
    // The parsed elements hang below the caller's root node, and the key is not among them.
    EXPECT_EQ(describe(root.GetFirstChild()), "config()[currentversion(1.0)]");
    EXPECT_FALSE(KeyedXmlFile().Load("missing.xml", &root));
}

TEST_F(KeyedXmlFileTest, SaveWritesTheLoadedTreeSigned)
{
    write("config.xml", ConfigFile);
    KeyedXmlFile file;
    XmlNode root(nullptr, "root", "");
    ASSERT_TRUE(file.Load("config.xml", &root));
    // The added child shows that Save writes the tree as it now is and signs that, instead of
    // repeating the loaded text.
    root.GetFirstChild()->AddChild("language", "en");
    ASSERT_TRUE(file.Save("saved.xml", &root));
    EXPECT_EQ(read("saved.xml"),
              crLf(signedText("<config>\n\t<currentversion>1.0</currentversion>\n\t<language>en</language>\n</config>")));
    EXPECT_TRUE(KeyedXmlFile().Verify("saved.xml"));
}

TEST_F(KeyedXmlFileTest, SaveNeedsAWholeFileLoadedFirst)
{
    write("config.xml", ConfigFile);
    XmlNode root(nullptr, "root", "");
    root.AddChild("config", "1");
    // The tree has content, but this object has loaded nothing, so Save refuses.
    EXPECT_FALSE(KeyedXmlFile().Save("saved.xml", &root));

    KeyedXmlFile file;
    XmlNode element(nullptr, "root", "");
    // Loading one element does not count as loading the file: saving it would drop the rest of the
    // document.
    ASSERT_TRUE(file.LoadElement("config.xml", "<currentversion>", &element));
    EXPECT_FALSE(file.Save("saved.xml", &element));
    EXPECT_FALSE(exists("saved.xml"));
}

TEST_F(KeyedXmlFileTest, LoadElementReadsTheElementThatEnclosesTheText)
{
    const std::string list = "<update>\n\t<file>\n\t\t<name>data/a</name>\n\t\t<md5>1</md5>\n</file>\n"
                             "\t<file>\n\t\t<name>data/b</name>\n\t\t<md5>2</md5>\n</file>\n</update>";
    write("update.xml", crLf(signedText(list)));
    const struct {
        const char* search;
        bool loads;
        const char* tree;
    } cases[] = {{"<name>data/b", true, "file()[name(data/b)md5(2)]"},
                 {"data/a", true, "file()[name(data/a)md5(1)]"},
                 {"<file>", true, "update()[file()[name(data/a)md5(1)]file()[name(data/b)md5(2)]]"},
                 {"data/c", false, ""},
                 {"<update>", false, ""}};
    for (const auto& c : cases) {
        XmlNode root(nullptr, "root", "");
        EXPECT_EQ(KeyedXmlFile().LoadElement("update.xml", c.search, &root), c.loads) << c.search;
        // The tree is compared after a successful load alone; a failed one makes no promise about
        // what the root holds.
        if (c.loads) {
            EXPECT_EQ(describe(root.GetFirstChild()), c.tree) << c.search;
        }
    }
    EXPECT_FALSE(KeyedXmlFile().LoadElement("update.xml", "<file>", nullptr));
}

} // namespace
