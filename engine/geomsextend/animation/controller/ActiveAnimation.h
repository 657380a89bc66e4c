// Animation::ActiveAnimation: one playing animation of a linked object (one of its controller's
// four channels): which animation, where it is, its range, speed and blend-in, the mode word,
// and a table of callbacks to fire when the channel's frame passes given frames.
//
// Callbacks are kept by id: a geom class offers functions of the FrameCallbackFn signature
// through ZGEOM::GetCallbackById (the id is the class's own small number, unique along its
// class chain), so an entry holds only 32-bit values and is saved as it is kept. The call
// target is a geom reference (0 = the channel's owner); a target that no longer resolves falls
// back to the owner.
//
// Callback tables come from one fixed pool (CallbackPool), never from the general heap. A pool
// that cannot take another table or block is a programming error (assertion), raised before
// anything is changed, so every table stays whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ISerializerStream;
class ZGEOM;
class ZPoolAllocator;
class ZPoolAllocLinkSortRefTab;

namespace Animation {

struct Header;
class ActiveAnimation;

// Mode word: state in bits 0-2, flags above.
constexpr std::uint32_t kModeStateMask = 0x7;
constexpr std::uint32_t kStateFree = 0;
constexpr std::uint32_t kStateLoop = 1;
constexpr std::uint32_t kStatePose = 2;  // one sampled frame held for one update
constexpr std::uint32_t kStateOnce = 3;
constexpr std::uint32_t kModePairedWithNext = 0x8;  // the next channel blends with this one
constexpr std::uint32_t kModeLimbLayer1 = 0x10;     // 0x10, 0x20, 0x40, 0x80: limb layers 1-4
constexpr std::uint32_t kModeLimbLayerMask = 0xf0;
constexpr std::uint32_t kModeMirrored = 0x100;
constexpr std::uint32_t kModeRootMotion = 0x400;
constexpr std::uint32_t kModeAim = 0x800;
constexpr std::uint32_t kModeNoMinBlend = 0x2000;
constexpr std::uint32_t kModeNeverUsed = 0x4000;
constexpr std::uint32_t kModeFullBody = 0x8000;
constexpr int kModePriorityShift = 16;
constexpr std::uint32_t kModePriorityMask = 0x70000;
constexpr std::uint32_t kModeHeld = 0x100000;      // the frame is not advanced
constexpr std::uint32_t kModeKeepPose = 0x400000;  // a pose channel outlives one update
constexpr std::uint32_t kModeNoArmCorrection1 = 0x800000;
constexpr std::uint32_t kModeNoArmCorrection2 = 0x1000000;

// Callback type bits.
constexpr std::uint32_t kCallbackOnClear = 0x1;  // also called when cleared before its frame
constexpr std::uint32_t kCallbackRearm = 0x2;    // scheduled again one animation length later

// A frame callback: (call target, channel, callback frame, current frame or -1.0 when the
// channel is cleared, reference value). It must return true.
using FrameCallbackFn = bool (*)(ZGEOM* target, ActiveAnimation* channel, float callbackFrame, float currentFrame,
                                 std::uint32_t reference);

// What a class's GetCallbackById returns for a frame callback, and back.
inline void* ToGeomCallback(FrameCallbackFn fn) { return reinterpret_cast<void*>(fn); }
inline FrameCallbackFn ToFrameCallback(void* fn) { return reinterpret_cast<FrameCallbackFn>(fn); }

// One callback entry: the table's six data words.
struct CallbackWords {
  static constexpr int kReference = 0;   // passed to the function (a geom reference or 0)
  static constexpr int kCallTarget = 1;  // geom reference; 0 = the channel's owner
  static constexpr int kType = 2;        // kCallback* bits
  static constexpr int kUnused = 3;
  static constexpr int kCallbackId = 4;  // the function, as the call target's class numbers it
  static constexpr int kReserved = 5;    // kept zero
  static constexpr int kCount = 6;
};

class ActiveAnimation {
 public:
  // Elements per block of a callback table.
  static constexpr int kCallbacksPerBlock = 32;
  // Tables the pool holds at once, each with one full block of callbacks and its free-slot
  // bookkeeping.
  static constexpr int kPoolTables = 25;

