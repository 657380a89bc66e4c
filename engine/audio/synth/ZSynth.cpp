/*
 * Turns command batches into changes on a fixed pool of voices and reports the results back
 * through a shared reply block. ExecuteCommands walks the records in order, carrying one group
 * state from record to record, and hands play, group, environment and load records to their own
 * methods. Update then pumps the streamer, refills and starts voices, and writes the replies the
 * voices have caused. Pending reply lists link the two halves: entries stay in them until a pass
 * finds the block free and has room. Streamed voices are tied to a stream slot, and the slot's
 * index also selects the shared group state in m_Groups.
 */
#include "engine/audio/synth/ZSynth.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

using namespace synthrec;

// The group a batch is placing voices in: opened by GROUPBEGIN (listed) or by one play record of
// a multi-track header (implicit), closed by GROUPEND or after that record.
struct ZSynth::GroupState {
  bool open = false;
  bool implicit = false;
  // Null until a streamed voice of the group owns a slot. BeginGroup sets it from a voice already
  // playing, and ExecutePlay sets it after the first successful attach.
  ZGroupStream* stream = nullptr;
  // Borrowed pointers into m_Voices, valid only while the batch runs.
  _ZSoundBuffer* found[kGroupLimit] = {};
  int foundCount = 0;
  // The count the record claims, which can exceed foundCount when some instances have no active
  // voice; BeginGroup compares the two.
  int listedCount = 0;
  _ZSoundBuffer* leader = nullptr;
};

ZSynth::ZSynth() {
  for (int i = 0; i < ZIOStreamer::kSlotCount; ++i) m_SlotDecode[i] = ZDecodeState{};
}

ZSynth::~ZSynth() = default;

// Only stores the limit. CreateVoices reads it during Start, so a later call does not resize the
// existing pool.
void ZSynth::SetVoiceCount(int count) { m_nMaxVoices = std::clamp(count, 0, GetMaxBuffers()); }

void ZSynth::SetAreas(std::uint8_t* commandArea, std::uint8_t* replyArea) {
  m_pCommandArea = commandArea;
  m_pReplyArea = replyArea;
}

std::unique_ptr<ZIOStreamer> ZSynth::CreateStreamer() {
  auto streamer = std::make_unique<ZIOStreamer>();
  if (!streamer->Init(128, 16384)) return nullptr;
  return streamer;
}

// SetAreas has to come first, because the stream page area is handed to the streamer only here. A
// null streamer is not a failure: the synthesiser still starts, and ExecutePlay turns streamed
// sounds away.
bool ZSynth::Start() {
  m_pStreamer = CreateStreamer();
  if (!Initialize()) {
    m_pStreamer.reset();
    return false;
  }
  CreateVoices();
  m_bRunning = true;
  m_Scratch.assign(std::size_t(kScratchBytes) * ZIOStreamer::kSlotCount, 0);
  // Each stream slot gets its own stretch of one allocation, so slot 2 starts at byte 141248. The
  // pointers stay good only as long as m_Scratch is not resized.
  for (int i = 0; i < ZIOStreamer::kSlotCount; ++i) m_ScratchPointers[i] = m_Scratch.data() + std::size_t(i) * kScratchBytes;
  if (m_pStreamer) {
    // The stream pages follow directly after the reply block in the shared area.
    if (m_pReplyArea) m_pStreamer->SetPageArea(m_pReplyArea + kReplyBlockSize);
    for (int i = 0; i < ZIOStreamer::kSlotCount; ++i) m_pStreamer->GetSlot(i).decodeState = &m_SlotDecode[i];
  }
  return true;
}

void ZSynth::CreateVoices() {
  m_Voices.clear();
  for (int i = 0; i < m_nMaxVoices; ++i) {
    // The pool ends at the first voice the back-end cannot make, so indexes stay contiguous and
    // GetVoiceCount gives the number really made, not the number asked for.
    std::unique_ptr<_ZSoundBuffer> voice = NewVoice(i);
    if (!voice) {
      Log("Synthesiser: the back-end made %d of %d voices", i, m_nMaxVoices);
      break;
    }
    m_Voices.push_back(std::move(voice));
  }
}

