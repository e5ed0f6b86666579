// string.find, string.match, string.gmatch and string.gsub with Lua's own
// pattern rules, over a matcher that counts its steps. The library's matcher
// runs no Lua instruction, so the count hook of the time limit never fires
// inside it and a backtracking pattern such as ('a*'):rep(24) .. 'b' would
// hold the game for hours; this one checks the limit as it goes.
//
// Errors leave through lua_error (a longjmp): nothing here owns a C++ object
// with a destructor while the matcher runs.
#include "game/script/Scripter.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

constexpr char kEscape = '%';
// These characters decide whether find may skip the matcher. A closing ')' or ']' is not among
// them, so find takes a pattern such as "a]" as plain text.
constexpr const char kSpecials[] = "^$*+?.([%-";
// Recursion depth of one match and captures of one pattern, as the library
// bounds them.
constexpr int kMaxMatchDepth = 200;
constexpr int kMaxCaptures = 32;
// Both markers are negative and stored in place of a length, so they cannot be confused with a
// real capture, whose length is zero or more.
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Steps between two looks at the clock: rare enough to cost nothing, often
// enough to stop within a millisecond.
constexpr unsigned kStepsPerTimeCheck = 1u << 12;

// One run of the matcher over one subject. The pointers borrow the bytes of Lua strings, so those
// strings must stay on the stack or in upvalues while the state is used. It is plain data, which
// lets a longjmp drop it at no cost.
struct TMatchState {
    lua_State* L;
    const char* sourceStart;
    const char* sourceEnd;
    const char* patternEnd;
    // Counts down: the nested calls of match still allowed.
    int depth;
    // Number of captures opened so far. Entries of the array from this index on hold stale data
    // and must not be read.
    int level;
    unsigned stepsToCheck;
    struct {
        const char* start;
        ptrdiff_t length;
    } captures[kMaxCaptures];
};

void initState(TMatchState& ms, lua_State* L, const char* source, size_t sourceLength, const char* pattern,
               size_t patternLength)
{
    ms.L = L;
    ms.sourceStart = source;
    ms.sourceEnd = source + sourceLength;
    ms.patternEnd = pattern + patternLength;
    // Set once per state and left alone by restartState, so that many short attempts at successive
    // start positions add up to a clock check. Reset per attempt, a long subject with cheap
    // failures might not reach one.
    ms.stepsToCheck = kStepsPerTimeCheck;
}

// Must run before each attempt at a new start position: match expects no captures and the full
// depth.
void restartState(TMatchState& ms)
{
    ms.level = 0;
    ms.depth = kMaxMatchDepth;
}

// Charges work to the budget. With single steps the 4096th one makes the check; a larger charge
// that uses up what is left makes it at once, and the excess is not carried over.
void countSteps(TMatchState& ms, unsigned steps)
{
    if (ms.stepsToCheck > steps) {
        ms.stepsToCheck -= steps;
        return;
    }
    ms.stepsToCheck = kStepsPerTimeCheck;
    CScripter::enforceTimeLimit(ms.L);
}

int checkCapture(TMatchState& ms, int index)
{
    // `index` arrives as the digit character, so '1' becomes slot 0. The digit '0' becomes -1 and
    // is refused, as is a capture that is still open, whose length is not known yet.
    index -= '1';
    if (index < 0 || index >= ms.level || ms.captures[index].length == kCaptureUnfinished)
        return luaL_error(ms.L, "invalid capture index %%%d", index + 1);
    return index;
}

int captureToClose(TMatchState& ms)
{
    // Searches from the newest capture down, so that a ')' closes the innermost open one. Position
    // captures carry another marker and are passed over.
    for (int level = ms.level - 1; level >= 0; --level)
        if (ms.captures[level].length == kCaptureUnfinished)
            return level;
    return luaL_error(ms.L, "invalid pattern capture");
}

