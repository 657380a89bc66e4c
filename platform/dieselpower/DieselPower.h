// Our stand-in for the 3D sound library of the second synthesiser back-end: a loader (create
// the library's main object, the last error code, release), the main object (three setup
// calls, 2D and 3D sources, the listener, flush), sources (sample memory written directly,
// play, stop, rewind, frequency, volume, pan, distances, position, velocity, cone) and the
// listener (position, orientation). It plays through a sound device of platform/dsound, so
// the null and OpenAL backends serve it as they serve the other back-end.
//
// Units: metres and seconds, the sound device's axes (x right, y up, z forward). Volumes are
// gains 0 … 1 (above 1 plays at 1); pan runs from −1 (left only) through 0 (both channels at
// full level) to 1 (right only), the other channel at gain 1 − |pan|; frequencies are Hz
// within 100 … 100,000.
//
// Position, velocity, cone, distances and the listener are deferred: they take effect at the
// next flush (of the source, the listener or the main object, each of which applies every
// deferred setting of the library). Volume, frequency and pan act at once.
//
// A call that fails returns false (or null) and sets the loader's last error code; it never
// throws. Calls come from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dsound/DSound.h"

namespace vq::dieselpower {

// Last error codes.
namespace error {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kNoDevice = 1;      // the loader has no sound device
inline constexpr std::int32_t kVersion = 2;       // create asked for another interface version
inline constexpr std::int32_t kNotReady = 3;      // sources before the third setup call
inline constexpr std::int32_t kFormat = 4;        // not 16-bit, not 1 or 2 channels, stereo 3D
inline constexpr std::int32_t kNoVoice = 5;       // the device has no voice left
inline constexpr std::int32_t kRange = 6;         // a value out of range
inline constexpr std::int32_t kDevice = 7;        // the sound device refused a call
inline constexpr std::int32_t kUnsupported = 8;   // a value this layer does not serve
}  // namespace error

class Loader;
class Library;

class Source {
 public:
  // Bytes played from the start of the sample memory (wrapping when looping).
  std::uint32_t PlayPosition();
  // The sample memory (16-bit PCM, the size asked for); written directly, at any time.
  std::uint8_t* Memory() { return m_memory; }
  std::uint32_t Size() const { return m_size; }
  bool Play(bool loop);
  bool Stop();
  // Moves the play position to `bytes` (0: rewind).
  bool SetPosition(std::uint32_t bytes);
  bool Frequency(float hz);
  bool Volume(float gain);
  // 2D sources only.
  bool Pan(float pan);
  bool Flush();
  // Destroys the source (the object is gone when this returns).
  void Destroy();
  // 3D sources only. Minimum and maximum distance in metres; the rolloff factor must be 1.
  bool Distances(float minimum, float maximum, float rolloff);
  bool Position(float x, float y, float z);
  bool Velocity(float x, float y, float z);
  // The cone's direction; the last three values (an up vector of the cone) are kept, unused.
  bool ConeOrientation(float x, float y, float z, float upX, float upY, float upZ);
  // Inside and outside angles in degrees (0 … 360), the gain outside (0 … 1).
  bool Cone(float insideAngle, float outsideAngle, float outsideGain);

 private:
  friend class Library;
  ~Source();
  Source(Library* library, dsound::SoundBuffer* buffer, dsound::Buffer3D* buffer3d,
         std::uint8_t* memory, std::uint32_t size, std::uint32_t frameBytes);
  bool Check(dsound::Result r);
  bool Fail(std::int32_t code);
  bool Is3D() const { return m_3d != nullptr; }

  Library* m_library;
  dsound::SoundBuffer* m_buffer;  // owned reference, kept locked: m_memory is its ring
  dsound::Buffer3D* m_3d;         // owned reference, null for 2D sources
  std::uint8_t* m_memory;
  std::uint32_t m_size;
  std::uint32_t m_frameBytes;
};

class Listener {
 public:
  bool Position(float x, float y, float z);
  // Front and up vectors (not parallel, neither zero).
  bool Orientation(float frontX, float frontY, float frontZ, float upX, float upY, float upZ);
  bool Flush();

 private:
  friend class Library;
  explicit Listener(Library* library) : m_library(library) {}
  Library* m_library;
};

class Library {
 public:
  // Output speakers: 1, stereo (the only layout the device mixes).
  bool SetupA(std::int32_t speakers);
  // Sample quality: 1, 16-bit.
  bool SetupB(std::int32_t quality);
  // Opens the output: the device at priority level on the window given to create, its
  // primary buffer, playing, and its listener (metres).
  bool SetupC();
  // A source of `bytes` bytes of 16-bit PCM at `rate` with 1 or 2 channels, owned by the
  // library until destroyed; null on failure. 3D sources are mono.
  Source* NewSource2D(std::uint32_t bytes, std::uint32_t rate, std::uint32_t bits,
                      std::uint32_t channels);
  Source* NewSource3D(std::uint32_t bytes, std::uint32_t rate, std::uint32_t bits,
                      std::uint32_t channels);
  // The listener (null before SetupC).
  Listener* GetListener();
  bool Flush();

  // Flush calls made so far, by the object they were made on.
  struct FlushCounts {
    std::uint32_t library = 0, listener = 0, source = 0;
  };
  const FlushCounts& Flushes() const { return m_flushes; }

 private:
  friend class Loader;
  friend class Source;
  friend class Listener;
  Library(Loader* loader, dsound::Device* device, void* window);
  ~Library();
  Source* NewSource(bool threeD, std::uint32_t bytes, std::uint32_t rate, std::uint32_t bits,
                    std::uint32_t channels);
  bool Check(dsound::Result r);
  bool Fail(std::int32_t code);
  void Forget(Source* source);
  bool Commit();

  Loader* m_loader;
  dsound::Device* m_device;             // owned reference
  void* m_window;                       // the caller's window, for the device's level
  dsound::SoundBuffer* m_primary = nullptr;
  dsound::Listener3D* m_listener3d = nullptr;
  std::unique_ptr<Listener> m_listener;
  std::vector<Source*> m_sources;       // owned
  FlushCounts m_flushes;
};

// Loads the library: its objects play through `device` (a reference is taken; null: every
// create fails with error::kNoDevice).
class Loader {
 public:
  explicit Loader(dsound::Device* device);
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // The main object, or null. `version` must be 1; `window` is the caller's window (may be
  // null), on which SetupC opens the device; the other arguments are accepted as the caller's
  // configuration and do not change what this layer does.
  Library* Create(std::int32_t version, std::int32_t a, std::int32_t b, float c, void* window,
                  std::int32_t d, std::int32_t e, std::int32_t f);
  // The error code of the last failed call (error::kNone when none failed yet).
  std::int32_t LastError() const { return m_lastError; }
  // Releases the main object with its sources.
  void Release(Library* library);

 private:
  friend class Library;
  dsound::Device* m_device;
  std::int32_t m_lastError = error::kNone;
};

}  // namespace vq::dieselpower
