// ZGEOM, the base class of every scene object. A geom is a thin object on top of its record
// (ZBaseGeom) in the scene's geom buffer: the record holds transform, bounds, flags, links and
// name; the geom adds the virtual interface, its class, the attached events, a 16-bit control
// word and the init-stage counter.
//
// Geoms are made only through their registered classes (ZGeomBuffer::CreateGeom, which puts
// the name and record aside for the constructor), live in the geom buffer's element memory,
// and are destroyed only through DeleteGeom, which also frees the record. A class derived from
// ZGEOM declares itself with VQ_GEOM_CLASS(Name) and has an entry in the class registry whose
// create function is CreateGeomOfClass<Name>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/geomsbase/ZGeomClassRegistry.h"
#include "engine/geomsbase/ZGeomEventList.h"
#include "engine/geomsbase/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"

namespace vq {

class ZBaseGeom;
class ZEventBase;

// A geom's event bookkeeping, allocated when first needed.
struct ZGeomEventHeader {
  static constexpr std::uint16_t kRenderNotify = 0x0001;
  static constexpr std::uint16_t kEventListBit1 = 0x0002;
  std::uint16_t m_Flags = 0;
  ZGeomEventList m_List;
  const std::uint8_t* m_pExtraInitData = nullptr;  // a chunk inside the scene data block, or null
};

class ZGEOM : public RTP::cBase {
 public:
  // Takes the name and record that ZGeomBuffer::CreateGeom put aside; the record points back.
  ZGEOM();
  // Deletes the attached events and the event header; the record loses its geom.
  ~ZGEOM() override;
  ZGEOM(const ZGEOM&) = delete;
  ZGEOM& operator=(const ZGEOM&) = delete;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The class: its computed id, id and mask, and its registry entry.
  virtual std::uint32_t GetClassIdBits() const { return GetClassInfo()->id; }
  virtual void GetClassIdMask(std::uint32_t& id, std::uint32_t& mask) const;
  virtual const ZGeomClassEntry* GetClassInfo() const { return &StaticClassEntry(); }
  static ZGeomClassEntry& StaticClassEntry();
  std::int32_t GetClassConstant() const { return GetClassInfo()->classConstant; }
  bool IsKindOf(const ZGeomClassEntry* cls) const { return GetClassInfo()->IsKindOf(cls); }
  template <class T>
  bool IsKindOf() const {
    return IsKindOf(&T::StaticClassEntry());
  }

  // Events: the header (created on first use), attaching and detaching handles.
  virtual ZGeomEventHeader* GetEventList();
  // Deletes the attached events, then frees the header.
  virtual void FreeEventList();
  // The event becomes this geom's: owner set, handle added once, update lists synced. False
  // when the geom's list cannot take another handle (node pool full); the event is untouched.
  virtual bool AttachEvent(ZEventBase* event);
  // Takes the event's handle out of the list without touching the event.
  virtual void DetachEvent(ZEventBase* event);
  // Deletes every attached event (a handle that no longer resolves is dropped).
  virtual void RemoveAllEvents();
  bool HasEvents() const { return m_pEventList && m_pEventList->m_List.IsNotEmpty(); }

  ZBaseGeom* GetBaseGeom() const { return m_pBaseGeom; }

  // Element memory for a geom of the class (zero-filled), or null when the geom buffer's
  // element memory is full.
  static void* AllocGeomMemory(const ZGeomClassEntry& cls);
  // Null-safe: runs the destructor, returns the element memory and frees the record.
  static void DeleteGeom(ZGEOM* geom);
  // Geoms never go through a plain delete.
  static void operator delete(void*);

  ZBaseGeom* m_pBaseGeom;
  ZGeomEventHeader* m_pEventList = nullptr;
  std::uint16_t m_GeomControl = 0;
  std::uint8_t m_nInitStage = 0;  // the next init stage to run (0 to 5)
};

// The create function of a geom class.
template <class T>
ZGEOM* CreateGeomOfClass() {
  void* memory = ZGEOM::AllocGeomMemory(T::StaticClassEntry());
  return memory ? ::new (memory) T() : nullptr;
}

// The ZGEOMREF of a geom (0 for null) and the geom of a reference (null for 0 or a stale
// one), through the scene's geom buffer.
ZGEOMREF GetRefFromGeom(const ZGEOM* geom);
ZGEOM* GetGeomFromRef(ZGEOMREF ref);

}  // namespace vq

// In the class body of every class derived from ZGEOM.
#define VQ_GEOM_CLASS(Class)                                                                 \
 public:                                                                                     \
  static ::vq::ZGeomClassEntry& StaticClassEntry();                                          \
  const ::vq::ZGeomClassEntry* GetClassInfo() const override { return &StaticClassEntry(); } \
                                                                                             \
 private:
