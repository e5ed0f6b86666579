#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The Lua text that comes from another machine (a run-Lua message, a "lua_code"
// section of a server's game status, a timed statement either made) is read as
// data: the game's own senders write a small, fixed language of statements, and
// CNetCodeReader reads a text of it, telling its handler each statement and
// value in the text's order. CNetCodeChecker checks a whole text that way
// before CNetCodeRunner reads it again and carries each statement out as it
// comes, through the Lua C API. Nothing of such a text is ever compiled, so no
// function value, loop, operator or global other than a listed name can be
// expressed, and nothing is built from it but the Lua values it gives.
//
//   chunk     := { statement | ';' }
//   statement := 'local' Name '=' chain                  -- a call's result kept
//              | Name '=' value                          -- a global the direction sets
//              | 'if' 'true' 'then' chunk 'end'          -- the status writers' wrapping
//              | 'assert' '(' Name '==' number ')'       -- create_side's check of the side
//              | chain                                   -- ending in a call
//   chain     := Name [ args ] { ':' Name args }
//   args      := '(' [ value { ',' value } [ ',' ] ] ')'
//   value     := 'nil' | 'true' | 'false' | number | string | table
//              | chain                                   -- a call, a local, a listed global
//              | Name '.' Name                           -- a bound class's constant
//   number    := [ '-' ] numeral | '(0/0)' | '(1/0)' | '(-1/0)'
//   string    := a quoted string, either quote, with Lua's escapes
//   table     := '{' [ field { (',' | ';') field } [ ',' | ';' ] ] '}'
//   field     := '[' (string | number) ']' '=' value | Name '=' value | value
// Whitespace and "--" line comments are free between tokens.
//
// The reader keeps to the text once, left to right (linear in its length),
// nests calls and tables at most kMaxDepth deep and keeps nothing of the text
// but its position: it may be left at any call of its handler (by a Lua
// error), since its own frames hold nothing to release.
class CNetCodeReader {
public:
    // Calls and tables inside one another: the game's deepest (a projectile's
    // path in a launch, the game table of a status) stay well below.
    static constexpr int kMaxDepth = 32;

    enum EStatement { CALL, LOCAL, ASSIGN };

    // Takes the bytes of a string, piece by piece. A sink is never deleted
    // through this class: its destructor stays trivial, so that a Lua error
    // raised while it takes bytes may leave its frame.
    class CStringSink {
    public:
        virtual void add(const char* bytes, size_t size) = 0;

    protected:
        ~CStringSink() = default;
    };

    // What the reader finds, in the text's order. Each returns false to stop
    // the reading (the handler keeps its own reason).
    class CHandler {
    public:
        virtual ~CHandler() = default;
        // A statement, then its value (CALL, LOCAL: a chain; ASSIGN: any
        // value), then its end. LOCAL and ASSIGN name what they set.
        virtual bool beginStatement(EStatement kind, std::string_view name) = 0;
        virtual bool endStatement() = 0;
        // assert( name == number ), a statement of its own.
        virtual bool assertEqual(std::string_view name, double number) = 0;
        virtual bool nil() = 0;
        virtual bool boolean(bool value) = 0;
        virtual bool number(double value) = 0;
        // A quoted string's text, quotes and escapes included (decodeString
        // gives its bytes), or a field's bare name (quoted false).
        virtual bool string(std::string_view source, bool quoted) = 0;
        virtual bool constant(std::string_view className, std::string_view field) = 0;
        // A table: each field's key (none for a positional one) and value
        // come between beginField and endField.
        virtual bool beginTable() = 0;
        virtual bool beginField(bool positional) = 0;
        virtual bool endField() = 0;
        virtual bool endTable() = 0;
        // A chain: its head, a call's arguments when called, then each method
        // with its arguments. Without a call the head names a variable.
        virtual bool beginChain(std::string_view head, bool called) = 0;
        virtual bool method(std::string_view name) = 0;
        // Arguments: argument() comes before each one's value.
        virtual bool beginArguments() = 0;
        virtual bool argument() = 0;
        virtual bool endArguments() = 0;
        virtual bool endChain() = 0;
    };

    // Reads the whole text into the handler; false, with the reason in
    // getError() ("" when the handler stopped it), when any of it is outside
    // the language or the handler refused it.
    bool read(const std::string& text, CHandler& handler);
    const std::string& getError() const { return error; }

    // The bytes of a string the reader gave as quoted.
    static void decodeString(std::string_view source, CStringSink& sink);

private:
    bool chunk(bool inBlock);
    bool statement();
    bool chain(std::string_view head, bool& endsInCall);
    // A chain that ends in a call, or the reason it is refused.
    bool callValue(std::string_view head, const char* reason);
    bool arguments();
    bool value();
    bool table();
    bool field();
    bool numberValue(double& number);
    bool specialNumber(double& number);
    bool stringValue();

    void skipSpace();
    bool atEnd();
    // Takes the character when it is next.
    bool accept(char c);
    bool expect(char c);
    // The next name (keywords included) without taking it; "" when none.
    std::string_view peekName();
    std::string_view takeName();
    bool acceptWord(std::string_view word);
    bool fail(const char* reason);

    std::string_view text;
    size_t at = 0;
    int depth = 0;
    CHandler* handler = nullptr;
    std::string error;
};