// Returns the place just after one single-character item, where a repetition suffix may stand: for
// "[a-z]+" that is the '+'. It may equal patternEnd; reading there is fine, as Lua ends its
// strings with a zero byte.
const char* classEnd(TMatchState& ms, const char* p)
{
    switch (*p++) {
    case kEscape:
        if (p == ms.patternEnd)
            luaL_error(ms.L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            ++p;
        // The body runs before the first test for ']', so a ']' directly after '[' or '[^' belongs
        // to the set: "[]]" is a set holding just ']'.
        do {
            if (p == ms.patternEnd)
                luaL_error(ms.L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms.patternEnd)
                ++p;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// `c` must be a byte value from 0 to 255, as the ctype functions require. An upper-case class
// letter turns the answer round: %D accepts what %d refuses.
bool matchClass(int c, int classLetter)
{
    bool matches;
    switch (std::tolower(classLetter)) {
    case 'a': matches = std::isalpha(c); break;
    case 'c': matches = std::iscntrl(c); break;
    case 'd': matches = std::isdigit(c); break;
    case 'g': matches = std::isgraph(c); break;
    case 'l': matches = std::islower(c); break;
    case 'p': matches = std::ispunct(c); break;
    case 's': matches = std::isspace(c); break;
    case 'u': matches = std::isupper(c); break;
    case 'w': matches = std::isalnum(c); break;
    case 'x': matches = std::isxdigit(c); break;
    case 'z': matches = c == 0; break;
    // Not a class letter, so the escaped character stands for itself, as in "%.". Returning here
    // keeps the negation below from touching upper-case letters that name no class.
    default: return classLetter == c;
    }
    return std::isupper(classLetter) ? !matches : matches;
}

// `p` at the '[' of a set whose ']' is at `setEnd`.
bool matchBracketClass(int c, const char* p, const char* setEnd)
{
    bool wanted = true;
    if (*(p + 1) == '^') {
        wanted = false;
        ++p;
    }
    while (++p < setEnd) {
        // Escapes are looked at before ranges, so in "[%a-z]" the '-' is a plain member and no
        // range begins at the class.
        if (*p == kEscape) {
            ++p;
            if (matchClass(c, static_cast<unsigned char>(*p)))
                return wanted;
        } else if (*(p + 1) == '-' && p + 2 < setEnd) {
            // A range needs an end before the ']'. In "[a-]" the place after '-' is `setEnd`, so
            // 'a' and '-' are both plain members.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return wanted;
        } else if (static_cast<unsigned char>(*p) == c) {
            return wanted;
        }
    }
    return !wanted;
}

// Tests one subject byte against one item without its suffix. The end of the subject is judged by
// pointer, not by a zero byte, since Lua strings may contain zeros.
bool singleMatch(const TMatchState& ms, const char* s, const char* p, const char* classEnding)
{
    if (s >= ms.sourceEnd)
        return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.': return true;
    case kEscape: return matchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return matchBracketClass(c, p, classEnding - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* match(TMatchState& ms, const char* s, const char* p);

// Here `p` is at the two delimiters after "%b". On "(a(b)c)" with "%b()" the depth goes 1, 2, 1, 0
// and the result lies after the last ')'.
const char* matchBalance(TMatchState& ms, const char* s, const char* p)
{
    if (p >= ms.patternEnd - 1)
        luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms.sourceEnd || *s != *p)
        return nullptr;
    const char open = *p;
    const char close = *(p + 1);
    const char* start = s;
    int depth = 1;
    while (++s < ms.sourceEnd) {
        // The closing delimiter is tested first, so that with two equal delimiters, as in "%b''",
        // the second one ends the match instead of nesting deeper.
        if (*s == close) {
            if (--depth == 0) {
                countSteps(ms, unsigned(s - start));
                return s + 1;
            }
        } else if (*s == open) {
            ++depth;
        }
    }
    countSteps(ms, unsigned(s - start));
    return nullptr;
}

// Greedy repetition: takes as many bytes as fit, then gives them back one at a time until the rest
// of the pattern matches. For "a*ab" on "aaab" it takes 3, fails on the rest, gives one back and
// succeeds.
const char* maxExpand(TMatchState& ms, const char* s, const char* p, const char* classEnding)
{
    ptrdiff_t count = 0;
    while (singleMatch(ms, s + count, p, classEnding))
        ++count;
    // The scan above makes no call of match, so its length is charged here. The attempts below
    // charge themselves.
    countSteps(ms, unsigned(count));
    for (; count >= 0; --count)
        if (const char* result = match(ms, s + count, classEnding + 1))
            return result;
    return nullptr;
}

// Lazy repetition: tries the rest of the pattern first and takes one more byte only when that
// fails. In "<.->" on "<a><b>" it stops at the first '>', giving "<a>".
const char* minExpand(TMatchState& ms, const char* s, const char* p, const char* classEnding)
{
    for (;;) {
        if (const char* result = match(ms, s, classEnding + 1))
            return result;
        if (!singleMatch(ms, s, p, classEnding))
            return nullptr;
        ++s;
    }
}

// Opens a capture and matches the whole rest of the pattern from inside this call. That way a
// failure comes back here and the capture can be taken away again before the caller tries another
// path.
const char* startCapture(TMatchState& ms, const char* s, const char* p, ptrdiff_t what)
{
    const int level = ms.level;
    if (level >= kMaxCaptures)
        luaL_error(ms.L, "too many captures");
    ms.captures[level].start = s;
    ms.captures[level].length = what;
    ms.level = level + 1;
    const char* result = match(ms, s, p);
    if (!result)
        --ms.level;
    return result;
}

const char* endCapture(TMatchState& ms, const char* s, const char* p)
{
    const int level = captureToClose(ms);
    ms.captures[level].length = s - ms.captures[level].start;
    const char* result = match(ms, s, p);
    // Reopens the capture on failure, so that an earlier repetition can backtrack and the ')' can
    // close it at another place.
    if (!result)
        ms.captures[level].length = kCaptureUnfinished;
    return result;
}

// Matches the text of an earlier capture again: "(a+)-%1" accepts "aa-aa". A position capture does
// not match here, since its negative marker becomes a huge unsigned length.
const char* matchCapture(TMatchState& ms, const char* s, int index)
{
    index = checkCapture(ms, index);
    const size_t length = size_t(ms.captures[index].length);
    if (size_t(ms.sourceEnd - s) >= length && std::memcmp(ms.captures[index].start, s, length) == 0)
        return s + length;
    return nullptr;
}

// The frontier %f[set] at `p` (on the '['); the pattern after it, or null.
const char* matchFrontier(TMatchState& ms, const char* s, const char* p)
{
    if (*p != '[')
        luaL_error(ms.L, "missing '[' after '%%f' in pattern");
    const char* setEnd = classEnd(ms, p);
    const char previous = s == ms.sourceStart ? '\0' : *(s - 1);
    // At the end of the subject the terminating zero stands for the next byte.
    const char next = s < ms.sourceEnd ? *s : '\0';
    if (!matchBracketClass(static_cast<unsigned char>(previous), p, setEnd - 1) &&
        matchBracketClass(static_cast<unsigned char>(next), p, setEnd - 1))
        return setEnd;
    return nullptr;
}

// One pattern item with its repetition suffix; sets `p` and answers true
// when the match goes on with the rest of the pattern at `s`.
bool matchItem(TMatchState& ms, const char*& s, const char*& p)
{
    const char* ending = classEnd(ms, p);
    if (!singleMatch(ms, s, p, ending)) {
        // The item does not fit here, but these three suffixes accept zero repetitions, so the
        // match goes on behind the suffix with `s` unmoved.
        if (*ending == '*' || *ending == '?' || *ending == '-') {
            p = ending + 1;
            return true;
        }
        s = nullptr;
        return false;
    }
    // One byte is known to fit. '+' therefore starts expanding after it, while '*' starts at `s`
    // because it may give back even that byte.
    switch (*ending) {
    case '?':
        // Taking the byte is tried first, in a nested call. If the rest then fails, the item is
        // skipped by continuing the caller's loop.
        if (const char* result = match(ms, s + 1, ending + 1)) {
            s = result;
            return false;
        }
        p = ending + 1;
        return true;
    case '+': s = maxExpand(ms, s + 1, p, ending); return false;
    case '*': s = maxExpand(ms, s, p, ending); return false;
    case '-': s = minExpand(ms, s, p, ending); return false;
    default:
        ++s;
        p = ending;
        return true;
    }
}

// Matches the pattern from `p` on at `s`, and returns the end of the match or null. Items that
// leave no choice are handled in the loop; captures and repetitions recurse. A long run of plain
// characters thus costs one level of depth, while each '(' and ')' costs another.
const char* match(TMatchState& ms, const char* s, const char* p)
{
    if (ms.depth-- == 0)
        luaL_error(ms.L, "pattern too complex");
    // Each retry of a backtracking pattern passes through here, which is what makes its total work
    // countable.
    countSteps(ms, 1);
    bool more = true;
    while (more && p != ms.patternEnd) {
        more = false;
        switch (*p) {
        case '(':
            s = *(p + 1) == ')' ? startCapture(ms, s, p + 2, kCapturePosition)
                                : startCapture(ms, s, p + 1, kCaptureUnfinished);
            break;
        case ')': s = endCapture(ms, s, p + 1); break;
        case '$':
            // '$' is an anchor just at the very end of the pattern; elsewhere it is an ordinary
            // character.
            if (p + 1 == ms.patternEnd) {
                s = s == ms.sourceEnd ? s : nullptr;
                break;
            }
            more = matchItem(ms, s, p);
            break;
        case kEscape:
            switch (*(p + 1)) {
            case 'b':
                s = matchBalance(ms, s, p + 2);
                if (s) {
                    // Passes the '%', the 'b' and the two delimiters.
                    p += 4;
                    more = true;
                }
                break;
            case 'f':
                // The frontier consumes nothing: `p` moves behind the set and `s` stays.
                p = matchFrontier(ms, s, p + 2);
                more = p != nullptr;
                if (!more)
                    s = nullptr;
                break;
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                s = matchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                if (s) {
                    p += 2;
                    more = true;
                }
                break;
            default: more = matchItem(ms, s, p); break;
            }
            break;
        default: more = matchItem(ms, s, p); break;
        }
    }
    ++ms.depth;
    return s;
}

// `s` and `e` bound the whole match. It stands in for capture 0 when the pattern has none, so "%1"
// in a replacement then means the whole match.
void pushOneCapture(TMatchState& ms, int index, const char* s, const char* e)
{
    if (index >= ms.level) {
        if (index != 0)
            luaL_error(ms.L, "invalid capture index");
        lua_pushlstring(ms.L, s, size_t(e - s));
        return;
    }
    // An open capture can get this far, because a pattern such as "(a" runs out without a ')' and
    // still matches.
    const ptrdiff_t length = ms.captures[index].length;
    if (length == kCaptureUnfinished)
        luaL_error(ms.L, "unfinished capture");
    if (length == kCapturePosition)
        lua_pushinteger(ms.L, ms.captures[index].start - ms.sourceStart + 1);
    else
        lua_pushlstring(ms.L, ms.captures[index].start, size_t(length));
}

// The captures, or the whole match (s to e) when the pattern has none and
// `s` is given.
int pushCaptures(TMatchState& ms, const char* s, const char* e)
{
    const int count = ms.level == 0 && s ? 1 : ms.level;
    luaL_checkstack(ms.L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        pushOneCapture(ms, i, s, e);
    return count;
}

bool hasNoSpecials(const char* pattern, size_t length)
{
    // strpbrk stops at a zero byte, so the pattern is searched piece by piece. For "a\0b" the
    // pieces begin at 0 and 2, and the next start, 4, lies past the length and ends the loop.
    size_t upTo = 0;
    do {
        if (std::strpbrk(pattern + upTo, kSpecials))
            return false;
        upTo += std::strlen(pattern + upTo) + 1;
    } while (upTo <= length);
    return true;
}

size_t relativePosition(lua_Integer position, size_t length)
{
    if (position >= 0)
        return size_t(position);
    // Negative positions count from the end: with length 5, -1 gives 5, and -7 gives 0, which the
    // caller raises to 1. The negation is unsigned because the smallest integer has no positive
    // counterpart.
    if (0u - size_t(position) > length)
        return 0;
    return length - (0u - size_t(position)) + 1;
}

int findOrMatch(lua_State* L, bool find)
{
    size_t sourceLength = 0;
    size_t patternLength = 0;
    const char* source = luaL_checklstring(L, 1, &sourceLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    size_t start = relativePosition(luaL_optinteger(L, 3, 1), sourceLength);
    if (start < 1)
        start = 1;
    else if (start > sourceLength + 1) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || hasNoSpecials(pattern, patternLength))) {
        // Positions are 1-based with an inclusive end: "ll" in "hello" gives 3 and 4. An empty
        // pattern is found at `start` itself and ends one before it.
        const void* found = patternLength == 0 ? source + start - 1
                                               : memmem(source + start - 1, sourceLength - start + 1, pattern,
                                                        patternLength);
        if (found) {
            const char* at = static_cast<const char*>(found);
            lua_pushinteger(L, at - source + 1);
            lua_pushinteger(L, lua_Integer(at - source + patternLength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    TMatchState ms;
    initState(ms, L, source, sourceLength, pattern, patternLength);
    const char* s = source + start - 1;
    do {
        restartState(ms);
        if (const char* end = match(ms, s, pattern)) {
            if (!find)
                return pushCaptures(ms, s, end);
            // The null arguments keep pushCaptures from adding the whole match when the pattern
            // has no captures; find reports its bounds instead.
            lua_pushinteger(L, s - source + 1);
            lua_pushinteger(L, end - source);
            return pushCaptures(ms, nullptr, nullptr) + 2;
        }
    } while (s++ < ms.sourceEnd && !anchored);
    lua_pushnil(L);
    return 1;
}

int find(lua_State* L)
{
    return findOrMatch(L, true);
}

int matchFirst(lua_State* L)
{
    return findOrMatch(L, false);
}

// The iterator of gmatch: subject, pattern and next start as upvalues.
int nextMatch(lua_State* L)
{
    size_t sourceLength = 0;
    size_t patternLength = 0;
    const char* source = lua_tolstring(L, lua_upvalueindex(1), &sourceLength);
    const char* pattern = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    TMatchState ms;
    initState(ms, L, source, sourceLength, pattern, patternLength);
    // The upvalue is a zero-based offset. The end of the subject is tried too: "x*" on "ab"
    // matches empty at 0, 1 and 2, and offset 3 ends the iteration. A leading '^' gets no special
    // treatment here and matches itself.
    for (const char* s = source + size_t(lua_tointeger(L, lua_upvalueindex(3))); s <= ms.sourceEnd; ++s) {
        restartState(ms);
        if (const char* end = match(ms, s, pattern)) {
            // An empty match moves on by one, or the iteration would stop here.
            lua_pushinteger(L, end - source + (end == s ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            return pushCaptures(ms, s, end);
        }
    }
    return 0;
}

int gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Drops extra arguments, so that the three values on the stack are the upvalues in the order
    // nextMatch reads them. The checks above have turned numbers into strings in place.
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, nextMatch, 3);
    return 1;
}

// The replacement string with %0..%9 and %% filled in.
void addReplacementString(TMatchState& ms, luaL_Buffer& buffer, const char* s, const char* e)
{
    size_t length = 0;
    const char* text = lua_tolstring(ms.L, 3, &length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != kEscape) {
            luaL_addchar(&buffer, text[i]);
            continue;
        }
        ++i;
        // A '%' at the very end reads the terminating zero here and so raises the error below.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (text[i] != kEscape)
                luaL_error(ms.L, "invalid use of '%c' in replacement string", kEscape);
            luaL_addchar(&buffer, text[i]);
        } else if (text[i] == '0') {
            luaL_addlstring(&buffer, s, size_t(e - s));
        } else {
            pushOneCapture(ms, text[i] - '1', s, e);
            // A position capture is a number. Its text is made above it and the number removed,
            // leaving the string on top, where luaL_addvalue takes it.
            luaL_tolstring(ms.L, -1, nullptr);
            lua_remove(ms.L, -2);
            luaL_addvalue(&buffer);
        }
    }
}

// A function gets all captures, a table is indexed with the first one. Each path must leave the
// stack as it found it apart from the value added, since the buffer may keep its own data there.
void addReplacement(TMatchState& ms, luaL_Buffer& buffer, const char* s, const char* e, int replacementType)
{
    lua_State* L = ms.L;
    if (replacementType == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int count = pushCaptures(ms, s, e);
        lua_call(L, count, 1);
    } else if (replacementType == LUA_TTABLE) {
        pushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
    } else {
        addReplacementString(ms, buffer, s, e);
        return;
    }
    // nil or false keeps the matched text; the match still counts as a replacement.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(&buffer);
}

int gsub(lua_State* L)
{
    size_t sourceLength = 0;
    size_t patternLength = 0;
    const char* source = luaL_checklstring(L, 1, &sourceLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const int replacementType = lua_type(L, 3);
    // The default allows an empty match before each byte and one at the end: 4 for "abc".
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, lua_Integer(sourceLength) + 1);
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    TMatchState ms;
    initState(ms, L, source, sourceLength, pattern, patternLength);
    lua_Integer replacements = 0;
    const char* s = source;
    while (replacements < maxReplacements) {
        restartState(ms);
        const char* end = match(ms, s, pattern);
        if (end) {
            ++replacements;
            addReplacement(ms, buffer, s, end, replacementType);
        }
        // After an empty match or none, one byte is copied so that the loop advances. "abc" with
        // "x*" and "-" becomes "-a-b-c-" with 4 replacements.
        if (end && end > s)
            s = end;
        else if (s < ms.sourceEnd)
            luaL_addchar(&buffer, *s++);
        else
            break;
        if (anchored)
            break;
    }
    // Copies what was not visited, because of the replacement limit or the anchor.
    luaL_addlstring(&buffer, s, size_t(ms.sourceEnd - s));
    luaL_pushresult(&buffer);
    lua_pushinteger(L, replacements);
    return 2;
}

} // namespace

void CScripter::replacePatternFunctions()
{
    static const luaL_Reg functions[] = {
        {"find", find}, {"match", matchFirst}, {"gmatch", gmatch}, {"gsub", gsub}, {nullptr, nullptr}};
    // The string library must be open already. Writing into its own table also covers method calls
    // such as s:find(), which look names up there, and leaves its other functions in place.
    lua_getglobal(state, LUA_STRLIBNAME);
    luaL_setfuncs(state, functions, 0);
    lua_pop(state, 1);
}
