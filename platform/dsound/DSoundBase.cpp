// The shared part of every backend (DSoundBase.h): checks, storage, deferred settings,
// property sets and the primary buffer with its listener.
#include "platform/dsound/DSoundBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vq::dsound {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Deferred setting of one value: an immediate one changes the current value and, when a
// deferred copy exists, that copy too, so a later commit does not undo it.
template <typename T, typename F>
void Change(T& current, std::optional<T>& pending, Apply apply, F&& change) {
  // `change` may run on both copies, so it has to be repeatable: it assigns fields and must not
  // use up what it captured.
  if (apply == Apply::kDeferred) {
    // A commit replaces the whole struct, so the first deferred change starts from a full copy of
    // the current value. Fields nobody deferred then commit to what they already were.
    if (!pending) pending = current;
    change(*pending);
  } else {
    change(current);
    // Example: the pending copy holds position x 5 and rolloff 1, and an immediate call sets
    // rolloff 2. Both copies get 2, so the commit moves x to 5 and leaves rolloff at 2 instead of
    // putting back 1.
    if (pending) change(*pending);
  }
}

// An enum class can hold any number cast to it, and Change would take an unknown one for
// immediate, so the setters refuse it first.
bool ValidApply(Apply a) { return a == Apply::kImmediate || a == Apply::kDeferred; }

// The output buffer: format, volume and the listener; no ring.
class PrimaryBuffer final : public SoundBuffer {
 public:
  // Playing state, volume and format live in the device, so all primary buffers made from one
  // device share them; only the description, and with it the control flags, belongs to the object.
  // The reference keeps the device, and the mutex used here, alive.
  PrimaryBuffer(BaseDevice* device, const BufferDesc& desc) : m_device(device), m_desc(desc) {
    m_device->AddRef();
  }
  ~PrimaryBuffer() override { m_device->Release(); }

