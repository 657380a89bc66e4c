// The four-lane lighting path: four points per step, every light parameter read from its
// record's four identical lanes. It follows the scalar path (ZLightingBatch.cpp) step for step.
// The reciprocal and reciprocal-square-root estimates (12 bits) get one Newton step each: the
// raw estimate would move the range and cone edges by up to |d| × 2^-11 × the fall-off factor,
// which shows on large lights with narrow fall-offs.
#include <xmmintrin.h>

#include "common/basic/ZAssert.h"
#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/drawing/lighting/ZLightingSteps.h"

namespace vq {

namespace lighting_lanes {

using V = __m128;

// The load needs `lanes[k]` aligned to 16 bytes; an unaligned address faults.
inline V Lane(const ZLightRecord& l, int k) { return _mm_load_ps(l.lanes[k]); }
inline V Splat(float f) { return _mm_set1_ps(f); }
inline V Add(V a, V b) { return _mm_add_ps(a, b); }
inline V Sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V Mul(V a, V b) { return _mm_mul_ps(a, b); }
inline V Max(V a, V b) { return _mm_max_ps(a, b); }
inline V Min(V a, V b) { return _mm_min_ps(a, b); }
// The operand order matters: `_mm_max_ps` returns its second operand when either is NaN, so a NaN
// lane becomes 0 here instead of reaching the output arrays.
inline V Clamp01(V v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), Splat(1.0f)); }
inline V Abs(V v) { return _mm_andnot_ps(Splat(-0.0f), v); }
// Works bit by bit, so each lane of `mask` must be all ones or all zeros, as the SSE comparisons
// produce.
inline V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// The curve s² × (3 − 2s), meant for s within 0..1: 0 and 1 map to themselves, 0.25 gives 0.0625 ×
// 2.5 = 0.15625. Callers clamp first, because the curve turns back outside that range.
inline V Smooth(V s) { return Mul(Mul(s, s), Sub(Splat(3.0f), Add(s, s))); }
inline V Dot3(V ax, V ay, V az, V bx, V by, V bz) { return Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz)); }

// 1 / sqrt(x) for x > 0, one Newton step on the estimate.
inline V RSqrt(V x) {
  const V y = _mm_rsqrt_ps(x);
  // For x = 4 and an estimate of 0.49 this gives 0.49 × (1.5 − 2 × 0.2401) ≈ 0.4997. At x = 0 the
  // estimate is infinite and 0 × infinity makes a NaN, so callers raise x to a small positive
  // floor first.
  return Mul(y, Sub(Splat(1.5f), Mul(Mul(Splat(0.5f), x), Mul(y, y))));
}
// 1 / x for finite non-zero x, one Newton step on the estimate.
inline V Recip(V x) {
  const V y = _mm_rcp_ps(x);
  return Mul(y, Sub(Splat(2.0f), Mul(x, y)));
}

// The batch's arrays at a group of four points.
struct Group {
  V px, py, pz, nx, ny, nz;
  // `i` must be a multiple of four and the arrays 16-byte aligned, since these are aligned loads.
  Group(const ZLightingBatch& b, int i)
      : px(_mm_load_ps(b.posX + i)), py(_mm_load_ps(b.posY + i)), pz(_mm_load_ps(b.posZ + i)),
        nx(_mm_load_ps(b.normalX + i)), ny(_mm_load_ps(b.normalY + i)), nz(_mm_load_ps(b.normalZ + i)) {}
};

// What four points see of a light of type 0, 1 or 2: false when no lane is lit (the group is
// then skipped; its weights would all be 0).
struct LocalLight {
  // `dx, dy, dz` run from the point to the light and are not normalised; `q` is 1 / distance, and
  // `w` is the weight before any colour. Single lanes of `w` may be 0.
  V dx, dy, dz, q, w;
};

