/*
 * Checks the camera geom from projection to picking. SetupProjection turns the angle, clip
 * distances, viewport and view rectangle into screen scales and six clip planes, which are
 * compared with a separate double-precision computation; ProjectToScreen, UnprojectFromScreen and
 * ScreenToViewRay then work from those scales. Setters that change a projection value raise a
 * stale mark, which a successful setup clears. The view rectangle, orthographic flag and view
 * distance must be set before the setup that uses them. Further tests cover view rectangles,
 * render views, targets, copying and saving, and a second fixture puts a room at the root for
 * picking and the background colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::test {
namespace {

// The root is registered with the scene because cameras fall back on it as their target and render
// root.
class CameraTest : public SceneTest {
 protected:
  CameraTest() {
    root = static_cast<ZGROUP*>(MakeGeomOf(kTestGroupConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  // Runs before the base fixture is torn down, so the scene lets go of the root first.
  ~CameraTest() override { scene->SetRootGeom(nullptr); }

  ZCAMERA* MakeCamera(const char* name = "cam") {
    return static_cast<ZCAMERA*>(root->CreateChildGeom(name, geomclass::ZCAMERA.classConstant, 0));
  }

  // Stands in for the render device; the tests set its wide-screen switch and views and read its
  // log.
  FakeRenderModule render;
  ZGROUP* root = nullptr;
};

// The frustum as an independent double-precision computation: unit normals and distances of
// near, far, right, left, upper, lower.
struct Plane64 {
  // A point p is on the inner side when n · p + d >= 0. A near plane at 5 is (0, 0, 1) with d =
  // -5, so depth 5 gives exactly 0.
  double n[3];
  double d;
};

void ExpectedPerspectivePlanes(double fov, double nearClip, double farClip, double width, double height,
                               double pixelAspect, double rectAspect, bool wideDevice, Plane64 out[6]) {
  // Height over width in square pixels: 480 / 640 = 0.75, which makes scaleY 1.333.
  const double a = height * pixelAspect / width;
  const double h = std::tan(fov / 2.0);
  const double scaleY = 1.0 / a;
  // A wide device opens the view sideways only; the vertical extent below still starts from h.
  const double w = wideDevice ? h * (4.0 / 3.0) : h;
  // Half the height at depth 1. For 67 degrees, h is about 0.662, and with a square rectangle at
  // 640 x 480 v is about 0.496.
  const double v = h * rectAspect / scaleY;
  // Rows are the normal and d before scaling. The four side planes pass through the eye, so their
  // d is 0.
  const double raw[6][4] = {{0, 0, 1, -nearClip}, {0, 0, -1, farClip}, {-1, 0, w, 0},
                            {1, 0, w, 0},         {0, -1, v, 0},       {0, 1, v, 0}};
  for (int i = 0; i < 6; ++i) {
    const double len = std::sqrt(raw[i][0] * raw[i][0] + raw[i][1] * raw[i][1] + raw[i][2] * raw[i][2]);
    // d is divided by the same length as the normal, or it would no longer be a distance.
    out[i] = Plane64{{raw[i][0] / len, raw[i][1] / len, raw[i][2] / len}, raw[i][3] / len};
  }
}

TEST_F(CameraTest, PerspectiveProjectionMatchesADoublePrecisionFrustum) {
  struct Case {
    float fovDeg, nearClip, farClip, width, height, pixelAspect;
    float rectH;  // view rectangle (0, 0, 1, rectH): aspect rectH
    bool wideDevice;
  };
  const Case cases[] = {
      {67.0f, 5.0f, 20000.0f, 640.0f, 480.0f, 1.0f, 1.0f, false},
      {90.0f, 1.0f, 1000.0f, 1920.0f, 1080.0f, 1.0f, 0.75f, false},
      {40.0f, 2.5f, 500.0f, 800.0f, 600.0f, 1.2f, 1.0f, true},
      {120.0f, 10.0f, 90000.0f, 320.0f, 240.0f, 0.9f, 0.5625f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fovDeg);
    ZCAMERA* cam = MakeCamera();
    render.device.wideScreen = c.wideDevice;
    cam->SetViewRect(0.0f, 0.0f, 1.0f, c.rectH);
    const float fov = c.fovDeg * 3.14159265f / 180.0f;
    ASSERT_TRUE(cam->SetupProjection(fov, c.nearClip, c.farClip, c.width, c.height, c.pixelAspect));

    Plane64 expected[6];
    // Takes the same rounded float angle as the camera, so the two sides differ only by the
    // arithmetic.
    ExpectedPerspectivePlanes(fov, c.nearClip, c.farClip, c.width, c.height, c.pixelAspect, c.rectH,
                              c.wideDevice, expected);
    ASSERT_EQ(cam->m_ClipPlanes.count, 6);
    ASSERT_EQ(cam->m_ClipPlanes.usedCount, 6);
    for (int i = 0; i < 6; ++i) {
      // Planes in use are reached through the index list, not by their place in the array.
      const ZPlane& p = cam->m_ClipPlanes.planes[cam->m_ClipPlanes.indices[i]];
      // The tolerance grows with the distance, because a float near 90000 cannot hold an error of
      // 1e-6; there it becomes 0.09.
      const double tolD = 1e-6 * std::max(1.0, std::fabs(expected[i].d));
      EXPECT_NEAR(p.normal.x, expected[i].n[0], 1e-6) << "plane " << i;
      EXPECT_NEAR(p.normal.y, expected[i].n[1], 1e-6) << "plane " << i;
      EXPECT_NEAR(p.normal.z, expected[i].n[2], 1e-6) << "plane " << i;
      EXPECT_NEAR(p.d, expected[i].d, tolD) << "plane " << i;
    }
    const double h = std::tan(double(fov) / 2.0);
    // At 90 degrees the half-angle tangent is 1 and the focal value 0.5, so a point at the edge of
    // the view lands on x = 0.5.
    EXPECT_NEAR(cam->m_fFocal, 0.5 / h, 1e-5 * (0.5 / h));
    EXPECT_NEAR(cam->m_fScaleY, double(c.width) / (double(c.height) * c.pixelAspect), 1e-6);
    EXPECT_FLOAT_EQ(cam->m_fScaleX, 1.0f);
    EXPECT_FALSE(cam->m_lCameraFlags & kCameraProjectionStale);
    // Stays at 67.5 for all the cases, so the angle handed to SetupProjection does not end up
    // here.
    EXPECT_NEAR(cam->GetFov2(), 67.5f, 1e-4);

    // Screen mapping against the same doubles; the planes bound exactly what lands on the
    // view: |x'| <= 0.5 (widened on a wide device) and |y'| <= 0.5 × the rectangle's aspect.
    const double focal = 0.5 / h;
    const double scaleY = double(c.width) / (double(c.height) * c.pixelAspect);
    const double xLimit = c.wideDevice ? 0.5 * 4.0 / 3.0 : 0.5;
    const double yLimit = 0.5 * c.rectH;
    for (int k = 0; k < 200; ++k) {
      // Points spread by sine and cosine, the same on every run, at depths from 20 to 1413, all in
      // front of the eye.
      const ZVec3 p{float(std::sin(k * 1.7) * 300.0), float(std::cos(k * 2.3) * 250.0),
                    float(20.0 + k * 7.0)};
      ZVec2 s;
      cam->ProjectToScreen(s, p);
      const double sx = p.x * focal / p.z;
      // Screen y runs downwards, hence the minus.
      const double sy = -(focal / p.z) * scaleY * p.y;
      EXPECT_NEAR(s.x, sx, 1e-5 * std::max(1.0, std::fabs(sx)));
      EXPECT_NEAR(s.y, sy, 1e-5 * std::max(1.0, std::fabs(sy)));
      bool insideSides = true;
      // Only the side planes: depth does not decide where a point lands on the screen. Their d is
      // 0 and is left out of the sum.
      for (int i = 2; i < 6; ++i) {
        const double dist = expected[i].n[0] * p.x + expected[i].n[1] * p.y + expected[i].n[2] * p.z;
        insideSides = insideSides && dist >= 0.0;
      }
      const bool onView = std::fabs(sx) <= xLimit && std::fabs(sy) <= yLimit;
      // A point closer than 1e-4 to an edge may fall on either side through rounding, so it is not
      // judged.
      if (std::fabs(std::fabs(sx) - xLimit) > 1e-4 && std::fabs(std::fabs(sy) - yLimit) > 1e-4) {
        EXPECT_EQ(insideSides, onView) << "point " << k;
      }
    }
    ZGEOM::DeleteGeom(cam);
  }
}

// Without perspective the scale comes from the view distance: tan(fov / 2) x 400 is about 264.75,
// and four times that, 1059, is the width seen. The side planes therefore stand about 529.5 from
// the axis and the upper and lower ones about 397.
TEST_F(CameraTest, OrthographicProjectionUsesTheViewDistanceScale) {
  ZCAMERA* cam = MakeCamera();
  // The flag and the view distance go in first, since the setup reads both.
  cam->m_lCameraFlags |= kCameraOrthographic;
  cam->SetViewParam(400.0f);
  const float fov = 1.1693706f;
  ASSERT_TRUE(cam->SetupProjection(fov, 5.0f, 2000.0f, 640.0f, 480.0f, 1.0f));
  const double h = std::tan(double(fov) / 2.0);
  const double scaleX = 1.0 / (h * 400.0 * 4.0);
  const double scaleY = scaleX / 0.75;
  EXPECT_NEAR(cam->m_fScaleX, scaleX, 1e-9);
  EXPECT_NEAR(cam->m_fScaleY, scaleY, 1e-9);
  EXPECT_FLOAT_EQ(cam->m_fFocal, 1.0f / 8192.0f);
  const double dist[4] = {0.5 / scaleX, 0.5 / scaleX, 0.5 / scaleY, 0.5 / scaleY};
  const float normals[4][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    // The side planes follow near and far, so they start at entry 2.
    const ZPlane& p = cam->m_ClipPlanes.planes[2 + i];
    EXPECT_FLOAT_EQ(p.normal.x, normals[i][0]);
    EXPECT_FLOAT_EQ(p.normal.y, normals[i][1]);
    EXPECT_FLOAT_EQ(p.normal.z, normals[i][2]);
    EXPECT_NEAR(p.d, dist[i], 1e-3);
  }
  // A second setup keeps a scale that is no longer exactly 1.
  ASSERT_TRUE(cam->SetupProjection(0.5f, 5.0f, 2000.0f, 640.0f, 480.0f, 1.0f));
  EXPECT_NEAR(cam->m_fScaleX, scaleX, 1e-9);

  ZVec2 s;
  // Depth plays no part here, so a point at z = 0 maps without a division.
  cam->ProjectToScreen(s, ZVec3{100.0f, 50.0f, 0.0f});
  EXPECT_NEAR(s.x, 100.0 * scaleX, 1e-6);
  EXPECT_NEAR(s.y, -50.0 * scaleY, 1e-6);
}

TEST_F(CameraTest, ScreenMappingRoundTripsAndNeverDividesByZero) {
  struct Case {
    bool ortho;
    ZVec3 p;
  };
  const Case cases[] = {
      {false, {12.0f, -7.0f, 150.0f}},
      {false, {-300.0f, 80.0f, 900.0f}},
      {true, {12.0f, -7.0f, 150.0f}},
      {true, {-300.0f, 80.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ZCAMERA* cam = MakeCamera();
    if (c.ortho) cam->m_lCameraFlags |= kCameraOrthographic;
    ASSERT_TRUE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
    ZVec2 s;
    cam->ProjectToScreen(s, c.p);
    // The screen point holds no depth, so the caller supplies it in z and gets x and y filled in.
    ZVec3 back{0.0f, 0.0f, c.p.z};
    cam->UnprojectFromScreen(back, s);
    EXPECT_NEAR(back.x, c.p.x, 1e-3 * std::fabs(c.p.x)) << c.ortho;
    EXPECT_NEAR(back.y, c.p.y, 1e-3 * std::fabs(c.p.y)) << c.ortho;
    // The ray from the screen point reaches the point mirrored in y.
    ZVec3 origin{s.x, s.y, 0.0f};
    ZVec3 dir;
    // origin goes in as the screen point and comes out as the ray's start in view space. The
    // orthographic case at depth 0 shows it, since there the hit is the origin itself.
    cam->ScreenToViewRay(origin, dir);
    // The direction is scaled so that x and y match when t equals the point's depth; t is not a
    // length along the ray.
    const float t = c.p.z;
    const ZVec3 hit{origin.x + dir.x * t, origin.y + dir.y * t, origin.z + dir.z * t};
    EXPECT_NEAR(hit.x, c.p.x, 1e-3 * std::fabs(c.p.x));
    EXPECT_NEAR(hit.y, -c.p.y, 1e-3 * std::fabs(c.p.y));
    ZGEOM::DeleteGeom(cam);
  }
  ZCAMERA* cam = MakeCamera();
  ASSERT_TRUE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
  ZVec2 s;
  cam->ProjectToScreen(s, ZVec3{1.0f, 1.0f, 0.0f});
  // A depth of 0 is replaced by 0.001 before dividing, so x becomes 1000 times the focal value
  // instead of infinity.
  EXPECT_FLOAT_EQ(s.x, cam->m_fFocal / 0.001f);
  EXPECT_TRUE(std::isfinite(s.y));
}

TEST_F(CameraTest, ADegenerateViewportIsRefusedAndChangesNothing) {
  ZCAMERA* cam = MakeCamera();
  ASSERT_TRUE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
  const float scaleY = cam->m_fScaleY;
  // NAN is listed because each ordered comparison with it is false: a plain test for width <= 0
  // would let it through.
  const float widths[] = {0.0f, -1.0f, NAN};
  for (float w : widths) {
    EXPECT_FALSE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, w, 600.0f, 1.0f));
    EXPECT_FLOAT_EQ(cam->m_fScaleY, scaleY);
  }
  // An angle of 0 has a tangent of 0, which the focal value would divide by; a pixel aspect of 0
  // would do the same to the vertical scale.
  EXPECT_FALSE(cam->SetupProjection(0.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
  EXPECT_FALSE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 0.0f));
  EXPECT_FLOAT_EQ(cam->m_fViewportWidth, 800.0f);
  // A zero-width view rectangle keeps the aspect finite.
  cam->SetViewRect(0.0f, 0.0f, 0.0f, 1.0f);
  // The aspect is height over width, so a width of 0 needs a fixed answer, and that is 1.
  EXPECT_FLOAT_EQ(cam->GetAspect(), 1.0f);
}

TEST_F(CameraTest, ClipDistancesFieldOfViewAndStaleMark) {
  ZCAMERA* cam = MakeCamera();
  EXPECT_EQ(cam->m_lCameraFlags, kCameraActive);
  // The near distance has a floor of 1; 0.5 is raised to it.
  cam->SetNearClip(0.5f);
  EXPECT_FLOAT_EQ(cam->m_fNearClip, 1.0f);
  EXPECT_TRUE(cam->m_lCameraFlags & kCameraProjectionStale);
  // Written past the setter, as a loaded value would be, so PostLoad has to apply the same floor.
  cam->m_fNearClip = 0.2f;
  EXPECT_TRUE(cam->PostLoad(nullptr));
  EXPECT_FLOAT_EQ(cam->m_fNearClip, 1.0f);

  cam->SetWideScreen(true);
  EXPECT_NEAR(cam->GetFov(), 81.0f, 1e-4);
  cam->SetWideScreen(false);
  EXPECT_NEAR(cam->GetFov(), 67.0f, 1e-4);

  // Clears the mark, so the two checks below depend only on the setters that follow.
  ASSERT_TRUE(cam->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
  cam->SetFarClip(cam->m_fFarClip);
  EXPECT_FALSE(cam->m_lCameraFlags & kCameraProjectionStale) << "an unchanged value is no change";
  cam->SetFov(30.0f);
  EXPECT_TRUE(cam->m_lCameraFlags & kCameraProjectionStale);
}

// Activating answers the id's slot, and an id already listed answers its old slot without being
// counted again. Removal fills the hole with the last id, so a slot number is good only until the
// next removal.
TEST_F(CameraTest, ExtraClipPlaneIdsAreKeptOnce) {
  ZCAMERA* cam = MakeCamera();
  EXPECT_EQ(cam->ActivateClipPlane(7), 0);
  EXPECT_EQ(cam->ActivateClipPlane(7), 0);
  EXPECT_EQ(cam->m_lNrExtraClipPlanes, 1u);
  EXPECT_EQ(cam->ActivateClipPlane(9), 1);
  EXPECT_TRUE(cam->DeactivateClipPlane(7));
  EXPECT_FALSE(cam->DeactivateClipPlane(7));
  EXPECT_EQ(cam->m_lNrExtraClipPlanes, 1u);
  EXPECT_EQ(cam->ActivateClipPlane(9), 0) << "the last id took the freed slot";
}

// The always-drawn list holds two geoms: a listed one keeps its slot, a third is refused, none
// (0) is never listed, and a removed one's slot goes to the last entry.
TEST_F(CameraTest, AlwaysDrawnGeomsAreKeptOnceAndAtMostTwo) {
  ZCAMERA* cam = MakeCamera();
  // -1 stands for both refusals, geom 0 and a full list.
  EXPECT_EQ(cam->AddAlwaysDrawGeom(0), -1);
  EXPECT_EQ(cam->AddAlwaysDrawGeom(11), 0);
  EXPECT_EQ(cam->AddAlwaysDrawGeom(11), 0);
  EXPECT_EQ(cam->AddAlwaysDrawGeom(12), 1);
  EXPECT_EQ(cam->AddAlwaysDrawGeom(13), -1) << "the list is full";
  EXPECT_EQ(cam->GetAlwaysDrawCount(), 2);
  EXPECT_TRUE(cam->RemoveAlwaysDrawGeom(11));
  EXPECT_FALSE(cam->RemoveAlwaysDrawGeom(11));
  EXPECT_EQ(cam->GetAlwaysDrawCount(), 1);
  EXPECT_EQ(cam->GetAlwaysDrawGeom(0), 12u) << "the last entry took the freed slot";
  // A slot past the count answers 0, which can never be a listed geom.
  EXPECT_EQ(cam->GetAlwaysDrawGeom(1), 0u);
  EXPECT_EQ(cam->AddAlwaysDrawGeom(13), 1);
}

// The box runs from 80 behind the camera to the view distance in front, and its half width and
// height are tan(fov / 2) x distance, but at least 30 and 20. At 400 the depth -80 to 400 gives
// centre 160 and half size 240. At 20 the tangent yields only about 13.2, so the minimums apply.
TEST_F(CameraTest, BoundsFollowTheViewDistance) {
  struct Case {
    bool bit0;
    float viewDistance;
    ZVec3 lo, hi;
  };
  const float b = std::tan(1.1693706f / 2.0f) * 400.0f;  // about 264.75
  const Case cases[] = {
      {true, 400.0f, {-b, -b, -80.0f}, {b, b, 400.0f}},
      {true, 20.0f, {-30.0f, -20.0f, -80.0f}, {30.0f, 20.0f, 20.0f}},
  };
  EXPECT_NEAR(b, 264.75f, 0.01f);
  for (const Case& c : cases) {
    ZCAMERA* cam = MakeCamera();
    // The bounds exist only while this bit is set.
    cam->SetControlBit0(c.bit0);
    cam->SetViewParam(c.viewDistance);
    cam->UpdateBounds();
    const ZBaseGeom* r = cam->GetBaseGeom();
    EXPECT_NEAR(r->m_vCenter.z - r->m_vSize.z, c.lo.z, 1e-3);
    EXPECT_NEAR(r->m_vCenter.z + r->m_vSize.z, c.hi.z, 1e-3);
    EXPECT_NEAR(r->m_vSize.x, c.hi.x, 1e-3);
    EXPECT_NEAR(r->m_vSize.y, c.hi.y, 1e-3);
    EXPECT_NEAR(r->m_fRadius, ZVec3::Length(r->m_vSize) + 1.0f, 1e-3);
    ZGEOM::DeleteGeom(cam);
  }
  ZCAMERA* cam = MakeCamera();
  // With the bit clear the camera takes up no space: radius and centre are 0.
  cam->SetControlBit0(false);
  cam->UpdateBounds();
  EXPECT_EQ(cam->GetBaseGeom()->m_fRadius, 0.0f);
  EXPECT_EQ(cam->GetBaseGeom()->m_vCenter.z, 0.0f);
}

TEST_F(CameraTest, AspectModesShapeTheViewRectangle) {
  struct Case {
    std::int32_t mode;
    ZCamAspectContext context;
    float rect[4];
    std::int32_t viewMode;
  };
  // Each rectangle is x, y, width, height in parts of the screen. Bars are centred: a height of
  // 0.568 leaves (1 - 0.568) / 2 = 0.216 above. Mode 9 is unknown and falls back to the full
  // screen.
  const Case cases[] = {
      {CAMERA_ASPECT_NORMAL, {}, {0.0f, 0.0f, 1.0f, 1.0f}, 0},
      {CAMERA_ASPECT_WIDESCREEN, {}, {0.0f, 0.125f, 1.0f, 0.75f}, 4},
      {CAMERA_ASPECT_WIDESCREEN, {true, false, false, 0, 0}, {0.0f, 0.01f, 1.0f, 0.98f}, 4},
      {CAMERA_ASPECT_WIDESCREEN, {false, false, true, 1600, 900}, {0.0f, 0.09375f, 1.0f, 0.8125f}, 4},
      {CAMERA_ASPECT_PANAVISION, {}, {0.0f, 0.216f, 1.0f, 0.568f}, 4},
      {CAMERA_ASPECT_PANAVISION, {false, true, false, 0, 0}, {0.0f, 0.122f, 1.0f, 0.756f}, 4},
      {CAMERA_ASPECT_FORCE_4_3, {false, true, false, 0, 0}, {0.125f, 0.0f, 0.75f, 1.0f}, 0},
      {CAMERA_ASPECT_FORCE_4_3, {}, {0.0f, 0.0f, 1.0f, 1.0f}, 0},
      {9, {}, {0.0f, 0.0f, 1.0f, 1.0f}, 0},
  };
  for (const Case& c : cases) {
    ZCAMERA* cam = MakeCamera();
    cam->ApplyAspectMode(c.mode, c.context);
    float r[4];
    cam->GetViewRect(r[0], r[1], r[2], r[3]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.rect[i], 1e-6) << "mode " << c.mode << " value " << i;
    EXPECT_EQ(cam->m_lViewMode, c.viewMode);
    // Height over width, so the narrowed 4:3 rectangle gives 1 / 0.75, above 1.
    EXPECT_NEAR(cam->GetAspect(), c.rect[3] / c.rect[2], 1e-6);
    ZGEOM::DeleteGeom(cam);
  }
  ZCAMERA* cam = MakeCamera();
  cam->SetViewRect(0.1f, 0.2f, 0.5f, 0.4f);
  // The old corner is scaled by the new size, then the old size times the new offset is added: x
  // is 0.05 + 0.25 = 0.3 and y is 0.1 + 0.1 = 0.2.
  cam->ApplySubRect(0.5f, 0.25f, 0.5f, 0.5f);
  float r[4];
  cam->GetViewRect(r[0], r[1], r[2], r[3]);
  EXPECT_NEAR(r[0], 0.1f * 0.5f + 0.5f * 0.5f, 1e-6);
  EXPECT_NEAR(r[1], 0.2f * 0.5f + 0.4f * 0.25f, 1e-6);
  EXPECT_NEAR(r[2], 0.25f, 1e-6);
  EXPECT_NEAR(r[3], 0.2f, 1e-6);
}

TEST_F(CameraTest, ActivationAndLevelOfDetailReachTheRenderDevice) {
  ZCAMERA* cam = MakeCamera();
  const std::string ref = std::to_string(Ref(cam));
  // A new camera is already active, so this call and the second Deactivate change nothing; only
  // real changes reach the device and its log.
  cam->Activate();
  cam->Deactivate();
  cam->Deactivate();
  cam->Activate();
  EXPECT_EQ(render.device.log, (std::vector<std::string>{"off " + ref, "on " + ref}));

  for (int i = 0; i < 3; ++i) render.device.views.push_back(std::make_unique<FakeRenderView>());
  render.device.views[0]->camera = Ref(cam);
  render.device.views[2]->camera = Ref(cam);
  // The fraction is cut off, not rounded, and the value goes to each view showing this camera;
  // view 1 shows none and keeps its -1.
  cam->SetLodValue(3.9f);
  EXPECT_EQ(cam->m_lLodValue, 3);
  EXPECT_EQ(render.device.views[0]->lod, 3);
  EXPECT_EQ(render.device.views[1]->lod, -1);
  EXPECT_EQ(render.device.views[2]->lod, 3);
  // Too large for a 32-bit integer, so it stops at the highest one. A bare cast would be undefined
  // in C++.
  cam->SetLodValue(1e20f);
  EXPECT_EQ(cam->m_lLodValue, 2147483647);

  // View numbers count from 1: 2 selects views[1], a number past the end takes the last view, and
  // 0 releases the camera from its view.
  cam->SelectRenderView(9);
  EXPECT_EQ(cam->GetRenderView(), render.device.views[2].get()) << "past the end: the last view";
  cam->SelectRenderView(2);
  EXPECT_EQ(cam->GetRenderView(), render.device.views[1].get());
  cam->SetLodProperty(5);
  EXPECT_EQ(render.device.views[1]->lod, 5);
  cam->SelectRenderView(0);
  EXPECT_EQ(cam->GetRenderView(), nullptr);
}

TEST_F(CameraTest, TargetsAreHeldByReferenceAndSelectedByTheirRules) {
  ZCAMERA* cam = MakeCamera();
  ZGEOM* a = MakeGeom("a");
  ZGEOM* b = MakeGeom("b");
  ZGEOM* c = MakeGeom("c");
  // A camera that was never given a target answers the root.
  EXPECT_EQ(cam->GetTarget(), root);

  ZGEOM* one[] = {c};
  EXPECT_EQ(cam->SelectTarget(one, 1), c);
  ZGEOM* list[] = {a, b, c};
  EXPECT_EQ(cam->SelectTarget(list, 3), c) << "the current target stays when listed";
  cam->SetTrackedGeom(b);
  EXPECT_EQ(cam->SelectTarget(list, 3), b) << "the tracked geom wins";
  ZGEOM* others[] = {a, c};
  // c would be the answer if it were still the current target; choosing b above replaced it.
  EXPECT_EQ(cam->SelectTarget(others, 2), a) << "neither listed: the first";

  // References are held instead of pointers, so a deleted geom is found missing instead of being
  // reached through a dangling pointer.
  ZGEOM::DeleteGeom(b);
  EXPECT_EQ(cam->GetTrackedGeom(), nullptr);
  ZGEOM::DeleteGeom(a);
  // A deleted target answers null, unlike one never set. The render root below differs again: it
  // falls back to the scene's root.
  EXPECT_EQ(cam->GetTarget(), nullptr);

  cam->SetRenderRoot(Ref(c));
  EXPECT_EQ(cam->GetRenderRoot(), c);
  ZGEOM::DeleteGeom(c);
  EXPECT_EQ(cam->GetRenderRoot(), root);
}

// The rows are forward, up and right. Looking from (1, 2, 3) to (11, 2, 3) makes forward world +x,
// keeps up at +y and turns right to -z.
TEST_F(CameraTest, LookAtBuildsAnOrthonormalFrame) {
  ZCAMERA* cam = MakeCamera();
  cam->SetPosition(ZVec3{1.0f, 2.0f, 3.0f});
  cam->LookAt(ZVec3{11.0f, 2.0f, 3.0f});
  ZMat3 m;
  cam->GetBaseGeom()->GetMatrix(m);
  EXPECT_NEAR(m.row0.x, 1.0f, 1e-6);
  EXPECT_NEAR(m.row1.y, 1.0f, 1e-6);
  EXPECT_NEAR(m.row2.z, -1.0f, 1e-6);
  // Straight up: the up row is nudged so the frame stays defined.
  cam->LookAt(ZVec3{1.0f, 12.0f, 3.0f});
  cam->GetBaseGeom()->GetMatrix(m);
  EXPECT_NEAR(m.row0.y, 1.0f, 1e-6);
  EXPECT_NEAR(ZVec3::Dot(m.row0, m.row1), 0.0f, 1e-6);
  // With forward along world up the cross product for the right row would vanish, so the frame
  // must still come out perpendicular and of unit length.
  EXPECT_NEAR(ZVec3::Dot(m.row0, m.row2), 0.0f, 1e-6);
  EXPECT_NEAR(ZVec3::Length(m.row2), 1.0f, 1e-6);
  // At its own position nothing turns.
  ZMat3 before = m;
  // The target has no direction from here. The matrix must stay the same to the bit, hence the
  // byte comparison.
  cam->LookAt(ZVec3{1.0f, 2.0f, 3.0f});
  cam->GetBaseGeom()->GetMatrix(m);
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
}

// Given null, the call creates the camera under the scene's root; given a camera, it sets that one
// up and returns it.
TEST_F(CameraTest, DefaultCameraUnderTheRoot) {
  ZCAMERA* cam = CreateDefaultCamera(nullptr);
  ASSERT_NE(cam, nullptr);
  EXPECT_STREQ(cam->GetName(), "DefaultCam");
  EXPECT_EQ(cam->GetBaseGeom()->GetParentGroup(), root);
  EXPECT_EQ(cam->m_lCameraFlags, 0x410020u);
  EXPECT_EQ(cam->m_lClearColor, 0x404040u);
  EXPECT_EQ(cam->m_lLodValue, 0x40000000);
  EXPECT_FLOAT_EQ(cam->GetBaseGeom()->m_vPosition.y, 50.0f);
  EXPECT_FLOAT_EQ(cam->GetBaseGeom()->m_vPosition.z, -200.0f);
  // Row 0 is forward, so the camera looks along +z from 200 behind the origin and 50 above it.
  EXPECT_FLOAT_EQ(cam->GetBaseGeom()->m_mRotation.row0.z, 1.0f);
  // A given camera is set up in place.
  ZCAMERA* other = MakeCamera("other");
  EXPECT_EQ(CreateDefaultCamera(other), other);
  EXPECT_EQ(other->m_lClearColor, 0x404040u);
}

TEST_F(CameraTest, CopyFromTakesTheViewValues) {
  ZCAMERA* a = MakeCamera("a");
  ZCAMERA* b = MakeCamera("b");
  a->SetViewRect(0.0f, 0.1f, 1.0f, 0.8f);
  a->SetFov(45.0f);
  a->SetClearColorRGB(0x12, 0x34, 0x56);
  a->SetNearClip(7.0f);
  a->m_lCameraParamB = 3;
  b->CopyFrom(a);
  EXPECT_FLOAT_EQ(b->GetAspect(), 0.8f);
  EXPECT_NEAR(b->GetFov(), 45.0f, 1e-4);
  // Red goes into the highest of the three bytes, blue into the lowest.
  EXPECT_EQ(b->m_lClearColor, 0x123456u);
  EXPECT_FLOAT_EQ(b->m_fNearClip, 7.0f);
  EXPECT_EQ(b->m_lCameraParamB, 3);
  // The stale mark raised by the setters is copied too, so the copy also counts as needing a new
  // setup.
  EXPECT_EQ(b->m_lCameraFlags, a->m_lCameraFlags);
}

// Saves one camera as an object field and loads it into another; true when the stream
// accepted both sides.
bool RoundTrip(ZCAMERA& from, ZCAMERA& to) {
  // Writing and reading must mirror each other: the same key, the same field kind and one object
  // between BeginField and EndField.
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  out.BeginField(out.GetKeyId("Camera"), kFieldObject);
  out.SerializeObject(from);
  out.EndField(kFieldObject);
  // The bytes are read only after Finish has accepted the output; a failed save never reaches the
  // loading side.
  if (!out.Finish()) return false;
  VectorSource src(sink.bytes);
  ZPackedInput in(&src, nullptr);
  in.BeginField(in.GetKeyId("Camera"), kFieldObject);
  in.SerializeObject(to);
  in.EndField(kFieldObject);
  return in.Finish();
}

TEST_F(CameraTest, ClipPlanesSurviveASaveAndDamagedOnesAreDropped) {
  ZCAMERA* a = MakeCamera("a");
  ZCAMERA* b = MakeCamera("b");
  ASSERT_TRUE(a->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
  ASSERT_TRUE(RoundTrip(*a, *b));
  EXPECT_EQ(b->m_ClipPlanes.count, 6);
  EXPECT_EQ(b->m_ClipPlanes.usedCount, 6);
  // Compares the whole set, so unused entries have to come through as well.
  EXPECT_EQ(std::memcmp(&a->m_ClipPlanes, &b->m_ClipPlanes, sizeof a->m_ClipPlanes), 0);

  struct Damage {
    const char* what;
    std::function<void(ZClipPlaneSet&)> apply;
  };
  // The set has twelve places, and an index must stay below the count. 9 would fit the array, but
  // only six planes are valid.
  const Damage damages[] = {
      {"count past 12", [](ZClipPlaneSet& s) { s.count = 13; }},
      {"negative count", [](ZClipPlaneSet& s) { s.count = -1; }},
      {"used count past 12", [](ZClipPlaneSet& s) { s.usedCount = 40; }},
      {"index past the count", [](ZClipPlaneSet& s) { s.indices[2] = 9; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(a->SetupProjection(1.0f, 5.0f, 2000.0f, 800.0f, 600.0f, 1.0f));
    // Loads good planes into b first, so the zeros checked below come from dropping the damaged
    // set and not from a camera that was empty all along.
    ASSERT_TRUE(RoundTrip(*a, *b));
    d.apply(a->m_ClipPlanes);
    // The stream's verdict is ignored on purpose; what counts is that no damaged plane reaches the
    // camera.
    RoundTrip(*a, *b);
    EXPECT_EQ(b->m_ClipPlanes.count, 0);
    EXPECT_EQ(b->m_ClipPlanes.usedCount, 0);
  }
}

}  // namespace
}  // namespace vq::test

namespace vq::test {
namespace {

// A camera in a scene whose root is a room, as in a loaded level.
class CameraInRoomTest : public SceneTest {
 protected:
  CameraInRoomTest() {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  ~CameraInRoomTest() override {
    ZGEOM::DeleteGeom(root);
    scene->SetRootGeom(nullptr);
  }
  // Takes the parent, so a test can put the camera inside a moved group.
  ZCAMERA* MakeCamera(ZGROUP* parent) {
    return static_cast<ZCAMERA*>(parent->CreateChildGeom("cam", geomclass::ZCAMERA.classConstant, 0));
  }

  FakeRenderModule render;
  ZROOM* root = nullptr;
};

// Answers the scene line test from what the test sets, recording what it was asked.
class PickWorld final : public ZCollisionBase {
 public:
  // Installs itself as the collision world for its own lifetime; the destructor puts the earlier
  // one back, so it does not leak into later tests.
  PickWorld() : m_pPrevious(SetCollisionWorld(this)) {}
  ~PickWorld() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t, int mode,
                std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) override {
    // The question is recorded before the answer is chosen, so a miss can be inspected too.
    askedFirst = first;
    askedMode = mode;
    askedFlag = flag;
    askedLast = last;
    askedStart = start;
    askedDelta = delta;
    // No answer means a miss, and the hit is left untouched.
    if (!answer) return false;
    hit.record = answer;
    hit.fraction = 0.25f;
    hit.point = {1.0f, 2.0f, 3.0f};
    return true;
  }
  ZBaseGeom* answer = nullptr;
  // Starts at a value the test does not expect, so a line test that never ran shows up; the mode's
  // -1 serves the same end.
  std::uint32_t askedFirst = 99;
  int askedMode = -1;
  std::uint32_t askedFlag = 0, askedLast = 0;
  ZVec3 askedStart{}, askedDelta{};

 private:
  ZCollisionBase* m_pPrevious;
};

TEST_F(CameraInRoomTest, PickTestRunsAlongTheCamerasWorldForwardDirection) {
  ZGROUP* rig = MakeGroup("rig", root);
  // The group's offset must reach the ray: the camera is at (0, 0, -100) inside it and so at (10,
  // 0, -100) in the world.
  rig->GetBaseGeom()->m_vPosition = {10, 0, 0};
  ZCAMERA* cam = MakeCamera(rig);
  ZBaseGeom* record = cam->GetBaseGeom();
  // Forward along world +x (rows forward, up, right).
  ZMat3 turn;
  turn.row0 = {1, 0, 0};
  turn.row1 = {0, 1, 0};
  turn.row2 = {0, 0, -1};
  record->SetMatrixRaw(turn);
  record->m_vPosition = {0, 0, -100};
  cam->SetNearClip(5.0f);
  cam->SetFarClip(1000.0f);

  PickWorld world;
  ZGEOM* wall = MakeChild("wall", root);
  world.answer = wall->GetBaseGeom();
  ZCameraPick pick;
  EXPECT_TRUE(cam->MakePickTest(pick, 18, 20.0f));
  // The scene layer (node type 0), filtered by the pick's filter, rooms and moving geoms.
  EXPECT_EQ(world.askedFirst, 0u);
  EXPECT_EQ(world.askedMode, 18);
  EXPECT_EQ(world.askedFlag, 1u);
  EXPECT_EQ(world.askedLast, 1u);
  // The ray starts beyond the near plane by the given distance: 10 + 5 + 20 = 35. Its length is
  // the far distance, 1000.
  EXPECT_FLOAT_EQ(world.askedStart.x, 35.0f);
  EXPECT_FLOAT_EQ(world.askedStart.z, -100.0f);
  EXPECT_FLOAT_EQ(world.askedDelta.x, 1000.0f);
  EXPECT_NEAR(world.askedDelta.z, 0.0f, 1e-3f);
  EXPECT_EQ(pick.geom, Ref(wall));
  EXPECT_FLOAT_EQ(pick.point.y, 2.0f);

  // A hit on level geometry without a geom, or no hit, gives the ray's end and no geom.
  ZBaseGeom* level = buffer->AllocRecord();
  world.answer = level;
  EXPECT_FALSE(cam->MakePickTest(pick, 0, 20.0f));
  EXPECT_EQ(pick.geom, 0u);
  // The ray's end, 35 + 1000. With a start distance of 0 below it is 15 + 1000 = 1015.
  EXPECT_FLOAT_EQ(pick.point.x, 1035.0f);
  buffer->FreeRecord(level);
  world.answer = nullptr;
  // A leftover value, to show that a miss clears the geom.
  pick.geom = 99;
  EXPECT_FALSE(cam->MakePickTest(pick, 0, 0.0f));
  EXPECT_EQ(pick.geom, 0u);
  EXPECT_FLOAT_EQ(pick.point.x, 1015.0f);
}

// A camera bound to a render view takes the level's background colour into the root, red
// and blue exchanged; an unbound one leaves it alone.
TEST_F(CameraInRoomTest, ABoundCameraRefreshesTheBackgroundColourAfterLoading) {
  std::int32_t colour = 0x00112233;
  bool defined = true;
  // colour and defined are captured by reference, so assigning them below changes what the level
  // answers.
  scene->SetLevelIntLookup([&](const char* name, std::int32_t& value) {
    if (!defined || std::strcmp(name, "CameraBackgroundColor") != 0) return false;
    value = colour;
    return true;
  });
  ZCAMERA* cam = MakeCamera(root);
  cam->m_fNearClip = 0.2f;
  root->m_lBackgroundColor = 5;
  EXPECT_TRUE(cam->PostLoad(nullptr));
  EXPECT_EQ(root->GetBackgroundColor(), 5u) << "not bound to a view";
  // The near distance is corrected whether or not the camera is bound to a view.
  EXPECT_FLOAT_EQ(cam->m_fNearClip, 1.0f);

  render.device.views.push_back(std::make_unique<FakeRenderView>());
  cam->SelectRenderView(1);
  EXPECT_TRUE(cam->PostLoad(nullptr));
  EXPECT_EQ(root->GetBackgroundColor(), 0x00332211u);
  colour = std::int32_t(0xAA00FF80u);
  cam->PostLoad(nullptr);
  // The bytes AA 00 FF 80 become AA 80 FF 00.
  EXPECT_EQ(root->GetBackgroundColor(), 0xAA80FF00u) << "only the red and blue bytes move";
  defined = false;
  cam->PostLoad(nullptr);
  // Zero is written over the earlier colour, so one level's background does not carry over into a
  // level that defines none.
  EXPECT_EQ(root->GetBackgroundColor(), 0u) << "a level without the value";
}

}  // namespace
}  // namespace vq::test
