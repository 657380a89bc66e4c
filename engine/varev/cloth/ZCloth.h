// ZCloth: a scene object whose mesh is a sheet of Verlet particles joined by distance
// constraints. The particle data lives in the cloth block of a render prim (ZClothData), shared
// by every cloth drawn with that prim; a cloth borrows one of the block's simulation rows while
// it is drawn and gives it back when it is not drawn for a frame. It simulates in its own local
// frame, only from the draw path: the renderer's deforming entry calls Simulate before drawing
// it and UpdateRenderMeshes while drawing it.
//
// A row's owner is the holding cloth's reference: a row whose owner was deleted is free.
// One step is 0.02 s; a frame runs at most five (0.1 s of backlog). Binding a row settles it
// for 20 steps of 1/60 s and simulates nothing more in that call. A jump of more than 100 units
// between steps snaps the sheet back to its rest shape (a tie keeps its particles). The first
// time a capsule (the player's, or a geom's of the collision world) pushes one of its particles,
// the cloth says so in the log.
//
// Scene values: "Iterations", "Rows", "CollisionMode" (0 none, 1 the player's capsule, 2 geoms
// of the collision world), "WindMode" (0 none, 1 gusts, 2 noise, 3 gusts from the cloth's own
// motion), "Wind" (vec3, world), "Elasticity" (0..1, stored as stiffness = 1 - elasticity),
// "GravityScale", "Damping" (0..1), "PinGeoms" (geoms whose boxes pin particles), "Colliders"
// (geoms, or groups whose standard children, the particles cannot enter from below),
// "ClothPrim" (the prim whose cloth block the geom uses). Content that asks for more than the
// limits below is refused with a message: the value is not taken; so are elasticity, damping,
// gravity scale and wind that are not finite or beyond kMaxGravityScale and kMaxWind.
// A step that would leave a position that is not finite or beyond ZClothData::kMaxCoordinate
// is not kept: the row stays as it was before the call, and the cloth sleeps (it is drawn
// where it hangs and simulates no more), which the log says once.
// Messages: "ChangeWindSpeed" (ZVec3 payload), "ChangeElasticity" (float payload).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZGeomDeformer.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/varev/cloth/ZClothData.h"
#include "engine/varev/cloth/ZClothStep.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;
class ZGROUP;

// A collider box in the cloth's frame: rotation rows (forward, up, right), centre, half size.
struct ZClothBox {
  ZMat3 rotation;
  ZVec3 position;
  ZVec3 halfSize;
};

class ZCloth : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDeformer {
  VQ_GEOM_CLASS(ZCloth)

 public:
  // Saved games (channel 1) keep the settings messages change and the motion state.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  static constexpr float kStep = 0.02f;
  static constexpr float kMaxBacklog = 0.1f;
  static constexpr float kSettleStep = 1.0f / 60.0f;
  static constexpr int kSettleSteps = 20;
  static constexpr float kCapsuleRadius = 30.0f;
  static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
  // Limits on what content may ask for.
  static constexpr std::uint32_t kMaxIterations = 64;
  static constexpr std::size_t kMaxPinGeoms = 64;
  static constexpr std::size_t kMaxColliders = 64;
  static constexpr float kMaxGravityScale = 100000.0f;  // 40 units a step at most
  static constexpr float kMaxWind = 1000.0f;            // an axis
  enum CollisionMode : std::uint32_t { kCollideNone = 0, kCollidePlayer = 1, kCollideWorld = 2 };
  enum WindMode : std::uint32_t { kWindNone = 0, kWindGusts = 1, kWindNoise = 2, kWindMotion = 3 };

  ~ZCloth() override;

