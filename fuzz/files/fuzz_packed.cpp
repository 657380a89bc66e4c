// Packed streams read into a generic object that has a field of every type (twice: as a
// keyed field and at the top level) and two objects that wait for later passes, with the body
// after the header or in its own stream.
#include "engine/serializerlib/ZPackedInput.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzPacked.h"
#include "tests/engine/serializerlib/SerializerTestFixtures.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor c(data, size);
  const std::uint8_t how = c.U8();
  const std::size_t headerSize = (how & 1) ? std::min<std::size_t>(c.U32(), c.RestSize()) : c.RestSize();
  fuzz::BytesSource header(c.Rest(), headerSize, 1 + (how >> 1) % 64);
  fuzz::BytesSource body(c.Rest() + headerSize, c.RestSize() - headerSize, 1 + (how >> 1) % 64);
  ZPackedInput in(&header, (how & 1) ? &body : nullptr);
  test::AllFields a, b;
  fuzz::WaitingObject first, second;
  if (!in.HasError()) {
    in.BeginField(in.GetKeyId("root"), kFieldObject);
    in.SerializeObject(a);
    in.EndField(kFieldObject);
    in.SerializeObject(b);
    in.SerializeObject(first);
    in.SerializeObject(second);
  }
  if (in.Finish()) fuzz::NoteLoaded();
  return 0;
}
