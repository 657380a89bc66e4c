// The post-filter sources that hold one parameter set or lists of set ids.
//
// ZPostFilterSetEvent ("ZGEOM_PostFilterSet"): one entry with a weight, fed to its camera
// (scene value, else the level's "DefaultPostFilterCamera") through "UpdatePostFilter".
// SetValue sets the weight, SetBlendValue all eight channel weights, and both send; the
// messages "SetBlendValue" and "SetPriorityBlendValue" (data: a float's bits) do the same.
// SetParameterSet resolves a set id (an unknown id stops the event; 0 keeps the set it has).
// The weight the scene (or a saved game) gives is sent when the event starts, once every geom
// exists; OnStop withdraws the entry. Scene values, in order: "m_rCamera", "m_Priority" (a
// priority's name), "m_fBlendValue", "m_fValue", "m_ParameterSet". Saved games keep "fValue"
// and "fBlend" (the first channel weight; loaded into all eight).
//
// ZPostFilterCollectionEvent ("ZGEOM_PostFilterCollection") and
// ZCutSequencePostFilterCollectionEvent ("ZCAMERA_CutSequencePostFilterCollection"): a list of
// parameter-set ids read from a list resource (a 32-bit count, then that many ids) at init;
// GetEntry(n) answers id n. A count that runs past the resource is cut to what it holds.
// Scene values: "m_rCamera" (not used), "m_Name" (not used), "m_iList"; the cut-sequence
// list takes "m_iList" only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZCAMERA;

namespace postfilter {
// The level's geom reference of a define, 0 when undefined.
ZGEOMREF LevelGeomRef(const char* name);
// Sends "UpdatePostFilter" with the entry's handle from `from` to the camera geom; false when
// the camera does not resolve.
bool SendUpdate(ZGEOM* from, ZGEOMREF camera, const ZPostFilterSource& entry);
// A float carried in a message's data word.
float FloatFromData(std::uint32_t data);
std::uint32_t DataFromFloat(float value);
}  // namespace postfilter

class ZPostFilterSetEvent final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnStart() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnStop() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;

  void SetValue(float value);
  void SetBlendValue(float value);
  std::int32_t GetParameterSet() const { return m_ParameterSetId; }
  // False (and the event stopped) for an id that does not resolve.
  bool SetParameterSet(std::int32_t id);
  const ZPostFilterSource& GetEntry() const { return m_Entry; }

  std::int32_t m_ParameterSetId = 0;
  ZPostFilterSource m_Entry;
  ZGEOMREF m_rCamera = 0;

 private:
  void Send();
  bool m_bBadSet = false;  // the scene gave an id that does not resolve
};

// A list of parameter-set ids (the two collection classes share it).
class ZPostFilterCollection {
 public:
  // Appends the ids of list resource `id`; false, logged, when it is missing.
  bool AppendList(std::int32_t id, const char* owner);
  // Id n of the list, 0 outside it.
  std::int32_t GetEntry(int n) const;
  int GetCount() const { return int(m_Ids.size()); }

 private:
  std::vector<std::int32_t> m_Ids;
};

class ZPostFilterCollectionEvent final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  std::int32_t GetEntry(int n) const { return m_List.GetEntry(n); }

  ZGEOMREF m_rCamera = 0;
  std::string m_Name;
  std::int32_t m_iList = 0;
  ZPostFilterCollection m_List;
};

class ZCutSequencePostFilterCollectionEvent final : public CBaseEvent<ZCAMERA>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  std::int32_t GetEntry(int n) const { return m_List.GetEntry(n); }

  std::int32_t m_iList = 0;
  ZPostFilterCollection m_List;
};

void LinkPostFilterSetEvents();

}  // namespace vq
