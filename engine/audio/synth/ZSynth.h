// ZSynth: the platform-neutral synthesiser. It runs on its own update thread and turns the
// sound engine's command batches (ZSynthCommands.h) into playing voices: it owns a fixed pool of
// voices made by the back-end's factory, the level's sound header and sample banks, the
// streamer for sounds too long to keep in memory, and the environment chains of the batch.
// The engine never touches a voice; it learns what happened from the reply records.
//
// Each tick: ExecuteCommands when a batch waits, then Update (pump the streamer, refill and
// start voices, write the replies when the reply block is free). A play record for an instance
// that has a voice updates it; a new voice is taken only on a start request or a loop, from the
// free voices or by stealing a lower-priority one (priorities compare as unsigned numbers; at
// most four streamed voices, one per stream slot). Voices of a synchronised group share one
// stream slot and refill in step, led by the first voice placed.
//
// Everything read from the command area and the banks is checked before it is used: a record
// that is too short or runs past the area ends the batch, a header is played only once it has
// passed CheckSoundHeader against the banks, an unterminated file name is refused, a voice hint
// counts only below the voice count, and the replies never run past their block (what does not
// fit waits for the next pass).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/synth/ZIOStreamer.h"
#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_ZSoundBuffer.h"

namespace vq {

class ZSynth {
 public:
  static constexpr int kDefaultVoiceCount = 16;
  static constexpr int kGroupLimit = 4;
  static constexpr int kMaxVoiceIndexPairs = 127;
  static constexpr int kMaxChains = 32;
  static constexpr int kMaxChainElements = 32;
  static constexpr std::uint32_t kScratchBytes = 70624;

  // Environment chain element kinds.
  enum ChainKind { kChainLowPass = 1, kChainReverb = 2, kChainDefaultReverb = 3, kChainValue = 7 };
  struct ChainElement {
    const std::uint8_t* record = nullptr;  // the element's record in the current batch
    int kind = 0;
  };
  struct Chain {
    std::int32_t id = 0;     // the path's new-this-frame byte
    std::int32_t value = 0;  // the path's index in the previous frame's set
    int count = 0;
    ChainElement elements[kMaxChainElements];
  };

  // The tracks of a multi-track group, in order.
  struct GroupTracks {
    ZSoundHeader headers[ZSoundHeader::kMaxTracks];
    int count = 0;
    std::uint32_t firstOffset = 0;
    std::uint32_t smallestRate = 0;
  };

  ZSynth();
  virtual ~ZSynth();
  ZSynth(const ZSynth&) = delete;
  ZSynth& operator=(const ZSynth&) = delete;

  // Before Start: the voice count (capped at the back-end's maximum) and the shared areas (the
  // command area and the reply area: reply block then the eight stream pages).
  virtual void SetVoiceCount(int count);
  void SetAreas(std::uint8_t* commandArea, std::uint8_t* replyArea);

  // Creates the streamer, initialises the device and makes the voices. False when the device
  // could not be initialised (nothing is left behind).
  virtual bool Start();
  // Stops and frees every voice (no ended reports), closes the stream slots, frees the banks.
  virtual void Reset();
  // Reset, then the streamer, the listener and the voices go.
  virtual void Shutdown();

  // One batch from the command area; afterwards the area holds only the end record.
  virtual void ExecuteCommands();
  // One tick after the commands: streamer, voices, replies.
  virtual void Update();

  bool IsRunning() const { return m_bRunning; }
  int GetVoiceCount() const { return int(m_Voices.size()); }
  _ZSoundBuffer* GetVoice(int index) const { return m_Voices[std::size_t(index)].get(); }
  std::int32_t GetMasterVolume() const { return m_nMasterVolume; }
  int GetChainCount() const { return m_nChainCount; }
  const Chain& GetChain(int index) const { return m_Chains[index]; }

  // Banks. A header is given only when it lies wholly in the bank (offset 0: none).
  bool GetSoundHeader(std::uint32_t offset, ZSoundHeader& out) const;
  // Null when the header at `offset` can be played, else why not.
  const char* CheckHeader(std::uint32_t offset) const;
  bool GetGroupTracks(std::uint32_t offset, GroupTracks& out) const;
  // Bytes of one sample frame of a sound (a sample of every channel); 0 for a format whose
  // samples are not whole bytes (IMA ADPCM) or a header without bits or channels.
  static std::uint32_t GetFrameBytes(const ZSoundHeader& header);
  // `size` bytes of the sample bank at `offset`, or null when they do not lie inside it.
  const std::uint8_t* GetSampleData(std::uint32_t offset, std::uint32_t size) const;
  void SetHeaderBank(std::vector<std::uint8_t> bank) { m_HeaderBank = std::move(bank); }
  void SetSampleBank(std::vector<std::uint8_t> bank) { m_SampleBank = std::move(bank); }
  std::uint64_t GetSampleBankSize() const { return m_SampleBank.size(); }
  std::uint32_t GetHeaderBankSize() const { return std::uint32_t(m_HeaderBank.size()); }