  Result GetCaps(BufferDesc* desc) override {
    // No lock is needed: m_desc is not written after construction.
    if (!desc) return kErrInvalidParam;
    *desc = m_desc;
    return kOk;
  }
  Result GetStatus(std::uint32_t* s) override {
    // Play accepts nothing but looping, so a playing primary buffer reports both bits together.
    if (!s) return kErrInvalidParam;
    Guard g(m_device->Mutex());
    *s = m_device->primaryPlaying ? (status::kPlaying | status::kLooping) : 0;
    return kOk;
  }
  Result Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*, void**,
              std::uint32_t*) override {
    return Unserved("the primary buffer cannot be locked");
  }
  Result Unlock(void*, std::uint32_t, void*, std::uint32_t) override {
    return Unserved("the primary buffer cannot be locked");
  }
  Result Play(std::uint32_t flags) override {
    // The flags must equal kLooping exactly; 0 is refused too, as there is no ring whose end could
    // stop playback.
    if (flags != play::kLooping) return kErrInvalidParam;
    Guard g(m_device->Mutex());
    m_device->primaryPlaying = true;
    return kOk;
  }
  Result Stop() override {
    Guard g(m_device->Mutex());
    m_device->primaryPlaying = false;
    return kOk;
  }
  Result GetCurrentPosition(std::uint32_t*, std::uint32_t*) override {
    return Unserved("the primary buffer has no cursors");
  }
  Result SetCurrentPosition(std::uint32_t) override {
    return Unserved("the primary buffer has no cursors");
  }
  Result SetVolume(std::int32_t mb) override {
    // The control flag is tested before the range, so a buffer made without volume control answers
    // kErrControlUnavail even for a bad value.
    if (!(m_desc.flags & bufferflag::kCtrlVolume)) return kErrControlUnavail;
    if (mb < kVolumeMin || mb > kVolumeMax) return kErrInvalidParam;
    Guard g(m_device->Mutex());
    m_device->primaryVolume = mb;
    Apply();
    return kOk;
  }
  Result GetVolume(std::int32_t* mb) override {
    if (!mb) return kErrInvalidParam;
    if (!(m_desc.flags & bufferflag::kCtrlVolume)) return kErrControlUnavail;
    Guard g(m_device->Mutex());
    *mb = m_device->primaryVolume;
    return kOk;
  }
  Result SetFrequency(std::uint32_t) override { return kErrControlUnavail; }
  Result GetFrequency(std::uint32_t*) override { return kErrControlUnavail; }
  Result SetPan(std::int32_t) override { return kErrControlUnavail; }
  Result GetPan(std::int32_t*) override { return kErrControlUnavail; }
  Result SetFormat(const WaveFormat& f) override {
    // The derived fields must agree with the basic ones. For 44100 Hz stereo, blockAlign must be 2
    // × 2 = 4 and avgBytesPerSec 4 × 44100 = 176400.
    if (f.formatTag != wave::kPcm || (f.channels != 1 && f.channels != 2) ||
        f.bitsPerSample != 16 || f.blockAlign != f.channels * 2 || f.samplesPerSec == 0 ||
        f.avgBytesPerSec != f.blockAlign * f.samplesPerSec) {
      return kErrBadFormat;
    }
    Guard g(m_device->Mutex());
    m_device->primaryFormat = f;
    return kOk;
  }
  Result GetFormat(WaveFormat* f) override {
    if (!f) return kErrInvalidParam;
    Guard g(m_device->Mutex());
    *f = m_device->primaryFormat;
    return kOk;
  }
  Result Get3DBuffer(Buffer3D**) override { return kErrNoInterface; }
  Result GetListener(Listener3D** out) override;
  Result GetPropertySet(PropertySet**) override { return kErrNoInterface; }

 private:
  Result Unserved(const char* what) {
    // LogOnce changes the device's set of logged texts, so it runs under the mutex. The mutex is
    // not recursive: never call this with it already held.
    Guard g(m_device->Mutex());
    m_device->LogOnce(what);
    return kErrInvalidCall;
  }
  // Inside this class the plain name Apply means this method and hides the enum Apply. Called with
  // the device mutex held, after the new volume is stored.
  void Apply();

  BaseDevice* m_device;
  BufferDesc m_desc;
};

void PrimaryBuffer::Apply() { m_device->ApplyPrimaryVolume(); }

class ListenerImpl final : public Listener3D {
 public:
  // The object has no settings of its own. Every listener of a device reads and writes the
  // device's one listener and its pending copy.
  explicit ListenerImpl(BaseDevice* device) : m_device(device) { m_device->AddRef(); }
  ~ListenerImpl() override { m_device->Release(); }

  Result GetAllParameters(ListenerParams* p) override {
    if (!p) return kErrInvalidParam;
    // Returns the settings in force; deferred changes do not show here until they are committed.
    Guard g(m_device->Mutex());
    *p = m_device->listener;
    return kOk;
  }
  Result SetAllParameters(const ListenerParams& p, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l = p; });
  }
  Result SetPosition(const Vec3& v, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l.position = v; });
  }
  Result SetVelocity(const Vec3& v, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l.velocity = v; });
  }
  Result SetOrientation(const Vec3& front, const Vec3& top, Apply a) override {
    return Set(a, [&](ListenerParams& l) {
      l.orientFront = front;
      l.orientTop = top;
    });
  }
  Result SetDistanceFactor(float f, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l.distanceFactor = f; });
  }
  Result SetRolloffFactor(float f, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l.rolloffFactor = f; });
  }
  Result SetDopplerFactor(float f, Apply a) override {
    return Set(a, [&](ListenerParams& l) { l.dopplerFactor = f; });
  }
  Result CommitDeferredSettings() override {
    Guard g(m_device->Mutex());
    m_device->CommitLocked();
    return kOk;
  }

 private:
  // The change is checked on the value it gives (deferred: on top of what is pending).
  template <typename F>
  Result Set(Apply a, F&& change) {
    // All setters end here. `change` can run up to four times: on the probe, on the pending probe,
    // and on both stored values in Change.
    if (!ValidApply(a)) return kErrInvalidParam;
    Guard g(m_device->Mutex());
    ListenerParams probe = a == Apply::kDeferred && m_device->listenerPending
                               ? *m_device->listenerPending
                               : m_device->listener;
    change(probe);
    if (!ValidListenerParams(probe)) return kErrInvalidParam;
    // An immediate change also goes into the pending copy, so that result must be valid as well.
    // Both probes pass before anything is stored, so a refused call leaves both values as they
    // were.
    if (a == Apply::kImmediate && m_device->listenerPending) {
      ListenerParams pendingProbe = *m_device->listenerPending;
      change(pendingProbe);
      if (!ValidListenerParams(pendingProbe)) return kErrInvalidParam;
    }
    Change(m_device->listener, m_device->listenerPending, a, change);
    // A deferred change stops at the pending copy; the backend hears of it when CommitLocked calls
    // ApplyListener.
    if (a == Apply::kImmediate) m_device->ApplyListener();
    return kOk;
  }

  BaseDevice* m_device;
};