void ZSynth::ClearLists() {
  m_Started.clear();
  m_Ended.clear();
  m_Late.clear();
  m_StreamPages.clear();
  m_VoiceIndexes.clear();
}

// Voices are stopped and released before the slots close and the banks are freed, so none is left
// playing from memory that has gone. The lists are cleared last, which also drops ended reports
// made while the voices were stopping.
void ZSynth::Reset() {
  for (auto& v : m_Voices) {
    v->Stop();
    v->Release();
  }
  if (m_pStreamer) m_pStreamer->CloseAll();
  for (ZGroupStream& g : m_Groups) g = ZGroupStream{};
  m_SampleBank.clear();
  m_SampleBank.shrink_to_fit();
  m_HeaderBank.clear();
  m_HeaderBank.shrink_to_fit();
  m_nChainCount = 0;
  m_nChainOpen = -1;
  m_bInEnvironment = false;
  m_ReportedHeaders.clear();
  ClearLists();
}

void ZSynth::Shutdown() {
  // Needs the streamer and the voices still in place, so it must run before either is destroyed.
  Reset();
  m_pStreamer.reset();
  DestroyListener();
  m_Voices.clear();
  m_bRunning = false;
}

bool ZSynth::GetSoundHeader(std::uint32_t offset, ZSoundHeader& out) const {
  return ReadSoundHeader(m_HeaderBank.data(), std::uint32_t(m_HeaderBank.size()), offset, out);
}

const char* ZSynth::CheckHeader(std::uint32_t offset) const {
  ZSoundBankSizes sizes;
  sizes.sampleBank = m_SampleBank.size();
  // Without an open file the size is 0, and a streamed header then fails its check. The base
  // GetStreamFileSize also returns 0, so a back-end that streams has to override it.
  sizes.streamFile = m_pStreamer && m_pStreamer->HasFile() ? GetStreamFileSize() : 0;
  return CheckSoundHeader(m_HeaderBank.data(), std::uint32_t(m_HeaderBank.size()), offset, sizes);
}

// Accepts the offset of any track and works back to the first. A header at 156 whose group byte is
// 2 lies 104 bytes after its first track, at 52. When this returns false, `out` may already be
// partly filled.
bool ZSynth::GetGroupTracks(std::uint32_t offset, GroupTracks& out) const {
  ZSoundHeader h;
  if (!GetSoundHeader(offset, h) || !h.InGroup()) return false;
  const std::uint64_t back = std::uint64_t(h.DistanceToFirst()) * ZSoundHeader::kSize;
  // Keeps the subtraction from wrapping and from reaching offset 0, which means no sound.
  if (back >= offset) return false;
  out.firstOffset = std::uint32_t(offset - back);
  ZSoundHeader first;
  if (!GetSoundHeader(out.firstOffset, first) || !first.IsGroupFirst()) return false;
  out.count = first.TrackCount();
  if (out.count < 1 || out.count > ZSoundHeader::kMaxTracks) return false;
  out.smallestRate = 0;
  for (int t = 0; t < out.count; ++t) {
    if (!GetSoundHeader(out.firstOffset + std::uint32_t(t) * ZSoundHeader::kSize, out.headers[t])) return false;
    const std::uint32_t rate = std::uint32_t(out.headers[t].sampleRate);
    // Zero marks smallestRate as not yet set, so a zero rate cannot be allowed into the comparison
    // below.
    if (rate == 0) return false;
    if (out.smallestRate == 0 || rate < out.smallestRate) out.smallestRate = rate;
  }
  return true;
}

std::uint32_t ZSynth::GetFrameBytes(const ZSoundHeader& header) {
  // 16 bits with 2 channels gives 4 bytes, while the 4-bit samples of IMA ADPCM give 0. Callers
  // must handle 0 before dividing by the result.
  if (header.bitsPerSample <= 0 || header.bitsPerSample % 8 != 0 || header.channels <= 0) return 0;
  return std::uint32_t(header.bitsPerSample) / 8 * std::uint32_t(header.channels);
}

