#include "engine/support/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "engine/support/Timer.h"

namespace {

constexpr size_t kMessageBufferSize = 1024;
// A text is passed on once per this many seconds.
constexpr double kRepeatSeconds = 1.0;
// Texts watched at once per channel: one more is passed on unwatched.
constexpr size_t kMaxWatchedTexts = 64;

thread_local bool reportingForNetwork = false;
thread_local bool reportingLogOnly = false;
thread_local bool reportingCount = false;

// What a line was reported as: of another machine's doing, and for the log
// only (a notice).
struct TOrigin {
    bool network = false;
    bool logOnly = false;
};

// A line a channel passes on, with what it was reported as; a count is only
// the count of a text passed on already, handed on after its second.
struct TLine {
    std::string text;
    TOrigin origin;
    bool count = false;
};

// Sets what the handlers are told is being reported, until it ends.
class CReportOrigin {
public:
    explicit CReportOrigin(const TLine& line) : outer{reportingForNetwork, reportingLogOnly}, outerCount(reportingCount)
    {
        reportingForNetwork = line.origin.network;
        reportingLogOnly = line.origin.logOnly;
        reportingCount = line.count;
    }
    ~CReportOrigin()
    {
        reportingForNetwork = outer.network;
        reportingLogOnly = outer.logOnly;
        reportingCount = outerCount;
    }
    CReportOrigin(const CReportOrigin&) = delete;
    CReportOrigin& operator=(const CReportOrigin&) = delete;

private:
    const TOrigin outer;
    const bool outerCount;
};

// The texts a channel passed on within the last second, each with the
// repeats held back since.
class CRepeatFilter {
public:
    // The lines one report of `text` makes now: first the counts of other
    // texts whose second is over, then the text itself unless it came within
    // its second already.
    std::vector<TLine> admit(const std::string& text, TOrigin origin, double now)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<TLine> lines;
        if (now >= nextDue)
            takeDueCounts(&text, now, lines);
        const auto known = watched.find(text);
        if (known == watched.end()) {
            if (watched.size() < kMaxWatchedTexts)
                watch(text, origin, now);
            lines.push_back({text, origin});
        } else if (now - known->second.since < kRepeatSeconds) {
            ++known->second.repeats;
        } else {
            lines.push_back({withCount(text, known->second.repeats), origin});
            watch(text, origin, now);
        }
        return lines;
    }

    // The counts whose second is over, or all of them, without a report.
    std::vector<TLine> release(double now, bool all)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<TLine> lines;
        if (all || now >= nextDue)
            takeDueCounts(nullptr, now, lines, all);
        return lines;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        watched.clear();
        nextDue = kNever;
    }

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    struct TWatched {
        double since = 0.0;
        unsigned long repeats = 0;
        TOrigin origin;
    };

    void watch(const std::string& text, TOrigin origin, double now)
    {
        watched[text] = TWatched{now, 0, origin};
        nextDue = std::min(nextDue, now + kRepeatSeconds);
    }

    // The texts (but `except`, which the caller handles) whose second is
    // over, or all: those repeated give their last repeat with the count of
    // the others and are watched for another second; the others are
    // forgotten.
    void takeDueCounts(const std::string* except, double now, std::vector<TLine>& lines, bool all = false)
    {
        nextDue = kNever;
        for (auto entry = watched.begin(); entry != watched.end();) {
            TWatched& text = entry->second;
            if ((!except || entry->first != *except) && (all || now - text.since >= kRepeatSeconds)) {
                if (text.repeats == 0) {
                    entry = watched.erase(entry);
                    continue;
                }
                lines.push_back({withCount(entry->first, text.repeats - 1), text.origin, true});
                text.since = now;
                text.repeats = 0;
            }
            nextDue = std::min(nextDue, text.since + kRepeatSeconds);
            ++entry;
        }
    }

    // The text with the count of its repeats held back, within the length
    // of a report.
    static std::string withCount(const std::string& text, unsigned long repeats)
    {
        if (repeats == 0)
            return text;
        const std::string count = " (repeated " + std::to_string(repeats) + " more times)";
        return text.substr(0, kMessageBufferSize - 1 - count.size()) + count;
    }

    std::map<std::string, TWatched> watched;
    double nextDue = kNever;
    // The video decoder's thread reports too.
    std::mutex mutex;
};

struct WarningSlot {
    WarningHandler handler = nullptr;
    int user = 0;
};
struct MessageSlot {
    MessageHandler handler = nullptr;
    void* user = nullptr;
};

