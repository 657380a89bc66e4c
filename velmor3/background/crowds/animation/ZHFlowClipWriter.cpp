/*
 * Builds both blocks by appending to a growing byte vector, little-endian through the Put helpers.
 * The clip block reserves its offset table first and fills in each slot when that clip's position
 * is known; template data needs no table because its entries have a fixed size. Input is not
 * validated here: ranges are checked when the reader opens the result.
 */
#include "velmor3/background/crowds/animation/ZHFlowClipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::int32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 2);
  StoreLE16(&out[at], std::uint16_t(std::int16_t(v)));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  StoreLE32(&out[at], v);
}

void PutFloat(std::vector<std::uint8_t>& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(out, bits);
}

// The resize fills the field with zeros and the copy stops one byte short, so a name that is too
// long still ends in a NUL.
void PutName(std::vector<std::uint8_t>& out, const std::string& name, std::size_t field) {
  const std::size_t at = out.size();
  out.resize(at + field, 0);
  std::memcpy(&out[at], name.data(), std::min(name.size(), field - 1));
}

// Clamping keeps a large value from wrapping to the other sign: position 1500 scales to 48000 and
// is stored as 32767, about 1024 units.
std::int32_t Quantise(float v, float scale) {
  return std::clamp(std::int32_t(std::lround(v * scale)), -32768, 32767);
}

}  // namespace

std::vector<std::uint8_t> WriteHFlowClipBlock(const std::vector<ZHFlowClipDesc>& clips) {
  std::vector<std::uint8_t> out(44, 0);
  out[0] = std::uint8_t(clips.size());
  out[1] = 0xFF;
  const std::size_t table = out.size();
  out.resize(table + 4 * clips.size(), 0);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const ZHFlowClipDesc& clip = clips[i];
    // The vector's size before the clip is appended is the clip's offset from the block start. The
    // slot is reached by index because appending can move the storage.
    StoreLE32(&out[table + 4 * i], std::uint32_t(out.size()));
    PutName(out, clip.name, 16);
    // Keys that do not fill a whole frame are dropped: 20 keys at 9 bones give 2 frames, and 18
    // keys are written.
    const std::size_t frames = clip.boneCount > 0 ? clip.keys.size() / std::size_t(clip.boneCount) : 0;
    Put16(out, std::int32_t(frames));
    out.push_back(std::uint8_t(clip.boneCount));
    out.push_back(clip.loops ? 1 : 0);
    PutFloat(out, clip.secondsPerFrame);
    PutFloat(out, clip.speed);
    for (std::size_t k = 0; k < frames * std::size_t(clip.boneCount); ++k) {
      const ZHFlowClipDesc::Key& key = clip.keys[k];
      Put16(out, Quantise(key.position.x, 32.0f));
      Put16(out, Quantise(key.position.y, 32.0f));
      Put16(out, Quantise(key.position.z, 32.0f));
      Put16(out, Quantise(key.rotation.x, 32767.0f));
      Put16(out, Quantise(key.rotation.y, 32767.0f));
      Put16(out, Quantise(key.rotation.z, 32767.0f));
      Put16(out, Quantise(key.rotation.w, 32767.0f));
    }
  }
  return out;
}

std::vector<std::uint8_t> WriteHFlowTemplateData(std::uint32_t lod1, std::uint32_t lod2,
                                                 const std::vector<ZHFlowAccessoryDesc>& accessories) {
  std::vector<std::uint8_t> out;
  Put32(out, lod1);
  Put32(out, lod2);
  Put32(out, std::uint32_t(accessories.size()));
  for (const ZHFlowAccessoryDesc& a : accessories) {
    PutName(out, a.name, 24);
    for (std::uint32_t mesh : a.meshes) Put32(out, mesh);
    for (std::uint8_t channel : a.channels) out.push_back(channel);
    // Pads the entry to 40 bytes: 24 of name, 12 of meshes, 3 of channels and this one.
    out.push_back(0);
  }
  return out;
}

}  // namespace vq
