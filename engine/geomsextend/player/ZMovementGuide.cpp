/*
 * Carries the player along a spline guide, from the moment it is taken near one end until the
 * curve runs out. IsActive searches the guide list and fills in the guide, its fraction, direction
 * and sideways offset. Move then asks GetMovementInput for a step, scales it by the frame time and
 * hands it to StepAlongGuide, which places and turns the body. StepAlongGuide also decides whether
 * the stretch is vertical; GetMovementInput and SelectAnimation read that, so the ladder rules
 * follow the last step taken. Clearing m_pGuide ends the mode and lets IsActive search again.
 */
#include "engine/geomsextend/player/ZMovementGuide.h"

#include <cmath>
#include <utility>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "engine/zstdlib/math/ZSplineKnot.h"

namespace vq {

namespace guidemode {

constexpr float kSmallSq = 1.0f / 8192.0f;
constexpr int kSpanSamples = 16;
constexpr int kSpanHalvings = 12;
const ZVec3 kUp{0.0f, 1.0f, 0.0f};

// The fractions of the shape's first (end 0) or last (end 1) span; false for a shape of fewer
// than two knots.
bool EndSpan(const ZSHAPE& shape, int end, float& from, float& to) {
  int count = 0;
  shape.GetKnots(count);
  if (count < 2) return false;
  // Knots count as evenly spaced in the fraction: 5 knots give a width of 0.25, so the end spans
  // are 0 to 0.25 and 0.75 to 1. With 2 knots both ends cover the whole curve.
  const float width = 1.0f / float(count - 1);
  from = end == 0 ? 0.0f : 1.0f - width;
  to = end == 0 ? width : 1.0f;
  return true;
}

// The fraction in [from, to] whose world point lies nearest `point`: samples, then halvings
// around the best sample. The point is written out.
float NearestInSpan(const ZSHAPE& shape, float from, float to, const ZVec3& point, ZVec3& nearest) {
  float best = from;
  float bestDistance = 1e30f;
  for (int i = 0; i <= kSpanSamples; ++i) {
    const float u = from + (to - from) * float(i) / float(kSpanSamples);
    ZVec3 p;
    shape.GetWorldPoint(p, u);
    const float d = ZVec3::DistanceSq(p, point);
    if (d < bestDistance) {
      bestDistance = d;
      best = u;
    }
  }
  float half = (to - from) / float(kSpanSamples);
  for (int i = 0; i < kSpanHalvings; ++i) {
    half *= 0.5f;
    // Both candidates are fixed before the loop runs, so a hit on the first does not shift the
    // second. Those outside the span are skipped, which keeps the result between from and to.
    for (const float u : {best - half, best + half}) {
      if (u < from || u > to) continue;
      ZVec3 p;
      shape.GetWorldPoint(p, u);
      const float d = ZVec3::DistanceSq(p, point);
      if (d < bestDistance) {
        bestDistance = d;
        best = u;
      }
    }
  }
  shape.GetWorldPoint(nearest, best);
  return best;
}

// How far the point lies outside the record's box (negative inside), in its local space.
float OutsideBox(const ZBaseGeom& record, const ZVec3& worldPoint) {
  ZVec3 local = worldPoint;
  record.WorldToLocalPoint(local);
  const ZVec3& centre = record.GetCenter();
  const ZVec3& half = record.GetSize();
  // The largest excess over the three axes, not the true distance. Near a corner it comes out
  // smaller, so IsActive uses it as a coarse filter and measures the real distance afterwards.
  return std::fmax(std::fabs(local.x - centre.x) - std::fabs(half.x),
                   std::fmax(std::fabs(local.y - centre.y) - std::fabs(half.y),
                             std::fabs(local.z - centre.z) - std::fabs(half.z)));
}

// The forward row turned toward `direction` by at most `maxAngle`, the rotation rebuilt
// upright; a forward that would stand vertical keeps the rotation as it was.
void TurnUpright(ZMat3& rotation, const ZVec3& direction, float maxAngle) {
  ZVec3 forward;
  ZVec3::RotateTowards(forward, rotation.row0, direction, maxAngle);
  if (ZVec3::Normalize(forward) == 0.0f) return;
  ZVec3 right;
  // Up x forward gives the right row, and right x up gives forward without its pitch. The right
  // row shrinks toward length 0 as forward nears the vertical, hence the test.
  ZVec3::Cross(right, kUp, forward);
  if (ZVec3::Normalize(right) < 1e-4f) return;
  ZVec3 upright;
  ZVec3::Cross(upright, right, kUp);
  ZVec3::Normalize(upright);
  rotation.row1 = kUp;
  rotation.row2 = right;
  rotation.row0 = upright;
}

}  // namespace guidemode

void ZMovementGuide::OnInit() { m_pGuideList = m_pPlayer->FindLevelGeom("T1GuideList"); }

void ZMovementGuide::ResolveAnimationIds() {
  ZMovementBaseMove::ResolveAnimationIds();
  m_ClimbLadder.Set(*m_pPlayer, LookupAnimationId("Climb_Ladder"));
}

bool ZMovementGuide::Reset(bool) {
  m_pGuide = nullptr;
  m_pPlayer->ChangeStateFlags(0, movement::kOnGuide);
  return true;
}

void ZMovementGuide::Enter() { m_pPlayer->ChangeStateFlags(movement::kOnGuide, 0); }

bool ZMovementGuide::IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) {
  if (m_pGuide) return true;
  if (desired.x * desired.x + desired.z * desired.z < guidemode::kSmallSq || !m_pGuideList) return false;
  // The list is cast to ZGROUP below without another check, so its record must pass this test
  // first.
  if (!ZGROUP::IsGroupRecord(m_pGuideList->GetBaseGeom())) return false;
  const ZVec3 feet{position.x, position.y - m_pPlayer->GetCollisionHalfSize().y, position.z};
  const ZVec3 hands{feet.x, feet.y + kHandHeight, feet.z};
  const ZVec3 heading{desired.x, 0.0f, desired.z};
  const ZVec3& forward = rotation.row0;
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  const bool walking = (flags & movement::kWalkOrRun) != 0;
  m_bReversed = false;

  const auto* list = static_cast<const ZGROUP*>(m_pGuideList);
  ZBaseGeom* record = list->GetFirstChild();
  // The first guide and end that pass are taken, in list order, even if a later one is nearer.
  for (int child = 0; record && child < list->GetChildCount(); ++child, record = record->GetNextSibling()) {
    ZGEOM* geom = record->GetGeom();
    if (!geom || !geom->IsKindOf<ZSHAPE>()) continue;
    auto* shape = static_cast<ZSHAPE*>(geom);
    if (guidemode::OutsideBox(*record, hands) > kReach) continue;
    float fraction[2];
    ZVec3 nearest[2];
    bool near[2] = {false, false};
    for (int e = 0; e < 2; ++e) {
      float from = 0.0f, to = 0.0f;
      if (!guidemode::EndSpan(*shape, e, from, to)) break;
      fraction[e] = guidemode::NearestInSpan(*shape, from, to, hands, nearest[e]);
      near[e] = ZVec3::Distance(nearest[e], hands) < kReach;
    }
    if (!near[0] && !near[1]) continue;
    const int upper = nearest[1].y > nearest[0].y ? 1 : 0;
    for (int e = 0; e < 2; ++e) {
      if (!near[e]) continue;
      const ZVec3 toEnd{nearest[e].x - feet.x, 0.0f, nearest[e].z - feet.z};
      if (ZVec3::Dot(toEnd, heading) < 0.0f) continue;
      ZVec3 tangent;
      // The tangent is read at the very tip of the curve and flipped at end 0, so at both ends it
      // points out of the guide. A positive product with forward means that the player faces away
      // from the curve.
      shape->GetWorldTangent(tangent, float(e));
      if (e == 0) ZVec3::Negate(tangent);  // out of the curve
      if (ZVec3::Normalize(tangent) == 0.0f) continue;
      float along = ZVec3::Dot(tangent, forward);
      if (e != upper && !(along > 0.0f)) continue;
      // Without walk or run only the upper end can be taken, and the -1 forces the branch in which
      // the direction points into the curve.
      if (!walking) {
        if (e != upper) continue;
        along = -1.0f;
      }
      m_bSideStepLeft = m_bSideStepRight = m_bReversed = false;
      m_vDirection = tangent;
      if (e == upper) {
        if (along > 0.0f) {
          m_bReversed = true;
        } else {
          ZVec3::Negate(m_vDirection);
        }
      }
      if (!walking) {
        if (flags & movement::kLeft) {
          m_bSideStepLeft = true;
        } else if (flags & movement::kRight) {
          m_bSideStepRight = true;
        }
      }
      m_pGuide = shape;
      m_fT = fraction[e];
      // Kept so that the player is not snapped onto the curve: StepAlongGuide adds the offset back
      // while it fades.
      ZVec3::Sub(m_vLateral, hands, nearest[e]);
      m_bTurning = false;
      return true;
    }
  }
  return false;
}