const std::uint8_t* ZSynth::GetSampleData(std::uint32_t offset, std::uint32_t size) const {
  // The offset is tested first so that the subtraction cannot wrap, and no sum of offset and size
  // is formed that could overflow. In a bank of 1000 bytes, offset 900 with size 200 fails because
  // only 100 bytes remain.
  if (offset == 0 || offset > m_SampleBank.size() || size > m_SampleBank.size() - offset) return nullptr;
  return m_SampleBank.data() + offset;
}

void ZSynth::ReportEnded(std::uint32_t instanceId) { m_Ended.push_back(instanceId); }

// The list holds plain pointers to voices, and WriteReplies reads the slot and instance through
// them. A voice that gives up its stream has to be taken out, or a page would be announced for
// whatever it plays next.
void ZSynth::ForgetStreamPage(const _ZSoundBuffer* voice) {
  m_StreamPages.erase(std::remove(m_StreamPages.begin(), m_StreamPages.end(), voice), m_StreamPages.end());
}

void ZSynth::CloseStreamSlot(ZIOStreamer::Slot* slot) {
  if (slot->index >= 0 && slot->index < ZIOStreamer::kSlotCount) {
    ZGroupStream& g = m_Groups[slot->index];
    // Members are detached before the state is wiped, so none keeps pointing at a slot that
    // another sound may take. The comparison with &g spares a voice that has since joined a
    // different group.
    for (int i = 0; i < g.memberCount; ++i)
      if (g.members[i] && g.members[i]->m_pGroup == &g) g.members[i]->m_pGroup = nullptr;
    g = ZGroupStream{};
  }
  if (m_pStreamer) m_pStreamer->CloseStream(slot);
}

bool ZSynth::LoadHeaderBank(std::int32_t, const char*) { return false; }
bool ZSynth::LoadSampleBank(std::int32_t, const char*) { return false; }
bool ZSynth::OpenStreamFile(const char*) { return false; }

void ZSynth::OnSceneStart() {
  // The block is rewritten only while the synthesiser holds it; otherwise the engine may be
  // reading it, and the cleared lists are what it will see next.
  if (m_pReplyArea && (m_bOwnReplyBlock || IsReplyBlockFree())) {
    // Remembers that the permission was taken. IsReplyBlockFree consumes it, so without the flag
    // the next Update would ask again and be refused.
    m_bOwnReplyBlock = true;
    ZSynthRecordWriter(m_pReplyArea, kReplyBlockSize).End();
  }
  ClearLists();
}

_ZSoundBuffer* ZSynth::FindVoice(std::int32_t hint, std::uint32_t instanceId) const {
  // Hint 0 is not used as a shortcut; voice 0 is still found by the scan below. The instance id is
  // compared even for a valid hint, because the voice may have been reused since the hint was
  // given.
  if (hint > 0 && hint < std::int32_t(kMaxVoiceHint) && hint < GetVoiceCount()) {
    _ZSoundBuffer* v = m_Voices[std::size_t(hint)].get();
    if (v->m_bActive && v->m_nInstanceId == instanceId) return v;
  }
  for (const auto& v : m_Voices)
    if (v->m_bActive && v->m_nInstanceId == instanceId) return v.get();
  return nullptr;
}

