// What the scene graph asks of the subsystems above it: the renderer (prim bounds and boxes,
// prim copies, a record going away, a prim to register again), the scene's geom control (a
// record moved), the rooms and spatial indexes of tree groups (a record entering or leaving
// one of its memberships, a room that mutes sounds) and the light-list manager (list ids). Those subsystems install one object with SetSceneHooks;
// without one every call is a no-op and every question gets its "nothing there" answer, so the
// scene graph runs without renderer, collision world or rooms.
#pragma once

#include <cstdint>

namespace vq {

class ZBaseGeom;
struct ZMatPos;
struct ZVec3;
struct ZMat3;

// The five memberships of a record (what ZBaseGeom::ChangeFlags keeps in step with its flags).
enum ZGeomMembership : int {
  kMemberStaticDrawLists = 0,  // the rooms' static draw lists
  kMemberDynamicDrawLists = 1,
  kMemberSpatialIndex = 2,  // the owning tree group's spatial index
  kMemberRoomsByAncestry = 3,
  kMemberRoomsByBounds = 4,
  kMemberCount = 5,
};

class ZSceneHooks {
 public:
  virtual ~ZSceneHooks() = default;

  // Bounds of a render prim in its own space; false when there is no prim or no renderer. By
  // default the installed render module's prim control answers (ZPrimControlBase::GetPrimBounds).
  virtual bool GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize);
  // Whether the record's render prim touches the world sphere; false without a renderer.
  virtual bool PrimTouchesSphere(ZBaseGeom* /*record*/, const ZVec3& /*center*/, float /*radius*/) { return false; }
  // The box of the record's render prim carried into a frame (rotation and position of the
  // prim's space in that frame); false when there is no prim or no renderer.
  virtual bool GetPrimBoxInFrame(ZBaseGeom* /*record*/, const ZMat3& /*rotation*/, const ZVec3& /*position*/,
                                 ZVec3& /*center*/, ZVec3& /*halfSize*/) {
    return false;
  }
  // The record is being deleted; the renderer drops its entry.
  virtual void OnRecordDeleted(ZBaseGeom* /*record*/) {}
  // The record's prim is set again (after an excluded change) so the renderer re-registers it.
  virtual void OnRenderPrimSet(ZBaseGeom* /*record*/) {}
  // The record's transform changed; true while the geom control tracks moved records.
  virtual bool OnRecordMoved(ZBaseGeom* /*record*/) { return false; }
  // The record leaves (before its flags change) or enters (after) one membership.
  virtual void OnMembershipChanged(ZBaseGeom* /*record*/, ZGeomMembership /*which*/, bool /*entering*/) {}
  // Light-list ids, from the installed light-list manager (ZLightListLink); none without one.
  virtual bool HasLightListManager() const;
  virtual std::uint32_t AllocLightListId(ZBaseGeom* record);
  virtual void FreeLightListId(ZBaseGeom* record, std::uint32_t id);
  // How many list ids the manager's table has slots for; a higher id is saved as -1.
  virtual std::uint32_t GetLightListIdCapacity() const;

  // The box of a render prim under a transform; false when there is no prim or no renderer.
  virtual bool GetPrimBox(std::uint32_t /*prim*/, const ZMatPos& /*transform*/, ZVec3& /*center*/,
                          ZVec3& /*halfSize*/) {
    return false;
  }
  // True when the prim already belongs to one record (it is not one of the shared static prims).
  virtual bool IsPrimUnique(std::uint32_t /*prim*/) { return false; }
  // A copy of the prim for one record to own; 0 when none can be made.
  virtual std::uint32_t CopyPrim(std::uint32_t /*prim*/) { return 0; }
  // True when the room the record stands in mutes one-shot sounds.
  virtual bool IsSoundMutedAt(const ZBaseGeom* /*record*/) { return false; }
};

// Hooks that stand in front of others (those found when they were installed): every call goes
// on to the next hooks, or to the do-nothing hooks without any; a subclass overrides what it
// watches and calls the relay's own version to pass the call on.
class ZSceneHooksRelay : public ZSceneHooks {
 public:
  void SetNextHooks(ZSceneHooks* next) { m_pNextHooks = next; }
  ZSceneHooks* GetNextHooks() const { return m_pNextHooks; }

  bool GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) override;
  bool PrimTouchesSphere(ZBaseGeom* record, const ZVec3& center, float radius) override;
  bool GetPrimBoxInFrame(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position, ZVec3& center,
                         ZVec3& halfSize) override;
  void OnRecordDeleted(ZBaseGeom* record) override;
  void OnRenderPrimSet(ZBaseGeom* record) override;
  bool OnRecordMoved(ZBaseGeom* record) override;
  void OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) override;
  bool HasLightListManager() const override;
  std::uint32_t AllocLightListId(ZBaseGeom* record) override;
  void FreeLightListId(ZBaseGeom* record, std::uint32_t id) override;
  std::uint32_t GetLightListIdCapacity() const override;
  bool GetPrimBox(std::uint32_t prim, const ZMatPos& transform, ZVec3& center, ZVec3& halfSize) override;
  bool IsPrimUnique(std::uint32_t prim) override;
  std::uint32_t CopyPrim(std::uint32_t prim) override;
  bool IsSoundMutedAt(const ZBaseGeom* record) override;

 protected:
  ZSceneHooks& NextHooks() const;

 private:
  ZSceneHooks* m_pNextHooks = nullptr;  // null: the do-nothing hooks
};

// Installs (null removes) the hooks; returns the previous ones.
ZSceneHooks* SetSceneHooks(ZSceneHooks* hooks);
// The installed hooks, or a shared object whose every call does nothing.
ZSceneHooks& GetSceneHooks();

}  // namespace vq
