/*
 * Keeps one animation channel's frame callbacks in a table sorted by frame and calls them as the
 * channel's frame reaches them. Adding makes the table on first use, from a fixed pool that all
 * channels share; the firing walk takes due entries off the front and gives an emptied table back.
 * Entries hold a callback id and a geom reference, which are turned into a function and an object
 * at the moment of the call. Callbacks may add to or clear the very table being walked, so a count
 * of freed tables tells the walks when theirs is gone.
 */
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"
#include "engine/system/memory/ZPoolAllocator.h"

namespace vq {
namespace Animation {

namespace active_animation {

// Bytes one pool request takes: a 16-byte header and the size rounded up to 16 (at least 16).
constexpr std::size_t PoolCost(std::size_t bytes) {
  // Adding 15 and clearing the low four bits rounds up: 20 bytes become 32, which with the 16-byte
  // header cost 48.
  const std::size_t rounded = (bytes + 15) & ~std::size_t(15);
  return ZPoolAllocator::kHeaderSize + (rounded < 16 ? 16 : rounded);
}

// A callback element: reference word, six data words, key, link pair.
constexpr int kWordsPerElement = 1 + CallbackWords::kCount + 1 + 2;
// One block of a callback table's elements.
constexpr std::size_t kCallbackBlockBytes =
    sizeof(RefBlock) + sizeof(RefWord) * kWordsPerElement * ActiveAnimation::kCallbacksPerBlock;
// The free-slot table of a linked table holds one word per slot, eight slots a block.
constexpr int kFreeSlotsPerBlock = 8;

// Worst case for a table with one full block: the table object, its 32 elements, the free-slot
// table object and 32 / 8 = 4 free-slot blocks, each paying its own header.
constexpr std::size_t kTableBytes =
    PoolCost(sizeof(ZPoolAllocLinkSortRefTab)) +
    PoolCost(kCallbackBlockBytes) +
    PoolCost(sizeof(ZPoolAllocRefTab)) +
    PoolCost(sizeof(RefBlock) + sizeof(RefWord) * kFreeSlotsPerBlock) *
        (ActiveAnimation::kCallbacksPerBlock / kFreeSlotsPerBlock);

constexpr std::size_t kPoolBytes = kTableBytes * ActiveAnimation::kPoolTables;

constexpr const char* kPoolName = "Animation::ActiveAnimation::s_AnimationCallbackAllocator";

std::uint32_t Word(const RefWord* words, int index) { return static_cast<std::uint32_t>(words[index]); }

}  // namespace active_animation

using namespace active_animation;

ZPoolAllocator& ActiveAnimation::CallbackPool() {
  // Static storage, because the allocator hands out pieces of this block for as long as the
  // program runs.
  alignas(16) static unsigned char s_Block[kPoolBytes];
  static ZPoolAllocator s_AnimationCallbackAllocator(s_Block, sizeof s_Block, kPoolName);
  return s_AnimationCallbackAllocator;
}

ActiveAnimation::~ActiveAnimation() { FreeCallbackTable(); }

void ActiveAnimation::Init(ZGEOM* owner) {
  m_iPlayId = 0;
  // No callback check has happened at -1.0 yet, so the first FireCallbacks at frame 0 is not
  // skipped as unchanged.
  m_fRemCallBackFrame = -1.0f;
  m_pOwner = owner;
  FreeCallbackTable();  // a table left from before goes back to the pool, uncalled
}

int ActiveAnimation::GetCallbackCount() const { return m_pCallbacks ? m_pCallbacks->GetCount() : 0; }

void ActiveAnimation::FreeCallbackTable() {
  if (!m_pCallbacks) return;
  ZPoolAllocLinkSortRefTab* table = m_pCallbacks;
  // The member is cleared and the count raised before the table is destroyed, so the channel never
  // points at a dying table. The table was built by placement new, hence the explicit destructor
  // call before its memory is freed.
  m_pCallbacks = nullptr;
  ++m_nFreedTables;
  table->~ZPoolAllocLinkSortRefTab();
  CallbackPool().Free(table);
}

// Finds out by really allocating: the table object first, then each element block, until one
// fails. For 33 callbacks that is (33 + 31) / 32 = 2 blocks, so three requests.
bool ActiveAnimation::CallbackPoolCanTake(int count) {
  if (count <= 0) return true;
  ZPoolAllocator& pool = CallbackPool();
  const int blocks = (count + kCallbacksPerBlock - 1) / kCallbacksPerBlock;
  std::vector<void*> taken;
  taken.reserve(std::size_t(blocks) + 1);
  bool fits = true;
  for (int i = 0; fits && i <= blocks; ++i) {
    void* memory = pool.Alloc(i == 0 ? sizeof(ZPoolAllocLinkSortRefTab) : kCallbackBlockBytes);
    fits = memory != nullptr;
    if (memory) taken.push_back(memory);
  }
  // Everything taken is given back, in reverse order, whether or not it all fitted.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) pool.Free(*it);
  return fits;
}

RefWord* ActiveAnimation::AddCallback(float frame, int callbackId, std::uint32_t reference, std::uint32_t type,
                                      ZGEOMREF callTarget) {
  bool madeTable = false;
  if (!m_pCallbacks) {
    void* memory = CallbackPool().Alloc(sizeof(ZPoolAllocLinkSortRefTab));
    VQ_ASSERT_MSG(memory != nullptr, "animation callback pool exhausted");
    m_pCallbacks = ::new (memory) ZPoolAllocLinkSortRefTab(&CallbackPool(), kCallbacksPerBlock, CallbackWords::kCount);
    madeTable = true;
  }
  // A table made for this callback goes back to the pool when its first block cannot be had,
  // so a failed add leaves the channel as it was.
  if (madeTable) {
    void* probe = CallbackPool().Alloc(kCallbackBlockBytes);
    if (!probe) FreeCallbackTable();
    VQ_ASSERT_MSG(probe != nullptr, "animation callback pool exhausted");
    // The probe is released at once so that the table's own first insertion can take that memory.
    CallbackPool().Free(probe);
  }
  // Entries with equal frames stay in the order they were added, and so fire in that order. The
  // returned words belong to the table: FireCallbacks removes the entry before calling it, so the
  // pointer must not be kept past that.
  RefWord* words = m_pCallbacks->InsertSorted(0, frame, LINKSORTREFTAB::kInsertAfterEqual);
  words[CallbackWords::kReference] = reference;
  words[CallbackWords::kCallTarget] = callTarget;
  words[CallbackWords::kType] = type;
  words[CallbackWords::kUnused] = 0;
  words[CallbackWords::kCallbackId] = static_cast<std::uint32_t>(callbackId);
  words[CallbackWords::kReserved] = 0;
  return words;
}

RefWord* ActiveAnimation::AddFrameCallback(float frame, int callbackId, std::uint32_t reference) {
  // Without the re-arm bit it fires once. If the channel is cleared first, the function is called
  // with reference 0 instead of the one given here.
  return AddCallback(frame, callbackId, reference, kCallbackOnClear, 0);
}

void ActiveAnimation::AddEventCallbacks(int key, int callbackId, std::uint32_t reference, std::uint32_t type,
                                        ZGEOMREF callTarget) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  // With no animation or no database nothing is added, and the caller is not told.
  if (!m_pHeader || !db) return;
  const int count = db->GetEventCount(m_pHeader->m_EventOffset);
  const Event* events = db->GetEvents(m_pHeader->m_EventOffset);
  for (int i = 0; i < count; ++i) {
    // Each matching event gets its own entry; calling this twice adds them twice.
    if (events[i].m_nKey == key) AddCallback(float(events[i].m_nFrame), callbackId, reference, type, callTarget);
  }
}

void ActiveAnimation::AddNamedEventCallbacks(const char* name, int callbackId, std::uint32_t reference,
                                             std::uint32_t type) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!m_pHeader || !db || !name) return;
  const int count = db->GetEventCount(m_pHeader->m_EventOffset);
  const Event* events = db->GetEvents(m_pHeader->m_EventOffset);
  for (int i = 0; i < count; ++i) {
    const char* eventName = db->GetEventName(&events[i]);
    if (eventName && std::strcmp(eventName, name) == 0)
      AddCallback(float(events[i].m_nFrame), callbackId, reference, type, 0);
  }
}

