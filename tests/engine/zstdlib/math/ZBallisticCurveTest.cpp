/*
 * Checks the ballistic curve against independent solutions of motion under gravity with linear
 * drag: the closed parabola when drag is negligible, and a numeric integration in double
 * otherwise. Init fixes the start state and start time, and later queries pass absolute times, so
 * the tests add their elapsed time to that start. The remaining tests write the fields to a
 * recording stream, rewind it and read them into a fresh curve, which must hold the same bits and
 * follow the same path within float rounding.
 */
#include "engine/zstdlib/math/ZBallisticCurve.h"

#include <gtest/gtest.h>

#include "tests/engine/zstdlib/math/ZAnimTestUtil.h"

namespace vq {
namespace {

// A drag of 0.0005 must be ignored altogether. Applied for 3 seconds it would slow the x velocity
// of 4 by about 0.006, far more than the tolerance of 0.00005.
TEST(ZBallisticCurveTest, SmallDragIsTheDragFreeParabola) {
  const ZVec3 x0 = {1, 2, 3}, u0 = {4, 10, -2}, g = {0, -9.81f, 0};
  ZBallisticCurve c;
  c.Init(x0, u0, g, 0.0005f, 2.0f);
  for (float tau : {0.0f, 0.5f, 1.7f, 3.0f}) {
    ZVec3 p, v;
    c.GetPositionAndVelocity(p, v, 2.0f + tau);
    for (int i = 0; i < 3; ++i) {
      const float xi = (&x0.x)[i] + (&u0.x)[i] * tau + (&g.x)[i] * tau * tau / 2;
      const float vi = (&u0.x)[i] + (&g.x)[i] * tau;
      // The tolerance is absolute near zero and grows with the value, so large coordinates are
      // allowed their larger float rounding.
      EXPECT_NEAR((&p.x)[i], xi, 1e-5f * (1 + std::abs(xi)));
      EXPECT_NEAR((&v.x)[i], vi, 1e-5f * (1 + std::abs(vi)));
    }
  }
  ZBallisticCurve negative;
  // A negative drag is stored as 0 and does not speed the body up.
  negative.Init(x0, u0, g, -3.0f, 0.0f);
  EXPECT_EQ(negative.m_fDrag, 0.0f);
}

TEST(ZBallisticCurveTest, DragMatchesNumericIntegration) {
  // Small drags make |C1| and |C2| ~ |g|/k^2 ~ 1e7; the curve must still be accurate to
  // the float rounding of its results.
  for (float k : {0.001f, 0.0012f, 0.003f, 0.05f, 0.8f, 3.0f}) {
    const ZVec3 x0 = {0.3f, 1, -7.25f}, u0 = {20, 15, 5}, g = {0, -9.81f, 0};
    ZBallisticCurve c;
    c.Init(x0, u0, g, k, 10.0f);
    // Fourth-order Runge-Kutta of dx/dt = v, dv/dt = g - k v, in double.
    double x[3] = {x0.x, x0.y, x0.z}, v[3] = {u0.x, u0.y, u0.z};
    const double gd[3] = {g.x, g.y, g.z};
    const double h = 1e-3;
    // The loop includes step 3000 so that the state at 3 seconds is compared too. The comparison
    // comes before the advance, when x and v still belong to time step * h; step 0 thus checks the
    // start state.
    for (int step = 0; step <= 3000; ++step) {
      if (step % 250 == 0) {
        ZVec3 p, vel;
        c.GetPositionAndVelocity(p, vel, 10.0f + float(step * h));  // halves: exact in float
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR((&p.x)[i], x[i], 2e-6 * (1 + std::abs(x[i]))) << k << " " << step << " " << i;
          EXPECT_NEAR((&vel.x)[i], v[i], 2e-6 * (1 + std::abs(v[i]))) << k << " " << step << " " << i;
        }
      }
      for (int i = 0; i < 3; ++i) {
        // The acceleration depends only on the velocity of the same axis, so the three axes can be
        // integrated one after another.
        auto acc = [&](double vel) { return gd[i] - k * vel; };
        const double k1v = acc(v[i]), k1x = v[i];
        const double k2v = acc(v[i] + h / 2 * k1v), k2x = v[i] + h / 2 * k1v;
        const double k3v = acc(v[i] + h / 2 * k2v), k3x = v[i] + h / 2 * k2v;
        const double k4v = acc(v[i] + h * k3v), k4x = v[i] + h * k3v;
        x[i] += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v[i] += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      }
    }
  }
}

TEST(ZBallisticCurveTest, FieldsRoundTrip) {
  ZBallisticCurve c;
  c.Init(ZVec3{1, 2, 3}, ZVec3{4, 5, 6}, ZVec3{0, -9.81f, 0}, 0.2f, 1.5f);
  test::RecordingStream stream;
  c.Serialize(stream);
  // The names must appear in exactly this order, which is also the order in which a reader
  // consumes the fields.
  EXPECT_EQ(stream.keyNames, (std::vector<std::string>{"m_vScaledGrav", "m_fDrag", "m_vC1", "m_vC2", "m_fTime0"}));
  EXPECT_EQ(stream.items[0].words.size(), 3u);
  stream.Rewind();
  ZBallisticCurve back;
  back.Serialize(stream);
  EXPECT_TRUE(test::SameSavedFields(back, c));
}

// A loaded curve follows the saved one; the only loss is the float rounding of the saved
// values (about 0.5 in position at |C1| ~ 1e7 for drag 0.001).
TEST(ZBallisticCurveTest, LoadedCurveFollowsTheSavedOne) {
  for (float k : {0.0f, 0.001f, 0.2f, 4.0f}) {
    ZBallisticCurve c;
    c.Init(ZVec3{1.25f, 2, -3}, ZVec3{14, 5, 6}, ZVec3{0, -9.81f, 0}, k, 100.0f);
    test::RecordingStream stream;
    c.Serialize(stream);
    stream.Rewind();
    ZBallisticCurve back;
    back.Serialize(stream);
    for (float tau : {0.0f, 0.5f, 2.0f, 6.0f}) {
      ZVec3 p, q, v, w;
      c.GetPositionAndVelocity(p, v, 100.0f + tau);
      back.GetPositionAndVelocity(q, w, 100.0f + tau);
      // Gives the gap from |x| to the next larger float. For drag 0.001, |C1| in y is near 9.81 /
      // 0.001^2, about 1e7, where that gap is 1.
      auto ulp = [](float x) { return std::nextafter(std::abs(x), 1e30f) - std::abs(x); };
      for (int i = 0; i < 3; ++i) {
        // Velocity: vt - k*C2 with both saved values rounded.
        const float savedP = ulp((&c.m_vC1.x)[i]);
        // The error of C2 reaches the velocity multiplied by the drag. At drag 0.001 a gap of 1 in
        // C2 adds 0.001, and the scaled gravity near 9810 adds about another 0.001.
        const float savedV = k * ulp((&c.m_vC2.x)[i]) + ulp((&c.m_vScaledGrav.x)[i]);
        EXPECT_NEAR((&q.x)[i], (&p.x)[i], savedP + 2e-6f * (1 + std::abs((&p.x)[i]))) << k << " " << tau;
        EXPECT_NEAR((&w.x)[i], (&v.x)[i], savedV + 2e-6f * (1 + std::abs((&v.x)[i]))) << k << " " << tau;
      }
    }
  }
}

}  // namespace
}  // namespace vq
