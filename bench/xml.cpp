// Reading a level-sized document: the game's reader with its typed getters
// beside raw expat with empty handlers on the same bytes. The ratio of the two
// is the cost of the reader over the library (aim: within 1.5x). Then one
// element whose attribute value is megabytes long, as a hostile file list or
// level file may hold: its time must grow linearly with the length (8 MB about
// eight times 1 MB).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "engine/support/XMLParser.h"

namespace {

constexpr size_t kDocumentBytes = 5u << 20;

// Static meshes, units and a little Lua, as a level folder's files hold them,
// in the layout the game's writers produce.
std::string makeLevelDocument()
{
    std::ostringstream text;
    text << getXMLHeader() << "<level>\n";
    CXMLAttributes mesh;
    CXMLAttributes unit;
    for (int i = 0; text.tellp() < static_cast<std::streamoff>(kDocumentBytes); ++i) {
        mesh.setString("core", "rock_" + std::to_string(i % 37));
        mesh.setPoint("position", TPoint(i * 1.25f, (i % 11) * 0.5f, -i * 0.75f));
        mesh.setPoint("rotation", TPoint(0.0f, (i % 628) * 0.01f, 0.0f));
        mesh.setFloat("scale", 1.0f + (i % 5) * 0.1f);
        mesh.setBool("cast_shadows", i % 2 == 0);
        mesh.setInt("id", i);
        mesh.writeEmptyTag(text, "MeshInstance");
        if (i % 4 == 0) {
            unit.setString("name", "Soldado " + std::to_string(i));
            unit.setString("squadron", "Angeles");
            unit.setInt("target", i % 3 == 0 ? -1 : i / 2);
            unit.setColor("color", TColor(1.0f, 0.5f, 0.25f, 1.0f));
            unit.setPoint("position", TPoint(i * 0.5f, 0.0f, i * 0.25f));
            unit.writeOpenTag(text, "unit");
            text << "<lua_code>set_stance(\"defend\")</lua_code>\n";
            unit.writeCloseTag(text, "unit");
        }
    }
    text << "</level>\n";
    return text.str();
}

const std::string& levelDocument()
{
    static const std::string document = makeLevelDocument();
    return document;
}

class CLevelReader : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "MeshInstance") {
            benchmark::DoNotOptimize(attributes.getString("core", ""));
            benchmark::DoNotOptimize(attributes.getPoint("position"));
            benchmark::DoNotOptimize(attributes.getPoint("rotation"));
            benchmark::DoNotOptimize(attributes.getFloat("scale", 1.0f));
            benchmark::DoNotOptimize(attributes.getBool("cast_shadows", true));
            benchmark::DoNotOptimize(attributes.getInt("id", -1));
        } else if (name == "unit") {
            benchmark::DoNotOptimize(attributes.getString("name", ""));
            benchmark::DoNotOptimize(attributes.getString("squadron", ""));
            benchmark::DoNotOptimize(attributes.getInt("target", -1));
            benchmark::DoNotOptimize(attributes.getColor("color"));
            benchmark::DoNotOptimize(attributes.getPoint("position"));
        }
    }
    void characterData(const std::string& text) override { code += text.size(); }

    size_t code = 0;
};

void BM_CXMLParserWithGetters(benchmark::State& state)
{
    const std::string& document = levelDocument();
    for (auto _ : state) {
        std::istringstream stream(document);
        CLevelReader reader;
        if (!reader.parse(stream, "level.xml"))
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(reader.code);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_CXMLParserWithGetters)->Unit(benchmark::kMillisecond);

void countElement(void* user, const char*, const char**)
{
    ++*static_cast<size_t*>(user);
}
void ignoreEnd(void*, const char*) {}
void ignoreText(void*, const char*, int) {}

// Raw expat over the same bytes in the same 8192-byte blocks, with handlers
// that do nothing but count.
void BM_RawExpat(benchmark::State& state)
{
    const std::string& document = levelDocument();
    for (auto _ : state) {
        size_t elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, countElement, ignoreEnd);
        XML_SetCharacterDataHandler(parser, ignoreText);
        constexpr size_t kBlock = 8192;
        size_t offset = 0;
        for (;;) {
            size_t length = std::min(kBlock, document.size() - offset);
            bool final = length == 0;
            if (XML_Parse(parser, document.data() + offset, static_cast<int>(length), final) == XML_STATUS_ERROR)
                state.SkipWithError("the document did not parse");
            if (final)
                break;
            offset += length;
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);

void BM_LongAttributeValue(benchmark::State& state)
{
    const std::string document = "<game_files><file filename=\"" + std::string(size_t(state.range(0)), 'a') + "\"/></game_files>";
    for (auto _ : state) {
        std::istringstream stream(document);
        CXMLParser reader;
        if (!reader.parse(stream, "long.xml"))
            state.SkipWithError("the document did not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_LongAttributeValue)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

} // namespace
