// The 3D sound library stand-in (DieselPower.h) over a sound device of platform/dsound.
#include "platform/dieselpower/DieselPower.h"

#include <algorithm>
#include <cmath>

namespace vq::dieselpower {

namespace {

using namespace vq::dsound;

// A gain 0 … 1 in millibels (−10000 … 0).
std::int32_t Millibels(float gain) {
  // Written as a negated comparison so that NaN takes this exit too: zero, negative gains and NaN
  // all give kVolumeMin, and log10 below only sees positive numbers.
  if (!(gain > 0.0001f)) return kVolumeMin;
  if (gain >= 1.0f) return 0;
  // A millibel is a hundredth of a decibel, hence 2000 × log10: gain 0.5 gives about −602 and gain
  // 0.1 gives −2000.
  return std::max(kVolumeMin, static_cast<std::int32_t>(std::lround(2000.0 * std::log10(gain))));
}

// Device results without a case of their own, kErrPrioLevelNeeded for one, all fold into kDevice,
// so a caller cannot tell them apart by the last error code.
std::int32_t ErrorOf(Result r) {
  switch (r) {
    case kErrAllocated: return error::kNoVoice;
    case kErrInvalidParam: return error::kRange;
    case kErrBadFormat: return error::kFormat;
    case kErrNoDriver: return error::kNoDevice;
    case kErrUnsupported: return error::kUnsupported;
    default: return error::kDevice;
  }
}

}  // namespace

// ---- loader --------------------------------------------------------------------------------

Loader::Loader(dsound::Device* device) : m_device(device) {
  if (m_device) m_device->AddRef();
}

Loader::~Loader() {
  if (m_device) m_device->Release();
}

// The device is tested before the version, so a loader without one reports kNoDevice whatever
// version is asked for. The new library takes its own device reference but keeps only a plain
// pointer to this loader, through which it stores error codes; the loader must therefore outlive
// it.
Library* Loader::Create(std::int32_t version, std::int32_t, std::int32_t, float, void* window,
                        std::int32_t, std::int32_t, std::int32_t) {
  if (!m_device) {
    m_lastError = error::kNoDevice;
    return nullptr;
  }
  if (version != 1) {
    m_lastError = error::kVersion;
    return nullptr;
  }
  return new Library(this, m_device, window);
}

// Sources and the listener obtained from the library are destroyed with it, so pointers to them
// must not be used afterwards.
void Loader::Release(Library* library) { delete library; }

// ---- main object ---------------------------------------------------------------------------

Library::Library(Loader* loader, dsound::Device* device, void* window)
    : m_loader(loader), m_device(device), m_window(window) {
  m_device->AddRef();
}

// Each Destroy removes its source from m_sources through Forget, which is why the loop re-reads
// the last element instead of iterating. The sources go first because they call back into this
// object; the device reference goes last, after every buffer made from it.
Library::~Library() {
  while (!m_sources.empty()) m_sources.back()->Destroy();
  m_listener.reset();
  if (m_listener3d) m_listener3d->Release();
  if (m_primary) {
    m_primary->Stop();
    m_primary->Release();
  }
  m_device->Release();
}

// Returns false so that callers can write `return Fail(code)`. Nothing resets the code on success:
// LastError keeps the last failure even after later calls work.
bool Library::Fail(std::int32_t code) {
  m_loader->m_lastError = code;
  return false;
}

bool Library::Check(Result r) { return Succeeded(r) || Fail(ErrorOf(r)); }

bool Library::SetupA(std::int32_t speakers) { return speakers == 1 || Fail(error::kUnsupported); }

bool Library::SetupB(std::int32_t quality) { return quality == 1 || Fail(error::kUnsupported); }

// Does not look at whether SetupA or SetupB ran. The presence of m_primary marks the setup as
// done, so a repeated call succeeds without touching the device.
bool Library::SetupC() {
  if (m_primary) return true;
  // The level comes first because DirectSound lets only priority level or above change the primary
  // buffer's format, which happens below.
  if (!Check(m_device->SetCooperativeLevel(m_window, coop::kPriority))) return false;
  BufferDesc desc;
  desc.flags = bufferflag::kPrimary | bufferflag::kCtrl3D | bufferflag::kCtrlVolume;
  SoundBuffer* primary = nullptr;
  if (!Check(m_device->CreateSoundBuffer(desc, &primary))) return false;
  Listener3D* listener = nullptr;
  // The chain stops at the first failure, which may come before GetListener has filled `listener`;
  // hence the null test in the clean-up.
  if (!Check(primary->SetFormat(PcmFormat(kPrimaryChannels, kPrimaryRate))) ||
      !Check(primary->Play(play::kLooping)) || !Check(primary->GetListener(&listener)) ||
      !Check(listener->SetDistanceFactor(1.0f, Apply::kImmediate))) {
    if (listener) listener->Release();
    primary->Release();
    return false;
  }
  // The members are set only once every step has worked, so m_primary, m_listener3d and m_listener
  // are either all null or all set, and a failed setup can be tried again from the start.
  m_primary = primary;
  m_listener3d = listener;
  m_listener.reset(new Listener(this));
  return true;
}

Source* Library::NewSource2D(std::uint32_t bytes, std::uint32_t rate, std::uint32_t bits,
                             std::uint32_t channels) {
  return NewSource(false, bytes, rate, bits, channels);
}

Source* Library::NewSource3D(std::uint32_t bytes, std::uint32_t rate, std::uint32_t bits,
                             std::uint32_t channels) {
  return NewSource(true, bytes, rate, bits, channels);
}

// Common path of the 2D and 3D calls. Arguments are checked before the device is asked for
// anything, so a wrong sample format reports kFormat and a bad size or rate kRange; only then can
// a device error such as kNoVoice appear.
Source* Library::NewSource(bool threeD, std::uint32_t bytes, std::uint32_t rate,
                           std::uint32_t bits, std::uint32_t channels) {
  if (!m_primary) {
    Fail(error::kNotReady);
    return nullptr;
  }
  if (bits != 16 || (channels != 1 && channels != 2) || (threeD && channels != 1)) {
    Fail(error::kFormat);
    return nullptr;
  }
  BufferDesc desc;
  // A source gets either 3D control or pan, never both: ValidSecondaryDesc refuses the pair, and
  // Source::Pan refuses 3D sources accordingly.
  desc.flags = bufferflag::kCtrlVolume | bufferflag::kCtrlFrequency |
               bufferflag::kGetCurrentPosition2 |
               (threeD ? bufferflag::kCtrl3D : bufferflag::kCtrlPan);
  desc.format = PcmFormat(static_cast<std::uint16_t>(channels), rate);
  desc.bufferBytes = bytes;
  if (!ValidSecondaryDesc(desc)) {
    Fail(error::kRange);
    return nullptr;
  }
  SoundBuffer* buffer = nullptr;
  if (!Check(m_device->CreateSoundBuffer(desc, &buffer))) return nullptr;
  Buffer3D* b3 = nullptr;
  void* memory = nullptr;
  void* unused = nullptr;
  std::uint32_t size = 0, unusedSize = 0;
  // The whole ring stays locked for the source's life: its memory is written directly.
  if ((threeD && !Check(buffer->Get3DBuffer(&b3))) ||
      !Check(buffer->Lock(0, bytes, &memory, &size, &unused, &unusedSize))) {
    // Still null for a 2D source, or when Get3DBuffer itself failed.
    if (b3) b3->Release();
    buffer->Release();
    return nullptr;
  }
  auto* source = new Source(this, buffer, b3, static_cast<std::uint8_t*>(memory), size,
                            desc.format.blockAlign);
  m_sources.push_back(source);
  return source;
}

Listener* Library::GetListener() {
  if (!m_listener) Fail(error::kNotReady);
  return m_listener.get();
}

// The counter goes up even when the commit then fails, since it counts calls and not successes.
bool Library::Flush() {
  ++m_flushes.library;
  return Commit();
}

bool Library::Commit() {
  if (!m_listener3d) return Fail(error::kNotReady);
  return Check(m_listener3d->CommitDeferredSettings());
}

// Only drops the pointer from the list; deleting the object is left to Source::Destroy.
void Library::Forget(Source* source) {
  m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

// ---- listener ------------------------------------------------------------------------------

bool Listener::Position(float x, float y, float z) {
  return m_library->Check(m_library->m_listener3d->SetPosition({x, y, z}, Apply::kDeferred));
}

bool Listener::Orientation(float frontX, float frontY, float frontZ, float upX, float upY,
                           float upZ) {
  return m_library->Check(m_library->m_listener3d->SetOrientation(
      {frontX, frontY, frontZ}, {upX, upY, upZ}, Apply::kDeferred));
}

// Commits through the library, so deferred settings of the sources take effect here as well.
bool Listener::Flush() {
  ++m_library->m_flushes.listener;
  return m_library->Commit();
}

// ---- source --------------------------------------------------------------------------------

Source::Source(Library* library, dsound::SoundBuffer* buffer, dsound::Buffer3D* buffer3d,
               std::uint8_t* memory, std::uint32_t size, std::uint32_t frameBytes)
    : m_library(library),
      m_buffer(buffer),
      m_3d(buffer3d),
      m_memory(memory),
      m_size(size),
      m_frameBytes(frameBytes) {}

// Undoes NewSource in order: playback stops before the ring is unlocked, and the buffer is
// released last because the lock and the 3D interface belong to it. Pointers taken from Memory()
// end here.
Source::~Source() {
  m_buffer->Stop();
  m_buffer->Unlock(m_memory, m_size, nullptr, 0);
  if (m_3d) m_3d->Release();
  m_buffer->Release();
}

// Leaves the library's list before deletion, otherwise ~Library would destroy the source a second
// time.
void Source::Destroy() {
  m_library->Forget(this);
  delete this;
}

bool Source::Check(Result r) { return m_library->Check(r); }
bool Source::Fail(std::int32_t code) { return m_library->Fail(code); }

// A failed query returns 0, the same as the start of the ring; only the last error code is set to
// show the failure.
std::uint32_t Source::PlayPosition() {
  std::uint32_t play = 0;
  Check(m_buffer->GetCurrentPosition(&play, nullptr));
  return play;
}

bool Source::Play(bool loop) { return Check(m_buffer->Play(loop ? play::kLooping : 0)); }
bool Source::Stop() { return Check(m_buffer->Stop()); }

bool Source::SetPosition(std::uint32_t bytes) {
  if (bytes >= m_size) return Fail(error::kRange);
  // Rounds down to a whole frame so that playback cannot start in the middle of a sample: with
  // 4-byte stereo frames, 7 becomes 4.
  return Check(m_buffer->SetCurrentPosition(bytes - bytes % m_frameBytes));
}

bool Source::Frequency(float hz) {
  // The negated range test refuses NaN as well, before lround could turn it into an arbitrary
  // number.
  if (!(hz >= static_cast<float>(kFrequencyMin) && hz <= static_cast<float>(kFrequencyMax))) {
    return Fail(error::kRange);
  }
  return Check(m_buffer->SetFrequency(static_cast<std::uint32_t>(std::lround(hz))));
}

bool Source::Volume(float gain) {
  if (!(gain >= 0.0f)) return Fail(error::kRange);
  return Check(m_buffer->SetVolume(Millibels(gain)));
}

// Only the channel away from the pan direction is turned down. For pan 0.5 its gain is 0.5, about
// −602 millibels, passed as +602 to quieten the left; pan −0.5 passes −602 to quieten the right.
// At 0 the value is 0.
bool Source::Pan(float pan) {
  if (Is3D()) return Fail(error::kUnsupported);
  if (!(pan >= -1.0f && pan <= 1.0f)) return Fail(error::kRange);
  const std::int32_t other = Millibels(1.0f - std::fabs(pan));
  return Check(m_buffer->SetPan(pan < 0.0f ? other : -other));
}

bool Source::Flush() {
  ++m_library->m_flushes.source;
  return m_library->Commit();
}

// An unsupported rolloff is refused rather than ignored. Testing `maximum` for infinity is enough,
// as `minimum` cannot exceed it. Both values wait for a flush.
bool Source::Distances(float minimum, float maximum, float rolloff) {
  if (!Is3D() || rolloff != 1.0f) return Fail(error::kUnsupported);
  if (!(minimum > 0.0f && maximum >= minimum && std::isfinite(maximum))) {
    return Fail(error::kRange);
  }
  return Check(m_3d->SetMinDistance(minimum, Apply::kDeferred)) &&
         Check(m_3d->SetMaxDistance(maximum, Apply::kDeferred));
}

bool Source::Position(float x, float y, float z) {
  if (!Is3D()) return Fail(error::kUnsupported);
  return Check(m_3d->SetPosition({x, y, z}, Apply::kDeferred));
}

bool Source::Velocity(float x, float y, float z) {
  if (!Is3D()) return Fail(error::kUnsupported);
  return Check(m_3d->SetVelocity({x, y, z}, Apply::kDeferred));
}

// Only the direction reaches the buffer; the last three arguments have no effect.
bool Source::ConeOrientation(float x, float y, float z, float, float, float) {
  if (!Is3D()) return Fail(error::kUnsupported);
  return Check(m_3d->SetConeOrientation({x, y, z}, Apply::kDeferred));
}

// The angles are rounded to whole degrees, which cannot break inside ≤ outside: 89.6 and 90.2 both
// become 90. If setting the angles fails, the outside volume is not sent.
bool Source::Cone(float insideAngle, float outsideAngle, float outsideGain) {
  if (!Is3D()) return Fail(error::kUnsupported);
  if (!(insideAngle >= 0.0f && insideAngle <= 360.0f && outsideAngle >= insideAngle &&
        outsideAngle <= 360.0f && outsideGain >= 0.0f && outsideGain <= 1.0f)) {
    return Fail(error::kRange);
  }
  return Check(m_3d->SetConeAngles(static_cast<std::uint32_t>(std::lround(insideAngle)),
                                   static_cast<std::uint32_t>(std::lround(outsideAngle)),
                                   Apply::kDeferred)) &&
         Check(m_3d->SetConeOutsideVolume(Millibels(outsideGain), Apply::kDeferred));
}

}  // namespace vq::dieselpower
