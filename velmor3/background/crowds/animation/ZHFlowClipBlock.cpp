/*
 * Turns the raw bytes of a clip block or of template data into fixed arrays of headers, after
 * checking them against the given size. Clip keys are not copied: each clip keeps a pointer into
 * the caller's buffer, and ReadKey decodes from it whenever Sample builds a pose. Neither of those
 * two knows the buffer's size, so both depend on the checks made in ZHFlowClipBlock::Open.
 * Template data is copied whole, so its buffer is not needed once Open returns.
 */
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

constexpr float kPositionScale = 1.0f / 32.0f;
constexpr float kRotationScale = 1.0f / 32767.0f;

// Copies up to the first NUL or the end of the field, so out needs bytes + 1 chars: a 24-byte
// field without a NUL puts the terminator at out[24].
void CopyName(char* out, const std::uint8_t* in, std::size_t bytes) {
  std::size_t n = 0;
  while (n < bytes && in[n] != 0) ++n;
  std::memcpy(out, in, n);
  out[n] = '\0';
}

}  // namespace

// --- clips

void ZHFlowClip::ReadKey(std::int32_t frame, std::int32_t bone, ZQuat& rotation, ZVec3& position) const {
  // Keys lie frame by frame, bone by bone within a frame. With 9 bones, frame 2 bone 3 is key 21,
  // at byte 294.
  const std::uint8_t* key = keys + (std::size_t(frame) * std::size_t(boneCount) + std::size_t(bone)) * kKeyBytes;
  const auto s16 = [key](int i) { return float(std::int16_t(LoadLE16(key + 2 * i))); };
  position = ZVec3{s16(0) * kPositionScale, s16(1) * kPositionScale, s16(2) * kPositionScale};
  rotation = ZQuat{s16(3) * kRotationScale, s16(4) * kRotationScale, s16(5) * kRotationScale, s16(6) * kRotationScale};
  // Keys are quantised: a rotation is a unit quaternion only to 1/32767.
  ZQuat::Normalize(rotation);
  // A key with four zero components has no direction to normalise, so the identity rotation stands
  // in and Slerp gets a usable input.
  if (rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 0.0f) rotation.w = 1.0f;
}

void ZHFlowClip::Sample(float t, ZMatPos* bones) const {
  const float count = float(frameCount);
  float wrapped = std::fmod(t, count);
  // fmod keeps the sign of t, so a negative time starts at frame 0 instead of wrapping from the
  // end. The negated test also catches NaN, which must not reach the integer cast.
  if (!(wrapped >= 0.0f)) wrapped = 0.0f;
  std::int32_t i0 = std::int32_t(wrapped);
  if (i0 >= frameCount) i0 = frameCount - 1;
  std::int32_t i1 = i0 + 1;
  // With 10 frames, t = 9.25 gives i0 = 9 and f = 0.25; i1 is 0 in a looping clip, while in
  // another it is 9 too, so the pose holds. At t = 10 both kinds are back at frame 0, because the
  // wrap above does not look at loops.
  if (i1 >= frameCount) i1 = loops ? 0 : frameCount - 1;
  float f = wrapped - float(i0);
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  for (std::int32_t b = 0; b < boneCount; ++b) {
    ZQuat q0, q1, q;
    ZVec3 p0, p1;
    ReadKey(i0, b, q0, p0);
    ReadKey(i1, b, q1, p1);
    ZQuat::Slerp(q, q0, q1, f);
    ZMat3::FromQuat(bones[b].rot, q);
    ZVec3::Lerp(bones[b].pos, p0, p1, f);
  }
}

bool ZHFlowClip::NameMatches(const char* wanted) const {
  if (!wanted) return false;
  if (std::strlen(name) == 15) return CompareNoCaseN(name, wanted, 15) == 0;
  return CompareNoCase(name, wanted) == 0;
}

// --- the block