  // Used by the voices.
  ZIOStreamer* GetStreamer() const { return m_pStreamer.get(); }
  std::uint8_t* const* GetScratch() const { return m_ScratchPointers; }
  void ReportEnded(std::uint32_t instanceId);
  void ForgetStreamPage(const _ZSoundBuffer* voice);
  void CloseStreamSlot(ZIOStreamer::Slot* slot);

 protected:
  // Back-end: a voice for the table, the device, the most voices it can play.
  virtual std::unique_ptr<_ZSoundBuffer> NewVoice(int index) = 0;
  virtual bool Initialize() = 0;
  virtual int GetMaxBuffers() const { return 128; }
  virtual std::unique_ptr<ZIOStreamer> CreateStreamer();
  virtual bool CreateListener() { return true; }
  virtual void DestroyListener() {}
  virtual void OnListener(const ZListenerCommand&) {}

  // The handshake, one side each: the reply block may be written (consumes the permission),
  // replies are ready.
  virtual bool IsReplyBlockFree() = 0;
  virtual void SignalRepliesReady() = 0;
  // Whether the application is active; while it is not, Update does nothing.
  virtual bool IsApplicationActive() const { return true; }

  // Files named by the load commands; the base class reads none.
  virtual bool LoadHeaderBank(std::int32_t size, const char* name);
  virtual bool LoadSampleBank(std::int32_t size, const char* name);
  virtual bool OpenStreamFile(const char* name);
  // Size of the open stream file in bytes (0: none), against which stream data is checked.
  virtual std::uint64_t GetStreamFileSize() const { return 0; }

  virtual void OnSceneStart();
  virtual void OnSceneEnd() { Reset(); }

  void CreateVoices();
  _ZSoundBuffer* AllocateVoice(std::uint32_t priority, const ZSoundHeader& header, bool groupMode);
  _ZSoundBuffer* FindVoice(std::int32_t hint, std::uint32_t instanceId) const;
  void UpdateVoices();
  void UpdateVoice(_ZSoundBuffer& voice);
  // Writes the pending replies into the reply block; entries that do not fit stay pending.
  void WriteReplies();

  std::vector<std::unique_ptr<_ZSoundBuffer>> m_Voices;
  int m_nMaxVoices = kDefaultVoiceCount;
  std::atomic<bool> m_bRunning{false};  // read by the thread loop, cleared by the quit command
  std::uint8_t* m_pCommandArea = nullptr;
  std::uint8_t* m_pReplyArea = nullptr;
  std::unique_ptr<ZIOStreamer> m_pStreamer;
  std::vector<std::uint8_t> m_HeaderBank;
  std::vector<std::uint8_t> m_SampleBank;
  std::int32_t m_nMasterVolume = 100;

 private:
  struct GroupState;
  void ExecutePlay(const ZSynthRecord& record, GroupState& group);
  void BeginGroup(const ZSynthRecord& record, GroupState& group);
  bool ReadEnvironmentElement(const ZSynthRecord& record);
  void ExecuteLoad(const ZSynthRecord& record);
  void StopGroupFollowers(_ZSoundBuffer& leader);
  bool HeaderUsable(std::uint32_t offset, ZSoundHeader& header);
  void ClearLists();

  Chain m_Chains[kMaxChains];
  int m_nChainCount = 0;
  int m_nChainOpen = -1;  // the chain being read inside an environment block
  bool m_bInEnvironment = false;
  ZGroupStream m_Groups[ZIOStreamer::kSlotCount];  // shared stream state by stream slot
  ZDecodeState m_SlotDecode[ZIOStreamer::kSlotCount];
  std::vector<std::uint8_t> m_Scratch;
  std::uint8_t* m_ScratchPointers[ZIOStreamer::kSlotCount] = {};
  bool m_bOwnReplyBlock = false;  // the reply-free permission was taken and not yet handed back

  struct Pair {
    std::uint32_t id;
    std::uint32_t value;
  };
  std::vector<std::uint32_t> m_Started, m_Ended, m_Late;
  std::vector<const _ZSoundBuffer*> m_StreamPages;
  std::vector<Pair> m_VoiceIndexes;
  std::vector<std::uint32_t> m_ReportedHeaders;  // bad headers already logged
};

}  // namespace vq
