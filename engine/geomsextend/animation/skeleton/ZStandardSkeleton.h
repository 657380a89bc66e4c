// The standard character skeleton: 79 bones with every standard bone id of the controller
// mapped (pelvis, spine, neck and head, two legs of four bones, two arms of four bones with two
// twist bones each, five three-joint fingers a hand, the root-motion bone 0 and the two prop
// bones), a face (eyes, lids, brows, jaw, lips, mouth corners, cheeks, nostrils, tongue) and
// two gear bones, a constraint that turns each arm's first twist bone after its hand, and a
// facial set with the eight eye-aim channels and a jaw, brow, blink, smile and sneer channel.
// With its face it has more than 70 bones, so look-at, lean and the eyes run on it.
// Tools write it into scene packages; tests and benchmarks pose it. The first arm and leg are
// on the +x side, y is up and the character faces -z (the face and toes are there, the solved
// knees bend that way and the look-at and eyes take it as ahead); units are centimetres. Limb, spine and finger bones
// lie along their first axes (the torso's first axis points up), so pose solving fits it; each
// bone's orientation matrix turns its frame back to the object's at rest.
#pragma once

#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

constexpr int kStandardSkeletonBones = 79;
// Facial channel names in the order of the set's channels; the remap maps name index i to
// channel i.
constexpr int kStandardFacialChannels = 13;
extern const char* const kStandardFacialChannelNames[kStandardFacialChannels];

ZSkeletonPrim MakeStandardSkeleton();

}  // namespace vq
