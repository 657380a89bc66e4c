/*
 * Converts parameter sets between their 176 resource bytes and the decoded record, caches the
 * decoded sets by id, and hands out handles for source entries. Decoding and encoding share one
 * walk over the float fields, so both keep the same layout. An entry takes a slot in a
 * process-wide table when constructed and gives it back when destroyed; FindPostFilterSource
 * checks a handle against that table. The table and the cache have no locking.
 */
#include "engine/eventsbase/postfilter/ZPostFilterSource.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq {

namespace post_filter_source {

// Indexed by the value of EPriority, so the order must follow the enum.
constexpr const char* kPriorityNames[kPostFilterPriorities] = {"SCENE", "SCENEEFFECT", "CAMERA", "CAMERAEFFECT"};

float ReadFloat(const std::uint8_t* p) { return LoadLEFloat(p); }

std::uint16_t ReadU16(const std::uint8_t* p) { return LoadLE16(p); }

void WriteFloat(std::uint8_t* p, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(bits >> (8 * i));
}

void WriteU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = std::uint8_t(value);
  p[1] = std::uint8_t(value >> 8);
}

// The float fields in their order in the record, from offset 0 up to the palette rows.
template <class Set, class Fn>
void ForEachFloat(Set& set, Fn&& fn) {
  // The 25 floats fill bytes 0 to 99: LevelsA at 0, MaskLevel 12, Colour 16, LevelsB 32, Values5
  // 44, Values6 68, Vector6 80 and LevelsC 92. The palette rows begin at 100, so a field added or
  // moved here shifts the layout.
  std::size_t offset = 0;
  auto run = [&](auto& array) {
    for (auto& value : array) {
      fn(offset, value);
      offset += 4;
    }
  };
  run(set.LevelsA);
  fn(offset, set.MaskLevel);
  offset += 4;
  run(set.Colour);
  run(set.LevelsB);
  run(set.Values5);
  run(set.Values6);
  run(set.Vector6);
  run(set.LevelsC);
}

// Entry handles: slot + 1 in the low 16 bits, the slot's generation (1..65535) above.
struct HandleTable {
  // entries and generations run in parallel, one element per slot; free lists the slots whose
  // entry is null.
  std::vector<ZPostFilterSource*> entries;
  std::vector<std::uint16_t> generations;
  std::vector<std::uint32_t> free;
};

// Made on first use, so an entry constructed during static initialisation finds the table ready.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// The records are held by pointer, which keeps the address given out by ResolvePostFilterSet
// fixed.
std::map<std::int32_t, std::unique_ptr<ZPostFilterParameterSet>>& SetCache() {
  static std::map<std::int32_t, std::unique_ptr<ZPostFilterParameterSet>> cache;
  return cache;
}

}  // namespace post_filter_source

bool PostFilterPriorityFromName(const char* name, EPriority& out) {
  for (int i = 0; i < kPostFilterPriorities; ++i) {
    if (name && std::strcmp(name, post_filter_source::kPriorityNames[i]) == 0) {
      out = EPriority(i);
      return true;
    }
  }
  return false;
}

const char* PostFilterPriorityName(EPriority priority) {
  const int index = int(priority);
  return index >= 0 && index < kPostFilterPriorities ? post_filter_source::kPriorityNames[index] : "?";
}

bool DecodePostFilterParameterSet(const std::uint8_t* data, std::size_t size, ZPostFilterParameterSet& out) {
  using namespace post_filter_source;
  if (!data || size < kPostFilterSetBytes) return false;
  ForEachFloat(out, [&](std::size_t offset, float& value) { value = ReadFloat(data + offset); });
  // 36 rows of two bytes reach from 100 to 171, and the mask row follows at 172.
  for (int i = 0; i < 36; ++i) out.PaletteRows[i] = ReadU16(data + 100 + 2 * i);
  out.MaskPaletteRow = ReadU16(data + 172);
  return true;
}

void EncodePostFilterParameterSet(const ZPostFilterParameterSet& set, std::uint8_t out[kPostFilterSetBytes]) {
  using namespace post_filter_source;
  // Bytes 174 and 175 belong to no field; clearing first gives them a fixed value of 0.
  std::memset(out, 0, kPostFilterSetBytes);
  ForEachFloat(set, [&](std::size_t offset, const float& value) { WriteFloat(out + offset, value); });
  for (int i = 0; i < 36; ++i) WriteU16(out + 100 + 2 * i, set.PaletteRows[i]);
  WriteU16(out + 172, set.MaskPaletteRow);
}

const ZPostFilterParameterSet* ResolvePostFilterSet(std::int32_t id) {
  if (id == 0) return nullptr;
  std::size_t size = 0;
  const std::uint8_t* data = GetRenderResourceTable().GetResource(std::uint32_t(id), size);
  // Decoded into a local first, so a failure leaves a record cached earlier for this id as it was.
  ZPostFilterParameterSet decoded;
  if (!data) {
    Log("post filter: no parameter set %d among the renderer's resources", id);
    return nullptr;
  }
  if (!DecodePostFilterParameterSet(data, size, decoded)) {
    Log("post filter: resource %d holds %zu bytes, too few for a parameter set (%zu)", id, size,
        kPostFilterSetBytes);
    return nullptr;
  }
  // Overwriting the cached record in place lets earlier holders of the pointer see the new values.
  auto& slot = post_filter_source::SetCache()[id];
  if (!slot) slot = std::make_unique<ZPostFilterParameterSet>();
  *slot = decoded;
  return slot.get();
}

ZPostFilterSource::ZPostFilterSource() {
  auto& table = post_filter_source::Handles();
  std::uint32_t slot;
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
  } else {
    // The handle stores slot + 1 in 16 bits, so the last usable slot is 0xFFFE.
    VQ_ASSERT_MSG(table.entries.size() < 0xFFFF, "too many post-filter source entries");
    slot = std::uint32_t(table.entries.size());
    table.entries.push_back(nullptr);
    table.generations.push_back(0);
  }
  std::uint16_t& generation = table.generations[slot];
  // Skips 0 on wrap, which keeps handles non-zero. Slot 0 first gives 0x00010001 and, once reused,
  // 0x00020001, so the old handle no longer matches.
  generation = std::uint16_t(generation == 0xFFFF ? 1 : generation + 1);
  table.entries[slot] = this;
  m_Handle = std::uint32_t(generation) << 16 | (slot + 1);
}

ZPostFilterSource::~ZPostFilterSource() {
  auto& table = post_filter_source::Handles();
  const std::uint32_t slot = (m_Handle & 0xFFFF) - 1;
  // The generation stays until the slot is reused; until then the null entry makes the old handle
  // resolve to null.
  table.entries[slot] = nullptr;
  table.free.push_back(slot);
}

// The handle and its slot stay valid, so a holder of the handle sees the cleared values.
void ZPostFilterSource::Clear() {
  fValue = 0.0f;
  for (float& blend : fBlend) blend = 0.0f;
  priority = EPriority::SCENE;
  pSet = nullptr;
}

ZPostFilterSource* FindPostFilterSource(std::uint32_t handle) {
  auto& table = post_filter_source::Handles();
  const std::uint32_t index = handle & 0xFFFF;
  if (index == 0 || index > table.entries.size()) return nullptr;
  const std::uint32_t slot = index - 1;
  if (table.generations[slot] != handle >> 16) return nullptr;
  return table.entries[slot];
}

}  // namespace vq