// Returns a voice that may still be active; the caller must stop and release it before use. Null
// means there is neither a free voice nor one with a strictly lower priority to take, so an equal
// priority never steals.
_ZSoundBuffer* ZSynth::AllocateVoice(std::uint32_t priority, const ZSoundHeader& header, bool groupMode) {
  _ZSoundBuffer* freeVoice = nullptr;
  _ZSoundBuffer* lowStreamed = nullptr;
  _ZSoundBuffer* lowOther = nullptr;
  int active = 0, streamed = 0;
  for (const auto& p : m_Voices) {
    _ZSoundBuffer* v = p.get();
    if (!v->m_bActive) {
      if (!freeVoice) freeVoice = v;
      continue;
    }
    ++active;
    // Compared unsigned, so a stored -1 ranks as 4294967295, the highest priority, not the lowest.
    const std::uint32_t pv = std::uint32_t(v->m_nPriority);
    // Followers share their leader's slot, so they are not counted as streams. They compete among
    // the other voices instead.
    if (v->IsStreamed() && v->m_nRole != _ZSoundBuffer::kRoleFollower) {
      ++streamed;
      if (!lowStreamed || pv < std::uint32_t(lowStreamed->m_nPriority)) lowStreamed = v;
    } else if (!lowOther || pv < std::uint32_t(lowOther->m_nPriority)) {
      lowOther = v;
    }
  }
  const bool allActive = active == GetVoiceCount();

  // Used for later tracks of a group whose slot is already held, so the stream limit does not
  // matter here. The weaker of the two candidates is chosen, and a tie goes to the streamed one.
  if (groupMode) {
    if (freeVoice) return freeVoice;
    if (!allActive) return nullptr;
    _ZSoundBuffer* c = lowStreamed;
    if (!c || (lowOther && std::uint32_t(lowOther->m_nPriority) < std::uint32_t(lowStreamed->m_nPriority))) c = lowOther;
    return c && std::uint32_t(c->m_nPriority) < priority ? c : nullptr;
  }
  // With every stream slot taken, a free voice alone is not enough, so the weakest stream is
  // considered first even if the pool has idle voices. Stealing a leader takes the slot its
  // followers play from, so they are stopped first.
  if (header.IsStreamed() && streamed >= ZIOStreamer::kSlotCount) {
    if (lowStreamed && std::uint32_t(lowStreamed->m_nPriority) < priority) {
      if (lowStreamed->m_nRole == _ZSoundBuffer::kRoleLeader) StopGroupFollowers(*lowStreamed);
      return lowStreamed;
    }
    return freeVoice;
  }
  if (allActive && lowOther && std::uint32_t(lowOther->m_nPriority) < priority) return lowOther;
  return freeVoice;
}

void ZSynth::StopGroupFollowers(_ZSoundBuffer& leader) {
  ZGroupStream* g = leader.m_pGroup;
  if (!g) return;
  for (int i = 0; i < g->memberCount; ++i) {
    _ZSoundBuffer* m = g->members[i];
    if (m && m != &leader && m->m_nRole == _ZSoundBuffer::kRoleFollower && m->m_bActive) m->Stop();
  }
}

bool ZSynth::HeaderUsable(std::uint32_t offset, ZSoundHeader& header) {
  if (!GetSoundHeader(offset, header)) return false;
  if (const char* why = CheckHeader(offset)) {
    // Logs each bad offset once, until Reset clears the list. A sound requested every frame would
    // otherwise fill the log. The check itself still runs each time.
    if (std::find(m_ReportedHeaders.begin(), m_ReportedHeaders.end(), offset) == m_ReportedHeaders.end()) {
      m_ReportedHeaders.push_back(offset);
      Log("Synthesiser: sound header at %u is not played: %s", offset, why);
    }
    return false;
  }
  return true;
}

