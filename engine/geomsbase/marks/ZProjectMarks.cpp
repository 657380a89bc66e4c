/*
 * Keeps decals in a fixed set of slots and retires them by age. AddMark asks the renderer for a
 * decal, takes a slot from AllocSlot and appends its number to the ring; UpdateRing, run from
 * OnFrameUpdate, stamps, fades and frees from the ring's oldest end. Kinds hook in through the
 * virtual methods and call the base frame update after their own work. The ring positions, free
 * stack and decal handles are shared state that must change together.
 */
#include "engine/geomsbase/marks/ZProjectMarks.h"

#include <iterator>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZDecalControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

static ZDecalControlBase* Decals() { return g_pRenderModule ? g_pRenderModule->GetDecalControl() : nullptr; }

// Ticks to 60 Hz frames, in 64 bits.
static std::int64_t FramesOf(std::int64_t ticks) { return ticks * 60 / 1024; }

EngineTicks ZProjectMarks::Now() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetGameTime() : 0;
}

// Each call restarts the measured interval, so a kind may call it only once per frame; a second
// call in the same tick would give 0. 1024 ticks make a second.
float ZProjectMarks::TakeFrameSeconds() {
  const EngineTicks now = Now();
  const float seconds = m_bFrameClockStarted ? float(now - m_LastFrameTicks) / 1024.0f : 0.0f;
  m_LastFrameTicks = now;
  m_bFrameClockStarted = true;
  return seconds;
}

void ZProjectMarks::Configure(int capacity, int kept, int classWord, std::uint8_t drawFlag) {
  // Ring positions wrap with & (capacity - 1), which works only for a power of two.
  VQ_ASSERT_MSG(capacity > 0 && capacity <= kMaxMarkSlots && (capacity & (capacity - 1)) == 0,
                "ZProjectMarks: the capacity must be a power of two up to 64");
  m_nCapacity = capacity;
  m_nKept = kept;
  m_nClassWord = classWord;
  m_nDrawFlag = drawFlag;
  // Zero is a valid frame number, so the array's initial zeros would read as stamps.
  for (std::int64_t& frame : m_SurplusFrame) frame = kNotSurplus;
}

static constexpr ZSceneValue kZProjectMarksValueRows[] = {
    {"m_iMaterial", ZSceneValueType::kInt},
    {"m_bAnnounce", ZSceneValueType::kBool},
    {"m_fAnnounceInterval", ZSceneValueType::kFloat},
    {"m_fAnnounceValue", ZSceneValueType::kFloat},
};
const ZSceneValues ZProjectMarks::s_SceneValues{kZProjectMarksValueRows, std::size(kZProjectMarksValueRows)};

bool ZProjectMarks::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key == stream.GetKeyId("m_iMaterial") && value.kind == ZPackedItem::kInt) {
    m_nMaterial = value.integer;
  } else if (value.key == stream.GetKeyId("m_bAnnounce") && value.kind == ZPackedItem::kBool) {
    m_bAnnounce = value.boolean;
  } else if (value.key == stream.GetKeyId("m_fAnnounceInterval") && value.kind == ZPackedItem::kFloat) {
    m_fAnnounceInterval = value.real;
  } else if (value.key == stream.GetKeyId("m_fAnnounceValue") && value.kind == ZPackedItem::kFloat) {
    m_fAnnounceValue = value.real;
  } else {
    return false;
  }
  return true;
}

void ZProjectMarks::DescribeSelf(std::string& out) const {
  out += "marks=" + std::to_string(LiveCount()) + " material=" + std::to_string(m_nMaterial);
}

void ZProjectMarks::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef(LevelValueName(), GetRefFromGeom(this));
  EnableGeomUpdate(0x10u);
}

void ZProjectMarks::OnFrameUpdate() {
  m_nNowFrames = FramesOf(Now());
  UpdateRing();
}

void ZProjectMarks::SetMarkFade(int slot, float amount) {
  if (ZDecalControlBase* decals = Decals(); decals && m_Decals[slot])
    decals->SetDecalFade(m_Decals[slot], amount);
}