void ZMovementGuide::GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step,
                                      ZVec3& turn) {
  ZMovementBaseMove::GetMovementInput(rotation, position, step, turn);
  step = ZVec3{0.0f, 0.0f, 0.0f};
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  std::uint32_t input = flags & 0xFF;
  if (!(flags & (movement::kLeft | movement::kRight))) m_bSideStepLeft = m_bSideStepRight = false;
  if (!(flags & movement::kWalkOrRun)) {
    if (m_bVertical) {
      if (((flags & movement::kLeft) && m_bSideStepLeft) ||
          ((flags & movement::kRight) && m_bSideStepRight)) {
        input = movement::kWalk | movement::kBackward;
      } else {
        // Stopping on a vertical stretch undoes the reversal. With a reversed direction d, forward
        // meant -d and down; after both flips it means d and up.
        if (m_bReversed) {
          m_bReversed = false;
          ZVec3::Negate(m_vDirection);
        }
        return;
      }
    } else if (m_bSideStepLeft || m_bSideStepRight || m_bReversed) {
      input = m_bReversed ? movement::kWalk : (movement::kWalk | movement::kBackward);
    }
  }
  float sign;
  if (!(input & movement::kBackward)) {
    ZVec3::NegateTo(step, m_vDirection);
    sign = m_bReversed ? -1.0f : 1.0f;
  } else {
    step = m_vDirection;
    sign = m_bReversed ? 1.0f : -1.0f;
  }
  // Forward goes against the direction and backward along it, with the body's up row added or
  // taken off. For direction (0, 0, 1) and no reversal, walking forward gives (0, 1, -1), scaled
  // to length 3 as about (0, 2.12, -2.12).
  ZVec3::AddScaledTo(step, rotation.row1, sign);
  const float length = ZVec3::Length(step);
  if (length > 0.0f) ZVec3::Scale(step, ((input & movement::kRun) ? 5.0f : 3.0f) / length);
}

