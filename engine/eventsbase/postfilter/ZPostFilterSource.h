// The records the post-filter blend works on.
//
// ZPostFilterParameterSet: one 176-byte parameter set of the renderer's resource table,
// decoded field by field (little-endian) from its resource bytes. Its fields form eight
// channels (0 to 7) that a source entry weights separately; colour group g (0..3) is channel
// g, and its nine palettes are PaletteRows[9g + p] (0xFFFF: the identity ramp). A set "has"
// group 2 / group 3 when PaletteRows[18] / PaletteRows[27] is not 0xFFFF; Values5, Values6
// and LevelsC hold no data when their first float is -1.0.
//
// ZPostFilterSource: the entry through which a source feeds a camera's post filter: its weight
// (fValue, 0..1, 0 withdraws it), its weight per channel, its priority layer and its set.
// Sources own their entries; a camera keeps only the entry's handle, which travels in the
// one data word of "UpdatePostFilter" and resolves to null once the entry is gone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

enum class EPriority : std::int32_t { SCENE = 0, SCENEEFFECT = 1, CAMERA = 2, CAMERAEFFECT = 3 };
constexpr int kPostFilterPriorities = 4;
// The priority of a value name ("SCENE" ...); false for another text.
bool PostFilterPriorityFromName(const char* name, EPriority& out);
const char* PostFilterPriorityName(EPriority priority);

constexpr std::uint16_t kPostFilterNoRow = 0xFFFF;
constexpr std::size_t kPostFilterSetBytes = 176;

struct ZPostFilterParameterSet {
  float LevelsA[3] = {};    // channel 2, layered by priority
  float MaskLevel = 0.0f;   // channel 4
  float Colour[4] = {};     // channel 2, averaged
  float LevelsB[3] = {};    // channel 3, layered
  float Values5[6] = {};    // channel 5, averaged; -1.0 first: none
  float Values6[3] = {};    // channel 6, averaged; -1.0 first: none
  float Vector6[3] = {};    // channel 6, with Values6
  float LevelsC[2] = {};    // channel 7, layered; -1.0 first: none
  std::uint16_t PaletteRows[36] = {};
  std::uint16_t MaskPaletteRow = kPostFilterNoRow;

  bool HasGroup(int group) const { return PaletteRows[9 * group] != kPostFilterNoRow; }
};

// Decodes a set from its resource bytes; false when fewer than 176 bytes are given.
bool DecodePostFilterParameterSet(const std::uint8_t* data, std::size_t size, ZPostFilterParameterSet& out);
// The 176 bytes of a set (for tools and tests).
void EncodePostFilterParameterSet(const ZPostFilterParameterSet& set, std::uint8_t out[kPostFilterSetBytes]);
// The set of resource `id` from the renderer's resource table, decoded into a record that
// stays at the same address for the life of the program (decoded again on every call, so it
// follows the scene's resources); null, with a log line, for id 0, an unknown id or a resource
// too short to be a set.
const ZPostFilterParameterSet* ResolvePostFilterSet(std::int32_t id);

class ZPostFilterSource {
 public:
  ZPostFilterSource();
  ~ZPostFilterSource();
  ZPostFilterSource(const ZPostFilterSource&) = delete;
  ZPostFilterSource& operator=(const ZPostFilterSource&) = delete;

  // The entry's handle: what "UpdatePostFilter" carries; never 0.
  std::uint32_t Handle() const { return m_Handle; }
  // Weight 0, blend values 0, priority SCENE, no set.
  void Clear();

  float fValue = 0.0f;
  float fBlend[8] = {};
  EPriority priority = EPriority::SCENE;
  const ZPostFilterParameterSet* pSet = nullptr;
  std::uint32_t m_Handle = 0;  // given by the constructor; read it through Handle()
};

// The entry of a handle; null for 0, a handle whose entry was destroyed, or garbage.
ZPostFilterSource* FindPostFilterSource(std::uint32_t handle);

}  // namespace vq
