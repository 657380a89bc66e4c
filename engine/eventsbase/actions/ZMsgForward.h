// ZMsgForward ("ZGEOM_MsgForward", "MsgForward"): passes every message its geom receives on to
// another geom with the same data, from its geom. Scene values: "m_rForwardTo" (one geom; when
// none is given, the geom's parent group at init), "m_Filter" (a message name; when set, only
// that message is passed on). Nothing goes to a missing geom or back to its own.
//
// A forward that a message reaches again while it is passing one on (forwards wired in a
// circle) drops it, so the circle is cut where it closes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZMsgForward final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  ZGEOMREF m_rForwardTo = 0;
  std::uint16_t m_Filter = 0;  // 0 passes every message

 private:
  bool m_bForwarding = false;
};

void LinkMsgForward();

}  // namespace vq
