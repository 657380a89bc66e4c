// ZGeomSpawn ("ZGEOM_GeomSpawn", "GeomSpawn"): clones a template geom at a steady interval.
//
// Each clone takes the spawner's placement, turned by a random rotation within "m_vRotationVar"
// (degrees per axis) and moved by a random offset within "m_vPositionVar", and goes to the
// spawner's parent group (destination 0; through a ZAllocMany pool to the pool's parent), the
// room enclosing the spawner (1) or the scene root (2). An update that comes late makes one
// clone for every interval that passed. Without a start message the spawner runs from init and
// ends after "m_fDuration" seconds (0 = never); with one it runs from each start message for
// the duration, then waits for the next. With "m_bOnlyWhileRendered" it pauses while its geom
// has no render entry (messages 2053, 2054) and catches up when one is made again. A template
// that no longer resolves ends the spawner. Scene values: "m_rTemplate" (one geom),
// "m_iDestination", "m_StartMessage" (a message name), "m_fInterval" (seconds),
// "m_fDuration", "m_bOnlyWhileRendered", "m_vRotationVar", "m_vPositionVar".
//
// Saved games keep every member (the variations in radians), and whether it updates.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

enum GEOMDEST : std::int32_t { GD_PARENT = 0, GD_OWNER = 1, GD_ROOT = 2 };

class ZGeomSpawn final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnFrameUpdate() override;
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // True once the run's duration has passed: a spawner without a start message ends, one with
  // a start message stops running until the next.
  bool CheckDuration();

  ZGEOMREF m_rTemplate = 0;
  std::int32_t m_iDestination = GD_PARENT;
  std::uint16_t m_StartMessage = 0;
  float m_fInterval = 1.0f;  // seconds between two clones
  float m_fDuration = 0.0f;  // seconds of a run, 0 = unlimited
  bool m_bOnlyWhileRendered = false;
  ZVec3 m_vRotationVar{};  // scene: degrees; radians after init
  ZVec3 m_vPositionVar{};
  EngineTicks m_NextSpawnTime = 0;
  EngineTicks m_StartTime = 0;
  bool m_bRunning = false;
  bool m_bRendered = false;
  bool m_bHasRotationVar = false;
  bool m_bHasPositionVar = false;

 private:
  void SpawnOne();
};

void LinkGeomSpawn();

}  // namespace vq
