// What every backend of the sound device layer shares: argument checks, the ring memory and
// its two-part locks, the stored volume, frequency, pan, 3D and listener values with their
// deferred copies, the property sets, hardware voice counting and the once-only log. A
// backend derives its device from BaseDevice and its voices from BaseBuffer and acts on the
// hooks: the base calls them with the device lock held, after the values were checked and
// stored, so a hook reads the current state from the object.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dsound/DSound.h"

namespace vq::dsound {

class BaseBuffer;

class BaseDevice : public Device {
 public:
  Result GetCaps(Caps* caps) override;
  Result SetCooperativeLevel(void* window, std::uint32_t level) override;
  Result CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out) override;

  // Writes "sound device (NAME): TEXT" to the log the first time TEXT comes.
  void LogOnce(const std::string& text);
  std::mutex& Mutex() { return m_mutex; }

  // Device state, read and changed under Mutex().
  ListenerParams listener{};
  std::optional<ListenerParams> listenerPending;
  EaxListenerProperties eaxListener = EaxListenerDefaults();
  std::optional<EaxListenerProperties> eaxListenerPending;
  std::int32_t primaryVolume = 0;
  WaveFormat primaryFormat = PcmFormat(kPrimaryChannels, kPrimaryRate);
  bool primaryPlaying = false;
  std::uint32_t cooperativeLevel = 0;
  void* cooperativeWindow = nullptr;  // the window given with the level
  std::uint32_t hardwareInUse = 0;
  std::vector<BaseBuffer*> buffers;  // live secondary buffers, in creation order

  // Applies every deferred setting (3D of every buffer, listener, property blocks).
  void CommitLocked();
  // Applies the deferred property blocks only.
  void CommitEaxLocked();

  // Backend answers.
  virtual const char* Name() const = 0;
  virtual std::uint32_t HardwareVoices() const = 0;
  virtual bool EaxAvailable() const = 0;
  // Hooks: the listener, its property block or the primary volume changed.
  virtual void ApplyListener() {}
  virtual void ApplyEaxListener() {}
  virtual void ApplyPrimaryVolume() {}

 protected:
  BaseDevice() = default;
  ~BaseDevice() override = default;

  // Makes the backend's buffer for a checked secondary description (kErrAllocated when no
  // voice is left). The base accounts hardware voices before it asks.
  virtual Result NewBuffer(const BufferDesc& desc, BaseBuffer** out) = 0;

 private:
  std::mutex m_mutex;
  std::set<std::string> m_logged;
};

// A secondary buffer: the ring and every stored value; the backend plays it.
class BaseBuffer : public SoundBuffer {
 public:
  Result GetCaps(BufferDesc* desc) override;
  Result GetStatus(std::uint32_t* status) override;
  Result Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
              void** part2, std::uint32_t* bytes2) override;
  Result Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) override;
  Result Play(std::uint32_t flags) override;
  Result Stop() override;
  Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
  Result SetCurrentPosition(std::uint32_t position) override;
  Result SetVolume(std::int32_t millibels) override;
  Result GetVolume(std::int32_t* millibels) override;
  Result SetFrequency(std::uint32_t hz) override;
  Result GetFrequency(std::uint32_t* hz) override;
  Result SetPan(std::int32_t pan) override;
  Result GetPan(std::int32_t* pan) override;
  Result SetFormat(const WaveFormat& format) override;
  Result GetFormat(WaveFormat* format) override;
  Result Get3DBuffer(Buffer3D** out) override;
  Result GetListener(Listener3D** out) override;
  Result GetPropertySet(PropertySet** out) override;

  BaseDevice* Owner() const { return m_device; }
  const BufferDesc& Desc() const { return m_desc; }
  std::uint32_t Size() const { return m_desc.bufferBytes; }
  std::uint32_t FrameBytes() const { return m_desc.format.blockAlign; }
  bool Has(std::uint32_t flag) const { return (m_desc.flags & flag) != 0; }
  const std::uint8_t* Ring() const { return m_ring.data(); }

  // Stored values, read and changed under the device lock.
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  std::uint32_t frequency = 0;  // Hz, the format's rate until set
  bool playing = false;
  bool looping = false;
  Buffer3DParams params3d{};
  std::optional<Buffer3DParams> params3dPending;
  EaxBufferProperties eax = EaxBufferDefaults();
  std::optional<EaxBufferProperties> eaxPending;

  // Hooks, called under the device lock.
  // Start (or, when already playing, go on with the new loop flag).
  virtual Result DoPlay() = 0;
  virtual Result DoStop() = 0;
  // The cursors now; a one-shot buffer that reached its end clears `playing` here.
  virtual void DoCursors(std::uint32_t* play, std::uint32_t* write) = 0;
  virtual Result DoSetPosition(std::uint32_t position) = 0;
  virtual void DoVolume() {}
  virtual void DoFrequency() {}
  virtual void DoPan() {}
  virtual void Do3D() {}
  virtual void DoEax() {}

 protected:
  BaseBuffer(BaseDevice* device, const BufferDesc& desc);
  ~BaseBuffer() override;

 private:
  BaseDevice* m_device;
  BufferDesc m_desc;
  std::vector<std::uint8_t> m_ring;
  bool m_locked = false;
  void* m_lock1 = nullptr;
  void* m_lock2 = nullptr;
  std::uint32_t m_lockBytes1 = 0;
  std::uint32_t m_lockBytes2 = 0;
};

}  // namespace vq::dsound
