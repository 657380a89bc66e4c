// Every object the engine saves or loads derives from `ZSerializable` and describes its
// members once, in Serialize: the same code writes when the stream is an output and reads
// when it is an input.
//
// Saving an object: PreSave, Save, PostSave (then Exchange on channel-1 streams).
// Loading: PreLoad, Load, PostLoad; an object whose PostLoad answers false still refers to
// objects not loaded yet and is called again with ResolveLoad, pass by pass, when the stream
// is finished, until it answers true.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;

// The empty base that property handlers address members from.
class ZSerializableBase {};

class ZSerializable : public ZSerializableBase {
 public:
  virtual ~ZSerializable() = default;
  virtual void PreSave(ISerializerStream*) {}
  virtual void PostSave(ISerializerStream*) {}
  virtual void PreLoad(ISerializerStream*) {}
  // False: references are left to resolve after the whole stream was read.
  virtual bool PostLoad(ISerializerStream*) { return true; }
  // True once resolved; `channelMask` is 1 << the stream's channel, `pass` counts from 0.
  virtual bool ResolveLoad(std::uint32_t /*channelMask*/, int /*pass*/) { return true; }
  // Extra state exchanged on channel-1 (save-game) streams only.
  virtual void Exchange(ISerializerStream*, bool /*writing*/) {}
  virtual void Load(ISerializerStream* stream) { Serialize(stream); }
  virtual void Save(ISerializerStream* stream) { Serialize(stream); }
  virtual void Serialize(ISerializerStream*) {}
  virtual void Reserved10() {}
  virtual int Reserved11() { return 0; }
};

}  // namespace vq
