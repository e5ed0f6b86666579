#include "game/script/NetCodeReader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Lua's reserved words: none of them may name a function, a local or a field
// outside the few forms of the language.
const char* const kKeywords[] = {"and",   "break", "do",  "else", "elseif", "end",    "false", "for",
                                 "function", "goto", "if", "in",  "local",  "nil",    "not",   "or",
                                 "repeat", "return", "then", "true", "until", "while"};

} // namespace

bool CNetCodeReader::read(const std::string& source, std::vector<TNetStatement>& statements)
{
    text = source;
    at = 0;
    depth = 0;
    error.clear();
    statements.clear();
    if (chunk(statements, false))
        return true;
    statements.clear();
    return false;
}

bool CNetCodeReader::fail(const std::string& reason)
{
    if (error.empty())
        error = reason + " at byte " + std::to_string(at);
    return false;
}

void CNetCodeReader::skipSpace()
{
    while (at < text.size()) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
            // A long comment ("--[[") would be read as a line comment and
            // its next lines as code: the writers write none, so it is refused.
            if (at + 2 < text.size() && text[at + 2] == '[')
                return;
            while (at < text.size() && text[at] != '\n')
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
    return accept(c) || fail(std::string("'") + c + "' expected");
}

std::string CNetCodeReader::peekName()
{
    skipSpace();
    size_t end = at;
    if (end < text.size() && isNameStart(text[end]))
        while (end < text.size() && isNameChar(text[end]))
            ++end;
    return std::string(text.substr(at, end - at));
}

std::string CNetCodeReader::takeName()
{
    std::string name = peekName();
    at += name.size();
    return name;
}

bool CNetCodeReader::acceptWord(const char* word)
{
    if (peekName() != word)
        return false;
    at += std::strlen(word);
    return true;
}

bool CNetCodeReader::isKeyword(const std::string& name) const
{
    for (const char* keyword : kKeywords)
        if (name == keyword)
            return true;
    return false;
}

bool CNetCodeReader::chunk(std::vector<TNetStatement>& statements, bool inBlock)
{
    for (;;) {
        if (accept(';'))
            continue;
        if (atEnd())
            return !inBlock || fail("'end' expected");
        if (inBlock && acceptWord("end"))
            return true;
        if (!statement(statements))
            return false;
    }
}

bool CNetCodeReader::statement(std::vector<TNetStatement>& statements)
{
    if (acceptWord("if")) {
        if (!acceptWord("true") || !acceptWord("then"))
            return fail("only 'if true then' is read");
        if (++depth > kMaxDepth)
            return fail("nested too deeply");
        const bool read = chunk(statements, true);
        --depth;
        return read;
    }
    TNetStatement next;
    if (acceptWord("local")) {
        next.kind = TNetStatement::LOCAL;
        next.name = takeName();
        if (next.name.empty() || isKeyword(next.name) || !expect('='))
            return fail("a local takes a name and a call");
        if (!callValue(next.value, takeName(), "a local takes the result of a call"))
            return false;
        statements.push_back(std::move(next));
        return true;
    }
    const std::string head = takeName();
    if (head.empty() || isKeyword(head))
        return fail("a statement starts with a name");
    if (head == "assert" && accept('(')) {
        next.kind = TNetStatement::ASSERT_EQUAL;
        next.name = takeName();
        if (next.name.empty() || isKeyword(next.name) || !accept('=') || !expect('=') ||
            !numberValue(next.value) || !expect(')'))
            return fail("only 'assert( name == number )' is read");
    } else if (accept('=')) {
        next.kind = TNetStatement::ASSIGN;
        next.name = head;
        if (!value(next.value))
            return false;
    } else if (!callValue(next.value, head, "a statement is a call")) {
        return false;
    }
    statements.push_back(std::move(next));
    return true;
}

bool CNetCodeReader::callValue(TNetValue& value, const std::string& head, const char* reason)
{
    value.kind = TNetValue::CHAIN;
    value.chain.resize(1);
    if (!chain(value.chain[0], head))
        return false;
    return value.chain[0].endsInCall() || fail(reason);
}

bool CNetCodeReader::chain(TNetChain& chain, const std::string& head)
{
    if (head.empty() || isKeyword(head))
        return fail("a name expected");
    chain.head = head;
    skipSpace();
    if (at < text.size() && text[at] == '(') {
        chain.headCalled = true;
        if (!arguments(chain.arguments))
            return false;
    }
    while (accept(':')) {
        TNetCall call;
        call.name = takeName();
        if (call.name.empty() || isKeyword(call.name))
            return fail("a method name expected");
        if (!arguments(call.arguments))
            return false;
        chain.methods.push_back(std::move(call));
    }
    return true;
}

bool CNetCodeReader::arguments(std::vector<TNetValue>& values)
{
    if (!expect('('))
        return false;
    if (++depth > kMaxDepth)
        return fail("nested too deeply");
    if (!accept(')')) {
        do {
            if (accept(')')) {
                --depth;
                return true;
            }
            values.emplace_back();
            if (!value(values.back()))
                return false;
        } while (accept(','));
        if (!expect(')'))
            return false;
    }
    --depth;
    return true;
}

