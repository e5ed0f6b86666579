#pragma once
#include <cstddef>
#include <string>
#include <utility>

// What the text of one sender may still cost this machine: its bytes, its
// statements, the values they give (each key, table and call among them: what
// reading them builds) and the Lua instructions of the level's functions they
// call.
// A peer's (or the server's) budget is given afresh each second of the game
// clock, so what bounds the cost is the sender, however he cuts his text into
// messages; a server's game status has one budget for all its sections.
class CNetCodeBudget {
public:
    struct TLimits {
        size_t bytes;
        long statements;
        long values;
        long instructions;
    };
    // Per second of game clock for one sender's run-Lua messages and the timed
    // statements they leave: far above what the game's own senders write in a
    // battle (a spell cast or a launch is one to four statements, some tens
    // of values), and a few milliseconds of the level's hooks.
    static constexpr TLimits kPerSecond = {256 * 1024, 2000, 64 * 1000, 5 * 1000 * 1000};
    // One game status, all its sections together: the Ford's, the largest
    // level's, holds some hundred kilobytes of code; the demo's in the middle
    // of its battle, the most values of any, some 3,200 of them. What reading
    // the values builds stays within a few megabytes.
    static constexpr TLimits kPerStatus = {8 * 1024 * 1024, 200 * 1000, 100 * 1000, 50 * 1000 * 1000};

    CNetCodeBudget(int senderId, std::string sender, TLimits limits)
        : senderId(senderId), sender(std::move(sender)), limits(limits), left(limits)
    {
    }

    // Who sends the text: his user id (-1 for the server), and his name in
    // every report about it.
    int getSenderId() const { return senderId; }
    const std::string& getSender() const { return sender; }
    // A budget given per second starts again when the clock enters another second.
    void refill(double gameSeconds);
    // Takes the bytes of a text, or refuses them all.
    bool takeBytes(size_t bytes);
    // Takes one statement, or refuses it.
    bool takeStatement();
    long getValuesLeft() const { return left.values; }
    // Takes the values of a text, or refuses them all.
    bool takeValues(long values);
    long getInstructionsLeft() const { return left.instructions; }
    void spendInstructions(long instructions);

private:
    int senderId;
    std::string sender;
    TLimits limits;
    TLimits left;
    long second = -1;
};
