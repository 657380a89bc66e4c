// The least hearing controller the sound engine needs until characters hear noises: it keeps
// the listeners it is given (by geom reference, without duplicates) and saves and loads them,
// so a saved game keeps its "ActorCount" and listener references. Noises are not delivered:
// PostNoise records nothing and answers false, UpdateFrame does nothing. It stands in for the
// real controller behind ISoundHearing and goes when that one is built.
#pragma once

#include <vector>

#include "engine/audio/soundengine/ISoundHearing.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZSoundHearingStandIn final : public ISoundHearing {
 public:
  static constexpr int kMaxListeners = 4096;  // a saved count above this is damaged

  void AddListener(ZGEOM* geom) override;
  void RemoveListener(ZGEOM* geom) override;
  bool PostNoise(ZGEOM*, const ZVec3&, std::int32_t, ZGEOM*, ZGEOM*) override { return false; }
  void UpdateFrame() override {}
  // Loading drops references that no longer resolve.
  bool Serialize(ISerializerStream& stream) override;
  int GetListenerCount() const override { return int(m_Listeners.size()); }

 private:
  std::vector<ZGEOMREF> m_Listeners;
};

}  // namespace vq