// Releases the decal only; the callers keep the ring and the free stack in step. Kinds override it
// to clear their own slot data as well.
void ZProjectMarks::FreeMark(int slot) {
  VQ_ASSERT_MSG(slot >= 0 && slot < m_nCapacity && m_Decals[slot] != 0,
                "ZProjectMarks: freeing a slot without decal");
  if (ZDecalControlBase* decals = Decals()) decals->ReleaseDecal(m_Decals[slot]);
  m_Decals[slot] = 0;
}

int ZProjectMarks::AllocSlot() {
  VQ_ASSERT_MSG(m_nCapacity != 0, "ZProjectMarks: no slots");
  if (m_nFreeCount > 0) return m_FreeStack[--m_nFreeCount];
  // Stops one slot short of the capacity, so 32 slots give at most 31 marks and a full ring cannot
  // be mistaken for an empty one.
  if (m_nNextUnused < m_nCapacity - 1) return m_nNextUnused++;
  // With no slot left the oldest mark gives way. Its slot goes straight to the caller and so is
  // not put on the free stack.
  const int slot = m_Ring[m_nRead];
  m_nRead = (m_nRead + 1) & (m_nCapacity - 1);
  FreeMark(slot);
  return slot;
}

int ZProjectMarks::AddMark(const ZLineTest& hit, std::int32_t material, float width, float height,
                           const float offsets[4], std::uint32_t flag) {
  if (m_nCapacity == 0) return -1;
  ZDecalControlBase* decals = Decals();
  std::uint32_t handle = 0;
  if (decals && hit.hitGeom != 0 && hit.fraction < 1.0f) {
    ZDecalProjection p;
    p.hitGeom = hit.hitGeom;
    p.point = hit.hitPoint;
    for (int i = 0; i < 3; ++i) p.corners[i] = hit.corners[i];
    p.classMaterial = m_nMaterial;
    p.material = material;
    p.width = width;
    p.height = height;
    for (int i = 0; i < 4; ++i) p.offsets[i] = offsets[i];
    p.drawFlag = m_nDrawFlag;
    p.flag = flag;
    handle = decals->ProjectDecal(p);
  }
  if (handle == 0) {
    if (!m_bReportedMiss) {
      Log("%s \"%s\": a mark %s is dropped", GetClassInfo()->info.header.className,
          m_pBaseGeom->GetDisplayName(),
          hit.hitGeom == 0 ? "projected onto nothing" : "the renderer could not project");
    }
    m_bReportedMiss = true;
    return -1;
  }
  // Only a successful projection gets this far, so a failed one does not push out an old mark.
  // AllocSlot may free a mark and clear its handle, so the slot's fields are written after it.
  const int slot = AllocSlot();
  m_Ring[m_nWrite] = std::uint8_t(slot);
  m_nWrite = (m_nWrite + 1) & (m_nCapacity - 1);
  // A reused slot may still hold its old stamp, which would make the new mark expire too early
  // once it left the kept set.
  m_SurplusFrame[slot] = kNotSurplus;
  m_Decals[slot] = handle;
  return slot;
}

namespace {
class MarkGeometryEditor final : public ZDecalGeometryEditor {
 public:
  MarkGeometryEditor(ZProjectMarks* marks, int slot) : m_pMarks(marks), m_nSlot(slot) {}
  void Edit(ZDecalGeometry& geometry) override { m_pMarks->ApplyMarkGeometry(geometry, m_nSlot); }

 private:
  ZProjectMarks* m_pMarks;
  int m_nSlot;
};
}  // namespace

void ZProjectMarks::ReapplyGeometry(int slot) {
  ZDecalControlBase* decals = Decals();
  if (!decals || !m_Decals[slot]) return;
  // The editor lives only for this call, so the decal control must not hold on to it afterwards.
  MarkGeometryEditor editor(this, slot);
  decals->EditDecalGeometry(m_Decals[slot], editor);
}

void ZProjectMarks::MaybeAnnounce(const ZLineTest& hit, int kind) {
  if (!m_bAnnounce) return;
  const EngineTicks now = Now();
  // The interval is shared by all marks of the object; the first announcement passes at once,
  // since there is no earlier one to wait for.
  if (m_bAnnounced && std::int64_t(now) - m_LastAnnouncement < SecondsToTicks(m_fAnnounceInterval)) return;
  m_bAnnounced = true;
  m_LastAnnouncement = now;
  GetMarksLinks().Announce(hit, m_fFadeStart, ZMarkAnnounceKind(kind), m_fAnnounceValue);
}