bool ZHFlowClipBlock::Open(const std::uint8_t* data, std::uint32_t size, const char* source) {
  // Closing first means a refused block leaves this object empty rather than still showing the
  // previous one.
  Close();
  if (!source) source = "<crowd clips>";
  if (!data || size < kHeaderBytes) {
    Log("HFlow: clip block of %s: %u bytes, shorter than its %u-byte header\n", source, unsigned(size),
        unsigned(kHeaderBytes));
    return false;
  }
  // One byte, so at most 255, which is the size of m_Clips; no separate limit is needed.
  const std::uint32_t count = data[0];
  const std::uint64_t tableEnd = std::uint64_t(kHeaderBytes) + 4u * std::uint64_t(count);
  if (tableEnd > size) {
    Log("HFlow: clip block of %s: %u clip offsets do not fit in %u bytes\n", source, unsigned(count), unsigned(size));
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = LoadLE32(data + kHeaderBytes + 4 * i);
    // The sum is made in 64 bits: an offset near 0xFFFFFFFF plus 28 would wrap in 32 bits and
    // pass. An offset into the header or the offset table is refused as well.
    if (offset < tableEnd || std::uint64_t(offset) + ZHFlowClip::kHeaderBytes > size) {
      Log("HFlow: clip block of %s: clip %u lies at %u, outside the block's clip area\n", source, unsigned(i),
          unsigned(offset));
      return false;
    }
    const std::uint8_t* at = data + offset;
    ZHFlowClip& clip = m_Clips[i];
    clip = ZHFlowClip{};
    CopyName(clip.name, at, ZHFlowClip::kNameBytes);
    clip.frameCount = std::int16_t(LoadLE16(at + 16));
    clip.boneCount = at[18];
    clip.loops = at[19] != 0;
    clip.secondsPerFrame = LoadLEFloat(at + 20);
    clip.speed = LoadLEFloat(at + 24);
    clip.keys = at + ZHFlowClip::kHeaderBytes;
    // The frame count is signed, so a stored 0x8000 or more reads as negative and fails here. The
    // bone limit also bounds how many matrices Sample writes to its caller's array.
    if (clip.frameCount < 1 || clip.boneCount < 1 || clip.boneCount > ZHFlowClip::kMaxBones) {
      Log("HFlow: clip block of %s: clip \"%s\" has %d frames of %d bones (1-%d bones, a frame at least)\n", source,
          clip.name, int(clip.frameCount), int(clip.boneCount), ZHFlowClip::kMaxBones);
      return false;
    }
    // A frame length of 0 or below would never let a clip end; a speed that is not a number
    // would spread through the crowd's positions, a negative one walk people backwards and a
    // huge one carry them through walls.
    if (!(clip.secondsPerFrame > 1e-6f) || !std::isfinite(clip.secondsPerFrame) ||
        !(clip.speed >= 0.0f && clip.speed <= ZHFlowClip::kMaxSpeed)) {
      Log("HFlow: clip block of %s: clip \"%s\" has a frame length of %g s and a speed of %g\n", source, clip.name,
          double(clip.secondsPerFrame), double(clip.speed));
      return false;
    }
    // At most 32767 x 9 x 14 = 4128642 bytes, added to the offset in 64 bits for the same reason
    // as above.
    const std::uint64_t keyBytes =
        std::uint64_t(clip.frameCount) * std::uint64_t(clip.boneCount) * ZHFlowClip::kKeyBytes;
    if (std::uint64_t(offset) + ZHFlowClip::kHeaderBytes + keyBytes > size) {
      Log("HFlow: clip block of %s: the keys of clip \"%s\" run past the block's %u bytes\n", source, clip.name,
          unsigned(size));
      return false;
    }
  }
  // Set last, once all clips have passed, so entries filled before a failure stay out of
  // FindClip's reach.
  m_pData = data;
  m_nClips = int(count);
  return true;
}

void ZHFlowClipBlock::Close() {
  m_pData = nullptr;
  m_nClips = 0;
}

// Long names that share their first 15 characters match the same request; the lowest index wins.
int ZHFlowClipBlock::FindClip(const char* name) const {
  for (int i = 0; i < m_nClips; ++i)
    if (m_Clips[i].NameMatches(name)) return i;
  return -1;
}

// --- template data

bool ZHFlowTemplateData::Open(const std::uint8_t* data, std::uint32_t size, const char* source) {
  Close();
  if (!source) source = "<crowd template>";
  if (!data || size < kHeaderBytes) {
    Log("HFlow: template data of %s: %u bytes, shorter than its %u-byte header\n", source, unsigned(size),
        unsigned(kHeaderBytes));
    return false;
  }
  const std::uint32_t count = LoadLE32(data + 8);
  if (count > std::uint32_t(kMaxAccessories)) {
    Log("HFlow: template data of %s: %u accessories, at most %d\n", source, unsigned(count), kMaxAccessories);
    return false;
  }
  // Seventeen accessories need 12 + 17 x 40 = 692 bytes.
  if (std::uint64_t(kHeaderBytes) + std::uint64_t(count) * kEntryBytes > size) {
    Log("HFlow: template data of %s: %u accessories do not fit in %u bytes\n", source, unsigned(count),
        unsigned(size));
    return false;
  }
  m_LodMeshes[0] = LoadLE32(data + 0);
  m_LodMeshes[1] = LoadLE32(data + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + kHeaderBytes + i * kEntryBytes;
    ZHFlowAccessoryEntry& entry = m_Accessories[i];
    CopyName(entry.name, at, 24);
    for (int l = 0; l < 3; ++l) {
      entry.meshes[l] = LoadLE32(at + 24 + 4 * l);
      entry.channels[l] = at[36 + l];
    }
  }
  m_nAccessories = int(count);
  m_bOpen = true;
  return true;
}

}  // namespace vq
