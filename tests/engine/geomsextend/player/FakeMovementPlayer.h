// A player for the movement modes' tests: the state they read set by the test, what they do
// to the player written down, animations from a small table of headers by name.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/geomsextend/player/ZMovementPlayer.h"

namespace vq::test {

// Tests set the public fields before a call and read them after it; the getters hand the fields
// back, the setters overwrite, append or count. Nothing is reset between calls, so a test that
// reuses one player for several cases clears footsteps or refusals itself.
class FakeMovementPlayer final : public ZMovementPlayer {
 public:
  // An animation of `frames` frames whose root moves by `displacement` over the cycle.
  void AddAnimation(const std::string& name, int frames, const ZVec3& displacement,
                    float blendFrames = 5.0f) {
    Animation::Header header{};
    header.m_nFrames = std::int16_t(frames);
    header.m_vRootDisplacement[0] = displacement.x;
    header.m_vRootDisplacement[1] = displacement.y;
    header.m_vRootDisplacement[2] = displacement.z;
    header.m_fBlendIn = blendFrames;
    headers.push_back(header);
    // The id is the header's index in the deque, so the first animation added has id 0. Adding a
    // name a second time points the name at the new header and leaves the old one reachable by its
    // id.
    ids[name] = ZAnimSlotId(headers.size() - 1);
  }

  std::uint32_t GetStateFlags() const override { return flags; }
  // Bits are cleared before they are set, so a bit named in both masks ends up set.
  void ChangeStateFlags(std::uint32_t set, std::uint32_t clear) override { flags = (flags & ~clear) | set; }
  bool IsTalking() const override { return talking; }
  bool IsMovementFree() const override { return movementFree; }
  const ZVec3& GetGravity() const override { return gravity; }
  const ZVec3& GetCollisionHalfSize() const override { return half; }
  void SetCollisionHalfSize(const ZVec3& h) override { half = h; }
  ZCollisionObject& GetCollisionObject() override { return object; }
  void SetOnGround(bool ground) override { onGround = ground; }
  void SetContactMaterial(std::uint32_t id) override { material = id; }
  int GetOtherPlayers(OtherPlayer* out, int capacity) const override {
    int n = 0;
    for (const OtherPlayer& o : others) {
      // Players beyond the capacity are dropped; the result counts those written, not those
      // present.
      if (n < capacity) out[n++] = o;
    }
    return n;
  }
  void SetRunningFootprints(bool r) override { running = r; }
  void PlaceFootstep(int foot) override { footsteps.push_back(foot); }
  const Animation::Header* GetAnimation(ZAnimSlotId id) override {
    // Counted before the range check, so a request that yields null counts too. Tests compare this
    // number to see whether an entry went back to the player.
    ++picks;
    return id >= 0 && std::size_t(id) < headers.size() ? &headers[std::size_t(id)] : nullptr;
  }
  ZAnimSlotId LookupAnimationId(const char* name) const override {
    auto it = ids.find(name);
    return it == ids.end() ? ZAnimSlotId(-1) : it->second;
  }
  bool GetRootMotionTransform(ZMat3& rotation, ZVec3& position) override {
    // Without root motion the outputs stay as the caller had them.
    if (!rootMotion) return false;
    rotation = rootRotation;
    position = rootPosition;
    return true;
  }
  void GetAnimationRootTransform(ZMat3& rotation, ZVec3& position, const Animation::Header*,
                                 float frame) override {
    // The track depends on the frame alone, not on the header: frame 5 gives a turn of 0.5 rad and
    // z = -20.
    ZMat3::SetAxisAngle(rotation, frame * 0.1f, ZVec3{0, 1, 0});
    position = ZVec3{0.0f, 0.0f, -frame * 4.0f};
  }
  ZGEOMREF GetMovementGeomRef() const override { return 77; }
  const ZBaseGeom* GetMovementRecord() const override { return self; }
  ZGEOM* FindLevelGeom(const char* name) const override {
    return std::string(name) == "T1GuideList" ? guideList : nullptr;
  }
  float GetEngineFrameTime() const override { return frameTime; }
  std::int32_t GetGameTicks() const override { return ticks; }
  void RefuseMovementLoad() override { ++refusals; }

  std::uint32_t flags = 0;
  bool talking = false;
  bool movementFree = true;
  ZVec3 gravity{0.0f, -3.0f, 0.0f};
  ZVec3 half{35.0f, 100.0f, 35.0f};
  ZCollisionObject object;
  bool onGround = false;
  std::uint32_t material = 0;
  std::vector<OtherPlayer> others;
  bool running = false;
  std::vector<int> footsteps;
  std::deque<Animation::Header> headers;  // stable addresses
  std::map<std::string, ZAnimSlotId> ids;
  int picks = 0;
  bool rootMotion = false;
  ZMat3 rootRotation{};
  ZVec3 rootPosition{};
  ZGEOM* guideList = nullptr;
  const ZBaseGeom* self = nullptr;  // the player's own record in the collision world
  float frameTime = 1.0f / 60.0f;
  std::int32_t ticks = 0;
  int refusals = 0;
};

}  // namespace vq::test
