// The level's sound definitions: one block of data read whole from the scene's "snd" file. Every
// sound, sound list, segment sequence, sample, material sound, mix group and controller record is
// a record inside it, named by a ZSoundDefinitionId, its byte offset from the block start (0 is
// none). The block is little-endian:
//   word 0              offset of the header
//   header +0           offset of the sound-mapping matrix (0: none)
//   header +4           offset of the stream file's zero-terminated name (0: none)
//   header +8           id of the default group (a kind-23 record; 0: none)
//   header +12          25 words: the number of records of each kind 0 to 24
//   header +112         25 words: for each kind the offset of its table of record offsets
// Every record begins with its kind (32-bit) and holds at +8 the id of its name; every record
// but a sample holds at +12 its controller count (unsigned 16-bit) and at +16 the id of its
// table of controller-record ids.
//
// The block is outside input. Attach checks it whole before any accessor reads it: every table,
// record, name, handle array, segment array, controller table and the matrix lie inside the
// block, every id names a record of the kind its field expects, no handle array counts more than
// its capacity, every controller record of a known type holds its whole layout
// (ZAudioControllerRecords.h) and the group tree has no cycle. A block that fails is refused with a message and
// the view stays empty. The accessors then answer only for records that the tables list, so a
// field read never runs past the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

using ZSoundDefinitionId = std::uint32_t;

enum ZSoundRecordKind : std::uint32_t {
  kSndKindSound = 1,
  kSndKindList = 2,
  kSndKindSequence = 3,
  kSndKindSample = 4,
  kSndKindMaterialA = 18,
  kSndKindMaterialB = 19,
  kSndKindGroup = 23,
};

constexpr int kSndKindCount = 25;         // definition kinds 0 to 24
constexpr int kSndAnyKindLimit = 33;      // controller records carry type numbers below 33
constexpr std::uint32_t kSndHeaderSize = 12 + 2 * 4 * kSndKindCount;
constexpr std::uint32_t kSndMaxNameLength = 255;  // bytes before the terminating zero
constexpr std::uint32_t kSndSegmentSize = 12;

// Byte positions of the fields the engine reads.
namespace snd {
constexpr std::uint32_t kName = 8, kControllerCount = 12, kControllerTable = 16;
constexpr std::uint32_t kSoundSample = 20, kSoundDistance = 24, kSoundPitch = 28, kSoundInnerCone = 30,
                        kSoundOuterCone = 32, kSoundOuterVolume = 34, kSoundCopied = 36, kSoundCategory = 38,
                        kSoundVolume = 39, kSoundFlags = 40, kSoundNearField = 41, kSoundRepeat = 42;
constexpr std::uint32_t kListVariations = 20, kListChoice = 28, kListPlayMode = 32;
constexpr std::uint32_t kSequenceSegments = 20, kSequenceCount = 24, kSequenceVolume = 28, kSequenceRepeat = 29;
constexpr std::uint32_t kSampleFlags = 12, kSampleWave = 20, kSampleLength = 24;
constexpr std::uint32_t kMaterialIndex = 20;
constexpr std::uint32_t kGroupSubGroups = 20, kGroupMembers = 28, kGroupVolume = 36, kGroupPitch = 40,
                        kGroupMaxMembers = 44, kGroupName = 60, kGroupParent = 64, kGroupCurrent = 68,
                        kGroupUserOption = 70, kGroupFadeOnSteal = 72, kGroupStealStyle = 73,
                        kGroupPitchAccumulates = 74, kGroupLimiting = 75;
// A handle array: storage id (32-bit), count (unsigned 16-bit), capacity (unsigned 16-bit).
constexpr std::uint32_t kArrayStorage = 0, kArrayCount = 4, kArrayCapacity = 6;
}  // namespace snd

// The sound data geoms bind their instances to: a definition record of the loaded block, named
// by a pointer to its first byte. It is never read as a structure; the accessors below read it.
struct ZSoundData;
inline const ZSoundData* AsSoundData(const std::uint8_t* record) { return reinterpret_cast<const ZSoundData*>(record); }

// The smallest record of a kind that holds every field the engine reads of it.
std::uint32_t SoundRecordMinimumSize(std::uint32_t kind);

class ZSoundDefinitions {
 public:
  // Checks the block and, when it passes, reads it from then on (the block is borrowed and must
  // outlive the view). On failure `error` says what is damaged and the view is empty.
  bool Attach(std::uint8_t* block, std::uint32_t size, std::string& error);
  void Detach();
  bool IsLoaded() const { return m_pBlock != nullptr; }
  std::uint8_t* Block() const { return m_pBlock; }
  std::uint32_t Size() const { return m_nSize; }

  // block + offset when 0 < offset <= size, else null.
  std::uint8_t* GetBlockPointer(ZSoundDefinitionId offset) const;
  // A listed record of a kind below 25, else null.
  std::uint8_t* GetSoundRecord(ZSoundDefinitionId id) const;
  // A listed record or controller record whose first word is below 33, else null.
  std::uint8_t* GetRecordAnyKind(ZSoundDefinitionId id) const;
  std::uint32_t GetRecordCount(std::uint32_t kind) const;
  // Null when the kind has no record i.
  std::uint8_t* GetRecordByIndex(std::uint32_t kind, std::uint32_t i) const;
  // A kind-1 record's sample record, a kind-4 record itself, else null.
  std::uint8_t* GetSampleRecord(const std::uint8_t* record) const;
  // Seconds: the length of a kind-4 record or of a kind-1 record's sample; 0 otherwise, and 0
  // for a damaged length (negative, not a number or endless).
  float GetSoundLength(ZSoundDefinitionId id) const;
  static float GetSampleLength(const std::uint8_t* sample);
  // Bit 0 of the wave word of the record's sample record; false when there is none.
  bool GetSampleFlag(ZSoundDefinitionId id) const;
  // The sound of two material sounds (kinds 18 and 19), the same for (a, b) and (b, a); 0 when
  // there is no matrix or either id is not a material sound.
  ZSoundDefinitionId GetMappedSound(ZSoundDefinitionId a, ZSoundDefinitionId b) const;
  // The stream file's name; empty when the block names none.
  const char* GetStreamFileName() const;
  ZSoundDefinitionId GetDefaultGroup() const;
  // The name text of a record (its field at +8, or a group's at +60); null when it has none.
  const char* GetName(ZSoundDefinitionId nameId) const;
  // The id of a record inside the block.
  ZSoundDefinitionId IdOf(const std::uint8_t* record) const;

  static std::uint32_t Kind(const std::uint8_t* record);

  // The controller records whose type number names no controller type (0, 20, negative or
  // above 32): accepted, since the controllers of a definition end at such a record, but worth
  // a word to whoever loads the block. Ids in the order the tables name them.
  const std::vector<std::uint32_t>& GetUnknownControllerRecords() const { return m_unknownControllers; }

 private:
  struct Listed {
    std::uint32_t offset;
    std::uint32_t kind;  // the record's first word
    bool definition;     // listed in a kind table (not only a controller record)
  };
  const Listed* Find(ZSoundDefinitionId id) const;

  std::uint8_t* m_pBlock = nullptr;
  std::uint32_t m_nSize = 0;
  std::uint32_t m_nHeader = 0;
  std::vector<Listed> m_listed;  // every listed record and controller record, by offset
  std::vector<std::uint32_t> m_unknownControllers;
};

}  // namespace vq