ZGEOM* ActiveAnimation::ResolveCallTarget(ZGEOMREF ref) const {
  // Looked up anew for each call, since the geom may have gone since the entry was added. The
  // result is null only if the channel has no owner either.
  ZGEOM* target = ref ? GetGeomFromRef(ref) : nullptr;
  return target ? target : m_pOwner;
}

namespace active_animation {

// Calls the entry's function on its resolved target; the function must exist and succeed.
void CallEntry(ZGEOM* target, ActiveAnimation* channel, int callbackId, float callbackFrame, float currentFrame,
               std::uint32_t reference) {
  VQ_ASSERT_MSG(target != nullptr, "animation callback without a call target");
  FrameCallbackFn fn = ToFrameCallback(target->GetCallbackById(callbackId));
  VQ_ASSERT_MSG(fn != nullptr, "the call target's class has no callback of this id");
  const bool ok = fn(target, channel, callbackFrame, currentFrame, reference);
  VQ_ASSERT_MSG(ok, "an animation callback failed");
}

}  // namespace active_animation

void ActiveAnimation::ClearCallbacks(bool notify) {
  if (!m_pCallbacks) return;
  if (notify) {
    const std::uint32_t freed = m_nFreedTables;
    for (RefWord* element = m_pCallbacks->GetElementAtInList(0); element;
         element = m_pCallbacks->NextInList(element)) {
      const RefWord* words = element + 1;
      // Entries without this bit are dropped silently when the table is freed below.
      if (!(Word(words, CallbackWords::kType) & kCallbackOnClear)) continue;
      CallEntry(ResolveCallTarget(Word(words, CallbackWords::kCallTarget)), this,
                static_cast<int>(Word(words, CallbackWords::kCallbackId)), m_pCallbacks->GetKey(element), -1.0f, 0);
      // Going on would read the next link from a table already returned to the pool.
      VQ_ASSERT_MSG(m_nFreedTables == freed, "a callback removed the table while it was being cleared");
    }
  }
  FreeCallbackTable();
}

