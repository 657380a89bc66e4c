/*
 * Plays one voice through a secondary buffer of the device. Prepare creates the buffer and settles
 * whether it gets a 3D interface or pan control, and the update methods follow that choice: 3D
 * parameters go to the device, other voices get a computed pan that SetPan clamps. ApplyChain
 * turns low-pass elements into EAX occlusion or, for a voice without an EAX source, into lower
 * volume. Release and the destructor both end in DropBuffer, which may report through the
 * synthesiser, so a voice must go before its synthesiser does.
 */
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxSource.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"

namespace vq {

namespace {
std::int32_t ClampPan(std::int32_t pan) { return std::clamp(pan, dsound::kPanLeft, dsound::kPanRight); }
dsound::Vec3 V(const float v[3]) { return {v[0], v[1], v[2]}; }
}  // namespace

_ZSoundBufferDS::_ZSoundBufferDS(ZSynthDS* synth, int voiceIndex) : ZSoundBufferWintel(synth, voiceIndex), m_pSynth(synth) {}

_ZSoundBufferDS::~_ZSoundBufferDS() { DropBuffer(); }

// Can run more than once, as when Release is followed by the destructor, because each pointer is
// cleared after its release. The 3D interface and the EAX source go first, since both were
// obtained from the buffer.
void _ZSoundBufferDS::DropBuffer() {
  if (m_pBuffer) {
    const dsound::Result r = m_pBuffer->Stop();
    if (dsound::Failed(r)) m_pSynth->Report(r, "~_ZSoundBufferDS() : Stopbuffer failed");
  }
  if (m_p3D) m_p3D->Release();
  m_p3D = nullptr;
  m_pEax.reset();
  if (m_pBuffer) m_pBuffer->Release();
  m_pBuffer = nullptr;
}

bool _ZSoundBufferDS::Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) {
  // Only a mono sound can be placed in 3D; a stereo one is panned whatever it was asked as.
  if (header.channels == 2) kind = synthrec::kKindPlain;
  // The kind passed on is already corrected for stereo, so the base class and the device buffer
  // agree on it.
  if (!ZSoundBufferWintel::Prepare(header, headerOffset, kind)) return false;
  dsound::Device* device = m_pSynth->GetDevice();
  if (device == nullptr) return false;

  dsound::BufferDesc desc;
  desc.format = dsound::PcmFormat(std::uint16_t(header.channels), std::uint32_t(header.sampleRate));
  desc.flags = dsound::bufferflag::kCtrlVolume | dsound::bufferflag::kCtrlFrequency;
  // As in DirectSound, this flag demands hardware mixing, so creation fails when no hardware
  // buffer is free. The probe's voice count ends on such a failure.
  if (m_pSynth->UsesHardware()) desc.flags |= dsound::bufferflag::kLocHardware;
  const bool is3D = kind == synthrec::kKind3D && header.channels == 1;
  // DirectSound does not allow 3D control and pan control on one buffer, so exactly one of them is
  // asked for. The mute flag silences a 3D voice past its maximum distance, where it would
  // otherwise stay at the volume reached there.
  desc.flags |= is3D ? dsound::bufferflag::kCtrl3D | dsound::bufferflag::kMute3DAtMaxDistance
                     : dsound::bufferflag::kCtrlPan;
  desc.flags |= dsound::bufferflag::kGetCurrentPosition2;
  desc.bufferBytes = m_nSize;
  dsound::Result r = device->CreateSoundBuffer(desc, &m_pBuffer);
  if (dsound::Failed(r)) {
    m_pBuffer = nullptr;
    if (!m_pSynth->IsProbing()) m_pSynth->Report(r, "_ZSoundBufferDS::Prepare - create buffer failed");
    return false;
  }
  if (kind == synthrec::kKind3D) {
    r = m_pBuffer->Get3DBuffer(&m_p3D);
    // The buffer is given back here, so that a false result leaves no half-made voice behind.
    if (dsound::Failed(r)) {
      m_p3D = nullptr;
      m_pBuffer->Release();
      m_pBuffer = nullptr;
      m_pSynth->Report(r, "_ZSoundBufferDS::Prepare - Query 3d buffer interface failed");
      return false;
    }
  }
  // An EAX source that cannot attach is dropped and the voice still counts as prepared; ApplyChain
  // then lowers its volume instead.
  if (m_pSynth->IsEaxInUse() && m_p3D && m_pSynth->UsesHardware()) {
    m_pEax = std::make_unique<ZEaxSource>();
    if (m_pEax->Attach(m_pBuffer, true))
      m_pEax->Apply();
    else
      m_pEax.reset();
  }
  return true;
}

