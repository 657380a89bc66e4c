/*
 * Plays the crowd's clips on shared players and turns them into bone palettes for drawing. The
 * constructor builds a player for each table row and variant whose clips the block has, and
 * Advance moves their clip times on. During a fill, GetPalette hands out palettes that are still
 * unposed and queues the players and cross-fades behind them; Bake then writes the poses and,
 * after them, the blends that read those poses. Cached palettes and both queues belong to one
 * cache generation and are dropped when it changes.
 */
#include "velmor3/background/crowds/animation/ZAnimBufferControler.h"

#include <cmath>

#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace {

// The weight is relative to the other clips of its row; Start divides by their sum.
struct ClipChoice {
  const char* name;
  std::uint8_t weight;
};

// A row with fewer than five clips leaves the rest zeroed, and the first null name ends the list.
struct GroupModeClips {
  int group;
  int mode;
  ClipChoice clips[5];
};

// The crowd's clip table, in the order the groups are read (2, 1, 4, 6, 3, 7).
constexpr GroupModeClips kClipTable[] = {
    {2, 0, {{"Walk", 128}, {"Walk02", 128}, {"Walk_Wave_Left", 8}, {"Walk_Wave_Right", 8}}},
    {2, 1, {{"Dance_Walk01", 8}}},
    {2, 2, {{"Drunk_Walk", 8}}},
    {1, 0, {{"Stand_Relaxed", 128}, {"Stand_Wave_Left", 8}, {"Stand_Wave_Right", 8}}},
    {1, 1, {{"Stand_Rythm01", 128}, {"Stand_Rythm02", 128}}},
    {1, 2, {{"Drunk_Stand", 255}}},
    {4, 0, {{"Panic_Main", 128}}},
    {4, 1, {{"Panic_Run", 128}}},
    {6, 0, {{"Die_Forward", 128}}},
    {3, 0, {{"Dance_01", 16}, {"Dance_02", 16}, {"Dance_03", 16}, {"Dance_04", 16}, {"Dance_05", 16}}},
    {7, 0, {{"Stand_Relaxed", 128}, {"Drink_Bottle", 128}}},
    {7, 1, {{"Drunk_Stand", 128}, {"Drink_Bottle", 128}}},
};

float RandomUnitValue() { return MathRandomUnit(); }

// The transpose inverts the rotation only while its rows are orthonormal, so a matrix with scale
// must not come here.
void Invert(ZMatPos& out, const ZMatPos& m) {
  ZMat3::Transpose(out.rot, m.rot);
  ZVec3 p;
  ZMat3::RotateVec(p, m.pos, out.rot);
  out.pos = ZVec3{-p.x, -p.y, -p.z};
}

}  // namespace

// --- modes

void ZAnimBufferControler::ZAnimMode::AddClip(int clip, float weight) {
  // Entries beyond the array are dropped silently. The random starting accumulator keeps the
  // variants from switching clips in the same order.
  if (m_nEntries >= kMaxEntries) return;
  m_Entries[m_nEntries++] = Entry{clip, RandomUnitValue(), weight};
}

// Needs at least one entry, as CurrentClip reads the current one.
void ZAnimBufferControler::ZAnimMode::Start(int variant) {
  float sum = 0.0f;
  m_nCurrent = 0;
  for (int i = 0; i < m_nEntries; ++i) {
    sum += m_Entries[i].weight;
    if (m_Entries[i].weight > m_Entries[m_nCurrent].weight) m_nCurrent = i;
  }
  // A 40-frame clip on variant 3 starts with 15 frames left, which is frame 25. Variant 0 starts
  // with none left, so its first Advance begins a new play.
  m_fFramesLeft = float(CurrentClip().frameCount) * float(variant) / 8.0f;
  if (sum > 0.0f)
    for (int i = 0; i < m_nEntries; ++i) m_Entries[i].weight /= sum;
}

const ZHFlowClip& ZAnimBufferControler::ZAnimMode::CurrentClip() const {
  return m_Set.GetBlock().GetClip(m_Entries[m_nCurrent].clip);
}

