#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vq {

const char* const kStandardFacialChannelNames[kStandardFacialChannels] = {
    "E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up", "E_AimR_Left", "E_AimR_Right", "E_AimR_Down",
    "E_AimR_Up",   "M_JawOpen",    "B_BrowUp",    "B_Blink",   "C_Smile_C",   "C_Sneer"};

namespace standard_skeleton {

enum HitZone : std::uint8_t {
  kZoneDefault = 0, kZoneTorso = 1, kZoneHead = 2, kZoneFace = 3, kZoneLeftHand = 4, kZoneLeftArm = 5,
  kZoneLeftLeg = 6, kZoneRightHand = 7, kZoneRightArm = 8, kZoneRightLeg = 9
};

struct Builder {
  ZSkeletonPrim s;

  // Appends a bone at `offset` from its parent, turned by `rotation` in the parent's frame, with
  // its hit box centred at `boxOffset` in its own frame; returns its index.
  int Add(const char* name, int parent, ZVec3 offset, ZQuat rotation, int standardId, std::uint8_t zone,
          ZVec3 boxSize, ZVec3 boxOffset) {
    const int index = s.BoneCount();
    ZBoneDefinition d{};
    d.boxOffset = boxOffset;
    d.parent = parent;
    d.boxSize = boxSize;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.channel = standardId < 0 ? 255 : std::uint8_t(standardId);
    d.hitZone = zone;
    s.definitions.push_back(d);
    ZMatPos rest;
    ZMat3::FromQuat(rest.rot, rotation);
    rest.pos = offset;
    s.restTransforms.push_back(rest);
    s.defaultPose.push_back({rotation, offset});
    s.parents.push_back(parent < 0 ? 255 : std::uint8_t(parent));
    ZMat3 orientation;
    ZMat3::SetIdentity(orientation);
    s.orientations.push_back(orientation);
    if (standardId >= 0) s.channelTable[std::size_t(standardId)] = std::uint8_t(index);
    return index;
  }
  // A bone of `length` along its first axis from its parent's place, its box along that axis.
  int AddAlongX(const char* name, int parent, ZVec3 offset, ZQuat rotation, int standardId, std::uint8_t zone,
                float length, float halfWidth) {
    return Add(name, parent, offset, rotation, standardId, zone, {0.5f * std::fabs(length), halfWidth, halfWidth},
               {0.5f * length, 0.0f, 0.0f});
  }
  // The rotation of a bone in object space, at rest.
  ZQuat ObjectRotation(int bone) const {
    ZQuat q = s.defaultPose[std::size_t(bone)].rotation;
    for (int p = s.definitions[std::size_t(bone)].parent; p >= 0; p = s.definitions[std::size_t(p)].parent) {
      ZQuat out;
      ZQuat::Mul(out, s.defaultPose[std::size_t(p)].rotation, q);
      q = out;
    }
    return q;
  }
};

const ZQuat kStdIdentity{0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kStdHalfRoot2 = 0.70710677f;

// The torso frame: the pelvis at rest turns its first axis up, its second to +x (the first
// side) and its third forwards (-z); the spine, neck and head keep that frame. An offset given
// with x towards the first side, y up and z forward, in that frame.
ZVec3 StdTorsoOffset(float side, float up, float forward) { return {up, side, forward}; }

// The shortest turn of the first axis onto the unit direction d.
ZQuat StdArcFromX(ZVec3 d) {
  ZQuat q{0.0f, -d.z, d.y, 1.0f + d.x};
  ZQuat::Normalize(q);
  return q;
}

}  // namespace standard_skeleton

using namespace standard_skeleton;

// Pose solving takes the limbs as lying along their bones' first axes and bends them about the
// second; the skeleton is built that way. At rest the character stands on the origin facing -z
// (where the solved knees bend and the look-at and eyes take ahead):
// legs hang straight from the hips, the arms hang at the sides, the head is on top, and the
// feet's frames line up with the object's axes (the channel pose's rest foot turn gives them
// that frame). Each bone's orientation matrix undoes its rest turn, so a bone's transform for
// attachments is the object's frame at rest.
ZSkeletonPrim MakeStandardSkeleton() {
  Builder b;
  b.s.channelTable.fill(255);
  const ZVec3 small{4.0f, 4.0f, 4.0f};
  const ZVec3 origin{0.0f, 0.0f, 0.0f};
  const float legBone = 42.0f;  // thigh and shin: the leg length (pelvis height at rest) is 84
  b.Add("Root", -1, origin, kStdIdentity, 56, kZoneDefault, {0.0f, 0.0f, 0.0f}, origin);
  const int pelvis = b.Add("Pelvis", 0, {0.0f, 2.0f * legBone, 0.0f}, {kStdHalfRoot2, kStdHalfRoot2, 0.0f, 0.0f}, 0,
                           kZoneTorso, {10.0f, 15.0f, 10.0f}, origin);
  const int spine1 = b.AddAlongX("Spine1", pelvis, {10.0f, 0.0f, 0.0f}, kStdIdentity, 1, kZoneTorso, 10.0f, 7.0f);
  const int spine2 = b.AddAlongX("Spine2", spine1, {10.0f, 0.0f, 0.0f}, kStdIdentity, 2, kZoneTorso, 10.0f, 7.0f);
  const int chest = b.AddAlongX("Chest", spine2, {10.0f, 0.0f, 0.0f}, kStdIdentity, 3, kZoneTorso, 14.0f, 10.0f);
  const int neck = b.AddAlongX("Neck", chest, {14.0f, 0.0f, 0.0f}, kStdIdentity, 4, kZoneHead, 10.0f, 5.0f);
  const int head = b.Add("Head", neck, {10.0f, 0.0f, 0.0f}, kStdIdentity, 5, kZoneHead, {12.0f, 9.0f, 10.0f},
                         {10.0f, 0.0f, 0.0f});
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;
    const char* tag = side == 0 ? "L" : "R";
    const std::uint8_t leg = side == 0 ? kZoneLeftLeg : kZoneRightLeg;
    const int id = side == 0 ? 6 : 10;
    char name[34];
    // A half turn about the third axis points the thigh's first axis down.
    std::snprintf(name, sizeof name, "Thigh_%s", tag);
    const int thigh =
        b.AddAlongX(name, pelvis, StdTorsoOffset(10.0f * x, 0.0f, 0.0f), {0.0f, 0.0f, 1.0f, 0.0f}, id, leg, legBone, 7.0f);
    std::snprintf(name, sizeof name, "Shin_%s", tag);
    const int shin = b.AddAlongX(name, thigh, {legBone, 0.0f, 0.0f}, kStdIdentity, id + 1, leg, legBone, 6.0f);
    // The foot's frame is the object's: the foot reaches forward along -z.
    std::snprintf(name, sizeof name, "Foot_%s", tag);
    const int foot = b.Add(name, shin, {legBone, 0.0f, 0.0f}, {kStdHalfRoot2, -kStdHalfRoot2, 0.0f, 0.0f}, id + 2,
                           leg, {5.0f, 4.0f, 10.0f}, {0.0f, 0.0f, -6.0f});
    // The rest channel pose turns the toe's first axis to +z, so the toe runs along its -x.
    std::snprintf(name, sizeof name, "Toe_%s", tag);
    b.AddAlongX(name, foot, {0.0f, 0.0f, -12.0f}, {0.0f, -kStdHalfRoot2, 0.0f, kStdHalfRoot2}, id + 3, leg, -4.0f,
                3.0f);
  }
  int hands[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;
    const char* tag = side == 0 ? "L" : "R";
    const std::uint8_t arm = side == 0 ? kZoneLeftArm : kZoneRightArm;
    const std::uint8_t hand = side == 0 ? kZoneLeftHand : kZoneRightHand;
    const int id = side == 0 ? 14 : 20;
    char name[34];
    // The clavicle's rest frame is the one an arm's reach turns it from: its first axis out and
    // a little down from the chest.
    std::snprintf(name, sizeof name, "Clavicle_%s", tag);
    ZQuat clavicleRest{0.5265172f * x, 0.8501638f, 0.0f, 0.0f};
    ZQuat::Normalize(clavicleRest);
    const int clavicle =
        b.AddAlongX(name, chest, StdTorsoOffset(4.0f * x, 12.0f, 0.0f), clavicleRest, id, arm, 14.0f, 4.0f);
    // The upper arm hangs down, a little out from the body.
    const ZQuat clavObj = b.ObjectRotation(clavicle);
    ZVec3 down{0.15f * x, -1.0f, 0.0f};
    ZVec3::Normalize(down);
    ZVec3 downLocal;
    ZQuat::RotateVec(downLocal, {-clavObj.x, -clavObj.y, -clavObj.z, clavObj.w}, down);
    std::snprintf(name, sizeof name, "UpperArm_%s", tag);
    const int upper = b.AddAlongX(name, clavicle, {14.0f, 0.0f, 0.0f}, StdArcFromX(downLocal), id + 1, arm, 28.0f, 5.0f);
    std::snprintf(name, sizeof name, "Forearm_%s", tag);
    const int fore = b.AddAlongX(name, upper, {28.0f, 0.0f, 0.0f}, kStdIdentity, id + 2, arm, 26.0f, 4.0f);
    // The rest channel pose turns the hand half round its second axis from the forearm, so
    // the fingers run along the hand's -x.
    std::snprintf(name, sizeof name, "Hand_%s", tag);
    hands[side] = b.Add(name, fore, {26.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, id + 3, hand, {5.0f, 2.0f, 4.0f},
                        {-5.0f, 0.0f, 0.0f});
    for (int t = 0; t < 2; ++t) {
      std::snprintf(name, sizeof name, "Twist%d_%s", t + 1, tag);
      b.Add(name, fore, {9.0f * float(t + 1), 0.0f, 0.0f}, kStdIdentity, (side == 0 ? 18 : 24) + t, arm, small,
            origin);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const std::uint8_t zone = side == 0 ? kZoneLeftHand : kZoneRightHand;
    const char* tag = side == 0 ? "L" : "R";
    for (int finger = 0; finger < 5; ++finger) {
      int parent = hands[side];
      for (int joint = 0; joint < 3; ++joint) {
        char name[34];
        std::snprintf(name, sizeof name, "F%d%d_%s", finger, joint, tag);
        const ZVec3 offset = joint == 0 ? ZVec3{finger == 0 ? -3.0f : -8.0f, finger == 0 ? -2.0f : 0.0f,
                                                -3.0f + 1.5f * float(finger)}
                                        : ZVec3{-3.0f, 0.0f, 0.0f};
        const int id = (side == 0 ? 26 : 41) + finger * 3 + joint;
        parent = b.Add(name, parent, offset, kStdIdentity, id, zone, {1.5f, 1.0f, 1.0f}, {-1.5f, 0.0f, 0.0f});
      }
    }
  }
  b.Add("Prop_L", hands[0], {-8.0f, -2.0f, 0.0f}, kStdIdentity, 58, kZoneLeftHand, small, origin);
  b.Add("Prop_R", hands[1], {-8.0f, -2.0f, 0.0f}, kStdIdentity, 59, kZoneRightHand, small, origin);
  // Face and gear bones keep the head's (or pelvis') frame.
  auto extra = [&](const char* name, int parent, ZVec3 offset, std::uint8_t zone, ZVec3 box) {
    return b.Add(name, parent, offset, kStdIdentity, -1, zone, box, origin);
  };
  const int eyeL = extra("xtra_Eye_L", head, StdTorsoOffset(3.0f, 8.0f, 9.0f), kZoneFace, {1.5f, 1.5f, 1.5f});
  const int eyeR = extra("xtra_Eye_R", head, StdTorsoOffset(-3.0f, 8.0f, 9.0f), kZoneFace, {1.5f, 1.5f, 1.5f});
  const int jaw = extra("xtra_Jaw", head, StdTorsoOffset(0.0f, 2.0f, 5.0f), kZoneFace, {2.0f, 5.0f, 5.0f});
  extra("xtra_Ponytail", head, StdTorsoOffset(0.0f, 8.0f, -9.0f), kZoneHead, small);
  extra("xtra_Holster", pelvis, StdTorsoOffset(12.0f, -8.0f, 0.0f), kZoneTorso, small);
  const int browL = extra("xtra_Brow_L", head, StdTorsoOffset(3.0f, 11.0f, 9.0f), kZoneFace, {1.0f, 2.0f, 1.0f});
  const int browR = extra("xtra_Brow_R", head, StdTorsoOffset(-3.0f, 11.0f, 9.0f), kZoneFace, {1.0f, 2.0f, 1.0f});
  const int upperLip =
      extra("xtra_LipUpper", head, StdTorsoOffset(0.0f, 0.0f, 10.0f), kZoneFace, {0.5f, 2.0f, 0.5f});
  extra("xtra_LipLower", jaw, StdTorsoOffset(0.0f, -2.0f, 5.0f), kZoneFace, {0.5f, 2.0f, 0.5f});
  extra("xtra_Cheek_L", head, StdTorsoOffset(4.0f, 4.0f, 8.0f), kZoneFace, {1.5f, 1.5f, 1.0f});
  extra("xtra_Cheek_R", head, StdTorsoOffset(-4.0f, 4.0f, 8.0f), kZoneFace, {1.5f, 1.5f, 1.0f});
  // The rest of a full face: eyelids over and under each eye, the mouth's corners, the
  // nostrils and the tongue. They take the skeleton past the 70 bones below which a body gets
  // no look-at or lean.
  int lids[2][2];
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 3.0f : -3.0f;
    lids[side][0] = extra(side == 0 ? "xtra_LidUpper_L" : "xtra_LidUpper_R", head,
                          StdTorsoOffset(x, 9.2f, 9.5f), kZoneFace, {1.5f, 0.5f, 1.0f});
    lids[side][1] = extra(side == 0 ? "xtra_LidLower_L" : "xtra_LidLower_R", head,
                          StdTorsoOffset(x, 6.8f, 9.5f), kZoneFace, {1.5f, 0.5f, 1.0f});
  }
  const int corners[2] = {
      extra("xtra_MouthCorner_L", head, StdTorsoOffset(2.5f, 1.0f, 9.0f), kZoneFace, {0.5f, 0.5f, 0.5f}),
      extra("xtra_MouthCorner_R", head, StdTorsoOffset(-2.5f, 1.0f, 9.0f), kZoneFace, {0.5f, 0.5f, 0.5f})};
  const int nostrils[2] = {
      extra("xtra_Nostril_L", head, StdTorsoOffset(1.0f, 4.0f, 10.5f), kZoneFace, {0.5f, 0.5f, 0.5f}),
      extra("xtra_Nostril_R", head, StdTorsoOffset(-1.0f, 4.0f, 10.5f), kZoneFace, {0.5f, 0.5f, 0.5f})};
  extra("xtra_Tongue", jaw, StdTorsoOffset(0.0f, 0.0f, 3.0f), kZoneFace, {0.5f, 0.5f, 2.0f});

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
  // Eye channels turn an eye about the up axis (left, right) or the side axis (down, up), in
  // the head's (torso) frame, whose third axis the look-at and the eye aim take as ahead. The
  // eye aim writes a channel's weight as the wanted turn over its range (yaw over 60 degrees,
  // pitch over 17 up and 45 down) and a weight w turns a bone by 4 w times the angle, so an
  // angle of a quarter of the range turns the eye by the wanted amount. "Left" is written for a
  // target on the second axis' side, which a turn about the up axis by a negative angle faces.
  s.hasFacialSet = true;
  s.facial.channels.resize(kStandardFacialChannels);
  constexpr float kQuarterDegree = 0.25f * 3.14159265f / 180.0f;
  const float eyeAngles[4] = {-60.0f * kQuarterDegree, 60.0f * kQuarterDegree, -45.0f * kQuarterDegree,
                              17.0f * kQuarterDegree};  // left, right, down, up
  for (int e = 0; e < 8; ++e) {
    const int eye = e < 4 ? eyeL : eyeR;
    const int kind = e % 4;
    const ZVec3 axis = kind < 2 ? StdTorsoOffset(0.0f, 1.0f, 0.0f) : StdTorsoOffset(1.0f, 0.0f, 0.0f);
    const float angle = eyeAngles[kind];
    s.facial.channels[std::size_t(e)].push_back({axis, angle, {0.0f, 0.0f, 0.0f}, eye});
  }
  const ZVec3 across = StdTorsoOffset(1.0f, 0.0f, 0.0f), lift = StdTorsoOffset(0.0f, 0.5f, 0.0f);
  s.facial.channels[8].push_back({across, 0.3f, {0.0f, 0.0f, 0.0f}, jaw});
  s.facial.channels[9].push_back({across, 0.0f, lift, browL});
  s.facial.channels[9].push_back({across, 0.0f, lift, browR});
  // A blink closes the upper lids over the eyes and lifts the lower ones a little; a smile
  // draws the mouth's corners up and out; a sneer lifts the nostrils and the upper lip.
  for (int side = 0; side < 2; ++side) {
    const float out = side == 0 ? 1.0f : -1.0f;
    s.facial.channels[10].push_back({across, -0.4f, {0.0f, 0.0f, 0.0f}, lids[side][0]});
    s.facial.channels[10].push_back({across, 0.1f, {0.0f, 0.0f, 0.0f}, lids[side][1]});
    s.facial.channels[11].push_back({across, 0.0f, StdTorsoOffset(0.4f * out, 0.6f, -0.2f), corners[side]});
    s.facial.channels[12].push_back({across, 0.0f, StdTorsoOffset(0.1f * out, 0.5f, 0.0f), nostrils[side]});
  }
  s.facial.channels[12].push_back({across, 0.0f, StdTorsoOffset(0.0f, 0.4f, 0.0f), upperLip});
  for (int i = 0; i < kStandardFacialChannels; ++i) s.facial.remap.push_back(std::int16_t(i));
  // Bone tracks are keyed by standard id; each writes the record of its bone.
  s.boneRemap.assign(ZSkeletonPrim::kStandardIds, -1);
  for (int id = 0; id < ZSkeletonPrim::kStandardIds; ++id) {
    const int bone = s.ChannelBone(id);
    if (bone >= 0) s.boneRemap[std::size_t(id)] = std::int16_t(bone * 12);
  }
  s.ComposeDefaultRecords();
  // Orientation matrices: the inverse of each bone's rest turn in object space.
  for (int bone = 0; bone < s.BoneCount(); ++bone) {
    const ZQuat q = b.ObjectRotation(bone);
    ZMat3::FromQuat(s.orientations[std::size_t(bone)], {-q.x, -q.y, -q.z, q.w});
  }
  return s;
}

}  // namespace vq
