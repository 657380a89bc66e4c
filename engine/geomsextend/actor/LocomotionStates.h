// Locomotion states: the steps of an actor's action program (follow a path segment, play a
// full-body animation, lie dead, be wounded, cross a special link, stand idle). One static
// instance of each state serves every actor; a state keeps no data and works on the actor it
// is handed. The instances sit in a table of 20 indexed by program number: the engine fills
// 0-5, the game may install its own states at the free numbers (6-19) and map the links of
// routes to them through the path-action table.
//
// Enter and Exit: with force false they answer whether the state takes over now / has
// finished; with force true they enter / leave and their answer is ignored.
#pragma once

namespace vq {

class ZActor;

namespace Animation {
struct ActiveAnimation;
}

namespace Locomotion {

class ZState {
 public:
  virtual ~ZState() = default;
  virtual void Update(ZActor& actor, float frameTime) = 0;
  virtual bool Enter(ZActor& actor, bool force);
  virtual bool Exit(ZActor& actor, bool force);
  // The walker's speed when the segment before this state ends.
  virtual float GetEntrySpeed(ZActor& actor);
  virtual float ReservedA(ZActor& actor, float value);
  virtual bool CanRequestPath(ZActor& actor);
  virtual bool CanBeInterrupted(ZActor& actor);
  virtual void OnAnimationEnded(ZActor& actor, Animation::ActiveAnimation* animation);
  virtual void ReservedB() {}
};

// Program 0: walk the segment of the queue entry along the route.
class ZFollowPath final : public ZState {
 public:
  void Update(ZActor& actor, float frameTime) override;
  bool Enter(ZActor& actor, bool force) override;
  bool Exit(ZActor& actor, bool force) override;
};

// Program 1: the body follows a full-body animation's root motion.
class ZFullBody final : public ZState {
 public:
  void Update(ZActor& actor, float frameTime) override;
  bool Enter(ZActor& actor, bool force) override;
  bool Exit(ZActor& actor, bool force) override;
};

// Program 2: the walker stays stopped.
class ZDead final : public ZState {
 public:
  void Update(ZActor& actor, float frameTime) override;
  bool Enter(ZActor& actor, bool force) override;
};

// Program 3: no gait animation, the walker stopped.
class ZWounded final : public ZState {
 public:
  void Update(ZActor& actor, float frameTime) override;
};

// Program 4: a link of the route the game crosses with states of its own; it never takes over
// and never finishes by itself.
class ZSpecialLink final : public ZState {
 public:
  void Update(ZActor&, float) override {}
  bool Enter(ZActor&, bool) override { return false; }
};

// Program 5: stand.
class ZIdle final : public ZState {
 public:
  void Update(ZActor& actor, float frameTime) override;
  bool Enter(ZActor& actor, bool force) override;
};

constexpr int kStateCount = 20;

// The state of a program number; null for 255 and for free entries.
ZState* GetState(int program);
// Installs a state at a program number (0-19; the game's own states, tests).
void SetState(int program, ZState* state);

// The path-action table: which program runs a stretch of a route whose waypoints carry a flag
// byte. Flag 0 (plain walking) follows the path; flags 1-19 are special links (doors, lifts,
// ladders) and run the special-link state until the game maps them to states of its own.
constexpr int kPathActionCount = 20;
// The program of a waypoint flag; a flag beyond the table is a special link.
int GetPathActionProgram(int flag);
// Maps a waypoint flag (0-19) to a program (0-19): how the game's link states are chosen.
void SetPathActionProgram(int flag, int program);

}  // namespace Locomotion
}  // namespace vq
