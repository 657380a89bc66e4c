// A cut-sequence camera's track: the "CUTS" chunk of the camera geom's extra init data, baked
// by the authoring tool. Little-endian words:
//   0  version (only 2 is played)
//   4  shot count N
//   8  N shot records of 52 bytes: key count K (one key per frame), fade-in and fade-out
//      lengths in frames, fade-in and fade-out colours (0xRRGGBB), the camera's clear colour,
//      an unused word, near and far clip, camera values A and B, flags C and D (bytes), two
//      unused bytes, and a word that once held the address of the shot's first key
//   then the keys of shot 0, of shot 1, ... (56 bytes each): the frame (absolute, rising),
//   the position (3 floats, in the camera's parent space), the rotation (9 floats, rows
//   forward, up, right) and the field of view in radians.
// The bytes are read in place and never written: each shot's first key is kept in a side
// array. A track is refused, with a log line, unless every shot has at least two keys and
// every shot and key lies inside the chunk's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

constexpr std::uint32_t kCutsChunkTag = 0x43555453;  // the bytes S, T, U, C
constexpr std::uint32_t kCutsVersion = 2;
constexpr std::size_t kCutsShotBytes = 52;
constexpr std::size_t kCutsKeyBytes = 56;

struct ZCutSequenceShot {
  std::uint32_t keyCount = 0;  // the shot's length in frames
  std::uint32_t fadeIn = 0;
  std::uint32_t fadeOut = 0;
  std::uint32_t fadeInColour = 0;
  std::uint32_t fadeOutColour = 0;
  std::uint32_t clearColour = 0;
  float nearClip = 0.0f;
  float farClip = 0.0f;
  float valueA = 0.0f;
  float valueB = 0.0f;
  std::uint8_t flagC = 0;
  std::uint8_t flagD = 0;
};

struct ZCutSequenceKey {
  std::uint32_t frame = 0;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZMat3 rotation{};
  float fov = 0.0f;  // radians
};

class ZCutSequenceTrack {
 public:
  // Binds the chunk data (`size` bytes); false, logged under `owner`, for a track that is not
  // version 2 or is damaged (a track of no shots binds, and has none).
  bool Bind(const std::uint8_t* data, std::size_t size, const char* owner);
  void Clear();
  int GetShotCount() const { return int(m_Shots.size()); }
  const ZCutSequenceShot& GetShot(int shot) const { return m_Shots[std::size_t(shot)]; }
  // Key `key` (below the shot's key count) of a shot.
  ZCutSequenceKey GetKey(int shot, std::uint32_t key) const;

 private:
  std::vector<ZCutSequenceShot> m_Shots;
  std::vector<const std::uint8_t*> m_FirstKeys;  // per shot
};

// The shot record of bytes at `record` (52 bytes).
ZCutSequenceShot DecodeCutSequenceShot(const std::uint8_t* record);

}  // namespace vq
