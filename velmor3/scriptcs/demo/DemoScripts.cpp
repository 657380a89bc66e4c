// The demo scene's script module. Class "demo_watchman" (parameter: the geom it watches, by
// scene path): it waits a second, then sends the watched geom the message that starts the
// geom's clock and reports what the geom answered, then waits for good. Class "demo_walker"
// (parameters: an IK linked object and the geom it looks at, by scene path): it lets the object
// walk on its walk cycle (started by the object's StartAnim controller) for a second and a half,
// saying at which frames the cycle sets down each foot (its named events "Foot_L" and
// "Foot_R"), the cycle's root motion carrying the character across the room, then stops it,
// plays the stand once, waits for it to end and has the character look at the geom. Class
// "demo_guard" (parameters: the guard, its pistol and the lantern it shoots) says when its
// guard's vision sees and loses the walker; 2.8 s in (while the opening still shows the guard,
// so that he is in view) it stops the guard's turning,
// faces it away from the lantern's side (a character looks along its -z), gives it the pistol,
// chambers a round and fires, and says what the shot hit. Class "demo_patrol" walks a guard
// round its waypoints and raises its group's alarm when the guard sees someone, and class
// "demo_player" says how far the player got along its course (see below); class "demo_car"
// sends the demo's car round its road, and class "demo_sentry" has the sentry on the course
// fire at a player who comes up to him; class "demo_lookout" turns a guard on the spot until
// someone seizes him (at the end of the classes).
// All log each step to standard error.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

#define VQ_SCRIPT_VISIBLE __attribute__((visibility("default")))
#define VQ_SCRIPT_EXPORT extern "C" VQ_SCRIPT_VISIBLE

extern "C" {
VQ_SCRIPT_VISIBLE ScriptModuleServices vq_script_services;
VQ_SCRIPT_VISIBLE ScriptInstance* vq_script_current_instance;
VQ_SCRIPT_VISIBLE ScriptNative vq_script_natives[kScriptNativeCount];
}

namespace {

// The message the watched geom's clock controller starts on (its "m_iStartMessage").
constexpr std::uint32_t kStartClock = 2200;

struct WatchmanData {
  std::uint32_t watched;  // geom reference
};
struct WatchmanLocals {
  std::int32_t step;
};

float WatchmanMain(ScriptInstance* instance) {
  auto* d = static_cast<WatchmanData*>(instance->scriptData);
  auto* l = reinterpret_cast<WatchmanLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  switch (l->step++) {
    case 0:
      std::fprintf(stderr, "demo_watchman: on duty, waiting one second\n");
      return 1.0f;
    case 1: {
      std::uint32_t word = 0;
      const std::intptr_t answer =
          vq_script_services.SendGeomMessage(d->watched, kStartClock, &word, instance->owner);
      std::fprintf(stderr, "demo_watchman: told geom %08x to start its clock; it answered %ld\n",
                   unsigned(d->watched), long(answer));
      return -1.0f;  // nothing more to do
    }
    default:
      return -1.0f;
  }
}

void WatchmanReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(std::uint32_t));
}

void WatchmanInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  std::fprintf(stderr, "demo_watchman: watching geom %08x\n",
               unsigned(static_cast<WatchmanData*>(instance->scriptData)->watched));
}

// The animation natives, called by slot as the engine's table holds them.
using AnimStopAllFn = void (*)(std::uint32_t);
using AnimFindFn = std::int32_t (*)(std::uint32_t, const char*);
using AnimIsPlayingFn = bool (*)(std::uint32_t, std::int32_t);
using AnimPlayFn = std::int32_t (*)(std::uint32_t, std::int32_t, std::uint32_t, float, float, float);
using GeomGetWorldPositionFn = void (*)(vq::ZVec3*, std::uint32_t);
using ActorLookAtGeomFn = void (*)(std::uint32_t, std::uint32_t);
using AnimFindNamedEventFn = std::int32_t (*)(std::uint32_t, std::int32_t, const char*);
constexpr int kGeomGetWorldPosition = 466;
constexpr int kAnimStopAll = 14;
constexpr int kAnimFind = 16;
constexpr int kAnimIsPlaying = 17;
constexpr int kAnimPlay = 19;
constexpr int kActorLookAtGeom = 25;
constexpr int kAnimFindNamedEvent = 29;
constexpr std::uint32_t kPlayOnceAlone = 0x1;
constexpr std::uint32_t kPlayLoop = 0x1 | 0x4;

