// The gait generator: plausible keyframes of a person on the standard skeleton, written as the
// channel track (pelvis, feet, hands, torso turn) and the root track of one animation, so a
// description names a stance, a speed and a heading instead of listing keys by hand.
//
// One animation is one cycle: frame F-1 shows the pose of frame 0 one cycle on. In a stepping
// gait the feet alternate (the right foot half a cycle behind the left), each planted while
// the body passes over it and lifted while it swings forward, the hands swing against the
// foot of their side, and the hips bob and sway; a crouched stance lowers the hips. A planted
// foot moves back under the body exactly as fast as the root moves forward, so it stays put
// in the world. Conventions are the channel pose's: the character faces -z, its left is +x,
// feet are object-space units with the height third, hands are hundreds of units in the
// chest's frame, the pelvis height is in leg lengths.
#pragma once

#include <string>
#include <vector>

#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"

namespace vq::tool {

enum class GaitKind { kStand, kCrouchStand, kWalk, kRun, kSneak, kCrouch };

struct GaitRequest {
  GaitKind kind = GaitKind::kStand;
  float travel[3] = {0.0f, 0.0f, 0.0f};  // root displacement over the cycle, object space
};

struct GaitKeys {
  std::vector<Animation::TrackKeys> channel;  // ascending ids
  Animation::TrackKeys root;                  // kind 6 or 7; frames keys
};

// The kind of a gait word ("stand", "crouchstand", "walk", "run", "sneak", "crouch"); false for
// any other word.
bool GaitKindFromWord(const std::string& word, GaitKind* kind);
// The travel of a gait moving at `speed` units a second towards `headingDegrees` (0 ahead, 90
// to the right, 180 behind) over an animation of `frames` frames at 25 a second.
void GaitTravel(float speed, float headingDegrees, int frames, float travel[3]);
// Keys of an animation of `frames` frames (at least 2).
GaitKeys GenerateGait(const GaitRequest& request, int frames);

}  // namespace vq::tool
