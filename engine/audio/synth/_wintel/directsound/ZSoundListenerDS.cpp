/*
 * Feeds each listener command to the device in two parts: the room found in chain 0 goes to the
 * reverb, then the placement goes to the 3D listener. The reverb is optional, and every path
 * through it is skipped when it could not be set up. The primary buffer must be given before
 * InitListener, and the 3D listener must be released before the device goes.
 */
#include "engine/audio/synth/_wintel/directsound/ZSoundListenerDS.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxListener.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"

namespace vq {

namespace {
// Engine units are centimetres.
constexpr float kMetresPerUnit = 0.01f;
}  // namespace

ZSoundListenerDS::ZSoundListenerDS(ZSynthDS* synth) : m_pSynth(synth) {}

ZSoundListenerDS::~ZSoundListenerDS() { ReleaseListener(); }

bool ZSoundListenerDS::InitListener() {
  // Drops what an earlier call made, so the listener can be initialised again without leaking it.
  ReleaseListener();
  if (m_pPrimary == nullptr) return false;
  const dsound::Result r = m_pPrimary->GetListener(&m_p3D);
  if (dsound::Failed(r)) {
    m_p3D = nullptr;
    m_pSynth->Report(r, "Query listener failed");
    return false;
  }
  if (m_pSynth->IsEaxInUse()) {
    m_pEax = std::make_unique<ZEaxListener>();
    // The reverb needs a 3D buffer to carry its property set, so a voice is prepared with a tiny
    // header of 32 bytes of mono 16-bit PCM. Its index is -1, outside the numbering of the playing
    // voices.
    m_pEaxVoice = std::make_unique<_ZSoundBufferDS>(m_pSynth, -1);
    ZSoundHeader test;
    test.formatTag = ZSoundHeader::kFormatPcm;
    test.sampleRate = 22050;
    test.bitsPerSample = 16;
    test.channels = 1;
    test.decodedSize = test.encodedSize = 32;
    if (!m_pEaxVoice->Prepare(test, 0, synthrec::kKind3D) ||
        !m_pEax->InitEax(m_pSynth->GetDevice(), m_pEaxVoice->GetBuffer(), true)) {
      Log("Sound listener: the room reverb cannot be set on this device; playing without it");
      // A missing reverb does not fail the listener. The reverb goes first, because its property
      // set comes from the voice's buffer.
      m_pEax.reset();
      m_pEaxVoice.reset();
    }
  }
  // Without reverb this returns false, which is ignored here.
  SetEnvironment(0);
  return true;
}

void ZSoundListenerDS::ReleaseListener() {
  // Same order as above: the property set before the voice that owns its buffer.
  m_pEax.reset();
  m_pEaxVoice.reset();
  if (m_p3D) m_p3D->Release();
  m_p3D = nullptr;
}

bool ZSoundListenerDS::SetEnvironment(std::uint32_t environment) {
  return m_pEax && m_pEax->SetEnvironment(environment);
}

bool ZSoundListenerDS::SetEnvironmentSize(float size) { return m_pEax && m_pEax->SetEnvironmentSize(size); }

bool ZSoundListenerDS::SetEnvironmentIndex(std::uint32_t index) {
  // Kept here as well, so GetEnvironmentIndex answers correctly when there is no reverb.
  m_nEnvironment = index;
  return m_pEax && m_pEax->SetEnvironmentIndex(index);
}

std::uint32_t ZSoundListenerDS::GetEnvironmentIndex() const { return m_nEnvironment; }

void ZSoundListenerDS::UpdateListener(const ZListenerCommand& command) {
  // Copied before any early return, so the getters follow the command even without a 3D listener.
  std::memcpy(m_Rows, command.orientation, sizeof m_Rows);
  std::memcpy(m_Position, command.position, sizeof m_Position);

  if (m_pEax && m_pSynth->GetChainCount() > 0 && m_pSynth->GetChain(0).count > 0) {
    const ZSynth::Chain& chain = m_pSynth->GetChain(0);
    ZEaxListenerBlock& block = m_pEax->Block();
    // Elements are taken in order and each accepted room overwrites the one before, so the last
    // one in the chain is heard. The second limit keeps the index inside the fixed array.
    for (int i = 0; i < chain.count && i < ZSynth::kMaxChainElements; ++i) {
      const ZSynth::ChainElement& e = chain.elements[i];
      if (e.kind == ZSynth::kChainReverb && e.record) {
        // The room comes from the level: a block out of range would be refused by the device
        // or heard wrong, so it is left out and the room before it stays.
        ZEaxListenerBlock room = EaxFromEnvironmentBlock(e.record + 12);
        // The level data has no pans, so the current ones are carried over before the block is
        // replaced.
        room.reflectionsPan = block.reflectionsPan;
        room.reverbPan = block.reverbPan;
        if (ValidateEaxListener(room)) {
          block = room;
        } else if (!m_bBadRoomReported) {
          // Updates repeat, so the message is given once per listener object and not on every
          // update.
          m_bBadRoomReported = true;
          Log("Sound listener: a room's reverb values are out of range; it is heard with the room before it");
        }
      } else if (e.kind == ZSynth::kChainDefaultReverb) {
        SetDefaultReverb(block);
      }
    }
    // Sent on each update with a non-empty chain 0, even when no element changed the room.
    m_pEax->Apply();
  }

  if (m_p3D == nullptr) return;
  dsound::ListenerParams p;
  p.position = {command.position[0], command.position[1], command.position[2]};
  p.velocity = {command.velocity[0], command.velocity[1], command.velocity[2]};
  p.orientFront = {m_Rows[0][0], m_Rows[0][1], m_Rows[0][2]};
  p.orientTop = {m_Rows[1][0], m_Rows[1][1], m_Rows[1][2]};
  // Positions and velocities stay in centimetres; this factor has the device do the scaling, so
  // 250 units count as 2.5 metres.
  p.distanceFactor = kMetresPerUnit;
  p.rolloffFactor = 1.0f;
  p.dopplerFactor = 1.0f;
  // Deferring and then committing lets the placement take effect together with the deferred
  // settings of the voices. The commit is made even when setting the parameters failed.
  dsound::Result r = m_p3D->SetAllParameters(p, dsound::Apply::kDeferred);
  if (dsound::Failed(r)) m_pSynth->Report(r, "Listener - Set Parameters failed");
  r = m_p3D->CommitDeferredSettings();
  if (dsound::Failed(r)) m_pSynth->Report(r, "Listener - Commit Deferred Settings failed");
}

}  // namespace vq