void ZSynth::ExecutePlay(const ZSynthRecord& record, GroupState& group) {
  ZPlayCommand cmd;
  if (!ReadPlayCommand(record, cmd)) return;
  ZSoundHeader header;
  if (cmd.headerOffset == 0 || !HeaderUsable(cmd.headerOffset, header)) return;
  if (header.dataOffset == 0) return;
  if (header.IsStreamed() && (!m_pStreamer || !m_pStreamer->HasFile())) return;

  if (group.open && group.stream && group.stream->memberCount >= kGroupLimit) return;
  // A group opened this way has no listed voices, so foundCount is 0 and the reuse branch below is
  // not entered.
  if (!group.open && header.InGroup()) group = GroupState{true, true};

  _ZSoundBuffer* voice = FindVoice(cmd.voiceHint, cmd.instanceId);
  if (!voice && group.open && group.foundCount > 0 && (!group.stream || group.stream->memberCount < group.foundCount)) {
    _ZSoundBuffer* picked = nullptr;
    // There is no break, so the last match wins: priorities 5, 0x40000000, 7 and 9 pick the fourth
    // voice. If none qualifies, the first found voice is used.
    for (int i = 0; i < group.foundCount; ++i)
      if (std::uint32_t(group.found[i]->m_nPriority) <= 0x3FFFFFFFu) picked = group.found[i];
    if (!picked) picked = group.found[0];
    for (int i = 0; i < group.foundCount; ++i)
      if (group.found[i]->m_nPriority != 0) group.leader = group.found[i];
    // Four voices found is already a full group, so one of them is reused for this record instead
    // of allocating a fifth. With fewer, the voice stays null and is allocated below.
    if (group.foundCount == kGroupLimit) {
      voice = picked;
      voice->m_bTouched = true;
    }
  }

  if (!voice) {
    // An update for an instance that has no voice is dropped unless it asks to start or loops, so
    // a late update cannot revive a one-shot sound that has ended.
    if (!(cmd.flags & kPlayStartRequest) && cmd.loop == 0) return;
    // The first track of a group is allocated like a plain sound because it still needs a stream
    // slot. Once group.stream is set, later tracks share that slot and need only a voice.
    voice = AllocateVoice(std::uint32_t(cmd.priority), header, group.open && group.stream != nullptr);
    if (!voice) return;
    voice->Stop();
    voice->Release();
    voice->m_bLoop = cmd.loop != 0;
    if (!voice->Prepare(header, cmd.headerOffset, cmd.kind)) {
      voice->Release();
      return;
    }
    if (header.IsStreamed()) {
      if (!voice->AttachStream(group.open ? group.stream : nullptr, cmd)) {
        voice->Release();
        return;
      }
      if (group.open && !group.stream) {
        ZIOStreamer::Slot* slot = voice->GetStream();
        // The group state is chosen by slot index, which lets CloseStreamSlot find and clear it
        // from the slot alone.
        ZGroupStream& g = m_Groups[slot->index];
        g = ZGroupStream{};
        g.slot = slot;
        group.stream = &g;
      }
    }
    voice->m_bTouched = true;
  }

  voice->ApplyCommand(cmd);
  if (group.open && group.stream) {
    ZGroupStream& g = *group.stream;
    bool member = false;
    // A voice that is updated again in the same group must not be entered twice, or UpdateVoices
    // would refill it twice in one pass.
    for (int i = 0; i < g.memberCount; ++i) member = member || g.members[i] == voice;
    if (!member && g.memberCount < ZGroupStream::kMaxMembers) {
      // Placement order decides the role: the first voice entered leads, and the rest are
      // followers that UpdateVoices reaches through it.
      voice->m_nRole = g.memberCount == 0 ? _ZSoundBuffer::kRoleLeader : _ZSoundBuffer::kRoleFollower;
      voice->m_pGroup = &g;
      g.members[g.memberCount++] = voice;
    }
  }
  if (group.implicit) group = GroupState{};
}

void ZSynth::BeginGroup(const ZSynthRecord& record, GroupState& group) {
  group = GroupState{};
  group.open = true;
  const std::int32_t n = RecordInt(record, 8);
  group.listedCount = n;
  for (std::int32_t i = 0; i < n && group.foundCount < kGroupLimit; ++i) {
    // Entries are 8 bytes, the instance id followed by its voice index, so entry 2 has its id at
    // byte 28 and its index at byte 32.
    const std::uint32_t id = RecordWord(record, 12 + 8 * std::uint32_t(i));
    const std::int32_t index = RecordInt(record, 16 + 8 * std::uint32_t(i));
    if (_ZSoundBuffer* v = FindVoice(index, id)) group.found[group.foundCount++] = v;
  }
  if (group.foundCount == 0) return;
  _ZSoundBuffer* first = group.found[0];
  if (ZIOStreamer::Slot* slot = first->GetStream()) {
    ZGroupStream& g = m_Groups[slot->index];
    // Membership is rebuilt from nothing: the old members are detached here, and each play record
    // that follows enters its voice again through ExecutePlay. The play position and last half are
    // carried over from the first found voice so the running stream keeps its place.
    for (int i = 0; i < g.memberCount; ++i)
      if (g.members[i] && g.members[i]->m_pGroup == &g) g.members[i]->m_pGroup = nullptr;
    g = ZGroupStream{};
    g.slot = slot;
    g.playCursor = first->m_nPlayPosition;
    g.lastHalf = first->m_nLastHalf;
    // With three voices listed and two found, this is true.
    g.partial = group.listedCount != group.foundCount;
    group.stream = &g;
  }
}

