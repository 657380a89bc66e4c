// ZAnimBufferControler: one animation set of a crowd (at most two per crowd), the shared
// players of the people whose templates use one clip block. Instead of animating every person,
// the set keeps one player per (group, variant, mode) (ZAnimMode), advances them all once a
// frame and, during an instance fill, bakes the current pose of each player that somebody
// asked for into a palette of the program's cache (ZHFlowAnimCache). A person whose animation
// changes is drawn through a cross-fade palette until its blend time has passed.
//
// Groups (1 stand, 2 walk, 3 dance, 4 panic, 6 die, 7 drink) and modes 0-2 name clips of the
// crowd's clip table; a clip missing from the block is skipped and a mode without clips is
// absent. The eight variants of a group run the same clips out of phase. Group 6 holds its last
// frame once a play has finished (ZAnimModeHold).
//
// Fill protocol: BeginFill (the set thaws) -> GetPalette for every drawn person -> Bake. Outside
// a fill the set is frozen and GetPalette only answers palettes already baked this generation.
// Ticks are the system's game ticks / 32 (1/32 s).
#pragma once

#include <cstdint>
#include <memory>

#include "velmor3/background/crowds/animation/ZHFlowAnimCache.h"
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

namespace vq {

// What a person keeps of its animation: the blend tick (start of the cross-fade's end, or the
// play count its death pose refers to) and the (group, variant, mode) last shown.
struct ZHFlowAnimRef {
  std::int32_t& blendTick;
  std::uint8_t& group;
  std::uint8_t& variant;
  std::uint8_t& mode;
};

class ZAnimBufferControler {
 public:
  static constexpr int kGroups = 8;
  static constexpr int kVariants = 8;
  static constexpr int kModes = 3;
  static constexpr int kMaxEntries = 8;
  static constexpr int kMaxCrossFades = 8;
  static constexpr int kBlendTicks = 10;
  static constexpr int kDeathGroup = 6;

  class ZAnimBuffer;

  class ZAnimMode {
   public:
    struct Entry {
      int clip = 0;
      float accumulator = 0.0f;
      float weight = 0.0f;
    };
    explicit ZAnimMode(ZAnimBufferControler& set) : m_Set(set) {}
    virtual ~ZAnimMode() = default;
    // Ticks a cross-fade into this mode lasts (0: none).
    virtual int GetBlendTime() const { return kBlendTicks; }
    // The pose a person whose play count reference is `reference` holds instead of the live one
    // (null: the live one).
    virtual const ZHFlowPalette* GetHeldPalette(std::int32_t reference) const {
      (void)reference;
      return nullptr;
    }
    // The person's blend tick carries its play count reference while it shows this mode, so
    // showing the mode must not clear it.
    virtual bool KeepsReference() const { return false; }

    void AddClip(int clip, float weight);
    // The heaviest clip becomes current (the first of equals), frames left = its frame count x
    // variant / 8, and the weights are normalised.
    void Start(int variant);
    // frames left -= seconds / seconds per frame; each clip end picks the next clip.
    void Advance(float seconds);
    // Up to 8 draws: a random entry adds its weight to its accumulator, and the first whose
    // accumulator passes 1 (less 1) is next. After 8 misses the current clip stays.
    void ChooseNext();
    // The current clip's pose into `out`, when not baked yet at this tick.
    void Bake(ZHFlowPalette& out, std::int32_t tick);

    const ZHFlowClip& CurrentClip() const;
    int GetEntryCount() const { return m_nEntries; }
    const Entry& GetEntry(int i) const { return m_Entries[i]; }
    int GetCurrent() const { return m_nCurrent; }
    float GetFramesLeft() const { return m_fFramesLeft; }
    std::int32_t GetPlayCount() const { return m_nPlayCount; }
    // Seconds until the current play ends.
    float GetTimeLeft() const;
    // The cached palette of this generation, or null.
    ZHFlowPalette* GetCached() const;
    void SetCached(ZHFlowPalette* palette, std::uint32_t generation) {
      m_pCached = palette;
      m_CachedGeneration = generation;
    }
    void Forget() { m_pCached = nullptr; }

   protected:
    ZAnimBufferControler& m_Set;
    Entry m_Entries[kMaxEntries];
    int m_nEntries = 0;
    int m_nCurrent = 0;
    float m_fFramesLeft = 0.0f;
    std::int32_t m_nPlayCount = 0;
    std::int32_t m_LastBakeTick = -1;
    ZHFlowPalette* m_pCached = nullptr;
    std::uint32_t m_CachedGeneration = 0;
  };