template <class Fn>
Fn Native(int slot) {
  return reinterpret_cast<Fn>(vq_script_natives[slot]);
}

// Plays the level's sound named by the level value `value` (a sound id) where `geom` stands;
// the instance, 0 when none plays.
using GetLevelValueFn = std::int32_t (*)(const char*);
using GeomPlaySoundFn = std::uint32_t (*)(std::uint32_t, std::int32_t);
constexpr int kGetLevelValue = 651;
constexpr int kGeomPlaySound = 680;
std::uint32_t PlayLevelSound(std::uint32_t geom, const char* value) {
  const std::int32_t id = Native<GetLevelValueFn>(kGetLevelValue)(value);
  return id != 0 ? Native<GeomPlaySoundFn>(kGeomPlaySound)(geom, id) : 0;
}

// A vector argument or result of a native: three floats, passed as the engine's vector type.
vq::ZVec3* AsVec(float* xyz) { return reinterpret_cast<vq::ZVec3*>(xyz); }
const vq::ZVec3* AsVec(const float* xyz) { return reinterpret_cast<const vq::ZVec3*>(xyz); }

// Where a geom stands.
void WorldPosition(std::uint32_t geom, float (&at)[3]) {
  at[0] = at[1] = at[2] = 0.0f;
  Native<GeomGetWorldPositionFn>(kGeomGetWorldPosition)(AsVec(at), geom);
}

struct WalkerData {
  std::uint32_t walker;  // geom reference of the linked object
  std::uint32_t sight;   // geom reference of what it looks at once it stands
};
struct WalkerLocals {
  std::int32_t step;
  std::int32_t stand;
};

float WalkerMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<WalkerLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  const auto* d = static_cast<WalkerData*>(instance->scriptData);
  const std::uint32_t self = d->walker;
  switch (l->step++) {
    case 0: {
      // The object's StartAnim controller started the walk when the scene started.
      const std::int32_t walk = Native<AnimFindFn>(kAnimFind)(self, "Walk");
      const bool walking = Native<AnimIsPlayingFn>(kAnimIsPlaying)(self, walk);
      std::fprintf(stderr, "demo_walker: starts Walk (animation %d, %s)\n", int(walk),
                   walking ? "playing" : "not playing");
      // The walk cycle's foot events, as the animation holds them.
      const auto findNamedEvent = Native<AnimFindNamedEventFn>(kAnimFindNamedEvent);
      std::fprintf(stderr, "demo_walker: Walk sets down Foot_L at frame %d and Foot_R at frame %d\n",
                   int(findNamedEvent(self, walk, "Foot_L")), int(findNamedEvent(self, walk, "Foot_R")));
      return 1.5f;
    }
    case 1: {
      Native<AnimStopAllFn>(kAnimStopAll)(self);
      float at[3];
      WorldPosition(self, at);
      std::fprintf(stderr, "demo_walker: ends Walk at (%.0f, %.0f, %.0f)\n", double(at[0]), double(at[1]), double(at[2]));
      l->stand = Native<AnimFindFn>(kAnimFind)(self, "Stand");
      const std::int32_t id = Native<AnimPlayFn>(kAnimPlay)(self, l->stand, kPlayOnceAlone, 0.0f, -1.0f, 1.0f);
      std::fprintf(stderr, "demo_walker: starts Stand (animation %d, play id %d)\n", int(l->stand), int(id));
      return 0.1f;
    }
    default:
      if (Native<AnimIsPlayingFn>(kAnimIsPlaying)(self, l->stand)) {
        --l->step;
        return 0.1f;
      }
      std::fprintf(stderr, "demo_walker: ends Stand and stands\n");
      Native<ActorLookAtGeomFn>(kActorLookAtGeom)(self, d->sight);
      std::fprintf(stderr, "demo_walker: looks at geom %08x\n", unsigned(d->sight));
      // It stands on in its stand pose, which keeps its bones posed and its head turned.
      Native<AnimPlayFn>(kAnimPlay)(self, l->stand, kPlayLoop, 0.0f, -1.0f, 1.0f);
      return -1.0f;
  }
}

void WalkerReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, 2 * sizeof(std::uint32_t));
}

void WalkerInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  std::fprintf(stderr, "demo_walker: walking geom %08x\n",
               unsigned(static_cast<WalkerData*>(instance->scriptData)->walker));
}

