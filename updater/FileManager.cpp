/*
 * Takes tagged lines from a file one at a time and turns their values into text, numbers or dates.
 * The typed readers and CheckValue go through ReadString, so each call uses up one line and calls
 * must follow the order of the elements in the file. Nothing here opens the file; that has to
 * happen before the first read.
 */
#include "updater/FileManager.h"

#include <ctime>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "updater/Logger.h"

namespace {

template <typename Number>
Number leadingNumber(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    Number number{};
    in >> number;
    // Overflow leaves the type's limit in number, so the fail test is what turns "99999999999"
    // read as int32_t into 0.
    return in.fail() ? Number{} : number;
}

int digitsAt(const std::string& text, size_t start, size_t length)
{
    return leadingNumber<int>(text.substr(start, length));
}

} // namespace

FileManager::FileManager(const std::string& folder, const std::string& name)
    : file(std::make_unique<BoostFile>(folder, name, 2)), folder(folder), name(name)
{
}

std::string FileManager::ReadString(const std::string& tag)
{
    const std::vector<std::string> tokens = file->ReadTokens("<\t>");
    const char* const outOfRange = "invalid vector<T> subscript";
    if (tokens.empty())
        throw std::out_of_range(outOfRange);
    CheckToken(tokens[0], tag);
    if (tokens.size() < 3)
        throw std::out_of_range(outOfRange);
    CheckToken(tokens[2], "/" + tag);
    return tokens[1];
}

int32_t FileManager::ReadInt(const std::string& tag)
{
    return leadingNumber<int32_t>(ReadString(tag));
}

double FileManager::ReadDouble(const std::string& tag)
{
    return leadingNumber<double>(ReadString(tag));
}

bool FileManager::ReadDate(int& day, int& month, int& year, const std::string& tag)
{
    return ParseDate(ReadString(tag), day, month, year);
}

bool FileManager::ParseDate(const std::string& text, int& day, int& month, int& year)
{
    if (text.size() != 10)
        return false;
    // In "05/11/2023" the digits start at 0, 3 and 6; the separators at 2 and 5 are never looked
    // at.
    day = digitsAt(text, 0, 2);
    month = digitsAt(text, 3, 2);
    year = digitsAt(text, 6, 4);
    std::tm date{};
    date.tm_mday = day;
    date.tm_mon = month - 1;
    date.tm_year = year - 1900;
    date.tm_hour = 1;
    date.tm_min = 1;
    date.tm_sec = 1;
    date.tm_isdst = 0;
    // mktime normalises only its own copy: 31/02/2023 is accepted as 3 March, while day and month
    // keep 31 and 2.
    return std::mktime(&date) != static_cast<std::time_t>(-1);
}

bool FileManager::CheckValue(const std::string& tag, const std::string& expected)
{
    return ReadString(tag) == expected;
}

bool FileManager::CheckToken(const std::string& token, const std::string& wanted)
{
    if (token == wanted)
        return true;
    LogLine("FileManager : CheckToken " + token + " is different from wanted " + wanted);
    return false;
}
