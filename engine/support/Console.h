#pragma once
#include <set>
#include <string>
#include <vector>

// The one-line command prompt drawn over the game. The window procedure feeds
// it key presses and typed characters; when a line is entered the owner runs
// getLastCommand as a script. The tab key completes the word being typed from
// a set of known words (script function names, variable names), cycling
// through the matches on repeated presses.
class CConsole {
public:
    CConsole() = default;
    virtual ~CConsole() = default;

    bool isOpen() const { return open; }
    // Words are kept lower-cased, each once.
    void addWord(const std::string& word);

    // The console key (VK_OEM_5) opens and closes the console with an empty
    // line; while open, Up and Down recall entered lines and Tab completes.
    void keyDown(int virtualKey);
    // Takes one character (0-255) while open; true when it entered the line.
    bool charInput(int character);

    // The line entered last; empty before any.
    std::string getLastCommand() const;
    const std::string& getInputLine() const { return inputLine; }
    // "> " + the input line + "_"
    std::string getPromptText() const;
    // What the entered line left to show under the prompt (its error, or
    // what it printed); the owner sets it after running the line.
    void setResultText(const std::string& text) { resultText = text; }
    const std::string& getResultText() const { return resultText; }

    // The n-th word (cycling) of those that begin with the prefix, in sorted
    // order; the prefix itself when no word begins with it.
    std::string complete(const std::string& prefix, int n) const;
    // Tab on a given line with the completion count n, as the editor's
    // command box asks: the line becomes the input line, its last word is
    // completed by the n-th candidate (the word being the prefix when n is
    // 0, the prefix of count 0 kept for the counts after it), and the new
    // input line is returned.
    std::string completeLine(const std::string& line, int n);

private:
    void recallOlder();
    void recallNewer();
    void completeWord();
    void replaceLine(const std::string& text);
    bool enterLine();

    std::string inputLine;
    std::string resultText;
    std::string completionPrefix;
    std::vector<std::string> history; // newest first
    int historyIndex = 0;
    int completionCount = 0;
    bool open = false;
    std::set<std::string> words;
};