// Class "demo_guard": stands by its guard and says what the guard's vision tells it: message
// 2056 when a seeable comes into view, 2057 when it is lost; and 2375, which a shot of the
// guard's sends it with the geom it hit.
constexpr std::uint32_t kSeen = 2056;
constexpr std::uint32_t kLost = 2057;
constexpr std::uint32_t kShotHit = 2375;
// The message that stops the guard's Spin controller (a render entry removed).
constexpr std::uint32_t kStopTurning = 2053;

using GeomSetFacingFn = void (*)(std::uint32_t, const vq::ZVec3*, const vq::ZVec3*);
using ItemSetHolderFn = bool (*)(std::uint32_t, std::uint32_t);
using ItemSetStateFn = void (*)(std::uint32_t, std::int32_t);
using ItemGetStateFn = std::int32_t (*)(std::uint32_t);
constexpr int kGeomSetFacing = 469;
constexpr int kItemSetHolder = 608;
constexpr int kItemSetState = 612;
constexpr int kItemGetState = 613;
// Item states: normal, firing, chambering.
constexpr std::int32_t kItemNormal = 0x01;
constexpr std::int32_t kItemFiring = 0x08;
constexpr std::int32_t kItemChambering = 0x40;

struct GuardData {
  std::uint32_t guard;    // geom references
  std::uint32_t pistol;
  std::uint32_t lantern;
};
struct GuardLocals {
  std::int32_t step;
};

void GuardShoots(const GuardData& d) {
  std::uint32_t word = 0;
  vq_script_services.SendGeomMessage(d.guard, kStopTurning, &word, d.guard);
  // The guard stands at its post and turns its back to the lantern's side: it aims along -z.
  const float post[3] = {150.0f, 0.0f, -120.0f};
  const float away[3] = {1.0f, 0.0f, 0.0f};
  Native<GeomSetFacingFn>(kGeomSetFacing)(d.guard, AsVec(post), AsVec(away));
  const bool held = Native<ItemSetHolderFn>(kItemSetHolder)(d.guard, d.pistol);
  std::fprintf(stderr, "demo_guard: draws the pistol (%s)\n", held ? "held" : "not an item");
  const auto setState = Native<ItemSetStateFn>(kItemSetState);
  setState(d.pistol, kItemChambering);
  setState(d.pistol, kItemNormal);
  setState(d.pistol, kItemFiring);
  std::fprintf(stderr, "demo_guard: fires at the lantern %08x (pistol state %d)\n", unsigned(d.lantern),
               int(Native<ItemGetStateFn>(kItemGetState)(d.pistol)));
  std::fprintf(stderr, "demo_guard: the shot sounds (%s)\n",
               PlayLevelSound(d.pistol, "DemoShotSound") ? "playing" : "silent");
}

float GuardMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<GuardLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  switch (l->step++) {
    case 0:
      std::fprintf(stderr, "demo_guard: on watch\n");
      // Messages reach the handler as they come instead of waiting in the queue.
      instance->flags &= ~(kScriptQueueMode | kScriptBlockActivation4);
      return 2.8f;
    case 1:
      GuardShoots(*static_cast<GuardData*>(instance->scriptData));
      return 1000.0f;
    default:
      return 1000.0f;  // waits, and hears its guard's messages meanwhile
  }
}

void GuardMessage(ScriptInstance* instance, std::uint32_t id, const void* data) {
  if (id == kSeen) std::fprintf(stderr, "demo_guard: seen someone\n");
  if (id == kLost) std::fprintf(stderr, "demo_guard: lost someone\n");
  if (id == kShotHit) {
    const std::uint32_t hit = data ? *static_cast<const std::uint32_t*>(data) : 0;
    std::fprintf(stderr, "demo_guard: the shot hit geom %08x\n", unsigned(hit));
    // The lantern stands outside the rooms; its breaking is played where it stood, which puts
    // the sound in the room around it.
    const auto* d = static_cast<const GuardData*>(instance->scriptData);
    if (hit != 0 && hit == d->lantern)
      std::fprintf(stderr, "demo_guard: the lantern breaks (%s)\n",
                   PlayLevelSound(d->lantern, "DemoShatterSound") ? "heard" : "silent");
  }
}

void GuardReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(GuardData));
}

void GuardInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

