#pragma once
#include <string>

// Report channels. Code anywhere reports through them without knowing how the
// text is shown; whoever owns the presentation installs the handler. A channel
// without a handler drops its messages unformatted. Texts are cut to 1023
// characters; callers prefix their class name ("ScreenManager: ...").
//
// No sender can fill a log: the warning and network channels pass a text on
// at most once per second of the game clock (getTimeSeconds). The repeats in
// between are counted, and the count comes with the text's next line,
// "<text> (repeated N more times)", once the second is over: with the text's
// next report, or else with the channel's next report of any text. Installing
// a handler starts its channel afresh. Such a late line is only a count: the
// handler is told so (isRepeatCount), since its text was passed on already.

using WarningHandler = int (*)(const char* text, int user);
using MessageHandler = void (*)(const char* text, void* user);

void setWarningHandler(WarningHandler handler, int user);
void setNetworkLogHandler(MessageHandler handler, void* user);
void setUserInfoHandler(MessageHandler handler, void* user);

int logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A warning of what a busy battle reaches now and then (a pool, ring or cap
// that is full for a moment): it goes through the warning channel, but the
// warning handler only writes it to the game's log (isLogOnlyReport), so
// normal play never stops on it.
void logNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logNetwork(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logUserInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives, what is reported comes of what another machine sent (a
// peer's or a server's Lua text, message or file), not of this machine's own
// data: the game's warning handler makes such a warning a line of the network
// log instead of a message box, so nothing a sender does can stop the game.
// Scopes nest, per thread; an inactive one changes nothing.
class CNetworkReportScope {
public:
    explicit CNetworkReportScope(bool active = true);
    ~CNetworkReportScope();
    CNetworkReportScope(const CNetworkReportScope&) = delete;
    CNetworkReportScope& operator=(const CNetworkReportScope&) = delete;

    static bool isActive();

private:
    const bool active;
};

// Whether the warning being handed to the handler came through logNotice.
bool isLogOnlyReport();
// Whether the line being handed to the handler is only the count of a text
// passed on before, given once its second is over; a handler that shows
// warnings adds it to what it showed of that text, never shows it alone.
bool isRepeatCount();
// Hands on now the counts of the warnings whose second is over, which would
// otherwise wait for the channel's next report: a handler whose box stays
// open while the program goes on calls it now and then, so the box is kept
// up to date.
void releaseWarningRepeats();
// Hands on now the counts of every warning held back, whatever is left of
// its second: a handler that gathers warnings for a while has them all.
void flushWarningRepeats();

std::string intToString(int value);
std::string toUpper(const std::string& text);
std::string toLower(const std::string& text);

// A backslash before every '"' and '\'; line feeds stay as they are.
std::string escapeLuaString(const std::string& text);
// The text as a Lua string literal: '"' + escapeLuaString(text) + '"'.
std::string quoteLuaString(const std::string& text);
// A Lua string literal that reads back byte for byte and stays valid inside an
// XML element: quoted as above, with line feed and carriage return written as
// "\n" and "\r" (a raw line break would end the literal, and XML would turn a
// carriage return into a line feed) and the other control bytes and DEL as
// three-digit escapes (XML may not hold them).
std::string luaStringLiteral(const std::string& text);
