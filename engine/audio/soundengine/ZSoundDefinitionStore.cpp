/*
 * Holds one scene's definition block and passes its changes through a serializer stream. SetBlock
 * takes ownership, has ZSoundDefinitions check the bytes and records their digests; Serialize then
 * goes to Save or Load by the stream's direction. Both walk the same fields in the same order, so
 * a change to one needs the same change in the other. The definitions point into the block's
 * storage, which is why a load overwrites the bytes in place.
 */
#include "engine/audio/soundengine/ZSoundDefinitionStore.h"

#include <cstring>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

bool ZSoundDefinitionStore::SetBlock(std::vector<std::uint8_t> block, std::string& error) {
  Clear();
  // Offsets and chunk positions are 32-bit, so a larger block could not be addressed.
  if (block.size() > 0xFFFFFFFFu) {
    error = "the block is larger than 4 GiB";
    return false;
  }
  m_block = std::move(block);
  // Attached only after the move, because the definitions keep a pointer to the bytes m_block now
  // owns.
  if (!m_definitions.Attach(m_block.data(), Size(), error)) {
    Clear();
    return false;
  }
  ComputeDigests(m_block.data(), Size(), m_baseline);
  return true;
}

void ZSoundDefinitionStore::Clear() {
  // The definitions let go first, as they point into the bytes dropped next.
  m_definitions.Detach();
  m_block = {};
  m_baseline = {};
}

std::uint32_t ZSoundDefinitionStore::ChunkStart(std::uint32_t size, int i) {
  return std::uint32_t(i < kChunkCount - 1 ? i : kChunkCount - 1) * (size / (kChunkCount - 1));
}

std::uint32_t ZSoundDefinitionStore::ChunkLength(std::uint32_t size, int i) {
  // For 5,000 bytes the first 999 chunks hold 5 bytes each and the last holds 5000 % 999 = 5,
  // starting at 4995. For 2,997 bytes the last chunk is empty.
  return i < kChunkCount - 1 ? size / (kChunkCount - 1) : size % (kChunkCount - 1);
}

std::uint8_t* ZSoundDefinitionStore::GetChunk(int i) {
  return m_block.empty() ? nullptr : m_block.data() + ChunkStart(Size(), i);
}

void ZSoundDefinitionStore::ComputeDigests(const std::uint8_t* block, std::uint32_t size, Digests& out) {
  for (int i = 0; i < kChunkCount; ++i) out[i] = MD5Of(block + ChunkStart(size, i), ChunkLength(size, i));
}

bool ZSoundDefinitionStore::Serialize(ISerializerStream& stream, std::string& error) {
  return stream.IsWriting() ? Save(stream, error) : Load(stream, error);
}

namespace {

ZSerializerKey s_packedData("PackedData");

}  // namespace

bool ZSoundDefinitionStore::Save(ISerializerStream& stream, std::string& error) {
  std::int32_t id = kPackedId;
  std::uint32_t size = Size();
  std::int32_t chunks = kChunkCount;
  bool ok = SerializeKeyedInt(stream, "PackedID", id);
  // The call stands before "&& ok" so that it runs even after an earlier field failed.
  ok = SerializeKeyedUInt(stream, "PackedSize", size) && ok;
  ok = SerializeKeyedInt(stream, "NumChunks", chunks) && ok;
  if (size == 0) return ok && !stream.HasError();
  if (size < kWholeBelow) {
    stream.SerializeBlob(s_packedData.Id(&stream), m_block.data(), size);
  } else {
    Digests now;
    ComputeDigests(m_block.data(), size, now);
    for (int i = 0; i < kChunkCount; ++i) {
      bool changed = std::memcmp(now[i].bytes, m_baseline[i].bytes, 16) != 0;
      ok = SerializeKeyedBool(stream, "SerializeEntry", changed) && ok;
      if (changed) stream.SerializeBlob(s_packedData.Id(&stream), GetChunk(i), ChunkLength(size, i));
    }
  }
  if (!ok || stream.HasError()) error = "the sound definitions could not be written";
  return ok && !stream.HasError();
}

bool ZSoundDefinitionStore::Load(ISerializerStream& stream, std::string& error) {
  std::int32_t id = 0;
  std::uint32_t size = 0;
  bool ok = SerializeKeyedInt(stream, "PackedID", id);
  ok = SerializeKeyedUInt(stream, "PackedSize", size) && ok;
  if (!ok || stream.HasError()) {
    error = "the saved sound definitions are damaged";
    return false;
  }
  if (m_block.empty()) return true;
  // The chunks' lengths follow from the size, so bytes saved from a block of another size
  // would land in the wrong places.
  if (size != Size()) {
    error = "the saved sound definitions belong to a block of " + std::to_string(size) + " bytes, not " +
            std::to_string(Size());
    return false;
  }
  std::int32_t chunks = 0;
  ok = SerializeKeyedInt(stream, "NumChunks", chunks);
  if (ok && chunks != kChunkCount) {
    error = "the saved sound definitions hold " + std::to_string(chunks) + " chunks, not 1000";
    return false;
  }
  // Everything is read into a copy, so a stream that fails halfway or a block that fails the check
  // leaves the live one untouched.
  std::vector<std::uint8_t> loaded = m_block;
  if (size < kWholeBelow) {
    stream.SerializeBlob(s_packedData.Id(&stream), loaded.data(), size);
  } else {
    for (int i = 0; ok && !stream.HasError() && i < kChunkCount; ++i) {
      bool changed = false;
      ok = SerializeKeyedBool(stream, "SerializeEntry", changed);
      if (ok && changed)
        stream.SerializeBlob(s_packedData.Id(&stream), loaded.data() + ChunkStart(size, i), ChunkLength(size, i));
    }
  }
  if (!ok || stream.HasError()) {
    error = "the saved sound definitions are damaged";
    return false;
  }
  // The saved bytes may rewrite any part of the block, its tables too: check it again.
  ZSoundDefinitions check;
  std::string why;
  if (!check.Attach(loaded.data(), size, why)) {
    error = "the saved sound definitions leave a damaged block: " + why;
    return false;
  }
  // Copied in place: records that the engine points at keep their addresses.
  std::memcpy(m_block.data(), loaded.data(), size);
  // The record list is rebuilt because the loaded bytes may have changed the tables. The baseline
  // stays that of the block as handed over, so the next save again includes what this load brought
  // in.
  m_definitions.Attach(m_block.data(), size, why);
  return true;
}

}  // namespace vq