WarningSlot warningSlot;
MessageSlot networkSlot;
MessageSlot userInfoSlot;
CRepeatFilter warningRepeats;
CRepeatFilter networkRepeats;

void formatInto(char (&buffer)[kMessageBufferSize], const char* format, va_list args)
{
    vsnprintf(buffer, sizeof buffer, format, args);
}

void dispatch(const MessageSlot& slot, const char* format, va_list args)
{
    char buffer[kMessageBufferSize];
    formatInto(buffer, format, args);
    slot.handler(buffer, slot.user);
}

// The lines of one report through the channel's filter; each is handed on
// as what its text was reported as.
std::vector<TLine> filterReport(CRepeatFilter& repeats, bool logOnly, const char* format, va_list args)
{
    char buffer[kMessageBufferSize];
    formatInto(buffer, format, args);
    return repeats.admit(buffer, TOrigin{reportingForNetwork, logOnly}, getTimeSeconds());
}

template <class Handle>
void handOn(const std::vector<TLine>& lines, Handle handle)
{
    for (const TLine& line : lines) {
        const CReportOrigin origin(line);
        handle(line.text.c_str());
    }
}

int warnLines(const std::vector<TLine>& lines)
{
    int result = 0;
    // A handler may take itself away.
    handOn(lines, [&result](const char* text) {
        if (warningSlot.handler)
            result = warningSlot.handler(text, warningSlot.user);
    });
    return result;
}

int warnThroughHandler(bool logOnly, const char* format, va_list args)
{
    return warnLines(filterReport(warningRepeats, logOnly, format, args));
}

} // namespace

CNetworkReportScope::CNetworkReportScope(bool active) : active(active && !reportingForNetwork)
{
    if (this->active)
        reportingForNetwork = true;
}

CNetworkReportScope::~CNetworkReportScope()
{
    if (active)
        reportingForNetwork = false;
}

bool CNetworkReportScope::isActive()
{
    return reportingForNetwork;
}

void setWarningHandler(WarningHandler handler, int user)
{
    warningSlot = {handler, user};
    warningRepeats.clear();
}

void setNetworkLogHandler(MessageHandler handler, void* user)
{
    networkSlot = {handler, user};
    networkRepeats.clear();
}

void setUserInfoHandler(MessageHandler handler, void* user)
{
    userInfoSlot = {handler, user};
}

int logWarning(const char* format, ...)
{
    if (!warningSlot.handler)
        return 0;
    va_list args;
    va_start(args, format);
    const int result = warnThroughHandler(false, format, args);
    va_end(args);
    return result;
}

void logNotice(const char* format, ...)
{
    if (!warningSlot.handler)
        return;
    va_list args;
    va_start(args, format);
    warnThroughHandler(true, format, args);
    va_end(args);
}

bool isLogOnlyReport()
{
    return reportingLogOnly;
}

bool isRepeatCount()
{
    return reportingCount;
}

void releaseWarningRepeats()
{
    if (warningSlot.handler)
        warnLines(warningRepeats.release(getTimeSeconds(), false));
}

void flushWarningRepeats()
{
    if (warningSlot.handler)
        warnLines(warningRepeats.release(getTimeSeconds(), true));
}

void logNetwork(const char* format, ...)
{
    if (!networkSlot.handler)
        return;
    va_list args;
    va_start(args, format);
    const std::vector<TLine> lines = filterReport(networkRepeats, false, format, args);
    va_end(args);
    handOn(lines, [](const char* text) {
        if (networkSlot.handler)
            networkSlot.handler(text, networkSlot.user);
    });
}

void logUserInfo(const char* format, ...)
{
    if (!userInfoSlot.handler)
        return;
    va_list args;
    va_start(args, format);
    dispatch(userInfoSlot, format, args);
    va_end(args);
}

std::string intToString(int value)
{
    return std::to_string(value);
}

std::string toUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

std::string toLower(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

std::string escapeLuaString(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result;
}

std::string quoteLuaString(const std::string& text)
{
    return '"' + escapeLuaString(text) + '"';
}

std::string luaStringLiteral(const std::string& text)
{
    std::string quoted = quoteLuaString(text);
    std::string result;
    result.reserve(quoted.size());
    for (char c : quoted) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\%03u", unsigned(byte));
            result += escape;
        } else
            result += c;
    }
    return result;
}
