// ZLIST: a geom that holds other geoms by reference, not as children. It passes messages on to
// its members, answers sphere tests for them and has no bounds of its own. A reference stays
// in the list after its geom is deleted; every walk skips references that no longer resolve.
//
// The scene's list named exactly "TrackLinkObjects" is its track-link list, reachable through
// ZLIST::s_pTrackLinkObjects while it exists.
//
// A list never leads back to itself: a member through which a message would return to the list
// (the list itself, a group that holds it, a list whose members lead to it) is refused with a
// message. A cycle made later by moving geoms is cut where a walk meets the list again.
//
// Scene values: "m_pRefs", the members as geom paths below the root. A saved game keeps the
// members that still name a geom ("ListREFs").
//
// ZPATHGROUP: a group that hides itself (and so its subtree) at init stage 0 and owns a table
// of geoms, which it deletes when cleared or destroyed. It takes no scene values of its own; a
// saved game keeps the owned references that still name a geom ("OwnedREFs").
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"

namespace vq {

class REFTAB;

class ZLIST : public ZGEOM, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZLIST)

 public:
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  static constexpr const char* kTrackLinkName = "TrackLinkObjects";
  // The routines the track-link list carries (full routine class names).
  static constexpr const char* kTrackLinkRoutines[] = {"ZLIST_RangeNotify", "ZLIST_SelectNotify",
                                                       "ZLIST_CheckVisible", "ZLIST_ActionController"};
  // The scene's track-link list, or null.
  static ZLIST* s_pTrackLinkObjects;
  // The routines of kTrackLinkRoutines the track-link list carries, bit i for routine i (0
  // without the list).
  static std::uint32_t CarriedTrackLinkRoutines();
  // Starts on the track-link list each routine of `carried` it no longer carries: a damaged
  // saved game that loads may list some of the list's routines on no geom, and the load
  // deletes them. Nothing without the list.
  static void RestockTrackLinkRoutines(std::uint32_t carried);

  ZLIST();
  ~ZLIST() override;

  bool PostLoad(ISerializerStream* stream) override;
  // Channel 1 (saved games): the member references.
  void Exchange(ISerializerStream* stream, bool writing) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  // No bounds: centre, size and radius 0.
  void UpdateBounds() override;
  bool IsExcludedFromBounds() const override { return true; }
  // The list's own handling, then every member that resolves.
  bool ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) override;
  void OnInitStage0() override {}
  // True as soon as a member answers true.
  bool IntersectsSphere(const ZVec3& center, float radius) override;

  // HandleMessage of every member that resolves, with no sender.
  virtual void SendToAll(std::uint32_t message, std::uint32_t data);
  virtual void AddGeom(ZGEOM* geom) { AddRef(GetRefFromGeom(geom)); }
  // Adds the reference once; a member that leads back to the list is refused (logged).
  virtual void AddRef(ZGEOMREF ref);
  virtual void RemoveGeom(ZGEOM* geom) { RemoveRef(GetRefFromGeom(geom)); }
  virtual void RemoveRef(ZGEOMREF ref);
  virtual bool ListQuery123() { return false; }
  // The reference at the index in table order; 0 past the end.
  virtual ZGEOMREF GetRefAt(int index) const;
  virtual int GetCount() const;

  // Property accessors: every stored reference into `out`; the list replaced by the
  // references of `refs` that resolve.
  void GetRefs(REFTAB& out) const;
  void SetRefs(REFTAB& refs);
  // "members=N": the members that resolve.
  void DescribeSelf(std::string& out) const override;
  // Whether a message sent to `geom` reaches this list again.
  bool IsReachedFrom(ZGEOM* geom) const;

 private:
  void RegisterIfTrackLink();
  // Logs once that a walk met the list again.
  void ReportCycle();

  REFTAB* m_pRefs = nullptr;  // 32 per block; null until the first member
  bool m_bWalking = false;    // a message or sphere test is passing through the members
  bool m_bCycleReported = false;
};

class ZPATHGROUP : public ZGROUP {
  VQ_GEOM_CLASS(ZPATHGROUP)

 public:
  ZPATHGROUP();
  // The owned geoms go first, then the group.
  ~ZPATHGROUP() override;

  void OnInitStage0() override;
  // The group's state, then (channel 1) the owned references.
  void Exchange(ISerializerStream* stream, bool writing) override;
  virtual void PathGroupHook147() {}
  // Deletes every owned geom that resolves and empties the table.
  virtual void ClearOwnedGeoms();
  void AddOwnedGeom(ZGEOMREF ref);
  int GetOwnedGeomCount() const;

 private:
  REFTAB* m_pOwnedGeoms = nullptr;  // 8 per block
};

}  // namespace vq