// Class "demo_patrol" (parameters: an actor, the arbiter of its group and three waypoint geoms):
// walks the actor from waypoint to waypoint round and round (ActorWalkTo), saying where it
// heads and where it arrives; the first time the actor's vision sees someone it says so and
// raises the group's alarm (message "globalalarm" to the arbiter, alarm 1).
constexpr std::uint32_t kGlobalAlarm = 2048;   // "globalalarm"
constexpr std::int32_t kPatrolAlarm = 1;
constexpr float kPatrolArrived = 30.0f;  // units from a waypoint that count as there
constexpr float kPatrolPoll = 0.1f;       // seconds between looks at the actor's position

using ActorWalkToFn = std::int32_t (*)(std::uint32_t, float, float, float, float, std::int32_t, std::int32_t);
constexpr int kActorWalkTo = 235;

struct PatrolData {
  std::uint32_t actor;  // geom references
  std::uint32_t arbiter;
  std::uint32_t waypoints[3];
  std::int32_t alarmRaised;  // not a parameter: set once the alarm went up
};
struct PatrolLocals {
  std::int32_t step;
  std::int32_t target;  // waypoint index the actor heads for
};

void PatrolWalkTo(const PatrolData& d, int index) {
  float at[3];
  WorldPosition(d.waypoints[index], at);
  // No move set of the game's: the actor keeps its own gait.
  const std::int32_t answer = Native<ActorWalkToFn>(kActorWalkTo)(d.actor, at[0], at[1], at[2], 1.0f, -1, 0);
  std::fprintf(stderr, "demo_patrol: walks to waypoint %d at (%.0f, %.0f, %.0f) (request answered %d)\n", index + 1,
               double(at[0]), double(at[1]), double(at[2]), int(answer));
}

float PatrolMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<PatrolLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  const auto* d = static_cast<PatrolData*>(instance->scriptData);
  // The locals may come from a saved game: a waypoint that is none starts the round afresh.
  if (l->step == 0 || l->target < 0 || l->target >= int(std::size(d->waypoints))) {
    l->step = 1;
    instance->flags &= ~(kScriptQueueMode | kScriptBlockActivation4);
    l->target = 0;
    PatrolWalkTo(*d, l->target);
    return kPatrolPoll;
  }
  float at[3];
  float here[3];
  WorldPosition(d->waypoints[l->target], at);
  WorldPosition(d->actor, here);
  const float dx = here[0] - at[0], dz = here[2] - at[2];
  if (dx * dx + dz * dz < kPatrolArrived * kPatrolArrived) {
    std::fprintf(stderr, "demo_patrol: reaches waypoint %d at (%.0f, %.0f, %.0f)\n", l->target + 1, double(here[0]),
                 double(here[1]), double(here[2]));
    l->target = (l->target + 1) % 3;
    PatrolWalkTo(*d, l->target);
  }
  return kPatrolPoll;
}

void PatrolMessage(ScriptInstance* instance, std::uint32_t id, const void* /*data*/) {
  auto* d = static_cast<PatrolData*>(instance->scriptData);
  if (id != kSeen || d->alarmRaised) return;
  std::fprintf(stderr, "demo_patrol: sees someone and raises the alarm\n");
  d->alarmRaised = 1;
  std::int32_t alarm = kPatrolAlarm;
  vq_script_services.SendGeomMessage(d->arbiter, kGlobalAlarm, &alarm, d->actor);
}

void PatrolReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, 5 * sizeof(std::uint32_t));
}

void PatrolInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  std::fprintf(stderr, "demo_patrol: patrols with geom %08x\n",
               unsigned(static_cast<PatrolData*>(instance->scriptData)->actor));
}
// Class "demo_player" (parameters: the player, the wrench on its course and the closing film):
// looks at the player ten times a second and says, once each, when it is on the ramp, at its top,
// holds the wrench, reaches the wall, climbs the ladder and stands on top of the wall, with where
// it stands (its feet); then it asks the film to play (message 2060, no sender).
using ItemGetHolderFn = std::uint32_t (*)(std::uint32_t);
constexpr int kItemGetHolder = 611;

constexpr std::uint32_t kStartVideo = 2060;

struct PlayerData {
  std::uint32_t player;  // geom references
  std::uint32_t wrench;
  std::uint32_t film;
};
struct PlayerLocals {
  std::int32_t started;
  std::int32_t said;  // bit per milestone below
};

float PlayerMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<PlayerLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  const auto* d = static_cast<PlayerData*>(instance->scriptData);
  float at[3];
  WorldPosition(d->player, at);
  const float y = at[1], z = at[2];
  if (!l->started) {
    l->started = 1;
    std::fprintf(stderr, "demo_player: starts at (%.0f, %.0f, %.0f)\n", double(at[0]), double(at[1]), double(at[2]));
    return 0.1f;
  }
  const bool holds = Native<ItemGetHolderFn>(kItemGetHolder)(d->wrench) == d->player;
  const struct {
    bool reached;
    const char* what;
  } milestones[] = {
      {y > 10.0f && y < 50.0f, "is on the ramp"},
      {y > 50.0f && z < -650.0f, "is at the top of the ramp"},
      {holds, "holds the wrench"},
      {z < -850.0f, "is at the wall"},
      {y > 100.0f, "climbs the ladder"},
      {y > 214.0f && y < 218.0f && z < -900.0f, "stands on top of the wall"},
  };
  for (int i = 0; i < int(std::size(milestones)); ++i) {
    if (!milestones[i].reached || (l->said & (1 << i))) continue;
    l->said |= 1 << i;
    std::fprintf(stderr, "demo_player: %s at (%.0f, %.0f, %.0f)\n", milestones[i].what, double(at[0]),
                 double(at[1]), double(at[2]));
    if (i == int(std::size(milestones)) - 1) {
      std::fprintf(stderr, "demo_player: asks for the closing film\n");
      vq_script_services.SendGeomMessage(d->film, kStartVideo, nullptr, d->player);
    }
  }
  return 0.1f;
}

void PlayerReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(PlayerData));
}

void PlayerInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

// Class "demo_sentry" (parameters: the sentry's group, the sentry, his pistol and the player):
// looks at the player ten times a second; once the player has stood on the ground within
// kSentryReach of him for a second (not up on the ramp beside him, where the demo's run passes,
// nor passing by on his way over the course), the sentry looks at him and fires his pistol,
// then a shot every kSentryShotInterval seconds of game time while the player stays within
// reach, at most kSentryShots; each shot says which it is and where the player stands, and the
// first says that he draws. The character's shot at whom he looks is his class's.
constexpr float kSentryPoll = 0.1f;
constexpr float kSentryReach = 125.0f;         // units, on the ground (feet within 5 of his)
constexpr std::int32_t kSentryLinger = 10;     // looks in a row before the first shot
constexpr float kSentryShotInterval = 0.5f;
constexpr std::int32_t kSentryShots = 4;
using ActorSetHeadTargetFn = void (*)(std::uint32_t, std::uint32_t);
constexpr int kActorSetHeadTarget = 255;

struct SentryData {
  std::uint32_t group;  // geom references
  std::uint32_t sentry;
  std::uint32_t pistol;
  std::uint32_t player;
};
struct SentryLocals {
  std::int32_t shots;  // fired so far
  std::int32_t near;   // looks in a row that found the player within reach
};

float SentryMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<SentryLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  const auto* d = static_cast<SentryData*>(instance->scriptData);
  if (l->shots < 0 || l->shots >= kSentryShots) return -1.0f;
  float here[3], there[3];
  WorldPosition(d->group, here);
  WorldPosition(d->player, there);
  const float dx = there[0] - here[0], dz = there[2] - here[2];
  const float flat = std::sqrt(dx * dx + dz * dz);
  if (flat > kSentryReach || flat < 1.0f || std::fabs(here[1] - there[1]) > 5.0f) {
    l->near = 0;
    return kSentryPoll;
  }
  if (l->shots == 0 && ++l->near < kSentryLinger) return kSentryPoll;
  // He looks at the player: what he fires at.
  Native<ActorSetHeadTargetFn>(kActorSetHeadTarget)(d->sentry, d->player);
  if (l->shots == 0) {
    const bool held = Native<ItemSetHolderFn>(kItemSetHolder)(d->sentry, d->pistol);
    std::fprintf(stderr, "demo_sentry: the player is %.0f away; draws the pistol (%s)\n", double(flat),
                 held ? "held" : "not an item");
  }
  const auto setState = Native<ItemSetStateFn>(kItemSetState);
  setState(d->pistol, kItemChambering);
  setState(d->pistol, kItemNormal);
  setState(d->pistol, kItemFiring);
  ++l->shots;
  std::fprintf(stderr, "demo_sentry: fires at the player at (%.0f, %.0f, %.0f), shot %d of %d (pistol state %d)\n",
               double(there[0]), double(there[1]), double(there[2]), int(l->shots), int(kSentryShots),
               int(Native<ItemGetStateFn>(kItemGetState)(d->pistol)));
  return kSentryShotInterval;
}

