// Animation::Header: the 64-byte record of one animation in the level's animation database,
// used in place in the loaded "anm" buffer. A header pointer is the handle the animation
// system passes around; its index in the database's header array is its saved form, and the
// 1-based id (0 = none) is what save handlers store.
//
// The record mirrors the file byte for byte (little-endian 32- and 16-bit fields, no
// pointers). The 32-bit slot at offset 60 stays as the file has it: the database keeps each
// animation's name in a side table (ZAnimDataBase::GetHeaderName).
//
// Track offsets (16, 20, 24, 32) are byte offsets into the database's key-data area, -1 = none;
// the event offset (28) is into the event area (tag 8 of the resource).
#pragma once

#include <cstdint>

namespace vq {

class ZAnimDataBase;
struct ZQuat;
struct ZVec3;

// Selects an animation in a character's animation set; resolved through ZAnimNameTable.
using ZAnimSlotId = std::int16_t;

namespace Animation {

// Header flags (word at offset 8).
constexpr std::uint32_t kFlagBoneTracks = 0x02;    // compressed bone-track stream at offset 20
constexpr std::uint32_t kFlagChannelTrack = 0x04;  // channel track at offset 16
// An aim animation: it aims from the character's own aim origin. The character code reads the
// same bit as "no root motion from this animation" and as the sound slot to use (slot 0 when
// set), so there is one flag word with one meaning per bit, not a second word behind it.
constexpr std::uint32_t kFlagAim = 0x08;
constexpr std::uint32_t kFlagRawKeys = 0x10;       // explicit bone list at 16, raw keys at 20
constexpr std::uint32_t kFlagFacialTrack = 0x20;   // facial track at offset 32
// The animation moves its object by its root track: read by the character code from this
// same word, in a bit the animation system itself leaves free.
constexpr std::uint32_t kFlagRootMotion = 0x40;
constexpr std::uint32_t kFlagSteppedRate = 0x04000000;  // frame -> floor(frame x rate x 0.04)

// Second flag word (offset 52).
constexpr std::uint32_t kFlag2UpperBody = 0x10;

// The bone id of the root (motion) track.
constexpr int kRootBone = 56;

// Channel-track id limits: ids 0-9 are the rotations, 10-73 the 64 channels; 34 stops before
// the finger channels. One threshold decides: objects with at least kFullChannelBones bones
// sample every channel, smaller ones stop at 34.
constexpr int kChannelRotationIds = 10;
constexpr int kChannelIdLimitAll = 74;
constexpr int kChannelIdLimitBody = 34;
constexpr int kFullChannelBones = 50;
constexpr int ChannelIdLimit(int boneCount) {
  return boneCount >= kFullChannelBones ? kChannelIdLimitAll : kChannelIdLimitBody;
}

// Sampling: a bone record, the id ranges of the bone and facial remaps.
constexpr int kBoneRecordFloats = 12;
constexpr int kBoneIdCount = 256;
constexpr int kFacialIdCount = 128;

// The slot a track id writes to, by stream. A sampler writes a rotation track's 4 floats (12
// with positions) and a scalar track's one at its id's slot: channel ids 0-9 are the pose's
// rotations (kind 3), ids 10-73 its single channels (kinds 0-2); a facial id below
// kFacialIdCount names one weight (kinds 0-2). Ids past a table are never sampled; bone and
// root records hold any kind.
enum class TrackSlots { kChannel, kFacial };
// What the slot of `id` takes when a track of `kind` does not fit it ("a rotation (kind 3)",
// ...); null when it fits. Inline: the loader asks it for every track it loads.
inline const char* TrackSlotMisfit(TrackSlots slots, int id, int kind) {
  constexpr const char* kRotation = "a rotation (kind 3)";
  constexpr const char* kValue = "a single value (kind 0 to 2)";
  if (slots == TrackSlots::kChannel) {
    if (id < kChannelRotationIds) return kind == 3 ? nullptr : kRotation;
    return id < kChannelIdLimitAll && kind > 2 ? kValue : nullptr;
  }
  return id < kFacialIdCount && kind > 2 ? kValue : nullptr;
}

// Event key of a named event: its name offset points into the event-name area (tag 9).
constexpr std::int32_t kNamedEventKey = 1024;

struct Header {
  std::uint16_t m_BodyGroupMask;    // bit g = the channel track drives body group g (9 groups)
  std::uint16_t m_Reserved2;        // not read by the animation system
  std::int16_t m_nFrames;           // frame count F; frames are 0 .. F-1
  std::int16_t m_nSourceRate;       // source frames per second, used with kFlagSteppedRate
  std::uint32_t m_Flags;            // kFlag*
  std::uint32_t m_CharacterWord12;  // read by the character code
  std::int32_t m_Offset16;          // raw keys: explicit bone list; channel track: its stream
  std::int32_t m_Offset20;          // bone tracks: their stream; raw keys: the keys; -1 none
  std::int32_t m_RootTrackOffset;   // compressed root track (bone 56), -1 none
  std::int32_t m_EventOffset;       // event table in the event area
  std::int32_t m_FacialTrackOffset; // compressed facial track, -1 none
  float m_fBlendIn;                 // blend-in time in frames
  float m_vRootDisplacement[3];     // root displacement over the whole animation
  std::uint32_t m_Flags2;           // kFlag2*
  std::uint32_t m_CharacterWord56;  // read by the character code
  std::uint32_t m_NameSlot;         // as in the file; names live in the database's side table

