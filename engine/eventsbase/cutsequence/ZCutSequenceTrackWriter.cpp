/*
 * Turns shot descriptions into the byte layout that ZCutSequenceTrack::Bind accepts. A first pass
 * checks every shot and collects the keys to write, expanded by FillCutSequenceKeys where asked; a
 * second writes the header, all shot records and then all keys. Field order and sizes here must
 * stay in step with DecodeCutSequenceShot and GetKey, since no offsets are stored.
 */
#include "engine/eventsbase/cutsequence/ZCutSequenceTrackWriter.h"

#include <bit>

#include "common/basic/ZByteOrder.h"
#include "engine/zstdlib/math/ZQuat.h"

namespace vq {

namespace cuts_writer {

// A filled shot of an hour at 25 frames a second is far beyond any cut; a typo is more likely.
constexpr std::uint32_t kMaxFilledFrames = 90000;

// Each field goes out through this little-endian store, so the bytes do not depend on the host's
// byte order.
void Word(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t w[4];
  StoreLE32(w, v);
  out.insert(out.end(), w, w + 4);
}

void Float(std::vector<std::uint8_t>& out, float v) { Word(out, std::bit_cast<std::uint32_t>(v)); }

void Vec(std::vector<std::uint8_t>& out, const ZVec3& v) {
  Float(out, v.x);
  Float(out, v.y);
  Float(out, v.z);
}

}  // namespace cuts_writer

std::vector<ZCutSequenceKey> FillCutSequenceKeys(const std::vector<ZCutSequenceKey>& keys) {
  std::vector<ZCutSequenceKey> out;
  if (keys.size() < 2) return keys;
  std::size_t k = 0;
  for (std::uint32_t frame = keys.front().frame; frame <= keys.back().frame; ++frame) {
    while (k + 2 < keys.size() && keys[k + 1].frame <= frame) ++k;
    // The index k stops at the last pair, so keys[k + 1] exists even on the final frame. With keys
    // at 10, 20 and 40, frame 20 moves to the second pair with t = 0, frame 30 gives t = 0.5, and
    // frame 40 stays on that pair with t = 1.
    const ZCutSequenceKey& a = keys[k];
    const ZCutSequenceKey& b = keys[k + 1];
    // Two keys on one frame would divide by zero; the later key is taken instead.
    const float t = b.frame == a.frame ? 1.0f : float(frame - a.frame) / float(b.frame - a.frame);
    ZCutSequenceKey key;
    key.frame = frame;
    key.position = ZVec3{a.position.x + (b.position.x - a.position.x) * t,
                         a.position.y + (b.position.y - a.position.y) * t,
                         a.position.z + (b.position.z - a.position.z) * t};
    // Blending the matrix rows directly would not keep them a rotation, so the blend goes through
    // unit quaternions.
    ZQuat qa, qb, q;
    ZMat3::ToQuat(qa, a.rotation);
    ZMat3::ToQuat(qb, b.rotation);
    ZQuat::Slerp(q, qa, qb, t);
    ZQuat::Normalize(q);
    ZMat3::FromQuat(key.rotation, q);
    key.fov = a.fov + (b.fov - a.fov) * t;
    out.push_back(key);
    if (frame == keys.back().frame) break;  // the last frame may be the largest word
  }
  return out;
}

bool WriteCutSequenceTrack(const std::vector<ZCutSequenceShotDesc>& shots, std::vector<std::uint8_t>& out,
                           std::string& error) {
  using namespace cuts_writer;
  std::vector<std::vector<ZCutSequenceKey>> keys;
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const std::vector<ZCutSequenceKey>& given = shots[s].keys;
    if (given.size() < 2) {
      error = "shot " + std::to_string(s + 1) + " has fewer than two keys";
      return false;
    }
    for (std::size_t k = 1; k < given.size(); ++k) {
      if (given[k].frame <= given[k - 1].frame) {
        error = "the key frames of shot " + std::to_string(s + 1) + " do not rise";
        return false;
      }
    }
    // Frames are known to rise by now, so the unsigned difference cannot wrap. A span of 89,999 is
    // the longest allowed and fills 90,000 keys.
    if (shots[s].fill && given.back().frame - given.front().frame >= kMaxFilledFrames) {
      error = "shot " + std::to_string(s + 1) + " would fill more than " + std::to_string(kMaxFilledFrames) + " frames";
      return false;
    }
    keys.push_back(shots[s].fill ? FillCutSequenceKeys(given) : given);
  }
  // Cleared only after every shot has passed, so a failed call leaves the caller's buffer as it
  // was.
  out.clear();
  Word(out, kCutsVersion);
  Word(out, std::uint32_t(shots.size()));
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const ZCutSequenceShot& shot = shots[s].shot;
    // The count comes from the keys really written, not from shot.keyCount: keys at 0 and 24 give
    // 2 as they stand, 25 when filled.
    Word(out, std::uint32_t(keys[s].size()));
    Word(out, shot.fadeIn);
    Word(out, shot.fadeOut);
    Word(out, shot.fadeInColour);
    Word(out, shot.fadeOutColour);
    Word(out, shot.clearColour);
    Word(out, 0);
    Float(out, shot.nearClip);
    Float(out, shot.farClip);
    Float(out, shot.valueA);
    Float(out, shot.valueB);
    out.push_back(shot.flagC);
    out.push_back(shot.flagD);
    // These two bytes bring the record to 48, so that the closing word ends it at kCutsShotBytes.
    out.push_back(0);
    out.push_back(0);
    Word(out, 0);  // the reader keeps each shot's first key beside the track
  }
  // Keys follow in shot order without gaps because Bind finds each shot's first key by adding up
  // the lengths before it.
  for (const std::vector<ZCutSequenceKey>& shotKeys : keys) {
    for (const ZCutSequenceKey& key : shotKeys) {
      Word(out, key.frame);
      Vec(out, key.position);
      Vec(out, key.rotation.row0);
      Vec(out, key.rotation.row1);
      Vec(out, key.rotation.row2);
      Float(out, key.fov);
    }
  }
  return true;
}

}  // namespace vq