// A shot of his says what it hit (message 2375 with the geom it hit).
void SentryMessage(ScriptInstance* instance, std::uint32_t id, const void* data) {
  if (id != kShotHit) return;
  const std::uint32_t hit = data ? *static_cast<const std::uint32_t*>(data) : 0;
  const auto* d = static_cast<const SentryData*>(instance->scriptData);
  std::fprintf(stderr, "demo_sentry: the shot hit %s %08x\n", hit != 0 && hit == d->player ? "the player" : "geom",
               unsigned(hit));
}

void SentryReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(SentryData));
}

void SentryInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  // Messages reach the handler as they come instead of waiting in the queue.
  instance->flags &= ~(kScriptQueueMode | kScriptBlockActivation4);
}

// Class "demo_lookout" (parameters: the lookout's group and the lookout): turns the lookout on
// the spot at kLookoutTurnRate degrees a second of game time, setting his facing every
// kLookoutStep seconds, and says so once. The heading follows the game clock, not the count of
// steps, so a restored game turns him as the saved one would. Once he is no longer where he
// stood (a player took him as a shield, or drags him) or he hears that he is seized, knocked out
// or killed, he turns no more, and it says so.
using GetTimeSecondsFn = float (*)();
constexpr int kGetTimeSeconds = 650;
constexpr float kLookoutStep = 0.1f;
constexpr float kLookoutTurnRate = 20.0f;
constexpr float kLookoutMoved = 1.0f;  // units from his post that count as moved
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// The hostage taker's grip, the line-up's hold and interruption, knocked out, killed.
constexpr std::uint32_t kLookoutSeized[] = {2340, 2344, 2346, 2349, 2350};

struct LookoutData {
  std::uint32_t group;  // geom references
  std::uint32_t guard;
  std::int32_t stopped;  // not a parameter: set once he stops turning
};
struct LookoutLocals {
  std::int32_t step;
  float post[3];  // where his group stood when he started turning
  float start;    // game seconds when he started turning
};

void LookoutStops(LookoutData& d, const char* why) {
  if (d.stopped) return;
  d.stopped = 1;
  std::fprintf(stderr, "demo_lookout: stops turning (%s)\n", why);
}

float LookoutMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<LookoutLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  auto* d = static_cast<LookoutData*>(instance->scriptData);
  if (d->stopped) return -1.0f;
  float here[3];
  WorldPosition(d->group, here);
  if (l->step == 0) {
    l->step = 1;
    for (int i = 0; i < 3; ++i) l->post[i] = here[i];
    l->start = Native<GetTimeSecondsFn>(kGetTimeSeconds)();
    instance->flags &= ~(kScriptQueueMode | kScriptBlockActivation4);
    std::fprintf(stderr, "demo_lookout: turns on the spot at (%.0f, %.0f, %.0f)\n", double(here[0]), double(here[1]),
                 double(here[2]));
    return kLookoutStep;
  }
  const float dx = here[0] - l->post[0], dz = here[2] - l->post[2];
  if (dx * dx + dz * dz > kLookoutMoved * kLookoutMoved) {
    LookoutStops(*d, "moved from his post");
    return -1.0f;
  }
  const float heading = std::fmod((Native<GetTimeSecondsFn>(kGetTimeSeconds)() - l->start) * kLookoutTurnRate, 360.0f);
  const float a = heading * kDegreesToRadians;
  const float along[3] = {std::sin(a), 0.0f, std::cos(a)};
  Native<GeomSetFacingFn>(kGeomSetFacing)(d->group, AsVec(l->post), AsVec(along));
  return kLookoutStep;
}

void LookoutMessage(ScriptInstance* instance, std::uint32_t id, const void* /*data*/) {
  for (std::uint32_t seized : kLookoutSeized)
    if (id == seized) LookoutStops(*static_cast<LookoutData*>(instance->scriptData), "seized");
}

void LookoutReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, 2 * sizeof(std::uint32_t));
}

void LookoutInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