  // A fresh channel as the controller makes it: never used, no owner, no callbacks.
  ActiveAnimation() = default;
  // Returns the callback table to the pool without calling anything.
  ~ActiveAnimation();
  ActiveAnimation(const ActiveAnimation&) = delete;
  ActiveAnimation& operator=(const ActiveAnimation&) = delete;

  // Play id 0, last callback frame -1.0, the owner set, no callback table (one held is
  // returned to the pool without calls).
  void Init(ZGEOM* owner);

  // Inserts a callback keyed by `frame` (the table is made on first use) and returns its data
  // words. A pool without room is an assertion failure; the channel is then unchanged.
  RefWord* AddCallback(float frame, int callbackId, std::uint32_t reference, std::uint32_t type,
                       ZGEOMREF callTarget);
  // Type kCallbackOnClear, the owner as call target.
  RefWord* AddFrameCallback(float frame, int callbackId, std::uint32_t reference);
  // A callback at the frame of each event of the playing animation whose key is `key`, in the
  // event table's order.
  void AddEventCallbacks(int key, int callbackId, std::uint32_t reference, std::uint32_t type, ZGEOMREF callTarget);
  // The same for the named events called `name` (case-sensitive), the owner as call target.
  void AddNamedEventCallbacks(const char* name, int callbackId, std::uint32_t reference, std::uint32_t type);
  // With notify, calls every kCallbackOnClear entry in key order with current frame -1.0 and
  // reference 0 (a callback that removes the table meanwhile is an assertion failure); then
  // returns the table to the pool.
  void ClearCallbacks(bool notify);
  // Fires, in ascending frame order, the callbacks whose frame the current frame has reached;
  // nothing when the frame has not changed since the last call. Re-arming callbacks come back
  // one animation length (frame count - 1) later.
  void FireCallbacks();

  // The channel's saved state (keyed fields). Loading answers false when the stream is
  // damaged or holds more callbacks than the pool can take now (other channels hold their
  // tables); the channel then has no callbacks.
  bool Serialize(ISerializerStream& stream, bool saving);

  std::uint32_t GetState() const { return m_Mode & kModeStateMask; }
  int GetCallbackCount() const;
  // The callback table in key order, or null; for inspection.
  const ZPoolAllocLinkSortRefTab* GetCallbacks() const { return m_pCallbacks; }

  // The pool every callback table comes from, registered as
  // "Animation::ActiveAnimation::s_AnimationCallbackAllocator"; made on first use.
  static ZPoolAllocator& CallbackPool();
  // Whether the pool can take, now, a new table holding `count` callbacks (nothing is kept).
  static bool CallbackPoolCanTake(int count);

  const Header* m_pHeader = nullptr;  // the animation played, or null
  float m_fFrame = 0.0f;              // current frame
  float m_fStartFrame = 0.0f;         // first frame of the played range
  float m_fEndFrame = 0.0f;           // last frame of the played range
  float m_fBlend = 0.0f;              // blend-in length in frames
  float m_fDFrame = 0.0f;             // frames advanced per second (speed x 25)
  std::uint32_t m_Mode = kModeNeverUsed;
  std::int32_t m_iPlayId = 0;                // the channel's ZAnimPlayId
  float m_fRemCallBackFrame = -1.0f;         // frame of the last FireCallbacks; -1.0 when reset
  ZGEOM* m_pOwner = nullptr;                 // the linked object; default call target
  ZPoolAllocLinkSortRefTab* m_pCallbacks = nullptr;  // null until a callback is added

 private:
  // Counts the tables this channel returned to the pool, so a walk notices its table went away
  // even when a new one took the same memory.
  std::uint32_t m_nFreedTables = 0;

  void FreeCallbackTable();
  ZGEOM* ResolveCallTarget(ZGEOMREF ref) const;
  bool LoadCallbacks(ISerializerStream& stream, std::int32_t count);
  void SaveCallbacks(ISerializerStream& stream);
};

// For a pose channel: the mirror bit in bit 15 and the header index in bits 0-14; for any
// other state the play id shifted left by 16. Tells the bone sampling when the animation
// driving a body group or bone has changed.
std::uint32_t GetPackedAnimId(const ActiveAnimation* channel);

}  // namespace Animation
}  // namespace vq