// Entries are drawn evenly, and the accumulators do the weighting. In the walk row a wave weighs 8
// / 272, so it needs about 34 draws of its own for each time it plays. A miss still adds its
// weight.
void ZAnimBufferControler::ZAnimMode::ChooseNext() {
  for (int draw = 0; draw < 8; ++draw) {
    int i = int(RandomUnitValue() * float(m_nEntries));
    // Guards against a random value of exactly 1, which would index one past the last entry.
    if (i >= m_nEntries) i = m_nEntries - 1;
    if (i < 0) i = 0;
    Entry& entry = m_Entries[i];
    entry.accumulator += entry.weight;
    if (entry.accumulator > 1.0f) {
      entry.accumulator -= 1.0f;
      m_nCurrent = i;
      return;
    }
  }
}

void ZAnimBufferControler::ZAnimMode::Advance(float seconds) {
  m_fFramesLeft -= seconds / CurrentClip().secondsPerFrame;
  // A long frame (a loading hitch) may pass several plays; every clip is at least one frame
  // long, so this ends.
  while (m_fFramesLeft < 0.0f) {
    // The next clip must be chosen before its length is added. The overshoot carries over: at -1.5
    // frames, a 40-frame clip starts with 38.5 left.
    ChooseNext();
    ++m_nPlayCount;
    m_fFramesLeft += float(CurrentClip().frameCount);
  }
}

float ZAnimBufferControler::ZAnimMode::GetTimeLeft() const {
  return m_fFramesLeft * CurrentClip().secondsPerFrame;
}

ZHFlowPalette* ZAnimBufferControler::ZAnimMode::GetCached() const {
  // The generation check retires old pointers without visiting every mode when the cache starts a
  // new generation.
  return m_pCached && m_CachedGeneration == m_Set.GetCache().GetGeneration() ? m_pCached : nullptr;
}

void ZAnimBufferControler::ZAnimMode::Bake(ZHFlowPalette& out, std::int32_t tick) {
  if (m_LastBakeTick == tick && GetCached() == &out) return;
  m_LastBakeTick = tick;
  const ZHFlowClip& clip = CurrentClip();
  out.SetIdentity();
  // Frames played so far, 25 for a 40-frame clip with 15 left. The pose goes in from matrix 1,
  // leaving matrix 0 as the identity.
  clip.Sample(float(clip.frameCount) - m_fFramesLeft, &out.bones[1]);
}

// Must follow Start, which chooses the current clip. The death row lists a single clip, so this
// one pose suits each of its plays.
void ZAnimBufferControler::ZAnimModeHold::BakeHeld() {
  const ZHFlowClip& clip = CurrentClip();
  m_Held.SetIdentity();
  clip.Sample(float(clip.frameCount - 1), &m_Held.bones[1]);
}

// --- the set

ZAnimBufferControler::ZAnimBufferControler(const ZHFlowClipBlock& block, ZHFlowAnimCache& cache)
    : m_Block(block), m_Cache(cache) {
  for (int i = 0; i < ZHFlowPalette::kMatrices; ++i) {
    ZMat3::SetIdentity(m_Bind[i].rot);
    m_Bind[i].pos = ZVec3{0.0f, 0.0f, 0.0f};
    m_InvBind[i] = m_Bind[i];
  }
  for (const GroupModeClips& row : kClipTable) {
    m_GroupNumbers[row.group] = std::uint8_t(row.group);
    for (int v = 0; v < kVariants; ++v) {
      // Rows of the same group share a buffer per variant, one slot per mode, so only the group's
      // first row creates it.
      std::unique_ptr<ZAnimBuffer>& buffer = m_Buffers[row.group][v];
      if (!buffer) {
        buffer = std::make_unique<ZAnimBuffer>();
        buffer->set = this;
        m_MemoryUsed += sizeof(ZAnimBuffer);
      }
      std::unique_ptr<ZAnimMode> mode = row.group == kDeathGroup ? std::make_unique<ZAnimModeHold>(*this)
                                                                 : std::make_unique<ZAnimMode>(*this);
      for (const ClipChoice& choice : row.clips) {
        if (!choice.name) break;
        const int clip = block.FindClip(choice.name);
        if (clip >= 0) mode->AddClip(clip, float(choice.weight));
      }
      // An empty mode is never stored, so GetMode answers null for it and Start never sees a mode
      // without entries.
      if (mode->GetEntryCount() == 0) continue;
      mode->Start(v);
      // The cast holds because the same group test chose the type above.
      if (row.group == kDeathGroup) static_cast<ZAnimModeHold*>(mode.get())->BakeHeld();
      m_MemoryUsed += row.group == kDeathGroup ? sizeof(ZAnimModeHold) : sizeof(ZAnimMode);
      buffer->modes[row.mode] = std::move(mode);
    }
  }
}

