// Builders for animation test data and a recording serializer stream.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZBallisticCurve.h"
#include "engine/zstdlib/files/ZChunk.h"

namespace vq::test {

// A scene data block holding one animation chunk and its tables, written the way the
// content tools lay them out: keys sit at given samples; the sample-to-key tables follow.
struct AnimBlockBuilder {
  // The defaults agree with each other: frames 0 to 10 in steps of 1 make 11 samples. Build does
  // not check this, which lets tests make inconsistent blocks on purpose.
  std::uint32_t sampleCount = 11;
  std::int32_t firstFrame = 0, lastFrame = 10, frameStep = 1;
  std::vector<std::uint32_t> rotKeySamples = {0};
  std::vector<ZQuat> rotKeys = {{0, 0, 0, 1}};
  std::vector<std::uint32_t> posKeySamples = {0};
  std::vector<ZVec3> posKeys = {{0, 0, 0}};
  std::size_t chunkOffset = 0;
  // Filled by Build, so it is only meaningful afterwards. Tests use it with Put to overwrite
  // single payload words.
  std::size_t payloadWordOffset[10] = {};  // where each payload word sits in the block

  // Finds the fewest bits that hold maxValue, between 1 and 17. For 30, 30 >> 4 is 1 and 30 >> 5
  // is 0, so the width is 5; 0 still takes one bit.
  static int WidthFor(std::uint32_t maxValue) {
    int w = 1;
    while (w < 17 && (maxValue >> w)) ++w;
    return w;
  }
  // The largest entry sets the width for the whole table: {0, 4, 10} is packed with 4 bits. The
  // table goes at the end of out, so a caller that needs its offset must take out.size() first.
  static void AppendTable(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& entries) {
    std::uint32_t hi = 0;
    for (std::uint32_t e : entries) hi = std::max(hi, e);
    const int w = WidthFor(hi);
    const std::size_t bytes = PackedIndexTableBytes(w, static_cast<std::uint32_t>(entries.size()));
    const std::size_t at = out.size();
    out.resize(at + bytes);
    PackIndexTable(out.data() + at, bytes, w, entries.data(), static_cast<std::uint32_t>(entries.size()));
  }
  // Gives each sample the last key at or before it. With keys at samples 0, 4 and 10, samples 0 to
  // 3 map to key 0, 4 to 9 to key 1, and 10 to key 2. The key samples must ascend, since later
  // matches overwrite earlier ones.
  static std::vector<std::uint32_t> SampleToKey(std::uint32_t samples, const std::vector<std::uint32_t>& keySamples) {
    std::vector<std::uint32_t> s2k(samples, 0);
    for (std::uint32_t s = 0; s < samples; ++s)
      for (std::uint32_t k = 0; k < keySamples.size(); ++k)
        if (keySamples[k] <= s) s2k[s] = k;
    return s2k;
  }
  // Copies the word in the machine's own byte order and at any alignment. The caller must make
  // sure that four bytes exist at the offset.
  static void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t w) { std::memcpy(&out[at], &w, 4); }

  std::vector<std::uint8_t> Build() {
    // With the chunk at offset 16, offsets counted from the block and from the chunk differ, so
    // mixing them up cannot go unnoticed.
    std::vector<std::uint8_t> block(16, 0xEE);  // some bytes before the chunk
    // Words 4 to 9 start as zero. They are table offsets, known only once the tables are appended,
    // and are patched into the written chunk below.
    std::uint32_t payload[10] = {sampleCount, std::uint32_t(firstFrame), std::uint32_t(lastFrame),
                                 std::uint32_t(frameStep)};
    CHUNK chunk(ChunkTag("ANIM"));
    chunk.AddBlock(payload, sizeof payload);
    chunkOffset = block.size();
    block.resize(block.size() + chunk.ComputeSize(false));
    std::uint8_t* cursor = block.data() + chunkOffset;
    chunk.Write(cursor);
    // The payload follows the 8 bytes of chunk header, so word 0 sits at 16 + 8 = 24 and word 4 at
    // 40.
    const std::size_t payloadAt = chunkOffset + 8;
    for (int i = 0; i < 10; ++i) payloadWordOffset[i] = payloadAt + 4 * i;

    // Each offset counts from the start of the block and is stored before its table is appended,
    // while block.size() is still where the table will begin. Put takes an index and not a
    // pointer, so growth of the vector does no harm.
    Put(block, payloadWordOffset[4], std::uint32_t(block.size()));
    AppendTable(block, SampleToKey(sampleCount, rotKeySamples));
    Put(block, payloadWordOffset[5], std::uint32_t(block.size()));
    AppendTable(block, rotKeySamples);
    Put(block, payloadWordOffset[6], std::uint32_t(block.size()));
    for (const ZQuat& q : rotKeys) {
      for (float c : {q.x, q.y, q.z, q.w}) {
        // Quaternion components become 16-bit integers scaled by 32512: 1.0 gives 32512 and -0.5
        // gives -16256. Unit quaternions stay within the 16-bit range.
        const auto v = static_cast<std::int16_t>(std::lround(c * 32512.0f));
        const std::size_t at = block.size();
        block.resize(at + 2);
        std::memcpy(&block[at], &v, 2);
      }
    }
    Put(block, payloadWordOffset[7], std::uint32_t(block.size()));
    AppendTable(block, SampleToKey(sampleCount, posKeySamples));
    Put(block, payloadWordOffset[8], std::uint32_t(block.size()));
    AppendTable(block, posKeySamples);
    Put(block, payloadWordOffset[9], std::uint32_t(block.size()));
    for (const ZVec3& p : posKeys) {
      const std::size_t at = block.size();
      block.resize(at + 12);
      std::memcpy(&block[at], &p, 12);
    }
    return block;
  }
};

