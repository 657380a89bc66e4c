// ZBoid: the base of a walker's steering object, and ZBoidWaypoint, one point of its route.
//
// Two points describe a boid: the position (m_kPosition), the steering point that runs ahead
// on the navigation mesh, and the tracker (m_Tracker), where the owner's body is. The owner
// pulls the tracker after the position; the position never runs more than m_TrackerDist ahead.
//
// States (m_eState): 0 steering (the only state that moves the position); 1, 5 and 6 idle;
// 4 at construction (m_Mask bit 3 set while in it); 2 and 5 are left out of pushing, 5 out of
// avoidance, 6 skips the mesh clamp. m_Mask bit 1 (value 2) is cleared whenever a new waypoint
// is taken; bits 2 and 3 are cleared at every Update. Distances are ground (x, z) distances,
// scene units; speeds units per second; frame times seconds, > 0.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZBoidList;
class ZGEOM;
struct ZNavAgent;

struct ZBoidWaypoint {
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZVec3 direction{0.0f, 0.0f, 0.0f};  // given with the waypoint, kept for the owner
  std::int32_t final = 0;             // 1: ends the route
  float remaining = 0.0f;             // route length after this waypoint
  ZNavLocation location;
};

// A location under its saved field names (m_Component, m_Graph, m_Inside, m_vPos); false when
// a field is missing or the position not finite.
bool SerializeNavLocation(ISerializerStream& stream, ZNavLocation& location);
// A float, or three under one name, that must read back finite; false when missing or not.
bool SerializeFiniteFloat(ISerializerStream& stream, const char* name, float& value);
bool SerializeFiniteVec3(ISerializerStream& stream, const char* name, ZVec3& value);

class ZBoid {
 public:
  enum State : std::int32_t {
    kSteering = 0,
    kIdle = 1,
    kNotPushed = 2,
    kConstructed = 4,
    kInactive = 5,
    kNoClamp = 6,
  };
  static constexpr std::int32_t kMaskNewWaypoint = 0x2;
  static constexpr std::int32_t kMaskStateFour = 0x8;

  // Position and tracker (x, y, z); `agent` (borrowed, may be null) is the boid's agent.
  ZBoid(std::int32_t id, float x, float y, float z, ZNavAgent* agent = nullptr);
  virtual ~ZBoid() = default;
  ZBoid(const ZBoid&) = delete;
  ZBoid& operator=(const ZBoid&) = delete;

  virtual void Update(ZBoidList& list, float dt);
  virtual float GetSpeed() const { return m_fSpeed; }
  virtual void PostUpdate(ZBoidList& list, float dt);
  virtual ZVec3 QueryVectorA(int a, int b) const;
  virtual ZVec3 QueryVectorB(int a, int b) const;
  virtual void MoveTo(const ZVec3& position);
  virtual bool PlaceAt(const ZVec3& position);
  virtual void SetSpeed(float speed) { m_fSpeed = speed; }
  // Saves or loads the base fields and the agent's location; false (with a log line) when a
  // load does not fit: a field missing or not finite, or a location outside the mesh.
  virtual bool Serialize(ISerializerStream& stream, bool saving);

  std::int32_t GetId() const { return m_nId; }
  ZNavAgent* GetAgent() const { return m_pAgent; }
  ZGEOM* GetOwner() const { return m_pOwner; }
  void SetOwner(ZGEOM* owner) { m_pOwner = owner; }
  const ZVec3& GetPosition() const { return m_kPosition; }
  const ZVec3& GetTracker() const { return m_Tracker; }

  std::int32_t m_eState = kSteering;  // saved as one signed byte
  float m_fSpeed = 0.0f;              // the owner's body speed over its last step
  float m_TrackerDist = 50.0f;        // how far the position may run ahead of the tracker
  std::int32_t m_Mask = 1;
  ZVec3 m_kPosition{0.0f, 0.0f, 0.0f};
  ZVec3 m_Tracker{0.0f, 0.0f, 0.0f};
  float m_Weight = 1.0f;              // 0: neither pushes nor is pushed; 2.0: pushes twice as hard, never pushed
  float m_PushRadius = 70.0f;         // saved; the steering uses a fixed 70

 protected:
  // Re-registers the agent at a loaded location; false when the location does not fit.
  virtual bool RestoreAgentLocation(const ZNavLocation& location);

  ZGEOM* m_pOwner = nullptr;          // borrowed; receives the boid's messages
  ZNavAgent* m_pAgent = nullptr;      // borrowed: owned by the owner
  std::int32_t m_nId = 0;
};

}  // namespace vq
