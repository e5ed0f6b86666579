/*
 * Parses the declaration comments in a shader's source into a table of named registers, then uses
 * that table to upload values to the device by name. read() goes line by line: declarationBody
 * recognises a declaration, and readDeclaration checks its words against the stage's register
 * limits before appending an entry. The setters look the name up on each call and end in
 * setRegisters, so nothing reaches the device until read() has succeeded.
 */
#include "engine/render/ShaderConstants.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "engine/math/Matrix.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"

namespace {

const char kKeyword[] = "constant";

bool isIdentifier(const std::string& text)
{
    // The casts matter: the character tests are undefined for negative values, which a plain char
    // can hold for bytes above 127.
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// A whole unsigned decimal number of at most a few digits; false for anything else.
bool readCount(const std::string& text, int& value)
{
    // Four digits cannot overflow an int, and the leading digit test turns away a minus sign,
    // which from_chars would accept.
    if (text.empty() || text.size() > 4 || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "4x" fails although from_chars reads the 4.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The text after "//" and blanks when the line is a declaration comment.
bool declarationBody(const std::string& line, std::string& body)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 2, "//") != 0)
        return false;
    const size_t word = line.find_first_not_of(" \t", start + 2);
    const size_t length = sizeof(kKeyword) - 1;
    if (word == std::string::npos || line.compare(word, length, kKeyword) != 0)
        return false;
    const size_t after = word + length;
    // The keyword must end here, so "// constants" is an ordinary comment. '\r' is allowed because
    // getline leaves it on lines that end in CRLF.
    if (after < line.size() && line[after] != ' ' && line[after] != '\t' && line[after] != '\r')
        return false;
    body = line.substr(after);
    return true;
}

} // namespace

bool CShaderConstants::read(const std::string& source, std::string& error)
{
    constants.clear();
    std::istringstream lines(source);
    std::string line, body;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Ordinary lines and accepted declarations both move on; only a rejected declaration falls
        // through to the error.
        if (!declarationBody(line, body) || readDeclaration(body, error))
            continue;
        error = "line " + std::to_string(number) + ": " + error;
        constants.clear();
        return false;
    }
    return true;
}

bool CShaderConstants::readDeclaration(const std::string& body, std::string& error)
{
    std::istringstream words(body);
    std::string name, reg, count, extra;
    words >> name >> reg >> count >> extra;
    TShaderConstant constant;
    constant.name = name;
    // Missing words come out empty, so a bare "// constant" fails here, as does a fourth word
    // after the count.
    if (!isIdentifier(name) || reg.size() < 2 || !extra.empty()) {
        error = "a constant is declared as \"// constant <name> c<register> [<count>]\" or \"// constant <name> s<sampler>\"";
        return false;
    }
    if (find(name)) {
        error = "constant '" + name + "' is declared twice";
        return false;
    }
    const bool sampler = reg[0] == 's';
    constant.registerSet = sampler ? TShaderConstant::RegisterSet::Sampler : TShaderConstant::RegisterSet::Float;
    // A vertex shader gets zero sampler registers, so the range check below turns down any sampler
    // declared there.
    const int files = sampler ? (stage == Stage::Pixel ? int(kTextureStageCount) : 0)
                              : int(stage == Stage::Vertex ? platform::kVertexShaderConstants : platform::kPixelShaderConstants);
    const bool validCount = count.empty() ? true : readCount(count, constant.registerCount) && (!sampler || constant.registerCount == 1);
    // Without a count, registerCount keeps its default of 1. "world_view_proj c0 4" gives index 0
    // and count 4, which fits when 0 + 4 is at most the stage's register total.
    if ((reg[0] != 'c' && !sampler) || !readCount(reg.substr(1), constant.registerIndex) || !validCount || constant.registerCount < 1 ||
        constant.registerIndex + constant.registerCount > files) {
        error = "constant '" + name + "' names registers this shader does not have";
        return false;
    }
    constants.push_back(constant);
    return true;
}

const TShaderConstant* CShaderConstants::find(const std::string& name) const
{
    for (const TShaderConstant& constant : constants)
        if (constant.name == name)
            return &constant;
    return nullptr;
}

HRESULT CShaderConstants::setVector(platform::Direct3DDevice9* device, const std::string& name, const float values[4]) const
{
    return setRegisters(device, name, values, 1);
}

HRESULT CShaderConstants::setMatrix(platform::Direct3DDevice9* device, const std::string& name, const TMatrix& matrix) const
{
    const TMatrix transposed = matrix.transposed();
    const TShaderConstant* constant = find(name);
    // The cap of 4 stops the upload at the matrix's last row; a constant of 3 registers takes the
    // first three transposed rows. An unknown name passes 0 and is then rejected by setRegisters.
    return setRegisters(device, name, &transposed.m[0][0], constant ? std::min(constant->registerCount, 4) : 0);
}

HRESULT CShaderConstants::setFloat(platform::Direct3DDevice9* device, const std::string& name, float value) const
{
    const float values[4] = {value, 0.0f, 0.0f, 0.0f};
    return setRegisters(device, name, values, 1);
}

HRESULT CShaderConstants::setRegisters(platform::Direct3DDevice9* device, const std::string& name, const float* values, int registers) const
{
    const TShaderConstant* constant = find(name);
    if (!device || !constant || constant->registerSet != TShaderConstant::RegisterSet::Float)
        return D3DERR_INVALIDCALL;
    // Clamping to the declared size keeps a value from spilling into the registers of a
    // neighbouring constant. The caller's array must hold four floats for each register written.
    const UINT count = UINT(std::min(registers, constant->registerCount));
    if (stage == Stage::Vertex)
        return device->SetVertexShaderConstantF(UINT(constant->registerIndex), values, count);
    return device->SetPixelShaderConstantF(UINT(constant->registerIndex), values, count);
}
