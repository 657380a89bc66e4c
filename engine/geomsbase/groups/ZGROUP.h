// ZGROUP, the scene's container geom. Every geom of a scene hangs below the root group; a group
// owns the order of its children (child groups first, then the others, each run in the order
// they were added), keeps the union of their boxes, passes initialisation, event resets and
// messages on to them, answers path look-ups ("Group\Sub\Name", components compared without
// regard to case, '*' wildcards in the last one), keeps the references of its ZBOUND children
// for hit tests and a range list of its light children, and saves and restores its membership
// under "REFs".
//
// The child list is doubly linked through the children's records (1-based record numbers);
// membership changes only through AddChild and RemoveChild. A group never takes one of its
// ancestors (or itself) as a child: the tree stays a tree.
//
// Group flags (m_lGroupFlags): 0x2 and 0x800 hide a child group from FindByPath; 0x200 says
// the offset pair is not zero; 0x8000 marks a subtree holding dynamic records and 0x10000 one
// holding lights (set upwards, never cleared); 0x1000000 and 0x2000000 are set at construction;
// 0x4000000 comes from the scene data; 0x40000000 says the origin sits at the box centre.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"

namespace vq {

class REFTAB;

// A run of consecutive records (first to last in the record array) from a group's light list.
struct ZRecordRange {
  ZBaseGeom* first;
  ZBaseGeom* last;
};

// A child with a geom as a message to the group finds it: the geom and its reference.
struct ZGroupReceiver {
  ZGEOM* geom;
  ZGEOMREF ref;
};

enum ZGroupFlags : std::uint32_t {
  kGroupHiddenFromPath2 = 0x2u,
  kGroupHasOffset = 0x200u,
  kGroupHiddenFromPath800 = 0x800u,
  kGroupHasDynamic = 0x8000u,
  kGroupHasLights = 0x10000u,
  kGroupLightReach = 0x1000000u,
  kGroupFlag2000000 = 0x2000000u,
  kGroupMarked = 0x4000000u,
  kGroupCentredOrigin = 0x40000000u,
};

class ZGROUP : public ZGEOM {
  VQ_GEOM_CLASS(ZGROUP)

 public:
  ZGROUP();
  // Deletes the children's records (their geoms and subtrees with them), then the bound table.
  ~ZGROUP() override;

  // "REFs" (count and the children's references), the geom's own fields, then each child as
  // an object under its name. Loading removes children the save does not list and takes in
  // listed records that hang elsewhere; references that do not resolve are skipped.
  void Exchange(ISerializerStream* stream, bool writing) override;
  // Its own stages, then the children's (last to first), skipping any deleted meanwhile.
  bool RunInitStages() override;
  // Its box and the child box from the children that count.
  void UpdateBounds() override;
  void ResetEvents() override;
  int GetRenderNodeType() const override { return 3; }
  // Depth-first through the subtree from the group's record; null when back at the group.
  void NextDescendant(ZBaseGeom*& record) const override;
  void SetControlBit4(bool on) override;
  void SetEventListBit1(bool on) override;
  // Its own HandleMessage, then every child's ReceiveMessage: the whole subtree hears it. The
  // children are taken before the group's own handling and each is reached while its
  // reference still resolves; a walk that comes back to the group (through a list in its
  // subtree) stops there (ZMessageWalk).
  bool ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) override;
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  float DistanceTo(const ZVec3& point) override;
  // With `argument` non-zero (deep), every child with a geom is cloned below the clone.
  ZGEOM* Clone(ZGROUP* group, const char* name, std::uint32_t argument) override;
  ZGEOM* CloneFrom(ZGROUP* group, ZGEOM* source, const char* name, std::uint32_t argument) override;
  ZGEOM* CloneFromAt(ZGROUP* group, ZGEOM* source, const ZMat3* matrix, const ZVec3* position,
                     const char* name, std::uint32_t argument) override;
  // The offset pair, the flags (keeping its own 0x800) and the events.
  void CopyFrom(ZGEOM* other) override;