void ActiveAnimation::FireCallbacks() {
  // A callback added for a frame already passed waits until the frame next changes.
  if (!m_pCallbacks || m_fRemCallBackFrame == m_fFrame) return;
  // Recorded before any call, so a callback that calls FireCallbacks again at the same frame
  // returns here instead of starting a nested walk.
  m_fRemCallBackFrame = m_fFrame;
  const float frame = m_fFrame;
  // Without at least two frames an animation has no length to re-arm by; such a callback
  // fires once instead of firing again in the same walk forever.
  const float length = m_pHeader ? float(m_pHeader->m_nFrames) - 1.0f : 0.0f;
  const std::uint32_t freed = m_nFreedTables;
  while (m_pCallbacks && m_pCallbacks->GetCount() > 0) {
    ZPoolAllocLinkSortRefTab* table = m_pCallbacks;
    RefWord* element = table->GetElementAtInList(0);
    const float key = table->GetKey(element);
    // The list is sorted, so the first entry still ahead ends the walk; the table stays for later
    // frames.
    if (key > frame) return;
    RefWord words[CallbackWords::kCount];
    std::memcpy(words, element + 1, sizeof words);
    // Removing first lets the copy reuse the freed slot, so a full block needs no second one.
    table->RemoveElement(element);
    // The new key counts from the current frame, not the old key: with 31 frames, an entry for 10
    // fired at 12 comes back at 12 + 30 = 42. As the length is above zero, it lies beyond this
    // walk.
    if ((Word(words, CallbackWords::kType) & kCallbackRearm) && length > 0.0f) {
      RefWord* copy = table->InsertSorted(0, frame + length, LINKSORTREFTAB::kInsertAfterEqual);
      std::memcpy(copy, words, sizeof words);
    }
    // Called last, from the local copy, with the entry already removed and re-armed, so the
    // callback is free to change or clear the table.
    CallEntry(ResolveCallTarget(Word(words, CallbackWords::kCallTarget)), this,
              static_cast<int>(Word(words, CallbackWords::kCallbackId)), key, frame,
              Word(words, CallbackWords::kReference));
    // Entries the callback put in a new table wait for the next frame change.
    if (m_nFreedTables != freed) return;
  }
  if (m_pCallbacks && m_pCallbacks->GetCount() == 0) FreeCallbackTable();
}

std::uint32_t GetPackedAnimId(const ActiveAnimation* channel) {
  if (channel->GetState() == kStatePose) {
    // Mirroring moves from 0x100 to 0x8000, just above the 15 index bits: a mirrored pose of
    // header 5 gives 0x8005.
    const std::uint32_t index = static_cast<std::uint32_t>(GetHeaderIndex(channel->m_pHeader)) & 0x7fffu;
    return ((channel->m_Mode & kModeMirrored) << 7) | index;
  }
  // Play id 3 gives 0x30000; only the id's low 16 bits survive the shift.
  return static_cast<std::uint32_t>(channel->m_iPlayId) << 16;
}

}  // namespace Animation
}  // namespace vq
