#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The Lua text that comes from another machine (a run-Lua message, a "lua_code"
// section of a server's game status, a timed statement either made) is read as
// data: the game's own senders write a small, fixed language of statements, and
// CNetCodeReader turns a text of it into the statements below, which
// CNetCodeRunner carries out through the Lua C API. Nothing of such a text is
// ever compiled, so no function value, loop, operator or global other than a
// listed name can be expressed.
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
// The reader keeps to the text once, left to right (linear in its length), and
// nests calls and tables at most kMaxDepth deep.

struct TNetValue;
struct TNetField;

// name( arguments ), or a method call :name( arguments ).
struct TNetCall {
    std::string name;
    std::vector<TNetValue> arguments;
};

// head[( arguments )]{ :method( arguments ) }. Without arguments the head
// names a local or a global variable.
struct TNetChain {
    std::string head;
    bool headCalled = false;
    std::vector<TNetValue> arguments;
    std::vector<TNetCall> methods;

    bool endsInCall() const { return headCalled || !methods.empty(); }
};

struct TNetValue {
    enum EKind { NIL, BOOLEAN, NUMBER, STRING, TABLE, CHAIN, CONSTANT };
    EKind kind = NIL;
    bool boolean = false;
    double number = 0.0;
    // A string's bytes; a constant's class.
    std::string text;
    // A constant's field.
    std::string field;
    std::vector<TNetField> fields;
    // One chain for CHAIN.
    std::vector<TNetChain> chain;
};

struct TNetField {
    // Without a key the field takes the next position.
    bool positional = true;
    TNetValue key;
    TNetValue value;
};

struct TNetStatement {
    enum EKind { CALL, LOCAL, ASSIGN, ASSERT_EQUAL };
    EKind kind = CALL;
    // The local or global set (LOCAL, ASSIGN) or checked (ASSERT_EQUAL).
    std::string name;
    // CALL, LOCAL: a chain; ASSIGN: any value; ASSERT_EQUAL: a number.
    TNetValue value;
};

class CNetCodeReader {
public:
    // Calls and tables inside one another: the game's deepest (a projectile's
    // path in a launch, the game table of a status) stay well below.
    static constexpr int kMaxDepth = 32;

    // Reads the whole text; false, with the reason in getError(), when any of
    // it is outside the language (then `statements` holds nothing to run).
    bool read(const std::string& text, std::vector<TNetStatement>& statements);
    const std::string& getError() const { return error; }

private:
    bool chunk(std::vector<TNetStatement>& statements, bool inBlock);
    bool statement(std::vector<TNetStatement>& statements);
    bool chain(TNetChain& chain, const std::string& head);
    // A chain that ends in a call, or the reason it is refused.
    bool callValue(TNetValue& value, const std::string& head, const char* reason);
    bool arguments(std::vector<TNetValue>& values);
    bool value(TNetValue& value);
    bool table(TNetValue& value);
    bool field(TNetField& field);
    bool numberValue(TNetValue& value);
    bool specialNumber(TNetValue& value);
    bool stringValue(TNetValue& value);
    bool escape(std::string& out);

    void skipSpace();
    bool atEnd();
    // Takes the character when it is next.
    bool accept(char c);
    bool expect(char c);
    // The next name (keywords included) without taking it; "" when none.
    std::string peekName();
    std::string takeName();
    bool acceptWord(const char* word);
    bool isKeyword(const std::string& name) const;
    bool fail(const std::string& reason);

    std::string_view text;
    size_t at = 0;
    int depth = 0;
    std::string error;
};
