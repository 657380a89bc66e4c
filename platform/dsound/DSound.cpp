// Helpers of the interface shared by every backend: result names, formats, range checks and
// the default property blocks.
#include "platform/dsound/DSound.h"

#include <cmath>
#include <cstring>

namespace vq::dsound {

// Result codes are signed with failures negative, so an unlisted non-negative code still reads as
// "ok" and only unlisted negative ones as unknown.
const char* ResultName(Result r) {
  switch (r) {
    case kOk: return "ok";
    case kErrGeneric: return "backend failure";
    case kErrInvalidParam: return "invalid parameter";
    case kErrInvalidCall: return "invalid call";
    case kErrUnsupported: return "unsupported";
    case kErrNoInterface: return "no such interface";
    case kErrControlUnavail: return "control not available";
    case kErrBadFormat: return "bad format";
    case kErrAllocated: return "no voice left";
    case kErrOutOfMemory: return "out of memory";
    case kErrNoDriver: return "no output device";
    case kErrPrioLevelNeeded: return "priority level needed";
    case kErrPropUnsupported: return "property not supported";
    default: return r >= 0 ? "ok" : "unknown error";
  }
}

// Fills the derived fields so that they agree, as ValidFormat demands: 2 channels at 44,100 Hz
// give a blockAlign of 4 and 176,400 bytes per second. The arguments are not checked here; a bad
// channel count or rate is only caught when the result goes through ValidFormat.
WaveFormat PcmFormat(std::uint16_t channels, std::uint32_t rate) {
  WaveFormat f;
  f.formatTag = wave::kPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<std::uint16_t>(channels * 2);
  f.avgBytesPerSec = f.blockAlign * rate;
  return f;
}

// Compares field by field, with memcmp only for the trailing byte array.
bool operator==(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// Besides the ranges, the two derived fields must match the others exactly, so later code may use
// blockAlign as the frame size. The rate is bounded before the product is compared, which keeps
// that product well inside 32 bits.
bool ValidFormat(const WaveFormat& f) {
  return f.formatTag == wave::kPcm && (f.channels == 1 || f.channels == 2) &&
         f.bitsPerSample == 16 && f.blockAlign == f.channels * 2 &&
         f.samplesPerSec >= kFrequencyMin && f.samplesPerSec <= kFrequencyMax &&
         f.avgBytesPerSec == f.blockAlign * f.samplesPerSec;
}

// For secondary buffers only: a primary flag fails, as does any flag bit outside kKnown. The two
// location flags exclude each other, though neither is required.
bool ValidSecondaryDesc(const BufferDesc& d) {
  if ((d.flags & ~bufferflag::kKnown) != 0 || (d.flags & bufferflag::kPrimary) != 0) return false;
  if ((d.flags & bufferflag::kLocHardware) && (d.flags & bufferflag::kLocSoftware)) return false;
  if (!ValidFormat(d.format)) return false;
  // The size must be 4 bytes to 16 MiB and whole frames: 6 bytes pass for mono (blockAlign 2) but
  // not for stereo (blockAlign 4).
  if (d.bufferBytes < 4 || d.bufferBytes > (16u << 20) ||
      d.bufferBytes % d.format.blockAlign != 0) {
    return false;
  }
  // 3D buffers must be mono and cannot have pan control; muting at maximum distance makes sense
  // only with 3D control, so without it that flag is refused.
  if (d.flags & bufferflag::kCtrl3D) {
    if (d.format.channels != 1 || (d.flags & bufferflag::kCtrlPan)) return false;
  } else if (d.flags & bufferflag::kMute3DAtMaxDistance) {
    return false;
  }
  return true;
}

static bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

static bool NonZero(const Vec3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

// Vectors need only be finite, so a zero position or velocity passes. Cone angles are whole
// degrees, and equal inside and outside angles are allowed. Both distances must be above zero, but
// their order is not tested here.
bool Valid3DParams(const Buffer3DParams& p) {
  return Finite(p.position) && Finite(p.velocity) && Finite(p.coneOrientation) &&
         p.insideConeAngle <= 360 && p.outsideConeAngle <= 360 &&
         p.insideConeAngle <= p.outsideConeAngle && p.coneOutsideVolume >= kVolumeMin &&
         p.coneOutsideVolume <= kVolumeMax && std::isfinite(p.minDistance) &&
         std::isfinite(p.maxDistance) && p.minDistance > 0.0f &&
         p.maxDistance > 0.0f && p.mode <= mode3d::kDisable;
}

// Beyond finite values, the front and top vectors must span a plane, since a listener's right-hand
// axis cannot be derived from them otherwise. They need not be unit length or perpendicular.
bool ValidListenerParams(const ListenerParams& p) {
  if (!Finite(p.position) || !Finite(p.velocity) || !Finite(p.orientFront) ||
      !Finite(p.orientTop) || !NonZero(p.orientFront) || !NonZero(p.orientTop)) {
    return false;
  }
  const Vec3& f = p.orientFront;
  const Vec3& t = p.orientTop;
  // The cross product is zero for parallel or opposite vectors: front (0, 0, 1) with top (0, 0, 2)
  // gives (0, 0, 0) and fails, while top (0, 1, 0) gives (−1, 0, 0) and passes.
  const Vec3 c{f.y * t.z - f.z * t.y, f.z * t.x - f.x * t.z, f.x * t.y - f.y * t.x};
  if (!NonZero(c)) return false;
  // The rolloff and doppler factors need no isfinite call, because NaN and infinity already fail
  // the comparisons with 0 and 10.
  return std::isfinite(p.distanceFactor) && p.distanceFactor > 0.0f &&
         p.rolloffFactor >= 0.0f && p.rolloffFactor <= 10.0f && p.dopplerFactor >= 0.0f &&
         p.dopplerFactor <= 10.0f;
}

// Two overloads, so that integer levels are compared as integers and the float fields as floats;
// both ends of the range are included.
static bool In(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN
static bool In(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// The whole block is refused if one field is out of range; nothing is clamped. The two pan vectors
// are tested only for being finite, not for length.
bool ValidEaxListener(const EaxListenerProperties& p) {
  return p.environment < 27 && In(p.environmentSize, 1.0f, 100.0f) &&
         In(p.environmentDiffusion, 0.0f, 1.0f) && In(p.room, -10000, 0) &&
         In(p.roomHF, -10000, 0) && In(p.roomLF, -10000, 0) && In(p.decayTime, 0.1f, 20.0f) &&
         In(p.decayHFRatio, 0.1f, 2.0f) && In(p.decayLFRatio, 0.1f, 2.0f) &&
         In(p.reflections, -10000, 1000) && In(p.reflectionsDelay, 0.0f, 0.3f) &&
         Finite(p.reflectionsPan) && In(p.reverb, -10000, 2000) &&
         In(p.reverbDelay, 0.0f, 0.1f) && Finite(p.reverbPan) && In(p.echoTime, 0.075f, 0.25f) &&
         In(p.echoDepth, 0.0f, 1.0f) && In(p.modulationTime, 0.04f, 4.0f) &&
         In(p.modulationDepth, 0.0f, 1.0f) && In(p.airAbsorptionHF, -100.0f, 0.0f) &&
         In(p.hfReference, 1000.0f, 20000.0f) && In(p.lfReference, 20.0f, 1000.0f) &&
         In(p.roomRolloffFactor, 0.0f, 10.0f) && p.flags < 256;
}

// Accepts or refuses the block as a whole, like ValidEaxListener. Only the low three flag bits may
// be set, so 7 is the largest valid value.
bool ValidEaxBuffer(const EaxBufferProperties& p) {
  return In(p.direct, -10000, 1000) && In(p.directHF, -10000, 0) && In(p.room, -10000, 1000) &&
         In(p.roomHF, -10000, 0) && In(p.obstruction, -10000, 0) &&
         In(p.obstructionLFRatio, 0.0f, 1.0f) && In(p.occlusion, -10000, 0) &&
         In(p.occlusionLFRatio, 0.0f, 1.0f) && In(p.occlusionRoomRatio, 0.0f, 10.0f) &&
         In(p.occlusionDirectRatio, 0.0f, 10.0f) && In(p.exclusion, -10000, 0) &&
         In(p.exclusionLFRatio, 0.0f, 1.0f) && In(p.outsideVolumeHF, -10000, 0) &&
         In(p.dopplerFactor, 0.0f, 10.0f) && In(p.rolloffFactor, 0.0f, 10.0f) &&
         In(p.roomRolloffFactor, 0.0f, 10.0f) && In(p.airAbsorptionFactor, 0.0f, 10.0f) &&
         (p.flags & ~7u) == 0;
}

// The braces zero the members that have no initialiser of their own before the assignments below.
// The values set here lie within the ranges of ValidEaxListener, so a change to either function
// has to respect the other.
EaxListenerProperties EaxListenerDefaults() {
  EaxListenerProperties p{};
  p.environment = 0;
  p.environmentSize = 7.5f;
  p.environmentDiffusion = 1.0f;
  p.room = -1000;
  p.roomHF = -100;
  p.roomLF = 0;
  p.decayTime = 1.49f;
  p.decayHFRatio = 0.83f;
  p.decayLFRatio = 1.0f;
  p.reflections = -2602;
  p.reflectionsDelay = 0.007f;
  p.reverb = 200;
  p.reverbDelay = 0.011f;
  p.echoTime = 0.25f;
  p.echoDepth = 0.0f;
  p.modulationTime = 0.25f;
  p.modulationDepth = 0.0f;
  p.airAbsorptionHF = -5.0f;
  p.hfReference = 5000.0f;
  p.lfReference = 250.0f;
  p.roomRolloffFactor = 0.0f;
  p.flags = 0x3F;
  return p;
}

// Only fields whose default is not zero are assigned; levels such as direct and occlusion keep the
// value from the braces. The flags value 7 sets all three bits that ValidEaxBuffer accepts.
EaxBufferProperties EaxBufferDefaults() {
  EaxBufferProperties p{};
  p.occlusionLFRatio = 0.25f;
  p.occlusionRoomRatio = 1.5f;
  p.occlusionDirectRatio = 1.0f;
  p.exclusionLFRatio = 1.0f;
  p.airAbsorptionFactor = 1.0f;
  p.flags = 7;
  return p;
}

}  // namespace vq::dsound