  // The death group's mode: no cross-fade into it, and once the play a person's reference
  // names has ended the person holds the clip's last frame.
  class ZAnimModeHold final : public ZAnimMode {
   public:
    explicit ZAnimModeHold(ZAnimBufferControler& set) : ZAnimMode(set) {}
    int GetBlendTime() const override { return 0; }
    bool KeepsReference() const override { return true; }
    const ZHFlowPalette* GetHeldPalette(std::int32_t reference) const override {
      return reference == m_nPlayCount ? nullptr : &m_Held;
    }
    // Bakes the clip's last frame (once, at load).
    void BakeHeld();

   private:
    ZHFlowPalette m_Held;
  };

  class ZAnimBuffer {
   public:
    std::unique_ptr<ZAnimMode> modes[kModes];  // null: the group has no clip of that mode
    ZAnimBufferControler* set = nullptr;
  };

  // Loads every group of the clip table from the block (borrowed, opened). `cache` is the
  // program's palette cache.
  ZAnimBufferControler(const ZHFlowClipBlock& block, ZHFlowAnimCache& cache);
  ~ZAnimBufferControler();
  ZAnimBufferControler(const ZAnimBufferControler&) = delete;
  ZAnimBufferControler& operator=(const ZAnimBufferControler&) = delete;

  // The bind pose of palette matrices 1-9 (the template's bones in object space): cross-fades
  // blend the posed bones, not the skinning transforms. Identity until set.
  void SetBindPose(const ZMatPos* bones, int count);
  const ZMatPos& GetBind(int matrix) const { return m_Bind[matrix]; }

  // Every frame: the tick and every mode's clip time.
  void Advance(float frameSeconds, std::int32_t tick);
  void SetTick(std::int32_t tick) { m_Tick = tick; }
  std::int32_t GetTick() const { return m_Tick; }

  // The palette to draw a person with (ZHFlowAnimRef holds what it keeps). Null when the set
  // has no such mode, or when frozen and the mode has baked nothing this generation (the caller
  // keeps the default). With the cache full: the default palette, and the animation is
  // recorded as shown.
  const ZHFlowPalette* GetPalette(int group, int variant, int mode, ZHFlowAnimRef person);
  // The held pose for a death reference, null while the live one shows (or no such mode).
  const ZHFlowPalette* GetHeldPalette(int group, int variant, int mode, std::int32_t reference) const;

  // BeginInstanceFill / EndInstanceFill of the crowd.
  void SetFrozen(bool frozen) { m_bFrozen = frozen; }
  bool IsFrozen() const { return m_bFrozen; }
  // Every mode forgets its palette; the queue empties.
  void ResetCache();
  // The poses of every mode that holds a palette, then the queued cross-fades.
  void Bake();

  ZAnimMode* GetMode(int group, int variant, int mode) const;
  bool HasGroup(int group) const;
  // The clip time of the current clip of (group, variant, mode) that speeds are read from;
  // -1 when there is no such clip.
  float GetClipSpeed(int group, int variant, int mode) const;
  // Of the variants of `group` mode 0, the one whose play ends soonest; its play count in
  // `playCount`. -1 when the group has none.
  int FindVariantEndingFirst(int group, std::int32_t& playCount) const;

  const ZHFlowClipBlock& GetBlock() const { return m_Block; }
  ZHFlowAnimCache& GetCache() const { return m_Cache; }
  int GetCrossFadeCount() const { return m_nCrossFades; }
  std::uint32_t GetMemoryUsed() const { return m_MemoryUsed; }

 private:
  struct CrossFade {
    ZHFlowPalette* result;
    const ZHFlowPalette* to;
    const ZHFlowPalette* from;
    float weight;  // of the old pose
  };

  // The mode's palette of this generation, taking a free entry when it has none; null when the
  // cache is full.
  ZHFlowPalette* Acquire(ZAnimMode& mode);
  void BlendInto(const CrossFade& fade) const;

  const ZHFlowClipBlock& m_Block;
  ZHFlowAnimCache& m_Cache;
  std::uint32_t m_MemoryUsed = 4;
  bool m_bFrozen = true;
  std::int32_t m_Tick = 0;
  std::uint8_t m_GroupNumbers[kGroups] = {};
  std::unique_ptr<ZAnimBuffer> m_Buffers[kGroups][kVariants];
  // Modes that took a palette this generation, in order, to bake.
  ZAnimMode* m_Baking[ZHFlowAnimCache::kEntries] = {};
  int m_nBaking = 0;
  std::uint32_t m_BakeGeneration = 0;  // the cache generation m_Baking and the queue belong to
  CrossFade m_CrossFades[kMaxCrossFades] = {};
  int m_nCrossFades = 0;
  ZMatPos m_Bind[ZHFlowPalette::kMatrices];
  ZMatPos m_InvBind[ZHFlowPalette::kMatrices];
};

}  // namespace vq