// Defined down here because it needs the complete ListenerImpl. The new object's first reference
// belongs to the caller.
Result PrimaryBuffer::GetListener(Listener3D** out) {
  if (!out) return kErrInvalidParam;
  if (!(m_desc.flags & bufferflag::kCtrl3D)) return kErrNoInterface;
  *out = new ListenerImpl(m_device);
  return kOk;
}

class Buffer3DImpl final : public Buffer3D {
 public:
  // The interface holds its buffer and the buffer holds its device, so Owner() and its mutex stay
  // valid even after the caller has released both.
  explicit Buffer3DImpl(BaseBuffer* buffer) : m_buffer(buffer) { m_buffer->AddRef(); }
  ~Buffer3DImpl() override { m_buffer->Release(); }

  Result GetAllParameters(Buffer3DParams* p) override {
    if (!p) return kErrInvalidParam;
    // The device's mutex guards the buffer's 3D state too, since a commit from any listener writes
    // it.
    Guard g(m_buffer->Owner()->Mutex());
    *p = m_buffer->params3d;
    return kOk;
  }
  Result SetAllParameters(const Buffer3DParams& p, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b = p; });
  }
  Result SetPosition(const Vec3& v, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.position = v; });
  }
  Result SetVelocity(const Vec3& v, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.velocity = v; });
  }
  Result SetConeAngles(std::uint32_t in, std::uint32_t out, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) {
      b.insideConeAngle = in;
      b.outsideConeAngle = out;
    });
  }
  Result SetConeOrientation(const Vec3& v, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.coneOrientation = v; });
  }
  Result SetConeOutsideVolume(std::int32_t mb, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.coneOutsideVolume = mb; });
  }
  Result SetMinDistance(float d, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.minDistance = d; });
  }
  Result SetMaxDistance(float d, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.maxDistance = d; });
  }
  Result SetMode(std::uint32_t m, Apply a) override {
    return Set(a, [&](Buffer3DParams& b) { b.mode = m; });
  }

 private:
  // The change is checked on the value it gives (deferred: on top of what is pending), so a
  // cone's inside angle may not pass its outside angle.
  template <typename F>
  Result Set(Apply a, F&& change) {
    // Same scheme as the listener's setter, but on this buffer's own current and pending
    // parameters.
    if (!ValidApply(a)) return kErrInvalidParam;
    Guard g(m_buffer->Owner()->Mutex());
    Buffer3DParams probe = a == Apply::kDeferred && m_buffer->params3dPending
                               ? *m_buffer->params3dPending
                               : m_buffer->params3d;
    change(probe);
    if (!Valid3DParams(probe)) return kErrInvalidParam;
    // The pending copy takes the immediate change as well and must stay valid, because
    // CommitLocked stores it without checking again.
    if (a == Apply::kImmediate && m_buffer->params3dPending) {
      Buffer3DParams pendingProbe = *m_buffer->params3dPending;
      change(pendingProbe);
      if (!Valid3DParams(pendingProbe)) return kErrInvalidParam;
    }
    Change(m_buffer->params3d, m_buffer->params3dPending, a, change);
    if (a == Apply::kImmediate) m_buffer->Do3D();
    return kOk;
  }

  BaseBuffer* m_buffer;
};

