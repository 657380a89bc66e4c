/*
 * Ties an action's callbacks to the animation channel it started last. PlayAnimation stores the
 * channel in m_pActiveAnimation and the three callback adders attach to it, so they have to run
 * after a successful PlayAnimation; otherwise they log a message and set nothing. The two free
 * functions at the end send raw numbered messages to a character.
 */
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace velmoraction {

constexpr std::uint32_t kMsgCharacter2351 = 2351;
constexpr std::uint32_t kMsgCharacter2353 = 2353;

}  // namespace velmoraction

ZVelmorAction::ZVelmorAction(std::int32_t actionId, ZVelmor3* player)
    : ZLnkAction(actionId), m_pPlayer(player ? player : ZVelmor3::GetGamePlayer()) {}

const Animation::Header* ZVelmorAction::ActiveHeader(const char* what) const {
  const Animation::Header* header = m_pActiveAnimation ? m_pActiveAnimation->m_pHeader : nullptr;
  if (!header) {
    const char* name = GetName();
    Log("Player action %s (0x%08X): %s without an animation playing; no callback is set", name ? name : "?",
        unsigned(GetActionId()), what);
  }
  return header;
}

void ZVelmorAction::AddEventCallbacksByName(const char* name, std::uint32_t value) {
  // The header is checked first, so a missing animation is logged even when the name is null as
  // well; a null name with an animation playing returns silently.
  if (!ActiveHeader("event callbacks by name") || !name) return;
  m_pActiveAnimation->AddNamedEventCallbacks(name, ZIKLNKOBJ::kCallbackActionAnimEvent, value,
                                             Animation::kCallbackOnClear);
}

void ZVelmorAction::AddEventCallbacksByKey(std::int32_t key, std::uint32_t value) {
  if (!ActiveHeader("event callbacks by key")) return;
  m_pActiveAnimation->AddEventCallbacks(key, ZIKLNKOBJ::kCallbackActionAnimEvent, value,
                                        Animation::kCallbackOnClear, 0);
}

void ZVelmorAction::AddFrameCallback(float frame, std::uint32_t value) {
  if (!ActiveHeader("a frame callback")) return;
  m_pActiveAnimation->AddFrameCallback(frame, ZIKLNKOBJ::kCallbackActionAnimEvent, value);
}

Animation::ActiveAnimation* ZVelmorAction::PlayAnimation(const Animation::Header* anim, float startFrame,
                                                         float endFrame) {
  // Cleared before the checks so that each early return leaves no active animation. A callback
  // added after a failed start is then refused by ActiveHeader instead of landing on the previous
  // channel.
  m_pActiveAnimation = nullptr;
  if (!m_pPlayer) return nullptr;
  if (!anim) {
    const char* name = GetName();
    Log("Player action %s (0x%08X): its animation is missing from the player's set; nothing plays",
        name ? name : "?", unsigned(GetActionId()));
    return nullptr;
  }
  // With 30 frames, -1 becomes 29, the index of the last frame. The comparison is exact, so -2
  // would be passed on unchanged.
  if (endFrame == -1.0f) endFrame = float(anim->m_nFrames - 1);
  // The qualified call runs ZLNKOBJ's own PlayAnimation and bypasses any override in the player's
  // class.
  m_pActiveAnimation = m_pPlayer->ZLNKOBJ::PlayAnimation(anim, playflags::kStopSameKind, startFrame, endFrame, 1.0f);
  return m_pActiveAnimation;
}

void SendCharacterMessage2353(ZGEOM* character) {
  if (character) character->HandleMessage(velmoraction::kMsgCharacter2353, 0, nullptr);
}

void SendCharacterMessage2351(ZGEOM* character, const char* text) {
  if (!character) return;
  ZMessagePayload<const char*> payload(text);
  character->HandleMessage(velmoraction::kMsgCharacter2351, payload.Handle(), nullptr);
}

}  // namespace vq
