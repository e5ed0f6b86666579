#pragma once
#include <memory>
#include <string>

class BoostFile;

// What LogLine writes through: the update log, or a stand-in of a test.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Write(const std::string& text) = 0;
};

// The update log: one file that holds the messages of one run between a start
// and an end banner. When its folder is missing the run is not logged at all;
// the folder is never created, so whoever starts the updater decides.
class Logger : public ILogger {
public:
    Logger(const std::string& folder, const std::string& name);
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void Write(const std::string& text) override;

private:
    void WriteBanner(const std::string& line);

    std::string folder;
    std::string name;
    std::unique_ptr<BoostFile> file;
};

// The one logger of the process: SetLogger destroys the current one (which
// writes its end banner) and installs the given one, or none.
void SetLogger(std::unique_ptr<ILogger> logger);
ILogger* GetLogger();
// Writes text and a line end to the current logger, once logging is enabled.
void LogLine(const std::string& text);

// The local date as day/month/year and the time as hours:minutes:seconds.
std::string GetDateString();
std::string GetTimeString();