// Records fields on writing and hands them back in order on reading; enough for the
// template Serialize/Load/Save members.
class RecordingStream {
 public:
  bool writing = true;
  struct Item {
    std::int32_t key;
    int type;
    std::vector<std::uint32_t> words;
  };
  std::vector<Item> items;
  std::vector<std::string> keyNames;
  std::size_t readPos = 0;

  bool IsWriting() const { return writing; }
  // Ids are handed out in order of first request, and a repeated name gets its old id. keyNames
  // therefore also shows the order in which the fields were first named.
  std::int32_t GetKeyId(const char* name) {
    for (std::size_t i = 0; i < keyNames.size(); ++i)
      if (keyNames[i] == name) return std::int32_t(i);
    keyNames.push_back(name);
    return std::int32_t(keyNames.size() - 1);
  }
  // When reading, each call consumes one item even if key or type differ and the result is false.
  // Reading past the last item throws from at().
  bool BeginField(std::int32_t key, int type) {
    if (writing) {
      items.push_back({key, type, {}});
      return true;
    }
    // The pointer stays valid because items does not grow while reading.
    m_current = &items.at(readPos++);
    m_word = 0;
    return m_current->key == key && m_current->type == type;
  }
  void EndField(int) {}
  void SerializeUInt(std::uint32_t& v) { Word(v); }
  // The float travels as its raw bits, so NaN and infinity survive. When writing, the same bits
  // are copied back and v is unchanged.
  void SerializeFloat(float& v) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    Word(w);
    std::memcpy(&v, &w, 4);
  }
  void SerializeBool(bool& v) {
    std::uint32_t w = v ? 1 : 0;
    Word(w);
    v = w != 0;
  }
  // The whole array becomes one item of type 9 with count words, so a vector is a single field of
  // three words.
  void SerializeFloatArray(std::int32_t key, float* values, int count) {
    BeginField(key, 9);
    for (int i = 0; i < count; ++i) SerializeFloat(values[i]);
    EndField(9);
  }
  // Items and key names are kept, so names looked up while reading get the ids they had while
  // writing.
  void Rewind() {
    writing = false;
    readPos = 0;
  }

 private:
  // Needs a BeginField before it: writing appends to the last item, and reading takes the next
  // word of the current one.
  void Word(std::uint32_t& w) {
    if (writing) {
      items.back().words.push_back(w);
    } else {
      w = m_current->words.at(m_word++);
    }
  }
  Item* m_current = nullptr;
  std::size_t m_word = 0;
};

// The five saved fields of two curves hold the same bits.
inline bool SameSavedFields(const ZBallisticCurve& a, const ZBallisticCurve& b) {
  // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, while a NaN
  // equals another with the same bits.
  return std::memcmp(&a.m_vScaledGrav, &b.m_vScaledGrav, sizeof a.m_vScaledGrav) == 0 &&
         std::memcmp(&a.m_fDrag, &b.m_fDrag, 4) == 0 && std::memcmp(&a.m_vC1, &b.m_vC1, sizeof a.m_vC1) == 0 &&
         std::memcmp(&a.m_vC2, &b.m_vC2, sizeof a.m_vC2) == 0 && std::memcmp(&a.m_fTime0, &b.m_fTime0, 4) == 0;
}

}  // namespace vq::test