// Everything but bit 31. Example: id 0x80000005 splits into the deferred bit and 5, which is
// kRoom.
constexpr std::uint32_t kIdMask = ~eaxprop::kDeferred;

class PropertySetImpl final : public PropertySet {
 public:
  explicit PropertySetImpl(BaseBuffer* buffer) : m_buffer(buffer) { m_buffer->AddRef(); }
  ~PropertySetImpl() override { m_buffer->Release(); }

  Result QuerySupport(const Guid& set, std::uint32_t id, std::uint32_t* out) override {
    if (!out) return kErrInvalidParam;
    *out = 0;
    BaseDevice* d = m_buffer->Owner();
    Guard g(d->Mutex());
    // The deferred bit is dropped first, so a deferred id gets the same answer as the plain one.
    id &= kIdMask;
    if (set == kEaxListenerSet) {
      if (d->EaxAvailable() && ListenerBytes(id) != 0) *out = support::kGet | support::kSet;
      return kOk;
    }
    if (set == kEaxBufferSet) {
      // The buffer set needs a 3D buffer. On a 2D one the answer is still kOk, with no support
      // bits.
      if (d->EaxAvailable() && m_buffer->Has(bufferflag::kCtrl3D) &&
          id == eaxprop::kAllParameters) {
        *out = support::kGet | support::kSet;
      }
      return kOk;
    }
    return kErrPropUnsupported;
  }

  Result Get(const Guid& set, std::uint32_t id, void* data, std::uint32_t bytes,
             std::uint32_t* returned) override {
    if (!data) return kErrInvalidParam;
    BaseDevice* d = m_buffer->Owner();
    Guard g(d->Mutex());
    // Served comes before any size or pointer is worked out: past it the id is one the set knows,
    // so the last branch of the choice below can only be kRoom.
    if (Result r = Served(set, id & kIdMask); r != kOk) return r;
    id &= kIdMask;
    std::uint32_t need = 0;
    const void* src = nullptr;
    if (set == kEaxListenerSet) {
      const EaxListenerProperties& l = d->eaxListener;
      need = ListenerBytes(id);
      src = id == eaxprop::kAllParameters   ? static_cast<const void*>(&l)
            : id == eaxprop::kEnvironment   ? static_cast<const void*>(&l.environment)
            : id == eaxprop::kEnvironmentSize ? static_cast<const void*>(&l.environmentSize)
                                              : static_cast<const void*>(&l.room);
    } else {
      need = sizeof(EaxBufferProperties);
      src = &m_buffer->eax;
    }
    // A larger target is fine and only `need` bytes are written. A smaller one is refused whole,
    // with `data` and `returned` untouched.
    if (bytes < need) return kErrInvalidParam;
    std::memcpy(data, src, need);
    if (returned) *returned = need;
    return kOk;
  }

