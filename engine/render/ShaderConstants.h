#pragma once
#include <string>
#include <vector>

#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DDevice9;
}
struct TMatrix;

// One named constant of a shader: its register file, first register and
// number of registers.
struct TShaderConstant {
    enum class RegisterSet { Float, Sampler };

    std::string name;
    RegisterSet registerSet = RegisterSet::Float;
    int registerIndex = 0;
    int registerCount = 1;
};

// The constant table of one shader half: the names that drawing code uses
// ("world_view_proj", "diffuse_texture") with the registers behind them, read
// from the declaration lines of the shader's source (the format is described
// with CShaderManager), and the setters that write a named constant into the
// device's registers of that half.
class CShaderConstants {
public:
    enum class Stage { Vertex, Pixel };

    explicit CShaderConstants(Stage stage) : stage(stage) {}

    // Reads every declaration line of `source`. False, with the reason and the
    // line in `error`, for a malformed declaration, a register outside the
    // stage's files or a name declared twice; the table is then empty.
    bool read(const std::string& source, std::string& error);

    // Null when the shader declares no constant of that name.
    const TShaderConstant* find(const std::string& name) const;
    const std::vector<TShaderConstant>& getConstants() const { return constants; }
    Stage getStage() const { return stage; }

    // Each answers D3DERR_INVALIDCALL, writing nothing, when the name is not a
    // float constant of this table. A matrix goes in transposed, as the
    // shaders take it, into as many registers as the constant has (up to 4);
    // a float goes in as (value, 0, 0, 0).
    HRESULT setVector(platform::Direct3DDevice9* device, const std::string& name, const float values[4]) const;
    HRESULT setMatrix(platform::Direct3DDevice9* device, const std::string& name, const TMatrix& matrix) const;
    HRESULT setFloat(platform::Direct3DDevice9* device, const std::string& name, float value) const;

private:
    bool readDeclaration(const std::string& line, std::string& error);
    HRESULT setRegisters(platform::Direct3DDevice9* device, const std::string& name, const float* values, int registers) const;

    Stage stage;
    std::vector<TShaderConstant> constants;
};
