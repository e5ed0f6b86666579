#include "game/script/NetCodeReader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool isNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Lua's reserved words: none of them may name a function, a local or a field
// outside the few forms of the language.
const std::string_view kKeywords[] = {"and",   "break", "do",  "else", "elseif", "end",    "false", "for",
                                      "function", "goto", "if", "in",  "local",  "nil",    "not",   "or",
                                      "repeat", "return", "then", "true", "until", "while"};

bool isKeyword(std::string_view name)
{
    for (std::string_view keyword : kKeywords)
        if (name == keyword)
            return true;
    return false;
}

bool isName(std::string_view name)
{
    return !name.empty() && !isKeyword(name);
}

// Lua's escapes, after the backslash; null, or the reason the escape is
// refused. The bytes go to the sink when there is one.
const char* escape(std::string_view text, size_t& at, CNetCodeReader::CStringSink* sink)
{
    if (at >= text.size())
        return "an unfinished string";
    const char c = text[at++];
    char byte = 0;
    switch (c) {
    case 'a': byte = '\a'; break;
    case 'b': byte = '\b'; break;
    case 'f': byte = '\f'; break;
    case 'n': byte = '\n'; break;
    case 'r': byte = '\r'; break;
    case 't': byte = '\t'; break;
    case 'v': byte = '\v'; break;
    case '\\':
    case '"':
    case '\'':
        byte = c;
        break;
    case '\n':
    case '\r':
        // A line break, "\r\n" and "\n\r" counting as one.
        if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != c)
            ++at;
        byte = '\n';
        break;
    case 'z':
        while (at < text.size() && isSpace(text[at]))
            ++at;
        return nullptr;
    case 'x': {
        if (at + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 1])))
            return "a malformed escape";
        const char hex[3] = {text[at], text[at + 1], '\0'};
        byte = char(std::strtol(hex, nullptr, 16));
        at += 2;
        break;
    }
    default: {
        if (!isDigit(c))
            return "a malformed escape";
        int code = c - '0';
        for (int digits = 1; digits < 3 && at < text.size() && isDigit(text[at]); ++digits)
            code = code * 10 + (text[at++] - '0');
        if (code > 255)
            return "a malformed escape";
        byte = char(code);
        break;
    }
    }
    if (sink)
        sink->add(&byte, 1);
    return nullptr;
}

// A quoted string from its opening quote at `at`, left after its closing
// one; null, or the reason it is refused. Runs without escapes go to the
// sink whole.
const char* scanString(std::string_view text, size_t& at, CNetCodeReader::CStringSink* sink)
{
    const char quote = text[at++];
    for (;;) {
        size_t run = at;
        while (run < text.size() && text[run] != quote && text[run] != '\\' && text[run] != '\n' &&
               text[run] != '\r')
            ++run;
        if (sink && run > at)
            sink->add(text.data() + at, run - at);
        at = run;
        if (at >= text.size())
            return "an unfinished string";
        const char c = text[at++];
        if (c == quote)
            return nullptr;
        if (c == '\n' || c == '\r')
            return "an unfinished string";
        if (const char* reason = escape(text, at, sink))
            return reason;
    }
}

} // namespace

bool CNetCodeReader::read(const std::string& source, CHandler& target)
{
    text = source;
    at = 0;
    depth = 0;
    handler = &target;
    error.clear();
    const bool read = chunk(false);
    handler = nullptr;
    return read;
}

void CNetCodeReader::decodeString(std::string_view source, CStringSink& sink)
{
    size_t at = 0;
    scanString(source, at, &sink);
}

bool CNetCodeReader::fail(const char* reason)
{
    if (error.empty())
        error = std::string(reason) + " at byte " + std::to_string(at);
    return false;
}