  Result Set(const Guid& set, std::uint32_t id, const void* data,
             std::uint32_t bytes) override {
    if (!data) return kErrInvalidParam;
    BaseDevice* d = m_buffer->Owner();
    Guard g(d->Mutex());
    // The deferred bit is read before the mask removes it; below this point id is the plain
    // property number.
    const Apply a = (id & eaxprop::kDeferred) ? Apply::kDeferred : Apply::kImmediate;
    id &= kIdMask;
    if (Result r = Served(set, id); r != kOk) return r;
    if (set == kEaxListenerSet) {
      // The size must match exactly: 112 bytes for all parameters, 4 for a single field. Served
      // has already turned away ids of size 0, so an empty block cannot pass.
      if (bytes != ListenerBytes(id)) return kErrInvalidParam;
      // A deferred single field is checked together with the fields already pending, since that
      // combination is what a commit would store.
      EaxListenerProperties probe = a == Apply::kDeferred && d->eaxListenerPending
                                        ? *d->eaxListenerPending
                                        : d->eaxListener;
      auto change = [&](EaxListenerProperties& l) { Write(l, id, data); };
      change(probe);
      if (!ValidEaxListener(probe)) return kErrInvalidParam;
      // An immediate property setting first puts every pending property block of the device in
      // force, then lands on top of it. Pending 3D parameters are not touched; they wait for
      // CommitLocked.
      if (a == Apply::kImmediate) d->CommitEaxLocked();
      Change(d->eaxListener, d->eaxListenerPending, a, change);
      if (a == Apply::kImmediate) d->ApplyEaxListener();
      return kOk;
    }
    if (bytes != sizeof(EaxBufferProperties)) return kErrInvalidParam;
    // The bytes are copied into a local block, so the caller's pointer needs no alignment. The set
    // is always written whole, so this block alone is checked, with no probe over pending values.
    EaxBufferProperties value;
    std::memcpy(&value, data, sizeof value);
    if (!ValidEaxBuffer(value)) return kErrInvalidParam;
    if (a == Apply::kImmediate) d->CommitEaxLocked();
    // On the immediate path the commit above has emptied eaxPending, so only the current block
    // changes.
    Change(m_buffer->eax, m_buffer->eaxPending, a,
           [&](EaxBufferProperties& b) { b = value; });
    if (a == Apply::kImmediate) m_buffer->DoEax();
    return kOk;
  }

 private:
  // Size 0 doubles as "not a listener property" for QuerySupport and Served. A new id needs a case
  // here, one in Write, which ignores unknown ids, and a branch in Get, which would otherwise hand
  // out room.
  static std::uint32_t ListenerBytes(std::uint32_t id) {
    switch (id) {
      case eaxprop::kAllParameters: return sizeof(EaxListenerProperties);
      case eaxprop::kEnvironment: return 4;
      case eaxprop::kEnvironmentSize: return 4;
      case eaxprop::kRoom: return 4;
      default: return 0;
    }
  }
  static void Write(EaxListenerProperties& l, std::uint32_t id, const void* data) {
    switch (id) {
      case eaxprop::kAllParameters: std::memcpy(&l, data, sizeof l); break;
      case eaxprop::kEnvironment: std::memcpy(&l.environment, data, 4); break;
      case eaxprop::kEnvironmentSize: std::memcpy(&l.environmentSize, data, 4); break;
      case eaxprop::kRoom: std::memcpy(&l.room, data, 4); break;
      default: break;
    }
  }
  // kOk when the device serves the property on this buffer (called under the lock).
  Result Served(const Guid& set, std::uint32_t id) {
    // The checks run from set to device to id. An unknown set is refused without a log line; a
    // known set on a device without the effect is logged once.
    BaseDevice* d = m_buffer->Owner();
    if (!(set == kEaxListenerSet) && !(set == kEaxBufferSet)) return kErrPropUnsupported;
    if (!d->EaxAvailable()) {
      d->LogOnce("the reverb and occlusion property sets are not served by this device");
      return kErrPropUnsupported;
    }
    if (set == kEaxListenerSet) return ListenerBytes(id) != 0 ? kOk : kErrPropUnsupported;
    if (!m_buffer->Has(bufferflag::kCtrl3D) || id != eaxprop::kAllParameters) {
      return kErrPropUnsupported;
    }
    return kOk;
  }

  BaseBuffer* m_buffer;
};

}  // namespace

// ---- device --------------------------------------------------------------------------------

