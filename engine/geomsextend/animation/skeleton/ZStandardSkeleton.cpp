#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

#include <cstdio>
#include <cstring>

namespace vq {

const char* const kStandardFacialChannelNames[kStandardFacialChannels] = {
    "E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up", "E_AimR_Left",
    "E_AimR_Right", "E_AimR_Down", "E_AimR_Up",   "M_JawOpen", "B_BrowUp"};

namespace standard_skeleton {

enum HitZone : std::uint8_t {
  kZoneDefault = 0, kZoneTorso = 1, kZoneHead = 2, kZoneFace = 3, kZoneLeftHand = 4, kZoneLeftArm = 5,
  kZoneLeftLeg = 6, kZoneRightHand = 7, kZoneRightArm = 8, kZoneRightLeg = 9
};

struct Builder {
  ZSkeletonPrim s;

  // Appends a bone at `offset` from its parent (rest rotations are identity); returns its index.
  int Add(const char* name, int parent, ZVec3 offset, int standardId, std::uint8_t zone, ZVec3 boxSize) {
    const int index = s.BoneCount();
    ZBoneDefinition d{};
    d.boxOffset = {offset.x * 0.5f, offset.y * 0.5f, offset.z * 0.5f};
    d.parent = parent;
    d.boxSize = boxSize;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.channel = standardId < 0 ? 255 : std::uint8_t(standardId);
    d.hitZone = zone;
    s.definitions.push_back(d);
    ZMatPos rest;
    ZMat3::SetIdentity(rest.rot);
    rest.pos = offset;
    s.restTransforms.push_back(rest);
    s.defaultPose.push_back({{0.0f, 0.0f, 0.0f, 1.0f}, offset});
    s.parents.push_back(parent < 0 ? 255 : std::uint8_t(parent));
    ZMat3 orientation;
    ZMat3::SetIdentity(orientation);
    s.orientations.push_back(orientation);
    if (standardId >= 0) s.channelTable[std::size_t(standardId)] = std::uint8_t(index);
    return index;
  }
};

}  // namespace standard_skeleton

using namespace standard_skeleton;

ZSkeletonPrim MakeStandardSkeleton() {
  Builder b;
  b.s.channelTable.fill(255);
  const ZVec3 small{4.0f, 4.0f, 4.0f};
  b.Add("Root", -1, {0.0f, 0.0f, 0.0f}, 56, kZoneDefault, {0.0f, 0.0f, 0.0f});
  const int pelvis = b.Add("Pelvis", 0, {0.0f, 95.0f, 0.0f}, 0, kZoneTorso, {15.0f, 10.0f, 10.0f});
  const int spine1 = b.Add("Spine1", pelvis, {0.0f, 10.0f, 0.0f}, 1, kZoneTorso, {14.0f, 6.0f, 10.0f});
  const int spine2 = b.Add("Spine2", spine1, {0.0f, 12.0f, 0.0f}, 2, kZoneTorso, {14.0f, 6.0f, 10.0f});
  const int chest = b.Add("Chest", spine2, {0.0f, 13.0f, 0.0f}, 3, kZoneTorso, {18.0f, 10.0f, 11.0f});
  const int neck = b.Add("Neck", chest, {0.0f, 15.0f, 0.0f}, 4, kZoneHead, {5.0f, 5.0f, 5.0f});
  const int head = b.Add("Head", neck, {0.0f, 10.0f, 0.0f}, 5, kZoneHead, {9.0f, 12.0f, 10.0f});
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;
    const char* tag = side == 0 ? "L" : "R";
    const std::uint8_t leg = side == 0 ? kZoneLeftLeg : kZoneRightLeg;
    const int id = side == 0 ? 6 : 10;
    char name[34];
    std::snprintf(name, sizeof name, "Thigh_%s", tag);
    const int thigh = b.Add(name, pelvis, {10.0f * x, -5.0f, 0.0f}, id, leg, {7.0f, 21.0f, 7.0f});
    std::snprintf(name, sizeof name, "Shin_%s", tag);
    const int shin = b.Add(name, thigh, {0.0f, -42.0f, 0.0f}, id + 1, leg, {6.0f, 21.0f, 6.0f});
    std::snprintf(name, sizeof name, "Foot_%s", tag);
    const int foot = b.Add(name, shin, {0.0f, -42.0f, 0.0f}, id + 2, leg, {5.0f, 4.0f, 10.0f});
    std::snprintf(name, sizeof name, "Toe_%s", tag);
    b.Add(name, foot, {0.0f, -8.0f, 12.0f}, id + 3, leg, {5.0f, 3.0f, 4.0f});
  }
  int hands[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;
    const char* tag = side == 0 ? "L" : "R";
    const std::uint8_t arm = side == 0 ? kZoneLeftArm : kZoneRightArm;
    const std::uint8_t hand = side == 0 ? kZoneLeftHand : kZoneRightHand;
    const int id = side == 0 ? 14 : 20;
    char name[34];
    std::snprintf(name, sizeof name, "Clavicle_%s", tag);
    const int clavicle = b.Add(name, chest, {4.0f * x, 12.0f, 0.0f}, id, arm, {7.0f, 4.0f, 4.0f});
    std::snprintf(name, sizeof name, "UpperArm_%s", tag);
    const int upper = b.Add(name, clavicle, {14.0f * x, 0.0f, 0.0f}, id + 1, arm, {14.0f, 5.0f, 5.0f});
    std::snprintf(name, sizeof name, "Forearm_%s", tag);
    const int fore = b.Add(name, upper, {28.0f * x, 0.0f, 0.0f}, id + 2, arm, {13.0f, 4.0f, 4.0f});
    std::snprintf(name, sizeof name, "Hand_%s", tag);
    hands[side] = b.Add(name, fore, {26.0f * x, 0.0f, 0.0f}, id + 3, hand, {5.0f, 2.0f, 4.0f});
    for (int t = 0; t < 2; ++t) {
      std::snprintf(name, sizeof name, "Twist%d_%s", t + 1, tag);
      b.Add(name, fore, {9.0f * float(t + 1) * x, 0.0f, 0.0f}, (side == 0 ? 18 : 24) + t, arm, small);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;
    const char* tag = side == 0 ? "L" : "R";
    const std::uint8_t zone = side == 0 ? kZoneLeftHand : kZoneRightHand;
    for (int finger = 0; finger < 5; ++finger) {
      int parent = hands[side];
      for (int joint = 0; joint < 3; ++joint) {
        char name[34];
        std::snprintf(name, sizeof name, "F%d%d_%s", finger, joint, tag);
        const ZVec3 offset = joint == 0 ? ZVec3{(finger == 0 ? 3.0f : 8.0f) * x, finger == 0 ? -2.0f : 0.0f,
                                                -3.0f + 1.5f * float(finger)}
                                        : ZVec3{3.0f * x, 0.0f, 0.0f};
        const int id = (side == 0 ? 26 : 41) + finger * 3 + joint;
        parent = b.Add(name, parent, offset, id, zone, {1.5f, 1.0f, 1.0f});
      }
    }
  }
  b.Add("Prop_L", hands[0], {8.0f, -2.0f, 0.0f}, 58, kZoneLeftHand, small);
  b.Add("Prop_R", hands[1], {-8.0f, -2.0f, 0.0f}, 59, kZoneRightHand, small);
  const int eyeL = b.Add("xtra_Eye_L", head, {3.0f, 8.0f, 9.0f}, -1, kZoneFace, {1.5f, 1.5f, 1.5f});
  const int eyeR = b.Add("xtra_Eye_R", head, {-3.0f, 8.0f, 9.0f}, -1, kZoneFace, {1.5f, 1.5f, 1.5f});
  const int jaw = b.Add("xtra_Jaw", head, {0.0f, 2.0f, 5.0f}, -1, kZoneFace, {5.0f, 2.0f, 5.0f});
  b.Add("xtra_Ponytail", head, {0.0f, 8.0f, -9.0f}, -1, kZoneHead, small);
  b.Add("xtra_Holster", pelvis, {12.0f, -8.0f, 0.0f}, -1, kZoneTorso, small);
  const int browL = b.Add("xtra_Brow_L", head, {3.0f, 11.0f, 9.0f}, -1, kZoneFace, {2.0f, 1.0f, 1.0f});
  const int browR = b.Add("xtra_Brow_R", head, {-3.0f, 11.0f, 9.0f}, -1, kZoneFace, {2.0f, 1.0f, 1.0f});
  b.Add("xtra_LipUpper", head, {0.0f, 0.0f, 10.0f}, -1, kZoneFace, {2.0f, 0.5f, 0.5f});
  b.Add("xtra_LipLower", jaw, {0.0f, -2.0f, 5.0f}, -1, kZoneFace, {2.0f, 0.5f, 0.5f});
  b.Add("xtra_Cheek_L", head, {4.0f, 4.0f, 8.0f}, -1, kZoneFace, {1.5f, 1.5f, 1.0f});
  b.Add("xtra_Cheek_R", head, {-4.0f, 4.0f, 8.0f}, -1, kZoneFace, {1.5f, 1.5f, 1.0f});

  ZSkeletonPrim& s = b.s;
  // Each first twist bone keeps facing its hand, turned about the forearm.
  for (int side = 0; side < 2; ++side) {
    ZBoneConstraint c;
    c.bone = std::uint8_t(s.ChannelBone(side == 0 ? 18 : 24));
    c.sourceCount = 1;
    c.firstRow = 0;
    c.secondRow = 6;
    c.aimBone = std::uint8_t(hands[side]);
    c.sources[0] = std::uint8_t(hands[side]);
    c.weights[0] = 1.0f;
    c.aimOffset = {0.0f, 1.0f, 0.0f};
    s.constraints.push_back(c);
  }
  // Eye channels turn an eye about the up axis (left, right) or the side axis (down, up).
  s.hasFacialSet = true;
  s.facial.channels.resize(kStandardFacialChannels);
  for (int e = 0; e < 8; ++e) {
    const int eye = e < 4 ? eyeL : eyeR;
    const int kind = e % 4;
    const ZVec3 axis = kind < 2 ? ZVec3{0.0f, 1.0f, 0.0f} : ZVec3{1.0f, 0.0f, 0.0f};
    const float angle = (kind == 0 || kind == 3) ? 0.35f : -0.35f;
    s.facial.channels[std::size_t(e)].push_back({axis, angle, {0.0f, 0.0f, 0.0f}, eye});
  }
  s.facial.channels[8].push_back({{1.0f, 0.0f, 0.0f}, 0.3f, {0.0f, 0.0f, 0.0f}, jaw});
  s.facial.channels[9].push_back({{1.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.5f, 0.0f}, browL});
  s.facial.channels[9].push_back({{1.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.5f, 0.0f}, browR});
  for (int i = 0; i < kStandardFacialChannels; ++i) s.facial.remap.push_back(std::int16_t(i));
  // Bone tracks are keyed by standard id; each writes the record of its bone.
  s.boneRemap.assign(ZSkeletonPrim::kStandardIds, -1);
  for (int id = 0; id < ZSkeletonPrim::kStandardIds; ++id) {
    const int bone = s.ChannelBone(id);
    if (bone >= 0) s.boneRemap[std::size_t(id)] = std::int16_t(bone * 12);
  }
  s.ComposeDefaultRecords();
  return s;
}

}  // namespace vq
