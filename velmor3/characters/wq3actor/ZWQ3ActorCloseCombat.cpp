// The character's side of the player's close combat, the least of it: the damage entry takes
// the amount off his health and he dies at 0; the kill line-up's messages knock him out, kill
// him or let him go; his death sound and timed speech are only logged, as the voices of the
// characters are not built yet.
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"

namespace vq {

namespace wq3actorcombat {

// The id is known only at run time, so it cannot be a case label; OnCloseCombatMessage compares it
// after its switch.
ZMessageId MSG_DAMAGE("MSG_DAMAGE");

constexpr std::uint32_t kMsgHeld = 2344;
constexpr std::uint32_t kMsgInterruptible = 2346;
constexpr std::uint32_t kMsgKnockedOut = 2349;
constexpr std::uint32_t kMsgKilled = 2350;
constexpr std::uint32_t kMsgLeftInAmbient = 2351;  // with the name of the animation he is left in
constexpr std::uint32_t kMsgReleased = 2353;

// The geom's path name, so that log lines tell apart characters who share a short name.
std::string NameOf(ZWQ3Actor& actor) {
  std::string name;
  actor.GetBaseGeom()->GetPathName(name, false);
  return name;
}

}  // namespace wq3actorcombat

using namespace wq3actorcombat;

// The result says whether the message was recognised, not whether it changed him: knocking out a
// dead man still returns 1.
int ZWQ3Actor::OnCloseCombatMessage(std::uint32_t message, std::uint32_t data) {
  switch (message) {
    case kMsgHeld:
    case kMsgInterruptible:
      // The message number picks the counter: 2344 lands in slot 4, and 2354 in slot 14, the last
      // of 15. A message outside 2340 to 2354 must not be counted this way, as it would write past
      // the array.
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      return 1;
    case kMsgTakenHostage:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      Log("%s is taken as a human shield", NameOf(*this).c_str());
      return 1;
    case kMsgKnockedOut:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      // Someone already down or dead keeps his state and gets no second ragdoll request, though
      // the message is still counted.
      if (IsAlive()) {
        SetActorState(kStateDown);
        Log("%s is knocked out", NameOf(*this).c_str());
        FallUnconscious();
      }
      return 1;
    case kMsgKilled:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      // Tests for dead rather than alive, so a man who is down can still be killed. Health goes to
      // 0 along with the state to keep the two in agreement.
      if (!IsDead()) {
        m_fHealth = 0.0f;
        SetActorState(kStateDead);
        Log("%s is killed", NameOf(*this).c_str());
      }
      return 1;
    // Only recorded: his actor state stays as it was, and the animation name in the data is not
    // read here.
    case kMsgLeftInAmbient:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      Log("%s is left stunned", NameOf(*this).c_str());
      return 1;
    case kMsgReleased:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      Log("%s is let go", NameOf(*this).c_str());
      return 1;
    case kMsgDisarmed:
      ++m_aTimesHeard[message - kFirstLineupMessage];
      m_nLastLineupMessage = message;
      Log("%s is disarmed", NameOf(*this).c_str());
      return 1;
    // Sedation and revival have counters of their own because 2206 and 2210 lie below the line-up
    // range; they leave m_nLastLineupMessage alone too.
    case kMsgSedated:
      ++m_nSedations;
      if (IsAlive()) SetActorState(kStateDown);
      Log("%s is sedated", NameOf(*this).c_str());
      return 1;
    case kMsgRevived:
      ++m_nRevivals;
      // Wakes only a man who is down; a dead one stays dead, yet the revival is counted. Health is
      // not restored here.
      if (IsDown()) SetActorState(kStateAlive);
      Log("%s is revived", NameOf(*this).c_str());
      return 1;
    default:
      break;
  }
  if (message != 0 && message == MSG_DAMAGE.Id()) {
    // A payload that does not resolve costs no health, but the message still counts as handled.
    if (const ZDamageInfo* damage = ZMessagePayload<ZDamageInfo>::Resolve(data))
      TakeDamage(*damage);
    else
      Log("%s: a damage message without its record is ignored", NameOf(*this).c_str());
    return 1;
  }
  return 0;
}

void ZWQ3Actor::FallUnconscious() {
  // The ragdoll is only how he falls: if it is refused, the down state set by the caller stands.
  if (!SetRagdoll(true, 0, false)) Log("%s has no ragdoll to fall with; he keeps his pose", NameOf(*this).c_str());
}

// Kind 3 shares the quick animation with kind 1; kind 2 and anything else unlisted give null, so
// callers must be ready for it.
const Animation::Header* ZWQ3Actor::GetSyringeDeathAnimation(std::int32_t kind) {
  switch (kind) {
    case 0: return GetAnimationByName("/Die/Syringe");
    case 1: return GetAnimationByName("/Die/Syringe_Quick");
    case 3: return GetAnimationByName("/Die/Syringe_Quick");
    case 4: return GetAnimationByName("/Die/Syringe_Sit");
    default: return nullptr;
  }
}

bool ZWQ3Actor::IsBloodyWeaponType(std::int32_t type) {
  // The edged and blunt close-combat weapons, their used variants included.
  struct Span {
    std::int32_t first, last;
  };
  // Both ends are inclusive, and a single type has first equal to last. Type 44 matches {39, 44};
  // 45 falls in a gap. The stun gun, 47, is left out between {46, 46} and {48, 50}, so its blow
  // does not pass as a bloody one.
  static constexpr Span kSpans[] = {{37, 37},   {39, 44},   {46, 46},   {48, 50},   {55, 57},
                                    {59, 60},   {187, 188}, {200, 202}, {234, 235}, {285, 285},
                                    {313, 319}};
  for (const Span& span : kSpans)
    if (type >= span.first && type <= span.last) return true;
  return false;
}

void ZWQ3Actor::SpawnBloodAt(const ZVec3& position, const ZVec3& direction, std::int32_t effectKind) {
  ++m_nBloodSpurts;
  m_vLastBloodAt = position;
  m_vLastBloodDirection = direction;
  m_nLastBloodKind = effectKind;
  Log("%s bleeds at (%.0f, %.0f, %.0f) (effect %d)", NameOf(*this).c_str(), double(position.x), double(position.y),
      double(position.z), int(effectKind));
}

void ZWQ3Actor::SpawnBloodSplatter(std::int32_t bone, std::int32_t strength) {
  ++m_nBloodSplatters;
  m_nLastSplatterBone = bone;
  m_nLastSplatterStrength = strength;
  Log("%s is splattered with blood at bone %d (strength %d)", NameOf(*this).c_str(), int(bone), int(strength));
}

void ZWQ3Actor::WaitForAttacker() {
  StopAnimations(false);
  m_bWaitingForAttacker = true;
  Log("%s stops and waits", NameOf(*this).c_str());
}

// The car is kept even when he was dead already; only the health and state change is skipped then.
void ZWQ3Actor::DieInElevator(ZGEOMREF car) {
  m_rDiedInElevator = car;
  if (!IsDead()) {
    m_fHealth = 0.0f;
    SetActorState(kStateDead);
  }
  // Looked up just for the log, so a car that no longer exists does not stop the death.
  ZGEOM* geom = GetGeomFromRef(car);
  Log("%s dies in the elevator car %s", NameOf(*this).c_str(), geom ? geom->GetName() : "(gone)");
}

void ZWQ3Actor::SayDeathSound() { Log("%s gives his death cry", NameOf(*this).c_str()); }

void ZWQ3Actor::Speak(std::int32_t sound, std::int32_t variant) {
  Log("%s speaks line %d (variant %d)", NameOf(*this).c_str(), int(sound), int(variant));
}

}  // namespace vq
