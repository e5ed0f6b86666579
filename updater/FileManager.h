#pragma once
#include <memory>
#include <string>

#include "updater/BoostFile.h"

// A file bound to its folder and name, with a reader for files written one
// element per line ("<tag>value</tag>", tabs allowed). Each read takes the next
// line; a tag that differs from the expected one is logged and the value is
// still returned. A line without its three pieces throws std::out_of_range.
class FileManager {
public:
    FileManager(const std::string& folder, const std::string& name);
    virtual ~FileManager() = default;

    virtual bool ParseFile() = 0;
    virtual std::string ReadString(const std::string& tag);
    // The value's leading number; 0 when it holds none.
    virtual int32_t ReadInt(const std::string& tag);
    virtual bool ReadDate(int& day, int& month, int& year, const std::string& tag);
    // Ten characters, day and month of two digits and a four-digit year, with
    // any separators; an overflowing day or month carries into the next.
    virtual bool ParseDate(const std::string& text, int& day, int& month, int& year);
    virtual bool CheckValue(const std::string& tag, const std::string& expected);
    // The value's leading number; 0 when it holds none.
    virtual double ReadDouble(const std::string& tag);
    virtual bool CheckToken(const std::string& token, const std::string& wanted);

protected:
    std::unique_ptr<BoostFile> file;
    std::string folder;
    std::string name;
};
