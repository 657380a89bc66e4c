// A streamer whose reads are served at once from bytes in memory, so the tool's checks, the
// tests and the fuzz targets drive the pump and the slots step by step without a thread. A
// read past the bytes fails, as a short file does.
#pragma once

#include <cstring>
#include <vector>

#include "engine/audio/synth/ZIOStreamer.h"

namespace vq::tool {

class MemoryStreamer : public ZIOStreamer {
 public:
  std::vector<std::uint8_t> file;
  int reads = 0;

  // Pumps until every open slot is full or its stream has been read whole.
  void PumpMany(int times = 64) {
    for (int i = 0; i < times; ++i) Pump();
  }

 protected:
  bool OpenFileHandle(const char*) override { return true; }
  void IssueRead(const Request& r) override {
    ++reads;
    // As the reader thread: a read without a destination is not carried out; an empty one
    // (the end of an empty stream) copies nothing.
    m_bResult = r.destination != nullptr && r.fileOffset <= file.size() && r.size <= file.size() - r.fileOffset;
    if (m_bResult && r.size > 0) std::memcpy(r.destination, file.data() + r.fileOffset, r.size);
  }
  bool TakeResult() override { return m_bResult; }

 private:
  bool m_bResult = false;
};

}  // namespace vq::tool