Result BaseDevice::GetCaps(Caps* caps) {
  if (!caps) return kErrInvalidParam;
  Guard g(m_mutex);
  Caps c;
  c.maxHwMixingBuffers = HardwareVoices();
  // The min keeps the unsigned subtraction from wrapping: with 32 voices and a count of 33 the
  // result is 0, not a huge number.
  c.freeHwMixingBuffers = c.maxHwMixingBuffers - std::min(hardwareInUse, c.maxHwMixingBuffers);
  // 2D and 3D voices come out of one pool, so both pairs of numbers are the same.
  c.maxHw3DBuffers = c.maxHwMixingBuffers;
  c.freeHw3DBuffers = c.freeHwMixingBuffers;
  c.eax = EaxAvailable();
  *caps = c;
  return kOk;
}

Result BaseDevice::SetCooperativeLevel(void* window, std::uint32_t level) {
  if (level != coop::kNormal && level != coop::kPriority) return kErrInvalidParam;
  Guard g(m_mutex);
  cooperativeLevel = level;
  cooperativeWindow = window;
  return kOk;
}

Result BaseDevice::CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out) {
  if (!out) return kErrInvalidParam;
  *out = nullptr;
  if (desc.flags & bufferflag::kPrimary) {
    const std::uint32_t allowed = bufferflag::kPrimary | bufferflag::kCtrl3D |
                                  bufferflag::kCtrlVolume | bufferflag::kLocHardware |
                                  bufferflag::kLocSoftware;
    // Any other flag is refused, for example kPrimary | kCtrlPan (0x41), where 0x40 is left after
    // the mask. A size is refused too, as the primary has no ring.
    if ((desc.flags & ~allowed) != 0 || desc.bufferBytes != 0) return kErrInvalidParam;
    *out = new PrimaryBuffer(this, desc);
    return kOk;
  }
  if (!ValidSecondaryDesc(desc)) return kErrInvalidParam;
  // The voice check, the creation and the count share one lock, so two threads cannot both take
  // the last voice. NewBuffer therefore runs with the mutex held and must not take it again.
  Guard g(m_mutex);
  const bool hardware = (desc.flags & bufferflag::kLocHardware) != 0;
  if (hardware && hardwareInUse >= HardwareVoices()) return kErrAllocated;
  BaseBuffer* made = nullptr;
  const Result r = NewBuffer(desc, &made);
  if (Failed(r)) return r;
  // Counted only once the backend has succeeded; ~BaseBuffer gives the voice back by testing the
  // same flag.
  if (hardware) ++hardwareInUse;
  // The list holds plain pointers without a reference, so it does not keep buffers alive;
  // ~BaseBuffer takes the entry out.
  buffers.push_back(made);
  *out = made;
  return kOk;
}

void BaseDevice::LogOnce(const std::string& text) {
  // insert reports true only for a text not yet in the set, so each distinct text is printed once
  // per device. Callers hold the mutex.
  if (m_logged.insert(text).second) {
    std::fprintf(stderr, "sound device (%s): %s\n", Name(), text.c_str());
  }
}

void BaseDevice::CommitEaxLocked() {
  // The caller holds the mutex. Each pending block is stored and cleared before the backend is
  // told, so the backend finds the new values in place.
  if (eaxListenerPending) {
    eaxListener = *eaxListenerPending;
    eaxListenerPending.reset();
    ApplyEaxListener();
  }
  for (BaseBuffer* b : buffers) {
    if (b->eaxPending) {
      b->eax = *b->eaxPending;
      b->eaxPending.reset();
      b->DoEax();
    }
  }
}

void BaseDevice::CommitLocked() {
  // The caller holds the mutex throughout, so no other call on the device sees half a commit.
  // Listener and buffer 3D parameters go first, the property blocks last.
  if (listenerPending) {
    listener = *listenerPending;
    listenerPending.reset();
    ApplyListener();
  }
  for (BaseBuffer* b : buffers) {
    if (b->params3dPending) {
      b->params3d = *b->params3dPending;
      b->params3dPending.reset();
      b->Do3D();
    }
  }
  CommitEaxLocked();
}