// The weight is the cosine to the normal times the range fall-off, times a cone or edge term for
// types that have one. The early exits need all four lanes dark; in a mixed group the clamps bring
// the dark lanes to 0. `out` is written only when the result is true.
bool LightGroup(const Group& g, const ZLightRecord& l, LocalLight& out) {
  const V dx = Sub(Lane(l, kLanePosX), g.px);
  const V dy = Sub(Lane(l, kLanePosY), g.py);
  const V dz = Sub(Lane(l, kLanePosZ), g.pz);
  const V nd = Dot3(g.nx, g.ny, g.nz, dx, dy, dz);
  // The sign of N · d is the sign of the cosine, so points facing away are rejected before the
  // square root is paid for.
  if (_mm_movemask_ps(_mm_cmpgt_ps(nd, _mm_setzero_ps())) == 0) return false;
  const V dd = Max(Dot3(dx, dy, dz, dx, dy, dz), Splat(lighting::kMinDistanceSq));
  const V q = RSqrt(dd);
  // dd × 1/√dd is the distance without a second root: 25 × 0.2 = 5.
  const V r = Mul(dd, q);
  // Positive inside the range and unclamped: with a far range of 10 and a factor of 0.2, a
  // distance of 8 gives 0.4, a distance of 4 gives 1.2 (later clamped to 1), and 12 gives −0.4,
  // unlit.
  const V atten = Mul(Sub(Lane(l, kLaneFarRange), r), Lane(l, kLaneRangeFactor));
  if (_mm_movemask_ps(_mm_cmpgt_ps(atten, _mm_setzero_ps())) == 0) return false;
  V w = Mul(Mul(Max(nd, _mm_setzero_ps()), q), Clamp01(atten));
  if (l.type == kLightSpot) {
    const V dFwd = Dot3(dx, dy, dz, Lane(l, kLaneForwardX), Lane(l, kLaneForwardY), Lane(l, kLaneForwardZ));
    // d points at the light, so it is negated to get the cosine between the forward axis and the
    // ray to the point. With cosine 0.9, outer cosine 0.8 and factor 5, `cone` is 0.5.
    const V cone = Mul(Sub(Mul(_mm_sub_ps(_mm_setzero_ps(), q), dFwd), Lane(l, kLaneCosOuter)), Lane(l, kLaneConeFactor));
    if (_mm_movemask_ps(_mm_cmpgt_ps(cone, _mm_setzero_ps())) == 0) return false;
    w = Mul(w, Smooth(Clamp01(cone)));
  } else if (l.type == kLightRectProjector) {
    const V x = Dot3(dx, dy, dz, Lane(l, kLaneAxis1X), Lane(l, kLaneAxis1Y), Lane(l, kLaneAxis1Z));
    const V y = Dot3(dx, dy, dz, Lane(l, kLaneAxis2X), Lane(l, kLaneAxis2Y), Lane(l, kLaneAxis2Z));
    V z = Dot3(dx, dy, dz, Lane(l, kLaneForwardX), Lane(l, kLaneForwardY), Lane(l, kLaneForwardZ));
    // Must come before `Recip`, which yields NaN for 0. The sign of z does not matter afterwards,
    // as `Abs` is taken of the quotients.
    z = Select(_mm_cmplt_ps(Abs(z), Splat(lighting::kMinDepth)), Splat(lighting::kMinDepth), z);
    const V iz = Recip(z);
    const V edge = Lane(l, kLaneEdgeStart), edgeFactor = Lane(l, kLaneEdgeFactor);
    // 0 up to the edge start, rising to 1 where the light ends: with a start of 0.8 and a factor
    // of 5, a scaled coordinate of ±0.9 gives 0.5.
    const V u = Clamp01(Mul(Sub(Abs(Mul(Mul(x, Lane(l, kLaneHorizontalScale)), iz)), edge), edgeFactor));
    const V v = Clamp01(Mul(Sub(Abs(Mul(Mul(y, Lane(l, kLaneVerticalScale)), iz)), edge), edgeFactor));
    // The two fades multiply, so corners darken faster than sides: u = v = 0.5 gives 0.25, which
    // `Smooth` turns into 0.15625.
    w = Mul(w, Smooth(Mul(Sub(Splat(1.0f), u), Sub(Splat(1.0f), v))));
  }
  out = LocalLight{dx, dy, dz, q, w};
  return true;
}