void CNetCodeReader::skipSpace()
{
    while (at < text.size()) {
        const char c = text[at];
        if (isSpace(c)) {
            ++at;
        } else if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
            // A long comment ("--[[") would be read as a line comment and
            // its next lines as code: the writers write none, so it is refused.
            if (at + 2 < text.size() && text[at + 2] == '[')
                return;
            // As Lua's, a line comment ends at either line break.
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
        } else {
            return;
        }
    }
}

bool CNetCodeReader::atEnd()
{
    skipSpace();
    return at >= text.size();
}

bool CNetCodeReader::accept(char c)
{
    skipSpace();
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

bool CNetCodeReader::expect(char c)
{
    if (accept(c))
        return true;
    char reason[] = "'?' expected";
    reason[1] = c;
    return fail(reason);
}

std::string_view CNetCodeReader::peekName()
{
    skipSpace();
    size_t end = at;
    if (end < text.size() && isNameStart(text[end]))
        while (end < text.size() && isNameChar(text[end]))
            ++end;
    return text.substr(at, end - at);
}

std::string_view CNetCodeReader::takeName()
{
    const std::string_view name = peekName();
    at += name.size();
    return name;
}

bool CNetCodeReader::acceptWord(std::string_view word)
{
    if (peekName() != word)
        return false;
    at += word.size();
    return true;
}

bool CNetCodeReader::chunk(bool inBlock)
{
    for (;;) {
        if (accept(';'))
            continue;
        if (atEnd())
            return !inBlock || fail("'end' expected");
        if (inBlock && acceptWord("end"))
            return true;
        if (!statement())
            return false;
    }
}

bool CNetCodeReader::statement()
{
    if (acceptWord("if")) {
        if (!acceptWord("true") || !acceptWord("then"))
            return fail("only 'if true then' is read");
        if (++depth > kMaxDepth)
            return fail("nested too deeply");
        const bool read = chunk(true);
        --depth;
        return read;
    }
    if (acceptWord("local")) {
        const std::string_view name = takeName();
        if (!isName(name) || !expect('='))
            return fail("a local takes a name and a call");
        return handler->beginStatement(LOCAL, name) &&
               callValue(takeName(), "a local takes the result of a call") && handler->endStatement();
    }
    const std::string_view head = takeName();
    if (!isName(head))
        return fail("a statement starts with a name");
    if (head == "assert" && accept('(')) {
        const std::string_view name = takeName();
        double number = 0.0;
        if (!isName(name) || !accept('=') || !expect('=') || !numberValue(number) || !expect(')'))
            return fail("only 'assert( name == number )' is read");
        return handler->assertEqual(name, number);
    }
    if (accept('='))
        return handler->beginStatement(ASSIGN, head) && value() && handler->endStatement();
    return handler->beginStatement(CALL, std::string_view()) && callValue(head, "a statement is a call") &&
           handler->endStatement();
}

bool CNetCodeReader::callValue(std::string_view head, const char* reason)
{
    bool endsInCall = false;
    if (!chain(head, endsInCall))
        return false;
    return endsInCall || fail(reason);
}

bool CNetCodeReader::chain(std::string_view head, bool& endsInCall)
{
    if (!isName(head))
        return fail("a name expected");
    skipSpace();
    endsInCall = at < text.size() && text[at] == '(';
    if (!handler->beginChain(head, endsInCall) || (endsInCall && !arguments()))
        return false;
    while (accept(':')) {
        const std::string_view name = takeName();
        if (!isName(name))
            return fail("a method name expected");
        if (!handler->method(name) || !arguments())
            return false;
        endsInCall = true;
    }
    return handler->endChain();
}

bool CNetCodeReader::arguments()
{
    if (!expect('('))
        return false;
    if (++depth > kMaxDepth)
        return fail("nested too deeply");
    if (!handler->beginArguments())
        return false;
    // A trailing comma may close the list, as the writers leave it.
    bool closed = accept(')');
    while (!closed) {
        if (!handler->argument() || !value())
            return false;
        if (!accept(','))
            break;
        closed = accept(')');
    }
    if (!closed && !expect(')'))
        return false;
    --depth;
    return handler->endArguments();
}

bool CNetCodeReader::value()
{
    skipSpace();
    if (at >= text.size())
        return fail("a value expected");
    const char c = text[at];
    if (c == '"' || c == '\'')
        return stringValue();
    if (c == '{')
        return table();
    if (c == '-' || c == '.' || c == '(' || isDigit(c)) {
        double number = 0.0;
        return numberValue(number) && handler->number(number);
    }
    const std::string_view name = takeName();
    if (name == "nil")
        return handler->nil();
    if (name == "true" || name == "false")
        return handler->boolean(name == "true");
    if (!isName(name))
        return fail("a value expected");
    if (accept('.')) {
        const std::string_view field = takeName();
        if (!isName(field))
            return fail("a constant's name expected");
        return handler->constant(name, field);
    }
    bool endsInCall = false;
    return chain(name, endsInCall);
}

bool CNetCodeReader::table()
{
    expect('{');
    if (++depth > kMaxDepth)
        return fail("nested too deeply");
    if (!handler->beginTable())
        return false;
    while (!accept('}')) {
        if (!field())
            return false;
        if (!accept(',') && !accept(';')) {
            if (!expect('}'))
                return false;
            break;
        }
    }
    --depth;
    return handler->endTable();
}

bool CNetCodeReader::field()
{
    if (accept('[')) {
        skipSpace();
        if (!handler->beginField(false))
            return false;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            if (!stringValue())
                return false;
        } else {
            double key = 0.0;
            if (!numberValue(key))
                return false;
            if (std::isnan(key))
                return fail("a table key is not a number");
            if (!handler->number(key))
                return false;
        }
        return expect(']') && expect('=') && value() && handler->endField();
    }
    // name = value, or a positional value that is a chain or a constant.
    const size_t start = at;
    const std::string_view name = peekName();
    if (isName(name)) {
        at += name.size();
        skipSpace();
        if (at < text.size() && text[at] == '=' && (at + 1 >= text.size() || text[at + 1] != '=')) {
            ++at;
            return handler->beginField(false) && handler->string(name, false) && value() && handler->endField();
        }
        at = start;
    }
    return handler->beginField(true) && value() && handler->endField();
}

