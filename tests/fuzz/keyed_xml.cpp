// Feeds arbitrary bytes to the updater's readers: the element parser, read
// whole and from a position, and the keyed-file reader over a file of those
// bytes, as they are and signed as the updater signs (CR LF line ends, the
// key of salt + text), the signed file also as an update list. Whatever is
// signed so must verify. The writers are left out: they make every file
// durable, which would slow the fuzzer to a crawl.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "updater/BoostFile.h"
#include "updater/KeyedXmlFile.h"
#include "updater/Md5.h"
#include "updater/UpdateManager.h"
#include "updater/XmlNode.h"

namespace {

void parseAndWrite(const std::string& text, size_t start)
{
    KeyedXmlFile reader;
    XmlNode whole(nullptr, "root", "");
    if (reader.ParseAll(text, &whole)) {
        std::ostringstream out;
        reader.WriteTree(whole.GetFirstChild(), out);
    }
    XmlNode element(nullptr, "root", "");
    reader.ParseFrom(text, start, &element);
}

void readAsFile(const std::string& path)
{
    KeyedXmlFile file;
    file.Verify(path);
    XmlNode root(nullptr, "root", "");
    file.Load(path, &root);
    XmlNode element(nullptr, "root", "");
    file.LoadElement(path, "<name>", &element);
}

void readSigned(const std::string& text)
{
    const std::string bytes = WithCrLf(text + "\n<key>" + ComputeMd5(KeyedXmlFile::Salt + text) + "</key>");
    const std::string path = writeFuzzFile("_signed.xml", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!KeyedXmlFile().Verify(path))
        abort();
    const size_t slash = path.rfind('/');
    UpdateManager(path.substr(0, slash + 1), path.substr(slash + 1)).ParseFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    parseAndWrite(text, size ? data[0] % size : 0);
    readAsFile(writeFuzzFile(".xml", data, size));
    readSigned(text);
    return 0;
}
