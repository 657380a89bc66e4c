// ZDynamicsExtend: a constraint system (Varev::ZConstraintSystem) behind animated geometry. One
// extension is one particle template with several bodies; an object that uses a body steps it
// every frame (Update) and takes its pose from it (Apply: bones of a linked object for a bone
// extension, mesh vertices for a vertex extension).
//
// Bodies are addressed by u16 index; an index at or beyond the body count addresses no body
// (the operation does nothing and reports false or 0). A body is inactive until woken and
// only active bodies step; it sleeps again after more than kSleepSteps consecutive steps below
// the sleep energy (0: never), and at once when a step would leave values that are not finite
// (the body is put back as it was; the first time is logged). Steps are a fixed 1/60 s, with
// at most kMaxBacklog seconds of frame time carried per call.
//
// An extension is initialised once, from a description and its mappers; without mappers, or
// when the description is refused, it stays uninitialised (no bodies).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/varev/constraintsystem/ZConstraintSystem.h"

namespace vq {

class ZFastBoxColi;
class ZGEOM;

// A mapper ties one particle to what the extension drives.
struct SGenericMapper {
  virtual ~SGenericMapper() = default;
};

// Bone 0 is no bone; `parent` indexes both the mapper table and the object's bones, and a
// parent comes before its children; `children` are mapper indices.
struct SBoneMapper : SGenericMapper {
  std::uint16_t bone = 0;
  std::uint16_t particle = 0;
  std::uint16_t parent = 0;
  std::vector<std::uint16_t> children;
};

// One particle index per mesh vertex.
struct SVertexMapper : SGenericMapper {
  std::vector<std::uint16_t> particles;
};

// The mappers an extension is initialised with: bone mappers for a bone extension; a vertex
// extension takes `vertexMapperCount` mappers (their lists, when given, in `vertexMappers`).
struct ZExtendMappers {
  std::vector<SBoneMapper> boneMappers;
  std::vector<SVertexMapper> vertexMappers;
  std::uint16_t vertexMapperCount = 0;
};

struct ZExtendBodyState {
  bool active = false;
  bool visible = false;      // the object has a render entry; gates applying the pose
  float accumulator = 0.0f;  // seconds of frame time not yet stepped
  std::uint16_t lowEnergySteps = 0;
};

// A body's saved state: the constraint body's snapshot and whether it was active.
struct ZExtendBodySnapshot {
  ZConstraintBodyState body;
  bool active = false;
};

// The "Fracture" message's payload: the object, the bone of the torn particle (0 when no
// mapper names it) and the torn particle's velocity per step.
struct ZFractureRecord {
  std::uint32_t geom = 0;  // ZGEOMREF
  std::uint32_t bone = 0;
  ZVec3 velocity;
};

class ZDynamicsExtend {
 public:
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr float kMaxBacklog = 0.085f;
  static constexpr std::uint16_t kSleepSteps = 10;

  ZDynamicsExtend() = default;
  virtual ~ZDynamicsExtend() = default;
  ZDynamicsExtend(const ZDynamicsExtend&) = delete;
  ZDynamicsExtend& operator=(const ZDynamicsExtend&) = delete;

  // True at once when already initialised; else the mappers, then the system; false (and no
  // mappers kept) when either is refused.
  virtual bool Init(const ZConstraintDesc& desc, const ZExtendMappers& mappers);
  // Puts the body's reference at the geom's bounds centre and relaxes it (one integration,
  // ten rounds); true.
  virtual bool ResetBody(std::uint16_t body, ZGEOM& geom);
  // Steps an active body towards the geom's bounds centre; false when it is inactive.
  virtual bool Update(std::uint16_t body, ZGEOM& geom, float frameTime);
  virtual bool Apply(std::uint16_t body, ZGEOM& geom) = 0;

  // Makes an inactive body active with an empty accumulator; null for no body.
  ZExtendBodyState* WakeBody(std::uint16_t body);
  void Relax(std::uint16_t body, std::uint16_t rounds);
  bool SaveBody(std::uint16_t body, ZExtendBodySnapshot& out) const;
  // False (nothing changed) for no body or a snapshot that does not fit it.
  bool RestoreBody(std::uint16_t body, const ZExtendBodySnapshot& snapshot);

  bool IsInitialised() const { return m_bHasMappers; }
  std::uint16_t GetBodyCount() const { return m_System.GetBodyCount(); }
  bool HasBody(std::uint16_t body) const { return body < m_BodyStates.size(); }
  ZExtendBodyState* GetBodyState(std::uint16_t body);
  std::uint16_t GetMapperCount() const { return m_nMapperCount; }
  float GetSleepEnergy() const { return m_fSleepEnergy; }
  void SetSleepEnergy(float energy) { m_fSleepEnergy = energy; }
  Varev::ZConstraintSystem& GetSystem() { return m_System; }
  const Varev::ZConstraintSystem& GetSystem() const { return m_System; }

 protected:
  virtual bool InitMappers(const ZExtendMappers& mappers) = 0;
  virtual void ReleaseMappers() = 0;
  // The level's triangles around the body, or null.
  virtual const ZFastBoxColi* GetCollision(std::uint16_t body, ZGEOM& geom) = 0;
  virtual void OnCollision(std::uint16_t body, ZGEOM& geom) = 0;
  virtual void OnTear(std::uint16_t body, ZGEOM& geom) = 0;

  bool m_bHasMappers = false;
  std::vector<ZExtendBodyState> m_BodyStates;
  std::uint16_t m_nMapperCount = 0;
  Varev::ZConstraintSystem m_System;
  float m_fSleepEnergy = 0.0f;  // 0: bodies never sleep
  bool m_bReportedRestore = false;  // a body was put back (logged once an extension)
};

}  // namespace vq
