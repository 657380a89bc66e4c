/*
 * Moves an ellipsoid to a target point and pushes it out of gathered triangles and an optional
 * obstacle box. Sweep works in the query box's frame and scales by the inverse radii, so that the
 * ellipsoid becomes a unit sphere for SphereTouchesTriangle. ResolveTriangles returns the deepest
 * push of a pass and records contacts; Sweep applies the push and repeats until a pass finds
 * nothing or the iteration limit is reached. Finally, contacts that do not touch the start are
 * dropped, and after a collision the velocity is rebuilt from the distance covered.
 */
#include "engine/geomsbase/services/ZCharacterSweep.h"

#include <cmath>

#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

using gathered::ZGatheredBlock;

namespace {

// Shortest cross product that still gives a triangle a usable normal; it also serves as the step
// ratio of a body lower than a step.
constexpr float kDegenerateNormal = 1.0f / 8192.0f;
constexpr float kDegenerateEpsilon = 1e-6f;

// The deepest push of one resolution pass (scaled space), and whether anything touched.
struct Push {
  bool touched = false;
  float depth = 0.0f;
  // Points from the centre towards the surface, so the centre moves against it to get free.
  ZVec3 normal{0.0f, 0.0f, 0.0f};
};

// The strip triangle last found touching during one pass; added after the pass.
struct PendingStripContact {
  const std::uint8_t* block = nullptr;
  std::uint32_t triangle = 0;
  std::int32_t kind = 0;
  ZVec3 corners[3]{};
};

std::int32_t SurfaceOf(const ZSweepInput& input, std::uint32_t prim) {
  return input.surfaceOf ? input.surfaceOf(input.surfaceContext, prim) : 1;
}

// Turns the triangle so that the touched feature comes first, keeping its winding.
ZCollisionContact MakeContact(const ZGatheredBlock& block, std::uint32_t triangle, std::int32_t kind,
                              const ZVec3* corners) {
  // Edge 2-0 gives first = 2 and the order 2, 0, 1, which puts the edge's ends in corners 0 and 1.
  // A face keeps its order.
  int first = 0;
  if (kind == kContactEdge12 || kind == kContactVertex1) first = 1;
  if (kind == kContactEdge20 || kind == kContactVertex2) first = 2;
  ZCollisionContact contact;
  contact.m_nKind = kind;
  contact.m_nTriangleIndex = std::int32_t(triangle + block.IndexBase());
  for (int i = 0; i < 3; ++i) contact.m_Corners[i] = corners[(first + i) % 3];
  contact.m_pRecord = block.Record();
  contact.m_nEntryWord0 = block.EntryWord0();
  contact.m_nEntryPrim = block.EntryPrim();
  return contact;
}

// A unit normal drawn from the system's random numbers, for a centre lying on an edge.
ZVec3 RandomNormal() {
  ZVec3 n;
  // A vector this short has no usable direction, so it is drawn again.
  do {
    n.x = MathRandomUnit() - 0.5f;
    n.y = MathRandomUnit() - 0.5f;
    n.z = MathRandomUnit() - 0.5f;
  } while (ZVec3::Length(n) < kDegenerateEpsilon);
  ZVec3::Normalize(n);
  return n;
}

// Whether q lies inside triangle a, b, c or on its border, seen along the axis `drop`.
bool InsideProjected(const ZVec3& q, const ZVec3& a, const ZVec3& b, const ZVec3& c, int drop) {
  auto u = [drop](const ZVec3& v) { return drop == 0 ? v.y : v.x; };
  auto w = [drop](const ZVec3& v) { return drop == 2 ? v.y : v.z; };
  auto side = [&](const ZVec3& p0, const ZVec3& p1) {
    return (u(p1) - u(p0)) * (w(q) - w(p0)) - (w(p1) - w(p0)) * (u(q) - u(p0));
  };
  // The signs agree when q is on the same side of all three edges. Both signs are accepted because
  // the winding seen along the axis can be either.
  const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  return (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

// Whether a contact still touches the unit sphere at `centre` (scaled space) within `h`.
bool ContactStays(const ZCollisionContact& contact, const ZVec3& centre, const ZVec3& inverse, float h) {
  ZVec3 a, b, c;
  ZVec3::MulTo(a, contact.m_Corners[0], inverse);
  ZVec3::MulTo(b, contact.m_Corners[1], inverse);
  ZVec3::MulTo(c, contact.m_Corners[2], inverse);
  // Relies on MakeContact's order: a touched edge is corners 0 and 1, a touched vertex is corner
  // 0.
  if (contact.m_nKind & kContactEdges) {
    ZVec3 ab, ap;
    ZVec3::Sub(ab, b, a);
    ZVec3::Sub(ap, centre, a);
    const float lengthSq = ZVec3::LengthSq(ab);
    if (lengthSq <= 0.0f) return false;
    const float t = ZVec3::Dot(ap, ab) / lengthSq;
    if (!(t > 0.0f && t < 1.0f)) return false;
    ZVec3 onLine;
    ZVec3::AddScaled(onLine, a, ab, t);
    return ZVec3::Distance(onLine, centre) <= h;
  }
  if (contact.m_nKind & kContactVertices) return ZVec3::Distance(a, centre) <= h;
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, b, a);
  ZVec3::Sub(e2, c, a);
  ZVec3::Cross(n, e2, e1);
  if (ZVec3::Normalize(n) < kDegenerateNormal) return false;
  ZVec3 ap;
  ZVec3::Sub(ap, centre, a);
  const float distance = ZVec3::Dot(ap, n);
  if (std::fabs(distance) > h) return false;
  ZVec3 q;
  ZVec3::AddScaled(q, centre, n, -distance);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // Dropping the axis where the normal is largest keeps the projected triangle from collapsing to
  // a line: normal (0, 1, 0) drops y and tests in x and z.
  const int drop = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
  return InsideProjected(q, a, b, c, drop);
}

// Packs the contacts that still touch the start position to the front of the list.
void ThinContacts(ZCharacterContacts& contacts, const ZVec3& startScaled, const ZVec3& inverse) {
  // The slack is the length of the inverse radii: radii (20, 90, 20) give about 1.072.
  const float h = 1.0f + ZVec3::Length(inverse);
  int kept = 0;
  for (int i = 0; i < contacts.m_nContacts; ++i) {
    if (ContactStays(contacts.m_Contacts[i], startScaled, inverse, h)) {
      if (kept != i) contacts.m_Contacts[kept] = contacts.m_Contacts[i];
      ++kept;
    }
  }
  contacts.m_nContacts = kept;
}

// Whether the triangle lies wholly beyond the box low..high on some axis.
bool OutOfReach(const ZVec3& low, const ZVec3& high, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  return (a.x > high.x && b.x > high.x && c.x > high.x) || (a.x < low.x && b.x < low.x && c.x < low.x) ||
         (a.y > high.y && b.y > high.y && c.y > high.y) || (a.y < low.y && b.y < low.y && c.y < low.y) ||
         (a.z > high.z && b.z > high.z && c.z > high.z) || (a.z < low.z && b.z < low.z && c.z < low.z);
}

// One pass of the centre `centre` (box frame, unscaled) over every gathered triangle.
Push ResolveTriangles(const ZSweepInput& input, ZCharacterContacts& contacts, const ZVec3& centre,
                      const ZVec3& radii, const ZVec3& inverse) {
  // On the unit sphere, n.y tells how far below the centre a contact lies, so this ratio marks the
  // top of a step. A radius of 90 and a step of 30 would give 0.667, and contacts with n.y below
  // -0.667 would be floor.
  float stepRatio = (radii.y - ZCharacterSweep::kStepHeight) / radii.y;
  if (stepRatio < 0.0f) stepRatio = kDegenerateNormal;
  ZVec3 scaledCentre, low, high;
  ZVec3::MulTo(scaledCentre, centre, inverse);
  ZVec3::Sub(low, centre, radii);
  ZVec3::Add(high, centre, radii);

  Push best;
  PendingStripContact strip;
  // The floor surface is the one of the floor he sinks into deepest, the floor that bears him:
  // where two floors touch him (a ramp rising from a floor) the order the gathering found them
  // in, which follows the room's grid, must not decide what he stands on.
  float floorDepth = -1e30f;
  const std::uint8_t* p = input.buffer;
  for (std::int32_t b = 0; b < input.blockCount; ++b) {
    const ZGatheredBlock block(p);
    const bool list = block.IsList();
    for (std::uint32_t k = 0, triangles = block.TriangleCount(); k < triangles; ++k) {
      ZVec3 v[3];
      block.PlainTriangle(k, v[0], v[1], v[2]);
      // Most gathered triangles lie out of reach: one whose bounds stay beyond the
      // ellipsoid's bounds on some axis cannot touch it.
      if (OutOfReach(low, high, v[0], v[1], v[2])) continue;
      if (ZVec3::Equals(v[0], v[1]) || ZVec3::Equals(v[1], v[2]) || ZVec3::Equals(v[2], v[0])) continue;
      ZVec3 s0, s1, s2;
      ZVec3::MulTo(s0, v[0], inverse);
      ZVec3::MulTo(s1, v[1], inverse);
      ZVec3::MulTo(s2, v[2], inverse);
      ZSphereContact hit;
      if (!ZCharacterSweep::SphereTouchesTriangle(scaledCentre, s0, s1, s2, hit)) continue;
      best.touched = true;

      ZVec3 n = hit.normal;
      float d = hit.depth;
      // Floor: the push goes straight up, lengthened so that it still clears the slope. With n.y =
      // -0.8 and depth 0.1 the lift is 0.125.
      if (n.y < -stepRatio) {
        contacts.m_bGrounded = true;
        d = d / -n.y;
        n = ZVec3{0.0f, -1.0f, 0.0f};
        if (d > floorDepth) {
          floorDepth = d;
          contacts.m_nFloorSurface = SurfaceOf(input, block.EntryPrim());
        }
      } else if (n.y < stepRatio) {
        // Wall: the push is made horizontal, so that a steep face does not lift the body. With n =
        // (0.8, 0.6, 0), depth 0.2 becomes 0.25 along x. Ceilings skip this branch and keep their
        // normal.
        ZVec3 horizontal{n.x, 0.0f, n.z};
        if (ZVec3::Normalize(horizontal) > kDegenerateEpsilon) {
          d = d / ZVec3::Dot(horizontal, n);
          n = horizontal;
        }
      }
      if (std::fabs(d) > std::fabs(best.depth)) {
        best.depth = d;
        best.normal = n;
      }

      // A list block records each touching triangle, while all strips share one pending contact,
      // so the last strip triangle touched in the pass is the one added.
      if (list) {
        contacts.Add(MakeContact(block, k, hit.kind, v));
      } else {
        strip.block = p;
        strip.triangle = k;
        strip.kind = hit.kind;
        for (int i = 0; i < 3; ++i) strip.corners[i] = v[i];
      }
    }
    p = block.Next();
  }
  if (strip.block) contacts.Add(MakeContact(ZGatheredBlock(strip.block), strip.triangle, strip.kind, strip.corners));
  return best;
}

void ToBoxFrame(ZVec3& out, const ZVec3& world, const ZSweepInput& input) {
  ZVec3 relative;
  ZVec3::Sub(relative, world, input.boxCentre);
  ZMat3::InvRotateVec(out, relative, input.boxRotation);
}

void ToWorldFrame(ZVec3& out, const ZVec3& box, const ZSweepInput& input) {
  ZVec3 turned;
  ZMat3::RotateVec(turned, box, input.boxRotation);
  ZVec3::Add(out, turned, input.boxCentre);
}

}  // namespace

// Tests the face first and the edges only if the face gives no hit. Depth is 1 minus the distance,
// and out stays unwritten when nothing touches.
bool ZCharacterSweep::SphereTouchesTriangle(const ZVec3& centre, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                                            ZSphereContact& out) {
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, p1, p0);
  ZVec3::Sub(e2, p2, p0);
  ZVec3::Cross(n, e2, e1);
  if (ZVec3::Normalize(n) < kDegenerateNormal) return false;

