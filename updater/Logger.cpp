/*
 * Keeps the process's one logger and writes timestamped banners and messages to its file. LogLine
 * passes text on only when a logger is installed and some Logger has found its folder; the banners
 * call Write directly and so do not depend on that flag.
 */
#include "updater/Logger.h"

#include <ctime>

#include "updater/BoostFile.h"

namespace {

const char* const BannerLine = "####################################";

struct LogState {
    std::unique_ptr<ILogger> current;
    // Set by the first logger that opens its file and never cleared.
    bool enabled = false;
};

LogState& logState()
{
    static LogState state;
    return state;
}

std::string formatNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // strftime returns the length written, or 0 when the text does not fit, which gives an empty
    // string.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

} // namespace

Logger::Logger(const std::string& folder, const std::string& name) : folder(folder), name(name)
{
    if (!BoostFile::Exists(folder))
        return;
    file = std::make_unique<BoostFile>(folder + name, 0);
    // Drops the messages of an earlier run, since Write only appends.
    ZarnDeleteFile(folder + name);
    WriteBanner("Zarn Module Ingame Logfile start : ");
    logState().enabled = true;
}

Logger::~Logger()
{
    if (file && logState().enabled)
        WriteBanner("Zarn Module Ingame Logfile end : ");
}

void Logger::Write(const std::string& text)
{
    if (!file)
        return;
    // Opening and closing around each message leaves no log file open between calls.
    file->Open(1);
    file->Write(text);
    file->Close();
}

void Logger::WriteBanner(const std::string& line)
{
    const std::string banner = std::string(BannerLine) + "\n";
    Write(banner + line + GetDateString() + " " + GetTimeString() + "\n" + banner);
}

void SetLogger(std::unique_ptr<ILogger> logger)
{
    // reset clears the pointer before it destroys the old logger, so a LogLine made during that
    // destruction is dropped.
    logState().current.reset();
    logState().current = std::move(logger);
}

ILogger* GetLogger()
{
    return logState().current.get();
}

void LogLine(const std::string& text)
{
    ILogger* logger = GetLogger();
    if (!logState().enabled || !logger)
        return;
    logger->Write(text);
    logger->Write("\n");
}

std::string GetDateString()
{
    return formatNow("%d/%m/%Y");
}

std::string GetTimeString()
{
    return formatNow("%H:%M:%S");
}
