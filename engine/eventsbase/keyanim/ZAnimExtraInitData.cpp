/*
 * Serializes a key track, a parameter track and further chunks into one chunk tree of
 * little-endian bytes. The build step checks the key track, gathers its index tables and keys in
 * one buffer that becomes the root's own data, and notes where each piece starts. The final
 * offsets are known only once the tree is written, so they are patched into the finished bytes and
 * listed as relocations. The relocation step later shifts those words when the bytes are placed
 * inside a larger block.
 */
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"

#include <cmath>
#include <cstring>

#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZAnimTrack.h"

namespace vq {

namespace anim_extra_init_data {

constexpr std::uint32_t kRootTag = 0x45585452;  // "EXTR"

// Finds the smallest width, from the minimum up, whose bits hold maxValue. For 300 the value
// shifted by 8 is 1 and by 9 is 0, so nine bits are needed. A value too big for every width still
// returns the maximum, so success must be judged by the packer's result in AppendTable.
int WidthFor(std::uint32_t maxValue) {
  int w = kPackedIndexMinWidth;
  while (w < kPackedIndexMaxWidth && (maxValue >> w)) ++w;
  return w;
}

// Sizes the table from its largest entry, grows the buffer by that many bytes and packs in place.
// On false the buffer stays grown, so the caller must drop it.
bool AppendTable(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& entries) {
  std::uint32_t hi = 0;
  for (std::uint32_t e : entries) hi = e > hi ? e : hi;
  const int w = WidthFor(hi);
  const auto count = std::uint32_t(entries.size());
  const std::size_t bytes = PackedIndexTableBytes(w, count);
  const std::size_t at = out.size();
  out.resize(at + bytes);
  return PackIndexTable(out.data() + at, bytes, w, entries.data(), count) == bytes;
}

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(w >> (8 * i));
}

void AppendBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Sample-to-key table of a track whose keys sit at the given samples.
std::vector<std::uint32_t> SampleToKey(std::uint32_t samples, const std::vector<std::uint32_t>& keySamples) {
  std::vector<std::uint32_t> table(samples, 0);
  std::uint32_t k = 0;
  // One forward pass is enough because the key samples ascend. With six samples and keys at 0, 2
  // and 5 the table is 0 0 1 1 1 2: each sample names the last key at or before it.
  for (std::uint32_t s = 0; s < samples; ++s) {
    while (k + 1 < keySamples.size() && keySamples[k + 1] <= s) ++k;
    table[s] = k;
  }
  return table;
}

bool CheckSamples(const std::vector<std::uint32_t>& keySamples, std::size_t keyCount, std::uint32_t samples,
                  const char* what, std::string& error) {
  if (keySamples.empty() || keySamples.size() != keyCount) {
    error = std::string(what) + " keys and their samples differ in number, or there are none";
    return false;
  }
  if (keySamples[0] != 0) {
    error = std::string("the first ") + what + " key is not at sample 0";
    return false;
  }
  for (std::size_t i = 0; i < keySamples.size(); ++i) {
    // The upper bound is exclusive, so the last key may sit at samples - 1. Equal neighbours are
    // refused as well as falling ones.
    if (keySamples[i] >= samples || (i > 0 && keySamples[i] <= keySamples[i - 1])) {
      error = std::string(what) + " key samples are not ascending inside the track";
      return false;
    }
  }
  return true;
}

}  // namespace anim_extra_init_data