// ---- secondary buffer ----------------------------------------------------------------------

BaseBuffer::BaseBuffer(BaseDevice* device, const BufferDesc& desc)
    : m_device(device), m_desc(desc), m_ring(desc.bufferBytes, 0) {
  // Starts at the format's own rate, the one SetFrequency(0) returns to. The ring starts as zeros,
  // which is silence in 16-bit PCM.
  frequency = desc.format.samplesPerSec;
  m_device->AddRef();
}

BaseBuffer::~BaseBuffer() {
  {
    // The inner block ends the lock before Release: that call may destroy the device, and the
    // mutex must not be held or unlocked after that.
    Guard g(m_device->Mutex());
    auto& list = m_device->buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (Has(bufferflag::kLocHardware) && m_device->hardwareInUse > 0) --m_device->hardwareInUse;
  }
  m_device->Release();
}

Result BaseBuffer::GetCaps(BufferDesc* desc) {
  if (!desc) return kErrInvalidParam;
  *desc = m_desc;
  return kOk;
}

Result BaseBuffer::GetStatus(std::uint32_t* s) {
  if (!s) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  std::uint32_t play = 0, write = 0;
  // The cursor values are thrown away. The flags are read after the call, so a change the backend
  // makes to `playing` in it is already reported.
  DoCursors(&play, &write);
  *s = (playing ? status::kPlaying : 0) | (playing && looping ? status::kLooping : 0) |
       (Has(bufferflag::kLocHardware) ? status::kLocHardware : 0);
  return kOk;
}

Result BaseBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** part1,
                        std::uint32_t* bytes1, void** part2, std::uint32_t* bytes2) {
  if (!part1 || !bytes1) return kErrInvalidParam;
  const std::uint32_t size = Size();
  // offset < size also keeps size - offset below from wrapping.
  if (offset >= size || bytes == 0 || bytes > size) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  if (m_locked) return kErrInvalidCall;
  // Example: a ring of 1000 bytes, offset 900, 300 bytes asked. Part 1 is min(300, 100) = 100
  // bytes at 900, part 2 the other 200 from the ring's start.
  const std::uint32_t first = std::min(bytes, size - offset);
  const std::uint32_t second = bytes - first;
  // A wrapping region needs somewhere to return part 2. This is refused before any lock state is
  // written, so the buffer stays unlocked.
  if (second != 0 && (!part2 || !bytes2)) return kErrInvalidParam;
  m_lock1 = m_ring.data() + offset;
  m_lockBytes1 = first;
  m_lock2 = second != 0 ? m_ring.data() : nullptr;
  m_lockBytes2 = second;
  *part1 = m_lock1;
  *bytes1 = first;
  if (part2) *part2 = m_lock2;
  if (bytes2) *bytes2 = second;
  m_locked = true;
  return kOk;
}

Result BaseBuffer::Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) {
  Guard g(m_device->Mutex());
  if (!m_locked) return kErrInvalidCall;
  // The pointers must be the ones Lock gave, with null for a part 2 that was not needed. On a
  // mismatch the lock stays held and the caller can call again with the right parts.
  if (part1 != m_lock1 || bytes1 > m_lockBytes1 || part2 != m_lock2 || bytes2 > m_lockBytes2) {
    return kErrInvalidParam;
  }
  m_locked = false;
  return kOk;
}

Result BaseBuffer::Play(std::uint32_t flags) {
  if ((flags & ~play::kLooping) != 0) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  looping = (flags & play::kLooping) != 0;
  const bool was = playing;
  // Set before DoPlay so the backend sees the new state; if it fails, the earlier value comes
  // back.
  playing = true;
  const Result r = DoPlay();
  if (Failed(r)) playing = was;
  return r;
}

