// The four-lane and scalar lighting paths against a double-precision reference computed from
// the world-space lights, and the degenerate lights and points both paths must survive.
#include "engine/drawing/lighting/ZLightingBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Results lie in 0..1. The four-lane path refines its reciprocal and reciprocal-root estimates
// once (relative error near 1e-6 before float rounding); float rounding of the differences and
// dot products, times fall-off factors up to about 20 in the tables below and the direction
// correction's factor of at most 2, stays well below this absolute tolerance.
constexpr double kTolerance = 2e-4;

// ---------------------------------------------------------------------------------------------
// Double-precision reference, straight from the light's world values.

struct D3 {
  double x, y, z;
};
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Scale(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 Add(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 ToD(const ZVec3& v) { return {v.x, v.y, v.z}; }
// A NaN fails both comparisons and comes back unchanged, so it would show up in the reference
// instead of turning into 0 or 1.
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Smoothstep: 0, 0.5 and 1 map to themselves, with zero slope at both ends. The input must already
// lie in 0..1.
double Smooth(double s) { return s * s * (3 - 2 * s); }
// World to the geom's frame: components along its right, up and forward rows.
D3 ToGeom(D3 v, const ZMat3& m) { return {Dot(v, ToD(m.row2)), Dot(v, ToD(m.row1)), Dot(v, ToD(m.row0))}; }
// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
void Colour(double* out, std::uint32_t packed, double scale) {
  out[0] = double((packed >> 16) & 0xFF) * scale;
  out[1] = double((packed >> 8) & 0xFF) * scale;
  out[2] = double(packed & 0xFF) * scale;
}

// One light in the geom's frame, in doubles. For the hemisphere and directional kinds `colour`
// holds the second colour and `diff` the step from it to the first; for the other kinds `diff`
// stays zero.
struct RefLight {
  int type;
  std::uint32_t flags;
  D3 pos, axis1, axis2, fwd, dir;
  double colour[3], diff[3], extra[3];
  double inner, outer, cosOuter, coneFactor, hs, vs, edge, edgeFactor;
};

// Works from the same ZLightSource that FillLightRecord reads, but never from the record, so an
// error in building the record shows up as a mismatch.
RefLight MakeRef(const ZLightSource& s, const ZMat3& geomRot, const ZVec3& geomPos) {
  RefLight r{};
  r.type = s.type;
  r.flags = s.flags;
  r.pos = ToGeom(Sub(ToD(s.position), ToD(geomPos)), geomRot);
  r.axis1 = ToGeom(ToD(s.rotation.row2), geomRot);
  r.axis2 = ToGeom(ToD(s.rotation.row1), geomRot);
  r.fwd = ToGeom(ToD(s.rotation.row0), geomRot);
  r.dir = ToGeom(ToD(s.direction), geomRot);
  const double c = double(s.intensity) / 255.0;
  if (s.type == kLightHemisphere || s.type == kLightDirectional) {
    double first[3];
    Colour(r.colour, s.secondColour, c);
    Colour(first, s.colour, c);
    // With this difference, colour + diff * h gives the second colour at h = 0 and the first at h
    // = 1.
    for (int i = 0; i < 3; ++i) r.diff[i] = first[i] - r.colour[i];
  } else {
    Colour(r.colour, s.colour, c);
  }
  for (int i = 0; i < 3; ++i) r.extra[i] = s.extraColour[i];
  r.inner = s.innerRange;
  r.outer = s.outerRange;
  r.cosOuter = s.cosOuter;
  r.coneFactor = s.coneFactor;
  // The projector terms are worked out for each kind, but LocalWeight reads them only for
  // projectors, so their values for other lights have no effect.
  const double t = std::tan(double(s.horizontalAngle));
  // The scales make |x * hs / z| and |y * vs / z| equal 1 on the outer edges. The half-widths at
  // unit distance are t * sqrt(aspect) across and t / sqrt(aspect) up, so their ratio is the
  // aspect.
  r.hs = 1.0 / (t * std::sqrt(double(s.aspect)));
  r.vs = r.hs * s.aspect;
  // The fraction of the half-width where the fade begins. For angles 0.5 and 0.25 it is 0.2553 /
  // 0.5463, about 0.467, and edgeFactor is then about 1.88.
  r.edge = std::tan(double(s.innerAngle)) / t;
  r.edgeFactor = 1.0 / (1.0 - r.edge);
  return r;
}

struct RefPoint {
  D3 p, n, factor;
};

// Weight of a spot, point or projector light at a point; `d` and `q` out.
double LocalWeight(const RefLight& l, const RefPoint& pt, D3& d, double& q) {
  // `d` runs from the point to the light, so its dot product with the light's forward axis is
  // negative for points in front; the spot term below negates it for that reason.
  d = Sub(l.pos, pt.p);
  const double dist = std::sqrt(Dot(d, d));
  q = 1.0 / dist;
  // The cosine at the surface times a linear range fall-off: 1 up to the inner range, 0 from the
  // outer. With ranges 2 and 6, a distance of 4 gives (6 - 4) / (6 - 2) = 0.5.
  double w = std::max(Dot(pt.n, d), 0.0) * q * Clamp01((l.outer - dist) / (l.outer - l.inner));
  // The cosine of the angle off the axis, rescaled so that the outer cone gives 0 and the inner
  // cone 1, then smoothed.
  if (l.type == kLightSpot) w *= Smooth(Clamp01((-q * Dot(d, l.fwd) - l.cosOuter) * l.coneFactor));
  if (l.type == kLightRectProjector) {
    const double x = Dot(d, l.axis1), y = Dot(d, l.axis2), z = Dot(d, l.fwd);
    const double u = Clamp01((std::fabs(x * l.hs / z) - l.edge) * l.edgeFactor);
    const double v = Clamp01((std::fabs(y * l.vs / z) - l.edge) * l.edgeFactor);
    // The two edge fades are multiplied first and smoothed once. Smoothing each axis by itself
    // would give other values near the corners.
    w *= Smooth((1 - u) * (1 - v));
  }
  return w;
}

bool Taken(const RefLight& l, bool all) { return all || (l.flags & kLightRecordOnRequest) == 0; }

// Reference for the lightPoints functions, which give a diffuse colour only. The secondary flag
// plays no part here: a light carrying it adds to the diffuse sum like the rest. Clamping waits
// until all lights are summed.
D3 RefLightPoint(const std::vector<RefLight>& lights, const RefPoint& pt, bool all) {
  D3 diffuse{0, 0, 0};
  for (const RefLight& l : lights) {
    if (!Taken(l, all)) continue;
    // The comparison relies on the spot, point and projector constants lying at or below
    // kLightRectProjector and the two sky kinds above it.
    if (l.type <= kLightRectProjector) {
      D3 d;
      double q;
      const double w = LocalWeight(l, pt, d, q);
      diffuse = Add(diffuse, {w * pt.factor.x * l.colour[0], w * pt.factor.y * l.colour[1], w * pt.factor.z * l.colour[2]});
    } else {
      // `h` is 1 for a normal facing against the light's forward axis and 0 for one facing along
      // it. Directional lights take this same blend here, unlike in RefComputeBatch.
      const double h = (1 - Dot(pt.n, l.fwd)) * 0.5;
      diffuse = Add(diffuse, {(l.colour[0] + l.diff[0] * h) * pt.factor.x, (l.colour[1] + l.diff[1] * h) * pt.factor.y,
                              (l.colour[2] + l.diff[2] * h) * pt.factor.z});
    }
  }
  return {Clamp01(diffuse.x), Clamp01(diffuse.y), Clamp01(diffuse.z)};
}

struct RefBatchResult {
  D3 diffuse, direction, secondary;
};

// Reference for the compute functions. Lights add to a diffuse colour, a brightness-weighted
// direction towards the light, and a secondary colour; the direction is then normalised and used
// to correct the diffuse sum.
RefBatchResult RefComputeBatch(const std::vector<RefLight>& lights, const RefPoint& pt, bool all) {
  D3 diffuse{0, 0, 0}, dir{0, 0, 0}, sec{0, 0, 0};
  for (const RefLight& l : lights) {
    if (!Taken(l, all)) continue;
    const bool secondary = (l.flags & kLightRecordSecondary) != 0;
    const D3 colour{l.colour[0], l.colour[1], l.colour[2]};
    const double lum = (colour.x + colour.y + colour.z) / 3.0;
    if (l.type <= kLightRectProjector) {
      D3 d;
      double q;
      const double w = LocalWeight(l, pt, d, q);
      if (secondary) {
        sec = Add(sec, Scale(colour, w));
      } else {
        diffuse = Add(diffuse, Scale(colour, w));
        // d * q is the unit vector to the light, so a light pulls the direction in proportion to
        // its mean colour and its weight at the point.
        dir = Add(dir, Scale(d, q * lum * w));
      }
    } else if (l.type == kLightHemisphere) {
      const D3 back = Scale(l.fwd, -1);
      const double nb = Dot(pt.n, back);
      // Moves from the normal towards the light by nb: at nb = 1 the result is `back`, at nb = 0
      // or below it stays the normal.
      D3 bent = Add(pt.n, Scale(Sub(back, pt.n), std::max(0.0, nb)));
      const double len = std::sqrt(Dot(bent, bent));
      bent = len > 0 ? Scale(bent, 1 / len) : D3{0, 0, 0};
      // 0.5 + 0.5 * nb equals the `h` of RefLightPoint, since `back` is the negated forward axis.
      const D3 at = Add(Scale({l.diff[0], l.diff[1], l.diff[2]}, 0.5 + 0.5 * nb), colour);
      if (secondary) {
        sec = Add(sec, at);
      } else {
        dir = Add(dir, Scale(bent, (at.x + at.y + at.z) / 3.0));
        // The factor dot(bent, n) is undone by the correction at the end. For a lone hemisphere
        // with nb = 0.5, `bent` is 30 degrees off the normal: 0.866 here times 1 / 0.866 there
        // gives `at` again.
        diffuse = Add(diffuse, Scale(at, Dot(bent, pt.n)));
      }
    } else if (l.type == kLightDirectional) {
      const double t = -Dot(pt.n, l.dir);
      const D3 extra{l.extra[0], l.extra[1], l.extra[2]};
      if (secondary) {
        sec = Add(sec, Scale(extra, std::max(t, 0.0)));
      } else {
        // A directional light behind the surface gives no diffuse, but this small weight still
        // tilts the direction towards it. Without it, a point with only that light would end up
        // with a zero direction.
        double weight = -0.001;
        if (t > 0) {
          diffuse = Add(diffuse, Scale(colour, t));
          weight = -t * lum;
        }
        dir = Add(dir, Scale(l.dir, weight));
        // The extra colour goes in whole, whatever the angle, whereas a light flagged as secondary
        // has it scaled by the cosine.
        sec = Add(sec, extra);
      }
    }
  }
  // With no direction at all the factor stays 1 and the returned direction is the zero vector.
  double m = 1;
  const double len = std::sqrt(Dot(dir, dir));
  if (len != 0) {
    dir = Scale(dir, 1 / len);
    const double k = Dot(dir, pt.n);
    // Dividing by k turns light measured along the mean direction back into brightness, limited to
    // a doubling: k = 0.8 gives 1.25, k = 0.1 gives 2. A negative k makes the factor negative, and
    // the clamp below then yields 0.
    m = k == 0 ? 0 : std::min(1 / k, 2.0);
  }
  RefBatchResult r;
  r.diffuse = {Clamp01(diffuse.x * pt.factor.x * m), Clamp01(diffuse.y * pt.factor.y * m), Clamp01(diffuse.z * pt.factor.z * m)};
  r.direction = dir;
  // The direction correction is left out on purpose for the secondary sum; only the colour factor
  // applies.
  r.secondary = {Clamp01(sec.x * pt.factor.x), Clamp01(sec.y * pt.factor.y), Clamp01(sec.z * pt.factor.z)};
  return r;
}

// ---------------------------------------------------------------------------------------------
// Lights and points.

// A deterministic generator (the same numbers on every machine).
struct Lcg {
  std::uint64_t s = 0x2545F4914F6CDD1DULL;
  double Next() {
    // Unsigned overflow wraps modulo 2^64, which the generator depends on.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits times 2^-53 fit a double exactly, so the result is at least 0 and always
    // below 1.
    return double(s >> 11) * (1.0 / 9007199254740992.0);
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

ZMat3 Facing(const ZVec3& direction) {
  ZMat3 m;
  ZMat3::SetFromDirection(m, &direction, nullptr);
  return m;
}

// The angles are measured from the axis in radians, inner before outer. Equal angles make
// coneFactor infinite, which the degenerate-light test uses.
ZLightSource Spot(ZVec3 pos, ZVec3 dir, float inner, float outer, float innerAngle, float outerAngle,
                  std::uint32_t colour) {
  ZLightSource s;
  s.type = kLightSpot;
  s.position = pos;
  s.rotation = Facing(dir);
  s.colour = colour;
  s.intensity = 1.0f;
  s.innerRange = inner;
  s.outerRange = outer;
  s.outerAngle = outerAngle;
  s.cosOuter = std::cos(outerAngle);
  s.cosInner = std::cos(innerAngle);
  s.coneFactor = 1.0f / (s.cosInner - s.cosOuter);
  return s;
}

ZLightSource Point(ZVec3 pos, float inner, float outer, std::uint32_t colour, float intensity = 1.0f) {
  ZLightSource s;
  s.type = kLightPoint;
  s.position = pos;
  ZMat3::SetIdentity(s.rotation);
  s.colour = colour;
  s.intensity = intensity;
  s.innerRange = inner;
  s.outerRange = outer;
  return s;
}

// Takes the outer angle before the inner one, the reverse of Spot, and swaps them in the call
// below.
ZLightSource Projector(ZVec3 pos, ZVec3 dir, float inner, float outer, float angle, float innerAngle, float aspect,
                       std::uint32_t colour) {
  ZLightSource s = Spot(pos, dir, inner, outer, innerAngle, angle, colour);
  s.type = kLightRectProjector;
  s.horizontalAngle = angle;
  s.innerAngle = innerAngle;
  s.aspect = aspect;
  return s;
}

// Builds both sky kinds. As MakeRef blends them, `colour` reaches normals facing against `dir` and
// `secondColour` those facing along it; for a directional light RefComputeBatch uses only
// `secondColour`.
ZLightSource Sky(int type, ZVec3 dir, std::uint32_t ground, std::uint32_t sky, float er, float eg, float eb) {
  ZLightSource s;
  s.type = type;
  s.rotation = Facing(dir);
  s.direction = dir;
  // The reference takes dot products with this vector as cosines, so it must have unit length;
  // callers pass unnormalised directions.
  ZVec3::Normalize(s.direction);
  s.colour = ground;
  s.secondColour = sky;
  s.intensity = 0.8f;
  s.extraColour[0] = er;
  s.extraColour[1] = eg;
  s.extraColour[2] = eb;
  return s;
}

// Every kind, with ranges from small to huge and cones from narrow to wide; some only lit on
// request, some into the secondary result.
std::vector<ZLightSource> LightTable() {
  // The table has 14 entries, and the loop over `first` in the main test stops at 14. A light
  // added here needs that bound raised to be used as a starting light.
  std::vector<ZLightSource> t;
  t.push_back(Point({1, 2, 0}, 0.5f, 6.0f, 0xFF8040));
  t.push_back(Spot({0, 4, -2}, {0, -1, 0.4f}, 1.0f, 9.0f, 0.3f, 0.6f, 0x40A0FF));
  t.push_back(Projector({-3, 3, 1}, {0.6f, -1, 0}, 0.0f, 12.0f, 0.7f, 0.4f, 1.5f, 0xFFFFFF));
  t.push_back(Sky(kLightHemisphere, {0, -1, 0.2f}, 0x203040, 0x8090A0, 0.1f, 0.05f, 0.0f));
  t.push_back(Sky(kLightDirectional, {0.3f, -1, -0.5f}, 0x101010, 0xE0D0C0, 0.2f, 0.2f, 0.3f));
  t.push_back(Point({0, 0, 1e5f}, 0.0f, 1e6f, 0x00FF00));       // huge range
  t.push_back(Spot({2, -1, 3}, {-0.5f, 0.2f, -1}, 0.0f, 5.0f, 0.05f, 0.1f, 0xFF00FF));  // narrow cone
  t.push_back(Point({-1, 1, 1}, 0.0f, 0.0f, 0xFFFFFF));         // zero range: lights nothing
  ZLightSource onRequest = Point({0.5f, 1, -1}, 1.0f, 8.0f, 0xFFFF00);
  onRequest.flags = kLightRecordOnRequest;
  t.push_back(onRequest);
  ZLightSource secondary = Spot({-2, 2, -2}, {1, -1, 1}, 0.5f, 10.0f, 0.5f, 1.0f, 0x80FF80);
  secondary.flags = kLightRecordSecondary;
  t.push_back(secondary);
  t.push_back(Spot({1, 1, 1}, {0, 0, 1}, 2.0f, 2.5f, 1.2f, 1.4f, 0xC0C0C0));  // wide cone, short range
  t.push_back(Projector({2, 3, -3}, {-0.2f, -1, 0.3f}, 2.0f, 20.0f, 0.3f, 0.0f, 0.75f, 0x6080FF));
  ZLightSource skySecondary = Sky(kLightHemisphere, {0, 1, 0}, 0x402010, 0x104020, 0.0f, 0.1f, 0.1f);
  skySecondary.flags = kLightRecordSecondary;
  t.push_back(skySecondary);
  ZLightSource sunSecondary = Sky(kLightDirectional, {-1, -0.5f, 0}, 0x000000, 0x808080, 0.3f, 0.1f, 0.2f);
  sunSecondary.flags = kLightRecordSecondary;
  t.push_back(sunSecondary);
  return t;
}

// `records` and `refs` run in parallel: the same index is the same light, once as the code under
// test sees it and once for the reference.
struct Scene {
  ZMat3 geomRot;
  ZVec3 geomPos;
  std::vector<ZLightRecord> records;
  std::vector<RefLight> refs;
  std::vector<RefPoint> points;
};

// `lightCount` lights of the table starting at `first`, seen by a rotated, moved geom, and
// `pointCount` points with unit normals and colour factors.
Scene MakeScene(int first, int lightCount, int pointCount, std::uint64_t seed) {
  Scene s;
  ZVec3 axis{0.3f, 1.0f, -0.2f};
  ZVec3::Normalize(axis);
  ZMat3::SetAxisAngleDeg(s.geomRot, 35.0f, axis);
  s.geomPos = {0.5f, -0.25f, 0.75f};
  const std::vector<ZLightSource> table = LightTable();
  for (int i = 0; i < lightCount; ++i) {
    // The index wraps, so a run that starts near the end of the table carries on from its
    // beginning.
    const ZLightSource& src = table[(first + i) % table.size()];
    ZLightRecord r;
    EXPECT_TRUE(FillLightRecord(r, src, s.geomRot, s.geomPos));
    s.records.push_back(r);
    s.refs.push_back(MakeRef(src, s.geomRot, s.geomPos));
  }
  Lcg rng;
  // The seed is mixed into the fixed starting state, so equal arguments give equal points and both
  // paths are tested on the same scene.
  rng.s ^= seed;
  for (int i = 0; i < pointCount; ++i) {
    RefPoint p;
    p.p = {rng.Range(-3, 3), rng.Range(-1, 2), rng.Range(-3, 3)};
    D3 n{rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)};
    n = Scale(n, 1 / std::sqrt(Dot(n, n)));
    // The reference reads the float values the batch holds.
    p.p = {float(p.p.x), float(p.p.y), float(p.p.z)};
    p.n = {float(n.x), float(n.y), float(n.z)};
    p.factor = {float(rng.Range(0.2, 1.5)), float(rng.Range(0.2, 1.5)), float(rng.Range(0.2, 1.5))};
    s.points.push_back(p);
  }
  return s;
}

void Fill(ZLightingBatch& b, const std::vector<RefPoint>& points) {
  // The reset also clears results of an earlier run, and leaves the entries beyond the given
  // points at their defaults. Callers must pass at most 32 points.
  b = ZLightingBatch{};
  for (size_t i = 0; i < points.size(); ++i) {
    b.posX[i] = float(points[i].p.x), b.posY[i] = float(points[i].p.y), b.posZ[i] = float(points[i].p.z);
    b.normalX[i] = float(points[i].n.x), b.normalY[i] = float(points[i].n.y), b.normalZ[i] = float(points[i].n.z);
    b.factorR[i] = float(points[i].factor.x), b.factorG[i] = float(points[i].factor.y), b.factorB[i] = float(points[i].factor.z);
  }
}

void ExpectNear3(const float* x, const float* y, const float* z, int i, D3 ref, const std::string& what) {
  EXPECT_NEAR(x[i], ref.x, kTolerance) << what << " point " << i;
  EXPECT_NEAR(y[i], ref.y, kTolerance) << what << " point " << i;
  EXPECT_NEAR(z[i], ref.z, kTolerance) << what << " point " << i;
}

using LightPointsFn = void (*)(ZLightingBatch&, int, const ZLightRecord*, int, bool);
using ComputeFn = void (*)(ZLightingBatch&, int, const ZLightRecord*, int, std::uint32_t, bool);
struct Path {
  const char* name;
  LightPointsFn lightPoints;
  ComputeFn compute;
};
// The order matters: OnePoint's arrays use the same index, 0 for four-lane and 1 for scalar.
const Path kPaths[] = {{"four-lane", LightPointsSSE, ComputeLightingBatchSSE},
                       {"scalar", LightPoints, ComputeLightingBatch}};

// ---------------------------------------------------------------------------------------------

TEST(ZLightingBatchTest, BothPathsMatchTheReferenceForOneToTwelveLightsOfEveryKind) {
  ZLightingBatch& b = GetLightingBatch();
  int litPoints = 0, litDirections = 0;
  for (const Path& path : kPaths) {
    for (int lightCount = 1; lightCount <= 12; ++lightCount) {
      for (int first = 0; first < 14; first += 3) {
        // One point and seven leave a group of four partly filled; 32 is the full batch.
        for (int pointCount : {1, 7, 32}) {
          for (bool all : {false, true}) {
            const Scene s = MakeScene(first, lightCount, pointCount, std::uint64_t(lightCount * 131 + first));
            const std::string what = std::string(path.name) + " lights " + std::to_string(lightCount) + " from " +
                                     std::to_string(first) + (all ? " all" : "");
            Fill(b, s.points);
            path.lightPoints(b, pointCount, s.records.data(), lightCount, all);
            for (int i = 0; i < pointCount; ++i) {
              const D3 ref = RefLightPoint(s.refs, s.points[i], all);
              ExpectNear3(b.diffuseR, b.diffuseG, b.diffuseB, i, ref, what + " diffuse");
              litPoints += ref.x > 0.01 && ref.x < 0.99;
            }
            // The batch is filled afresh because the lightPoints call has written its diffuse
            // results into it.
            Fill(b, s.points);
            path.compute(b, pointCount, s.records.data(), lightCount, 0, all);
            for (int i = 0; i < pointCount; ++i) {
              const RefBatchResult ref = RefComputeBatch(s.refs, s.points[i], all);
              ExpectNear3(b.diffuseR, b.diffuseG, b.diffuseB, i, ref.diffuse, what + " batch diffuse");
              ExpectNear3(b.directionX, b.directionY, b.directionZ, i, ref.direction, what + " batch direction");
              ExpectNear3(b.secondaryR, b.secondaryG, b.secondaryB, i, ref.secondary, what + " batch secondary");
              // A reference direction has length 1 or 0, so this counts the points where some
              // light gave one.
              litDirections += Dot(ref.direction, ref.direction) > 0.5;
            }
          }
        }
      }
    }
  }
  // The tables light most points partly, so the comparison is not one of zeros and ones.
  EXPECT_GT(litPoints, 1000);
  // Both counters are taken over 9,600 compared points: 2 paths, 12 light counts, 5 starting
  // lights, 40 points and 2 settings of `all`.
  EXPECT_GT(litDirections, 1000);
}

// One point at `p` with normal `n` (colour factor 1) lit by one light on both paths; the
// diffuse red channel of each.
struct OnePoint {
  float lit[2];
  float batch[2];
};

// The identity frame at the origin leaves the light's values as given. Four entries hold the same
// point, though the count is 1 and only entry 0 is read back.
OnePoint LightOne(const ZLightSource& light, ZVec3 p, ZVec3 n) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZLightRecord r;
  EXPECT_TRUE(FillLightRecord(r, light, identity, ZVec3{0, 0, 0}));
  OnePoint out{};
  ZLightingBatch& b = GetLightingBatch();
  for (int k = 0; k < 2; ++k) {
    for (int pass = 0; pass < 2; ++pass) {
      // Each of the four runs starts from a reset batch, so no result can be left over from the
      // run before.
      b = ZLightingBatch{};
      for (int i = 0; i < 4; ++i) {
        b.posX[i] = p.x, b.posY[i] = p.y, b.posZ[i] = p.z;
        b.normalX[i] = n.x, b.normalY[i] = n.y, b.normalZ[i] = n.z;
        b.factorR[i] = b.factorG[i] = b.factorB[i] = 1.0f;
      }
      if (pass == 0)
        kPaths[k].lightPoints(b, 1, &r, 1, true);
      else
        kPaths[k].compute(b, 1, &r, 1, 0, true);
      (pass == 0 ? out.lit : out.batch)[k] = b.diffuseR[0];
    }
  }
  return out;
}

// The fall-off edges: full light at the inner range, none at the far range; the cone's
// smoothstep 0 on the outer cone and 1 on the inner cone; the projector's edges likewise. The
// point faces the light, so N · d̂ = 1 and the red channel is the fall-off itself.
TEST(ZLightingBatchTest, FallOffEdges) {
  const float outerAngle = 0.6f, innerAngle = 0.3f;
  // A point `dist` away from the origin and `angle` off the downward axis, which is where the spot
  // below points.
  auto onCone = [](float angle, float dist) {
    return ZVec3{dist * std::sin(angle), -dist * std::cos(angle), 0.0f};
  };
  // The normal from `p` back to the light at the origin. It also keeps the compute result equal to
  // the plain one, because k is 1 and the direction correction then changes nothing.
  auto facing = [](ZVec3 p) {
    ZVec3 n{-p.x, -p.y, -p.z};
    ZVec3::Normalize(n);
    return n;
  };
  const ZLightSource point = Point({0, 0, 0}, 2.0f, 6.0f, 0xFF0000);
  const ZLightSource spot = Spot({0, 0, 0}, {0, -1, 0}, 0.0f, 100.0f, innerAngle, outerAngle, 0xFF0000);
  const ZLightSource projector = Projector({0, 0, 0}, {0, -1, 0}, 0.0f, 100.0f, 0.5f, 0.25f, 1.0f, 0xFF0000);
  // `expected` leaves out the range for the spot and projector; the loop multiplies it in, so the
  // inner cone at 10 units is compared with 0.9. The factor 0.999 keeps rounding from pushing the
  // projector's inner-edge point into the fade.
  struct Case {
    const char* what;
    const ZLightSource* light;
    ZVec3 p;
    double expected;
  } cases[] = {
      {"point at the inner range", &point, {0, -2, 0}, 1.0},
      {"point halfway", &point, {0, -4, 0}, 0.5},
      {"point at the far range", &point, {0, -6, 0}, 0.0},
      {"point beyond the far range", &point, {0, -7, 0}, 0.0},
      {"spot on its axis", &spot, {0, -1, 0}, 1.0},
      {"spot on the inner cone", &spot, onCone(innerAngle, 10), 1.0},
      {"spot on the outer cone", &spot, onCone(outerAngle, 10), 0.0},
      {"spot outside the cone", &spot, onCone(0.8f, 10), 0.0},
      {"projector on its axis", &projector, {0, -10, 0}, 1.0},
      {"projector on the inner edge", &projector, {10 * std::tan(0.25f) * 0.999f, -10, 0}, 1.0},
      {"projector on the outer edge", &projector, {10 * std::tan(0.5f), -10, 0}, 0.0},
  };
  for (const Case& c : cases) {
    // The spot and projector reach 100 units from 0: their range attenuation is 1 - |p| / 100.
    const double expected = c.light == &point ? c.expected : c.expected * (1.0 - ZVec3::Length(c.p) / 100.0);
    const OnePoint got = LightOne(*c.light, c.p, facing(c.p));
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(got.lit[k], expected, kTolerance) << c.what << " " << kPaths[k].name;
      EXPECT_NEAR(got.batch[k], expected, kTolerance) << c.what << " batch " << kPaths[k].name;
    }
  }
}

// Lights whose parameters would divide by zero or overflow, and points that sit on the light:
// the results are finite and the fall-off a hard edge. (1 / (outer - inner) for equal ranges,
// 1 / (cos inner - cos outer) for equal cones, 1 / z on a projector's plane, 1 / |d| at the
// light's own position, an infinite range.)
TEST(ZLightingBatchTest, DegenerateLightsAndPointsGiveFiniteResults) {
  // At distance 5 the fall-off is 0 times an infinite factor, which plain arithmetic turns into
  // NaN; the expected result there is 0.
  ZLightSource equalRanges = Point({0, 0, 0}, 5.0f, 5.0f, 0xFF0000);
  ZLightSource equalCones = Spot({0, 0, 0}, {0, -1, 0}, 0.0f, 100.0f, 0.5f, 0.5f, 0xFF0000);
  equalCones.coneFactor = 1.0f / (equalCones.cosInner - equalCones.cosOuter);  // infinite
  // (outer - distance) / (outer - inner) is infinity over infinity here, yet full light is
  // expected.
  ZLightSource infinite = Point({0, 0, 0}, 0.0f, INFINITY, 0xFF0000);
  // Equal angles make the edge factor infinite, but a record must still be built, since LightOne
  // expects FillLightRecord to succeed.
  const ZLightSource projector = Projector({0, 0, 0}, {0, -1, 0}, 0.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0xFF0000);
  const ZLightSource point = Point({1, 1, 1}, 0.0f, 10.0f, 0xFF0000);
  // Here `expected` already includes the range fall-off: the point inside the equal cones, at 10
  // of 100 units, gets 0.9.
  struct Case {
    const char* what;
    ZLightSource light;
    ZVec3 p, n;
    double expected;
  } cases[] = {
      {"equal ranges, inside", equalRanges, {0, -4.9f, 0}, {0, 1, 0}, 1.0},
      {"equal ranges, on the edge", equalRanges, {0, -5, 0}, {0, 1, 0}, 0.0},
      {"equal ranges, outside", equalRanges, {0, -5.1f, 0}, {0, 1, 0}, 0.0},
      {"equal cones, inside", equalCones, {0, -10, 0}, {0, 1, 0}, 0.9},
      {"equal cones, outside", equalCones, {10 * std::sin(0.6f), -10 * std::cos(0.6f), 0}, {0, 1, 0}, 0.0},
      {"infinite range", infinite, {0, -10, 0}, {0, 1, 0}, 1.0},
      {"projector, point on its plane", projector, {3, 0, 0}, {-1, 0, 0}, 0.0},
      {"projector, point at the light", projector, {0, 0, 0}, {0, 1, 0}, 0.0},
      {"point at the light", point, {1, 1, 1}, {0, 1, 0}, 0.0},
  };
  for (const Case& c : cases) {
    const OnePoint got = LightOne(c.light, c.p, c.n);
    for (int k = 0; k < 2; ++k) {
      // A NaN fails this comparison as well, so the check also proves the result finite.
      EXPECT_NEAR(got.lit[k], c.expected, kTolerance) << c.what << " " << kPaths[k].name;
      EXPECT_NEAR(got.batch[k], c.expected, kTolerance) << c.what << " batch " << kPaths[k].name;
    }
  }
}

// Grazing light: the direction correction divides by N · direction but at most doubles, and
// with the no-lighting option every point gets zero diffuse, direction (0, 0, 1) and half the
// complement of the skies' extra colours as secondary.
TEST(ZLightingBatchTest, DirectionCorrectionCapAndNoLightingOption) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // The point lies about 10 units away, well inside the inner range of 100, so the range fall-off
  // is 1 and only the angle matters.
  ZLightSource light = Point({10, 1, 0}, 100.0f, 200.0f, 0x404040);
  ZLightRecord records[3];
  ASSERT_TRUE(FillLightRecord(records[0], light, identity, ZVec3{0, 0, 0}));
  ASSERT_TRUE(FillLightRecord(records[1], Sky(kLightHemisphere, {0, -1, 0}, 0, 0, 0.25f, 0.5f, 1.5f), identity, {0, 0, 0}));
  ASSERT_TRUE(FillLightRecord(records[2], Sky(kLightDirectional, {0, -1, 0}, 0, 0, 0.25f, 0.0f, 0.0f), identity, {0, 0, 0}));
  for (const Path& path : kPaths) {
    ZLightingBatch& b = GetLightingBatch();
    b = ZLightingBatch{};
    b.normalY[0] = 1.0f;  // the light is about 84 degrees off the normal
    b.factorR[0] = b.factorG[0] = b.factorB[0] = 1.0f;
    path.compute(b, 1, records, 1, 0, false);
    // N · direction is 1 / sqrt(101), about 0.1, whose inverse of about 10 is cut to 2. The
    // diffuse is then 0.251 * 0.0995 * 2, about 0.05.
    const double nd = 1.0 / std::sqrt(101.0), colour = 64.0 / 255.0;
    EXPECT_NEAR(b.diffuseR[0], colour * nd * 2.0, kTolerance) << path.name;

    for (int i = 0; i < 8; ++i) b.factorR[i] = b.factorG[i] = b.factorB[i] = 1.0f;
    // The count is 6 but entries 6 and 7 are checked too, so both paths are expected to give
    // results for the whole second group of four.
    path.compute(b, 6, records, 3, kLightingOptionNoLight, false);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(b.diffuseR[i] + b.diffuseG[i] + b.diffuseB[i], 0.0f) << path.name;
      EXPECT_EQ(b.directionX[i], 0.0f);
      EXPECT_EQ(b.directionY[i], 0.0f);
      EXPECT_EQ(b.directionZ[i], 1.0f);
      // The skies' extra colours add up to (0.5, 0.5, 1.5); the point light adds none.
      EXPECT_FLOAT_EQ(b.secondaryR[i], 0.25f) << path.name;  // (1 - 0.5) / 2
      EXPECT_FLOAT_EQ(b.secondaryG[i], 0.25f);
      EXPECT_FLOAT_EQ(b.secondaryB[i], 0.0f);                 // sum above 1
    }
  }
}