bool _ZSoundBufferDS::Start() {
  if (m_pBuffer == nullptr) return false;
  m_bPlaying = true;
  // A later member of a group comes in on the half the group is playing.
  if (IsStreamed() && m_pGroup) m_nLastHalf = m_pGroup->lastHalf;
  // The buffer is treated as two halves: with m_nSize 32768, half 1 starts at byte 16384 and half
  // 0 at byte 0.
  m_pBuffer->SetCurrentPosition(m_nSize / 2 * std::uint32_t(m_nLastHalf));
  // A streamed voice loops even when its sound does not; otherwise it would end after one pass
  // over its two halves.
  const dsound::Result r = m_pBuffer->Play(m_bLoop || IsStreamed() ? dsound::play::kLooping : 0);
  if (dsound::Failed(r)) {
    m_pSynth->Report(r, "_ZSoundBufferDS::Start, Play failed");
    return false;
  }
  return true;
}

void _ZSoundBufferDS::Stop() {
  if (m_pBuffer) m_pBuffer->Stop();
  ZSoundBufferWintel::Stop();
}

void _ZSoundBufferDS::Release() {
  DropBuffer();
  ZSoundBufferWintel::Release();
}

// Stops the device buffer only. The base class is not told, unlike in Stop, and DirectSound keeps
// the play position, so Resume goes on from there.
void _ZSoundBufferDS::Pause() {
  if (m_pBuffer) m_pBuffer->Stop();
}

void _ZSoundBufferDS::Resume() {
  if (m_pBuffer == nullptr) return;
  m_pBuffer->Play(m_bLoop || IsStreamed() ? dsound::play::kLooping : 0);
  // Silent until the next volume update restores the voice's own volume; a change of the
  // stored value makes sure that update is not skipped as a repeat.
  std::int32_t volume = 0;
  m_pBuffer->GetVolume(&volume);
  // Volumes are hundredths of a decibel, so -9000 is -90 dB and still inaudible.
  m_pBuffer->SetVolume(volume == dsound::kVolumeMin ? -9000 : dsound::kVolumeMin);
}

std::uint32_t _ZSoundBufferDS::GetPlayCursor() {
  std::uint32_t play = 0;
  if (m_pBuffer == nullptr) return 0;
  const dsound::Result r = m_pBuffer->GetCurrentPosition(&play, nullptr);
  if (dsound::Failed(r)) m_pSynth->Report(r, "ERROR: _ZSoundBufferDS::GetPlayCursor() - GetCurrentPosition failed");
  return play;
}

// A range that runs past the end of the buffer comes back as two parts, the second starting at the
// buffer's beginning; without a wrap the second part is null. A successful lock must be followed
// by Unlock with the same pointers.
bool _ZSoundBufferDS::LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& part1, std::uint32_t& size1,
                                 std::uint8_t*& part2, std::uint32_t& size2) {
  if (m_pBuffer == nullptr) return false;
  void *a = nullptr, *b = nullptr;
  const dsound::Result r = m_pBuffer->Lock(offset, size, &a, &size1, &b, &size2);
  if (dsound::Failed(r)) {
    m_pSynth->Report(r, "ERROR: _ZSoundBufferDS::LockBuffer");
    return false;
  }
  part1 = static_cast<std::uint8_t*>(a);
  part2 = static_cast<std::uint8_t*>(b);
  return true;
}

void _ZSoundBufferDS::Unlock(std::uint8_t* part1, std::uint32_t size1, std::uint8_t* part2, std::uint32_t size2) {
  if (m_pBuffer == nullptr) return;
  const dsound::Result r = m_pBuffer->Unlock(part1, size1, part2, size2);
  if (dsound::Failed(r)) m_pSynth->Report(r, "ERROR: _ZSoundBufferDS::LockBuffer");
}

void _ZSoundBufferDS::SetPan(std::int32_t pan) {
  if (m_pBuffer == nullptr) return;
  const dsound::Result r = m_pBuffer->SetPan(ClampPan(pan));
  if (dsound::Failed(r)) m_pSynth->Report(r, "_ZSoundBufferDS::UpdatePan: ");
}

void _ZSoundBufferDS::UpdatePan(ZPlayCommand& command) { SetPan(command.pan); }

void _ZSoundBufferDS::UpdatePositioned(ZPlayCommand& command) {
  ComputePositionPan(command);
  SetPan(command.pan);
}

