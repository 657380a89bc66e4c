// The sound device layer: a device, its primary buffer (the mixed output), secondary buffers
// (one per voice: a ring of PCM bytes the caller writes through two-part locks while the
// device plays it), the 3D interface of a buffer, the 3D listener of the primary buffer, and
// the property-set interface of a buffer, which carries the room reverb (listener) and
// per-source occlusion (source) property blocks.
//
// Every object is reference counted: it is made with one reference, AddRef adds one, Release
// drops one and destroys the object at zero. A Get… call that hands out an object adds a
// reference the caller releases. Objects keep their device alive.
//
// Units and ranges: volumes and attenuations are millibels (hundredths of a decibel, −10000
// silence … 0 full level); pan is millibels of attenuation of the other channel (−10000 only
// left … 0 centre … 10000 only right); frequency is in Hz (100 … 100000); 3D coordinates are
// left-handed (x right, y up, z forward) in the caller's units, with the listener's distance
// factor giving metres per unit; cone angles are degrees.
//
// Calls return a Result: kOk or a negative error. A value out of range is refused with
// kErrInvalidParam and changes nothing; a call the backend cannot serve returns an error and
// the backend says so in the log once, never a pretended success. No call throws.
//
// Threads: a device and its objects may be called from any thread; each backend serialises
// the calls on one device.
#pragma once

#include <cstdint>

#include "platform/os/OsRefCounted.h"

namespace vq::dsound {

using Result = std::int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kErrGeneric = -1;          // the backend failed for a reason of its own
inline constexpr Result kErrInvalidParam = -2;     // a value out of range, a null pointer
inline constexpr Result kErrInvalidCall = -3;      // the call does not fit the object's state
inline constexpr Result kErrUnsupported = -4;      // the backend cannot serve the call
inline constexpr Result kErrNoInterface = -5;      // the object has no such interface
inline constexpr Result kErrControlUnavail = -6;   // the buffer was made without that control
inline constexpr Result kErrBadFormat = -7;        // a wave format the device cannot play
inline constexpr Result kErrAllocated = -8;        // no voice (hardware or software) left
inline constexpr Result kErrOutOfMemory = -9;
inline constexpr Result kErrNoDriver = -10;        // no output device
inline constexpr Result kErrPrioLevelNeeded = -11; // the primary format needs priority level
inline constexpr Result kErrPropUnsupported = -12; // property set or id not supported

inline bool Succeeded(Result r) { return r >= 0; }
inline bool Failed(Result r) { return r < 0; }
// A short name of a result ("ok", "invalid parameter", …), for logs.
const char* ResultName(Result r);

inline constexpr std::int32_t kVolumeMin = -10000;
inline constexpr std::int32_t kVolumeMax = 0;
inline constexpr std::int32_t kPanLeft = -10000;
inline constexpr std::int32_t kPanRight = 10000;
inline constexpr std::uint32_t kFrequencyMin = 100;
inline constexpr std::uint32_t kFrequencyMax = 100000;

// The output the primary buffer mixes to.
inline constexpr std::uint32_t kPrimaryRate = 44100;
inline constexpr std::uint16_t kPrimaryChannels = 2;
inline constexpr std::uint16_t kPrimaryBits = 16;

// Buffer description flags.
namespace bufferflag {
inline constexpr std::uint32_t kPrimary = 0x1;
inline constexpr std::uint32_t kLocHardware = 0x4;   // take one of the device's hardware voices
inline constexpr std::uint32_t kLocSoftware = 0x8;
inline constexpr std::uint32_t kCtrl3D = 0x10;       // mono only: a 3D buffer interface
inline constexpr std::uint32_t kCtrlFrequency = 0x20;
inline constexpr std::uint32_t kCtrlPan = 0x40;
inline constexpr std::uint32_t kCtrlVolume = 0x80;
inline constexpr std::uint32_t kGetCurrentPosition2 = 0x10000;
inline constexpr std::uint32_t kMute3DAtMaxDistance = 0x20000;
inline constexpr std::uint32_t kKnown = kPrimary | kLocHardware | kLocSoftware | kCtrl3D |
                                        kCtrlFrequency | kCtrlPan | kCtrlVolume |
                                        kGetCurrentPosition2 | kMute3DAtMaxDistance;
}  // namespace bufferflag

// Status bits of a buffer.
namespace status {
inline constexpr std::uint32_t kPlaying = 0x1;
inline constexpr std::uint32_t kLooping = 0x4;
inline constexpr std::uint32_t kLocHardware = 0x8;
}  // namespace status

// Play flags.
namespace play {
inline constexpr std::uint32_t kLooping = 0x1;
}

// Cooperative levels; the layer accepts them and keeps the last one with its window.
namespace coop {
inline constexpr std::uint32_t kNormal = 1;
inline constexpr std::uint32_t kPriority = 2;
}

// When a 3D or property setting takes effect: at once, or at the listener's
// CommitDeferredSettings (or the next immediate property setting on the device).
enum class Apply : std::uint32_t { kImmediate = 0, kDeferred = 1 };

namespace wave {
inline constexpr std::uint16_t kPcm = 1;
}

// A PCM wave format. Only 16-bit PCM with 1 or 2 channels is played; blockAlign must be
// channels × bits ÷ 8 and avgBytesPerSec blockAlign × samplesPerSec.
struct WaveFormat {
  std::uint16_t formatTag = wave::kPcm;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;  // accepted, unused
};

// A 16-bit PCM format of `channels` at `rate`, fields filled consistently.
WaveFormat PcmFormat(std::uint16_t channels, std::uint32_t rate);

struct BufferDesc {
  std::uint32_t flags = 0;
  std::uint32_t bufferBytes = 0;  // secondary: 4 … 16 MiB, a multiple of blockAlign; primary: 0
  WaveFormat format{};            // secondary only
};

struct Caps {
  std::uint32_t flags = 0;
  std::uint32_t minSecondarySampleRate = kFrequencyMin;
  std::uint32_t maxSecondarySampleRate = kFrequencyMax;
  std::uint32_t maxHwMixingBuffers = 0;  // voices with kLocHardware (2D or 3D)
  std::uint32_t freeHwMixingBuffers = 0;
  std::uint32_t maxHw3DBuffers = 0;
  std::uint32_t freeHw3DBuffers = 0;
  bool eax = false;  // the reverb and occlusion property sets can be served
};

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

namespace mode3d {
inline constexpr std::uint32_t kNormal = 0;
inline constexpr std::uint32_t kHeadRelative = 1;  // position relative to the listener
inline constexpr std::uint32_t kDisable = 2;       // no 3D processing: heard at the listener
}

struct Buffer3DParams {
  Vec3 position{};
  Vec3 velocity{};
  std::uint32_t insideConeAngle = 360;   // 0 … 360, not above the outside angle
  std::uint32_t outsideConeAngle = 360;  // 0 … 360
  Vec3 coneOrientation{0.0f, 0.0f, 1.0f};
  std::int32_t coneOutsideVolume = 0;    // millibels, −10000 … 0
  float minDistance = 1.0f;              // > 0, the distance of full level
  float maxDistance = 1.0e9f;            // > 0, no more attenuation beyond (below the
                                         // minimum it holds the level at the minimum's)
  std::uint32_t mode = mode3d::kNormal;
};

struct ListenerParams {
  Vec3 position{};
  Vec3 velocity{};
  Vec3 orientFront{0.0f, 0.0f, 1.0f};  // not parallel to orientTop, neither of length 0
  Vec3 orientTop{0.0f, 1.0f, 0.0f};
  float distanceFactor = 1.0f;  // metres per unit, > 0
  float rolloffFactor = 1.0f;   // 0 … 10
  float dopplerFactor = 1.0f;   // 0 … 10
};

// A 128-bit property-set identifier.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
};
bool operator==(const Guid& a, const Guid& b);

// The room reverb of the listener: 112 bytes, in this field order.
struct EaxListenerProperties {
  std::uint32_t environment;         // 0 … 26 (26: a blend of two rooms)
  float environmentSize;             // metres, 1 … 100
  float environmentDiffusion;        // 0 … 1
  std::int32_t room;                 // millibels, −10000 … 0
  std::int32_t roomHF;               // millibels, −10000 … 0
  std::int32_t roomLF;               // millibels, −10000 … 0
  float decayTime;                   // seconds, 0.1 … 20
  float decayHFRatio;                // 0.1 … 2
  float decayLFRatio;                // 0.1 … 2
  std::int32_t reflections;          // millibels, −10000 … 1000
  float reflectionsDelay;            // seconds, 0 … 0.3
  Vec3 reflectionsPan;
  std::int32_t reverb;               // millibels, −10000 … 2000
  float reverbDelay;                 // seconds, 0 … 0.1
  Vec3 reverbPan;
  float echoTime;                    // seconds, 0.075 … 0.25
  float echoDepth;                   // 0 … 1
  float modulationTime;              // seconds, 0.04 … 4
  float modulationDepth;             // 0 … 1
  float airAbsorptionHF;             // millibels per metre, −100 … 0
  float hfReference;                 // Hz, 1000 … 20000
  float lfReference;                 // Hz, 20 … 1000
  float roomRolloffFactor;           // 0 … 10
  std::uint32_t flags;               // eaxflag bits, below 256
};
static_assert(sizeof(EaxListenerProperties) == 112);

