#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "platform/Direct3DTypes.h"

struct TMatrix;
struct TRenderContext;
class CTexture;
class TColor;

// Debug and overlay drawing straight through the device kept by the render
// helpers (RenderHelpers.h), without vertex buffers: text in the debug font,
// 3D lines and shapes under the current transforms, 2D lines in pixels and
// full-screen quads. Colours are A8R8G8B8. Everything runs between the
// device's begin and end of scene; without a device (or, for text, without a
// debug font) nothing is drawn.

// A8R8G8B8 of a colour whose components are taken as 0..1: each is clamped
// and rounded to the nearest byte (0.5 gives 128).
D3DCOLOR roundedColour(const TColor& colour);

// printf-style formatting into `size` bytes (cut to size - 1 characters), with
// '.' decimals whatever the process locale is.
void formatDebugText(char* buffer, std::size_t size, const char* format, va_list args);

// Text with its top-left corner at pixel (x, y), formatted into 512 bytes;
// answers the height in pixels the text takes (0 for an empty text).
int drawText(int x, int y, D3DCOLOR colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// The size in pixels that drawText gives the text; 0 by 0 without a font or
// for an empty text.
RECT measureText(const std::string& text);
// The sixteen elements with three decimals, element (r, c) at
// (x + 60 c, y + 17 r).
void drawMatrix(int x, int y, D3DCOLOR colour, const TMatrix& matrix);
// Text centred on the point's projection through the context's camera;
// nothing when the point lies behind the camera or beyond the far plane.
void drawText3D(const TPoint& point, TRenderContext& context, D3DCOLOR colour, const char* text);
void drawText3Df(const TPoint& point, TRenderContext& context, D3DCOLOR colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// 3D lines and shapes in world coordinates.
// Both ends raised by heightOffset.
void drawLine3D(const TPoint& a, const TPoint& b, D3DCOLOR colour, float heightOffset);
void drawColouredLine(const TPoint& a, const TPoint& b, D3DCOLOR colour);
// x in red, y (twice as long) in green, z (three times) in blue.
void drawAxes(float length);
// Sixteen segments in plane 0 (y-z), 1 (x-z, horizontal) or 2 (x-y).
void drawCircle(const TPoint& centre, float radius, int plane, D3DCOLOR colour);
// A filled box, whichever opposite corners are given; leaves the alpha test
// on (greater than 127).
void drawSolidBox(const TPoint& a, const TPoint& b, D3DCOLOR colour);
// The twelve edges of the box, a's coordinates taken as its first corner.
void drawWireBox(const TPoint& a, const TPoint& b, D3DCOLOR colour);

// A vertex of an obstacle outline as the outline drawing reads it: a vertex
// that detours also shows the segment to its second point.
struct TPathLineVertex {
    TPoint position;
    TPoint secondPoint;
    bool detour = false;
};
// The closed outline as one line strip; detour segments with the colour's
// blue cleared. Fewer than two vertices draw nothing.
void drawPathLines(const std::vector<TPathLineVertex>& vertices, D3DCOLOR colour);

// Screen space, in back-buffer pixels.
void drawLine2D(float x1, float y1, float x2, float y2, D3DCOLOR colour);
void drawRect2D(float left, float right, float top, float bottom, D3DCOLOR colour);
// A white square of side 2 * half around (cx, cy), textured with what stage 0
// holds.
void drawScreenSquare(int cx, int cy, int half);
// The whole back buffer, texture coordinates from (0, 0) at the top left to
// (du + 1/W, dv + 1/H) at the bottom right; stage 0 keeps its texture.
void drawScreenQuad(float du, float dv, D3DCOLOR colour);
// The unit square of the screen-space camera (COrthoCamera), with the texture
// on stage 0 when one is given.
void drawFullScreenQuad(CTexture* texture, D3DCOLOR colour);