ZAnimBufferControler::~ZAnimBufferControler() = default;

void ZAnimBufferControler::SetBindPose(const ZMatPos* bones, int count) {
  // Matrix i takes bones[i - 1], since matrix 0 is no bone. Matrices past `count` go back to
  // identity, and the inverse is renewed with each one because BlendInto needs the pair to match.
  for (int i = 1; i < ZHFlowPalette::kMatrices; ++i) {
    if (i - 1 < count) {
      m_Bind[i] = bones[i - 1];
    } else {
      ZMat3::SetIdentity(m_Bind[i].rot);
      m_Bind[i].pos = ZVec3{0.0f, 0.0f, 0.0f};
    }
    Invert(m_InvBind[i], m_Bind[i]);
  }
}

ZAnimBufferControler::ZAnimMode* ZAnimBufferControler::GetMode(int group, int variant, int mode) const {
  if (group < 0 || group >= kGroups || variant < 0 || variant >= kVariants || mode < 0 || mode >= kModes)
    return nullptr;
  // Groups absent from the clip table have no buffer.
  const ZAnimBuffer* buffer = m_Buffers[group][variant].get();
  return buffer ? buffer->modes[mode].get() : nullptr;
}

bool ZAnimBufferControler::HasGroup(int group) const {
  // Variant 0 speaks for all eight, as the constructor gives each variant the same modes.
  for (int m = 0; m < kModes; ++m)
    if (GetMode(group, 0, m)) return true;
  return false;
}

float ZAnimBufferControler::GetClipSpeed(int group, int variant, int mode) const {
  const ZAnimMode* m = GetMode(group, variant, mode);
  return m ? m->CurrentClip().speed : -1.0f;
}

// On a tie the lower variant wins, and `playCount` is left untouched when nothing is found. A
// death reference set to this count shows the live clip until that play ends, then the held frame.
int ZAnimBufferControler::FindVariantEndingFirst(int group, std::int32_t& playCount) const {
  int best = -1;
  float bestTime = 0.0f;
  for (int v = 0; v < kVariants; ++v) {
    const ZAnimMode* m = GetMode(group, v, 0);
    if (!m) continue;
    const float left = m->GetTimeLeft();
    if (best < 0 || left < bestTime) {
      best = v;
      bestTime = left;
      playCount = m->GetPlayCount();
    }
  }
  return best;
}

void ZAnimBufferControler::Advance(float frameSeconds, std::int32_t tick) {
  m_Tick = tick;
  // The tick is stored even when no time passes; the negated test also turns away NaN.
  if (!(frameSeconds > 0.0f)) return;
  for (auto& group : m_Buffers)
    for (auto& buffer : group)
      if (buffer)
        for (auto& mode : buffer->modes)
          if (mode) mode->Advance(frameSeconds);
}

void ZAnimBufferControler::ResetCache() {
  for (auto& group : m_Buffers)
    for (auto& buffer : group)
      if (buffer)
        for (auto& mode : buffer->modes)
          if (mode) mode->Forget();
  m_nBaking = 0;
  m_nCrossFades = 0;
  m_BakeGeneration = m_Cache.GetGeneration();
}

ZHFlowPalette* ZAnimBufferControler::Acquire(ZAnimMode& mode) {
  // Must come before the lookup and the queueing, or new entries would join a stale list.
  if (m_BakeGeneration != m_Cache.GetGeneration()) {
    // Another crowd started the frame's generation: what this set queued is gone.
    m_nBaking = 0;
    m_nCrossFades = 0;
    m_BakeGeneration = m_Cache.GetGeneration();
  }
  if (ZHFlowPalette* cached = mode.GetCached()) return cached;
  ZHFlowPalette* taken = m_Cache.Take();
  if (!taken) return nullptr;
  mode.SetCached(taken, m_Cache.GetGeneration());
  // A mode is queued once per generation, because later calls return at the cached palette above.
  if (m_nBaking < ZHFlowAnimCache::kEntries) m_Baking[m_nBaking++] = &mode;
  return taken;
}

