/*
 * Plays one voice through a library source that Prepare creates and DestroySource gives back. The
 * base class fills the sound through LockBuffer and works out volume, pitch and pan; the methods
 * here scale those to the library's units and pass them on. Most do nothing, or report failure,
 * while there is no source. A failed setting is dropped and the voice carries on, whereas a failed
 * creation or start is returned to the caller.
 */
#include "engine/audio/synth/_wintel/dieselpower/ZSoundBufferDP.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"

namespace vq {

namespace {
// The farthest the library is asked to hear a source, in metres.
constexpr float kMaxDistanceMetres = 6000.0f;
constexpr std::int32_t kPanRange = 10000;
}  // namespace

ZSoundBufferDP::ZSoundBufferDP(ZSynthDP* synth, int voiceIndex) : ZSoundBufferWintel(synth, voiceIndex), m_pSynth(synth) {}

ZSoundBufferDP::~ZSoundBufferDP() { DestroySource(); }

// Can be called repeatedly, as the pointer is cleared: Prepare, Release and the destructor all
// come through here.
void ZSoundBufferDP::DestroySource() {
  if (m_pSource == nullptr) return;
  m_pSource->Stop();
  m_pSource->Destroy();
  m_pSource = nullptr;
}

bool ZSoundBufferDP::Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) {
  DestroySource();
  // The library places only mono sounds; a stereo one is panned whatever it was asked as.
  if (header.channels == 2) kind = synthrec::kKindPlain;
  // Gets the kind as changed above, so a stereo sound asked for in 3D is handled as a plain one
  // from here on. It runs before the source is made, which takes its size from m_nSize.
  if (!ZSoundBufferWintel::Prepare(header, headerOffset, kind)) return false;
  dieselpower::Library* library = m_pSynth->GetLibrary();
  if (library == nullptr) return false;
  // IMA ADPCM is decoded to 16-bit samples before it reaches the source.
  const std::uint32_t bits = header.bitsPerSample == 4 ? 16u : std::uint32_t(header.bitsPerSample);
  const std::uint32_t rate = std::uint32_t(header.sampleRate), channels = std::uint32_t(header.channels);
  m_pSource = kind == synthrec::kKind3D ? library->NewSource3D(m_nSize, rate, bits, channels)
                                        : library->NewSource2D(m_nSize, rate, bits, channels);
  if (m_pSource == nullptr) {
    m_pSynth->DropLastError();
    return false;
  }
  return true;
}

bool ZSoundBufferDP::Start() {
  if (m_pSource == nullptr) return false;
  m_bPlaying = true;
  // A streamed sound loops even when it is a one-shot: its short buffer is refilled half by half
  // and has to keep going round.
  if (!m_pSource->SetPosition(0) || !m_pSource->Play(m_bLoop || IsStreamed())) {
    m_pSynth->DropLastError();
    return false;
  }
  if ((m_pSynth->GetFlushMask() & ZSynthDP::kFlushSourceOnStart) && !m_pSource->Flush()) m_pSynth->DropLastError();
  return true;
}

void ZSoundBufferDP::Stop() {
  if (m_pSource) m_pSource->Stop();
  // Also without a source: the engine still hears that the sound ended.
  ZSoundBufferWintel::Stop();
}

void ZSoundBufferDP::Release() {
  DestroySource();
  ZSoundBufferWintel::Release();
}

void ZSoundBufferDP::Pause() {
  if (m_pSource) m_pSource->Stop();
}

// Unlike Start, this does not set the position back to 0.
void ZSoundBufferDP::Resume() {
  if (m_pSource && !m_pSource->Play(m_bLoop || IsStreamed())) m_pSynth->DropLastError();
}

std::uint32_t ZSoundBufferDP::GetPlayCursor() { return m_pSource ? m_pSource->PlayPosition() : 0; }