// A batch holds 32 points and a geom 12 lights: more would read past the arrays.
TEST(ZLightingBatchTest, CountsBeyondTheBatchAreRefused) {
  test::ScopedAssertThrow asserts;
  // Thirteen records really exist, so the count of 13 below is refused for the limit of 12 and not
  // because the array is too short.
  ZLightRecord records[13] = {};
  ZLightingBatch& b = GetLightingBatch();
  for (const Path& path : kPaths) {
    // Each call breaks one limit only, by one: 33 points here, 13 lights in the next.
    EXPECT_THROW(path.lightPoints(b, 33, records, 1, false), test::AssertionFailure);
    EXPECT_THROW(path.compute(b, 4, records, 13, 0, false), test::AssertionFailure);
  }
}

// The projector record's derived values, and the projectors that give no record.
TEST(ZLightingBatchTest, ProjectorRecords) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZLightRecord r;
  const ZLightSource p = Projector({0, 0, 0}, {0, 0, 1}, 1.0f, 5.0f, 0.6f, 0.3f, 0.5f, 0xFFFFFF);
  ASSERT_TRUE(FillLightRecord(r, p, identity, {0, 0, 0}));
  // tan(atan2(a, 1)) is just a, so `h` is 1 / (tan 0.6 * sqrt(0.5)), about 2.067, the formula
  // MakeRef uses. `e` is about 0.452.
  const double t = std::tan(0.6), h = 1.0 / std::tan(std::atan2(t * std::sqrt(0.5), 1.0)), e = std::tan(0.3) / t;
  EXPECT_NEAR(r.single[kLaneHorizontalScale], h, 1e-5);
  EXPECT_NEAR(r.single[kLaneVerticalScale], h * 0.5, 1e-5);
  EXPECT_NEAR(r.single[kLaneEdgeStart], e, 1e-5);
  EXPECT_NEAR(r.single[kLaneEdgeFactor], 1.0 / (1.0 - e), 1e-4);
  EXPECT_NEAR(r.single[kLaneRangeFactor], 0.25, 1e-6);
  EXPECT_EQ(r.lanes[kLaneEdgeStart][3], r.single[kLaneEdgeStart]);
  ZLightSource equal = p;
  equal.innerRange = equal.outerRange;
  // A projector with equal ranges gives no record, whereas a point light with equal ranges does
  // and acts as a hard edge.
  EXPECT_FALSE(FillLightRecord(r, equal, identity, {0, 0, 0}));
  ZLightSource flat = p;
  // The tangent of a zero angle is 0, and the scales would divide by it.
  flat.horizontalAngle = 0.0f;
  EXPECT_FALSE(FillLightRecord(r, flat, identity, {0, 0, 0}));
}

TEST(ZLightingBatchTest, UnpackColour) {
  float r, g, b;
  // The top byte 0xFF must be ignored: red is 0x80, green 0x00 and blue 0xFF. The factor
  // 0.003921569 is close to 1 / 255.
  UnpackColour(r, g, b, 0xFF8000FFu);
  EXPECT_FLOAT_EQ(r, 128 * 0.003921569f);
  EXPECT_FLOAT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 255 * 0.003921569f);
}

}  // namespace
}  // namespace vq
