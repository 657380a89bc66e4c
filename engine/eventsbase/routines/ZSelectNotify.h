// ZSelectNotify ("ZLIST_SelectNotify", "SelectNotify"): lets the camera follow the geom chosen
// from its list. "MSG_CHOICEMADE" chooses by position (counting the references that resolve);
// until something is chosen the first player of the list is. Each frame a new choice goes to
// the geoms of the level's "CameraControlList" as "CamFollowGeom" (to their events, every
// frame while that list is set), or else to the level's "CameraControl" event, which then
// follows it. Saved games keep the choice and the geom followed.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZLIST;

// The camera-control event published as the level value "CameraControl".
class ICameraControl {
 public:
  virtual void FollowGeom(ZGEOMREF geom) = 0;

 protected:
  ~ICameraControl() = default;
};

class ZSelectNotify final : public CBaseEvent<ZLIST> {
 public:
  static constexpr std::uint32_t kNothingSelected = 100000;
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::uint32_t m_iSelected = kNothingSelected;
  ZGEOMREF m_rCurrent = 0;

 private:
  ZGEOMREF m_rControlList = 0;
  ZEVENTREF m_rControl = 0;
  std::uint16_t m_CamFollowGeom = 0;
  std::uint16_t m_ChoiceMade = 0;
};

void LinkSelectNotify();

}  // namespace vq