inline void Zero(float* dst, int i) { _mm_store_ps(dst + i, _mm_setzero_ps()); }

// Sums of a group of four points, kept in registers while every light adds to them.
struct Rgb {
  // Also holds the x, y, z of the summed light direction in `r, g, b`.
  V r = _mm_setzero_ps(), g = _mm_setzero_ps(), b = _mm_setzero_ps();
  // The member's name hides the free `Add` in this scope, hence the intrinsics.
  void Add(V dr, V dg, V db) { r = _mm_add_ps(r, dr), g = _mm_add_ps(g, dg), b = _mm_add_ps(b, db); }
};

}  // namespace lighting_lanes

// The simpler of the two entry points: it writes only the diffuse arrays, keeps no dominant
// direction and does not look at the secondary flag.
void LightPointsSSE(ZLightingBatch& b, int count, const ZLightRecord* lights, int lightCount, bool all) {
  using namespace lighting_lanes;
  // A count of 5 gives 8, so the lanes past `count` are read and overwritten too.
  const int n = lighting::PaddedPointCount(count, lightCount);
  // Group by group, every light in turn: the point's values and its sums stay in registers.
  for (int i = 0; i < n; i += 4) {
    const Group g(b, i);
    const V fr = _mm_load_ps(b.factorR + i), fg = _mm_load_ps(b.factorG + i), fb = _mm_load_ps(b.factorB + i);
    Rgb diffuse;
    for (int li = 0; li < lightCount; ++li) {
      const ZLightRecord& l = lights[li];
      if (!lighting::Takes(l, all)) continue;
      if (lighting::IsLocal(l)) {
        LocalLight p;
        if (!LightGroup(g, l, p)) continue;
        diffuse.Add(Mul(Mul(p.w, fr), Lane(l, kLaneRed)), Mul(Mul(p.w, fg), Lane(l, kLaneGreen)),
                    Mul(Mul(p.w, fb), Lane(l, kLaneBlue)));
      } else if (l.type == kLightHemisphere || l.type == kLightDirectional) {
        const V nf = Dot3(g.nx, g.ny, g.nz, Lane(l, kLaneForwardX), Lane(l, kLaneForwardY), Lane(l, kLaneForwardZ));
        // Runs from 0 for a normal along the forward axis to 1 for one against it, blending from
        // the base colour to base plus difference. Directional lights share this formula here,
        // unlike in `ComputeLightingBatchSSE`.
        const V h = Mul(Sub(Splat(1.0f), nf), Splat(0.5f));
        diffuse.Add(Mul(Add(Lane(l, kLaneRed), Mul(Lane(l, kLaneDiffRed), h)), fr),
                    Mul(Add(Lane(l, kLaneGreen), Mul(Lane(l, kLaneDiffGreen), h)), fg),
                    Mul(Add(Lane(l, kLaneBlue), Mul(Lane(l, kLaneDiffBlue), h)), fb));
      }
    }
    // Clamping waits until all lights are summed.
    _mm_store_ps(b.diffuseR + i, Clamp01(diffuse.r));
    _mm_store_ps(b.diffuseG + i, Clamp01(diffuse.g));
    _mm_store_ps(b.diffuseB + i, Clamp01(diffuse.b));
  }
}