bool CNetCodeReader::value(TNetValue& value)
{
    skipSpace();
    if (at >= text.size())
        return fail("a value expected");
    const char c = text[at];
    if (c == '"' || c == '\'')
        return stringValue(value);
    if (c == '{')
        return table(value);
    if (c == '-' || c == '.' || c == '(' || isDigit(c))
        return numberValue(value);
    const std::string name = takeName();
    if (name == "nil") {
        value.kind = TNetValue::NIL;
        return true;
    }
    if (name == "true" || name == "false") {
        value.kind = TNetValue::BOOLEAN;
        value.boolean = name == "true";
        return true;
    }
    if (name.empty() || isKeyword(name))
        return fail("a value expected");
    if (accept('.')) {
        value.kind = TNetValue::CONSTANT;
        value.text = name;
        value.field = takeName();
        return (!value.field.empty() && !isKeyword(value.field)) || fail("a constant's name expected");
    }
    value.kind = TNetValue::CHAIN;
    value.chain.resize(1);
    return chain(value.chain[0], name);
}

bool CNetCodeReader::table(TNetValue& value)
{
    expect('{');
    if (++depth > kMaxDepth)
        return fail("nested too deeply");
    value.kind = TNetValue::TABLE;
    while (!accept('}')) {
        value.fields.emplace_back();
        if (!field(value.fields.back()))
            return false;
        if (!accept(',') && !accept(';')) {
            if (!expect('}'))
                return false;
            break;
        }
    }
    --depth;
    return true;
}

bool CNetCodeReader::field(TNetField& field)
{
    if (accept('[')) {
        field.positional = false;
        skipSpace();
        const bool isString = at < text.size() && (text[at] == '"' || text[at] == '\'');
        if (!(isString ? stringValue(field.key) : numberValue(field.key)) || !expect(']') || !expect('='))
            return false;
        if (field.key.kind == TNetValue::NUMBER && std::isnan(field.key.number))
            return fail("a table key is not a number");
        return value(field.value);
    }
    // name = value, or a positional value that is a chain or a constant.
    const size_t start = at;
    const std::string name = peekName();
    if (!name.empty() && !isKeyword(name)) {
        at += name.size();
        skipSpace();
        if (at < text.size() && text[at] == '=' && (at + 1 >= text.size() || text[at + 1] != '=')) {
            ++at;
            field.positional = false;
            field.key.kind = TNetValue::STRING;
            field.key.text = name;
            return value(field.value);
        }
        at = start;
    }
    return value(field.value);
}

bool CNetCodeReader::numberValue(TNetValue& value)
{
    skipSpace();
    value.kind = TNetValue::NUMBER;
    if (at < text.size() && text[at] == '(')
        return specialNumber(value);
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
    const std::string numeral(text.substr(start, at - start));
    char* end = nullptr;
    value.number = std::strtod(numeral.c_str(), &end);
    if (numeral.empty() || end != numeral.c_str() + numeral.size())
        return fail("a malformed number");
    return true;
}

// The dump's texts for not-a-number and the infinities.
bool CNetCodeReader::specialNumber(TNetValue& value)
{
    struct TSpecial {
        const char* text;
        double number;
    };
    static const TSpecial specials[] = {
        {"(0/0)", std::numeric_limits<double>::quiet_NaN()},
        {"(1/0)", std::numeric_limits<double>::infinity()},
        {"(-1/0)", -std::numeric_limits<double>::infinity()},
    };
    for (const TSpecial& special : specials) {
        const size_t length = std::strlen(special.text);
        if (text.compare(at, length, special.text) == 0) {
            at += length;
            value.number = special.number;
            return true;
        }
    }
    return fail("only (0/0), (1/0) and (-1/0) are read in parentheses");
}

bool CNetCodeReader::stringValue(TNetValue& value)
{
    value.kind = TNetValue::STRING;
    const char quote = text[at++];
    for (;;) {
        if (at >= text.size())
            return fail("an unfinished string");
        const char c = text[at++];
        if (c == quote)
            return true;
        if (c == '\n' || c == '\r')
            return fail("an unfinished string");
        if (c != '\\')
            value.text += c;
        else if (!escape(value.text))
            return false;
    }
}

// Lua's escapes, after the backslash.
bool CNetCodeReader::escape(std::string& out)
{
    if (at >= text.size())
        return fail("an unfinished string");
    const char c = text[at++];
    switch (c) {
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'v': out += '\v'; return true;
    case '\\':
    case '"':
    case '\'':
        out += c;
        return true;
    case '\n':
    case '\r':
        // A line break, "\r\n" and "\n\r" counting as one.
        if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != c)
            ++at;
        out += '\n';
        return true;
    case 'z':
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return true;
    case 'x': {
        if (at + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 1])))
            return fail("a malformed escape");
        out += char(std::strtol(std::string(text.substr(at, 2)).c_str(), nullptr, 16));
        at += 2;
        return true;
    }
    default:
        break;
    }
    if (!isDigit(c))
        return fail("a malformed escape");
    int code = c - '0';
    for (int digits = 1; digits < 3 && at < text.size() && isDigit(text[at]); ++digits)
        code = code * 10 + (text[at++] - '0');
    if (code > 255)
        return fail("a malformed escape");
    out += char(code);
    return true;
}
