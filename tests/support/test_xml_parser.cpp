/*
 * Drives the XML parser through small subclasses whose handlers store what they receive, then
 * compares those records, the return value, the error text and the logged warnings. Documents come
 * from string streams, from temporary files and, for the refusal cases, from a pipe and a folder.
 * The tests also cover stopping early, reusing, copying and nesting one parser object, and keeping
 * attributes after their parser is gone. A warning recorder has to exist before the call whose
 * warnings it is to catch.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"
#include "test_xml_support.h"

namespace {

// Records every event as a line: "<name a=1 b=2", "text", "/name".
class CRecordingParser : public CXMLParser {
public:
    std::vector<std::string> events;
    std::string stopAt;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        std::string event = "<" + name;
        for (const auto& entry : attributes)
            event += " " + entry.first + "=" + entry.second;
        events.push_back(event);
        // The event is stored before the name is compared, so the element that stops the parse is
        // still the last one in the list.
        if (name == stopAt)
            stop();
    }
    void characterData(const std::string& text) override
    {
        // Runs of one element's text are joined, as readers do.
        if (!events.empty() && events.back()[0] == '"')
            events.back().insert(events.back().size() - 1, text);
        else
            events.push_back("\"" + text + "\"");
    }
    void endElement(const std::string& name) override { events.push_back("/" + name); }

    bool parseText(const std::string& text, const char* name = "test.xml")
    {
        std::istringstream stream(text);
        return parse(stream, name);
    }
};

std::string temporaryPath(const std::string& leaf)
{
    return ::testing::TempDir() + leaf;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CXMLParser, DeliversElementsAttributesAndTextInOrder)
{
    CRecordingParser parser;
    ASSERT_TRUE(parser.parseText("<root b=\"2\" a=\"1\"><item name=\"x &amp; y\"/>text</root>"));
    // The document gives b before a, but walking the attributes yields them in name order.
    std::vector<std::string> expected = {"<root a=1 b=2", "<item name=x & y", "/item", "\"text\"", "/root"};
    EXPECT_EQ(parser.events, expected);
    EXPECT_EQ(parser.getError(), "");
}

TEST(CXMLParser, JoinedTextRunsGiveTheWholeTextConverted)
{
    CRecordingParser parser;
    ASSERT_TRUE(parser.parseText("<t>line1\r\nA&lt;B &#x414;\xD0\x94 \xC3\xA9</t>"));
    ASSERT_EQ(parser.events.size(), 3u);
    // The line break \r\n arrives as a single \n. The reference &#x414; and the UTF-8 bytes D0 94
    // are the same character, so both end as byte B4, and C3 A9 ends as E9. The event count of
    // three holds only because the text runs were joined.
    EXPECT_EQ(parser.events[1], "\"line1\nA<B \xB4\xB4 \xE9\"");
}

TEST(CXMLParser, AttributesKeepTheirRawTextUntilGetStringConvertsIt)
{
    struct CReader : CXMLParser {
        std::string raw, converted;
        void startElement(const std::string&, const CXMLAttributes& attributes) override
        {
            // The pointer from findText is dereferenced at once and the text copied, since the
            // handler's attributes need not live on after the call.
            raw = *attributes.findText("name");
            converted = attributes.getString("name", "");
        }
    } reader;
    std::istringstream stream("<u name=\"\xD0\x94\"/>");
    ASSERT_TRUE(reader.parse(stream, "u.xml"));
    EXPECT_EQ(reader.raw, "\xD0\x94");
    EXPECT_EQ(reader.converted, "\xB4");
}

TEST(CXMLParser, StopInAStartHandlerEndsTheParseSuccessfully)
{
    CRecordingParser parser;
    parser.stopAt = "second";
    ASSERT_TRUE(parser.parseText("<r><first/><second/><third/>text</r>"));
    // Although second is an empty element, its end event is not delivered: after stop() no further
    // handler is called, not even for the element being opened.
    std::vector<std::string> expected = {"<r", "<first", "/first", "<second"};
    EXPECT_EQ(parser.events, expected);
    EXPECT_TRUE(parser.isStopped());
}

TEST(CXMLParser, StopEndsTheParseBeforeAnErrorLaterInTheDocument)
{
    CWarningRecorder recorder;
    CRecordingParser parser;
    parser.stopAt = "enough";
    // The tag broken is closed by the wrong name, which would fail a full parse. Stopping at
    // enough comes first, so the result is true and nothing is logged.
    EXPECT_TRUE(parser.parseText("<r><enough/><broken></r>"));
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST(CXMLParser, ReadsDocumentsLargerThanOneBlock)
{
    std::string document = "<r>";
    for (int i = 0; i < 2000; ++i)
        document += "<item id=\"" + std::to_string(i) + "\"/>";
    document += "<last/></r>";
    // Guards the test itself: the text must exceed 24576 bytes, or it would no longer show that
    // tags cut by a block border are put together again.
    ASSERT_GT(document.size(), 3u * 8192u);
    CRecordingParser parser;
    ASSERT_TRUE(parser.parseText(document));
    // The root gives two events, and the 2000 items plus last give two each. Item i therefore
    // starts at index 2i + 1, which puts item 1999 at index 3999.
    EXPECT_EQ(parser.events.size(), 2u + 2u * 2001u);
    EXPECT_EQ(parser.events[2u * 1999u + 1u], "<item id=1999");
}

struct TMalformedCase {
    const char* what;
    std::string document;
    // Expected both as the parser's error text and as the single logged warning, including the
    // final line break.
    std::string error;
};

class MalformedDocument : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedDocument, IsRefusedWithTheExpatMessageLineAndStream)
{
    CWarningRecorder recorder;
    CRecordingParser parser;
    EXPECT_FALSE(parser.parseText(GetParam().document)) << GetParam().what;
    EXPECT_EQ(parser.getError(), GetParam().error) << GetParam().what;
    ASSERT_EQ(recorder.warnings().size(), 1u);
    EXPECT_EQ(recorder.warnings()[0], GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDocument,
    ::testing::Values(
        TMalformedCase{"empty", "",
                       "XML Parser error 'no element found' at line 1 when processing input stream( test.xml )\n"},
        TMalformedCase{"mismatched", "<a>\n<b>\n</a>",
                       "XML Parser error 'mismatched tag' at line 3 when processing input stream( test.xml )\n"},
        TMalformedCase{"truncated in a tag", "<a>\n<b x=\"1",
                       "XML Parser error 'unclosed token' at line 2 when processing input stream( test.xml )\n"},
        TMalformedCase{"truncated after a tag", "<a><b/>",
                       "XML Parser error 'no element found' at line 1 when processing input stream( test.xml )\n"},
        TMalformedCase{"bare ampersand", "<a v=\"R&D\"/>",
                       "XML Parser error 'not well-formed (invalid token)' at line 1 when processing input "
                       "stream( test.xml )\n"},
        TMalformedCase{"duplicate attribute", "<a v=\"1\" v=\"2\"/>",
                       "XML Parser error 'duplicate attribute' at line 1 when processing input stream( test.xml )\n"},
        TMalformedCase{"two roots", "<a/><b/>",
                       "XML Parser error 'junk after document element' at line 1 when processing input "
                       "stream( test.xml )\n"}));

TEST(CXMLParser, EventsBeforeAnErrorAreKept)
{
    CRecordingParser parser;
    EXPECT_FALSE(parser.parseText("<a><b/><c></a>"));
    // The end tag that does not match produces no event, and c gets no end either. A handler that
    // builds something from events must cope with elements left open after a failure.
    std::vector<std::string> expected = {"<a", "<b", "/b", "<c"};
    EXPECT_EQ(parser.events, expected);
}

TEST(CXMLParser, AnUnnamedStreamIsNamedInTheError)
{
    CRecordingParser parser;
    std::istringstream stream("<a>");
    EXPECT_FALSE(parser.parse(stream));
    EXPECT_EQ(parser.getError(),
              "XML Parser error 'no element found' at line 1 when processing input stream( <UNNAMED> )\n");
}

TEST(CXMLParser, ALongErrorIsCutTo511Characters)
{
    CRecordingParser parser;
    std::string name(600, 'n');
    // The stream name alone is longer than the limit, so the message has to be cut whatever the
    // rest of its wording is.
    EXPECT_FALSE(parser.parseText("<a>", name.c_str()));
    EXPECT_EQ(parser.getError().size(), 511u);
}

TEST(CXMLParser, AMissingFileIsReportedUnlessSwitchedOff)
{
    const std::string path = temporaryPath("no_such_file.xml");
    CWarningRecorder recorder;
    CRecordingParser parser;
    EXPECT_FALSE(parser.parseFile(path));
    EXPECT_EQ(parser.getError(), "XML File " + path + " not found");
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"XML File " + path + " not found"});
    EXPECT_TRUE(parser.events.empty());

    // Switching the report off silences only the warning. The call still returns false and still
    // sets the error text, and the recorder stays at the one warning from the first attempt.
    parser.setReportMissingFile(false);
    EXPECT_FALSE(parser.parseFile(path));
    EXPECT_EQ(recorder.warnings().size(), 1u);
    EXPECT_EQ(parser.getError(), "XML File " + path + " not found");
}

// A pipe would block the reader until something writes to it, a folder has
// no document: both count as missing, and are never read.
TEST(CXMLParser, OnlyRegularFilesAreRead)
{
    const std::string pipe = temporaryPath("pipe.xml");
    const std::string folder = temporaryPath("folder.xml");
    // A pipe left by an interrupted run would make mkfifo fail, because it refuses a path that
    // already exists.
    std::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    // Were the pipe opened for reading, this writer would let the open return
    // (and the parse fail on an empty document) instead of hanging the test.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            // With O_NONBLOCK, opening a pipe for writing fails at once while nobody reads it, so
            // this thread keeps polling and can notice done instead of getting stuck in open
            // itself.
            const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (const std::string& path : {pipe, folder}) {
        // Created anew for each path, so the comparison below sees exactly one warning for that
        // path.
        CWarningRecorder recorder;
        CRecordingParser parser;
        EXPECT_FALSE(parser.parseFile(path));
        EXPECT_TRUE(parser.isFileMissing());
        EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"XML File " + path + " not found"});
    }
    // Must be set before the join, as the writer loops until it sees the flag.
    done = true;
    writer.join();
    std::remove(pipe.c_str());
    std::filesystem::remove(folder);

    CRecordingParser parser;
    const std::string file = temporaryPath("present.xml");
    writeFile(file, "<a/>");
    EXPECT_TRUE(parser.parseFile(file));
    EXPECT_FALSE(parser.isFileMissing());
}

// A stream that cannot seek (a socket, a pipe) is read to its end first.
TEST(CXMLParser, AStreamThatCannotSeekIsReadWhole)
{
    class COneWayBuffer : public std::stringbuf {
    public:
        using std::stringbuf::stringbuf;

    protected:
        // Both overrides return -1, the stream buffer's way of reporting a failed seek, so asking
        // this stream for its size or position fails as it would for a pipe.
        pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(-1); }
        pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(-1); }
    };
    // Three mebibytes in a single attribute, so one token runs across a great many reads and has
    // to come back with its full length.
    const std::string value(3u << 20, 'v');
    COneWayBuffer buffer("<a><b v=\"" + value + "\"/>text</a>");
    std::istream stream(&buffer);
    struct CReader : CXMLParser {
        size_t length = 0;
        void startElement(const std::string&, const CXMLAttributes& attributes) override
        {
            // Called for a and for b. Only b carries v, so the sum is the length of that one
            // value.
            length += attributes.getString("v", "").size();
        }
    } reader;
    EXPECT_TRUE(reader.parse(stream, "pipe"));
    EXPECT_EQ(reader.length, value.size());
}

TEST(CXMLParser, AFileWrittenWithTheHeaderReadsBackByteForByte)
{
    std::string allHighBytes;
    // The header declares iso-8859-1, in which bytes 80 to FF are the characters U+0080 to U+00FF.
    // The conversion after parsing maps those back to the same single bytes, which is why the
    // whole upper half survives the trip.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        allHighBytes += static_cast<char>(byte);
    // Tab, line feed and carriage return are the delicate ones: an XML parser turns them into
    // spaces when they stand raw in an attribute, so they survive only if written as character
    // references.
    const std::string value = "Tom & \"Jerry\" <it's>\t\n\r" + allHighBytes;

    std::ostringstream text;
    text << getXMLHeader();
    CXMLAttributes attributes;
    attributes.setString("value", value);
    attributes.writeOpenTag(text, "item");
    text << allHighBytes;
    attributes.writeCloseTag(text, "item");
    const std::string path = temporaryPath("high_bytes.xml");
    writeFile(path, text.str());

    struct CReader : CXMLParser {
        std::string value, text;
        void startElement(const std::string&, const CXMLAttributes& attributes) override
        {
            value = attributes.getString("value", "missing");
        }
        void characterData(const std::string& run) override { text += run; }
    } reader;
    ASSERT_TRUE(reader.parseFile(path));
    EXPECT_EQ(reader.value, value);
    // The leading line break is not part of the data: writeOpenTag ends its tag with one, and it
    // is delivered as text of the element.
    EXPECT_EQ(reader.text, "\n" + allHighBytes);
    std::remove(path.c_str());
}

TEST(CXMLParser, AFailedParseIsClearedByTheNextOne)
{
    CRecordingParser parser;
    EXPECT_FALSE(parser.parseText("<a>"));
    // The second parse is stopped and the third is not, so this also shows that the stopped state,
    // like the error text, is reset when a parse begins.
    parser.stopAt = "b";
    EXPECT_TRUE(parser.parseText("<b/>"));
    EXPECT_EQ(parser.getError(), "");
    parser.stopAt.clear();
    EXPECT_TRUE(parser.parseText("<c><d/></c>"));
    EXPECT_FALSE(parser.isStopped());
    EXPECT_EQ(parser.events.back(), "/c");
}

TEST(CXMLParser, ACopyTakesTheFlagsAndTheErrorText)
{
    CRecordingParser parser;
    parser.setReportMissingFile(false);
    EXPECT_FALSE(parser.parseText("<a>"));
    CRecordingParser copy(parser);
    EXPECT_EQ(copy.getError(), parser.getError());
    // Created after the failed parse above, whose warning would otherwise be counted. An empty
    // list then proves that the copy took over the switched-off report.
    CWarningRecorder recorder;
    EXPECT_FALSE(copy.parseFile(temporaryPath("missing.xml")));
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST(CXMLParser, ABadAttributeIsReportedWithItsFileAndLine)
{
    struct CReader : CXMLParser {
        int width = -1;
        void startElement(const std::string&, const CXMLAttributes& attributes) override
        {
            width = attributes.getInt("width", 640);
        }
    } reader;
    CWarningRecorder recorder;
    std::istringstream stream("<r>\n\n<screen width=\"wide\"/></r>");
    ASSERT_TRUE(reader.parse(stream, "data/screen.xml"));
    EXPECT_EQ(reader.width, 0);
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"CXMLParser: attribute 'width' is \"wide\", not an "
                                                            "integer, in data/screen.xml, line 3"});
}

TEST(CXMLParser, AKeptCopyOfTheAttributesOutlivesItsParser)
{
    struct CKeeper : CXMLParser {
        CXMLAttributes kept;
        void startElement(const std::string&, const CXMLAttributes& attributes) override { kept = attributes; }
    };
    CXMLAttributes kept;
    {
        CKeeper keeper;
        std::istringstream stream("<e n=\"bad\"/>");
        ASSERT_TRUE(keeper.parse(stream, "e.xml"));
        // Copied out before the block ends and destroys the parser. Reading the bad value
        // afterwards still logs a warning, but without file and line, since the copy no longer
        // refers to a running parse.
        kept = keeper.kept;
    }
    CWarningRecorder recorder;
    EXPECT_EQ(kept.getInt("n", 5), 0);
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"CXMLParser: attribute 'n' is \"bad\", not an integer"});
}

TEST(CXMLParser, AHandlerMayParseAnotherDocumentWithTheSameObject)
{
    struct CIncluder : CXMLParser {
        std::vector<std::string> seen;
        void startElement(const std::string& name, const CXMLAttributes& attributes) override
        {
            if (name == "include") {
                std::istringstream inner("<inner v=\"in\"/>");
                // The inner parse runs to its end inside this handler, so its element is recorded
                // before include is. The attributes of include are read only afterwards and must
                // still hold "out", so the nested parse may not disturb the outer one's state.
                parse(inner, "inner.xml");
            }
            seen.push_back(name + ":" + attributes.getString("v", ""));
        }
    } reader;
    std::istringstream outer("<root v=\"r\"><include v=\"out\"/></root>");
    ASSERT_TRUE(reader.parse(outer, "outer.xml"));
    std::vector<std::string> expected = {"root:r", "inner:in", "include:out"};
    EXPECT_EQ(reader.seen, expected);
}

TEST(CXMLParser, ExternalEntitiesAreNeverLoaded)
{
    const std::string secret = temporaryPath("secret.txt");
    writeFile(secret, "SECRET");
    CRecordingParser parser;
    // The result is left unchecked, because this test only demands that the file's text appears in
    // no event, whether or not the parse succeeds.
    parser.parseText("<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a>&x;</a>");
    for (const std::string& event : parser.events)
        EXPECT_EQ(event.find("SECRET"), std::string::npos);
    std::remove(secret.c_str());
}

TEST(CXMLParser, EntityExpansionBombsAreRefused)
{
    std::string document = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
    // Each level refers ten times to the one below, so e11 would expand to 16 times 10^11
    // characters from a document of little more than a thousand bytes. The parse has to give up
    // early, with one warning.
    for (int level = 1; level < 12; ++level)
        document += "<!ENTITY e" + std::to_string(level) + " \"" + [&] {
            std::string refs;
            for (int i = 0; i < 10; ++i)
                refs += "&e" + std::to_string(level - 1) + ";";
            return refs;
        }() + "\">";
    document += "]><a>&e11;</a>";
    CWarningRecorder recorder;
    CRecordingParser parser;
    EXPECT_FALSE(parser.parseText(document));
    EXPECT_EQ(recorder.warnings().size(), 1u);
}

} // namespace