const ZHFlowPalette* ZAnimBufferControler::GetPalette(int group, int variant, int mode, ZHFlowAnimRef person) {
  ZAnimMode* wanted = GetMode(group, variant, mode);
  if (!wanted) return nullptr;
  if (m_bFrozen) return wanted->GetCached();
  ZHFlowPalette* palette = Acquire(*wanted);
  // Records the new animation as the one shown, which ends any fade. A death mode keeps blendTick,
  // where it holds the play count reference.
  const auto remember = [&]() {
    person.group = std::uint8_t(group);
    person.variant = std::uint8_t(variant);
    person.mode = std::uint8_t(mode);
    if (!wanted->KeepsReference()) person.blendTick = 0;
  };
  if (!palette) {
    remember();
    return m_Cache.GetDefault();
  }
  const bool changed = person.group != group || person.variant != variant || person.mode != mode;
  // Group 0 means nothing has been shown yet, so there is nothing to fade from.
  if (changed && person.group != 0) {
    const int blend = wanted->GetBlendTime();
    ZAnimMode* old = GetMode(person.group, person.variant, person.mode);
    if (blend != 0 && old) {
      float weight = 1.0f;
      // While a fade runs, the person keeps its old group, variant and mode, so each call sees the
      // change again. The first call draws the old pose fully and sets the end tick; with the end
      // at 110, tick 104 gives the old pose a weight of 0.6.
      if (person.blendTick == 0) {
        person.blendTick = m_Tick + blend;
      } else if (m_Tick - person.blendTick >= 0) {
        remember();
        return palette;
      } else {
        weight = float(person.blendTick - m_Tick) / float(blend);
      }
      ZHFlowPalette* from = Acquire(*old);
      // With no room for a fade, control falls through to remember() and the person jumps to the
      // new pose.
      if (from && m_nCrossFades < kMaxCrossFades && !m_Cache.IsFull()) {
        ZHFlowPalette* result = m_Cache.Take();
        m_CrossFades[m_nCrossFades++] = CrossFade{result, palette, from, weight};
        return result;
      }
    }
  }
  remember();
  return palette;
}

const ZHFlowPalette* ZAnimBufferControler::GetHeldPalette(int group, int variant, int mode,
                                                          std::int32_t reference) const {
  const ZAnimMode* m = GetMode(group, variant, mode);
  return m ? m->GetHeldPalette(reference) : nullptr;
}

void ZAnimBufferControler::Bake() {
  // Under a newer generation the queued palettes may already belong to other modes, so nothing is
  // written.
  if (m_BakeGeneration != m_Cache.GetGeneration()) return;
  for (int i = 0; i < m_nBaking; ++i)
    if (ZHFlowPalette* palette = m_Baking[i]->GetCached()) m_Baking[i]->Bake(*palette, m_Tick);
  // The fades read palettes posed by the loop above, so they must come second.
  for (int i = 0; i < m_nCrossFades; ++i) BlendInto(m_CrossFades[i]);
  m_nCrossFades = 0;
}

void ZAnimBufferControler::BlendInto(const CrossFade& fade) const {
  ZHFlowPalette& out = *fade.result;
  const float w = fade.weight;
  ZMat3::SetIdentity(out.bones[0].rot);
  out.bones[0].pos = ZVec3{0.0f, 0.0f, 0.0f};
  for (int b = 1; b < ZHFlowPalette::kMatrices; ++b) {
    // Both poses as posed bones (skinning transform o bind pose): blending skinning transforms
    // directly would swing a bone about the character's origin instead of its joint.
    ZMatPos to, from, mixed;
    ZMatPos::Compose(to, fade.to->bones[b], m_Bind[b]);
    ZMatPos::Compose(from, fade.from->bones[b], m_Bind[b]);
    ZVec3::Lerp(mixed.pos, to.pos, from.pos, w);
    ZVec3::Lerp(mixed.rot.row0, to.rot.row0, from.rot.row0, w);
    ZVec3::Lerp(mixed.rot.row1, to.rot.row1, from.rot.row1, w);
    // Only two rows are blended; the third is rebuilt from them, and Orthonormalize restores the
    // unit length that blending shortens.
    ZVec3::Cross(mixed.rot.row2, mixed.rot.row1, mixed.rot.row0);
    ZMat3::Orthonormalize(mixed.rot);
    // Removing the bind pose turns the posed bone back into a skinning transform, so a weight of 1
    // reproduces the old palette.
    ZMatPos::Compose(out.bones[b], mixed, m_InvBind[b]);
  }
}

}  // namespace vq