  // centre - p0 = x*n + y*e1 + z*e2, by Cramer's rule.
  ZVec3 d, e1xe2, dxe2, e1xd;
  ZVec3::Sub(d, centre, p0);
  ZVec3::Cross(e1xe2, e1, e2);
  const float det = ZVec3::Dot(n, e1xe2);
  if (std::fabs(det) >= kDegenerateEpsilon) {
    ZVec3::Cross(dxe2, d, e2);
    ZVec3::Cross(e1xd, e1, d);
    const float x = ZVec3::Dot(d, e1xe2) / det;
    const float y = ZVec3::Dot(n, dxe2) / det;
    const float z = ZVec3::Dot(n, e1xd) / det;
    // y and z are the centre's coordinates along e1 and e2, so its projection is inside when
    // neither is negative and their sum is below 1; x is the signed distance from the plane.
    if (y >= 0.0f && y < 1.0f && z >= 0.0f && y + z < 1.0f) {
      // Triangles stop the sphere from both sides: x = 0.7 and x = -0.7 both give depth 0.3, with
      // opposite normals.
      if (x >= 0.0f && x <= 1.0f) {
        out.kind = kContactFace;
        ZVec3::NegateTo(out.normal, n);
        out.depth = 1.0f - x;
        return true;
      }
      if (x >= -1.0f && x < 0.0f) {
        out.kind = kContactFace;
        out.normal = n;
        out.depth = 1.0f + x;
        return true;
      }
    }
  }

