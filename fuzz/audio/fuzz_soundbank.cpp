// The sound header bank with the sample bank and stream file it names: every header read and
// checked against the banks, and the data of each that passes decoded as the synthesiser
// decodes it (in memory or through the streamer, meta pages taken, groups de-interleaved).
//
// Input: the header bank's length and the sample bank's (32-bit each), the header bank, the
// sample bank, then the stream file (lengths past the input are cut to what is there).
#include <algorithm>
#include <vector>

#include "engine/audio/synth/ZSoundHeader.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/sound/VqSoundBank.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t headerBytes = in.U32(), sampleBytes = in.U32();
  const std::uint8_t* rest = in.Rest();
  std::size_t left = in.RestSize();
  tool::SoundBankFiles files;
  const std::size_t h = std::min(headerBytes, left);
  files.headers.assign(rest, rest + h);
  rest += h;
  left -= h;
  const std::size_t s = std::min(sampleBytes, left);
  files.samples.assign(rest, rest + s);
  files.stream.assign(rest + s, rest + left);

  // Every record of the bank, and the offsets between records a damaged wave word could name.
  bool all = files.headers.size() >= 2 * ZSoundHeader::kSize;
  std::uint32_t sum = 0;
  for (std::size_t offset = 2; offset + ZSoundHeader::kSize <= files.headers.size() && offset < 64 * 52; offset += 2) {
    const bool record = offset % ZSoundHeader::kSize == 0;
    if (!record && offset % 26 != 0) continue;
    std::vector<std::int16_t> pcm;
    std::uint32_t pages = 0;
    std::string error;
    const bool decoded = tool::DecodeBankSound(files, std::uint32_t(offset), pcm, pages, error);
    if (record && !decoded) all = false;
    for (std::size_t k = 0; k < pcm.size(); k += 61) sum += std::uint16_t(pcm[k]);
  }
  if (all) fuzz::NoteLoaded();
  return int(sum & 0);
}