// The occlusion and reverb send of one 3D buffer: 72 bytes, in this field order.
struct EaxBufferProperties {
  std::int32_t direct;               // millibels, −10000 … 1000
  std::int32_t directHF;             // millibels, −10000 … 0
  std::int32_t room;                 // millibels, −10000 … 1000
  std::int32_t roomHF;               // millibels, −10000 … 0
  std::int32_t obstruction;          // millibels, −10000 … 0
  float obstructionLFRatio;          // 0 … 1
  std::int32_t occlusion;            // millibels, −10000 … 0
  float occlusionLFRatio;            // 0 … 1
  float occlusionRoomRatio;          // 0 … 10
  float occlusionDirectRatio;        // 0 … 10
  std::int32_t exclusion;            // millibels, −10000 … 0
  float exclusionLFRatio;            // 0 … 1
  std::int32_t outsideVolumeHF;      // millibels, −10000 … 0
  float dopplerFactor;               // 0 … 10
  float rolloffFactor;               // 0 … 10
  float roomRolloffFactor;           // 0 … 10
  float airAbsorptionFactor;         // 0 … 10
  std::uint32_t flags;               // eaxbufferflag bits
};
static_assert(sizeof(EaxBufferProperties) == 72);

// Listener flags: the decay HF limit is the only one the reverb acts on; the scale bits
// are kept.
namespace eaxflag {
inline constexpr std::uint32_t kDecayHFLimit = 0x20;
}
// Buffer flags: automatic direct HF, room and room HF attenuation by distance and cone.
namespace eaxbufferflag {
inline constexpr std::uint32_t kDirectHFAuto = 0x1;
inline constexpr std::uint32_t kRoomAuto = 0x2;
inline constexpr std::uint32_t kRoomHFAuto = 0x4;
}

