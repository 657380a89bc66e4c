// ZGEOM, the base class of every scene object. A geom is a thin object on top of its record
// (ZBaseGeom) in the scene's geom buffer: the record holds transform, bounds, flags, links and
// name; the geom adds the virtual interface, its class, the attached events, a 16-bit control
// word and the init-stage counter.
//
// Geoms are made only through their registered classes (ZGeomBuffer::CreateGeom, which puts
// the name and record aside for the constructor), live in the geom buffer's element memory,
// and are destroyed only through DeleteGeom (or the record's Delete), which unlinks the geom
// from its parent group, deletes its events (a group: its whole subtree) and frees the record,
// so every handle to it goes stale. A deletion asked for again while it runs (by a callback
// of the object being deleted) does nothing. A class derived from ZGEOM declares itself with
// VQ_GEOM_CLASS(Name) and has an entry in the class registry whose create function is
// CreateGeomOfClass<Name>.
//
// Control word: bit 0 is a summary bit (clearing it is refused while any of bits 1 to 3 is
// set; setting bit 2 or 3 sets it too); bit 4 is read by the renderer (a group passes it to
// its children); bit 5 is set by the standard-object classes; the other bits travel with the
// word when it is saved.
//
// Init stages: the scene raises a stage count to 1, 2, 4 and 5 while it loads; every geom runs
// the stages it has not run yet (OnInitStage0, OnInitStage1, nothing for 2, OnInitStage3,
// OnInitStage4). A geom that cannot init asks to leave (LeaveAfterInitStage): the classes of
// its chain return without touching it further, and the stage's caller deletes it once the
// stage has returned, so nothing runs on a freed object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/events/ZGeomEventList.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
struct ZRoutClassEntry;
class ZDrawBufferSimple;
class ZEventBase;
class ZGROUP;
struct ZCameraView;
struct ZLineTest;
struct ZMatPos;

// A geom's event bookkeeping, allocated when first needed.
struct ZGeomEventHeader {
  static constexpr std::uint16_t kRenderNotify = 0x0001;
  static constexpr std::uint16_t kEventListBit1 = 0x0002;
  std::uint16_t m_Flags = 0;
  ZGeomEventList m_List;
  const std::uint8_t* m_pExtraInitData = nullptr;  // a chunk inside the scene data block, or null
};

// Geom update request bits EnableGeomUpdate and DisableGeomUpdate accept.
constexpr std::uint32_t kGeomUpdateEnableMask = 0x1118u;
constexpr std::uint32_t kGeomUpdateDisableMask = 0x1018u;

class ZGEOM : public RTP::cBase {
 public:
  // Takes the name and record that ZGeomBuffer::CreateGeom put aside; the record points back.
  ZGEOM();
  // A dynamic record leaves its memberships; the events and the event header go; the record
  // is freed unless its own deletion is what destroys the geom.
  ~ZGEOM() override;
  ZGEOM(const ZGEOM&) = delete;
  ZGEOM& operator=(const ZGEOM&) = delete;

  // --- Saving: scene files carry the properties only; channel 1 (saved games) adds the
  // record's fields, "Control", "DynamicParentNr", "ExtraInitData", "Events" and the events.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Runs the pending init stages, then exchanges "GeomControl".
  void Exchange(ISerializerStream* stream, bool writing) override;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // --- Class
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

  // --- Life and bounds
  // Runs the init stages below the scene's stage count; false when a stage deleted the geom or
  // asked it to leave (it is deleted then; either way it must not be touched afterwards).
  virtual bool RunInitStages();
  // The geom's own box; every concrete class supplies it.
  virtual void UpdateBounds() = 0;
  virtual void ResetEvents();
  virtual void Hook19() {}
  virtual void Hook20() {}
  // The record's disabled flag changed: enabled brings every event to the scene's event
  // stage; both re-sync the events' update lists.
  virtual void OnEnabledChanged(bool enabled);
  virtual void Disable();
  virtual void Enable();
  virtual int GetRenderNodeType() const { return -1; }
  virtual int GetCallbackId(std::uint32_t, std::uint32_t) const { return -1; }
  // A function the class offers other subsystems' callbacks (an animation's frame callbacks),
  // by a small id unique along its class chain; null for an id the class does not know. The
  // caller casts it back to its own callback signature; callers keep and save the id.
  virtual void* GetCallbackById(int) const { return nullptr; }
  virtual void SetRenderNotify(bool on);