bool ZSoundBufferDP::LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& part1, std::uint32_t& size1,
                                std::uint8_t*& part2, std::uint32_t& size2) {
  if (m_pSource == nullptr) return false;
  const std::uint32_t total = m_pSource->Size();
  // The first test keeps the subtraction from wrapping, and no sum is formed that could overflow.
  // With 1000 bytes in all, offset 900 and size 200 fail, since 200 is more than the 100 left.
  if (offset > total || size > total - offset) return false;
  part1 = m_pSource->Memory() + offset;
  size1 = size;
  part2 = nullptr;
  size2 = 0;
  return true;
}

void ZSoundBufferDP::SetPan(std::int32_t pan) {
  if (m_pSource == nullptr) return;
  // Out-of-range pans are clamped: −5000 gives −0.5 and 25000 gives 1.
  const float p = float(std::clamp(pan, -kPanRange, kPanRange)) / float(kPanRange);
  if (!m_pSource->Pan(p)) m_pSynth->DropLastError();
}

// The record's pan is left as the engine wrote it.
void ZSoundBufferDP::UpdatePan(ZPlayCommand& command) {
  // A 3D source is skipped because its place comes from Update3D.
  if (m_nKind != synthrec::kKind3D) SetPan(command.pan);
}

void ZSoundBufferDP::UpdatePositioned(ZPlayCommand& command) {
  ComputePositionPan(command);
  SetPan(command.pan);
}

void ZSoundBufferDP::Update3D(ZPlayCommand& command) {
  if (m_pSource == nullptr) return;
  if (m_nKind == synthrec::kKind3D) {
    const float* p = command.position;
    const float* c = command.coneOrientation;
    // Engine units become metres before the cap is applied. In the calls that follow, "&& ok"
    // stands last so that each setting is still made after an earlier one failed.
    bool ok = m_pSource->Distances(command.minDistance * ZSynthDP::kMetresPerUnit,
                                   std::min(command.maxDistance * ZSynthDP::kMetresPerUnit, kMaxDistanceMetres), 1.0f);
    ok = m_pSource->Position(p[0] * ZSynthDP::kMetresPerUnit, p[1] * ZSynthDP::kMetresPerUnit, p[2] * ZSynthDP::kMetresPerUnit) && ok;
    ok = m_pSource->ConeOrientation(c[0], c[1], c[2], 0, 0, 0) && ok;
    // The outside volume goes from millibels to 0..1 in a straight line: −10000 gives 0, −2500
    // gives 0.75 and 0 gives 1.
    ok = m_pSource->Cone(command.coneInside, command.coneOutside, (command.coneOutsideVolume + 10000.0f) * 0.0001f) && ok;
    ok = m_pSource->Velocity(0, 0, 0) && ok;
    if (!ok) m_pSynth->DropLastError();
  } else if (m_nKind == synthrec::kKind3DPanned) {
    // Writes the angle's pan into the record, replacing the engine's value, and the next line
    // reads it from there.
    ComputeAnglePan(command);
    SetPan(command.pan);
  }
}

void ZSoundBufferDP::UpdateVolumeAndPitch() {
  if (m_pSource == nullptr) return;
  bool ok = m_pSource->Volume(m_fVolume * 0.01f);
  // Worked out from the sound's own rate, not the source's present one, so repeated updates do not
  // add up: 22050 Hz at +1200 cents is 44100 each time.
  ok = m_pSource->Frequency(float(FrequencyFromPitch(std::uint32_t(m_Header.sampleRate), m_nPitch))) && ok;
  if (m_pSynth->GetFlushMask() & ZSynthDP::kFlushSourceOnVolume) ok = m_pSource->Flush() && ok;
  if (!ok) m_pSynth->DropLastError();
}

// A portal open to 0.4 takes 30 off the percentage. UpdateVolumeAndPitch has to follow for the
// source to get it.
void ZSoundBufferDP::ApplyChain() { LowerVolumeByChain(); }

bool ZSoundBufferDP::GetListenerPose(float position[3], float right[3]) const {
  const ZListenerCommand& l = m_pSynth->GetListener();
  std::memcpy(position, l.position, sizeof l.position);
  // The right axis is the third row of the orientation, hence the offset of 6 floats.
  std::memcpy(right, l.orientation + 6, 3 * sizeof(float));
  return true;
}

}  // namespace vq
