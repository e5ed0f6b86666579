#include "engine/support/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kMessageBufferSize = 1024;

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

} // namespace

void setWarningHandler(WarningHandler handler, int user)
{
    warningSlot = {handler, user};
}

void setNetworkLogHandler(MessageHandler handler, void* user)
{
    networkSlot = {handler, user};
}

void setUserInfoHandler(MessageHandler handler, void* user)
{
    userInfoSlot = {handler, user};
}

int logWarning(const char* format, ...)
{
    if (!warningSlot.handler)
        return 0;
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    return warningSlot.handler(buffer, warningSlot.user);
}

void logNetwork(const char* format, ...)
{
    if (!networkSlot.handler)
        return;
    va_list args;
    va_start(args, format);
    dispatch(networkSlot, format, args);
    va_end(args);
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