std::uint32_t ZMovementGuide::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                   ZVec3& newPosition, ZVec3& velocity) {
  m_pCurrent = nullptr;
  ZVec3 step, turn;
  GetMovementInput(rotation, position, step, turn);
  velocity = step;
  // The velocity goes out unscaled; the step is cut to the frame, so at 1/60 s a step of 3 becomes
  // 1.25 units.
  ZVec3::Scale(step, GetFrameTime() * 25.0f);
  ZVec3::Add(newPosition, position, step);
  newRotation = rotation;
  StepAlongGuide(position, newRotation, newPosition, step);
  return 0;
}

void ZMovementGuide::StepAlongGuide(const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                                    const ZVec3& step) {
  if (!m_pGuide) return;
  ZVec3 point, tangent;
  if (ZVec3::LengthSq(step) < guidemode::kSmallSq) {
    m_pGuide->GetWorldPointAndTangent(point, tangent, m_fT);
  } else {
    m_fT = m_pGuide->FindFractionAtDistance(point, tangent, m_fT, step);
    if (ZVec3::LengthSq(tangent) < guidemode::kSmallSq) {
      // A curve without direction here: face the guide's own z.
      m_pGuide->GetWorldPoint(point, m_fT);
      ZMat3 guideRotation;
      ZVec3 guidePosition;
      m_pGuide->GetBaseGeom()->GetWorldTransform(guideRotation, guidePosition);
      tangent = guideRotation.row0;
    }
  }
  newPosition = point;
  // The curve runs at hand height, so from here on newPosition holds the feet, until the half
  // height added near the end makes it the box centre.
  newPosition.y -= kHandHeight;
  ZVec3::Normalize(tangent);
  ZVec3 heading;
  ZVec3::Sub(heading, newPosition, position);
  ZVec3::Normalize(heading);
  const bool walking = (m_pPlayer->GetStateFlags() & movement::kWalkOrRun) != 0;

  if (std::fabs(tangent.y) < kVerticalTangent) {
    if (ZVec3::Dot(tangent, heading) < 0.0f) ZVec3::Negate(tangent);
    // Once set, m_bTurning stays until the next guide is taken, so a turn begun on leaving a
    // vertical stretch in reverse goes on over later frames: 180 degrees take 18 of them.
    if (walking && (m_bTurning || (m_bVertical && m_bReversed))) {
      m_bTurning = true;
      ZVec3::Negate(tangent);
      guidemode::TurnUpright(newRotation, tangent, kMaxTurn);
    }
    m_bVertical = false;
  } else {
    int count = 0;
    const ZSplineKnot* knots = m_pGuide->GetKnots(count);
    float localT = 0.0f;
    const ZSplineKnot* knot = m_pGuide->GetKnotAt(m_fT, localT);
    if (knots && knot && count >= 2) {
      const int index = int(knot - knots);
      const int next = index + 1 < count ? index + 1 : index;
      ZVec3 a = knots[index].position;
      ZVec3 b = knots[next].position;
      m_pGuide->GetBaseGeom()->LocalToWorldPoint(a);
      m_pGuide->GetBaseGeom()->LocalToWorldPoint(b);
      // Just before the span's first knot the tangent belongs to the stretch leading in, which
      // gives a heading where the near-vertical span hardly does. For knot 2 of 5 that is 0.5 -
      // 0.000122; at knot 0 it stays 0.
      const float before = std::fmax(0.0f, float(index) / float(count - 1) - guidemode::kSmallSq);
      m_pGuide->GetWorldTangent(tangent, before);
      ZVec3::Normalize(tangent);
      if (a.y < b.y) {
        ZVec3::Negate(tangent);
        std::swap(a, b);
      }
      m_vLadderPoint = a;
      m_vLadderPoint.y -= kHandHeight;
    }
    guidemode::TurnUpright(newRotation, tangent, kMaxTurn);
    m_bVertical = true;
  }

  const float lateral = ZVec3::Length(m_vLateral);
  // An offset of 5 fades to 3, then 1, then 0. The branch below 2 keeps it from overshooting and
  // from a division by zero.
  if (lateral < kLateralShrink) {
    m_vLateral = ZVec3{0.0f, 0.0f, 0.0f};
  } else {
    ZVec3::Scale(m_vLateral, (lateral - kLateralShrink) / lateral);
  }
  ZVec3::AddTo(newPosition, m_vLateral);
  newPosition.y += m_pPlayer->GetCollisionHalfSize().y;

  // This frame's position is already set, so the last step still follows the curve before the
  // guide is dropped.
  if (m_fT >= 1.0f || m_fT <= 0.0f) {
    m_fT = 0.0f;
    m_pGuide = nullptr;
  }
}

float ZMovementGuide::SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation,
                                      const ZVec3& position, const ZMat3& newRotation,
                                      const ZVec3& newPosition, std::uint32_t& flags) {
  if (m_bVertical) {
    animation = m_ClimbLadder.m_pAnimation;
    m_fPhase = 1.0f;
    return 0.0f;
  }
  // Move clears m_pCurrent each frame, so an entry found here was picked by this frame's input;
  // without one no animation is given.
  if (m_pCurrent)
    return ZMovementBaseMove::SelectAnimation(animation, rotation, position, newRotation, newPosition, flags);
  animation = nullptr;
  return 0.0f;
}

}  // namespace vq