// {A8FA6882-B476-11D3-BDB9-00C0F02DDF87}: the listener (room) set.
inline constexpr Guid kEaxListenerSet = {0xA8FA6882, 0xB476, 0x11D3,
                                         {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
// {A8FA6881-B476-11D3-BDB9-00C0F02DDF87}: the buffer (source) set.
inline constexpr Guid kEaxBufferSet = {0xA8FA6881, 0xB476, 0x11D3,
                                       {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

// Property ids. The listener set serves all parameters (EaxListenerProperties), environment
// (uint32), environment size (float) and room (int32); the buffer set all parameters
// (EaxBufferProperties). Environment and environment size set their own field only: the
// layer keeps no preset rooms. Bit 31 on a Set defers the setting.
namespace eaxprop {
inline constexpr std::uint32_t kAllParameters = 1;
inline constexpr std::uint32_t kEnvironment = 2;
inline constexpr std::uint32_t kEnvironmentSize = 3;
inline constexpr std::uint32_t kRoom = 5;
inline constexpr std::uint32_t kDeferred = 0x80000000u;
}  // namespace eaxprop

// QuerySupport answer bits.
namespace support {
inline constexpr std::uint32_t kGet = 0x1;
inline constexpr std::uint32_t kSet = 0x2;
}

// The reference count every object of this layer has.
class Unknown : public os::RefCounted {
 protected:
  Unknown() = default;
};

class Buffer3D;
class Listener3D;
class PropertySet;

// A primary buffer (flags kPrimary: the output; SetFormat, Play looping, Stop, volume, the
// listener) or a secondary buffer (a voice: the ring of `bufferBytes`).
class SoundBuffer : public Unknown {
 public:
  virtual Result GetCaps(BufferDesc* desc) = 0;
  virtual Result GetStatus(std::uint32_t* status) = 0;

  // Secondary: locks `bytes` (1 … size) from `offset` (< size). Where the region runs past the
  // end of the ring it wraps: part 2 is the rest from the ring's start; otherwise part 2 is
  // null with 0 bytes. A buffer is locked at most once at a time; Unlock takes back the parts
  // Lock gave and says how many bytes of each were written (not more than each part).
  virtual Result Lock(std::uint32_t offset, std::uint32_t bytes, void** part1,
                      std::uint32_t* bytes1, void** part2, std::uint32_t* bytes2) = 0;
  virtual Result Unlock(void* part1, std::uint32_t bytes1, void* part2,
                        std::uint32_t bytes2) = 0;

  // Plays from the current position (play::kLooping: round the ring until Stop; else stops by
  // itself at the ring's end, the position then back at 0). Playing again changes the flag.
  virtual Result Play(std::uint32_t flags) = 0;
  // Stops; the position stays where playback was.
  virtual Result Stop() = 0;
  // Play cursor: the byte being heard. Write cursor: the first byte it is still safe to
  // write (bytes from the play cursor up to it are already on their way to the output).
  // Either pointer may be null.
  virtual Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
  // Secondary: moves the play cursor (< size, rounded down to a whole frame).
  virtual Result SetCurrentPosition(std::uint32_t position) = 0;

  virtual Result SetVolume(std::int32_t millibels) = 0;
  virtual Result GetVolume(std::int32_t* millibels) = 0;
  // Secondary with kCtrlFrequency: the playback rate in Hz; 0 restores the format's rate.
  virtual Result SetFrequency(std::uint32_t hz) = 0;
  virtual Result GetFrequency(std::uint32_t* hz) = 0;
  // Secondary with kCtrlPan.
  virtual Result SetPan(std::int32_t pan) = 0;
  virtual Result GetPan(std::int32_t* pan) = 0;

  // Primary only: the output format (16-bit PCM, 1 or 2 channels, any rate; the backend mixes
  // at kPrimaryRate stereo whatever is asked).
  virtual Result SetFormat(const WaveFormat& format) = 0;
  virtual Result GetFormat(WaveFormat* format) = 0;

  // Secondary with kCtrl3D: its 3D interface.
  virtual Result Get3DBuffer(Buffer3D** out) = 0;
  // Primary: the 3D listener.
  virtual Result GetListener(Listener3D** out) = 0;
  // Secondary: its property-set interface (kErrNoInterface when the device serves no set).
  virtual Result GetPropertySet(PropertySet** out) = 0;
};

class Buffer3D : public Unknown {
 public:
  virtual Result GetAllParameters(Buffer3DParams* params) = 0;
  virtual Result SetAllParameters(const Buffer3DParams& params, Apply apply) = 0;
  virtual Result SetPosition(const Vec3& position, Apply apply) = 0;
  virtual Result SetVelocity(const Vec3& velocity, Apply apply) = 0;
  virtual Result SetConeAngles(std::uint32_t inside, std::uint32_t outside, Apply apply) = 0;
  virtual Result SetConeOrientation(const Vec3& orientation, Apply apply) = 0;
  virtual Result SetConeOutsideVolume(std::int32_t millibels, Apply apply) = 0;
  virtual Result SetMinDistance(float distance, Apply apply) = 0;
  virtual Result SetMaxDistance(float distance, Apply apply) = 0;
  virtual Result SetMode(std::uint32_t mode, Apply apply) = 0;
};

class Listener3D : public Unknown {
 public:
  virtual Result GetAllParameters(ListenerParams* params) = 0;
  virtual Result SetAllParameters(const ListenerParams& params, Apply apply) = 0;
  virtual Result SetPosition(const Vec3& position, Apply apply) = 0;
  virtual Result SetVelocity(const Vec3& velocity, Apply apply) = 0;
  virtual Result SetOrientation(const Vec3& front, const Vec3& top, Apply apply) = 0;
  virtual Result SetDistanceFactor(float metresPerUnit, Apply apply) = 0;
  virtual Result SetRolloffFactor(float factor, Apply apply) = 0;
  virtual Result SetDopplerFactor(float factor, Apply apply) = 0;
  // Applies every deferred 3D and property setting of the device at once.
  virtual Result CommitDeferredSettings() = 0;
};

// Property sets of a secondary buffer. The listener set is the device's (any buffer reaches
// it); the buffer set belongs to this buffer and acts on 3D buffers only.
class PropertySet : public Unknown {
 public:
  // support::kGet | kSet for a served property, 0 otherwise (kOk either way when the set is
  // known; kErrPropUnsupported for an unknown set).
  virtual Result QuerySupport(const Guid& set, std::uint32_t id, std::uint32_t* support) = 0;
  // Copies the property into `data` (at least its size); `returned` gets the bytes copied.
  virtual Result Get(const Guid& set, std::uint32_t id, void* data, std::uint32_t bytes,
                     std::uint32_t* returned) = 0;
  // Sets a property from exactly its size of bytes; values out of range are refused.
  virtual Result Set(const Guid& set, std::uint32_t id, const void* data,
                     std::uint32_t bytes) = 0;
};

class Device : public Unknown {
 public:
  virtual Result GetCaps(Caps* caps) = 0;
  // Accepted at any level; `window` is the caller's window (may be null).
  virtual Result SetCooperativeLevel(void* window, std::uint32_t level) = 0;
  virtual Result CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out) = 0;
};

// Range checks shared by the backends (true: the value may be set).
bool ValidFormat(const WaveFormat& format);
bool ValidSecondaryDesc(const BufferDesc& desc);
bool Valid3DParams(const Buffer3DParams& params);
bool ValidListenerParams(const ListenerParams& params);
bool ValidEaxListener(const EaxListenerProperties& p);
bool ValidEaxBuffer(const EaxBufferProperties& p);

// The room of a fresh listener and the send of a fresh buffer.
EaxListenerProperties EaxListenerDefaults();
EaxBufferProperties EaxBufferDefaults();

}  // namespace vq::dsound
