// A synthesiser over a back-end that only records: its voices count what they are asked (prepare,
// start, pause, resume, updates) and report a play cursor the test sets; its streamer serves the
// stream file from memory at once (MemoryStreamer). With TestEngine (the engine's side of the
// command area and reply block) tests drive the synthesiser through its record streams.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/ZSynth.h"
#include "engine/audio/synth/_ZSoundBuffer.h"
#include "engine/audio/synth/_wintel/ZSynthWintel.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

namespace vq::test {

class FakeVoice : public _ZSoundBuffer {
 public:
  using _ZSoundBuffer::_ZSoundBuffer;

  std::uint32_t cursor = 0;
  bool failPrepare = false;
  int prepares = 0, starts = 0, pauses = 0, resumes = 0, applies = 0, fills = 0;
  float lastVolume = 0;

  bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) override {
    ++prepares;
    cursor = 0;
    return _ZSoundBuffer::Prepare(header, headerOffset, kind) && !failPrepare;
  }
  void ApplyCommand(ZPlayCommand& command) override {
    ++applies;
    lastVolume = command.volume;
    _ZSoundBuffer::ApplyCommand(command);
  }
  // Consumes what a real fill would read from a stream: the whole buffer first, then a half.
  int Fill() override {
    ++fills;
    if (IsStreamed() && GetStream() && GetOwner()->GetStreamer()) {
      std::uint32_t served = 0;
      GetOwner()->GetStreamer()->ReadFill(GetStream(), nullptr, m_bFilled ? m_nSize / 2 : m_nSize, 0, served);
    }
    return 1;
  }
  bool IsHalfDue(std::uint32_t& offset) override {
    if (!HalfPending()) return false;
    m_nLastHalf ^= 1;
    offset = m_nSize / 2 * std::uint32_t(m_nLastHalf);
    return true;
  }
  bool Start() override {
    ++starts;
    return true;
  }
  std::uint32_t GetPlayCursor() override { return cursor; }
  void Resume() override { ++resumes; }
  void Pause() override { ++pauses; }
  void UpdatePositioned(ZPlayCommand&) override {}
  void Update3D(ZPlayCommand&) override {}
  void UpdatePan(ZPlayCommand&) override {}
  void UpdateVolumeAndPitch() override {}
  void ApplyChain() override {}
  bool LockBuffer(std::uint32_t, std::uint32_t, std::uint8_t*&, std::uint32_t&, std::uint8_t*&,
                  std::uint32_t&) override {
    return false;
  }
  void Unlock(std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t) override {}
};

class FakeSynth : public ZSynthWintel {
 public:
  // The stream file's bytes, served by the memory streamer.
  std::vector<std::uint8_t> streamFile = std::vector<std::uint8_t>(4u << 20, 0x11);
  bool failInitialize = false;
  int maxBuffers = 128;
  tool::MemoryStreamer* streamer = nullptr;

  FakeVoice& Voice(int i) const { return static_cast<FakeVoice&>(*GetVoice(i)); }
  int ActiveVoices() const {
    int n = 0;
    for (int i = 0; i < GetVoiceCount(); ++i) n += GetVoice(i)->m_bActive;
    return n;
  }
  // The voice playing an instance, or null.
  FakeVoice* VoiceOf(std::uint32_t id) const {
    for (int i = 0; i < GetVoiceCount(); ++i)
      if (GetVoice(i)->m_bActive && GetVoice(i)->m_nInstanceId == id) return &Voice(i);
    return nullptr;
  }
  using ZSynthWintel::Tick;

 protected:
  std::unique_ptr<_ZSoundBuffer> NewVoice(int index) override { return std::make_unique<FakeVoice>(this, index); }
  bool Initialize() override { return !failInitialize; }
  int GetMaxBuffers() const override { return maxBuffers; }
  std::unique_ptr<ZIOStreamer> CreateStreamer() override {
    auto s = std::make_unique<tool::MemoryStreamer>();
    if (!s->Init(128, 16384)) return nullptr;
    s->file = streamFile;
    streamer = s.get();
    return s;
  }
  std::uint64_t GetStreamFileSize() const override { return streamer ? streamer->file.size() : 0; }
};

// One reply as the engine reads it.
struct Reply {
  std::uint32_t opcode = 0;
  std::uint32_t id = 0;
  std::uint32_t value = 0;
  bool operator==(const Reply&) const = default;
};

// The engine's side: writes batches into the command area and reads the reply block.
class TestEngine {
 public:
  ZSynthChannel channel;
  ZSynthRecordWriter writer{channel.GetCommandArea(), synthrec::kCommandAreaSize};

  // The writer, rewound to the start of the command area (call when the synthesiser is idle).
  ZSynthRecordWriter& Batch() {
    writer.Rewind();
    return writer;
  }
  void Send() {
    writer.End();
    channel.MarkCommandsPending();
  }
  // Replies waiting now (none when the synthesiser has written none); hands the block back
  // unless `keep` (then the synthesiser cannot write again until Release).
  std::vector<Reply> Replies(bool release = true) {
    std::vector<Reply> out;
    if (!channel.TakeReplies(0)) return out;
    ZSynthRecordReader r(channel.GetReplyArea(), synthrec::kReplyBlockSize, ZSynthRecordReader::kReplies);
    ZSynthRecord rec;
    while (r.Next(rec) == ZSynthRecordReader::kRecord) {
      Reply reply{rec.opcode, RecordWord(rec, 8), rec.size >= 16 ? RecordWord(rec, 12) : 0};
      out.push_back(reply);
    }
    if (release) channel.ReleaseReplyBlock();
    return out;
  }
};

}  // namespace vq::test
