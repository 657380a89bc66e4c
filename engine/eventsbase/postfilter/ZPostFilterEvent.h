// ZPostFilterEvent ("ZCAMERA_PostFilter"): the meeting point of a camera's post-filter
// sources. Sources register their entries with "UpdatePostFilter" (data: the entry's handle):
// an unregistered entry with a weight is appended, a registered one with weight 0 is removed
// (the last takes its place), anything else changes nothing; the blend reads the entries'
// current fields every frame. At most 32 entries: a 33rd, or an entry without a parameter set,
// is refused with a log line. "ForceUpdatePostFilter" runs the frame update at once.
//
// Gate: nothing runs unless the renderer's "PostFilterLOD" is non-zero; a frame update also
// needs the system's post-filter flag, an active camera, a post filter that is not suspended
// (fetched once from the renderer and kept), a default set and the level's palette bank.
//
// Set-up (OnInit): the level's palette cache takes the bank the define "PostFilterPalettes"
// names (none, or an unknown resource: logged, and the frame updates do nothing), the default
// set is resolved and the post filter forgotten. OnStop frees the cache's row map.
// Scene value: "m_DefaultSet" (int, a parameter-set resource id; 0: none). Saved games keep
// the default set id (the entries are the sources' to register again).
#pragma once

#include <cstdint>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZCAMERA;
class ZPostFilter;

// The post-filter gate: the renderer is there and its "PostFilterLOD" is non-zero.
bool IsPostFilterGateOpen();

class ZPostFilterEvent final : public CBaseEvent<ZCAMERA>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxEntries = 32;

  void OnInit() override;
  void OnStart() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnStop() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;

  // The default set of resource `id` (0: none).
  void SetParameterSet(std::int32_t id);
  // "UpdatePostFilter" with an entry's handle.
  void UpdateEntry(std::uint32_t handle);
  // Blends the registered entries into the camera's post filter when the gate and the frame's
  // conditions allow; false when it wrote nothing.
  bool Blend();
  int GetEntryCount() const { return m_nEntries; }
  const ZPostFilterParameterSet* GetDefaultSet() const { return m_pDefaultSet; }

  std::int32_t m_DefaultSetId = 0;

 private:
  const ZPostFilterParameterSet* m_pDefaultSet = nullptr;
  ZPostFilter* m_pPostFilter = nullptr;
  int m_nEntries = 0;
  std::uint32_t m_Entries[kMaxEntries] = {};  // entry handles, unordered
};

void LinkPostFilterEvent();

}  // namespace vq