// Returns true when the record belonged to the environment block. On false, ExecuteCommands
// handles the record as an ordinary command and the block stays open.
bool ZSynth::ReadEnvironmentElement(const ZSynthRecord& record) {
  auto addElement = [this](const ZSynthRecord& r, int kind) {
    if (m_nChainOpen < 0) return;
    Chain& c = m_Chains[m_nChainOpen];
    if (c.count >= kMaxChainElements) return;
    // Stores a pointer into the command area, not a copy, so an element is only good until that
    // memory is rewritten.
    c.elements[c.count++] = ChainElement{r.data, kind};
  };
  switch (record.opcode) {
    case SYNTHCMD_ENVCHAINHEAD:
      if (m_nChainCount >= kMaxChains) {
        // Chains past the limit are still consumed, but with no chain open their elements are
        // dropped instead of landing in the previous chain.
        m_nChainOpen = -1;
        return true;
      }
      m_nChainOpen = m_nChainCount;
      m_Chains[m_nChainOpen] = Chain{};
      m_Chains[m_nChainOpen].id = RecordInt(record, 8);
      m_Chains[m_nChainOpen].value = RecordInt(record, 12);
      return true;
    case SYNTHCMD_ENVLOWPASS: addElement(record, kChainLowPass); return true;
    case SYNTHCMD_ENVVALUE: addElement(record, kChainValue); return true;
    case SYNTHCMD_ENVREVERB: addElement(record, kChainReverb); return true;
    case SYNTHCMD_ENVDEFAULTREVERB: addElement(record, kChainDefaultReverb); return true;
    case SYNTHCMD_ENVCHAINEND:
      // A chain counts only once its end record arrives. If a new head comes first, it reuses the
      // same index and overwrites the unfinished chain.
      if (m_nChainOpen >= 0) ++m_nChainCount;
      m_nChainOpen = -1;
      return true;
    case SYNTHCMD_ENVEND:
      m_bInEnvironment = false;
      m_nChainOpen = -1;
      return true;
    default:
      return false;
  }
}

void ZSynth::ExecuteLoad(const ZSynthRecord& record) {
  std::int32_t size = 0;
  char name[kFileNameSize];
  if (!ReadLoadCommand(record, size, name)) {
    Log("Synthesiser: a load command's file name has no end within %u characters; refused", kFileNameSize);
    return;
  }
  switch (record.opcode) {
    case SYNTHCMD_LOADSAMPLES: LoadSampleBank(size, name); break;
    case SYNTHCMD_LOADHEADERS:
      // An empty name is ignored for header banks only; the other two loaders are called with it.
      if (name[0] != '\0') LoadHeaderBank(size, name);
      break;
    default: OpenStreamFile(name); break;
  }
}