// --- The demo's car. Class "demo_car" (parameters: the car and the marker where its lap ends):
// sets the car's speeds (Car_SetSpeed, factor 0.5) and sends it round its road to the marker,
// stopping there (Car_SetTarget), then looks at it four times a second and says when it has
// come to rest after its lap.
using CarSetSpeedFn = std::int32_t (*)(std::uint32_t, float);
using CarSetTargetFn = std::int32_t (*)(std::uint32_t, float, float, float, bool);
constexpr int kCarSetTarget = 0;
constexpr int kCarSetSpeed = 1;
constexpr float kCarPoll = 0.25f;
constexpr float kCarSpeedFactor = 0.5f;

struct CarData {
  std::uint32_t car;     // geom references
  std::uint32_t lapEnd;
};
struct CarLocals {
  std::int32_t step;
  float last[3];   // where the car stood at the previous look
  float driven;    // how far it has come, in straight steps between looks
};

float CarMain(ScriptInstance* instance) {
  auto* l = reinterpret_cast<CarLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  const auto* d = static_cast<CarData*>(instance->scriptData);
  float here[3];
  WorldPosition(d->car, here);
  if (l->step == 0) {
    l->step = 1;
    float end[3];
    WorldPosition(d->lapEnd, end);
    const std::int32_t speed = Native<CarSetSpeedFn>(kCarSetSpeed)(d->car, kCarSpeedFactor);
    const std::int32_t target = Native<CarSetTargetFn>(kCarSetTarget)(d->car, end[0], end[1], end[2], true);
    std::fprintf(stderr, "demo_car: the car sets off round its road to (%.0f, %.0f, %.0f) (answered %d, %d)\n",
                 double(end[0]), double(end[1]), double(end[2]), int(speed), int(target));
    // Its engine runs where it sets off (the car's own group stands in no room, so the sound
    // is played at the lap's end marker, which the warehouse takes in).
    std::fprintf(stderr, "demo_car: its engine runs (%s)\n", PlayLevelSound(d->lapEnd, "DemoEngineSound") ? "heard" : "silent");
    for (int i = 0; i < 3; ++i) l->last[i] = here[i];
    return kCarPoll;
  }
  const float dx = here[0] - l->last[0], dz = here[2] - l->last[2];
  const float step = std::sqrt(dx * dx + dz * dz);
  for (int i = 0; i < 3; ++i) l->last[i] = here[i];
  l->driven += step;
  if (l->step == 1 && l->driven > 500.0f && step < 1.0f) {
    l->step = 2;
    std::fprintf(stderr, "demo_car: the car has come to rest after its lap at (%.0f, %.0f)\n", double(here[0]),
                 double(here[2]));
    return -1.0f;
  }
  return kCarPoll;
}

void CarReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, 2 * sizeof(std::uint32_t));
}

void CarInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  std::fprintf(stderr, "demo_car: drives geom %08x\n", unsigned(static_cast<CarData*>(instance->scriptData)->car));
}