  // Whether the animation drives the bone: raw keys count only their explicit list; else the
  // root bone counts when there is a root track; with a channel track every bone below the
  // root; else the ids of the compressed bone-track stream.
  bool HasBoneTrack(const ZAnimDataBase* db, int bone) const;

  // ---- sampling (animation/tracks/ZAnimHeaderSampling.cpp) ----
  // Frames are 0 .. F-1 (assertion); with kFlagSteppedRate the bone and channel samplers first
  // turn the frame into a whole source frame. Bone records are kBoneRecordFloats floats: rotation at 0-3, the position at
  // 4-6 and again at 9-11. The remaps hold one entry per track id (float index, -1 = skip).

  // The compressed bone tracks (kFlagBoneTracks) into `bones` through `remap`, which covers
  // ids 0 .. kBoneIdCount-1; later ids are not sampled.
  void SampleBoneTracks(const std::int16_t* remap, float* bones, float frame, const ZAnimDataBase* db) const;
  // The facial track (kFlagFacialTrack) into `weights` through `remap` (kFacialIdCount ids).
  void SampleFacialTrack(const std::int16_t* remap, float* weights, float frame, const ZAnimDataBase* db) const;
  // Raw keys (kFlagRawKeys): every listed bone but the root whose `boneMap` entry (kBoneIdCount
  // entries, 255 = none) is set gets its record at bones + kBoneRecordFloats x entry. Returns
  // the length of the bone list (0 without raw keys).
  int SampleRawBoneKeys(const std::uint8_t* boneMap, float* bones, float frame, const ZAnimDataBase* db) const;
  // Root motion at `frame`: identity and zero without a root track; mirrored: z, w and x
  // negated.
  void SampleRootTrack(const ZAnimDataBase* db, float frame, ZQuat* rotation, ZVec3* position, bool mirror) const;
  // The channel track (kFlagChannelTrack) into `channels` through `remap` (covering the ids
  // below idLimit), through the database's block cache when it has one. A frame outside
  // 0 .. F-1 after the stepped-rate rule samples nothing.
  void SampleChannelTrack(const std::int16_t* remap, float* channels, float frame, const ZAnimDataBase* db,
                          int idLimit) const;
  // True when SampleChannelTrack at `frame` writes every channel id below idLimit (its stream
  // holds each of them), so that it leaves nothing of an earlier sample there.
  bool ChannelTrackWritesEvery(float frame, const ZAnimDataBase* db, int idLimit) const;
};
static_assert(sizeof(Header) == 64, "Animation::Header mirrors the 64-byte file record");

// One 16-byte entry of an event table.
struct Event {
  std::int32_t m_nFrame;
  std::int32_t m_nKey;         // kNamedEventKey = named event
  std::int32_t m_nValue;       // read by the game code
  std::int32_t m_nNameOffset;  // named events: offset of the name in the event-name area
};
static_assert(sizeof(Event) == 16, "Animation::Event mirrors the 16-byte file record");

// Look-ups through the current database (ZAnimDataBase::Current()).
// Index of the header in the header array; -1 for null. A pointer outside the array is an
// assertion failure.
int GetHeaderIndex(const Header* header);
// The header at index; null for -1. Any other index outside 0..N-1 is an assertion failure.
const Header* GetHeader(int index);
// The saved form: id 0 = null, id i = header i-1.
const Header* GetHeaderById(int id);
int GetHeaderId(const Header* header);

}  // namespace Animation
}  // namespace vq
