/*
 * Checks how a camera's settings become a view that the rest of the program can query. Clip planes
 * are normalised as they enter the plane set, copied out through its index table, and negated when
 * the view takes them over. The view also derives its distances, viewport and flags from the
 * source, then uses them to convert points between camera and screen and to carry planes into
 * world space. Each test fills a source first and calls SetFromCamera before it asks the view for
 * anything.
 */
#include "engine/zstdlib/math/ZCameraView.h"

#include <gtest/gtest.h>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::MathRandom;

// The values are picked so that each derived result can be told apart: paramA is nonzero and
// paramB zero, the viewport is not full, and the aspect is not 1. The flags start at zero through
// the empty braces.
ZCameraSource MakeCamera() {
  ZCameraSource cam{};
  ZMat3::SetIdentity(cam.worldRotation);
  cam.worldPosition = {1, 2, 3};
  cam.clipPlanes.Reset();
  cam.clipPlanes.Add({{0, 0, 1}, -1.0f}, 0);    // near
  cam.clipPlanes.Add({{0, 0, -2}, 200.0f}, 1);  // far, not yet unit
  cam.farClip = 100.0f;
  cam.nearClip = 1.0f;
  cam.paramA = 3;
  cam.paramB = 0;
  cam.clearColor = 0xFF102030u;
  cam.fov = 1.2f;
  cam.fov2 = 1.1f;
  cam.focal = 0.8f;
  cam.scaleX = 1.0f;
  cam.scaleY = 0.75f;
  cam.viewRect[0] = 0.0f;
  cam.viewRect[1] = 0.125f;
  cam.viewRect[2] = 1.0f;
  cam.viewRect[3] = 0.75f;
  cam.aspect = 1.5f;
  cam.renderRoot = 77;
  return cam;
}

TEST(ZClipPlaneSetTest, AddNormalisesAndCopyFollowsTheIndexTable) {
  ZClipPlaneSet set;
  set.Reset();
  // The normal has length 5, so normal and distance are both divided by 5: (0, 0.6, 0.8) and 2.
  // Scaling only the normal would move the plane. The result is the number of planes now in the
  // set.
  EXPECT_EQ(set.Add({{0, 3, 4}, 10.0f}, 0), 1);
  EXPECT_FLOAT_EQ(set.planes[0].normal.y, 0.6f);
  EXPECT_FLOAT_EQ(set.planes[0].normal.z, 0.8f);
  EXPECT_FLOAT_EQ(set.planes[0].d, 2.0f);  // the same plane: 3y + 4z + 10 = 0
  EXPECT_EQ(set.Add({{1, 0, 0}, 0.0f}, 1), 2);
  ZPlane out[kMaxClipPlanes];
  ASSERT_EQ(set.CopyPlanes(out), 2);
  EXPECT_EQ(out[1].normal.x, 1.0f);
  // The index table names what is copied, in table order.
  set.indices[0] = 1;
  set.indices[1] = 0;
  set.CopyPlanes(out);
  EXPECT_EQ(out[0].normal.x, 1.0f);
  // usedCount limits how many index entries are followed, even though two planes are still stored.
  set.usedCount = 1;
  EXPECT_EQ(set.CopyPlanes(out), 1);
  set.indices[0] = 40;  // from a damaged save: skipped, not read
  EXPECT_EQ(set.CopyPlanes(out), 0);

  test::ScopedAssertThrow asserts;
  // Slot 5 is refused while only two planes are stored; the assertion arrives here as an
  // exception.
  EXPECT_THROW(set.Add({{1, 0, 0}, 0.0f}, 5), test::AssertionFailure);
}