void ZSynth::ExecuteCommands() {
  if (!m_pCommandArea) return;
  for (auto& v : m_Voices) v->m_bTouched = false;
  GroupState group;
  ZSynthRecordReader reader(m_pCommandArea, kCommandAreaSize, ZSynthRecordReader::kCommands);
  ZSynthRecord r;
  for (;;) {
    const ZSynthRecordReader::Result result = reader.Next(r);
    if (result == ZSynthRecordReader::kEnd) break;
    if (result == ZSynthRecordReader::kBad) {
      // Records before the bad one have already taken effect and are not undone.
      Log("Synthesiser: command batch ends at byte %u: %s", reader.Offset(), reader.Error());
      break;
    }
    if (m_bInEnvironment && ReadEnvironmentElement(r)) continue;
    switch (r.opcode) {
      case SYNTHCMD_PLAY:
      case SYNTHCMD_PLAY3D:
      case SYNTHCMD_PLAYPOSITIONED: ExecutePlay(r, group); break;
      case SYNTHCMD_STOP:
        for (auto& v : m_Voices)
          if (v->m_bActive && v->m_nInstanceId == RecordWord(r, 8)) {
            v->Stop();
            v->Release();
            break;
          }
        break;
      case SYNTHCMD_STOPALL:
        for (auto& v : m_Voices) v->Release();
        break;
      case SYNTHCMD_GROUPBEGIN: BeginGroup(r, group); break;
      case SYNTHCMD_GROUPEND: group = GroupState{}; break;
      case SYNTHCMD_LISTENER: {
        ZListenerCommand l;
        ReadListenerCommand(r, l);
        OnListener(l);
        break;
      }
      case SYNTHCMD_ENVBEGIN:
        m_bInEnvironment = true;
        m_nChainCount = 0;
        m_nChainOpen = -1;
        break;
      case SYNTHCMD_SETVOICECHAIN:
        for (auto& v : m_Voices)
          if (v->m_nInstanceId == RecordWord(r, 8)) v->m_nLowPassMix = RecordInt(r, 12);
        break;
      case SYNTHCMD_SETMASTERVOLUME: m_nMasterVolume = RecordInt(r, 8); break;
      case SYNTHCMD_PAUSE:
        for (auto& v : m_Voices)
          if (v->m_bActive && v->m_nInstanceId == RecordWord(r, 8)) {
            v->SetPaused(true);
            break;
          }
        break;
      case SYNTHCMD_SCENESTART: OnSceneStart(); break;
      case SYNTHCMD_SCENEEND: OnSceneEnd(); break;
      case SYNTHCMD_LOADSAMPLES:
      case SYNTHCMD_LOADHEADERS:
      case SYNTHCMD_OPENSTREAMFILE: ExecuteLoad(r); break;
      // Only clears the flag; the remaining records of the batch are still executed.
      case SYNTHCMD_QUIT: m_bRunning = false; break;
      default: break;  // path removal, flag clears and anything unknown have no effect
    }
  }
  // Leaves just an end record, so calling this again before a new batch arrives does not run the
  // old commands twice.
  ZSynthRecordWriter(m_pCommandArea, kCommandAreaSize).End();
  // Tells the engine which index each newly placed voice has, which it can send back as the hint
  // FindVoice tries first. The cap counts pairs still waiting from earlier passes too.
  for (auto& v : m_Voices)
    if (v->m_bTouched && int(m_VoiceIndexes.size()) < kMaxVoiceIndexPairs)
      m_VoiceIndexes.push_back(Pair{v->m_nInstanceId, std::uint32_t(v->GetVoiceIndex())});
}

void ZSynth::UpdateVoice(_ZSoundBuffer& v) {
  v.Refill();
  // A stream whose read failed before its ring was full never fills: the voice ends as a
  // stopped one does (the engine hears it ended) and its stream slot is free again.
  if (!v.m_bFilled && v.IsStreamed() && v.GetStream() && v.GetStream()->failed) {
    v.Stop();
    v.Release();
    return;
  }
  if (!v.m_bPlaying && !v.m_bPaused) {
    if (v.m_bFilled && !v.IsHeld()) {
      if (v.Start()) {
        v.m_bPlaying = true;
        // Only streamed sounds report their start, since they may begin well after the play
        // command while their buffer fills.
        if (v.IsStreamed()) m_Started.push_back(v.m_nInstanceId);
      }
    } else if (!v.m_bFilled && v.IsStreamed() && !v.m_bLateReported) {
      m_Late.push_back(v.m_nInstanceId);
      // Limits the late report to one, although this branch is reached on each tick until the
      // buffer has filled.
      v.m_bLateReported = true;
    }
  }
  if (!v.m_bPaused && v.m_bHasHeader && v.m_Header.HasMeta() && v.GetStream() && m_pStreamer) {
    ZIOStreamer::Slot* slot = v.GetStream();
    if (m_pStreamer->TakePage(slot)) {
      v.m_pPage = m_pStreamer->PageAddress(slot->index);
      // A voice still waiting for its page reply is not listed again, so it has at most one entry.
      if (std::find(m_StreamPages.begin(), m_StreamPages.end(), &v) == m_StreamPages.end()) m_StreamPages.push_back(&v);
    }
  }
}

