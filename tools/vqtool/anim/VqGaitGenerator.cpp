#include "tools/vqtool/anim/VqGaitGenerator.h"

#include <algorithm>
#include <cmath>

namespace vq::tool {

namespace VqGaitGeneratorLocal {

constexpr float kPi = 3.14159265f;
constexpr float kHalfRoot2 = 0.70710677f;

// The shape of a stance. Heights of the pelvis in leg lengths, feet in units, hands in
// hundreds of units in the chest's frame (down is negative, forward positive).
struct GaitShape {
  bool steps;          // the feet lift in turn
  float pelvisHeight;  // the hips' mean height
  float bob;           // how far the hips dip twice a cycle
  float sway;          // side to side, towards the planted foot
  float stance;        // share of a cycle a foot is planted
  float lift;          // how high a swinging foot rises
  float footWidth;     // a foot's distance from the middle
  float handDrop;      // hands below the chest
  float handForward;   // hands ahead of the chest at rest
  float handSide;      // hands out to their side
  float swing;         // arm swing, hands ahead and behind
  float twist;         // turn of the pelvis with the leg ahead (radians)
};

const GaitShape& ShapeOf(GaitKind kind) {
  static const GaitShape kStand = {false, 1.0f, 0.004f, 0.0f, 1.0f, 0.0f, 10.0f, -0.45f, 0.0f, 0.2f, 0.0f, 0.0f};
  static const GaitShape kCrouchStand = {false, 0.6f, 0.004f, 0.0f, 1.0f, 0.0f, 14.0f, -0.36f, 0.14f, 0.22f,
                                         0.0f, 0.0f};
  static const GaitShape kWalk = {true, 0.95f, 0.025f, 0.03f, 0.56f, 12.0f, 10.0f, -0.45f, 0.0f, 0.2f, 0.14f, 0.08f};
  static const GaitShape kRun = {true, 0.88f, 0.04f, 0.02f, 0.32f, 26.0f, 9.0f, -0.3f, 0.08f, 0.18f, 0.3f, 0.12f};
  static const GaitShape kSneak = {true, 0.82f, 0.015f, 0.02f, 0.65f, 9.0f, 12.0f, -0.38f, 0.1f, 0.2f, 0.08f, 0.05f};
  static const GaitShape kCrouch = {true, 0.62f, 0.012f, 0.02f, 0.65f, 8.0f, 14.0f, -0.36f, 0.12f, 0.22f, 0.06f,
                                    0.04f};
  switch (kind) {
    case GaitKind::kStand: return kStand;
    case GaitKind::kCrouchStand: return kCrouchStand;
    case GaitKind::kWalk: return kWalk;
    case GaitKind::kRun: return kRun;
    case GaitKind::kSneak: return kSneak;
    case GaitKind::kCrouch: return kCrouch;
  }
  return kStand;
}

// Where a foot is in its own cycle q (0 .. 1, planted from 0): `along` runs from +1 (ahead,
// as it lands) to -1 (behind, as it lifts) while planted, and back while it swings; `lift` is 0
// while planted and rises to 1 mid-swing.
void FootCycle(float q, float stance, float& along, float& lift) {
  if (q < stance) {
    along = 1.0f - 2.0f * q / stance;
    lift = 0.0f;
    return;
  }
  const float r = (q - stance) / (1.0f - stance);
  along = -1.0f + 2.0f * r * r * (3.0f - 2.0f * r);
  lift = std::sin(kPi * r);
}

Animation::TrackKeys ScalarTrack(int id, int kind, int bits, std::int16_t lo = 0, std::int16_t hi = 0) {
  Animation::TrackKeys t;
  t.id = id;
  t.kind = kind;
  t.bits = bits;
  t.rangeMin = lo;
  t.rangeMax = hi;
  return t;
}

}  // namespace VqGaitGeneratorLocal

using namespace VqGaitGeneratorLocal;

bool GaitKindFromWord(const std::string& word, GaitKind* kind) {
  static const struct {
    const char* word;
    GaitKind kind;
  } kWords[] = {{"stand", GaitKind::kStand}, {"crouchstand", GaitKind::kCrouchStand}, {"walk", GaitKind::kWalk},
                {"run", GaitKind::kRun},     {"sneak", GaitKind::kSneak},             {"crouch", GaitKind::kCrouch}};
  for (const auto& w : kWords)
    if (word == w.word) {
      *kind = w.kind;
      return true;
    }
  return false;
}

void GaitTravel(float speed, float headingDegrees, int frames, float travel[3]) {
  const float distance = speed * float(std::max(frames - 1, 0)) / 25.0f;
  const float heading = headingDegrees * kPi / 180.0f;
  // Ahead is -z and the right is -x.
  travel[0] = -std::sin(heading) * distance;
  travel[1] = 0.0f;
  travel[2] = -std::cos(heading) * distance;
}

GaitKeys GenerateGait(const GaitRequest& request, int frames) {
  const GaitShape& s = ShapeOf(request.kind);
  const float* d = request.travel;
  const float horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  // The way the feet step: along the travel, or ahead when stepping in place.
  const float dirX = horizontal > 1e-4f ? d[0] / horizontal : 0.0f;
  const float dirZ = horizontal > 1e-4f ? d[2] / horizontal : -1.0f;
  // A planted foot slides back by the body's travel over its share of the cycle.
  const float halfStride = 0.5f * horizontal * s.stance;
  // Arms swing along the body's ahead axis: fully walking ahead or back, less stepping aside.
  const float swingShare = horizontal > 1e-4f ? std::max(std::fabs(dirZ), 0.3f) * (dirZ <= 0.0f ? 1.0f : -1.0f) : 1.0f;

  Animation::TrackKeys pelvisTurn = ScalarTrack(0, 3, 12);
  Animation::TrackKeys pelvis[2] = {ScalarTrack(10, 1, 12), ScalarTrack(11, 1, 14)};
  Animation::TrackKeys feet[2][3], hands[2][3];
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 3; ++k) {
      feet[side][k] = ScalarTrack((side == 0 ? 16 : 21) + k, 2, 15, -256, 256);
      hands[side][k] = ScalarTrack((side == 0 ? 26 : 30) + k, 1, 12);
    }
  }
  Animation::TrackKeys root = ScalarTrack(Animation::kRootBone, 6, 15);
  const float farthest = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
  if (farthest >= 1000.0f) root.kind = 7;

  const int last = std::max(frames - 1, 1);
  for (int f = 0; f < frames; ++f) {
    const float p = float(f) / float(last);
    float along[2] = {0.0f, 0.0f}, lift[2] = {0.0f, 0.0f};
    if (s.steps)
      for (int side = 0; side < 2; ++side) {
        float q = p + 0.5f * float(side);
        q -= std::floor(q);
        FootCycle(q, s.stance, along[side], lift[side]);
      }
    // The pelvis turns with the leg ahead and dips as the weight passes from foot to foot.
    const float turn = s.twist * 0.5f * (along[1] - along[0]) * 0.5f;
    pelvisTurn.rotations.push_back(ZQuat{kHalfRoot2 * std::cos(turn), kHalfRoot2 * std::cos(turn),
                                         -kHalfRoot2 * std::sin(turn), -kHalfRoot2 * std::sin(turn)});
    pelvis[0].values.push_back(s.sway * std::sin(2.0f * kPi * p));
    const float dip = s.steps ? 0.5f + 0.5f * std::cos(4.0f * kPi * p) : 0.5f - 0.5f * std::cos(2.0f * kPi * p);
    pelvis[1].values.push_back(s.pelvisHeight - s.bob * dip);
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? 1.0f : -1.0f;
      const float u = along[side] * halfStride;
      feet[side][0].values.push_back(sign * s.footWidth + dirX * u);
      feet[side][1].values.push_back(dirZ * u);
      feet[side][2].values.push_back(s.lift * lift[side]);
      hands[side][0].values.push_back(s.handDrop);
      hands[side][1].values.push_back(s.handForward - s.swing * along[side] * swingShare);
      hands[side][2].values.push_back(sign * s.handSide);
    }
    root.rotations.push_back(ZQuat{0.0f, 0.0f, 0.0f, 1.0f});
    for (int k = 0; k < 3; ++k) root.values.push_back(d[k] * p);
  }

  GaitKeys keys;
  keys.channel.push_back(pelvisTurn);
  keys.channel.push_back(pelvis[0]);
  keys.channel.push_back(pelvis[1]);
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 3; ++k) keys.channel.push_back(feet[side][k]);
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 3; ++k) keys.channel.push_back(hands[side][k]);
  keys.root = root;
  return keys;
}

}  // namespace vq::tool
