// Events that move a sound geom (ZSNDOBJ) or report on it, attached in the scene data; each
// runs every frame:
//   ZSoundMove ("ZSNDOBJ_SoundMoveAround", "SoundMoveAround"): travels along a path of geoms,
//     from point to point at a steady speed, round again after the last.
//   ZSoundReposition ("ZSNDOBJ_SoundReposition"): jumps from point to point of a list of
//     geoms, a random interval between a minimum and a maximum apart.
//   ZSoundNotify ("ZSNDOBJ_SoundNotify"): once the synthesiser has begun the sound, sends its
//     message to a target geom, once.
//   ZSoundVolumetricRandom ("ZSNDOBJ_SoundVolumetricRandom"): between two plays puts the sound
//     somewhere else in a box around where it started.
// ZSoundSplineFollow (soundspline/) walks or jumps along an editor spline; ZSoundSpline
// (soundspline/) and ZSoundVolumetricSource spread the sound along splines or through a box;
// the limiters (soundlimiter/) and the events that tie level data to the audio layer
// (audio_playsound/) register with these.
//
// Scene data is outside input: a path or point list that is empty, or whose geoms are gone,
// stops the event with a message; a target that is gone gets nothing. Saved games keep every
// value and the working state, in the order listed with each class.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

// Scene values "m_fSpeed" (float) and "m_Path" (geoms). Each frame the sound moves by
// direction x speed x ten times the seconds since the last update (ticks of 1/1024 s); once it
// has passed its target, it stands at the overshoot and heads from the target to the next point.
// Saved: start, target, direction, speed, last update, path, point count, point index.
class ZSoundMove final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnFrameUpdate() override;
  // The position of the path geom at the point index, in its parent's frame; the index moves
  // on, round to 0 after the last. False (nothing taken) when the geom no longer exists.
  bool TakeNextPoint(ZVec3& out);
  // The unit direction from start to target.
  void UpdateDirection();

  ZVec3 m_vStart{};
  ZVec3 m_vTarget{};
  ZVec3 m_vDirection{};
  float m_fSpeed = 0.0f;
  float m_fLastUpdate = 0.0f;  // game seconds
  std::vector<ZGEOMREF> m_Path;
  std::int32_t m_nPoints = 0;
  std::int32_t m_nIndex = 0;

 private:
  // Stops the event, saying why.
  void Quit(const char* why);
};

// Scene values "m_fMinInterval", "m_fMaxInterval" (seconds) and "m_Points" (geoms). Saved: the
// two intervals, the points, then the current interval, the last jump, the point count and
// index and the current point.
class ZSoundReposition final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnFrameUpdate() override;
  // The world position of the point geom at the index (the index moves on, round to 0), a new
  // interval min + r x (max - min) and the last jump now. False when the geom no longer exists.
  bool TakeNextPoint(ZVec3& out);

  float m_fMinInterval = 0.0f;
  float m_fMaxInterval = 0.0f;
  std::vector<ZGEOMREF> m_Points;
  float m_fInterval = 0.0f;
  float m_fLastJump = 0.0f;  // game seconds
  std::int32_t m_nPoints = 0;
  std::int32_t m_nIndex = 0;
  ZVec3 m_vPoint{};

 private:
  void Quit(const char* why);
};

// Scene values "m_rTarget" (one geom) and "m_Message" (a message name). Saved: the target, the
// message and the remaining time the instance had at initialisation (kept, not read).
class ZSoundNotify final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnFrameUpdate() override;

  ZGEOMREF m_rTarget = 0;
  std::uint16_t m_Message = 0;
  float m_fRemaining = 0.0f;
};

// Scene values "m_fExtentX", "m_fExtentY", "m_fExtentZ" (engine units). Saved: the extents, the
// remembered world transform and whether a move is pending.
class ZSoundVolumetricRandom final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void OnFrameUpdate() override;

  float m_fExtentX = 0.0f;
  float m_fExtentY = 0.0f;
  float m_fExtentZ = 0.0f;
  ZMat3 m_mRotation{};
  ZVec3 m_vPosition{};
  bool m_bPending = false;
};

// The sound geom and every audio event of this folder join the class registries of a program
// that calls this.
void LinkSoundGeomEvents();

}  // namespace vq