void ZSynth::UpdateVoices() {
  for (auto& p : m_Voices) {
    _ZSoundBuffer& v = *p;
    if (!v.m_bActive) continue;
    // Followers are updated by their leader's pass below. One whose group was dissolved has no
    // m_pGroup and is treated as a single voice.
    if (v.m_nRole == _ZSoundBuffer::kRoleFollower && v.m_pGroup) continue;
    if (v.m_nRole != _ZSoundBuffer::kRoleLeader || !v.m_pGroup) {
      UpdateVoice(v);
      continue;
    }
    ZGroupStream& g = *v.m_pGroup;
    bool waiting = false;
    for (int i = 0; i < g.memberCount; ++i) {
      _ZSoundBuffer* m = g.members[i];
      // One playing member without a half to refill holds back the whole group. If two of three
      // tracks are ready, none is updated this tick, which keeps the tracks reading the shared
      // stream in step.
      if (m && m->m_bActive && m->m_bPlaying && !m->HalfPending()) waiting = true;
    }
    if (waiting) continue;
    for (int i = 0; i < g.memberCount; ++i)
      if (_ZSoundBuffer* m = g.members[i]; m && m->m_bActive) UpdateVoice(*m);
  }
}

void ZSynth::WriteReplies() {
  // The lists go out in a fixed order; once one record does not fit, nothing after it is
  // written, so the engine never sees a later reply before an earlier one.
  ZSynthRecordWriter w(m_pReplyArea, kReplyBlockSize);
  bool full = false;
  auto writeIds = [&w, &full](std::vector<std::uint32_t>& list, std::uint32_t opcode) {
    std::size_t n = 0;
    while (!full && n < list.size()) {
      if (!w.ReplyId(opcode, list[n])) full = true;
      else ++n;
    }
    // Removes just the ids that were written. With five waiting and room for three, two stay for
    // the next pass and `full` blocks the lists that follow.
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(n));
  };
  writeIds(m_Late, SYNTHREPLY_STREAMLATE);
  std::size_t pages = 0;
  for (; !full && pages < m_StreamPages.size(); ++pages) {
    const _ZSoundBuffer* v = m_StreamPages[pages];
    ZIOStreamer::Slot* slot = v->GetStream();
    // A voice that no longer has a slot gets no reply, but its entry is still counted and removed
    // below.
    if (!slot) continue;
    // Each slot has two pages, so slot 2 on sub-page 1 is sent as 5.
    if (!w.ReplyPair(SYNTHREPLY_STREAMPAGE, v->m_nInstanceId, std::uint32_t(slot->subPage + 2 * slot->index))) {
      full = true;
      break;
    }
    // Flipped only after the reply was written; if it did not fit, the retry must name the same
    // page.
    slot->subPage ^= 1;
  }
  m_StreamPages.erase(m_StreamPages.begin(), m_StreamPages.begin() + std::ptrdiff_t(pages));
  writeIds(m_Started, SYNTHREPLY_STARTED);
  writeIds(m_Ended, SYNTHREPLY_ENDED);
  std::size_t pairs = 0;
  while (!full && pairs < m_VoiceIndexes.size()) {
    if (!w.ReplyPair(SYNTHREPLY_VOICEINDEX, m_VoiceIndexes[pairs].id, m_VoiceIndexes[pairs].value)) full = true;
    else ++pairs;
  }
  m_VoiceIndexes.erase(m_VoiceIndexes.begin(), m_VoiceIndexes.begin() + std::ptrdiff_t(pairs));
  w.End();
}

void ZSynth::Update() {
  if (!IsApplicationActive()) return;
  // Pumping comes before the voices so that their refill can use data that arrived this tick.
  if (m_pStreamer) m_pStreamer->Pump();
  UpdateVoices();
  if (m_pReplyArea && (m_bOwnReplyBlock || IsReplyBlockFree())) {
    // Cleared because the signal below hands the block to the engine; the next write has to obtain
    // permission again.
    m_bOwnReplyBlock = false;
    WriteReplies();
    SignalRepliesReady();
  }
}

}  // namespace vq