bool CNetCodeReader::numberValue(double& number)
{
    skipSpace();
    if (at < text.size() && text[at] == '(')
        return specialNumber(number);
    const size_t start = at;
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        at += 2;
        while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])))
            ++at;
    } else {
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at < text.size() && text[at] == '.')
            ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            while (at < text.size() && isDigit(text[at]))
                ++at;
        }
    }
    if (at < text.size() && (isNameChar(text[at]) || text[at] == '.'))
        return fail("a malformed number");
    // The text ends in its string's terminator, and what follows the
    // numeral is no part of a number: strtod stops where the scan did, or
    // sooner on a numeral it does not take whole.
    char* end = nullptr;
    number = std::strtod(text.data() + start, &end);
    if (at == start || end != text.data() + at)
        return fail("a malformed number");
    return true;
}

// The dump's texts for not-a-number and the infinities.
bool CNetCodeReader::specialNumber(double& number)
{
    struct TSpecial {
        std::string_view text;
        double number;
    };
    static const TSpecial specials[] = {
        {"(0/0)", std::numeric_limits<double>::quiet_NaN()},
        {"(1/0)", std::numeric_limits<double>::infinity()},
        {"(-1/0)", -std::numeric_limits<double>::infinity()},
    };
    for (const TSpecial& special : specials) {
        if (text.substr(at, special.text.size()) == special.text) {
            at += special.text.size();
            number = special.number;
            return true;
        }
    }
    return fail("only (0/0), (1/0) and (-1/0) are read in parentheses");
}

bool CNetCodeReader::stringValue()
{
    const size_t start = at;
    if (const char* reason = scanString(text, at, nullptr))
        return fail(reason);
    return handler->string(text.substr(start, at - start), true);
}
