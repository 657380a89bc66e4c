// BaseMover: the part of a vehicle's mover that does not depend on how it moves. It registers
// the vehicle with the scene's path finder as up to two moving obstacles, so that walkers keep
// out of it and out of the space just ahead of it, and it keeps the vehicle's engine sounds
// (start, loop, stop, turn) in step through the geoms' sound engine.
//
// Obstacles: the body box (category mask 1, 1.03 x the vehicle's half size in x and z) follows
// the vehicle while it is enabled; the warning box (mask 2, 1.5 x) is placed 1.5 x its own
// half length ahead on the path while the vehicle moves. Walkers standing in the body box
// count as hit by a solid obstacle, in the warning box they let themselves be pushed aside.
// The obstacles are registered with the path finder of the installed ZPathFinderAccess when
// InitObstacles runs, and removed from that same path finder when the mover goes: the scene's
// vehicles go before its path finder.
//
// Saved: m_vWarningBoxSize (the rest is rebuilt). Main thread only.
#pragma once

#include <cstdint>

#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class PathFinderIF;
class ZGEOM;
class ZMoverOwner;
namespace PF4 {
class ZInterface;
}

// Sound variations of a vehicle's engine sound list.
enum ZEngineSoundVariation : std::int32_t {
  kEngineSoundTurn = 0,
  kEngineSoundLoop = 1,
  kEngineSoundStop = 2,
  kEngineSoundStart = 3,
};

class BaseMover {
 public:
  static constexpr float kTiny = 1.0f / 8192.0f;
  static constexpr std::uint32_t kInstanceActive = 0x4000;  // started and not yet ended
  static constexpr float kLoopFadeIn = 0.2f;                // seconds
  static constexpr float kLoopFadeOut = 0.3f;               // seconds

  // Borrows the owner, which outlives the mover.
  explicit BaseMover(ZMoverOwner* owner);
  // Removes the obstacles and releases the sound instances it holds.
  virtual ~BaseMover();
  BaseMover(const BaseMover&) = delete;
  BaseMover& operator=(const BaseMover&) = delete;

  // Builds both boxes from the vehicle's half size and registers the body box at the vehicle's
  // position; nothing without an installed path finder.
  virtual void InitObstacles();
  // m_vWarningBoxSize; false when a load does not fit (the mover then keeps its state). After a
  // load the body box is registered afresh at the vehicle's position.
  virtual bool Serialize(ISerializerStream& stream);
  virtual void SetStartPosition(const ZVec3& /*position*/) {}
  virtual void SetPathObject(ZGEOM* /*geom*/) {}
  // The per-frame step: the obstacles follow the vehicle.
  virtual void Update();
  virtual void StartPath(const ZVec3& /*destination*/, bool /*stopAtDest*/) {}
  virtual void SetDefaults(float /*speed*/, float /*turnSpeed*/, float /*acceleration*/,
                           float /*deceleration*/) {}
  virtual void TempStop(float /*distance*/) {}
  virtual void MoverHook() {}
  virtual ZVec3 GetPathPosition() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
  virtual ZVec3 GetPathDirection() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
  virtual float GetSpeed() const { return 0.0f; }
  virtual float GetAcceleration() const { return 0.0f; }
  virtual float GetDirectionFactor() const { return 1.0f; }
  virtual bool IsPaused() const { return false; }
  // Borrows the follower (the vehicle owns it).
  virtual void SetPathFinder(PathFinderIF* /*follower*/) {}
  virtual PathFinderIF* GetPathFinder() const { return nullptr; }

  // --- Obstacles
  // 0 while the vehicle is disabled (flag 0x400), 1 at rest, 2 moving.
  int GetWantedObstacles() const;
  void UpdateObstacles();
  const ZNavObstacle& GetBodyBox() const { return m_Obstacles[0]; }
  const ZNavObstacle& GetWarningBox() const { return m_Obstacles[1]; }
  int GetObstacleCount() const { return m_nObstacles; }

  // --- Engine sounds (nothing without a sound engine)
  // Plays the loop (variation 1) afresh, fading in over 0.2 s, unless it plays already.
  void StartEngineLoop();
  // Variation 3 once, then the loop.
  void StartEngine();
  // Fades the playing loop out over 0.3 s, then variation 2 once.
  void StopEngine();
  // Keeps the turn sound (variation 0) playing: a finished one is released, a new one made.
  void KeepTurnSound();
  bool IsEngineLoopPlaying() const { return m_Sound.loopPlaying; }
  std::uint32_t GetLoopInstance() const { return m_Sound.loopInstance; }
  std::uint32_t GetTurnInstance() const { return m_Sound.turnInstance; }

  ZVec3 m_vWarningBoxSize{0.0f, 0.0f, 0.0f};  // half size of the last box built, units

 protected:
  ZGEOM* OwnerGeom() const;
  // The warning box's saved field; reading checks it (finite, not negative).
  static bool SerializeWarningBox(ISerializerStream& stream, ZVec3& size);
  // A loaded mover's body box is registered afresh at the vehicle's position.
  void RegisterBodyAfterLoad();
  // Game time in seconds (0 without a scene) and the frame step in seconds.
  static float GameSeconds();
  static float FrameSeconds();

  ZMoverOwner* m_pOwner;              // borrowed
  float m_fLookAheadTime = 6.0f;      // seconds of travel the warning box stands for
  int m_nObstacles = 0;               // boxes built: 0 or 2
  ZNavObstacle m_Obstacles[2];        // body box, warning box
  PF4::ZInterface* m_pNav = nullptr;  // where the boxes register; borrowed

 private:
  struct EngineSound {
    bool loopPlaying = false;
    std::uint32_t loopInstance = 0;  // 0 none
    std::uint32_t turnInstance = 0;  // 0 none
  };
  // Plays a variation of the engine sound list once at the vehicle.
  void PlayOnce(std::int32_t variation);
  void PlaceObstacle(ZNavObstacle& obstacle, const ZVec3& position, const ZVec3& direction, bool moving);
  void RemoveObstacle(ZNavObstacle& obstacle);
  void ReleaseSounds();

  EngineSound m_Sound;
};

}  // namespace vq
