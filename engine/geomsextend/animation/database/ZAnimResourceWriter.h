// ZAnimResourceWriter: writes an "anm" animation resource from a description in memory: the
// chunk tree whose root holds the database block (tag 4), the animation-name table (7), the
// event tables (8), the event names (9) and animation sets (kind 6). Track streams come
// already encoded; the writer lays out the key data (every piece 4-byte aligned), the names and
// the tables. Used by vqtool, the tests, the demo and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

struct ZAnimResourceDesc {
  struct Event {
    std::int32_t frame = 0;
    std::int32_t key = 0;
    std::int32_t value = 0;
    std::string name;  // named events (key 1024) only
  };
  struct Animation {
    std::string name;
    std::uint16_t bodyGroupMask = 0;
    std::uint16_t reserved2 = 0;
    std::int16_t frames = 2;
    std::int16_t sourceRate = 25;
    std::uint32_t flags = 0;  // track flags are set from the tracks present
    std::uint32_t characterWord12 = 0;
    std::uint32_t flags2 = 0;
    std::uint32_t characterWord56 = 0;
    float blendIn = 8.0f;
    float rootDisplacement[3] = {0, 0, 0};
    // Encoded track streams; empty = none.
    std::vector<std::uint8_t> channelStream, boneStream, rootStream, facialStream;
    // Raw keys: the explicit bone list and, bone-major, `frames` keys of 7 floats (quaternion
    // x, y, z, w, position x, y, z) per listed bone.
    std::vector<std::int32_t> rawBones;
    std::vector<float> rawKeys;
    bool hasEvents = true;  // false: event offset -1
    std::vector<Event> events;
  };
  struct NameEntry {
    std::string name;
    std::int16_t id = 0;
  };
  // One variant of an animation-set slot: variation and weight bits, animation index.
  struct Variant {
    std::uint32_t word = 0;
    std::int32_t animation = 0;
  };
  struct SetSlot {
    std::int16_t id = 0;
    std::vector<Variant> variants;  // the last one's word is written as 0 (it ends the list)
  };
  struct AnimationSet {
    std::string name;
    std::vector<SetSlot> slots;
  };

  std::vector<Animation> animations;
  std::vector<std::string> facialNames;
  std::vector<NameEntry> nameTable;  // sorted by the writer
  std::vector<AnimationSet> sets;
  bool withEventChunks = true;  // false: no tag-8 and tag-9 chunks
};

// The resource's bytes; false with a message when the description cannot be written (a
// key-data offset past 31 bits, more raw keys than bones x frames, ...).
bool WriteAnimResource(const ZAnimResourceDesc& desc, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace vq
