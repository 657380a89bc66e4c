/*
 * Turns a description in memory into the bytes of an animation resource. One pass over the
 * animations fills the headers and grows separate buffers for keys, events and names, so that each
 * header can record the offset its data got. The buffers are then joined into the database block,
 * the name table and sets are built, and the chunk tree is serialized last. A failure returns
 * before the output is touched, with the reason in the error string.
 */
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/zstdlib/files/ZChunk.h"

namespace vq {

namespace ZAnimResourceWriterLocal {

// The old size is taken before the resize, and the store goes through data() afterwards because
// growing may move the buffer.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  StoreLE32(out.data() + at, v);
}

void PutFloat(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void Align4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// Appends `bytes` to the key data at a 4-byte boundary; its offset, or -1 when empty.
std::int32_t AddKeyPiece(std::vector<std::uint8_t>& keys, const std::vector<std::uint8_t>& bytes) {
  // An absent stream becomes offset -1, so callers can pass optional streams without testing them
  // first.
  if (bytes.empty()) return -1;
  // Padding must come before the offset is taken: with 10 bytes present, the piece starts at 12,
  // not 10.
  Align4(keys);
  const std::int32_t at = static_cast<std::int32_t>(keys.size());
  keys.insert(keys.end(), bytes.begin(), bytes.end());
  return at;
}

}  // namespace ZAnimResourceWriterLocal

bool WriteAnimResource(const ZAnimResourceDesc& desc, std::vector<std::uint8_t>* out, std::string* error) {
  using namespace ZAnimResourceWriterLocal;
  const std::size_t count = desc.animations.size();
  std::vector<std::uint8_t> keys, events, eventNames, names, facial;
  std::vector<Animation::Header> headers(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ZAnimResourceDesc::Animation& a = desc.animations[i];
    Animation::Header& h = headers[i];
    std::memset(&h, 0, sizeof h);
    h.m_BodyGroupMask = a.bodyGroupMask;
    h.m_Reserved2 = a.reserved2;
    h.m_nFrames = a.frames;
    h.m_nSourceRate = a.sourceRate;
    h.m_CharacterWord12 = a.characterWord12;
    h.m_fBlendIn = a.blendIn;
    for (int k = 0; k < 3; ++k) h.m_vRootDisplacement[k] = a.rootDisplacement[k];
    h.m_Flags2 = a.flags2;
    h.m_CharacterWord56 = a.characterWord56;
    // Track flags given by the caller are dropped and set again below from the streams really
    // present, so a flag cannot claim a track that has no data. Other bits pass through.
    h.m_Flags = a.flags & ~(Animation::kFlagBoneTracks | Animation::kFlagChannelTrack | Animation::kFlagRawKeys |
                            Animation::kFlagFacialTrack);
    h.m_Offset16 = h.m_Offset20 = -1;
    const bool raw = !a.rawBones.empty();
    // Raw keys use both offset 16 and offset 20, the same fields the channel and bone streams
    // need, so an animation can have one form or the other.
    if (raw && (!a.channelStream.empty() || !a.boneStream.empty())) {
      *error = "animation '" + a.name + "' has raw keys and compressed bone or channel tracks";
      return false;
    }
    if (raw) {
      // Seven floats per bone and frame: 2 bones over 10 frames need 140. A negative frame count
      // is taken as 0, which keeps the unsigned product from wrapping to a huge number.
      const std::size_t wanted = a.rawBones.size() * std::size_t(std::max<int>(a.frames, 0)) * 7;
      if (a.rawKeys.size() != wanted) {
        *error = "animation '" + a.name + "' has " + std::to_string(a.rawKeys.size() / 7) + " raw keys, not " +
                 std::to_string(wanted / 7);
        return false;
      }
      std::vector<std::uint8_t> list, rawKeys;
      // The bone list carries its own length in front, since the header has no field for it.
      Put32(list, static_cast<std::uint32_t>(a.rawBones.size()));
      for (std::int32_t bone : a.rawBones) Put32(list, static_cast<std::uint32_t>(bone));
      for (float f : a.rawKeys) PutFloat(rawKeys, f);
      h.m_Flags |= Animation::kFlagRawKeys;
      h.m_Offset16 = AddKeyPiece(keys, list);
      h.m_Offset20 = AddKeyPiece(keys, rawKeys);
    }
    if (!a.channelStream.empty()) {
      h.m_Flags |= Animation::kFlagChannelTrack;
      h.m_Offset16 = AddKeyPiece(keys, a.channelStream);
    }
    if (!a.boneStream.empty()) {
      h.m_Flags |= Animation::kFlagBoneTracks;
      h.m_Offset20 = AddKeyPiece(keys, a.boneStream);
    }
    h.m_RootTrackOffset = AddKeyPiece(keys, a.rootStream);
    h.m_FacialTrackOffset = AddKeyPiece(keys, a.facialStream);
    if (!a.facialStream.empty()) h.m_Flags |= Animation::kFlagFacialTrack;

    h.m_EventOffset = -1;
    // An animation with hasEvents set but no events still gets a table, with count 0. Offset -1
    // remains when tables are turned off, and events given in that case are an error rather than
    // silently lost.
    if (a.hasEvents && desc.withEventChunks) {
      h.m_EventOffset = static_cast<std::int32_t>(events.size());
      Put32(events, static_cast<std::uint32_t>(a.events.size()));
      // Three zero words fill the table's head up to 16 bytes, the size of one event entry.
      for (int k = 0; k < 3; ++k) Put32(events, 0);
      for (const ZAnimResourceDesc::Event& e : a.events) {
        Put32(events, static_cast<std::uint32_t>(e.frame));
        Put32(events, static_cast<std::uint32_t>(e.key));
        Put32(events, static_cast<std::uint32_t>(e.value));
        // Unnamed events store 0, which is also the offset of the first name, so the key must be
        // tested before the offset is used.
        std::uint32_t nameOffset = 0;
        if (e.key == Animation::kNamedEventKey) {
          nameOffset = static_cast<std::uint32_t>(eventNames.size());
          PutText(eventNames, e.name);
        }
        Put32(events, nameOffset);
      }
    } else if (!a.events.empty()) {
      *error = "animation '" + a.name + "' has events but the resource has no event tables";
      return false;
    }
    // Written once per animation in header order, even when empty, because the header holds no
    // name offset and a name is found by its position.
    PutText(names, a.name);
  }
  Align4(keys);
  // Offsets are stored as signed 32-bit values. Any that were cut short while the keys grew are
  // discarded here, before a header is written out.
  if (keys.size() > 0x7fffffffu) {
    *error = "the key data is larger than 2 GB";
    return false;
  }
  for (const std::string& name : desc.facialNames) PutText(facial, name);

  // Database block: head, headers, key data, (empty) area 2, names, facial names.
  std::vector<std::uint8_t> block;
  // The head gives counts and byte sizes of the areas that follow, so these words must agree with
  // the order in which the areas are appended below.
  Put32(block, static_cast<std::uint32_t>(count));
  Put32(block, static_cast<std::uint32_t>(keys.size()));
  Put32(block, 0);
  Put32(block, static_cast<std::uint32_t>(names.size()));
  Put32(block, static_cast<std::uint32_t>(facial.size()));
  Put32(block, 0);
  Put32(block, static_cast<std::uint32_t>(count));
  Put32(block, static_cast<std::uint32_t>(desc.facialNames.size()));
  for (int k = 8; k < ZAnimDataBase::kHeadWords; ++k) Put32(block, 0);
  auto floatBits = [](float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  };
  // Fields are packed into words by hand so the output is little-endian on any host. Frames 2 and
  // rate 25 give 0x00190002; going through uint16 stops a negative frame count from spreading its
  // sign into the rate half.
  for (const Animation::Header& h : headers) {
    // The name slot (word 15) is written 0: names are found from the name area.
    const std::uint32_t words[16] = {
        std::uint32_t(h.m_BodyGroupMask) | std::uint32_t(h.m_Reserved2) << 16,
        std::uint32_t(std::uint16_t(h.m_nFrames)) | std::uint32_t(std::uint16_t(h.m_nSourceRate)) << 16,
        h.m_Flags, h.m_CharacterWord12, std::uint32_t(h.m_Offset16), std::uint32_t(h.m_Offset20),
        std::uint32_t(h.m_RootTrackOffset), std::uint32_t(h.m_EventOffset), std::uint32_t(h.m_FacialTrackOffset),
        floatBits(h.m_fBlendIn), floatBits(h.m_vRootDisplacement[0]), floatBits(h.m_vRootDisplacement[1]),
        floatBits(h.m_vRootDisplacement[2]), h.m_Flags2, h.m_CharacterWord56, 0};
    for (std::uint32_t w : words) Put32(block, w);
  }
  block.insert(block.end(), keys.begin(), keys.end());
  block.insert(block.end(), names.begin(), names.end());
  block.insert(block.end(), facial.begin(), facial.end());

  // Animation-name table, sorted by name as unsigned bytes.
  std::vector<ZAnimResourceDesc::NameEntry> sorted = desc.nameTable;
  // Sorting works on a copy and must use the same strcmp order as ZAnimNameTable::Find, or its
  // binary search would miss entries. Equal names keep the caller's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  std::vector<std::uint8_t> table, tableNames;
  Put32(table, static_cast<std::uint32_t>(sorted.size()));
  for (const auto& entry : sorted) {
    // Offsets count from the first name, so the names gather in their own buffer and are appended
    // once the pairs are complete.
    Put32(table, static_cast<std::uint32_t>(tableNames.size()));
    // The id is sign-extended to 32 bits, so a reader that narrows it to 16 bits gets the same
    // value back, negative ids included.
    Put32(table, static_cast<std::uint32_t>(std::int32_t(entry.id)));
    PutText(tableNames, entry.name);
  }
  table.insert(table.end(), tableNames.begin(), tableNames.end());

  CHUNK root(0);
  root.CreateChild(ZAnimDataBase::kTagDataBase)->AddBlock(block.data(), static_cast<std::uint32_t>(block.size()));
  if (!desc.nameTable.empty())
    root.CreateChild(ZAnimDataBase::kTagNameTable)->AddBlock(table.data(), static_cast<std::uint32_t>(table.size()));
  if (desc.withEventChunks) {
    root.CreateChild(ZAnimDataBase::kTagEvents)->AddBlock(events.data(), static_cast<std::uint32_t>(events.size()));
    root.CreateChild(ZAnimDataBase::kTagEventNames)
        ->AddBlock(eventNames.data(), static_cast<std::uint32_t>(eventNames.size()));
  }
  // Animation sets: the name, padding to 4, then the variant lists and the slot table
  // {count; offsets from the set data, -1 = none}.
  for (const ZAnimResourceDesc::AnimationSet& set : desc.sets) {
    std::vector<std::uint8_t> data;
    PutText(data, set.name);
    Align4(data);
    const std::size_t base = data.size();
    std::int32_t slots = 0;
    // The slot table is indexed by id, so it needs the highest id plus one entries: ids 0 and 3
    // give 4 entries, with 1 and 2 left at -1.
    for (const auto& slot : set.slots) slots = std::max<std::int32_t>(slots, slot.id + 1);
    std::vector<std::int32_t> offsets(static_cast<std::size_t>(slots), -1);
    Put32(data, static_cast<std::uint32_t>(set.slots.size()));
    for (const auto& slot : set.slots) {
      // This check must precede the store below, where a negative id would index outside the
      // offsets.
      if (slot.id < 0 || slot.variants.empty()) {
        *error = "animation set '" + set.name + "' has an empty or negative slot";
        return false;
      }
      // Measured from the aligned set data, not from the set name. The first list is at 4, after
      // the leading count word. If an id occurs twice, the later list takes the entry.
      offsets[static_cast<std::size_t>(slot.id)] = static_cast<std::int32_t>(data.size() - base);
      for (std::size_t v = 0; v < slot.variants.size(); ++v) {
        // Word 0 marks the last variant, so whatever the caller gave there is replaced. Earlier
        // variants need a non-zero word, or the list would end at them.
        Put32(data, v + 1 == slot.variants.size() ? 0 : slot.variants[v].word);
        Put32(data, static_cast<std::uint32_t>(slot.variants[v].animation));
      }
    }
    Put32(data, static_cast<std::uint32_t>(slots));
    for (std::int32_t offset : offsets) Put32(data, static_cast<std::uint32_t>(offset));
    root.CreateChild(6)->AddBlock(data.data(), static_cast<std::uint32_t>(data.size()));
  }
  // The size is computed only after the last chunk is attached, because the buffer is allocated
  // once and then filled by Write.
  const std::uint32_t size = root.ComputeSize(true);
  out->assign(size, 0);
  std::uint8_t* cursor = out->data();
  root.Write(cursor);
  return true;
}

}  // namespace vq
