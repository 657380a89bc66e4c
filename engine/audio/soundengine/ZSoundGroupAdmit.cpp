// Admission to a group with limiting enabled: the members' slots, the victim a newcomer may
// take a slot from, and the fades of a steal.
#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"

namespace vq {

namespace {

// Stops an instance that gives way, or releases and frees it when nothing will want it again.
void GiveWay(ZSoundInstance& instance) {
  const bool release = (instance.m_uFlags & ZSoundInstance::kFreeOnStop) != 0 &&
                       (instance.m_uFlags & ZSoundInstance::kLooping) == 0;
  ZDllSound* engine = GetSoundEngine();
  if (release && engine) {
    instance.Release();
    engine->FreeInstance(&instance);
  } else {
    instance.Stop();
  }
}

}  // namespace

bool ZSoundGroup::Admit(const ZSoundBlockView& block, std::uint8_t* group, ZSoundInstance& instance) {
  if (!IsGroup(block, group) || group[snd::kGroupLimiting] == 0) return true;
  const std::uint32_t handle = instance.GetHandle();
  ZSoundHandleArray members(block, group, snd::kGroupMembers);
  if (members.Contains(handle)) return false;
  const std::int16_t current = std::int16_t(LoadLE16(group + snd::kGroupCurrent));
  if (current + 1 <= int(LoadLE16(group + snd::kGroupMaxMembers))) {
    if (members.Append(handle)) StoreLE16(group + snd::kGroupCurrent, std::uint16_t(current + 1));
    return true;
  }
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* victim = nullptr;
  for (int i = 0; i < members.GetCount(); ++i) {
    const std::uint32_t member = members.Get(i);
    ZSoundInstance* other = engine ? engine->GetInstance(member) : nullptr;
    if (!other) {
      members.Replace(member, handle);
      return true;
    }
    if (!victim || other->m_fPriority < victim->m_fPriority || (victim->m_uFlags & ZSoundInstance::kStarted) == 0)
      victim = other;
  }
  if (!victim) return false;

  const bool fade = group[snd::kGroupFadeOnSteal] != 0;
  const bool styled = group[snd::kGroupStealStyle] != 0;
  const bool victimStarted = (victim->m_uFlags & ZSoundInstance::kStarted) != 0;
  if (instance.m_fPriority > victim->m_fPriority || !victimStarted) {
    // The slot changes hands first: a victim that stops at once leaves the group and must not
    // take the newcomer's count with it.
    members.Replace(victim->GetHandle(), handle);
    if (fade && styled) {
      victim->FadeOut(kStealOutStyled, 0.0f, 0.0f);
      instance.FadeIn(kStealInStyled, 0.0f, 1.0f);
    } else if (fade) {
      victim->FadeOut(kStealOutPlain, 0.0f, 0.0f);
      instance.FadeIn(kStealInPlain, kStealDelayPlain, 1.0f);
    } else {
      GiveWay(*victim);
    }
    return true;
  }
  if (fade && (victim->m_uFlags & ZSoundInstance::kFadingDown) != 0) {
    members.Replace(victim->GetHandle(), handle);
    if (styled) {
      instance.FadeIn(kFollowInStyled, 0.0f, 1.0f);
    } else {
      instance.FadeIn(kFollowInPlain, kFollowDelayPlain, 1.0f);
    }
    return true;
  }
  GiveWay(instance);
  return false;
}

}  // namespace vq