int ZProjectMarks::LiveCount() const {
  if (m_nCapacity == 0) return 0;
  // The mask handles wrap-around: with capacity 32, write 2 and read 30, -28 & 31 gives 4.
  return (m_nWrite - m_nRead) & (m_nCapacity - 1);
}

int ZProjectMarks::RingSlots(int out[kMaxMarkSlots]) const {
  const int live = LiveCount();
  for (int i = 0; i < live; ++i) out[i] = m_Ring[(m_nRead + i) & (m_nCapacity - 1)];
  return live;
}

void ZProjectMarks::UpdateRing() {
  if (m_nCapacity == 0) return;
  const int mask = m_nCapacity - 1;
  const int live = LiveCount();
  const int surplus = live > m_nKept ? live - m_nKept : 0;
  const std::int64_t ticks = Now();
  const std::int64_t now = FramesOf(ticks);
  // Stamps at or before these two frames are past the lifetime or the fade start; with the default
  // times they lie 600 and 480 frames back.
  const std::int64_t expiry = FramesOf(ticks - std::int64_t(m_fLifetime * 1024.0f));
  const std::int64_t fade = FramesOf(ticks - std::int64_t(m_fFadeStart * 1024.0f));
  // Stamp the marks that have just left the kept set; stamps grow along the ring, so the
  // expired marks are a run from the read position.
  for (int i = 0; i < surplus; ++i) {
    const int slot = m_Ring[(m_nRead + i) & mask];
    if (m_SurplusFrame[slot] == kNotSurplus) m_SurplusFrame[slot] = now;
  }
  int remaining = surplus;
  while (remaining > 0 && m_nRead != m_nWrite) {
    const int slot = m_Ring[m_nRead];
    if (m_SurplusFrame[slot] > expiry) break;
    VQ_ASSERT_MSG(m_nFreeCount < m_nCapacity, "ZProjectMarks: free stack overflow");
    m_FreeStack[m_nFreeCount++] = slot;
    FreeMark(slot);
    m_nRead = (m_nRead + 1) & mask;
    --remaining;
  }
  const int left = LiveCount();
  for (int i = 0; i < left; ++i) {
    const int slot = m_Ring[(m_nRead + i) & mask];
    UpdateMark(slot);
    // Freed marks have left the ring, so the surplus marks still alive are now its first entries.
    // The last test avoids a division by zero when fade start and lifetime are equal.
    if (i < remaining && m_SurplusFrame[slot] <= fade && expiry != fade) {
      // A stamp 540 frames old gives -60 / -120 = 0.5, half faded.
      SetMarkFade(slot, float(double(m_SurplusFrame[slot] - fade) / double(expiry - fade)));
    }
  }
}

bool ZProjectMarks::LineTestScene(ZLineTest& test, const ZVec3& start, const ZVec3& segment) {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  test = ZLineTest();
  test.start = start;
  test.segment = segment;
  if (!root || !root->IsKindOf<ZTreeGroup>()) return false;
  return static_cast<ZTreeGroup*>(root)->LineTestWorld(test, 0, 6, 1, 0xFFFFFFFFu);
}

bool ZProjectMarks::LineTestDown(ZLineTest& test, const ZVec3& start) {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  test = ZLineTest();
  test.start = start;
  test.segment = ZVec3{0.0f, -200.0f, 0.0f};
  if (!root || !root->IsKindOf<ZTreeGroup>()) return false;
  return static_cast<ZTreeGroup*>(root)->LineTestWorld(test, 0, 3, 1, 0xFFFFFFFFu);
}

void ZProjectMarks::RestoreAfterLoad() {
  // Only arms ReprojectOnce; the flag starts out true, so an object that was not loaded projects
  // nothing again.
  m_bRestored = false;
  EnableGeomUpdate(0x110u);
}

void ZProjectMarks::LogLostMarks(int lost, const char* what) const {
  Log("%s \"%s\": %d saved %s", GetClassInfo()->info.header.className, m_pBaseGeom->GetDisplayName(), lost, what);
}

}  // namespace vq
