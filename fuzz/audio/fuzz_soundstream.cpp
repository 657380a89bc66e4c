// Streamed sounds as the synthesiser reads them: two slots on one stream file, each with its
// own layout (data offset, total, loop, meta page size and interval, a start offset), served
// by a streamer whose reads complete at once; each is decoded as IMA ADPCM, PCM or Ogg Vorbis
// for a bounded number of ticks, its meta pages taken as the engine takes them.
//
// Input: per slot eight fields — format (0 ADPCM, 1 PCM, 2 Vorbis), loop, words per block,
// meta page size (KB), meta interval (KB), a low-pass mix, a 16-bit data offset and a 32-bit
// start offset — then the stream file.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZVorbisStream.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

using namespace vq;

namespace {

// Blocks of the streamer's pool: two slots of any rate a seed uses, small to set up.
constexpr int kPoolBlocks = 48;

struct Stream {
  int format = 0;
  bool loop = false;
  std::uint32_t words = 0, pageBytes = 0, intervalBytes = 0, pages = 0, offset = 0, start = 0;
  int mix = 0;
  ZIOStreamer::Slot* slot = nullptr;
  ZDecodeState state;
  std::unique_ptr<ZVorbisStream> vorbis;
  std::int16_t previous[2] = {0, 0};
  bool ended = false;
  bool took = false;  // the decoder gave sound
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  Stream streams[2];
  for (Stream& s : streams) {
    s.format = in.U8() % 3;
    s.loop = in.U8() & 1;
    s.words = in.U8();
    s.pageBytes = std::uint32_t(in.U8()) * 1024;
    s.intervalBytes = std::uint32_t(in.U8()) * 1024;
    s.mix = in.U8();
    s.offset = in.U8() | std::uint32_t(in.U8()) << 8;
    s.start = in.U32();
  }
  tool::MemoryStreamer streamer;
  streamer.file.assign(in.Rest(), in.Rest() + in.RestSize());
  std::vector<std::uint8_t> pageArea(ZIOStreamer::kSlotCount * ZIOStreamer::kPagesPerSlot * ZIOStreamer::kPageSize);
  if (!streamer.Init(kPoolBlocks)) return 0;
  streamer.SetPageArea(pageArea.data());
  streamer.OpenFile("stream");
  bool opened = false;
  for (Stream& s : streams) {
    const std::uint32_t size = std::uint32_t(streamer.file.size());
    s.offset = std::min(s.offset, size);
    // The stream's audio as its header would give it: the rest of the file less its meta pages.
    std::uint32_t audio = size - s.offset;
    if (s.pageBytes) {
      s.pages = s.intervalBytes ? (audio + s.intervalBytes - 1) / s.intervalBytes : 1;
      audio -= std::min(audio, s.pages * s.pageBytes);
      s.pages = s.intervalBytes ? (audio + s.intervalBytes - 1) / s.intervalBytes : 1;
    }
    const std::uint32_t total = audio + s.pages * s.pageBytes;
    s.slot = streamer.OpenStream(44100, s.offset, total, s.loop, 0, s.pageBytes, s.intervalBytes, s.pages);
    if (s.slot == nullptr) continue;
    opened = true;
    if (s.start) streamer.Seek(s.slot, s.start % (audio + 1), s.intervalBytes, s.pageBytes, s.pages);
    s.state.SetStreamSource(&streamer, s.slot);
  }
  if (!opened) return 0;
  streamer.PumpMany(16);
  for (Stream& s : streams) {
    if (s.slot == nullptr || s.format != 2) continue;
    s.vorbis = std::make_unique<ZVorbisStream>();
    if (!s.vorbis->Open(streamer, *s.slot)) s.vorbis.reset();
  }
  std::vector<std::uint8_t> out(8820);
  std::uint32_t sum = 0;
  for (int tick = 0; tick < 200; ++tick) {
    streamer.Pump();
    for (Stream& s : streams) {
      if (s.slot == nullptr || s.ended) continue;
      if (streamer.TakePage(s.slot)) {
        sum += streamer.PageAddress(s.slot->index)[0];
        s.slot->subPage ^= 1;
      }
      std::uint32_t got = 0;
      if (s.format == 0) {
        const std::uint32_t perBlock = 1 + 8 * s.words;
        const std::uint32_t samples = std::uint32_t(s.slot->total / ((s.words + 1) * 4) * perBlock + 3);
        got = 2 * (2205 - DecodeImaAdpcm(s.state, reinterpret_cast<std::int16_t*>(out.data()), s.loop, perBlock, s.words,
                                         samples, 2205));
      } else if (s.format == 1) {
        const int status = streamer.ReadFill(s.slot, out.data(), std::uint32_t(out.size()), 0, got);
        if (status == ZIOStreamer::kEnded) s.ended = true;
        ApplyStereoLowPass(reinterpret_cast<std::int16_t*>(out.data()), got / 4, s.previous, s.mix);
      } else if (!s.vorbis || (s.vorbis->Decode(out.data(), std::uint32_t(out.size()), got) == ZVorbisStream::kDataEnded &&
                               got == 0 && s.slot->audioLeft <= 0)) {
        s.ended = true;
      }
      if (got > 0) s.took = true;
      for (std::uint32_t k = 0; k < got; k += 97) sum += out[k];
    }
  }
  // Loaded: every stream that opened gave sound through its decoder.
  bool all = true;
  for (Stream& s : streams) {
    if (s.slot == nullptr) continue;
    all = all && s.took;
    streamer.CloseStream(s.slot);
  }
  if (all) fuzz::NoteLoaded();
  return int(sum & 0);
}
