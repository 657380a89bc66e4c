// `vqtool snd dump`: the "snd" block read through the engine's checks, record by record.
#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZAudioControllerRecords.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/text/VqJson.h"

namespace vq::tool {
namespace {

// Turns the bytes of a sound definition block into one JSON object. DumpSoundDefinitions attaches
// a copy of the block, and only when that succeeds walks the records kind by kind, writing the
// shared fields, the controllers and then what is particular to the kind; the mapping matrix comes
// last. The helpers write into the same JsonWriter in the middle of the caller's object, so they
// close whatever they open, and HandleArray needs its key written first. Arrays are named by
// offsets in the block, which GetBlockPointer turns into pointers.
void HandleArray(JsonWriter& j, const ZSoundDefinitions& d, const std::uint8_t* field) {
  const std::uint32_t storage = LoadLE32(field + snd::kArrayStorage);
  const std::uint32_t count = LoadLE16(field + snd::kArrayCount);
  j.BeginObject().Key("capacity").UInt(LoadLE16(field + snd::kArrayCapacity)).Key("ids").BeginArray();
  // A null pointer here gives an empty id list whatever the count says, while the capacity is
  // still printed.
  const std::uint8_t* s = d.GetBlockPointer(storage);
  for (std::uint32_t i = 0; s && i < count; ++i) j.UInt(LoadLE32(s + 4 * i));
  j.EndArray().EndObject();
}

// The controller's name and fields by its type's layout (the block check made sure the record
// holds them); a record of no type gets the name "none".
void ControllerFields(JsonWriter& j, const std::uint8_t* record) {
  // The first word of a controller record is its type number, not a record kind, and the type
  // picks the layout that gives the offset and format of the fields after it.
  const ZAudioControllerLayout* layout = FindAudioControllerLayout(std::int32_t(LoadLE32(record)));
  j.Key("controller").String(layout ? layout->name : "none");
  if (!layout) return;
  for (int f = 0; f < layout->fieldCount; ++f) {
    const ZAudioControllerFieldLayout& field = layout->fields[f];
    const std::uint8_t* at = record + field.offset;
    j.Key(field.name);
    // Ids share the U32 case, so a group reference is printed as the same number the group's own
    // "id" shows. I32 needs the cast: the loaded word 0xFFFFFFFF must print as -1.
    switch (field.format) {
      case EAudioControllerField::kU8: j.UInt(*at); break;
      case EAudioControllerField::kU16: j.UInt(LoadLE16(at)); break;
      case EAudioControllerField::kI32: j.Int(std::int32_t(LoadLE32(at))); break;
      case EAudioControllerField::kU32:
      case EAudioControllerField::kId: j.UInt(LoadLE32(at)); break;
      case EAudioControllerField::kF32: j.Float(LoadLEFloat(at)); break;
    }
  }
}

}  // namespace

bool DumpSoundDefinitions(const std::vector<std::uint8_t>& bytes, std::string& json, std::string& error) {
  // Attach gets a private copy, so the caller's bytes stay untouched; the copy must outlive every
  // pointer and name taken from d below. On a refusal json is left as it was.
  std::vector<std::uint8_t> block = bytes;
  ZSoundDefinitions d;
  if (!d.Attach(block.data(), std::uint32_t(block.size()), error)) return false;
  JsonWriter j;
  j.BeginObject().Key("size").UInt(d.Size()).Key("streamFile").String(d.GetStreamFileName());
  j.Key("defaultGroup").UInt(d.GetDefaultGroup());
  j.Key("records").BeginArray();
  for (std::uint32_t k = 0; k < kSndKindCount; ++k) {
    for (std::uint32_t i = 0; i < d.GetRecordCount(k); ++i) {
      const std::uint8_t* r = d.GetRecordByIndex(k, i);
      const char* name = d.GetName(LoadLE32(r + snd::kName));
      j.BeginObject().Key("id").UInt(d.IdOf(r)).Key("kind").UInt(k).Key("name").String(name ? name : "");
      // Sample records are given no controllers, so the count field is not read from them; the
      // writer likewise refuses the controllers option for a sample.
      const std::uint32_t controllers = k == kSndKindSample ? 0 : LoadLE16(r + snd::kControllerCount);
      if (controllers) {
        j.Key("controllers").BeginArray();
        // The table is an array of 4-byte record ids, so entry c lies at byte 4 * c.
        const std::uint8_t* table = d.GetBlockPointer(LoadLE32(r + snd::kControllerTable));
        for (std::uint32_t c = 0; c < controllers; ++c) {
          const std::uint32_t id = LoadLE32(table + 4 * c);
          const std::uint8_t* record = d.GetRecordAnyKind(id);
          // An id that leads to no record is still listed, with type 0 and no fields, so the JSON
          // list keeps the length and order of the table.
          j.BeginObject().Key("id").UInt(id).Key("type").Int(record ? std::int32_t(LoadLE32(record)) : 0);
          if (record) ControllerFields(j, record);
          j.EndObject();
        }
        j.EndArray();
      }
      switch (k) {
        case kSndKindSound:
          // The 16-bit loads are cast to signed before printing, as pitch, cones and copied can be
          // negative: a stored 0xFF9C prints as -100. The length is asked of the definitions by id
          // and not read from this record.
          j.Key("sample").UInt(LoadLE32(r + snd::kSoundSample))
              .Key("distance").Float(LoadLEFloat(r + snd::kSoundDistance))
              .Key("pitch").Int(std::int16_t(LoadLE16(r + snd::kSoundPitch)))
              .Key("innerCone").Int(std::int16_t(LoadLE16(r + snd::kSoundInnerCone)))
              .Key("outerCone").Int(std::int16_t(LoadLE16(r + snd::kSoundOuterCone)))
              .Key("outerVolume").Int(std::int8_t(r[snd::kSoundOuterVolume]))
              .Key("copied").Int(std::int16_t(LoadLE16(r + snd::kSoundCopied)))
              .Key("category").UInt(r[snd::kSoundCategory])
              .Key("volume").Int(std::int8_t(r[snd::kSoundVolume]))
              .Key("loop").Bool(r[snd::kSoundFlags] & 1)
              .Key("nearField").UInt(r[snd::kSoundNearField])
              .Key("repeat").UInt(r[snd::kSoundRepeat])
              .Key("length").Float(d.GetSoundLength(d.IdOf(r)));
          break;
        case kSndKindList: {
          static const char* modes[] = {"sequential", "random", "norepeat"};
          const std::uint32_t mode = LoadLE32(r + snd::kListPlayMode);
          j.Key("variations");
          HandleArray(j, d, r + snd::kListVariations);
          j.Key("choice").UInt(LoadLE32(r + snd::kListChoice));
          // A mode outside the three names is printed as its number, which keeps the index inside
          // modes.
          if (mode < 3) j.Key("mode").String(modes[mode]);
          else j.Key("mode").UInt(mode);
          break;
        }
        case kSndKindSequence: {
          const std::uint8_t* s = d.GetBlockPointer(LoadLE32(r + snd::kSequenceSegments));
          j.Key("volume").UInt(r[snd::kSequenceVolume]).Key("repeat").UInt(r[snd::kSequenceRepeat]);
          j.Key("segments").BeginArray();
          // A segment is three words: type, milliseconds, and a third that is a plain variation
          // number for type 3 and a sound's id otherwise, hence the changing key.
          for (std::uint32_t n = 0; s && n < LoadLE16(r + snd::kSequenceCount); ++n) {
            const std::uint8_t* seg = s + kSndSegmentSize * n;
            j.BeginObject().Key("type").UInt(LoadLE32(seg)).Key("ms").UInt(LoadLE32(seg + 4));
            j.Key(LoadLE32(seg) == 3 ? "variation" : "sound").UInt(LoadLE32(seg + 8)).EndObject();
          }
          j.EndArray();
          break;
        }
        case kSndKindSample: {
          const std::uint32_t wave = LoadLE32(r + snd::kSampleWave);
          // One word carries both values: bit 0 is the flag and the rest the even offset. A stored
          // 4661 prints as wave 4660 with flag true.
          j.Key("streamed").Bool(r[snd::kSampleFlags] & 1).Key("wave").UInt(wave & ~1u).Key("flag").Bool(wave & 1);
          j.Key("length").Float(LoadLEFloat(r + snd::kSampleLength));
          break;
        }
        case kSndKindMaterialA:
        case kSndKindMaterialB: j.Key("index").UInt(LoadLE32(r + snd::kMaterialIndex)); break;
        case kSndKindGroup: {
          const char* groupName = d.GetName(LoadLE32(r + snd::kGroupName));
          j.Key("groupName").String(groupName ? groupName : "").Key("parent").UInt(LoadLE32(r + snd::kGroupParent));
          j.Key("subGroups");
          // Sub-groups and members use the same storage, count and capacity form as a list's
          // variations, so one helper prints them all.
          HandleArray(j, d, r + snd::kGroupSubGroups);
          j.Key("members");
          HandleArray(j, d, r + snd::kGroupMembers);
          j.Key("volume").Float(LoadLEFloat(r + snd::kGroupVolume)).Key("pitch").Float(LoadLEFloat(r + snd::kGroupPitch));
          j.Key("maxMembers").UInt(LoadLE16(r + snd::kGroupMaxMembers));
          j.Key("user").Bool(r[snd::kGroupUserOption] != 0).Key("fadeOnSteal").Bool(r[snd::kGroupFadeOnSteal] != 0);
          j.Key("stealStyle").UInt(r[snd::kGroupStealStyle]).Key("pitchAccumulates").Bool(r[snd::kGroupPitchAccumulates] != 0);
          j.Key("limiting").Bool(r[snd::kGroupLimiting] != 0);
          break;
        }
        default: break;
      }
      j.EndObject();
    }
  }
  j.EndArray();
  // Both material kinds share one run of indices, so the matrix side is the sum of their counts.
  // Starting b at a visits a pair once whatever its order: with 3 materials that is 6 of the 9
  // cells.
  const std::uint32_t n = d.GetRecordCount(kSndKindMaterialA) + d.GetRecordCount(kSndKindMaterialB);
  j.Key("matrix").BeginArray();
  for (std::uint32_t a = 0; a < n; ++a)
    for (std::uint32_t b = a; b < n; ++b) {
      // The records for this cell are found by their stored 1-based index, not by table position,
      // since an A and a B material can hold the same position in their own tables.
      const std::uint8_t* ra = nullptr;
      const std::uint8_t* rb = nullptr;
      for (std::uint32_t k : {kSndKindMaterialA, kSndKindMaterialB})
        for (std::uint32_t i = 0; i < d.GetRecordCount(k); ++i) {
          const std::uint8_t* r = d.GetRecordByIndex(k, i);
          if (LoadLE32(r + snd::kMaterialIndex) == a + 1) ra = r;
          if (LoadLE32(r + snd::kMaterialIndex) == b + 1) rb = r;
        }
      const std::uint32_t sound = d.GetMappedSound(d.IdOf(ra), d.IdOf(rb));
      // Unmapped pairs give 0 and are left out, so the list holds just the mappings that exist.
      if (sound) j.BeginObject().Key("a").UInt(d.IdOf(ra)).Key("b").UInt(d.IdOf(rb)).Key("sound").UInt(sound).EndObject();
    }
  j.EndArray().EndObject();
  json = j.Text();
  return true;
}

}  // namespace vq::tool