const std::uint16_t kParameters[] = {ScriptParamWord(kScriptParamGeomPath, 1), kScriptParamEnd};
const std::uint16_t kWalkerParameters[] = {ScriptParamWord(kScriptParamGeomPath, 2), kScriptParamEnd};
const std::uint16_t kGuardParameters[] = {ScriptParamWord(kScriptParamGeomPath, 3), kScriptParamEnd};
const std::uint16_t kPatrolParameters[] = {ScriptParamWord(kScriptParamGeomPath, 5), kScriptParamEnd};
const std::uint16_t kPlayerParameters[] = {ScriptParamWord(kScriptParamGeomPath, 3), kScriptParamEnd};
const std::uint16_t kCarParameters[] = {ScriptParamWord(kScriptParamGeomPath, 2), kScriptParamEnd};
const std::uint16_t kSentryParameters[] = {ScriptParamWord(kScriptParamGeomPath, 4), kScriptParamEnd};
const std::uint16_t kLookoutParameters[] = {ScriptParamWord(kScriptParamGeomPath, 2), kScriptParamEnd};
const ScriptFunctionDesc kWatchmanMain = {WatchmanMain, sizeof(ScriptFrame) + sizeof(WatchmanLocals), {}, nullptr};
const ScriptStateDesc kWatchmanState = {&kWatchmanMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kWatchman = {
    "demo_watchman", sizeof(WatchmanData), 0, &kWatchmanState, nullptr, nullptr, nullptr, nullptr,
    nullptr, WatchmanReader, nullptr, WatchmanInit, nullptr, kParameters};

const ScriptFunctionDesc kWalkerMain = {WalkerMain, sizeof(ScriptFrame) + sizeof(WalkerLocals), {}, nullptr};
const ScriptStateDesc kWalkerState = {&kWalkerMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kWalker = {
    "demo_walker", sizeof(WalkerData), 0, &kWalkerState, nullptr, nullptr, nullptr, nullptr,
    nullptr, WalkerReader, nullptr, WalkerInit, nullptr, kWalkerParameters};

const ScriptFunctionDesc kGuardMain = {GuardMain, sizeof(ScriptFrame) + sizeof(GuardLocals), {}, nullptr};
const ScriptStateDesc kGuardState = {&kGuardMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kGuard = {
    "demo_guard", sizeof(GuardData), 0, &kGuardState, nullptr, nullptr, GuardMessage, nullptr,
    nullptr, GuardReader, nullptr, GuardInit, nullptr, kGuardParameters};

const ScriptFunctionDesc kPatrolMain = {PatrolMain, sizeof(ScriptFrame) + sizeof(PatrolLocals), {}, nullptr};
const ScriptStateDesc kPatrolState = {&kPatrolMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kPatrol = {
    "demo_patrol", sizeof(PatrolData), 0, &kPatrolState, nullptr, nullptr, PatrolMessage, nullptr,
    nullptr, PatrolReader, nullptr, PatrolInit, nullptr, kPatrolParameters};

const ScriptFunctionDesc kPlayerMain = {PlayerMain, sizeof(ScriptFrame) + sizeof(PlayerLocals), {}, nullptr};
const ScriptStateDesc kPlayerState = {&kPlayerMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kPlayer = {
    "demo_player", sizeof(PlayerData), 0, &kPlayerState, nullptr, nullptr, nullptr, nullptr,
    nullptr, PlayerReader, nullptr, PlayerInit, nullptr, kPlayerParameters};

const ScriptFunctionDesc kCarMain = {CarMain, sizeof(ScriptFrame) + sizeof(CarLocals), {}, nullptr};
const ScriptStateDesc kCarState = {&kCarMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kCar = {
    "demo_car", sizeof(CarData), 0, &kCarState, nullptr, nullptr, nullptr, nullptr,
    nullptr, CarReader, nullptr, CarInit, nullptr, kCarParameters};

const ScriptFunctionDesc kSentryMain = {SentryMain, sizeof(ScriptFrame) + sizeof(SentryLocals), {}, nullptr};
const ScriptStateDesc kSentryState = {&kSentryMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kSentry = {
    "demo_sentry", sizeof(SentryData), 0, &kSentryState, nullptr, nullptr, SentryMessage, nullptr,
    nullptr, SentryReader, nullptr, SentryInit, nullptr, kSentryParameters};

const ScriptFunctionDesc kLookoutMain = {LookoutMain, sizeof(ScriptFrame) + sizeof(LookoutLocals), {}, nullptr};
const ScriptStateDesc kLookoutState = {&kLookoutMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kLookout = {
    "demo_lookout", sizeof(LookoutData), 0, &kLookoutState, nullptr, nullptr, LookoutMessage, nullptr,
    nullptr, LookoutReader, nullptr, LookoutInit, nullptr, kLookoutParameters};

// Each class has one state and one function; the classes by their place in vq_script_classes.
const ScriptFunctionDesc* const kFunctions[] = {&kWatchmanMain, &kWalkerMain, &kGuardMain,  &kPatrolMain,
                                                 &kPlayerMain,   &kCarMain,    &kSentryMain, &kLookoutMain};
const ScriptStateDesc* const kStates[] = {&kWatchmanState, &kWalkerState, &kGuardState,  &kPatrolState,
                                          &kPlayerState,   &kCarState,    &kSentryState, &kLookoutState};
const std::uint16_t kClasses[] = {1, 2, 3, 4, 5, 6, 7, 8};
const ScriptModuleInfo kInfo = {VQ_SCRIPT_MODULE_INFO_HEADER, 8, kFunctions, 8, 0, kStates, kClasses, kClasses};

}  // namespace

VQ_SCRIPT_EXPORT const void* const vq_script_classes[] = {&kInfo,   &kWatchman, &kWalker,  &kGuard,  &kPatrol,
                                                          &kPlayer, &kCar,      &kSentry, &kLookout, nullptr};
