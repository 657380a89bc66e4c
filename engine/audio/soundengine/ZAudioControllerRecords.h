// The layouts of the audio controller records in the "snd" block: for every controller type its
// name and its fields after the 32-bit type number (byte offsets within the record, each field
// little-endian). Number 20 and numbers outside 1..32 name no type.
//
// The block check refuses a record of a known type that does not hold its whole layout, so a type
// reads its fields without checking them again; the sound tool writes and prints records through
// the same table.
#pragma once

#include <cstdint>

namespace vq {

enum class EAudioControllerField : std::uint8_t {
  kU8,
  kU16,
  kI32,
  kU32,
  kF32,
  kId,  // a ZSoundDefinitionId (32-bit) of a mix group
};

struct ZAudioControllerFieldLayout {
  const char* name;
  std::uint8_t offset;
  EAudioControllerField format;
};

struct ZAudioControllerLayout {
  std::int32_t type;
  const char* name;    // as in the type's header, audiocontrollertype_<name>
  std::uint32_t size;  // bytes the record holds, type number included
  const ZAudioControllerFieldLayout* fields;
  int fieldCount;
};

// The layout of a type number; null for 20 and for numbers outside 1..32.
const ZAudioControllerLayout* FindAudioControllerLayout(std::int32_t type);

}  // namespace vq
