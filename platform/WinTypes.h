/*
 * Defines Windows-style types, result codes, message numbers and key codes without needing a
 * Windows header. Results are tested by sign, and coordinates and sizes travel through messages as
 * two 16-bit halves of one parameter.
 */
#pragma once
#include <cstdint>

// The window-system vocabulary that the application framework speaks: results,
// handles, rectangles, window messages and virtual-key codes, with the values
// the stored data (input files, key codes) relies on.

using HRESULT = int32_t;
using LRESULT = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
constexpr HRESULT E_POINTER = int32_t(0x80004003u);
constexpr HRESULT CO_E_NOTINITIALIZED = int32_t(0x800401F0u);
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
// Failure codes have the top bit set, which makes them negative as int32_t. S_FALSE is 1 and
// therefore counts as success, so comparing with S_OK is a stricter test.
inline bool FAILED(HRESULT result) { return result < 0; }
inline bool SUCCEEDED(HRESULT result) { return result >= 0; }

namespace platform {
// Only declared here: other code holds the pointer as a handle and reads the window through
// functions.
struct Window;
}
using HWND = platform::Window*;

// The right and bottom edges lie just outside the rectangle: left 10 and right 110 give a width of
// 100.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

struct POINT {
    int32_t x = 0, y = 0;
};

// A null hwnd marks a message that belongs to no window, as WM_QUIT does.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Undoes MAKELPARAM: 0x01E00280 gives 640 here and 480 from HIWORD. Both results are unsigned, so
// a coordinate that may be negative has to be cast to int16_t after unpacking.
inline uint16_t LOWORD(uintptr_t value) { return uint16_t(value & 0xFFFF); }
inline uint16_t HIWORD(uintptr_t value) { return uint16_t((value >> 16) & 0xFFFF); }
// Going through uint16_t keeps a negative low value from spreading its sign into the high half:
// low -1 and high 2 give 0x0002FFFF.
inline LPARAM MAKELPARAM(int low, int high) { return LPARAM((uint32_t(uint16_t(low))) | (uint32_t(uint16_t(high)) << 16)); }

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// The signed wheel travel sits in the high half of wParam, 120 for each notch.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND commands.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
constexpr LRESULT HTCLIENT = 1;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
// Already contains the WS_SYSMENU bit, so a test for that style also succeeds on an ordinary
// framed window.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;

// Message box flags and results.
constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Virtual-key codes (the codes the input files store).
constexpr int VK_LBUTTON = 0x01;
// Mouse buttons share the code space with the keys, so one key-state table can record both.
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_OEM_5 = 0xDC; // left of 1 on the Spanish layout: the console key