TEST(ZCameraViewTest, SetFromCameraCopiesAndDerives) {
  ZCameraSource cam = MakeCamera();
  ZCameraView view;
  view.SetFromCamera(cam);
  ASSERT_EQ(view.planeCount, 2);
  // Normal and distance change sign together, so the plane stays where it is and only its positive
  // side flips: (0, 0, 1), -1 becomes (0, 0, -1), 1.
  EXPECT_EQ(view.planes[0].normal.z, -1.0f);  // negated
  EXPECT_EQ(view.planes[0].d, 1.0f);
  EXPECT_EQ(view.planes[1].normal.z, 1.0f);
  EXPECT_EQ(view.planes[1].d, -100.0f);
  // The far clip of 100 times paramA 3 gives 300. A zero product would be useless as a distance,
  // so the second falls back to the far clip itself.
  EXPECT_EQ(view.distances[0], 300.0f);  // F * A
  EXPECT_EQ(view.distances[1], 100.0f);  // F * B is 0: F
  EXPECT_EQ(view.viewport[1], 0.125f);
  EXPECT_EQ(view.viewportAspect, 1.5f);
  EXPECT_EQ(view.renderRoot, 77u);
  EXPECT_TRUE(ZVec3::Equals(view.positionCopy, cam.worldPosition));
  EXPECT_EQ(view.flags[0], 0);
  EXPECT_EQ(view.flags[2], 1);
  EXPECT_FALSE(view.GetFlag0());

  // The same view is filled again, so each derived value must be replaced and not left over.
  // Doubling now gives 100 and 200 in place of the param products, and the full viewport also
  // forces the aspect from 1.5 to 1.
  cam.cameraFlags = kCameraFlagDoubleFar | kCameraFlagFullViewport | 1u | (1u << 26) | (1u << 16) | (1u << 21);
  view.SetFromCamera(cam);
  EXPECT_EQ(view.distances[0], 100.0f);
  EXPECT_EQ(view.distances[1], 200.0f);
  EXPECT_EQ(view.viewport[1], 0.0f);
  EXPECT_EQ(view.viewport[3], 1.0f);
  EXPECT_EQ(view.viewportAspect, 1.0f);
  EXPECT_TRUE(view.GetFlag0());
  EXPECT_EQ(view.flags[1], 1);
  // flags[2] works the other way round: it was 1 with no camera flag set and is 0 now.
  EXPECT_EQ(view.flags[2], 0);
  EXPECT_EQ(view.flags[3], 0);
}

TEST(ZCameraViewTest, ScreenConversions) {
  ZCameraView view;
  view.SetFromCamera(MakeCamera());
  float s[2];
  // The results are 0.4 and -0.15: both are divided by the depth of 4, and y changes sign on the
  // way to the screen.
  view.CameraToScreen(s, ZVec3{2, 1, 4});
  EXPECT_FLOAT_EQ(s[0], 2 * 0.8f / 4);
  EXPECT_FLOAT_EQ(s[1], -1 * 0.8f * 0.75f / 4);
  // The depth of -5 is replaced by 0.001, which avoids a division by zero or a mirrored point; x
  // comes out as 1600.
  view.CameraToScreen(s, ZVec3{2, 1, -5});  // behind the eye: depth clamped
  EXPECT_FLOAT_EQ(s[0], 2 * 0.8f / 0.001f);
  // The point carries the wanted depth in z on entry, and the call fills in x and y. Here they
  // become -6.25 and 12.5.
  ZVec3 p = {0, 0, 10};
  const float screen[2] = {-0.5f, -0.5f};
  view.ScreenToCamera(p, screen);
  EXPECT_FLOAT_EQ(p.x, (10 / 0.8f) * -0.5f);
  EXPECT_FLOAT_EQ(p.y, -(10 / 0.8f) * (1.5f / 0.75f) * -0.5f);
}

TEST(ZCameraViewTest, PlanesToWorldKeepTheInsideSide) {
  MathRandom rnd(51);
  for (int i = 0; i < 100; ++i) {
    ZCameraSource cam = MakeCamera();
    cam.worldRotation = rnd.Rotation();
    cam.worldPosition = rnd.Vec(50);
    cam.clipPlanes.Reset();
    for (int k = 0; k < 4; ++k) cam.clipPlanes.Add({rnd.Unit(), rnd.Uniform(-5, 5)}, k);
    ZCameraView view;
    view.SetFromCamera(cam);
    ZPlane world[kMaxClipPlanes];
    ASSERT_EQ(view.PlanesToWorld(world, kMaxClipPlanes), 4);
    // A camera-space point tested against the camera-space plane gives the same value as
    // its world image against the world plane.
    const ZVec3 local = rnd.Vec(10);
    // Rotation comes before translation, the same order in which the camera places its own space
    // in the world.
    ZVec3 w;
    ZMat3::RotateVec(w, local, cam.worldRotation);
    ZVec3::AddTo(w, cam.worldPosition);
    for (int k = 0; k < 4; ++k) {
      // The comparison uses the view's planes and not those of the source, because the view has
      // already negated them.
      const float inCamera = ZVec3::Dot(view.planes[k].normal, local) + view.planes[k].d;
      const float inWorld = ZVec3::Dot(world[k].normal, w) + world[k].d;
      EXPECT_NEAR(inCamera, inWorld, 1e-3f);
    }
  }
  test::ScopedAssertThrow asserts;
  ZCameraView view;
  view.SetFromCamera(MakeCamera());
  // The view holds two planes, so room for one must trip the assertion; the result is not silently
  // cut short.
  ZPlane one[1];
  EXPECT_THROW(view.PlanesToWorld(one, 1), test::AssertionFailure);
}

}  // namespace
}  // namespace vq
