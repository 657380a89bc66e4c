// ZSoundPortalDoor ("ZGEOM_SoundPortal", "SoundPortal"): opens and closes a portal of the level's
// sound graph as the door it is attached to turns, so that what is heard through a doorway
// follows the door. The door stands closed as the scene starts; the portal's opening is the
// angle the door has turned since then over the angle of a door wide open, 0 to 1, handed to
// the sound engine (ZDllSound::SetPortalOpening) whenever it changes, and at the first frame.
//
// Scene values: "m_rRoom" (the room geom whose portal it is; a room the sound graph does not
// list, or none, makes the event do nothing), "m_iPortal" (the portal's place among that room's
// portals in the sound graph) and "m_fOpenAngle" (degrees turned when wide open, default 90;
// 0 or less, or not a number, reads as 90). Saved: the room, the portal, the angle, the door's
// closed heading and the last opening; after a load the opening is handed over again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZSoundPortalDoor final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr float kWideOpenDegrees = 90.0f;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnFrameUpdate() override;

  // The opening of a door whose forward axis turned from `closed` to `forward`: the angle
  // between them over `openAngle` (degrees; 0 or less, or not a number, is a quarter turn),
  // 0 to 1.
  static float OpeningFor(const ZVec3& closed, const ZVec3& forward, float openAngle);

  ZGEOMREF m_rRoom = 0;
  std::int32_t m_iPortal = 0;
  float m_fOpenAngle = kWideOpenDegrees;
  ZVec3 m_vClosedForward{0.0f, 0.0f, 1.0f};  // the door's forward axis in its parent's frame
  float m_fOpening = 0.0f;                   // last handed to the engine

 private:
  bool m_bSent = false;  // not saved: a loaded scene hands the opening over again
};

// Keeps the class's registration linked into programs that use the scene's audio events.
void LinkSoundPortalDoor();

}  // namespace vq
