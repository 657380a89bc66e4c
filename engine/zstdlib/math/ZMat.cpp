// ZMat3, ZMatPos and ZMat4 operations that are too large to inline.
#include "engine/zstdlib/math/ZMat.h"

#include <cmath>

#include "common/basic/ZAssert.h"

namespace vq {

// With the logical rows being right, up, forward (row2, row1, row0), transposing mirrors the
// stored floats across the diagonal 0, 4, 8's opposite: 2, 4 and 6 stay, while 0 and 8, 1 and 5, 3
// and 7 swap. In place, o[0] = in[8] would destroy the in[0] that o[8] still needs, hence the
// assert.
void ZMat3::Transpose(ZMat3& out, const ZMat3& m) {
  VQ_ASSERT(&out != &m);
  const float* in = m.Floats();
  float* o = out.Floats();
  o[0] = in[8]; o[1] = in[5]; o[2] = in[2];
  o[3] = in[7]; o[4] = in[4]; o[5] = in[1];
  o[6] = in[6]; o[7] = in[3]; o[8] = in[0];
}

// Builds the images of the three local axes directly. A quarter turn about (0,1,0) has s = 1, c =
// 0, k = 1 and gives row2 = (0,0,-1), row1 = (0,1,0), row0 = (1,0,0), so forward swings to +x. The
// axis is not normalised here; another length gives rows that are no rotation.
void ZMat3::SetAxisAngle(ZMat3& out, float angle, const ZVec3& axis) {
  float s, c;
  SinCos(angle, &s, &c);
  const float x = axis.x, y = axis.y, z = axis.z;
  const float k = 1.0f - c;
  out.row2 = {x * x + c * (1.0f - x * x), x * y * k + z * s, x * z * k - y * s};
  out.row1 = {x * y * k - z * s, y * y + c * (1.0f - y * y), y * z * k + x * s};
  out.row0 = {x * z * k + y * s, y * z * k - x * s, z * z + c * (1.0f - z * z)};
}

void ZMat3::SetAxisAngleDeg(ZMat3& out, float degrees, const ZVec3& axis) {
  // The degree entry turns the other way: the transpose of SetAxisAngle for the same number.
  SetAxisAngle(out, -(degrees * kDegToRad), axis);
}

// Both pointers may be null, and they may point at rows of out, since out is written only after
// the last read of either.
void ZMat3::SetFromDirection(ZMat3& out, const ZVec3* direction, const ZVec3* upHint) {
  ZVec3 forward = {0.0f, 0.0f, 1.0f};
  if (direction && ZVec3::Length(*direction) >= kSmallLength) ZVec3::NormalizeTo(forward, *direction);

  ZVec3 hint = {0.0f, 1.0f, 0.0f};
  bool useDefault = true;
  if (upHint) {
    const float hintLength = ZVec3::Length(*upHint);
    if (hintLength >= kSmallLength) {
      hint = *upHint;
      useDefault = false;
      // The hint keeps its own length, so the limit is scaled by it instead of normalising the
      // hint.
      if (std::fabs(ZVec3::Dot(hint, forward)) > kParallelDot * hintLength) {
        // A hint along the direction cannot fix the roll. A vertical hint (which would
        // leave no axis at all once the direction became vertical) falls back to the
        // no-hint rule; any other gives the vertical direction.
        if (std::fabs(hint.y) > kParallelDot * hintLength) {
          useDefault = true;
        } else {
          // This replaces the requested direction. Direction (1,0,0) with hint (2,0,0) ends as
          // forward (0,1,0), right (0,0,1), up (1,0,0): the hint still becomes up.
          forward = {0.0f, 1.0f, 0.0f};
        }
      }
    }
  }
  if (useDefault) {
    // Chosen after forward is final, so the cross product below cannot vanish: a forward of
    // (0,1,0) takes (1,0,0) and gets right = (0,0,1).
    hint = std::fabs(forward.y) > kParallelDot ? ZVec3{1.0f, 0.0f, 0.0f} : ZVec3{0.0f, 1.0f, 0.0f};
  }
  ZVec3 right;
  ZVec3::Cross(right, hint, forward);
  ZVec3::Normalize(right);
  out.row0 = forward;
  out.row2 = right;
  // Forward and right are already unit and perpendicular, so up needs no normalising.
  ZVec3::Cross(out.row1, forward, right);
}

// The old row0 is ignored. Up keeps its direction and only gets unit length, while right is moved
// square to it; row1 and row2 must therefore not be parallel. The order matters, as each product
// uses the rows rebuilt before it.
void ZMat3::Orthonormalize(ZMat3& m) {
  ZVec3::Cross(m.row0, m.row2, m.row1);
  ZVec3::Normalize(m.row0);
  ZVec3::Cross(m.row2, m.row1, m.row0);
  ZVec3::Normalize(m.row2);
  ZVec3::Cross(m.row1, m.row0, m.row2);
  ZVec3::Normalize(m.row1);
}

ZMat3& ZMat3::RotateEuler(ZMat3& m, const ZVec3& angles) {
  ZVec3::RotateEuler(m.row0, angles);
  ZVec3::RotateEuler(m.row1, angles);
  ZVec3::RotateEuler(m.row2, angles);
  return m;
}

// Each parent axis sums the absolute reach of the three half axes, so opposite signs cannot
// cancel. Extents (3,1,2) turned a quarter about y give (2,1,3).
void ZMat3::RotateExtents(ZVec3& out, const ZMat3& m, const ZVec3& h) {
  const float x = std::fabs(h.x * m.row2.x) + std::fabs(h.y * m.row1.x) + std::fabs(h.z * m.row0.x);
  const float y = std::fabs(h.x * m.row2.y) + std::fabs(h.y * m.row1.y) + std::fabs(h.z * m.row0.y);
  const float z = std::fabs(h.x * m.row2.z) + std::fabs(h.y * m.row1.z) + std::fabs(h.z * m.row0.z);
  out.x = x; out.y = y; out.z = z;
}

// Here row0 is simply the first matrix row, so this is not interchangeable with Transpose, even
// for a rotation: it puts in[3] into o[1], where Transpose puts in[5].
bool ZMat3::InvertGeneral(ZMat3& out, const ZMat3& m) {
  const float* a = m.Floats();
  const float c00 = a[4] * a[8] - a[5] * a[7];
  const float c01 = a[5] * a[6] - a[3] * a[8];
  const float c02 = a[3] * a[7] - a[4] * a[6];
  const float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
  // The absolute value is essential: in this storage order a proper rotation has determinant -1,
  // as the engine identity shows (a[2] * c02 = 1 * -1).
  if (std::fabs(det) < 1e-6f) return false;
  const float inv = 1.0f / det;
  float r[9];
  r[0] = c00 * inv;
  r[1] = (a[2] * a[7] - a[1] * a[8]) * inv;
  r[2] = (a[1] * a[5] - a[2] * a[4]) * inv;
  r[3] = c01 * inv;
  r[4] = (a[0] * a[8] - a[2] * a[6]) * inv;
  r[5] = (a[2] * a[3] - a[0] * a[5]) * inv;
  r[6] = c02 * inv;
  r[7] = (a[1] * a[6] - a[0] * a[7]) * inv;
  r[8] = (a[0] * a[4] - a[1] * a[3]) * inv;
  float* o = out.Floats();
  // Copied only now, because the products above still read m, which may be out.
  for (int i = 0; i < 9; ++i) o[i] = r[i];
  return true;
}

// Turns start toward target by the fraction t of the angle between them about their common
// normal, with the length blended by t. False when a normalisation meets a tiny length.
static bool TurnDirection(ZVec3& out, const ZVec3& start, const ZVec3& target, float t) {
  // A start too short to have a direction is replaced by the x axis with length 1, whereas a too
  // short target makes the turn fail.
  ZVec3 s = start;
  float la = ZVec3::Length(s);
  if (la < 1e-5f) {
    s = {1.0f, 0.0f, 0.0f};
    la = 1.0f;
  }
  ZVec3 right;
  const float lb = ZVec3::NormalizeTo(right, target);
  if (lb < kSmallLength) return false;
  ZVec3 sn;
  ZVec3::ScaleTo(sn, s, 1.0f / la);
  ZVec3 up;
  ZVec3::Cross(up, sn, right);
  if (ZVec3::Length(up) < 0.001f) {
    // Parallel or opposite: any axis square to the target fixes the turning plane.
    const ZVec3 aux = std::fabs(right.y) > 0.7f ? ZVec3{1.0f, 0.0f, 0.0f} : ZVec3{0.0f, 1.0f, 0.0f};
    ZVec3::Cross(up, right, aux);
  }
  if (ZVec3::Normalize(up) < kSmallLength) return false;
  ZVec3 forward;
  ZVec3::Cross(forward, up, right);
  // The angle is that of the start as seen from the target, in the plane spanned by right and
  // forward. Because of how forward is built it comes out as 2pi minus the separation, and the
  // wrap below turns that into the short, negative way round.
  float w = Angle2D(ZVec3::Dot(sn, right), ZVec3::Dot(sn, forward));
  if (w > kPi) w -= kTwoPi;
  // What remains to turn shrinks to 0 at t = 1, leaving the target itself. From (0,0,1) to (1,0,0)
  // with t = 0.25, w is -90 degrees and left -67.5, giving about (0.383, 0, 0.924), which is 22.5
  // degrees from the start.
  const float left = (1.0f - t) * w;
  ZVec3 r;
  ZVec3::ScaleTo(r, right, std::cos(left));
  ZVec3::AddScaledTo(r, forward, std::sin(left));
  ZVec3::Scale(r, la + (lb - la) * t);
  if (ZVec3::Normalize(r) < kSmallLength) return false;
  // Reached only on success, and always with a unit vector.
  out = r;
  return true;
}

// Values of t outside [0, 1] end in one of the two copies, so nothing extrapolates. out may be a
// or b.
void ZMat3::Interpolate(ZMat3& out, const ZMat3& a, const ZMat3& b, float t) {
  if (t < kSmallLength) {
    out = a;
    return;
  }
  if (t > kParallelDot) {
    out = b;
    return;
  }
  // With forward and up each less than 90 degrees apart, neither straight blend can shrink to
  // zero. The price is a slightly uneven speed: a quarter of a 60 degree turn about y gives about
  // 13.9 degrees, not 15.
  if (ZVec3::Dot(a.row0, b.row0) > 0.0f && ZVec3::Dot(a.row1, b.row1) > 0.0f) {
    ZVec3 r0, r1, r2;
    ZVec3::Lerp(r0, a.row0, b.row0, t);
    ZVec3::Lerp(r1, a.row1, b.row1, t);
    ZVec3::Cross(r2, r1, r0);
    ZVec3::Normalize(r2);
    ZVec3::Normalize(r1);
    out.row2 = r2;
    out.row1 = r1;
    // Up keeps its blended direction and forward is rebuilt to fit; the wide-angle path below does
    // the reverse.
    ZVec3::Cross(out.row0, r2, r1);
    return;
  }
  ZMat3 r;
  ZVec3 up;
  ZVec3::Lerp(up, a.row1, b.row1, t);
  // Up is still blended linearly, so exactly opposite up rows cancel at t = 0.5. Such a failure
  // returns a unchanged instead of a broken basis.
  if (!TurnDirection(r.row0, a.row0, b.row0, t) || ZVec3::Normalize(up) < kSmallLength) {
    out = a;
    return;
  }
  ZVec3::Cross(r.row2, up, r.row0);
  if (ZVec3::Normalize(r.row2) < kSmallLength) {
    out = a;
    return;
  }
  ZVec3::Cross(r.row1, r.row0, r.row2);
  out = r;
}

// Expects orthonormal rows. The differences of mirrored elements give the signs that match
// FromQuat.
void ZMat3::ToQuat(ZQuat& out, const ZMat3& m) {
  // Logical matrix with rows right, up, forward.
  const float l[3][3] = {{m.row2.x, m.row2.y, m.row2.z},
                         {m.row1.x, m.row1.y, m.row1.z},
                         {m.row0.x, m.row0.y, m.row0.z}};
  const float trace = l[0][0] + l[1][1] + l[2][2];
  if (trace > 0.0f) {
    // For a rotation trace + 1 is 4w², so s is 2w and k is 1/(4w). A quarter turn about y has
    // trace 1, giving w and y of about 0.7071.
    const float s = std::sqrt(trace + 1.0f);
    const float k = 0.5f / s;
    out.w = s * 0.5f;
    out.x = (l[1][2] - l[2][1]) * k;
    out.y = (l[2][0] - l[0][2]) * k;
    out.z = (l[0][1] - l[1][0]) * k;
    return;
  }
  // With the trace at or below 0, w may be near 0, so the largest diagonal element picks the
  // component to divide by. Its s is then at least 1 for a rotation. A half turn about y picks i =
  // 1, s = 2, and yields y = 1, w = 0.
  int i = 0;
  if (l[1][1] > l[0][0]) i = 1;
  if (l[2][2] > l[i][i]) i = 2;
  static constexpr int kNext[3] = {1, 2, 0};
  // i, j, k must stay in cyclic order, or w changes sign.
  const int j = kNext[i];
  const int k = kNext[j];
  const float s = std::sqrt(l[i][i] - (l[k][k] + l[j][j]) + 1.0f);
  const float h = 0.5f / s;
  float q[3];
  q[i] = s * 0.5f;
  q[j] = (l[i][j] + l[j][i]) * h;
  q[k] = (l[i][k] + l[k][i]) * h;
  out.w = (l[j][k] - l[k][j]) * h;
  out.x = q[0];
  out.y = q[1];
  out.z = q[2];
}

// The offset is removed before rotating, because pos is in parent coordinates. With pos (10,0,0)
// and forward along +x, the point (13,0,0) becomes (0,0,3), three units ahead.
void ZMatPos::ToLocal(const ZMatPos& t, ZMat3& r, ZVec3& p) {
  ZVec3::SubFrom(p, t.pos);
  ZMat3::InvRotateVec(p, p, t.rot);
  ZMat3::InvRotateRowsByMat3(r, t.rot);
}

void ZMatPos::ToLocalSafe(const ZMatPos& t, ZMat3& r, ZVec3& p) {
  // Copying t is enough, since r and p are updated in place anyway. Passing t's own members leaves
  // the identity and a zero position.
  const ZMatPos copy = t;
  ToLocal(copy, r, p);
}

// No division by w follows; out may be v, as it is written last.
void ZMat4::TransformVec4(ZVec4& out, const ZMat4& a, const ZVec4& v) {
  const float* m = a.m;
  const float x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
  const float y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w;
  const float z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w;
  const float w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w;
  out = {x, y, z, w};
}

void ZMat4::SetRow(ZMat4& a, int k, const ZVec4& v) {
  VQ_ASSERT(k >= 0 && k < 4);
  a.m[4 * k] = v.x; a.m[4 * k + 1] = v.y; a.m[4 * k + 2] = v.z; a.m[4 * k + 3] = v.w;
}

void ZMat4::GetRow(ZVec4& out, const ZMat4& a, int k) {
  VQ_ASSERT(k >= 0 && k < 4);
  out = {a.m[4 * k], a.m[4 * k + 1], a.m[4 * k + 2], a.m[4 * k + 3]};
}

// Column elements lie 4 floats apart: k = 1 writes floats 1, 5, 9 and 13.
void ZMat4::SetColumn(ZMat4& a, int k, const ZVec4& v) {
  VQ_ASSERT(k >= 0 && k < 4);
  a.m[k] = v.x; a.m[k + 4] = v.y; a.m[k + 8] = v.z; a.m[k + 12] = v.w;
}

void ZMat4::GetColumn(ZVec4& out, const ZMat4& a, int k) {
  VQ_ASSERT(k >= 0 && k < 4);
  out = {a.m[k], a.m[k + 4], a.m[k + 8], a.m[k + 12]};
}

// The last components, 0 for axes and 1 for the position, make a vector with w = 1 pick up the
// translation and one with w = 0 only rotate.
void ZMat4::FromMatPos(ZMat4& out, const ZMatPos& t) {
  const ZMat3& r = t.rot;
  SetColumn(out, 0, {r.row2.x, r.row2.y, r.row2.z, 0.0f});
  SetColumn(out, 1, {r.row1.x, r.row1.y, r.row1.z, 0.0f});
  SetColumn(out, 2, {r.row0.x, r.row0.y, r.row0.z, 0.0f});
  SetColumn(out, 3, {t.pos.x, t.pos.y, t.pos.z, 1.0f});
}

// Applied to a column vector, the product acts with b first and then a.
void ZMat4::Mul(ZMat4& out, const ZMat4& a, const ZMat4& b) {
  ZMat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                       a.m[4 * i + 3] * b.m[12 + j];
    }
  }
  out = r;
}

void ZMat4::Inverse(ZMat4& out, const ZMat4& a) {
  const float* m = a.m;
  float inv[16];
  // Cofactors are stored already transposed: inv[4i + j] belongs to element (j, i) of a.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row of a, whose cofactors sit in the first column of inv, hence the
  // step of 4.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  const float k = 1.0f / det;
  // Reads only inv, so out may be a.
  for (int i = 0; i < 16; ++i) out.m[i] = inv[i] * k;
}

// A plain element swap, without the reversed row order of ZMat3::Transpose, and through a
// temporary so that out may be a.
void ZMat4::Transpose(ZMat4& out, const ZMat4& a) {
  ZMat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[4 * i + j] = a.m[4 * j + i];
  out = r;
}

}  // namespace vq
