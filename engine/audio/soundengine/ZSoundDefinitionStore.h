// Keeps the level's sound-definition block for the life of a scene and saves what changed in it.
// The audio code keeps run-time state inside the block (list choices, group members, cleared
// sequence segments), so a save writes the block as 1,000 chunks and only those whose MD5 digest
// differs from the digest taken when the block was handed over. With q = size / 999, chunk i
// (0 to 998) is the q bytes at i * q and chunk 999 the size % 999 bytes at 999 * q. A block below
// 2,001 bytes is saved whole.
//
// Saved fields, in order: "PackedID" (signed 32-bit 0x00736E64), "PackedSize" (unsigned 32-bit),
// "NumChunks" (signed 32-bit 1,000); nothing more for an empty block; then either one
// "PackedData" holding the whole block or, per chunk, "SerializeEntry" (bool: changed) followed
// by "PackedData" with the chunk's bytes when true.
//
// A load applies to the block of the same scene. One saved for a block of another size, or whose
// bytes leave a damaged block behind, is refused whole and the block stays as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/zstdlib/core/ZMD5.h"

namespace vq {

class ISerializerStream;

class ZSoundDefinitionStore {
 public:
  static constexpr int kChunkCount = 1000;
  static constexpr std::uint32_t kWholeBelow = 2001;
  static constexpr std::int32_t kPackedId = 0x00736E64;
  using Digests = std::array<ZMD5Digest, kChunkCount>;

  // Takes the block, checks it and takes the baseline digests. A damaged block is refused
  // (`error` says why) and the store stays empty.
  bool SetBlock(std::vector<std::uint8_t> block, std::string& error);
  // Frees the block: no block, size 0, all digests zero.
  void Clear();

  const ZSoundDefinitions& Definitions() const { return m_definitions; }
  std::uint8_t* Block() { return m_block.empty() ? nullptr : m_block.data(); }
  std::uint32_t Size() const { return std::uint32_t(m_block.size()); }

  // Start and length of chunk i (0 to 999) of a block of `size` bytes.
  static std::uint32_t ChunkStart(std::uint32_t size, int i);
  static std::uint32_t ChunkLength(std::uint32_t size, int i);
  std::uint8_t* GetChunk(int i);
  // The digests of all 1,000 chunks of a block.
  static void ComputeDigests(const std::uint8_t* block, std::uint32_t size, Digests& out);
  const Digests& Baseline() const { return m_baseline; }

  // Saves when the stream writes, loads when it reads. False when the stream failed or a load
  // was refused (`error` then says why).
  bool Serialize(ISerializerStream& stream, std::string& error);

 private:
  bool Save(ISerializerStream& stream, std::string& error);
  bool Load(ISerializerStream& stream, std::string& error);

  std::vector<std::uint8_t> m_block;
  ZSoundDefinitions m_definitions;
  Digests m_baseline{};
};

}  // namespace vq
