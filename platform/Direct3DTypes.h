/*
 * Gives names and fixed numbers to the values passed across the graphics layer, and defines the
 * plain structs that carry them. It holds no state; the few functions are constexpr packers that
 * build colours, format codes and shader versions from small parts. Flag constants are meant to be
 * OR-ed within their own group, and the structs then carry the result in DWORD fields such as
 * Usage or Flags. Most structs start from defined defaults, so a caller sets just the fields that
 * differ. The states header is included last, when the types above are already declared.
 */
#pragma once
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

// The vocabulary of our Direct3D-shaped device layer: formats, device types,
// capabilities, presentation parameters, resource descriptions and result
// codes, with the numeric values the engine's tables and stored files use.
// Render, texture-stage and sampler states are in Direct3DStates.h, vertex
// formats in Direct3DVertexFormat.h.

using D3DCOLOR = uint32_t; // A8R8G8B8
using BYTE = uint8_t;
using WORD = uint16_t;
using INT = int32_t;
using UINT64 = uint64_t;

// Packs four channels with alpha in the top byte: (255, 16, 32, 48) gives 0xFF102030. Channels are
// masked, not clamped, so 256 becomes 0 and a caller with out-of-range values must clamp first.
constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return D3DCOLOR(((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu));
}

// Puts the first character in the lowest byte, so the code reads in order in little-endian memory:
// 'D','X','T','1' gives 0x31545844. The uint8_t casts keep a negative char from spreading sign
// bits over the other characters.
constexpr uint32_t MAKEFOURCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}

// The underlying type is fixed at 32 bits because the DXT codes need all four bytes. The numbers
// have gaps and the DXT values are huge, so a format can't index a dense array directly.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8 = 28,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

// From 2 upwards the value is the sample count itself; 0 and 1 are modes, not counts.
enum D3DMULTISAMPLE_TYPE : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Where a resource lives. Everything lives in OpenGL here and nothing is lost
// with the device; the pools are kept so that callers release and restore
// what Direct3D would make them release and restore.
enum D3DPOOL : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DQUERYTYPE : uint32_t {
    D3DQUERYTYPE_OCCLUSION = 9,
};

enum D3DBACKBUFFER_TYPE : uint32_t {
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// Bits for the Usage fields of the descriptions below. The same numbers recur in other groups:
// 0x10 is also D3DLOCK_READONLY and D3DCREATE_PUREDEVICE, so a flag means something only together
// with the parameter it is passed in.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

constexpr DWORD D3DLOCK_READONLY = 0x00000010;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x00004000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;

// Beginning and ending a query are separate bits, and the end bit has the same value as the flush
// flag, which belongs to reading the result.
constexpr DWORD D3DISSUE_END = 1u << 0;
constexpr DWORD D3DISSUE_BEGIN = 1u << 1;
constexpr DWORD D3DGETDATA_FLUSH = 1u << 0;

// The codes have the top bit set, so after the cast to int32_t they are negative and count as
// failures by the usual HRESULT sign test. The low 16 bits hold the error number: 0x8876086C
// carries 0x86C, which is 2156.
constexpr HRESULT D3DERR_WASSTILLDRAWING = int32_t(0x8876021Cu);
constexpr HRESULT D3DXERR_INVALIDDATA = int32_t(0x88760B59u);

constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086Cu);

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Each interval except the default has a bit of its own, so a set of them fits in
// D3DCAPS9::PresentationIntervals. The values aren't the interval counts: three is 4 and four is
// 8. The default is 0 and can't be found with a bit test.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x00000002;
constexpr UINT D3DPRESENT_INTERVAL_THREE = 0x00000004;
constexpr UINT D3DPRESENT_INTERVAL_FOUR = 0x00000008;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

// These bits belong to different capability words: the first two to DevCaps, then one each to
// Caps2, TextureCaps and PrimitiveMiscCaps. In Direct3D the POW2 bit announces a restriction on
// texture sizes, not an ability.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPMISCCAPS_NULLREFERENCE = 0x00001000;

constexpr DWORD D3DSWAPEFFECT_DISCARD = 1;
constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x00000002;

// Version 3.0 packs to 0xFFFE0300 for vertex shaders. Versions of one kind compare correctly as
// plain numbers while minor stays below 256, but the differing high words make comparing a vertex
// version with a pixel version meaningless.
constexpr DWORD D3DVS_VERSION(int major, int minor) { return 0xFFFE0000u | DWORD(major << 8) | DWORD(minor); }
constexpr DWORD D3DPS_VERSION(int major, int minor) { return 0xFFFF0000u | DWORD(major << 8) | DWORD(minor); }

struct D3DDISPLAYMODE {
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

// The names are std::string objects, so this struct must be copied by assignment, never cleared or
// copied as raw bytes.
struct D3DADAPTER_IDENTIFIER9 {
    std::string Driver;
    std::string Description;
    std::string DeviceName;
};

// The zero defaults describe a device that offers nothing; whoever fills this in must state each
// ability and limit explicitly.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD PresentationIntervals = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD DevCaps = 0;
    DWORD Caps2 = 0;
    DWORD TextureCaps = 0;
    DWORD VertexShaderVersion = 0;
    DWORD PixelShaderVersion = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD MaxStreams = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD NumSimultaneousRTs = 0;
    float MaxPointSize = 0.0f;
};

// The defaults ask for a window without an automatic depth buffer. AutoDepthStencilFormat has a
// meaning only when EnableAutoDepthStencil is true.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    DWORD SwapEffect = 0;
    HWND hDeviceWindow = nullptr;
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    UINT Width = 0;
    UINT Height = 0;
};

struct D3DVIEWPORT9 {
    DWORD X = 0;
    DWORD Y = 0;
    DWORD Width = 0;
    DWORD Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct D3DRECT {
    // These are edges, not a position and a size; by Direct3D's convention the right and bottom
    // edges are excluded, so x1 = 10 and x2 = 30 span 20 pixels.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A locked area: Pitch bytes from one row to the next (for the DXT formats,
// from one row of 4 x 4 blocks to the next).
struct D3DLOCKED_RECT {
    // Step between rows by this value rather than by width times pixel size, since rows may be
    // padded. An unpadded DXT1 row 64 pixels wide is 16 blocks of 8 bytes, or 128.
    INT Pitch = 0;
    void* pBits = nullptr;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format = D3DFMT_VERTEXDATA;
    D3DRESOURCETYPE Type = D3DRTYPE_VERTEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
    DWORD FVF = 0;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format = D3DFMT_INDEX16;
    D3DRESOURCETYPE Type = D3DRTYPE_INDEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    // In bytes, not indices: 600 bytes hold 300 indices of 16 bits or 150 of 32 bits.
    UINT Size = 0;
};

// Row-major, points as row vectors (point x matrix), translation in row 3:
// the layout of the engine's TMatrix.
struct D3DMATRIX {
    // Indexed as m[row][column], which puts the translation in m[3][0] to m[3][2]. There is no
    // default value, so fill it before reading.
    float m[4][4];
};

#include "platform/Direct3DStates.h"