void _ZSoundBufferDS::Update3D(ZPlayCommand& command) {
  if (m_nKind == synthrec::kKind3D && m_p3D) {
    dsound::Buffer3DParams p;
    p.position = V(command.position);
    p.velocity = V(command.velocity);
    // The step through a signed integer matters for negative angles: converting a negative float
    // straight to unsigned is undefined, while this way -1.0 becomes 0xFFFFFFFF.
    p.insideConeAngle = std::uint32_t(std::int32_t(command.coneInside));
    p.outsideConeAngle = std::uint32_t(std::int32_t(command.coneOutside));
    p.coneOrientation = V(command.coneOrientation);
    p.coneOutsideVolume = std::int32_t(command.coneOutsideVolume);
    p.minDistance = command.minDistance;
    p.maxDistance = command.maxDistance;
    p.mode = dsound::mode3d::kNormal;
    // Deferred parameters are not heard until the device's deferred settings are committed, which
    // lets several voices move at the same moment.
    const dsound::Result r = m_p3D->SetAllParameters(p, dsound::Apply::kDeferred);
    if (dsound::Failed(r)) m_pSynth->Report(r, "_ZSoundBufferDS::Update3D");
  } else if (m_nKind == synthrec::kKind3DPanned) {
    ComputeAnglePan(command);
    SetPan(command.pan);
  }
}

void _ZSoundBufferDS::UpdateVolumeAndPitch() {
  if (m_pBuffer == nullptr) return;
  dsound::Result r = m_pBuffer->SetVolume(VolumeToMillibels(m_fVolume));
  if (dsound::Failed(r)) m_pSynth->Report(r, "_ZSoundBufferDS::UpdateVolumeAndPitch - SetVolume");
  // Worked out from the sound's own rate each time, so repeated pitch changes do not build on each
  // other.
  const std::uint32_t hz = std::clamp(FrequencyFromPitch(std::uint32_t(m_Header.sampleRate), m_nPitch),
                                      dsound::kFrequencyMin, dsound::kFrequencyMax);
  r = m_pBuffer->SetFrequency(hz);
  if (dsound::Failed(r)) m_pSynth->Report(r, "_ZSoundBufferDS::UpdateVolumeAndPitch - SetFrequency");
}

void _ZSoundBufferDS::ApplyChain() {
  if (m_nChain < 0 || m_nChain >= m_pSynth->GetChainCount()) return;
  const ZSynth::Chain& chain = m_pSynth->GetChain(m_nChain);
  const int count = std::clamp(chain.count, 0, ZSynth::kMaxChainElements);
  // The portal opening of a low-pass element, 0 closed .. 1 open.
  const auto opening = [](const ZSynth::ChainElement& e) {
    // The float is stored little-endian at byte 12 of the record. Clamping keeps the occlusion
    // below from turning positive.
    return std::clamp(LoadLEFloat(e.record + 12), 0.0f, 1.0f);
  };
  if (m_pEax && m_nKind == synthrec::kKind3D) {
    // The block is filled afresh on every call, so elements that have left the chain leave no
    // trace and the occlusion does not grow from call to call.
    dsound::EaxBufferProperties& b = m_pEax->Block();
    b.obstruction = 0, b.obstructionLFRatio = 0;
    b.occlusion = 0, b.occlusionLFRatio = 0, b.occlusionRoomRatio = 0, b.occlusionDirectRatio = 0;
    b.exclusion = 0, b.exclusionLFRatio = 1.0f;
    for (int i = 0; i < count; ++i) {
      const ZSynth::ChainElement& e = chain.elements[i];
      if (e.kind != ZSynth::kChainLowPass || e.record == nullptr) continue;
      b.occlusionLFRatio = 0.25f;
      b.occlusionRoomRatio = 2.0f;
      // Elements add up: a closed portal gives -4500, a half-open one -2250, an open one 0. Three
      // closed ones would reach -13500, hence the lower limit after the loop.
      b.occlusion -= std::int32_t((1.0f - opening(e)) * 4500.0f);
      b.occlusionDirectRatio = 1.0f;
    }
    b.occlusion = std::max(b.occlusion, dsound::kVolumeMin);
    m_pEax->Apply();
    return;
  }
  LowerVolumeByChain();
}

bool _ZSoundBufferDS::GetListenerPose(float position[3], float right[3]) const {
  const ZListenerCommand& l = m_pSynth->GetListener();
  std::memcpy(position, l.position, sizeof l.position);
  // Elements 6 to 8 of the orientation serve as the right vector.
  std::memcpy(right, l.orientation + 6, 3 * sizeof(float));
  return true;
}

}  // namespace vq
