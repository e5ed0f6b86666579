#pragma once
#include <cstdint>

#include "platform/WinTypes.h"

// The DirectSound vocabulary that the sound layer speaks: result codes,
// buffer capabilities, the wave format block and the 3D parameter blocks, with
// DirectSound's values. Vectors in these blocks are in DirectSound's
// left-handed frame (x right, y up, z forward).

constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
// Every source the device mixes is taken.
constexpr HRESULT DSERR_ALLOCATED = int32_t(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = int32_t(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096u);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLFX = 0x00000200;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;

// Volumes in hundredths of a decibel, pans likewise (negative: right
// attenuated), frequencies in Hz.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr DWORD DSSCL_PRIORITY = 2;

// 3D modes and when a 3D setting takes effect.
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

struct D3DVECTOR {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct DS3DBUFFER {
    DWORD dwSize = 64;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle = 360;
    DWORD dwOutsideConeAngle = 360;
    D3DVECTOR vConeOrientation{0.0f, 0.0f, 1.0f};
    int32_t lConeOutsideVolume = 0;
    float flMinDistance = 1.0f;
    float flMaxDistance = 1000000000.0f;
    DWORD dwMode = DS3DMODE_NORMAL;
};

struct DS3DLISTENER {
    DWORD dwSize = 64;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront{0.0f, 0.0f, 1.0f};
    D3DVECTOR vOrientTop{0.0f, 1.0f, 0.0f};
    float flDistanceFactor = 1.0f;
    float flRolloffFactor = 1.0f;
    float flDopplerFactor = 1.0f;
};

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
bool operator==(const GUID& left, const GUID& right);

// 3D algorithms a buffer may ask for. This layer mixes every 3D buffer with
// plain panning, so a buffer asking for HRTF is created with
// DS_NO_VIRTUALIZATION.
constexpr GUID DS3DALG_DEFAULT{};
constexpr GUID DS3DALG_NO_VIRTUALIZATION{0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID DS3DALG_HRTF_FULL{0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID DS3DALG_HRTF_LIGHT{0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

struct DSBUFFERDESC {
    DWORD dwSize = 36;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
    GUID guid3DAlgorithm;
};
