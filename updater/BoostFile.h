#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// A file the updater reads or writes, by mode: 0 write (the update log),
// 1 read (downloaded files), 2 read and write.
class IFile {
public:
    virtual ~IFile() = default;
    virtual bool Open(int append) = 0;
    virtual void Close() = 0;
    virtual std::string ReadLine() = 0;
    virtual bool IsEof() = 0;
    virtual std::vector<std::string> ReadTokens(const std::string& delimiters) = 0;
    virtual void Write(const std::string& text) = 0;
    virtual std::string ReadAll() = 0;
    virtual std::string ReadAllLines() = 0;
    virtual int32_t GetSize() = 0;
    virtual std::string GetExtension() = 0;
    virtual std::string GetBaseName() = 0;
    virtual bool IsOpen() = 0;

protected:
    std::string folder; // ends with "/" once known
    std::string name;
    std::string path;
    int mode = 0;
};

// Every file the updater touches goes through here: library errors become a
// log line and a plain result. Streams behave as in text mode on Windows, where
// the update lists are made: a written LF is CR LF on disk and a read line
// loses its CR; only ReadAllLines sees the bytes as they are.
class BoostFile : public IFile {
public:
    BoostFile(const std::string& folder, const std::string& name, int mode);
    BoostFile(const std::string& path, int mode);
    ~BoostFile() override;

    // Creates a missing file first, in every mode. Append 1 writes at the end;
    // any other value empties the file (except in read mode).
    bool Open(int append) override;
    void Close() override;
    std::string ReadLine() override;
    bool IsEof() override;
    std::vector<std::string> ReadTokens(const std::string& delimiters) override;
    void Write(const std::string& text) override;
    std::string ReadAll() override;
    std::string ReadAllLines() override;
    int32_t GetSize() override;
    std::string GetExtension() override;
    std::string GetBaseName() override;
    bool IsOpen() override;
    // An empty file or folder; a missing path throws the library's error.
    virtual bool IsEmpty();

    std::string GetPath() const { return path; }

    static bool Exists(const std::string& path);
    static bool RemoveFile(const std::string& path);
    // Writes bytes whole and durably into a new file beside path, made with
    // the permissions of path (or, when path is missing, of likeFile, else
    // rw-r--r--), and returns its name; a rename then puts it in place. A
    // file or link already there under a likely name is never written through.
    // On failure returns an empty text, sets error and leaves nothing behind.
    static std::string WriteBeside(const std::string& path, const std::string& bytes, const std::string& likeFile,
                                   std::error_code& error);

private:
    std::fstream stream;
};

// The line ends of Windows text mode: LF in memory, CR LF on disk.
std::string WithCrLf(const std::string& text);
std::string WithoutCrLf(const std::string& text);

// Empties a file by removing it and creating it again; false when it is missing.
bool ZarnDeleteFile(const std::string& path);