  struct Edge {
    const ZVec3* a;
    const ZVec3* b;
    std::int32_t startKind, endKind, edgeKind;
  };
  const Edge edges[3] = {
      {&p1, &p2, kContactVertex1, kContactVertex2, kContactEdge12},
      {&p0, &p1, kContactVertex0, kContactVertex1, kContactEdge01},
      {&p2, &p0, kContactVertex2, kContactVertex0, kContactEdge20},
  };
  bool touched = false;
  // Each touching edge overwrites out, so the table's order decides which one is reported. The
  // normal test above has already turned away triangles with a zero-length edge, which the
  // division by LengthSq needs.
  for (const Edge& edge : edges) {
    ZVec3 ab, ac;
    ZVec3::Sub(ab, *edge.b, *edge.a);
    ZVec3::Sub(ac, centre, *edge.a);
    const float t = ZVec3::Dot(ac, ab) / ZVec3::LengthSq(ab);
    ZVec3 closest;
    std::int32_t kind;
    if (t < 0.0f) {
      closest = *edge.a;
      kind = edge.startKind;
    } else if (t > 1.0f) {
      closest = *edge.b;
      kind = edge.endKind;
    } else {
      ZVec3::AddScaled(closest, *edge.a, ab, t);
      kind = edge.edgeKind;
    }
    ZVec3 toClosest;
    ZVec3::Sub(toClosest, closest, centre);
    const float distance = ZVec3::Length(toClosest);
    if (distance > 1.0f) continue;
    touched = true;
    out.kind = kind;
    out.depth = 1.0f - distance;
    if (distance <= kDegenerateEpsilon) {
      out.normal = RandomNormal();
    } else {
      ZVec3::ScaleTo(out.normal, toClosest, 1.0f / distance);
    }
  }
  return touched;
}

