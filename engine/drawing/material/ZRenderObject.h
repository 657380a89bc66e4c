// ZRenderObject: one prim drawn with one material instance. ZRenderObjectInstance: one use
// of a render object by the scene (a render entry), which sorts by the material's rank.
//
// The render object counts its live instances. It is owned by the render code; with the
// release flag set it deletes itself when its last instance goes, without it it stays.
#pragma once

#include <cstdint>

namespace vq {

class ZMaterialDrawContext;
class ZRenderEntry;
class ZRenderMaterialInstance;
class ZRenderObjectInstance;

class ZRenderObject {
 public:
  static constexpr std::uint16_t kReleaseWhenUnreferenced = 0x2;

  ZRenderObject(ZRenderMaterialInstance* material, std::uint32_t prim)
      : m_pMaterial(material), m_lPrim(prim) {}
  virtual ~ZRenderObject() = default;
  ZRenderObject(const ZRenderObject&) = delete;
  ZRenderObject& operator=(const ZRenderObject&) = delete;

  virtual ZRenderObjectInstance* CreateInstance(std::uint32_t owner) = 0;
  virtual void Hook() {}

  ZRenderMaterialInstance* GetMaterial() const { return m_pMaterial; }
  std::uint32_t GetPrim() const { return m_lPrim; }
  std::uint16_t GetRefCount() const { return m_nRefs; }
  std::uint16_t GetFlags() const { return m_nFlags; }
  void SetFlags(std::uint16_t flags) { m_nFlags = flags; }

 private:
  friend class ZRenderObjectInstance;
  ZRenderMaterialInstance* m_pMaterial;
  std::uint32_t m_lPrim;      // a prim reference
  std::uint16_t m_nRefs = 0;  // live instances
  std::uint16_t m_nFlags = 0;
};

class ZRenderObjectInstance {
 public:
  static constexpr std::uint32_t kCreated = 0x1;

  // Counts itself on `object` and copies the material's rank.
  ZRenderObjectInstance(ZRenderObject& object, std::uint32_t owner);
  // Uncounts itself; the last one deletes an object marked for release.
  virtual ~ZRenderObjectInstance();
  ZRenderObjectInstance(const ZRenderObjectInstance&) = delete;
  ZRenderObjectInstance& operator=(const ZRenderObjectInstance&) = delete;

  virtual void Draw(ZMaterialDrawContext& context) = 0;
  // Recomputes vertex colours from lights; nothing to do here.
  virtual bool UpdateColours(const void* lights, int count) {
    (void)lights, (void)count;
    return false;
  }

  ZRenderObject* GetObject() const { return m_pObject; }
  std::uint32_t GetOwner() const { return m_lOwner; }
  ZRenderEntry* GetEntry() const { return m_pEntry; }
  void SetEntry(ZRenderEntry* entry) { m_pEntry = entry; }
  // The sort key: the material's rank, its upper 16 bits replaceable by a sort group.
  std::uint32_t GetRank() const { return m_lRank; }
  // The instance's number in the order instances were made (counting on from 0 and wrapping
  // after 2^32): draw items of one sort key are drawn in this order. Their addresses would
  // order them by where the heap put them, which differs from run to run, and with it which
  // of two overlapping blended items (a character's shadow pieces) lands on top.
  std::uint32_t GetSerial() const { return m_lSerial; }
  void SetSortGroup(std::uint16_t group) { m_lRank = (m_lRank & 0xFFFFu) | (std::uint32_t(group) << 16); }
  std::uint32_t GetFlags() const { return m_lFlags; }
  // Asks the instance to recompute what depends on its entry (transform, lighting).
  void MarkChanged() { m_lFlags |= kCreated; }
  void ClearChanged() { m_lFlags &= ~kCreated; }

 private:
  ZRenderObject* m_pObject;
  std::uint32_t m_lOwner;
  std::uint32_t m_lSerial;
  ZRenderEntry* m_pEntry = nullptr;  // set by the render entry code
  std::uint32_t m_lRank;
  std::uint32_t m_lFlags = kCreated;
};

}  // namespace vq
