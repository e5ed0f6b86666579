/*
 * Exercises a camera object on its own: the view it derives from an eye and a target, the pixel
 * rectangle it takes from the back buffer, the letterbox bands, the matrices and frustum that
 * applying it produces, and the Lua text describing its state. Aiming calls update the view at
 * once, while projection, combined matrices and visibility are read here after apply has been
 * given a context with a size. Larger sets of hand-worked numbers sit in tables walked by
 * parameterised suites, and small helpers compare Direct3D structures with readable failure
 * messages.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "cameras/test_camera_support.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/MatrixStack.h"
#include "math/MathAssertions.h"

namespace {

// 60 degrees in radians. Half of it has a cotangent of 1.7320508, the vertical scale the
// projection tests expect, and a new camera must report exactly this value.
constexpr float kFov = 1.0471976f;

// Sets the back buffer size and nothing else; a test that needs a matrix stack attaches its own
// afterwards.
TRenderContext contextOf(int width, int height)
{
    TRenderContext context;
    context.backBufferWidth = width;
    context.backBufferHeight = height;
    return context;
}

D3DVIEWPORT9 viewportOf(DWORD x, DWORD y, DWORD width, DWORD height)
{
    D3DVIEWPORT9 viewport;
    viewport.X = x;
    viewport.Y = y;
    viewport.Width = width;
    viewport.Height = height;
    return viewport;
}

::testing::AssertionResult sameViewport(const D3DVIEWPORT9& actual, const D3DVIEWPORT9& expected)
{
    // The depth range is compared with the fixed 0 to 1 instead of with expected, because
    // viewportOf fills in only the rectangle.
    if (actual.X == expected.X && actual.Y == expected.Y && actual.Width == expected.Width &&
        actual.Height == expected.Height && actual.MinZ == 0.0f && actual.MaxZ == 1.0f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "viewport (" << actual.X << ", " << actual.Y << ", " << actual.Width << ", "
                                         << actual.Height << ") is not (" << expected.X << ", " << expected.Y << ", "
                                         << expected.Width << ", " << expected.Height << ")";
}

::testing::AssertionResult sameRect(const D3DRECT& actual, const D3DRECT& expected)
{
    // A D3DRECT holds two corners where a D3DVIEWPORT9 holds a corner and a size, so a viewport at
    // y 200 that is 300 high ends at y2 = 500.
    if (actual.x1 == expected.x1 && actual.y1 == expected.y1 && actual.x2 == expected.x2 && actual.y2 == expected.y2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect (" << actual.x1 << ", " << actual.y1 << ")-(" << actual.x2 << ", "
                                         << actual.y2 << ") is not (" << expected.x1 << ", " << expected.y1 << ")-("
                                         << expected.x2 << ", " << expected.y2 << ")";
}

// Fixes the state that other tests build on, such as the heading along -z that decides the top of
// the screen when a new camera is turned straight down.
TEST(CameraGeometry, NewCameraSitsAtTheOriginLookingDownMinusZ)
{
    CCamera camera;
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(0, 0, 0)));
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(0, 0, -1)));
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(0, 0, -1)));
    EXPECT_TRUE(pointsNear(camera.getRight(), TPoint(1, 0, 0)));
    EXPECT_TRUE(pointsNear(camera.getUp(), TPoint(0, 1, 0)));
    // Yaw is measured from +z towards +x, so looking down -z is half a turn and +x is a quarter
    // turn.
    EXPECT_NEAR(camera.getYaw(), 3.1415927f, 1e-6f);
    EXPECT_EQ(camera.getPitch(), 0.0f);
    EXPECT_EQ(camera.getDistance(), 1.0f);
    EXPECT_EQ(camera.getFov(), kFov);
    EXPECT_EQ(camera.getNearPlane(), 1.0f);
    EXPECT_EQ(camera.getFarPlane(), 10000.0f);
    EXPECT_EQ(camera.getInertia(), 0.0f);
    EXPECT_EQ(camera.getLetterbox(), 0.0f);
    EXPECT_EQ(camera.getCurrentController(), nullptr);
    EXPECT_FALSE(camera.isBlending());
}

// The eye and the point looked at are the input; the remaining members are the values expected
// from them, with angles in radians.
struct TLookAtCase {
    const char* name;
    TPoint eye;
    TPoint at;
    TPoint front;
    TPoint right;
    TPoint up;
    float yaw;
    float pitch;
    float distance;
};

class CameraLookAt : public ::testing::TestWithParam<TLookAtCase> {};

// Each case starts from a new camera, which matters when looking straight down, as the earlier
// heading then settles right and up. The 7 passed as third argument leaves the table's values as
// they are.
TEST_P(CameraLookAt, DerivesVectorsAnglesAndDistance)
{
    const TLookAtCase& c = GetParam();
    CCamera camera;
    camera.lookAt(c.eye, c.at, 7);
    EXPECT_TRUE(pointsNear(camera.getPosition(), c.eye));
    EXPECT_TRUE(pointsNear(camera.getTarget(), c.at)) << "the target is the point given, not one unit ahead";
    EXPECT_TRUE(pointsNear(camera.getFront(), c.front));
    EXPECT_TRUE(pointsNear(camera.getRight(), c.right));
    EXPECT_TRUE(pointsNear(camera.getUp(), c.up));
    EXPECT_NEAR(camera.getYaw(), c.yaw, 1e-5f);
    EXPECT_NEAR(camera.getPitch(), c.pitch, 1e-5f);
    EXPECT_NEAR(camera.getDistance(), c.distance, 1e-4f);
    // The eye is the origin of view space and the target lies straight ahead.
    EXPECT_TRUE(pointsNear(c.eye.transformed(camera.getView()), TPoint(0, 0, 0), 1e-4f));
    // View space looks down its own -z, so a target 11.18034 units away lands at z = -11.18034.
    EXPECT_TRUE(pointsNear(c.at.transformed(camera.getView()), TPoint(0, 0, -c.distance), 1e-4f));
}

// In the first case the way from eye to target is (0, -10, 5) with length sqrt(125) = 11.18034,
// which gives the front (0, -0.894427, 0.447214). Yaw is 0 because the horizontal part points
// along +z, and pitch is asin(-0.894427) = -1.1071487. Right is front crossed with the y axis,
// here (-1, 0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraLookAt,
    ::testing::Values(
        TLookAtCase{"DownOntoTheOrigin", {0, 10, -5}, {0, 0, 0}, {0, -0.894427f, 0.447214f}, {-1, 0, 0},
                    {0, 0.447214f, 0.894427f}, 0.0f, -1.1071487f, 11.18034f},
        TLookAtCase{"AlongMinusZ", {1, 2, 3}, {1, 2, -7}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 3.1415927f, 0.0f, 10.0f},
        TLookAtCase{"AlongPlusX", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.5707964f, 0.0f, 5.0f},
        // Straight down from a new camera: the top of the screen stays where
        // the camera was heading (-z) instead of the view falling apart.
        TLookAtCase{"StraightDown", {0, 10, 0}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, 0.0f, -1.5707964f,
                    10.0f}),
    [](const ::testing::TestParamInfo<TLookAtCase>& info) { return std::string(info.param.name); });

// Points are row vectors, so the first three columns are right, up and the negated front, and the
// last row moves the eye to the origin. For the eye (0, 10, -5) the up part cancels to 0 and the
// depth part is -(8.94427 + 2.23607) = -11.18034.
TEST(CameraGeometry, LookAtBuildsTheRightHandedViewMatrix)
{
    CCamera camera;
    camera.lookAt({0, 10, -5}, {0, 0, 0});
    const TMatrix expected{{{-1, 0, 0, 0},
                            {0, 0.447214f, 0.894427f, 0},
                            {0, 0.894427f, -0.447214f, 0},
                            {0, 0, -11.18034f, 1}}};
    EXPECT_TRUE(matricesNear(camera.getView(), expected, 1e-5f));
}

// With eye and target equal there is no direction to normalise, so the call must warn and leave
// position, view and distance as they were.
TEST(CameraGeometry, LookAtTheEyeItselfIsRefusedAndChangesNothing)
{
    CWarningRecorder warnings;
    CCamera camera;
    // Gives the camera a state unlike a new one, at a distance of 4 - 1 = 3, so that a reset would
    // show as well as a change.
    camera.lookAt({1, 2, 3}, {4, 2, 3});
    const TMatrix before = camera.getView();
    camera.lookAt({5, 5, 5}, {5, 5, 5});
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Camera: cannot look from TPoint(5,5,5) at TPoint(5,5,5)");
    EXPECT_TRUE(matricesNear(camera.getView(), before, 0.0f));
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(1, 2, 3)));
    EXPECT_EQ(camera.getDistance(), 3.0f);
}

// The last row of the view depends on both rotation and eye, so moving the eye has to recompute it
// while the other rows stay.
TEST(CameraGeometry, SetPositionMovesTheEyeAndKeepsTheRotation)
{
    CCamera camera;
    camera.lookAt({0, 10, -5}, {0, 0, 0});
    camera.setPosition({3, 4, 5});
    EXPECT_TRUE(pointsNear(TPoint(3, 4, 5).transformed(camera.getView()), TPoint(0, 0, 0), 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(0, -0.894427f, 0.447214f)));
    EXPECT_NEAR(camera.getView().m[1][1], 0.447214f, 1e-6f);
}

// The rotation is taken from the matrix and the translation is worked out again from the camera's
// own eye. The target then lies one unit ahead: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
TEST(CameraGeometry, SetOrientationTakesTheRotationAndKeepsTheEye)
{
    CCamera camera;
    camera.setPosition({1, 2, 3});
    TMatrix quarterTurn;
    quarterTurn.setRotationY(1.5707964f);
    quarterTurn.m[3][0] = 100.0f; // a translation in the given matrix is not taken
    camera.setOrientation(quarterTurn);
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(1, 2, 3)));
    EXPECT_TRUE(pointsNear(TPoint(1, 2, 3).transformed(camera.getView()), TPoint(0, 0, 0), 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(1, 0, 0)));
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(2, 2, 3)));
    EXPECT_NEAR(camera.getYaw(), 1.5707964f, 1e-6f);
}

// The last row of a rotated view is not simply the negated eye: for the eye (0, 10, -5) looking at
// the origin it is (0, 0, -11.18034). The eye has to be turned back through the rotation, and a
// source turned about two axes shows up a missing or wrong turn.
TEST(CameraGeometry, SetViewMatrixRecoversTheEyeOfARotatedView)
{
    CCamera source;
    source.lookAt({4, 6, -8}, {1, 0, 2});
    CCamera copy;
    copy.setViewMatrix(source.getView());
    EXPECT_TRUE(pointsNear(copy.getPosition(), TPoint(4, 6, -8), 1e-4f));
    EXPECT_TRUE(pointsNear(copy.getFront(), source.getFront()));
    EXPECT_TRUE(pointsNear(copy.getRight(), source.getRight()));
    // Applying keeps the view that was given.
    TRenderContext context = contextOf(800, 600);
    copy.apply(context, false);
    EXPECT_TRUE(matricesNear(copy.getView(), source.getView(), 1e-4f));
}

// The arguments are front, right and up, and they replace the rotation only. The target follows as
// eye plus front, (0, 1, 0) + (1, 0, 0) = (1, 1, 0).
TEST(CameraGeometry, SetVectorsAimsFromTheCurrentEye)
{
    CCamera camera;
    camera.setPosition({0, 1, 0});
    camera.setVectors({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(1, 0, 0)));
    EXPECT_TRUE(pointsNear(camera.getRight(), TPoint(0, 0, 1)));
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(1, 1, 0)));
}

// The rect holds x, y, width and height as fractions of the back buffer; width and height are the
// back buffer in pixels.
struct TViewportCase {
    const char* name;
    float rect[4];
    int width;
    int height;
    D3DVIEWPORT9 expected;
    float aspect;
};

class CameraViewport : public ::testing::TestWithParam<TViewportCase> {};

// updateViewport alone is enough here: it needs the back buffer size and no earlier apply.
TEST_P(CameraViewport, TruncatesFractionsOfTheBackBuffer)
{
    const TViewportCase& c = GetParam();
    CCamera camera;
    camera.setViewportRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    camera.updateViewport(contextOf(c.width, c.height));
    EXPECT_TRUE(sameViewport(camera.getViewport(), c.expected));
    EXPECT_NEAR(camera.getAspect(), c.aspect, 1e-6f);
}

// For Truncated, 0.1 * 1024 = 102.4 gives 102 and 0.3 * 768 = 230.4 gives 230, and the aspect is
// that of the whole pixels, 307 / 230, not of the fractions. A width of 0 keeps the earlier aspect
// even though the height is 600. Fractions outside 0 to 1 are brought back into it: -0.5 becomes 0
// and 2 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraViewport,
    ::testing::Values(TViewportCase{"Whole", {0, 0, 1, 1}, 800, 600, viewportOf(0, 0, 800, 600), 1.3333334f},
                      TViewportCase{"Quarter", {0.25f, 0.5f, 0.5f, 0.5f}, 800, 600, viewportOf(200, 300, 400, 300),
                                    1.3333334f},
                      TViewportCase{"Truncated", {0.1f, 0.1f, 0.3f, 0.3f}, 1024, 768, viewportOf(102, 76, 307, 230),
                                    307.0f / 230.0f},
                      // A minimised window: the aspect of construction stays.
                      TViewportCase{"NoBackBuffer", {0, 0, 1, 1}, 0, 0, viewportOf(0, 0, 0, 0), 1.3f},
                      TViewportCase{"NoWidth", {0.5f, 0, 0, 1}, 800, 600, viewportOf(400, 0, 0, 600), 1.3f},
                      TViewportCase{"FractionsOutOfRange", {-0.5f, 0, 2, 1}, 800, 600, viewportOf(0, 0, 800, 600),
                                    1.3333334f}),
    [](const ::testing::TestParamInfo<TViewportCase>& info) { return std::string(info.param.name); });

// The viewport and the letterbox fraction are the input. Picture is what stays between the bands,
// and the two rectangles are compared only when hasBands is set, so cases without bands leave them
// empty.
struct TLetterboxCase {
    const char* name;
    D3DVIEWPORT9 viewport;
    float letterbox;
    bool hasBands;
    D3DVIEWPORT9 picture;
    D3DRECT top;
    D3DRECT bottom;
    float heightRatio; // tan(fov' / 2) / tan(fov / 2)
};

class CameraLetterbox : public ::testing::TestWithParam<TLetterboxCase> {};

// The layout is a static function of viewport, fraction and field of view, so it can be checked
// without a camera or a context.
TEST_P(CameraLetterbox, LaysOutBandsPictureAndFieldOfView)
{
    const TLetterboxCase& c = GetParam();
    TLetterboxLayout layout = CCamera::layoutLetterbox(c.viewport, c.letterbox, kFov);
    EXPECT_EQ(layout.hasBands, c.hasBands);
    EXPECT_TRUE(sameViewport(layout.picture, c.picture));
    // The visible height grows with the tangent of half the angle, not with the angle, so the
    // ratio of tangents has to equal picture height over viewport height, as in 450 / 600 = 0.75.
    EXPECT_NEAR(std::tan(layout.fov * 0.5f) / std::tan(kFov * 0.5f), c.heightRatio, 1e-5f);
    if (c.hasBands) {
        EXPECT_TRUE(sameRect(layout.bands[0], c.top));
        EXPECT_TRUE(sameRect(layout.bands[1], c.bottom));
    }
}

// The fraction covers both bands together: 0.25 of 600 rows is 150, so 75 above and 75 below. An
// odd height rounds each band down, 150.25 / 2 to 75, and the picture gets the remaining 451 rows.
// At 1.0 or more each band stops at 299 of 600, which leaves 2 rows and a field of view above
// zero. Zero, negative and NaN fractions all mean no bands.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraLetterbox,
    ::testing::Values(
        TLetterboxCase{"Quarter", viewportOf(0, 0, 800, 600), 0.25f, true, viewportOf(0, 75, 800, 450), {0, 0, 800, 75},
                       {0, 525, 800, 600}, 0.75f},
        TLetterboxCase{"None", viewportOf(0, 0, 800, 600), 0.0f, false, viewportOf(0, 0, 800, 600), {}, {}, 1.0f},
        TLetterboxCase{"Negative", viewportOf(0, 0, 800, 600), -0.3f, false, viewportOf(0, 0, 800, 600), {}, {}, 1.0f},
        TLetterboxCase{"NotANumber", viewportOf(0, 0, 800, 600), std::numeric_limits<float>::quiet_NaN(), false,
                       viewportOf(0, 0, 800, 600), {}, {}, 1.0f},
        TLetterboxCase{"OddHeight", viewportOf(0, 0, 800, 601), 0.25f, true, viewportOf(0, 75, 800, 451),
                       {0, 0, 800, 75}, {0, 526, 800, 601}, 451.0f / 601.0f},
        // A viewport lower down the screen: the bands sit inside it.
        TLetterboxCase{"OffsetViewport", viewportOf(100, 200, 400, 300), 0.5f, true, viewportOf(100, 275, 400, 150),
                       {100, 200, 500, 275}, {100, 425, 500, 500}, 0.5f},
        // However wide the bands are asked to be, a row of picture stays.
        TLetterboxCase{"Whole", viewportOf(0, 0, 800, 600), 1.0f, true, viewportOf(0, 299, 800, 2), {0, 0, 800, 299},
                       {0, 301, 800, 600}, 2.0f / 600.0f},
        TLetterboxCase{"BeyondWhole", viewportOf(0, 0, 800, 600), 5.0f, true, viewportOf(0, 299, 800, 2),
                       {0, 0, 800, 299}, {0, 301, 800, 600}, 2.0f / 600.0f}),
    [](const ::testing::TestParamInfo<TLetterboxCase>& info) { return std::string(info.param.name); });

// The vertical scale is 1 / tan(30 degrees) = 1.7320508, and dividing it by the aspect 4 / 3 gives
// 1.2990381. Depth uses far / (near - far) = 10000 / -9999 = -1.0001, which appears twice because
// the near plane is 1.
TEST(CameraApply, PerspectiveProjectionAndCurrentCamera)
{
    TRenderContext context = contextOf(800, 600);
    CCamera camera;
    camera.lookAt({0, 10, -5}, {0, 0, 0});
    camera.apply(context, true);
    EXPECT_EQ(context.camera, &camera);
    EXPECT_NEAR(camera.getAspect(), 1.3333334f, 1e-6f);
    const TMatrix expected{{{1.2990381f, 0, 0, 0},
                            {0, 1.7320508f, 0, 0},
                            {0, 0, -1.0001f, -1},
                            {0, 0, -1.0001f, 0}}};
    EXPECT_TRUE(matricesNear(camera.getProjection(), expected, 1e-5f));
    // The view comes first in the product because points are row vectors. The transposed copies
    // are compared with no tolerance, since transposing only moves values.
    EXPECT_TRUE(matricesNear(camera.getViewProjection(), camera.getView() * camera.getProjection(), 1e-6f));
    EXPECT_TRUE(matricesNear(camera.getViewProjectionTransposed(), camera.getViewProjection().transposed(), 0.0f));
    EXPECT_TRUE(matricesNear(camera.getViewTransposed(), camera.getView().transposed(), 0.0f));
}

TEST(CameraApply, LetterboxShowsTheMiddleOfThePictureUnsqueezed)
{
    TRenderContext context = contextOf(800, 600);
    CCamera camera;
    camera.setLetterbox(0.25f);
    camera.apply(context, false);
    EXPECT_NEAR(camera.getAspect(), 800.0f / 450.0f, 1e-5f);
    EXPECT_EQ(camera.getFov(), kFov) << "the stored field of view is not changed by the letterbox";
    // Vertical scale 1 / (tan(fov / 2) * 0.75); the horizontal scale is the
    // unbanded picture's.
    EXPECT_NEAR(camera.getProjection().m[1][1], 2.3094011f, 1e-5f);
    EXPECT_NEAR(camera.getProjection().m[0][0], 1.2990381f, 1e-5f);
    // The camera goes on reporting the whole viewport, bands included, rather than the picture
    // between them.
    EXPECT_TRUE(sameViewport(camera.getViewport(), viewportOf(0, 0, 800, 600)));
}

// Offsets add up until the next apply, here to 0.25 + 0.25 = 0.5, go into the view only, and are
// then used up. The stored position must not take them in, or the camera would drift.
TEST(CameraApply, ShakeMovesTheEyeForOneApplyOnly)
{
    TRenderContext context = contextOf(800, 600);
    CCamera camera;
    camera.lookAt({0, 0, 10}, {0, 0, 0});
    camera.addShakeOffset({0, 0.25f, 0});
    camera.addShakeOffset({0, 0.25f, 0});
    camera.apply(context, false);
    EXPECT_TRUE(pointsNear(TPoint(0, 0.5f, 10).transformed(camera.getView()), TPoint(0, 0, 0), 1e-5f));
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(0, 0, 10)));
    camera.apply(context, false);
    EXPECT_TRUE(pointsNear(TPoint(0, 0, 10).transformed(camera.getView()), TPoint(0, 0, 0), 1e-5f));
}

// Each question about visibility follows an apply, which brings the frustum into line with the
// latest lookAt. The sphere at z = 20 is 10 units behind the eye, and the one at z = -20000 is
// 20010 ahead, past the far plane at 10000.
TEST(CameraApply, FrustumFollowsTheView)
{
    TRenderContext context = contextOf(800, 600);
    CCamera camera;
    camera.lookAt({0, 0, 10}, {0, 0, 0});
    camera.apply(context, false);
    EXPECT_TRUE(camera.isSphereVisible({0, 0, 0}, 1.0f));
    EXPECT_FALSE(camera.isSphereVisible({0, 0, 20}, 1.0f)) << "behind the eye";
    EXPECT_FALSE(camera.isSphereVisible({0, 0, -20000}, 1.0f)) << "beyond the far plane";
    // Turned half round on the spot, so the two spheres swap their answers.
    camera.lookAt({0, 0, 10}, {0, 0, 20});
    camera.apply(context, false);
    EXPECT_TRUE(camera.isSphereVisible({0, 0, 20}, 1.0f));
    EXPECT_FALSE(camera.isSphereVisible({0, 0, 0}, 1.0f));
}

TEST(CameraApply, BeginAndEndRestoreTheCameraAndTheWorldMatrix)
{
    TRenderContext context = contextOf(800, 600);
    CMatrixStack stack;
    // Marks the world matrix, so that the 2 in its last row shows at the end that this very matrix
    // came back.
    stack.translate(1, 2, 3);
    context.matrixStack = &stack;
    CCamera main;
    // Applying makes this camera the current one even with false as second argument, which is why
    // end has it to return to.
    main.apply(context, false);

    COrthoCamera overlay;
    overlay.begin(context);
    EXPECT_EQ(context.camera, &overlay);
    // begin puts an identity matrix on top of the stack instead of overwriting the caller's, and
    // end takes it off again, so the two calls must be paired.
    EXPECT_EQ(stack.getDepth(), 2);
    EXPECT_TRUE(matricesNear(*stack.getTop(), TMatrix::identity(), 0.0f));
    overlay.end(context);
    EXPECT_EQ(context.camera, &main);
    EXPECT_EQ(stack.getDepth(), 1);
    EXPECT_EQ(stack.getTop()->m[3][1], 2.0f);
}

// With no camera current beforehand, end must clear the pointer; otherwise the context would go on
// pointing at a temporary after its lifetime. The test attaches no matrix stack, so the pair must
// work without one.
TEST(CameraApply, EndWithoutAnEarlierCameraLeavesNoneCurrent)
{
    TRenderContext context = contextOf(640, 480);
    CCamera temporary;
    temporary.begin(context);
    EXPECT_EQ(context.camera, &temporary);
    temporary.end(context);
    EXPECT_EQ(context.camera, nullptr);
}

// The projection maps x to 2x - 1, y to 2y - 1 and z to -z, so visible depths run from 0 to -1.
// The letterbox set here changes neither the viewport nor the matrix.
TEST(OrthoCamera, MapsTheUnitSquareOntoItsViewport)
{
    TRenderContext context = contextOf(800, 600);
    COrthoCamera camera;
    camera.setViewportRect(0.5f, 0.0f, 0.5f, 0.5f);
    camera.setLetterbox(0.5f);
    camera.apply(context, true);
    EXPECT_EQ(context.camera, &camera);
    EXPECT_TRUE(sameViewport(camera.getViewport(), viewportOf(400, 0, 400, 300)));
    EXPECT_TRUE(matricesNear(camera.getView(), TMatrix::identity(), 0.0f));
    const TMatrix expected{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, 0}, {-1, -1, 0, 1}}};
    EXPECT_TRUE(matricesNear(camera.getProjection(), expected, 1e-6f));
    EXPECT_TRUE(matricesNear(camera.getViewProjection(), expected, 1e-6f));
    EXPECT_TRUE(matricesNear(camera.getViewProjectionTransposed(), expected.transposed(), 1e-6f));
    // Bottom left and top right of the square reach the corners of clip space.
    EXPECT_TRUE(pointsNear(TPoint(0, 0, 0).transformed(camera.getViewProjection()), TPoint(-1, -1, 0)));
    EXPECT_TRUE(pointsNear(TPoint(1, 1, 0).transformed(camera.getViewProjection()), TPoint(1, 1, 0)));
    EXPECT_TRUE(camera.isSphereVisible({0.5f, 0.5f, -0.5f}, 0.1f));
    // x = 2 maps to 3, well beyond the right edge at 1, even allowing for the radius of 0.1.
    EXPECT_FALSE(camera.isSphereVisible({2.0f, 0.5f, -0.5f}, 0.1f));
}

// Applying twice shows that the offset is neither used in the first apply nor kept for the second.
TEST(OrthoCamera, ShakeIsDroppedAndTheViewStaysIdentity)
{
    TRenderContext context = contextOf(320, 200);
    COrthoCamera camera;
    camera.addShakeOffset({5, 5, 5});
    camera.apply(context, false);
    EXPECT_TRUE(matricesNear(camera.getView(), TMatrix::identity(), 0.0f));
    camera.apply(context, false);
    EXPECT_TRUE(matricesNear(camera.getView(), TMatrix::identity(), 0.0f));
    EXPECT_TRUE(pointsNear(camera.getFront(), TPoint(0, 0, -1)));
}

// Both tests compare with one expected text, so the output under another locale must match the
// plain one to the character.
class CameraStatus : public ::testing::Test {
protected:
    const std::string expected = "<camera_status><lua_code>\n"
                                 "get_camera( ):look_at( TPoint(1.5,2,-3.25), TPoint(0,0.5,0), 0 );\n"
                                 "push_camera_controller( new_camera_controller_free( ), 0.0 );\n"
                                 "push_camera_controller( new_camera_controller_fixed( TPoint(1,2,3), "
                                 "TPoint(0,0,0) ), 0.0 );\n"
                                 "</lua_code></camera_status>\n";

    // The camera takes over both controllers and deletes them. It is not updated, so the place
    // written is the one from lookAt and not a controller's. The Lua text given to each fake is
    // what appears inside its push call.
    void SetUp() override
    {
        camera.lookAt({1.5f, 2.0f, -3.25f}, {0.0f, 0.5f, 0.0f});
        camera.pushController(new CFakeController({0, 0, 0}, {0, 0, -1}, "new_camera_controller_free( )"));
        camera.pushController(new CFakeController({0, 0, 0}, {0, 0, -1},
                                                  "new_camera_controller_fixed( TPoint(1,2,3), TPoint(0,0,0) )"));
    }

    CCamera camera;
};

// Bottom first is the order in which running the pushes again would rebuild the same stack.
TEST_F(CameraStatus, WritesThePlaceAndTheStackBottomFirst)
{
    std::ostringstream out;
    camera.writeStatus(out);
    EXPECT_EQ(out.str(), expected);
}

// A number can pick up a decimal comma from the stream's locale or from the C locale, so both are
// changed. In Lua arguments 1,5 would read as two numbers.
TEST_F(CameraStatus, IsTheSameUnderACommaDecimalLocale)
{
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    }
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    std::ostringstream out;
    out.imbue(german);
    camera.writeStatus(out);
    // The C locale belongs to the whole process, so it is put back before the comparison and later
    // tests do not inherit it.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(out.str(), expected);
}

// Without controllers no push lines are written, and the target of a camera that was never aimed
// is the point one unit ahead.
TEST(CameraStatusEmpty, WritesOnlyThePlace)
{
    CCamera camera;
    std::ostringstream out;
    camera.writeStatus(out);
    EXPECT_EQ(out.str(), "<camera_status><lua_code>\n"
                         "get_camera( ):look_at( TPoint(0,0,0), TPoint(0,0,-1), 0 );\n"
                         "</lua_code></camera_status>\n");
}

} // namespace
