// A sound engine over a back-end of the tests' own: no synthesiser thread, a clock the test
// sets, and every batch the engine hands over kept as its records, so tests read what the
// engine asked of the synthesiser. Replies are written into its reply block by the test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/ZSynthCommands.h"

namespace vq::test {

struct BatchRecord {
  std::uint32_t opcode = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t Word(std::uint32_t at) const { return LoadLE32(bytes.data() + at); }
};
using Batch = std::vector<BatchRecord>;

class RecordingSoundEngine final : public ZDllSound {
 public:
  RecordingSoundEngine() { SetCommandWait(20); }

  bool StartSynth() override { return startOk; }
  void StopSynth() override { ++stopCalls; }
  bool IsSynthIdle() override { return idle; }
  void MarkCommandsPending() override {
    Batch batch;
    ZSynthRecordReader reader(GetCommandArea(), GetCommandCapacity(), ZSynthRecordReader::kCommands);
    ZSynthRecord record;
    while (reader.Next(record) == ZSynthRecordReader::kRecord)
      batch.push_back({record.opcode, std::vector<std::uint8_t>(record.data, record.data + record.size)});
    batches.push_back(std::move(batch));
  }
  std::uint8_t* GetReplyBlock() override { return replies.data(); }
  void ReleaseReplyBlock() override { ++releases; }
  bool FillPlayCommand(ZSoundInstance&, ZPlayCommand& command) override {
    command.opcode = SYNTHCMD_PLAY;
    return Commands().Play(command);
  }
  bool WriteListenerCommand() override { return Commands().Listener(ZListenerCommand{}); }
  EngineTicks Now() const override { return now; }
  float FrameSeconds() const override { return step; }
  float GameSeconds() const override { return float(now) / 1024.0f; }

  // Writes replies {opcode, size, handle[, value]} into the reply block, then the end.
  void SetReplies(const std::vector<std::vector<std::uint32_t>>& records) {
    ZSynthRecordWriter writer(replies.data(), synthrec::kReplyBlockSize);
    for (const auto& r : records) {
      if (r.size() == 2)
        writer.ReplyId(r[0], r[1]);
      else if (r.size() == 3)
        writer.ReplyPair(r[0], r[1], r[2]);
      else
        writer.Simple(r[0]);
    }
    writer.End();
  }

  // The records of the last batch with this opcode.
  std::vector<BatchRecord> Last(std::uint32_t opcode) const {
    std::vector<BatchRecord> out;
    if (batches.empty()) return out;
    for (const BatchRecord& r : batches.back())
      if (r.opcode == opcode) out.push_back(r);
    return out;
  }

  bool startOk = true;
  bool idle = true;
  int stopCalls = 0;
  int releases = 0;
  EngineTicks now = 0;
  float step = 0.0f;
  std::vector<Batch> batches;
  std::array<std::uint8_t, synthrec::kReplyAreaSize> replies{};
};

}  // namespace vq::test
