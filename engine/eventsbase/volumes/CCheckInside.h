// CCheckInside ("ZGEOM_CheckInside", "CheckInside"): turns its geom into a trigger volume. At
// every timed update it tests whether the watched geom is inside, and sends the enter message
// when it comes in and the leave message when it goes out, to a target geom or to each member
// of a target list. The data of both messages is the volume geom's reference.
//
// Scene values, in order: "m_rWatched" (0: player 0), "m_rTarget" (0 with the list flag: the
// level's "TrackLinkObjects" list), "m_EnterMessage", "m_LeaveMessage", "m_bHideVolume",
// "m_bFollowCameraTarget" (watch what the main camera follows instead), "m_bTargetIsList",
// "m_bOneShot", "m_bReportOutsideAtStart".
//
// First-check rules: the first check after creation or "Activate" sends the enter message
// even when the state already was inside; a single watched geom that starts outside gives the
// leave message only with "report outside at start" (a watched list never does). A one-shot
// volume stops checking after a message it sent outside its first check. "DeActivate" stops
// the checks.
#pragma once

#include <cstdint>

#include "engine/eventsbase/services/ZCameraQueries.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class CCheckInside : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  // Saved games keep the watched geom, the target, the inside state and whether the first
  // check is pending, then the timed updates (interval, next time, whether they run): a
  // one-shot volume that has fired stays quiet after a restore.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void OnInit() override;
  void OnTimedUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Sends the message to the target (each member of a target list); after a message outside
  // the first check a one-shot volume stops checking.
  virtual void SendToTarget(std::uint16_t message);
  // The centre of the geom's box, carried into the volume's frame, inside the volume.
  bool IsInside(const ZGEOM* geom) const;
  // The geom a check watches (null when none resolves).
  ZGEOM* GetWatchedGeom() const;

  ZGEOMREF m_rWatched = 0;
  ZGEOMREF m_rTarget = 0;
  std::uint16_t m_EnterMessage = 0;
  std::uint16_t m_LeaveMessage = 0;
  bool m_bHideVolume = false;
  bool m_bFollowCameraTarget = false;
  bool m_bTargetIsList = false;
  bool m_bOneShot = false;
  bool m_bReportOutsideAtStart = false;
  // Saved state.
  bool m_bInside = false;
  bool m_bFirstCheck = true;

  ZGEOMREF m_rMainCamera = 0;

 private:
  void Check();
  std::uint16_t m_GetFollowGeom = 0;
  std::uint16_t m_Activate = 0;
  std::uint16_t m_DeActivate = 0;
};

void LinkCheckInside();

}  // namespace vq