  virtual bool GroupQuery118() const { return true; }
  virtual bool GroupQuery119() const { return false; }
  // Whether a box (rotation, centre, half size in the group's frame) overlaps the child box
  // and, when the group has bound children, the prim of one of them (their PrimQuery3).
  virtual bool IntersectsOrientedBox(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize);
  ZGEOM* FindChildFlagged800(const char* path) { return FindChild(path, kGroupHiddenFromPath800); }
  ZGEOM* FindChildFlagged2(const char* path) { return FindChild(path, kGroupHiddenFromPath2); }
  // A geom by path below the group; with `start`, the next sibling after it matching the
  // path's last component. Null (and a log line for a malformed path) when none.
  virtual ZGEOM* FindByPath(const char* path, ZBaseGeom* start = nullptr);
  // Records from the group up to the root, both ends counted.
  virtual int GetDepth() const;
  virtual float GetScale() const { return m_fScale; }
  virtual void AddBound(ZGEOMREF ref);
  virtual void RemoveBound(ZGEOMREF ref);
  virtual bool GroupQuery128(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
  // The geom's counterpart in the tree of `group` (cloned there when missing).
  virtual ZGEOM* FindCounterpart(ZGEOM* geom, ZGROUP*& group);
  virtual void SetOffset(float offset1, float offset2);
  // Bounds of the group tree refreshed from the bottom up, leaves as they are.
  virtual void ForEachChildGroup131();
  virtual void RecomputeBounds() { UpdateBounds(); }
  virtual void MarkDynamicSubtree();
  bool AddChildThunk(ZBaseGeom* record, int flag) { return AddChild(record, flag); }
  // Takes the record as a child (from its old parent). False, with a log line and nothing
  // changed, when the record is this group's own or one of its ancestors'.
  virtual bool AddChild(ZBaseGeom* record, int flag);
  // With `keepIndexed` the tree groups' indexes are left as they are.
  virtual void RemoveChild(ZBaseGeom* record, bool keepIndexed);
  virtual void FirstDescendant(ZBaseGeom*& record) const;
  virtual void NextSkippingChildren(ZBaseGeom*& record) const;
  virtual void ChangeGroupFlags(std::uint32_t set, std::uint32_t clear) {
    m_lGroupFlags = set | (m_lGroupFlags & ~clear);
  }
  virtual std::uint32_t GetGroupFlags() const { return m_lGroupFlags; }
  // Moves the group's origin between its position and its box centre; children keep their
  // place in the world.
  virtual void SetCentredOrigin(bool on);
  virtual void EnableSubtree();
  // Appends the ranges of the group's light children to [out, end) as far as they fit;
  // returns the new end of what was written.
  virtual ZRecordRange* CollectLightRefs(ZRecordRange* out, ZRecordRange* end) const;
  // Refreshes the bounds of the whole subtree, children first.
  virtual void UpdateChildGroupBounds();
  // The union of the children's boxes in the group's frame (visibleOnly: neither hidden nor
  // disabled); the group's own box when no child counts.
  virtual void GetChildrenBox(ZVec3& center, ZVec3& halfSize, bool visibleOnly);
  // A child group whose flags share a bit with `mask`, by name, or below it by path.
  virtual ZGEOM* FindChild(const char* path, std::uint32_t mask);

  // A new child of the class; null when the class is unknown or memory runs out.
  ZGEOM* CreateChildGeom(const char* name, std::int32_t classConstant, int flag);
  ZGEOM* CreateChildGeomFrom(const char* name, ZGEOM* source, std::int32_t classConstant, int flag);
  // CreateChildGeom, then the new geom's init stages; null when either fails.
  ZGEOM* CreateChildAndInit(const char* name, std::int32_t classConstant, int flag);
  void MarkLightSubtree();
  static bool IsGroupRecord(const ZBaseGeom* record);
  static bool IsNonGroupRecord(const ZBaseGeom* record) { return record && !IsGroupRecord(record); }

  ZBaseGeom* GetFirstChild() const { return m_pFirstChild; }
  ZBaseGeom* GetLastChild() const { return m_pLastChild; }
  std::int32_t GetChildCount() const { return m_lNrChildren; }
  int GetBoundCount() const;
  ZRangeList GetLightList() const { return m_LightList; }
  // Flag 0x1000000: light reaching a record passes on up through this group.
  bool GetLightReach() const { return (m_lGroupFlags & kGroupLightReach) != 0; }
  void SetLightReach(bool on) { SetGroupFlag(kGroupLightReach, on); }
  // Flag 0x2000000, kept for the classes that read it.
  bool GetGroupFlag2000000() const { return (m_lGroupFlags & kGroupFlag2000000) != 0; }
  void SetGroupFlag2000000(bool on) { SetGroupFlag(kGroupFlag2000000, on); }

  ZVec3 m_vChildBoxSize{};
  ZVec3 m_vChildBoxCenter{};
  std::uint32_t m_lGroupFlags = kGroupLightReach | kGroupFlag2000000;
  float m_fOffset1 = 0.0f;
  float m_fOffset2 = 0.0f;
  REFTAB* m_pBoundRefs = nullptr;  // ZGEOMREFs of the ZBOUND children; null while none
  ZRangeList m_LightList = nullptr;
  ZBaseGeom* m_pFirstChild = nullptr;
  ZBaseGeom* m_pLastChild = nullptr;
  float m_fScale = 1.0f;
  std::int32_t m_lNrChildren = 0;

 private:
  ZGEOM* FindInChildren(const char* name, ZBaseGeom* after);
  // The children with a geom, in list order: the kept list when the scene has not changed
  // since it was taken (ZSceneChanges), else taken afresh. The caller owns it meanwhile and
  // hands it back with KeepReceivers while the scene is still as it was at `taken`.
  std::vector<ZGroupReceiver> TakeReceivers(std::uint64_t now);
  void KeepReceivers(std::vector<ZGroupReceiver>&& receivers, std::uint64_t taken);
  void ReportWalkCycle();

  std::vector<ZGroupReceiver> m_Receivers;  // valid while ZSceneChanges::Now() is m_nReceiversAt
  std::uint64_t m_nReceiversAt = 0;         // 0: none kept
  std::uint32_t m_nWalk = 0;                // the message walk passing through the children; 0 none
  bool m_bWalkCycleReported = false;
  void SetGroupFlag(std::uint32_t flag, bool on) {
    m_lGroupFlags = on ? (m_lGroupFlags | flag) : (m_lGroupFlags & ~flag);
  }
};

}  // namespace vq
