#pragma once
#include <functional>
#include <string>
#include <utility>

#include "engine/support/XMLParser.h"

// Reads the Lua-only parts of documents that rebuild state as code: the text
// of every "lua_code" element is collected (expat may deliver it in several
// runs) and handed whole to the runner when the element ends. Every other
// element is ignored, so the code runs in document order.
class CLuaCodeParser : public CXMLParser {
public:
    using TRunner = std::function<void(const std::string& code)>;

    explicit CLuaCodeParser(TRunner runner) : runner(std::move(runner)) {}

    void startElement(const std::string& name, const CXMLAttributes&) override
    {
        if (name != kCodeElement)
            return;
        collecting = true;
        code.clear();
    }
    void characterData(const std::string& text) override
    {
        if (collecting)
            code += text;
    }
    void endElement(const std::string& name) override
    {
        if (name != kCodeElement || !collecting)
            return;
        collecting = false;
        std::string finished;
        finished.swap(code);
        if (runner)
            runner(finished);
    }

private:
    static constexpr const char* kCodeElement = "lua_code";

    TRunner runner;
    std::string code;
    bool collecting = false;
};
