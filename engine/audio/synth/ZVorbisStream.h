// ZVorbisStream: decodes an Ogg Vorbis sound read from a stream slot into interleaved 16-bit
// stereo frames. The open reads the first 10,240 bytes of the stream, which must hold all
// three header packets; the slot's loop restart is then set past the header pages, so a looping
// stream starts again with audio pages and the decoder keeps its state. Only two-channel
// sounds are played (channels 0 and 1 become left and right).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/synth/ZIOStreamer.h"

namespace vq {

// One decoded sample (nominally −1..1) as a 16-bit sample: × 32768, truncated, saturated. A
// damaged stream can decode to values far outside the range, or to NaN (silence): none may
// reach an integer conversion unbounded.
std::int16_t VorbisSampleToPcm(float sample);

class ZVorbisStream {
 public:
  // Decode results.
  enum Result : int {
    kDataEnded = 0,  // the stream had no more data (or it ended): fewer bytes were written
    kOutputFull = 2, // all wanted bytes were written; decoded samples may remain for the next call
  };

  ZVorbisStream();
  ~ZVorbisStream();
  ZVorbisStream(const ZVorbisStream&) = delete;
  ZVorbisStream& operator=(const ZVorbisStream&) = delete;

  // False, with a log line, when the stream does not start with three valid Vorbis header
  // packets within its first 10,240 bytes or is not a two-channel sound.
  bool Open(ZIOStreamer& streamer, ZIOStreamer::Slot& slot);
  bool IsOpen() const { return m_bOpen; }
  int GetRate() const;
  // Writes up to `wanted` bytes (whole 4-byte frames) to `out`; `written` says how many.
  int Decode(std::uint8_t* out, std::uint32_t wanted, std::uint32_t& written);
  void Close();

 private:
  bool ReadMore();

  struct Codec;
  std::unique_ptr<Codec> m_pCodec;
  ZIOStreamer* m_pStreamer = nullptr;
  ZIOStreamer::Slot* m_pSlot = nullptr;
  bool m_bOpen = false;
  bool m_bEnded = false;
};

}  // namespace vq