bool BuildAnimExtraInitData(const ZKeyTrackDesc* keys, const ZParamTrackDesc* params, ZAnimExtraInitData& out,
                            std::string& error, const std::vector<ZExtraInitChunk>& others) {
  using namespace anim_extra_init_data;
  // Cleared first and filled only after the last check, so a failed build leaves no bytes and no
  // relocations.
  out = ZAnimExtraInitData();
  CHUNK root(kRootTag);
  std::vector<std::uint8_t> tables;  // the root's own data
  std::uint32_t payload[10] = {};
  std::uint32_t tableAt[6] = {};
  if (keys) {
    if (keys->frameStep < 1 || keys->lastFrame < keys->firstFrame) {
      error = "the key track's frames are reversed or its step is below 1";
      return false;
    }
    // Widened before subtracting, as the distance between two 32-bit frames can exceed 32 bits
    // with sign.
    const std::int64_t span = std::int64_t(keys->lastFrame) - keys->firstFrame;
    // The division drops a remainder: frames 0 to 10 with step 4 give 10 / 4 + 1 = 3 samples, at
    // frames 0, 4 and 8.
    const auto samples = std::uint32_t(span / keys->frameStep + 1);
    if (!CheckSamples(keys->rotationSamples, keys->rotations.size(), samples, "rotation", error) ||
        !CheckSamples(keys->positionSamples, keys->positions.size(), samples, "position", error)) {
      return false;
    }
    payload[0] = samples;
    payload[1] = std::uint32_t(keys->firstFrame);
    payload[2] = std::uint32_t(keys->lastFrame);
    payload[3] = std::uint32_t(keys->frameStep);
    // The index into tableAt fixes which payload word receives the offset, so entries 0 to 5 must
    // keep the order of words 4 to 9.
    tableAt[0] = std::uint32_t(tables.size());
    bool ok = AppendTable(tables, SampleToKey(samples, keys->rotationSamples));
    tableAt[1] = std::uint32_t(tables.size());
    ok = ok && AppendTable(tables, keys->rotationSamples);
    tableAt[2] = std::uint32_t(tables.size());
    for (const ZQuat& q : keys->rotations) {
      for (float c : {q.x, q.y, q.z, q.w}) {
        // Clamping keeps the scaled value inside 16 bits: 0.5 becomes 16256 and -1.0 becomes
        // -32512. fmin and fmax skip a NaN, which therefore ends as 1.0.
        const auto v = std::int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, c)) * 32512.0f));
        const std::uint8_t le[2] = {std::uint8_t(v), std::uint8_t(std::uint16_t(v) >> 8)};
        AppendBytes(tables, le, 2);
      }
    }
    tableAt[3] = std::uint32_t(tables.size());
    ok = ok && AppendTable(tables, SampleToKey(samples, keys->positionSamples));
    tableAt[4] = std::uint32_t(tables.size());
    ok = ok && AppendTable(tables, keys->positionSamples);
    tableAt[5] = std::uint32_t(tables.size());
    for (const ZVec3& p : keys->positions) {
      for (float c : {p.x, p.y, p.z}) {
        std::uint32_t w;
        std::memcpy(&w, &c, 4);
        const std::uint8_t le[4] = {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16),
                                    std::uint8_t(w >> 24)};
        AppendBytes(tables, le, 4);
      }
    }
    if (!ok) {
      error = "a key table does not fit the packed index widths";
      return false;
    }
    // Words 4 to 9 are still zero here; they hold the places of the six offsets until the end of
    // the build.
    std::uint8_t words[40];
    for (int i = 0; i < 10; ++i)
      for (int b = 0; b < 4; ++b) words[4 * i + b] = std::uint8_t(payload[i] >> (8 * b));
    root.AddChild(kKeysChunkTag)->AddBlock(words, sizeof words);
  }
  if (params) {
    CHUNK* chunk = root.AddChild(kParamChunkTag);
    std::uint8_t frames[8];
    for (int b = 0; b < 4; ++b) {
      frames[b] = std::uint8_t(std::uint32_t(params->startFrame) >> (8 * b));
      frames[4 + b] = std::uint8_t(std::uint32_t(params->endFrame) >> (8 * b));
    }
    // The two frame words come first as the chunk's own data; ZParamAnim::BindChannels refuses a
    // chunk with fewer than these 8 bytes.
    chunk->AddBlock(frames, sizeof frames);
    for (const ZParamChannelDesc& channel : params->channels) {
      if (channel.tag != kParamChannelTagA && channel.tag != kParamChannelTagB) {
        error = "a parameter channel is neither 0x100001 nor 0x100002";
        return false;
      }
      CHUNK* child = chunk->AddChild(channel.tag);
      for (const ZParamChannelDesc::Key& key : channel.keys) {
        std::uint8_t k[8];
        std::uint32_t v;
        std::memcpy(&v, &key.value, 4);
        for (int b = 0; b < 4; ++b) {
          k[b] = std::uint8_t(std::uint32_t(key.frame) >> (8 * b));
          k[4 + b] = std::uint8_t(v >> (8 * b));
        }
        child->AddBlock(k, sizeof k);
      }
    }
  }
  for (const ZExtraInitChunk& other : others) {
    CHUNK* chunk = root.AddChild(other.tag);
    if (!other.bytes.empty()) chunk->AddBlock(other.bytes.data(), std::uint32_t(other.bytes.size()));
  }
  if (!tables.empty()) root.AddBlock(tables.data(), std::uint32_t(tables.size()));
  // The buffer gets exactly the computed size, so nothing may be added to the tree between this
  // call and Write.
  out.bytes.resize(root.ComputeSize(false));
  std::uint8_t* cursor = out.bytes.data();
  root.Write(cursor);
  if (keys) {
    const std::uint8_t* base = out.bytes.data();
    const auto tablesAt = std::uint32_t(SerializedChunkData(base) - base);
    const std::uint8_t* keysChunk = SerializedChunkFindChild(base, kKeysChunkTag);
    const auto payloadAt = std::uint32_t(SerializedChunkData(keysChunk) - base);
    for (int i = 0; i < 6; ++i) {
      // Skips the four plain words (16 bytes): entry 2, the rotation keys, lands at payload byte
      // 24.
      const std::uint32_t word = payloadAt + 16 + 4 * std::uint32_t(i);
      PutWord(out.bytes, word, tablesAt + tableAt[i]);
      out.relocations.push_back(word);
    }
  }
  return true;
}

// Adds to what is already there, so it must run once per placement; a second call would shift the
// words twice.
void RelocateAnimExtraInitData(std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& relocations,
                               std::uint32_t at) {
  for (std::uint32_t word : relocations) {
    // A position whose four bytes would run past the end is skipped rather than written.
    if (std::size_t(word) + 4 > bytes.size()) continue;
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= std::uint32_t(bytes[word + std::size_t(i)]) << (8 * i);
    anim_extra_init_data::PutWord(bytes, word, w + at);
  }
}

}  // namespace vq