  // Iterations and rows become 1 when 0.
  void PostLoad();
  // Bounds from the prim; the half size becomes a cube of the largest side, radius its length + 1.
  void UpdateBounds() override;
  bool HasCustomDraw() const override { return true; }
  // PostLoad defaults, then the full InitCloth.
  void OnInitStage0() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // The prim's cloth block (none for prim 0); false, with a log line, when the prim has no
  // block or the block does not fit (the cloth then has no particles).
  bool SetClothPrim(std::uint32_t prim);
  // The same for a block in hand.
  bool SetClothData(std::uint8_t* block, std::uint32_t size);
  // Resolved in order; a reference that names nothing leaves an empty entry.
  void SetPinGeoms(const std::vector<ZGEOMREF>& refs);
  // A group gives its direct standard-object children, a standard object itself.
  void SetColliders(const std::vector<ZGEOMREF>& refs);
  virtual void InitCloth(bool full);
  // Bend constraints and the like of derived classes, on the row's working positions; nothing
  // here.
  virtual void SolveExtraConstraints(ZClothParticles& row) { (void)row; }

  // IGeomDeformer.
  void Simulate(const ZMat3& rotation, const ZVec3& position) override;
  void UpdateRenderMeshes(ZPrimAccessMesh* const* meshes, int count) override;

  // The bound row is given back (its owner lost it to the block's clean-up).
  void LoseRow() { m_nBoundRow = kNoRow; }
  std::uint32_t GetBoundRow() const { return m_nBoundRow; }
  const ZClothData& Data() const { return m_Data; }
  // The bound row's current positions (empty without a row).
  std::vector<ZVec3> GetPositions() const;
  std::uint32_t GetColliderCount() const { return std::uint32_t(m_Colliders.size()); }
  bool IsTie() const;

  // Fields.
  std::uint32_t m_nIterations = 0;
  std::uint32_t m_nRows = 0;
  std::uint32_t m_CollisionMode = kCollideNone;
  std::uint32_t m_WindMode = kWindNone;
  ZVec3 m_vWind{0, 0, 0};
  float m_fStiffness = 0.0f;  // the scene's elasticity until InitCloth
  float m_fGravityScale = 1.0f;
  float m_fDamping = 0.0f;
  std::vector<ZGEOMREF> m_PinGeoms;  // 0 = an entry that named nothing
  ZGEOMREF m_Player = 0;
  ZGEOMREF m_PlayerGroup = 0;
  std::uint32_t m_PrimWord = 0;
  std::vector<ZGEOMREF> m_Colliders;
  std::vector<ZClothBox> m_Boxes;
  ZVec3 m_vLastAnchor{0, 0, 0};  // world; meaningful once m_bAnchorSet
  bool m_bAnchorSet = false;     // a cloth at the world origin still notices a jump
  float m_fAccumulator = 0.0f;
  bool m_bPushed = false;  // a capsule has pushed a particle (logged once)
  bool m_bAsleep = false;  // a step went out of range: the cloth simulates no more
  bool IsAsleep() const { return m_bAsleep; }

 protected:
  // One step of the bound row (positions in m_Pos/m_Old).
  void Step(const ZMat3& rotation, const ZVec3& position, const ZVec3& gravity, float now);
  void Settle(const ZVec3& gravity);
  void Integrate(const ZVec3& direction, const ZVec3* offset, float dt);
  void ApplyWind(float dt);
  void SolveConstraints();
  void CollideWithGeom(ZGEOM* geom, float radius, const ZMat3& rotation, const ZVec3& position);
  // True when a particle was pushed out.
  bool CollideCapsule(const ZVec3& bottom, const ZVec3& top, float radius);
  void CollideBoxes(const ZMat3& rotation, const ZVec3& position);
  void CopyDuplicates();
  // Takes the block's masses, weights and rest positions (shared with other cloths).
  void LoadShared();
  bool BindRow(const ZVec3& gravity, float now, float previousFrame);
  // Whether the working positions are all within range; if not, the cloth goes to sleep.
  bool KeepsInRange();
  bool IsRowFree(std::uint32_t row) const;

  ZClothData m_Data;
  std::uint32_t m_nBoundRow = kNoRow;
  // Working copies of the bound row and of the block's shared arrays for one Simulate call.
  ZClothParticles m_Row;
  ZMat3 m_mWorldRotation{};  // of the current call: wind and pins are turned by it
  ZVec3 m_vWorldPosition{0, 0, 0};
};

// The scene's seconds (game time / 1024) and the frame's length; what Simulate reads.
float ClothSceneSeconds();
float ClothFrameSeconds();

// Keeps the classes' registration linked into programs that use them.
void LinkCloth();

}  // namespace vq
