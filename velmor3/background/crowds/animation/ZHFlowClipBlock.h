// ZHFlowClipBlock: a crowd template's animation clips, a block inside the scene's static data,
// read in place and little-endian:
//   byte 0 clip count, byte 1 the animation-set number (0xFF = none; the running crowd keeps
//   its own copy and never writes the scene data), words 1-10 (bytes 4-43) bone-table words,
//   from byte 44 one u32 offset per clip, counted from the block start.
// A clip: 16-byte NUL-terminated name, i16 frame count, u8 bone count (1-9), u8 loops (non-zero
// = looping), f32 seconds per frame, f32 movement speed (units per second), then frames x bones
// keys of 14 bytes: i16 x, y, z position in 1/32 units, i16 quaternion x, y, z, w in 1/32767.
//
// The block is outside input: Open checks every count, offset and value the crowd relies on
// against the bytes that remain and refuses the whole block (with a log line naming it) when
// one is wrong. A block that opened is safe to sample at any frame and bone it reports.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZHFlowClip {
  static constexpr std::uint32_t kHeaderBytes = 28;
  static constexpr std::uint32_t kKeyBytes = 14;
  static constexpr std::uint32_t kNameBytes = 16;
  static constexpr int kMaxBones = 9;
  // Faster than anyone walks or runs: a person steps from cell to cell testing only where it
  // lands, so a greater speed would carry it through walls.
  static constexpr float kMaxSpeed = 1000.0f;

  char name[kNameBytes + 1] = {};  // always NUL-terminated here
  std::int32_t frameCount = 0;     // 1 or more
  std::int32_t boneCount = 0;      // 1 to kMaxBones
  bool loops = false;
  float secondsPerFrame = 0.0f;    // above 0
  float speed = 0.0f;              // units per second, 0 to kMaxSpeed
  const std::uint8_t* keys = nullptr;

  // The key of a frame and bone (both in range): rotation and position.
  void ReadKey(std::int32_t frame, std::int32_t bone, ZQuat& rotation, ZVec3& position) const;
  // The pose at time t frames (0 <= t, wrapped into the clip): per bone the two keys around t,
  // positions blended linearly and rotations by ZQuat::Slerp. Past the last frame a looping
  // clip blends toward frame 0, another holds its last frame.
  void Sample(float t, ZMatPos* bones) const;
  // Name match as the crowd's clip table asks: a stored name of 15 characters (a longer name cut
  // by the tool) compares on its 15 bytes, any other whole; case-blind.
  bool NameMatches(const char* wanted) const;
};

class ZHFlowClipBlock {
 public:
  static constexpr std::uint32_t kHeaderBytes = 44;
  static constexpr std::uint32_t kMaxClips = 255;
  static constexpr std::uint8_t kNoSet = 0xFF;

  // Checks the block of `size` bytes at `data` (borrowed, outlives this object) and reads its
  // clips; false with a log line naming `source` when anything is out of range, and then the
  // block holds no clips.
  bool Open(const std::uint8_t* data, std::uint32_t size, const char* source);
  void Close();
  bool IsOpen() const { return m_pData != nullptr; }
  const std::uint8_t* GetData() const { return m_pData; }

  int GetClipCount() const { return m_nClips; }
  const ZHFlowClip& GetClip(int index) const { return m_Clips[index]; }
  // The first clip whose name matches (ZHFlowClip::NameMatches), or -1.
  int FindClip(const char* name) const;
  // The animation-set number the block was stored with (byte 1).
  std::uint8_t GetStoredSetNumber() const { return m_pData ? m_pData[1] : kNoSet; }

 private:
  const std::uint8_t* m_pData = nullptr;
  int m_nClips = 0;
  ZHFlowClip m_Clips[kMaxClips];
};

// A template's second data block: u32 prim of level of detail 1, u32 prim of level 2, u32
// accessory count (at most 17), then 40-byte accessory entries from byte 12: a 24-byte name, the
// accessory mesh prim of each level of detail (u32 at entry bytes 24, 28, 32) and its standard
// bone channel of each level (u8 at 36, 37, 38). Checked as the clip block is.
struct ZHFlowAccessoryEntry {
  char name[25] = {};
  std::uint32_t meshes[3] = {};
  std::uint8_t channels[3] = {};
};

class ZHFlowTemplateData {
 public:
  static constexpr std::uint32_t kHeaderBytes = 12;
  static constexpr std::uint32_t kEntryBytes = 40;
  static constexpr int kMaxAccessories = 17;

  bool Open(const std::uint8_t* data, std::uint32_t size, const char* source);
  void Close() { *this = ZHFlowTemplateData{}; }
  bool IsOpen() const { return m_bOpen; }
  // Level 1 and 2 meshes (level 0 is the template's own).
  std::uint32_t GetLodMesh(int level) const { return level >= 1 && level <= 2 ? m_LodMeshes[level - 1] : 0; }
  int GetAccessoryCount() const { return m_nAccessories; }
  const ZHFlowAccessoryEntry& GetAccessory(int index) const { return m_Accessories[index]; }

 private:
  bool m_bOpen = false;
  std::uint32_t m_LodMeshes[2] = {};
  int m_nAccessories = 0;
  ZHFlowAccessoryEntry m_Accessories[kMaxAccessories];
};

}  // namespace vq