// Grows the obstacle by the radii, which treats the body as a box, and moves a point strictly
// inside it out through the nearer side in the obstacle's x or z, never along its y. The point
// must be in the frame of obstacle.centre.
bool ZCharacterSweep::PushOutOfObstacle(const ZSweepObstacle& obstacle, ZVec3& point, const ZVec3& radii) {
  if (!obstacle.set) return false;
  ZVec3 relative, local;
  ZVec3::Sub(relative, point, obstacle.centre);
  ZMat3::InvRotateVec(local, relative, obstacle.rotation);
  ZVec3 half;
  ZVec3::Add(half, obstacle.halfExtents, radii);
  if (!(std::fabs(local.x) < half.x && std::fabs(local.y) < half.y && std::fabs(local.z) < half.z)) return false;
  // Signed way to the nearer side: with half.x = 10, local.x = -8 gives -2 and 8 gives 2.
  const float dx = local.x < 0.0f ? -local.x - half.x : half.x - local.x;
  const float dz = local.z < 0.0f ? -local.z - half.z : half.z - local.z;
  if (std::fabs(dx) < std::fabs(dz)) {
    local.x += dx + (dx < 0.0f ? -kObstacleMargin : kObstacleMargin);
  } else {
    local.z += dz + (dz < 0.0f ? -kObstacleMargin : kObstacleMargin);
  }
  ZMat3::RotateVec(relative, local, obstacle.rotation);
  ZVec3::Add(point, relative, obstacle.centre);
  return true;
}