// Each light adds to up to three sums: diffuse, luminance-weighted direction and secondary. The
// finishing step then needs the complete direction sum to rescale the diffuse one, so it cannot
// move into the light loop.
void ComputeLightingBatchSSE(ZLightingBatch& b, int count, const ZLightRecord* lights, int lightCount,
                             std::uint32_t options, bool all) {
  using namespace lighting_lanes;
  const int n = lighting::PaddedPointCount(count, lightCount);
  const V zero = _mm_setzero_ps(), one = Splat(1.0f), third = Splat(0.33333334f);
  if (options & kLightingOptionNoLight) {
    float sum[3];
    lighting::SumSkyExtraColours(lights, lightCount, sum);
    // Half of what the extra colours leave below 1: a sum of 0.4 gives 0.3, and 1 or more gives 0.
    // The same value goes to every point.
    const V sr = Mul(Sub(one, Min(Splat(sum[0]), one)), Splat(0.5f));
    const V sg = Mul(Sub(one, Min(Splat(sum[1]), one)), Splat(0.5f));
    const V sb = Mul(Sub(one, Min(Splat(sum[2]), one)), Splat(0.5f));
    for (int i = 0; i < n; i += 4) {
      Zero(b.diffuseR, i);
      Zero(b.diffuseG, i);
      Zero(b.diffuseB, i);
      Zero(b.directionX, i);
      Zero(b.directionY, i);
      _mm_store_ps(b.directionZ + i, one);
      _mm_store_ps(b.secondaryR + i, sr);
      _mm_store_ps(b.secondaryG + i, sg);
      _mm_store_ps(b.secondaryB + i, sb);
    }
    return;
  }
  for (int i = 0; i < n; i += 4) {
    const Group g(b, i);
    Rgb diffuse, direction, second;
    for (int li = 0; li < lightCount; ++li) {
      const ZLightRecord& l = lights[li];
      if (!lighting::Takes(l, all)) continue;
      const bool secondary = (l.flags & kLightRecordSecondary) != 0;
      // Secondary lights go to `second` alone and never touch `direction`, so they cannot change
      // the diffuse rescaling.
      Rgb& to = secondary ? second : diffuse;
      const V red = Lane(l, kLaneRed), green = Lane(l, kLaneGreen), blue = Lane(l, kLaneBlue);
      if (lighting::IsLocal(l)) {
        LocalLight p;
        if (!LightGroup(g, l, p)) continue;
        to.Add(Mul(red, p.w), Mul(green, p.w), Mul(blue, p.w));
        if (!secondary) {
          // `q` makes d a unit vector, leaving luminance × weight as its length. `Luminance` reads
          // three consecutive floats, so the red, green and blue lanes must stay adjacent in that
          // order.
          const V k = Mul(Mul(p.q, Splat(lighting::Luminance(&l.single[kLaneRed]))), p.w);
          direction.Add(Mul(p.dx, k), Mul(p.dy, k), Mul(p.dz, k));
        }
      } else if (l.type == kLightHemisphere) {
        const V backX = Sub(zero, Lane(l, kLaneForwardX));
        const V backY = Sub(zero, Lane(l, kLaneForwardY));
        const V backZ = Sub(zero, Lane(l, kLaneForwardZ));
        const V nb = Dot3(g.nx, g.ny, g.nz, backX, backY, backZ);
        const V k = Max(zero, nb);
        // Bends the normal towards the light's back axis by k: at nb = 1 the result is that axis,
        // at nb ≤ 0 the normal itself.
        V bx = Add(g.nx, Mul(Sub(backX, g.nx), k));
        V by = Add(g.ny, Mul(Sub(backY, g.ny), k));
        V bz = Add(g.nz, Mul(Sub(backZ, g.nz), k));
        const V len2 = Dot3(bx, by, bz, bx, by, bz);
        // A zero normal gives a zero vector: the floor keeps `RSqrt` finite and the mask then
        // clears the lane.
        const V inv = _mm_and_ps(_mm_cmpgt_ps(len2, zero), RSqrt(Max(len2, Splat(lighting::kMinDistanceSq))));
        bx = Mul(bx, inv);
        by = Mul(by, inv);
        bz = Mul(bz, inv);
        const V h = Add(Splat(0.5f), Mul(Splat(0.5f), nb));
        const V ar = Add(Mul(Lane(l, kLaneDiffRed), h), red);
        const V ag = Add(Mul(Lane(l, kLaneDiffGreen), h), green);
        const V ab = Add(Mul(Lane(l, kLaneDiffBlue), h), blue);
        if (secondary) {
          to.Add(ar, ag, ab);
          continue;
        }
        const V lum = Mul(Add(Add(ar, ag), ab), third);
        direction.Add(Mul(bx, lum), Mul(by, lum), Mul(bz, lum));
        // The finishing step divides by the cosine between the summed direction and the normal.
        // Multiplying by that cosine here cancels it, so a hemisphere light alone comes out at its
        // plain blended colour.
        const V bn = Dot3(bx, by, bz, g.nx, g.ny, g.nz);
        to.Add(Mul(ar, bn), Mul(ag, bn), Mul(ab, bn));
      } else if (l.type == kLightDirectional) {
        const V ldx = Splat(l.direction[0]), ldy = Splat(l.direction[1]), ldz = Splat(l.direction[2]);
        const V er = Splat(l.extraColour[0]), eg = Splat(l.extraColour[1]), eb = Splat(l.extraColour[2]);
        const V t = Sub(zero, Dot3(g.nx, g.ny, g.nz, ldx, ldy, ldz));
        const V lit = _mm_cmpgt_ps(t, zero);
        const V tt = _mm_and_ps(lit, t);
        if (secondary) {
          second.Add(Mul(er, tt), Mul(eg, tt), Mul(eb, tt));
          continue;
        }
        diffuse.Add(Mul(red, tt), Mul(green, tt), Mul(blue, tt));
        const V lum = Splat(lighting::Luminance(&l.single[kLaneRed]));
        // The minus sign turns the light's travel direction into one towards the light: t = 0.5
        // and luminance 0.6 give −0.3. Unlit lanes still get a tiny pull of 0.001 towards the
        // light, which gives points that nothing else lights a usable direction.
        const V weight = Select(lit, Sub(zero, Mul(t, lum)), Splat(-0.001f));
        direction.Add(Mul(ldx, weight), Mul(ldy, weight), Mul(ldz, weight));
        // The extra colour is added at full strength, even to lanes facing away; a secondary
        // light's, above, is scaled by the cosine.
        second.Add(er, eg, eb);
      }
    }
    // Finishing: the direction normalised, the diffuse sum divided by its cosine to the
    // normal (at most doubled), colour factors applied, everything clamped.
    const V len2 = Dot3(direction.r, direction.g, direction.b, direction.r, direction.g, direction.b);
    const V some = _mm_cmpneq_ps(len2, zero);
    // Lanes without any direction store a zero vector, not NaN.
    const V inv = _mm_and_ps(some, RSqrt(Max(len2, Splat(1e-30f))));
    const V dx = Mul(direction.r, inv), dy = Mul(direction.g, inv), dz = Mul(direction.b, inv);
    _mm_store_ps(b.directionX + i, dx);
    _mm_store_ps(b.directionY + i, dy);
    _mm_store_ps(b.directionZ + i, dz);
    const V k = Dot3(dx, dy, dz, g.nx, g.ny, g.nz);
    const V positive = _mm_cmpgt_ps(k, zero), negative = _mm_cmplt_ps(k, zero);
    // k = 0.8 scales by 1.25, k = 0.2 by the cap of 2.
    V m = _mm_and_ps(positive, Recip(Max(k, Splat(1.0f / lighting::kMaxDirectionScale))));
    // A negative k keeps its negative reciprocal, so a positive diffuse sum clamps to 0. At k = 0
    // both masks are clear and m is 0.
    m = _mm_or_ps(m, _mm_and_ps(negative, Recip(Min(k, Splat(-1e-30f)))));
    // Without a direction there is no cosine to divide by, so the diffuse sum stays unscaled.
    m = Select(some, m, one);
    const V fr = _mm_load_ps(b.factorR + i), fg = _mm_load_ps(b.factorG + i), fb = _mm_load_ps(b.factorB + i);
    _mm_store_ps(b.diffuseR + i, Clamp01(Mul(Mul(diffuse.r, fr), m)));
    _mm_store_ps(b.diffuseG + i, Clamp01(Mul(Mul(diffuse.g, fg), m)));
    _mm_store_ps(b.diffuseB + i, Clamp01(Mul(Mul(diffuse.b, fb), m)));
    // The secondary sum takes the colour factors but not `m`, which belongs to the diffuse
    // direction.
    _mm_store_ps(b.secondaryR + i, Clamp01(Mul(second.r, fr)));
    _mm_store_ps(b.secondaryG + i, Clamp01(Mul(second.g, fg)));
    _mm_store_ps(b.secondaryB + i, Clamp01(Mul(second.b, fb)));
  }
}

}  // namespace vq
