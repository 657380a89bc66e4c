// What the sound engine asks of its hearing controller: the characters that listen for
// gameplay noises, the noises posted to them, their frame and their save ("ActorCount" and one
// geom reference per listener). The engine owns one while a sound scene runs.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;
class ZGEOM;
struct ZVec3;

class ISoundHearing {
 public:
  virtual ~ISoundHearing() = default;
  virtual void AddListener(ZGEOM* geom) = 0;
  virtual void RemoveListener(ZGEOM* geom) = 0;
  // A noise of a type of the engine's noise-type table at `position`; false when it is not
  // recorded.
  virtual bool PostNoise(ZGEOM* source, const ZVec3& position, std::int32_t type, ZGEOM* maker, ZGEOM* other) = 0;
  virtual void UpdateFrame() = 0;
  // "ActorCount" then the listeners; false on a damaged stream or count.
  virtual bool Serialize(ISerializerStream& stream) = 0;
  virtual int GetListenerCount() const = 0;
};

}  // namespace vq