Result BaseBuffer::Stop() {
  Guard g(m_device->Mutex());
  const Result r = DoStop();
  // Cleared even when the backend reports an error, which is still passed on to the caller.
  playing = false;
  return r;
}

Result BaseBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) {
  Guard g(m_device->Mutex());
  // The backend fills locals, so the caller may leave out either pointer.
  std::uint32_t p = 0, w = 0;
  DoCursors(&p, &w);
  if (play) *play = p;
  if (write) *write = w;
  return kOk;
}

Result BaseBuffer::SetCurrentPosition(std::uint32_t position) {
  if (position >= Size()) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  // Rounds down to a whole frame, so playback cannot start in the middle of a sample or with the
  // channels swapped. With 4-byte frames, 1003 becomes 1000.
  return DoSetPosition(position - position % FrameBytes());
}

Result BaseBuffer::SetVolume(std::int32_t mb) {
  if (!Has(bufferflag::kCtrlVolume)) return kErrControlUnavail;
  if (mb < kVolumeMin || mb > kVolumeMax) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  volume = mb;
  DoVolume();
  return kOk;
}

Result BaseBuffer::GetVolume(std::int32_t* mb) {
  if (!mb) return kErrInvalidParam;
  if (!Has(bufferflag::kCtrlVolume)) return kErrControlUnavail;
  Guard g(m_device->Mutex());
  *mb = volume;
  return kOk;
}

Result BaseBuffer::SetFrequency(std::uint32_t hz) {
  if (!Has(bufferflag::kCtrlFrequency)) return kErrControlUnavail;
  if (hz != 0 && (hz < kFrequencyMin || hz > kFrequencyMax)) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  // The stored value is always a real rate, never 0: after SetFrequency(0) on a 22050 Hz buffer,
  // GetFrequency gives 22050.
  frequency = hz != 0 ? hz : m_desc.format.samplesPerSec;
  DoFrequency();
  return kOk;
}

Result BaseBuffer::GetFrequency(std::uint32_t* hz) {
  if (!hz) return kErrInvalidParam;
  if (!Has(bufferflag::kCtrlFrequency)) return kErrControlUnavail;
  Guard g(m_device->Mutex());
  *hz = frequency;
  return kOk;
}

Result BaseBuffer::SetPan(std::int32_t p) {
  if (!Has(bufferflag::kCtrlPan)) return kErrControlUnavail;
  if (p < kPanLeft || p > kPanRight) return kErrInvalidParam;
  Guard g(m_device->Mutex());
  pan = p;
  DoPan();
  return kOk;
}

Result BaseBuffer::GetPan(std::int32_t* p) {
  if (!p) return kErrInvalidParam;
  if (!Has(bufferflag::kCtrlPan)) return kErrControlUnavail;
  Guard g(m_device->Mutex());
  *p = pan;
  return kOk;
}

// A secondary buffer's format is fixed by its description; only the primary's can be set.
Result BaseBuffer::SetFormat(const WaveFormat&) { return kErrInvalidCall; }

Result BaseBuffer::GetFormat(WaveFormat* format) {
  if (!format) return kErrInvalidParam;
  *format = m_desc.format;
  return kOk;
}

Result BaseBuffer::Get3DBuffer(Buffer3D** out) {
  if (!out) return kErrInvalidParam;
  *out = nullptr;
  // `out` is already null here, so a caller that ignores the error does not keep a stale pointer.
  if (!Has(bufferflag::kCtrl3D)) return kErrNoInterface;
  *out = new Buffer3DImpl(this);
  return kOk;
}

Result BaseBuffer::GetListener(Listener3D** out) {
  if (out) *out = nullptr;
  return kErrNoInterface;
}

Result BaseBuffer::GetPropertySet(PropertySet** out) {
  if (!out) return kErrInvalidParam;
  *out = new PropertySetImpl(this);
  return kOk;
}

}  // namespace vq::dsound