  // --- Events (attached by routine class, in attach order, each once)
  // The header, created on first use.
  virtual ZGeomEventHeader* GetEventList();
  // Deletes the attached events, then frees the header.
  virtual void FreeEventList();
  // Replaces the events with copies of the other geom's; shares its extra init data.
  virtual void CopyEventsFrom(ZGEOM* other);
  // The child chunk of the extra init data with that four-character tag, or null.
  virtual const std::uint8_t* FindExtraInitData(std::uint32_t tag) const;
  // A plain geom has no descendants: stores null.
  virtual void NextDescendant(ZBaseGeom*& record) const { record = nullptr; }
  virtual bool IsExcludedFromBounds() const { return false; }
  virtual void NotifyEvents(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  // --- Transform (through the record; see ZBaseGeom)
  virtual bool SetMatrix(const ZMat3& matrix);
  virtual void SetPosition(const ZVec3& position);
  virtual void SetMatrixAndPosition(const ZMat3& matrix, const ZVec3& position);
  virtual void SetWorldPosition(const ZVec3& position);
  virtual void SetWorldTransform(const ZMat3& matrix, const ZVec3& position);

  // --- Control word and visibility
  virtual void SetControlBit0(bool on);
  virtual void SetControlBit3(bool on);
  virtual void SetHidden(bool on);
  virtual void Hook43() {}
  virtual void SetHiddenRecursive(bool on);
  virtual void SetControlBit4(bool on);
  virtual void SetControlBit2(bool on);
  virtual void SetEventListBit1(bool on);
  virtual bool GetControlBit5() const { return (m_GeomControl & 0x20) != 0; }

  // --- Render queries (answered by the drawing subsystems' classes)
  virtual bool Hook49() { return false; }
  virtual bool HasCustomDraw() const { return false; }
  virtual void UpdateParticles() {}
  virtual bool NeedsRenderFlag2() const { return false; }
  virtual int GetRenderByte() const { return 0; }
  virtual int GetDrawPriority() const { return 7; }
  virtual void Hook50(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                      std::uint32_t) {}
  // Called each frame on a geom attached to a character's bone with its new world transform.
  virtual void BoneParticleHook(const ZMat3& /*rotation*/, const ZVec3& /*position*/, ZBaseGeom* /*character*/,
                                std::int32_t /*boneChannel*/) {}
  virtual void UpdateAttachedShape(const ZMatPos& /*transform*/, ZBaseGeom* /*character*/, std::uint32_t) {}
  // Hands the geom's dynamic prims to the draw buffer; false when there are none.
  virtual bool AddDynamicPrims(ZDrawBufferSimple* /*draw*/, ZGEOM* /*geom*/, std::int32_t /*key*/) {
    return false;
  }
  // The drawing of a geom whose HasCustomDraw is true; false when it drew nothing.
  virtual bool CustomDraw(ZDrawBufferSimple* /*draw*/, const ZCameraView* /*view*/) { return false; }
  // True vetoes drawing the geom's render item of that level mask.
  virtual bool RenderQuery58(std::uint32_t /*levelMask*/, std::uint32_t /*argument*/) { return false; }
  virtual bool RenderQuery59(std::uint32_t /*levelMask*/) { return false; }
  virtual bool Hook60() { return false; }

  // --- Events, messages and updates
  // Removes the events and copies every event of `other` in its list order.
  virtual void CopyEvents(ZGEOM* other);
  // The first event whose short class name matches the pattern (case-blind, '*' any run).
  virtual ZEventBase* GetEventByName(const char* pattern);
  virtual ZEventBase* GetEventByNameConst(const char* pattern) { return GetEventByName(pattern); }
  // An event of the routine class (full or short name), attached and brought to the scene's
  // event stage; null when no class has the name, the event cannot be made or it ends while
  // starting.
  virtual ZEventBase* AddEvent(const char* className);
  // An event of the class made and attached, not yet started; null when it cannot be made (event
  // memory or handles used up) or the geom's list cannot take it.
  ZEventBase* MakeAttachedEvent(const ZRoutClassEntry& entry);
  // The event becomes this geom's: owner set, handle added once, update lists synced. False
  // when the geom's list cannot take another handle (node pool full); the event is untouched.
  virtual bool AttachEvent(ZEventBase* event);
  // Starts per-frame (0x10), timed (0x8), while-paused (0x100) or scheduled (0x1000) updates
  // through the geom's one update event; other bits are ignored. Null when no event could be
  // made.
  virtual ZEventBase* EnableGeomUpdate(std::uint32_t flags);
  // Deletes the update event when it holds any of 0x8, 0x10, 0x1000 of `flags`.
  virtual void DisableGeomUpdate(std::uint32_t flags);
  virtual void SetGeomUpdateInterval(float seconds);
  // Dispatches to every started event that wants `kind` (every event for messages, 32); false
  // when an event deleted this geom, which must then not be touched. Geom classes change what
  // their events are sent, never how: final, so a message to a geom reaches its events without
  // a second indirect call.
  virtual bool SendToEvents(std::uint32_t kind, std::uint32_t data, std::uint32_t message, ZGEOM* sender) final;
  // OnMessage, then the events; false when the geom was deleted on the way.
  virtual bool HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender);
  // False when the reference does not resolve (nothing is sent).
  virtual bool SendMessageToRef(ZGEOMREF ref, std::uint32_t message, std::uint32_t data);
  virtual bool SendMessageTo(ZGEOM* target, std::uint32_t message, std::uint32_t data);
  // Through the target's ReceiveMessage, so a group passes it to its subtree.
  virtual bool DeliverMessageToRef(ZGEOMREF ref, std::uint32_t message, std::uint32_t data);
  virtual bool ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender);
  // Deletes every attached event (a handle that no longer resolves is dropped).
  virtual void RemoveAllEvents();
  virtual void RemoveEventByName(const char* pattern);
  virtual void RemoveEvent(ZEventBase* event);
  // Takes the event's handle out of the list without touching the event.
  virtual void DetachEvent(ZEventBase* event);
  virtual void SetInstanceNumber(std::int32_t) {}
  virtual void OnInitStage0() {}
  virtual void OnInitStage1() {}
  virtual void OnInitStage3() {}
  virtual void OnInitStage4() {}
  virtual void Hook86() {}
  // Called through the geom's update event.
  virtual void OnFrameUpdate() {}
  virtual void OnTimedUpdate() {}
  // The geom's own message handler.
  virtual int OnMessage(std::uint32_t /*message*/, std::uint32_t /*data*/) { return 0; }
  virtual void Hook90(std::uint32_t) {}

  // --- Queries
  // The geom's own segment test; true on a hit, which fills the record.
  virtual bool LineTest(ZLineTest& /*test*/, std::uint32_t /*flags*/) { return false; }
  // The part test of a jointed object, for the segment start..start + delta in the geom's own
  // space. False for a geom without parts of its own (its collision mesh stands for it); a
  // jointed object answers true, with `part` the part hit nearer than `fraction` (0 = none)
  // and `fraction` lowered to that hit.
  virtual bool TestSegmentParts(float& /*fraction*/, const ZVec3& /*start*/, const ZVec3& /*delta*/,
                                std::uint32_t& /*part*/) {
    return false;
  }
  virtual bool IntersectsSphere(const ZVec3& /*center*/, float /*radius*/) { return false; }
  // Whether a box (rotation, centre, half size in the geom's frame) touches the geom's prim.
  virtual bool PrimQuery3(const ZMat3& /*rotation*/, const ZVec3& /*center*/, const ZVec3& /*halfSize*/) {
    return false;
  }
  // |x| <= size.x and so on, from the record's origin; the boundary is inside.
  virtual bool IsInsideBox(const ZVec3& localPoint) const;
  virtual float DistanceTo(const ZVec3& /*point*/) { return 1e38f; }
  virtual void Hook96() {}
  virtual void OnEnterCutSequence() {}
  virtual void OnLeaveCutSequence() {}

  // --- Cloning
  // Copies the other geom's record when one class is a kind of the other; else false.
  virtual bool CopyBaseGeomFrom(ZGEOM* other);
  // A geom of this class under `group` (named like this one by default) with this geom's
  // record data; null without a group or when the copy fails (nothing left behind).
  virtual ZGEOM* Clone(ZGROUP* group, const char* name, std::uint32_t argument);
  // Clone, placed when both matrix and position are given, then initialised.
  virtual ZGEOM* CloneAt(ZGROUP* group, const ZMat3* matrix, const ZVec3* position, const char* name,
                         std::uint32_t argument);
  virtual ZGEOM* CloneFrom(ZGROUP* group, ZGEOM* source, const char* name, std::uint32_t argument);
  virtual ZGEOM* CloneFromAt(ZGROUP* group, ZGEOM* source, const ZMat3* matrix, const ZVec3* position,
                             const char* name, std::uint32_t argument);
  // The class's own data; ZGEOM copies the events.
  virtual void CopyFrom(ZGEOM* other) { CopyEventsFrom(other); }
  virtual void Hook105(std::uint32_t, std::uint32_t) {}
  virtual void Hook106(std::uint32_t) {}
  virtual bool Query107(std::uint32_t, std::uint32_t) { return false; }
  virtual bool Query108(std::uint32_t, std::uint32_t) { return false; }
  virtual bool Query109(std::uint32_t, std::uint32_t) { return false; }
  virtual std::int32_t Query110(std::uint32_t) { return -1; }
  virtual std::int32_t Query111(std::uint32_t) { return 0; }
  virtual std::int32_t Query112(std::uint32_t) { return 0; }
  // The link base (a geom reference) the geom rides on; kept by the classes that ride one.
  virtual bool HasLinkData() const { return false; }
  virtual void SetLinkData(ZGEOMREF /*linkBase*/) {}
  virtual ZGEOMREF GetLinkData() const { return 0; }
  virtual bool IsLinkBase() const { return false; }
  virtual void Hook117() {}

  // --- Non-virtual
  ZBaseGeom* GetBaseGeom() const { return m_pBaseGeom; }
  const char* GetName() const;
  bool HasEvents() const { return m_pEventList && m_pEventList->m_List.IsNotEmpty(); }
  void SyncEventLists();
  // Full path: the ancestors' names below the root joined by '\' (the root's too when
  // includeRoot is set), "<NONAME>" for a nameless one.
  void GetPathName(std::string& out, bool includeRoot) const;
  // The path cut to its last component, where a name holding '/' keeps it whole.
  void GetLeafPathName(std::string& out, bool includeRoot) const;
  void SetDynamic(bool on);
  void SetRoamingRooms(bool on);
  // Degrees; negative towards the right.
  float GetBearingTo(const ZGEOM* other) const;
  float GetBearingToRef(ZGEOMREF ref) const;
  // The point is overwritten with the normalised horizontal direction to it.
  float GetBearingToPoint(ZVec3& worldPoint) const;
  float GetHeadingTo(const ZVec3& direction) const;
  float GetRelativeHeading(ZGEOMREF ref) const;
  float DistanceToPoint(const ZVec3& worldPoint) const;
  float DistanceToGeom(const ZGEOM* other) const;
  // The largest excess of the point over the box per axis: 0 or less inside.
  float GetBoxExcess(const ZVec3& localPoint) const;
  void GetWorldPosition(ZVec3& out) const;
  void GetWorldTransform(ZMat3& matrix, ZVec3& position) const;
  // Without a sound engine, nothing and 0. A non-zero `oneShot` plays the sound once at the
  // local position (carried to world space) unless the geom's room mutes sounds; a sound id
  // (non-zero) makes a sound instance for this geom and binds it to its sound data. The
  // instance, or 0 when there is none or a step fails.
  std::uint32_t PlaySound(const ZMat3* orientation, const ZVec3& localPosition, std::int32_t soundId,
                          std::uint32_t oneShot, std::uint32_t b, std::uint32_t c);
  // A sound instance with default settings, or 0 without a sound engine.
  static std::uint32_t CreateSoundInstance(std::int32_t soundId);
  // True while the geom's deletion runs.
  bool IsBeingDeleted() const { return m_bDeleting; }
  // From inside an init stage: the geom cannot init and leaves the scene when the stage
  // returns. The overrides that called down to the asking class return at once when
  // IsLeavingAfterInitStage answers true.
  void LeaveAfterInitStage() { m_bLeavesAfterStage = true; }
  bool IsLeavingAfterInitStage() const { return m_bLeavesAfterStage; }

  // Element memory for a geom of the class (zero-filled), or null when the geom buffer's
  // element memory is full.
  static void* AllocGeomMemory(const ZGeomClassEntry& cls);
  // Null-safe: unlinks the geom from its parent group, runs the destructor, returns the
  // element memory and frees the record. Does nothing for a geom already being deleted.
  static void DeleteGeom(ZGEOM* geom);
  // Geoms never go through a plain delete.
  static void operator delete(void*);

  ZBaseGeom* m_pBaseGeom;
  ZGeomEventHeader* m_pEventList = nullptr;
  std::uint16_t m_GeomControl = 0;
  std::uint8_t m_nInitStage = 0;  // the next init stage to run (0 to 5)
  bool m_bDeleting = false;       // DeleteGeom is running for this geom
  bool m_bLeavesAfterStage = false;  // LeaveAfterInitStage: deleted when the running stage returns
  // A saved state was loaded into the geom (not saved): its record's flags are the state's, and
  // init stages it runs afterwards (a geom the load made anew) find them already set up.
  bool m_bStateLoaded = false;
  // The geom's own handle, fixed for its life (its record keeps its generation until the geom
  // goes): message delivery checks it after calling out without working it out each time.
  ZGEOMREF m_SelfRef = 0;

 private:
  ZEventBase* FindGeomUpdateEvent();
  // Attaches a copy of `source` (not started yet); null when none was made.
  ZEventBase* CopyEvent(ZEventBase* source);
  // The saved "EventREFs" and their events, attached and started in list order.
  void LoadEvents(ISerializerStream* stream, std::int32_t count);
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
// Whether the geom is of the class registered under `className` or descends from it; false for
// a null geom or a name no class is registered under. For layers that cannot include the class.
bool IsGeomOfClassNamed(const ZGEOM* geom, const char* className);

}  // namespace vq

// In the class body of every class derived from ZGEOM.
#define VQ_GEOM_CLASS(Class)                                                                 \
 public:                                                                                     \
  static ::vq::ZGeomClassEntry& StaticClassEntry();                                          \
  const ::vq::ZGeomClassEntry* GetClassInfo() const override { return &StaticClassEntry(); } \
                                                                                             \
 private:
