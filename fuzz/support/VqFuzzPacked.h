// An object of the packed target that waits for others: its PostLoad answers false while it
// has passes to wait, and ResolveLoad lets it go once that many passes have run, so that a
// stream reaches the reader's deferred objects (more than the header announced, more than
// the passes allowed). The seed writer writes it with the waits of the seeds.
#pragma once

#include <cstdint>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"

namespace vq::fuzz {

struct WaitingObject final : ZSerializable {
  std::int32_t passes = 0;
  void Serialize(ISerializerStream* s) override {
    static ZSerializerKey kPasses("m_passes");
    s->BeginField(kPasses.Id(s), kFieldInt);
    s->SerializeInt(passes);
    s->EndField(kFieldInt);
  }
  bool PostLoad(ISerializerStream*) override { return passes == 0; }
  bool ResolveLoad(std::uint32_t, int pass) override { return pass + 1 >= passes; }
};

}  // namespace vq::fuzz
