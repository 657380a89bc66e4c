// ZWaterManager: the patch records of the water surfaces drawn this run and the ripples that
// disturb them.
//
// A water instance holds one patch record from its construction to its destruction
// (RegisterPatch / UnregisterPatch); the first `in use` entries of the pointer array name the
// records in use, in no particular order. At most eight ripples live at once: a ripple starts
// where a character walks through water, and every Update ages it (its amplitude falls by its
// decay, its radius grows) until its amplitude is no longer above 0, and then hands each patch
// the ripples whose square (centre +- radius on x and z) overlaps the patch's rectangle, at most
// eight a patch, in ripple order.
//
// Units are the scene's; the patch rectangle runs from its origin to origin + count x cell
// size on x and z, edges included. One process-wide manager (GetWaterManager), main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsbase/services/ZWaterSurfaces.h"

namespace vq {

struct ZWaterRipple {
  float x = 0, y = 0, z = 0;  // centre
  float falloff = 0;           // 1 / radius
  float amplitude = 0;
  float radius = 0;
  float waveNumber = 0;        // 2 pi / wave length
  float phase = 0;             // radians
  float waveLength = 0;
  float frequency = 0;         // cycles a second
  std::uint32_t user = 0;      // the starter's value
  float decay = 0;             // amplitude lost a update
  float growth = 0;            // radius gained a update
};

struct ZWaterPatch {
  static constexpr int kMaxRipples = 8;
  std::uint32_t columns = 0, rows = 0;  // cells along x and z
  float cellX = 0, cellZ = 0;           // cell size along x and z
  float originX = 0, originY = 0, originZ = 0;  // grid point (0, 0); y the surface height
  std::uint32_t rippleCount = 0;        // gathered this frame, 0..8
  const void* owner = nullptr;          // the registering instance
  const ZWaterRipple* ripples[kMaxRipples] = {};
};

class ZWaterManager final : public ZWaterSurfaces {
 public:
  static constexpr std::uint32_t kMaxPatches = 256;
  static constexpr int kMaxRipples = 8;
  static constexpr float kStrongAmplitude = 8.0f;
  static constexpr float kWeakAmplitude = 6.0f;
  static constexpr float kStartRadius = 100.0f;
  static constexpr float kWaveLength = 110.0f;
  static constexpr float kFrequency = -1.0f;
  static constexpr float kDecay = 0.1f;
  static constexpr float kGrowth = 5.0f;

  // Room for min(capacity, 256) patch records, none in use, no ripples.
  explicit ZWaterManager(std::uint32_t capacity = kMaxPatches);

  // A zeroed record owned by `owner` with no ripples, or null when every record is in use.
  ZWaterPatch* RegisterPatch(const void* owner);
  // The record of `owner` leaves the records in use (the last one in use takes its place);
  // nothing for an owner that holds none.
  void UnregisterPatch(const void* owner);
  // The first record in use whose rectangle holds (x, z), edges included, or null.
  ZWaterPatch* FindPatchAt(float x, float z) const;
  // A ripple at (x, y, z) with the start values (amplitude by `strong`); ignored when eight
  // ripples live.
  void StartRipple(float x, float y, float z, std::uint32_t user, bool strong);
  // Ages every ripple at `seconds` of engine time and gathers each patch's ripples.
  void Update(float seconds);
  // The patch at (x, z): its surface height (origin y) and, as the ripples' value, its record's
  // number.
  bool FindSurface(float x, float z, float& height, std::uint32_t& value) const override;
  // A strong or weak ripple at `at`.
  void StartRipple(const ZVec3& at, std::uint32_t value, bool strong) override {
    StartRipple(at.x, at.y, at.z, value, strong);
  }

  std::uint32_t GetCapacity() const { return m_lCapacity; }
  std::uint32_t GetPatchCount() const { return m_lInUse; }
  ZWaterPatch* GetPatch(std::uint32_t i) const { return m_pPointers[i]; }
  int GetRippleCount() const { return m_nRipples; }
  const ZWaterRipple& GetRipple(int i) const { return m_Ripples[i]; }

 private:
  std::uint32_t m_lCapacity;
  std::uint32_t m_lInUse = 0;
  std::unique_ptr<ZWaterPatch[]> m_pRecords;
  std::unique_ptr<ZWaterPatch*[]> m_pPointers;
  int m_nRipples = 0;
  ZWaterRipple m_Ripples[kMaxRipples];
};

// The process-wide manager, or null before the first CreateWaterManager.
ZWaterManager* GetWaterManager();
// The process-wide manager, made with `capacity` records and installed as the scene's water
// surfaces when there is none.
ZWaterManager& CreateWaterManager(std::uint32_t capacity = ZWaterManager::kMaxPatches);
// The process-wide manager is uninstalled and goes (for tests and shut-down); its records must
// be unregistered.
void DestroyWaterManager();

}  // namespace vq