bool ZCharacterSweep::Sweep(const ZSweepInput& input, ZCharacterContacts& contacts, const ZVec3& from, ZVec3& to,
                            const ZVec3& radii, ZVec3& velocity) {
  // Keep the target inside the query box (measured along the world axes from its centre).
  const float half[3] = {input.boxHalfExtents.x, input.boxHalfExtents.y, input.boxHalfExtents.z};
  const float radius[3] = {radii.x, radii.y, radii.z};
  float target[3] = {to.x - input.boxCentre.x, to.y - input.boxCentre.y, to.z - input.boxCentre.z};
  for (int i = 0; i < 3; ++i) {
    if (target[i] + radius[i] > half[i]) target[i] = half[i] - radius[i];
    if (target[i] - radius[i] < -half[i]) target[i] = radius[i] - half[i];
  }
  to = ZVec3{target[0] + input.boxCentre.x, target[1] + input.boxCentre.y, target[2] + input.boxCentre.z};

  ZVec3 requested;
  ZVec3::Sub(requested, to, from);
  ZVec3 start, centre, boxRadii;
  ToBoxFrame(start, from, input);
  ToBoxFrame(centre, to, input);
  const ZVec3 targetBox = centre;
  ZMat3::InvRotateVec(boxRadii, radii, input.boxRotation);
  ZVec3::Abs(boxRadii);
  const ZVec3 inverse{1.0f / boxRadii.x, 1.0f / boxRadii.y, 1.0f / boxRadii.z};
  // Read before the flag is cleared below, because the height limit in the loop depends on the
  // state before this sweep.
  const bool wasGrounded = contacts.m_bGrounded;

  if (!contacts.m_bKeepContacts) contacts.m_nContacts = 0;
  // Without vertical velocity the flag carries over from the sweep before.
  if (velocity.y != 0.0f) contacts.m_bGrounded = false;

  bool found = false;
  // The centre begins at the target, and each pass continues from where the last one left it. The
  // obstacle goes first, so the triangles are tested against the moved centre.
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    const bool pushed = input.obstacle && PushOutOfObstacle(*input.obstacle, centre, boxRadii);
    Push push = ResolveTriangles(input, contacts, centre, boxRadii, inverse);
    if (!pushed && !push.touched) break;
    found = true;
    if (push.depth != 0.0f) {
      ZVec3 n = push.normal;
      float depth = push.depth;
      if (n.y < -kFloorThreshold) {
        depth = depth / -n.y;
        n = ZVec3{0.0f, -1.0f, 0.0f};
      } else if (n.y < kFloorThreshold) {
        ZVec3 horizontal{n.x, 0.0f, n.z};
        if (ZVec3::Normalize(horizontal) > kDegenerateEpsilon) {
          depth = depth / ZVec3::Dot(horizontal, n);
          n = horizontal;
        }
      }
      depth += depth > 0.0f ? kTriangleMargin : -kTriangleMargin;
      // Turns the scaled push into box units: a depth of 0.1 straight up with a y radius of 90
      // moves the centre by 9.
      ZVec3::Mul(n, boxRadii);
      ZVec3::AddScaledTo(centre, n, -depth);
    }
    if (!wasGrounded) {
      // An airborne character is pushed sideways, never past its target height.
      if (centre.y < start.y) {
        if (centre.y < targetBox.y) centre.y = targetBox.y;
      } else if (centre.y > targetBox.y) {
        centre.y = targetBox.y;
      }
    }
  }

  ZVec3 startScaled;
  ZVec3::MulTo(startScaled, start, inverse);
  // Tested against the start, not the resolved centre, so a contact met only at the end of a long
  // move is dropped.
  ThinContacts(contacts, startScaled, inverse);

  ToWorldFrame(to, centre, input);
  // Without a collision the caller's velocity stays as it was.
  if (!found) return contacts.m_bGrounded;

  // The step's length in reference frames; a step of two frames halves the displacement to get
  // velocity per frame. A zero step leaves both vectors, and so the velocity, at zero.
  const float k = input.timeStep * kReferenceFrameRate;
  ZVec3 displacement, resolved{0.0f, 0.0f, 0.0f}, wanted{0.0f, 0.0f, 0.0f};
  ZVec3::Sub(displacement, centre, start);
  if (k > 0.0f) {
    ZVec3::ScaleTo(resolved, displacement, 1.0f / k);
    ZVec3::ScaleTo(wanted, requested, 1.0f / k);
  }
  ZMat3::RotateVec(velocity, resolved, input.boxRotation);

  // Being pushed out must not add vertical speed or reverse it: with wanted.y = -4, a resolved -6
  // becomes -4 and a resolved 2 becomes 0.
  if (wanted.y < 0.0f) {
    velocity.y = std::fmin(std::fmax(velocity.y, wanted.y), 0.0f);
  } else {
    velocity.y = std::fmax(std::fmin(velocity.y, wanted.y), 0.0f);
  }
  const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  const float wantedSpeed = std::sqrt(wanted.x * wanted.x + wanted.z * wanted.z);
  // The same limit for horizontal speed, keeping the direction: a resolved (3, 4) with a wanted
  // speed of 3 is scaled by 0.6 to (1.8, 2.4).
  if (speed > wantedSpeed) {
    const float scale = wantedSpeed / speed;
    velocity.x *= scale;
    velocity.z *= scale;
  }
  return contacts.m_bGrounded;
}

}  // namespace vq
