// The OpenAL Soft backend (OpenAlDevice.h): sources fed from the rings through buffer queues,
// the listener, the EAX-reverb effect and the per-source filters.
#include "platform/dsound/openal/OpenAlDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace vq::dsound {

namespace {

// Loopback frames mixed between pumps: less than the lead, so no queue runs dry in a step.
constexpr std::uint32_t kRenderStep = 1024;
constexpr std::uint32_t kMaxQueued = 64;        // OpenAL buffers queued on one source
constexpr double kSegmentSeconds = 0.025;       // ring time in one queued buffer
constexpr double kLeadSeconds = 0.05;           // how far the queue runs ahead of the ear
constexpr std::uint64_t kNotPumped = ~std::uint64_t{0};
constexpr auto kPumpPeriod = std::chrono::milliseconds(4);
constexpr float kMaxPitch = 255.0f;             // OpenAL Soft's resampler limit

float Gain(double millibels) {
  return millibels <= -10000.0 ? 0.0f : static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

float Clamp(double v, double lo, double hi) {
  return static_cast<float>(std::min(std::max(v, lo), hi));
}

// What OpenAL gives each output channel of a mono source at the listener, measured on a fresh
// loopback device (its context current); 0 when the two channels differ or the measure fails.
float CentredMonoLevel(ALCdevice* device) {
  constexpr std::uint32_t kFrames = 512;
  constexpr std::int16_t kLevel = 16384;
  std::vector<std::int16_t> in(kFrames, kLevel);
  std::vector<std::int16_t> out(2 * kFrames);
  alGetError();
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alGenSources(1, &source);
  alBufferData(buffer, AL_FORMAT_MONO16, in.data(), static_cast<ALsizei>(kFrames * 2),
               static_cast<ALsizei>(kPrimaryRate));
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcePlay(source);
  const bool made = alGetError() == AL_NO_ERROR;
  if (made) alcRenderSamplesSOFT(device, out.data(), static_cast<ALCsizei>(kFrames));
  // The second half only: past any ramp or filter settling at the start.
  double left = 0.0, right = 0.0;
  for (std::uint32_t i = kFrames / 2; i < kFrames; ++i) {
    left += out[2 * i];
    right += out[2 * i + 1];
  }
  left /= kFrames / 2 * static_cast<double>(kLevel);
  right /= kFrames / 2 * static_cast<double>(kLevel);
  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  // What the mixer still holds of the measure is rendered away here: the device's first
  // frames would begin with it.
  if (made) alcRenderSamplesSOFT(device, out.data(), static_cast<ALCsizei>(kFrames));
  if (!made || alGetError() != AL_NO_ERROR) return 0.0f;
  if (left < 0.1 || std::abs(left - right) > 1e-3 * left) return 0.0f;
  return static_cast<float>(left);
}

// Left-handed (this layer) to right-handed (OpenAL).
void ToAl(const Vec3& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

}  // namespace

struct OpenAlDevice::State {
  bool loopback = false;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool threadContext = false;   // ALC_EXT_thread_local_context
  bool efx = false;
  bool directChannels = false;  // AL_SOFT_direct_channels
  ALuint effect = 0;
  ALuint slot = 0;
  std::uint32_t sources = 0;
  // Loopback: the gain that brings a mono source at the listener to full level in both
  // channels, so a centred mono 2D buffer is queued as mono (0: queued as stereo).
  float monoBoost = 0.0f;
  std::uint64_t rendered = 0;  // loopback: frames rendered so far
  // Sources (3D ones with their two filters) and OpenAL buffers of destroyed secondary
  // buffers, handed to the next ones instead of made again.
  std::vector<ALuint> idle2D;
  std::vector<std::array<ALuint, 3>> idle3D;
  std::vector<ALuint> idleBuffers;
  // The reverb effect sits in its slot only while a 3D buffer may send to it: it leaves once
  // no 3D buffer has existed for twice its decay time (its tail then far below the output's
  // last bit) and comes back with the next 3D buffer.
  bool reverbOn = false;
  std::uint32_t buffers3D = 0;
  std::uint64_t quietSinceFrame = 0;                  // loopback: `rendered` then
  std::chrono::steady_clock::time_point quietSince;  // the default output: the time then
  std::thread pump;
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool quit = false;
};

// A secondary buffer on one OpenAL source.
class OpenAlBuffer final : public BaseBuffer {
 public:
  // `source` is a fresh or idle source; for a 3D buffer `direct` and `send` are its filters
  // (0: made here when the device has EFX).
  OpenAlBuffer(OpenAlDevice* device, const BufferDesc& desc, ALuint source, ALuint direct,
               ALuint send)
      : BaseBuffer(device, desc), m_dev(device), m_source(source), m_direct(direct),
        m_send(send) {
    m_frames = Size() / FrameBytes();
    m_segment = std::max<std::uint32_t>(
        1, std::min<std::uint32_t>(m_frames, static_cast<std::uint32_t>(
                                                 desc.format.samplesPerSec * kSegmentSeconds)));
    const OpenAlDevice::State& s = *m_dev->m_state;
    if (Is3D()) {
      m_dev->Count3D(true);
      alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
      if (s.efx && !m_direct) {
        alGenFilters(1, &m_direct);
        alGenFilters(1, &m_send);
        alFilteri(m_direct, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilteri(m_send, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      }
      Do3D();
      DoEax();
    } else {
      // Placed at the listener, not attenuated: the pan is applied to the queued samples.
      alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
      alSourcef(m_source, AL_MAX_GAIN, std::max(1.0f, s.monoBoost));
      if (s.directChannels) alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    DoFrequency();
    ApplyGain();
  }

  // The source, its filters and the OpenAL buffers go idle for the next buffer of the device;
  // a 2D and a 3D source differ in what their makers set, so each kind waits for its own.
  ~OpenAlBuffer() override {
    std::lock_guard<std::mutex> g(m_dev->Mutex());
    auto& list = m_dev->buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_dev->Current();
    Halt();
    OpenAlDevice::State& s = *m_dev->m_state;
    if (Is3D()) {
      m_dev->Count3D(false);
      s.idle3D.push_back({m_source, m_direct, m_send});
    } else {
      s.idle2D.push_back(m_source);
    }
    s.idleBuffers.insert(s.idleBuffers.end(), m_free.begin(), m_free.end());
  }

  bool Is3D() const { return Has(bufferflag::kCtrl3D); }

  Result DoPlay() override {
    m_dev->Current();
    std::uint32_t from = m_cursor;
    if (m_running) {
      if (m_fedLooping == looping) return kOk;
      // The loop flag changed: what was queued past the end may be wrong; feed afresh.
      Pump();
      from = m_playFrame;
      Halt();
    }
    m_fedLooping = looping;
    m_running = true;
    Feed(from);
    return kOk;
  }

  Result DoStop() override {
    m_dev->Current();
    if (m_running) {
      Pump();
      m_cursor = m_running ? m_playFrame : 0;
      Halt();
      m_running = false;
    }
    return kOk;
  }

  void DoCursors(std::uint32_t* play, std::uint32_t* write) override {
    m_dev->Current();
    Refresh();
    if (m_running) {
      *play = m_playFrame * FrameBytes();
      *write = (m_feed % m_frames) * FrameBytes();
    } else {
      *play = *write = m_cursor * FrameBytes();
    }
  }

  Result DoSetPosition(std::uint32_t position) override {
    m_dev->Current();
    const std::uint32_t frame = position / FrameBytes();
    if (m_running) {
      Halt();
      Feed(frame);
    } else {
      m_cursor = frame;
    }
    return kOk;
  }

  void DoVolume() override {
    m_dev->Current();
    ApplyGain();
  }

  void DoFrequency() override {
    m_dev->Current();
    float pitch = static_cast<float>(frequency) / static_cast<float>(Desc().format.samplesPerSec);
    if (pitch > kMaxPitch) {
      m_dev->LogOnce("a frequency above 255 times a buffer's rate plays at 255 times");
      pitch = kMaxPitch;
    }
    alSourcef(m_source, AL_PITCH, pitch);
    // The lead is counted at the new rate from the next pump on.
    m_pumpedAt = kNotPumped;
  }

  // The pan acts on what is queued next. A mono feed has no pan to give: a buffer that leaves
  // the centre is fed afresh, as stereo, from its play cursor.
  void DoPan() override {
    if (!m_running || !m_monoFeed || pan == 0) return;
    m_dev->Current();
    Pump();
    if (!m_running) return;
    const std::uint32_t at = m_playFrame;
    Halt();
    Feed(at);
  }

  void Do3D() override {
    if (!Is3D()) return;
    m_dev->Current();
    const Buffer3DParams& p = params3d;
    float v[3];
    if (p.mode == mode3d::kDisable) {
      alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSource3f(m_source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    } else {
      alSourcei(m_source, AL_SOURCE_RELATIVE,
                p.mode == mode3d::kHeadRelative ? AL_TRUE : AL_FALSE);
      ToAl(p.position, v);
      alSourcefv(m_source, AL_POSITION, v);
      ToAl(p.velocity, v);
      alSourcefv(m_source, AL_VELOCITY, v);
    }
    ToAl(p.coneOrientation, v);
    alSourcefv(m_source, AL_DIRECTION, v);
    alSourcef(m_source, AL_CONE_INNER_ANGLE, static_cast<float>(p.insideConeAngle));
    alSourcef(m_source, AL_CONE_OUTER_ANGLE, static_cast<float>(p.outsideConeAngle));
    alSourcef(m_source, AL_CONE_OUTER_GAIN, Gain(p.coneOutsideVolume));
    alSourcef(m_source, AL_REFERENCE_DISTANCE, p.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, std::max(p.maxDistance, p.minDistance));
    alSourcef(m_source, AL_ROLLOFF_FACTOR, m_dev->listener.rolloffFactor);
    ApplyGain();
  }

  // The source block: occlusion and obstruction lower the direct path (its high end by the
  // full amount, its low end by the LF ratio), occlusion and exclusion the reverb send.
  void DoEax() override {
    if (!Is3D() || !m_dev->m_state->efx) return;
    m_dev->Current();
    const EaxBufferProperties& e = eax;
    const double directLF = e.direct + e.obstruction * e.obstructionLFRatio +
                            e.occlusion * e.occlusionLFRatio * e.occlusionDirectRatio;
    const double directHF =
        e.direct + e.directHF + e.obstruction + e.occlusion * e.occlusionDirectRatio;
    const double roomLF = e.room + e.occlusion * e.occlusionLFRatio * e.occlusionRoomRatio +
                          e.exclusion * e.exclusionLFRatio;
    const double roomHF = e.room + e.roomHF + e.occlusion * e.occlusionRoomRatio + e.exclusion;
    alFilterf(m_direct, AL_LOWPASS_GAIN, Clamp(Gain(directLF), 0.0, 1.0));
    alFilterf(m_direct, AL_LOWPASS_GAINHF, Clamp(Gain(directHF - directLF), 0.0, 1.0));
    alFilterf(m_send, AL_LOWPASS_GAIN, Clamp(Gain(roomLF), 0.0, 1.0));
    alFilterf(m_send, AL_LOWPASS_GAINHF, Clamp(Gain(roomHF - roomLF), 0.0, 1.0));
    alSourcei(m_source, AL_DIRECT_FILTER, static_cast<ALint>(m_direct));
    alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_dev->m_state->slot), 0,
               static_cast<ALint>(m_send));
    alSourcef(m_source, AL_CONE_OUTER_GAINHF, Gain(e.outsideVolumeHF));
    alSourcef(m_source, AL_ROOM_ROLLOFF_FACTOR, e.roomRolloffFactor);
    alSourcef(m_source, AL_AIR_ABSORPTION_FACTOR, e.airAbsorptionFactor);
    alSourcei(m_source, AL_DIRECT_FILTER_GAINHF_AUTO,
              (e.flags & eaxbufferflag::kDirectHFAuto) ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO,
              (e.flags & eaxbufferflag::kRoomAuto) ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO,
              (e.flags & eaxbufferflag::kRoomHFAuto) ? AL_TRUE : AL_FALSE);
  }

  // Volume, and silence past the maximum distance when the buffer asks for it.
  void ApplyGain() {
    float gain = Gain(volume);
    if (Is3D() && Has(bufferflag::kMute3DAtMaxDistance) && params3d.mode == mode3d::kNormal) {
      const Vec3& a = params3d.position;
      const Vec3& b = m_dev->listener.position;
      const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > params3d.maxDistance) gain = 0.0f;
    }
    if (m_monoFeed) gain *= m_dev->m_state->monoBoost;
    alSourcef(m_source, AL_GAIN, gain);
  }

  // Pumps unless the loopback device has rendered nothing since this buffer's last pump (what
  // that pump found still holds).
  void Refresh() {
    const OpenAlDevice::State& s = *m_dev->m_state;
    if (s.loopback && m_pumpedAt == s.rendered) return;
    Pump();
  }

  // Takes back what OpenAL has played, finds the play cursor, ends a one-shot buffer that
  // ran out and tops the queue up to the lead. Context current, device lock held.
  void Pump() {
    if (!m_running) return;
    m_pumpedAt = m_dev->m_state->rendered;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    processed = std::min(processed, static_cast<ALint>(m_queue.size()));
    if (processed > 0) {
      ALuint done[kMaxQueued];
      alSourceUnqueueBuffers(m_source, processed, done);
      for (ALint i = 0; i < processed; ++i) {
        m_queuedFrames -= m_queue.front().frames;
        m_free.push_back(m_queue.front().buffer);
        m_queue.pop_front();
      }
    }
    // A started source with a buffer left unplayed is playing; only one whose every buffer
    // was played (stopped, or never started) is asked.
    ALint state = AL_PLAYING;
    if (!m_alStarted || m_queue.empty()) {
      state = AL_STOPPED;
      if (m_alStarted) alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    }
    ALint offset = 0;
    if (state == AL_PLAYING) alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    m_alStarted = state == AL_PLAYING;
    if (m_queue.empty() && m_fedToEnd) {
      // A one-shot buffer played out: stopped, back at the start.
      m_running = false;
      m_fedToEnd = false;
      m_cursor = 0;
      playing = false;
      return;
    }
    std::uint32_t into = std::min(static_cast<std::uint32_t>(offset), m_queuedFrames);
    m_playFrame = m_feed % m_frames;
    for (const Segment& s : m_queue) {
      if (into < s.frames) {
        m_playFrame = s.start + into;
        break;
      }
      into -= s.frames;
    }
    std::uint32_t ahead =
        m_queuedFrames - std::min(static_cast<std::uint32_t>(offset), m_queuedFrames);
    const std::uint32_t lead = std::max<std::uint32_t>(
        2 * m_segment, static_cast<std::uint32_t>(frequency * kLeadSeconds));
    while (ahead < lead && m_queue.size() < kMaxQueued && !m_fedToEnd) {
      const std::uint32_t n = std::min(m_segment, m_frames - m_feed);
      if (!Queue(m_feed, n)) break;
      ahead += n;
      m_feed += n;
      if (m_feed == m_frames) {
        if (looping) {
          m_feed = 0;
        } else {
          m_fedToEnd = true;
        }
      }
    }
    if (!m_alStarted && !m_queue.empty()) {
      alSourcePlay(m_source);
      m_alStarted = true;
    }
  }

 private:
  struct Segment {
    ALuint buffer;
    std::uint32_t start;   // ring frame
    std::uint32_t frames;
  };

  // Starts feeding the stopped, empty source from ring frame `from`. A mono 2D buffer at the
  // centre is fed as mono where the device has the gain that keeps its level.
  void Feed(std::uint32_t from) {
    m_feed = from;
    m_fedToEnd = false;
    const bool mono = !Is3D() && Desc().format.channels == 1 && pan == 0 &&
                      m_dev->m_state->monoBoost > 0.0f;
    if (mono != m_monoFeed) {
      m_monoFeed = mono;
      ApplyGain();
    }
    Pump();
  }

  // Queues `n` ring frames from `start` (2D fed as stereo: with the pan applied).
  bool Queue(std::uint32_t start, std::uint32_t n) {
    ALuint b = 0;
    std::vector<ALuint>& idle = m_dev->m_state->idleBuffers;
    if (!m_free.empty()) {
      b = m_free.back();
      m_free.pop_back();
    } else if (!idle.empty()) {
      b = idle.back();
      idle.pop_back();
    } else {
      alGetError();
      alGenBuffers(1, &b);
      if (alGetError() != AL_NO_ERROR) {
        m_dev->LogOnce("OpenAL could not make a buffer to queue");
        return false;
      }
    }
    const auto rate = static_cast<ALsizei>(Desc().format.samplesPerSec);
    const std::uint8_t* from = Ring() + static_cast<std::size_t>(start) * FrameBytes();
    if (Is3D() || m_monoFeed) {
      alBufferData(b, AL_FORMAT_MONO16, from, static_cast<ALsizei>(n * 2), rate);
    } else {
      const float left = pan > 0 ? Gain(-pan) : 1.0f;
      const float right = pan < 0 ? Gain(pan) : 1.0f;
      const bool mono = Desc().format.channels == 1;
      m_scratch.resize(static_cast<std::size_t>(n) * 2);
      std::int16_t* to = m_scratch.data();
      if (mono && left == 1.0f && right == 1.0f) {
        for (std::uint32_t i = 0; i < n; ++i) {
          std::int16_t v;
          std::memcpy(&v, from + i * 2, 2);
          to[2 * i] = to[2 * i + 1] = v;
        }
      } else {
        for (std::uint32_t i = 0; i < n; ++i) {
          std::int16_t l, r;
          if (mono) {
            std::memcpy(&l, from + i * 2, 2);
            r = l;
          } else {
            std::memcpy(&l, from + i * 4, 2);
            std::memcpy(&r, from + i * 4 + 2, 2);
          }
          to[2 * i] = left == 1.0f ? l : static_cast<std::int16_t>(std::lround(l * left));
          to[2 * i + 1] = right == 1.0f ? r : static_cast<std::int16_t>(std::lround(r * right));
        }
      }
      alBufferData(b, AL_FORMAT_STEREO16, to, static_cast<ALsizei>(n * 4), rate);
    }
    alSourceQueueBuffers(m_source, 1, &b);
    m_queue.push_back({b, start, n});
    m_queuedFrames += n;
    return true;
  }

  // Stops the source and takes back every queued buffer.
  void Halt() {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    for (const Segment& s : m_queue) m_free.push_back(s.buffer);
    m_queue.clear();
    m_queuedFrames = 0;
    m_fedToEnd = false;
    m_alStarted = false;
  }

  OpenAlDevice* m_dev;
  ALuint m_source;
  ALuint m_direct = 0;
  ALuint m_send = 0;
  std::uint32_t m_frames = 0;      // ring frames
  std::uint32_t m_segment = 0;     // ring frames per queued buffer
  std::deque<Segment> m_queue;
  std::uint32_t m_queuedFrames = 0;  // ring frames in m_queue
  std::vector<ALuint> m_free;
  std::vector<std::int16_t> m_scratch;
  bool m_running = false;          // the source is being fed
  bool m_alStarted = false;        // OpenAL was told to play the source since it was halted
  bool m_monoFeed = false;         // a 2D mono buffer queued as mono, at the device's boost
  bool m_fedLooping = false;       // the loop flag the feed follows
  bool m_fedToEnd = false;         // one-shot: the ring's last frame is queued
  std::uint32_t m_feed = 0;        // next ring frame to queue (m_frames once fed to the end)
  std::uint32_t m_playFrame = 0;   // the play cursor while running
  std::uint32_t m_cursor = 0;      // the play cursor while not running
  std::uint64_t m_pumpedAt = kNotPumped;  // the device's rendered frames at the last pump
};

// ---- device --------------------------------------------------------------------------------

OpenAlDevice::OpenAlDevice(std::unique_ptr<State> state) : m_state(std::move(state)) {
  std::lock_guard<std::mutex> g(Mutex());
  Current();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  ApplyListener();
  ApplyEaxListener();
  ApplyPrimaryVolume();
  if (!m_state->loopback) {
    m_state->pump = std::thread([this] {
      std::unique_lock<std::mutex> w(m_state->wakeMutex);
      while (!m_state->quit) {
        m_state->wake.wait_for(w, kPumpPeriod);
        if (m_state->quit) break;
        w.unlock();
        {
          std::lock_guard<std::mutex> g2(Mutex());
          Current();
          PumpAll();
          SettleReverb();
        }
        w.lock();
      }
    });
  }
}

OpenAlDevice::~OpenAlDevice() {
  if (m_state->pump.joinable()) {
    {
      std::lock_guard<std::mutex> w(m_state->wakeMutex);
      m_state->quit = true;
    }
    m_state->wake.notify_all();
    m_state->pump.join();
  }
  Current();
  State& s = *m_state;
  for (ALuint source : s.idle2D) alDeleteSources(1, &source);
  for (const std::array<ALuint, 3>& idle : s.idle3D) {
    alDeleteSources(1, &idle[0]);
    if (idle[1]) alDeleteFilters(1, &idle[1]);
    if (idle[2]) alDeleteFilters(1, &idle[2]);
  }
  if (!s.idleBuffers.empty()) {
    alDeleteBuffers(static_cast<ALsizei>(s.idleBuffers.size()), s.idleBuffers.data());
  }
  if (m_state->slot) alDeleteAuxiliaryEffectSlots(1, &m_state->slot);
  if (m_state->effect) alDeleteEffects(1, &m_state->effect);
  if (m_state->threadContext) {
    alcSetThreadContext(nullptr);
  } else {
    alcMakeContextCurrent(nullptr);
  }
  alcDestroyContext(m_state->context);
  alcCloseDevice(m_state->device);
}

void OpenAlDevice::Current() {
  if (m_state->threadContext) {
    if (alcGetThreadContext() != m_state->context) alcSetThreadContext(m_state->context);
  } else if (alcGetCurrentContext() != m_state->context) {
    alcMakeContextCurrent(m_state->context);
  }
}

bool OpenAlDevice::IsLoopback() const { return m_state->loopback; }
const char* OpenAlDevice::Name() const { return m_state->loopback ? "OpenAL loopback" : "OpenAL"; }
std::uint32_t OpenAlDevice::HardwareVoices() const { return m_state->sources; }
bool OpenAlDevice::EaxAvailable() const { return m_state->efx; }

void OpenAlDevice::Count3D(bool made) {
  State& s = *m_state;
  if (!s.efx) return;
  if (made) {
    if (s.buffers3D++ == 0 && !s.reverbOn) {
      s.reverbOn = true;
      alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(s.effect));
    }
  } else if (s.buffers3D > 0 && --s.buffers3D == 0) {
    s.quietSinceFrame = s.rendered;
    s.quietSince = std::chrono::steady_clock::now();
  }
}

void OpenAlDevice::SettleReverb() {
  State& s = *m_state;
  if (!s.reverbOn || s.buffers3D != 0) return;
  const EaxListenerProperties& e = eaxListener;
  const double tail = 2.0 * Clamp(e.decayTime, 0.1, 20.0) + Clamp(e.reflectionsDelay, 0.0, 0.3) +
                      Clamp(e.reverbDelay, 0.0, 0.1);
  const double quiet =
      s.loopback ? static_cast<double>(s.rendered - s.quietSinceFrame) / kPrimaryRate
                 : std::chrono::duration<double>(std::chrono::steady_clock::now() - s.quietSince)
                       .count();
  if (quiet < tail) return;
  alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
  s.reverbOn = false;
}

void OpenAlDevice::PumpAll() {
  for (BaseBuffer* b : buffers) static_cast<OpenAlBuffer*>(b)->Refresh();
}

Result OpenAlDevice::NewBuffer(const BufferDesc& desc, BaseBuffer** out) {
  Current();
  if (buffers.size() >= m_state->sources) return kErrAllocated;
  State& s = *m_state;
  std::array<ALuint, 3> idle{};  // source, direct filter, send filter
  if ((desc.flags & bufferflag::kCtrl3D) != 0 && !s.idle3D.empty()) {
    idle = s.idle3D.back();
    s.idle3D.pop_back();
  } else if ((desc.flags & bufferflag::kCtrl3D) == 0 && !s.idle2D.empty()) {
    idle[0] = s.idle2D.back();
    s.idle2D.pop_back();
  } else {
    alGetError();
    alGenSources(1, &idle[0]);
    if (alGetError() != AL_NO_ERROR) return kErrAllocated;
  }
  *out = new OpenAlBuffer(this, desc, idle[0], idle[1], idle[2]);
  return kOk;
}

void OpenAlDevice::ApplyListener() {
  Current();
  const ListenerParams& l = listener;
  float v[6];
  ToAl(l.position, v);
  alListenerfv(AL_POSITION, v);
  ToAl(l.velocity, v);
  alListenerfv(AL_VELOCITY, v);
  ToAl(l.orientFront, v);
  ToAl(l.orientTop, v + 3);
  alListenerfv(AL_ORIENTATION, v);
  alDopplerFactor(l.dopplerFactor);
  alSpeedOfSound(343.3f / l.distanceFactor);
  if (m_state->efx) alListenerf(AL_METERS_PER_UNIT, l.distanceFactor);
  for (BaseBuffer* b : buffers) {
    auto* ab = static_cast<OpenAlBuffer*>(b);
    if (!ab->Is3D()) continue;
    ab->Do3D();
  }
}

// The room block as an EAX-reverb effect: millibels become gains, the environment size a
// density, the pans turn right-handed; each value clamped to what the effect takes.
void OpenAlDevice::ApplyEaxListener() {
  if (!m_state->efx) return;
  Current();
  const EaxListenerProperties& e = eaxListener;
  const ALuint fx = m_state->effect;
  const double size = e.environmentSize;
  alEffectf(fx, AL_EAXREVERB_DENSITY, Clamp(size * size * size / 16.0, 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_DIFFUSION, Clamp(e.environmentDiffusion, 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_GAIN, Clamp(Gain(e.room), 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_GAINHF, Clamp(Gain(e.roomHF), 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_GAINLF, Clamp(Gain(e.roomLF), 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_DECAY_TIME, Clamp(e.decayTime, 0.1, 20.0));
  alEffectf(fx, AL_EAXREVERB_DECAY_HFRATIO, Clamp(e.decayHFRatio, 0.1, 2.0));
  alEffectf(fx, AL_EAXREVERB_DECAY_LFRATIO, Clamp(e.decayLFRatio, 0.1, 2.0));
  alEffectf(fx, AL_EAXREVERB_REFLECTIONS_GAIN, Clamp(Gain(e.reflections), 0.0, 3.16));
  alEffectf(fx, AL_EAXREVERB_REFLECTIONS_DELAY, Clamp(e.reflectionsDelay, 0.0, 0.3));
  float pan[3];
  ToAl(e.reflectionsPan, pan);
  alEffectfv(fx, AL_EAXREVERB_REFLECTIONS_PAN, pan);
  alEffectf(fx, AL_EAXREVERB_LATE_REVERB_GAIN, Clamp(Gain(e.reverb), 0.0, 10.0));
  alEffectf(fx, AL_EAXREVERB_LATE_REVERB_DELAY, Clamp(e.reverbDelay, 0.0, 0.1));
  ToAl(e.reverbPan, pan);
  alEffectfv(fx, AL_EAXREVERB_LATE_REVERB_PAN, pan);
  alEffectf(fx, AL_EAXREVERB_ECHO_TIME, Clamp(e.echoTime, 0.075, 0.25));
  alEffectf(fx, AL_EAXREVERB_ECHO_DEPTH, Clamp(e.echoDepth, 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_MODULATION_TIME, Clamp(e.modulationTime, 0.04, 4.0));
  alEffectf(fx, AL_EAXREVERB_MODULATION_DEPTH, Clamp(e.modulationDepth, 0.0, 1.0));
  alEffectf(fx, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
            Clamp(Gain(e.airAbsorptionHF), 0.892, 1.0));
  alEffectf(fx, AL_EAXREVERB_HFREFERENCE, Clamp(e.hfReference, 1000.0, 20000.0));
  alEffectf(fx, AL_EAXREVERB_LFREFERENCE, Clamp(e.lfReference, 20.0, 1000.0));
  alEffectf(fx, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, Clamp(e.roomRolloffFactor, 0.0, 10.0));
  alEffecti(fx, AL_EAXREVERB_DECAY_HFLIMIT,
            (e.flags & eaxflag::kDecayHFLimit) ? AL_TRUE : AL_FALSE);
  // A slot takes an effect's values when the effect is attached again (out of its slot, the
  // effect keeps them for its return).
  if (m_state->reverbOn) {
    alAuxiliaryEffectSloti(m_state->slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(fx));
  }
}

void OpenAlDevice::ApplyPrimaryVolume() {
  Current();
  alListenerf(AL_GAIN, Gain(primaryVolume));
}

Result OpenAlDevice::RenderFrames(std::uint32_t frames, std::int16_t* out) {
  if (!m_state->loopback) return kErrInvalidCall;
  if (!out && frames != 0) return kErrInvalidParam;
  std::lock_guard<std::mutex> g(Mutex());
  Current();
  while (frames > 0) {
    const std::uint32_t step = std::min(frames, kRenderStep);
    SettleReverb();
    PumpAll();
    alcRenderSamplesSOFT(m_state->device, out, static_cast<ALCsizei>(step));
    m_state->rendered += step;
    out += 2 * step;
    frames -= step;
  }
  return kOk;
}

// Opens the device and its context, finds the extensions, makes the reverb effect.
OpenAlDevice* OpenAlDevice::Open(bool loopback, std::string* error) {
  auto fail = [&](const std::string& why) -> OpenAlDevice* {
    if (error) *error = why;
    return nullptr;
  };
  auto state = std::make_unique<OpenAlDevice::State>();
  state->loopback = loopback;
  std::vector<ALCint> attrs;
  if (loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      return fail("OpenAL has no loopback device (ALC_SOFT_loopback)");
    }
    state->device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!state->device) return fail("OpenAL could not open a loopback device");
    if (!alcIsRenderFormatSupportedSOFT(state->device, kPrimaryRate, ALC_STEREO_SOFT,
                                        ALC_SHORT_SOFT)) {
      alcCloseDevice(state->device);
      return fail("the loopback device cannot render 44,100 Hz stereo 16-bit");
    }
    attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
             ALC_FREQUENCY, static_cast<ALCint>(kPrimaryRate), ALC_HRTF_SOFT, ALC_FALSE};
  } else {
    state->device = alcOpenDevice(nullptr);
    if (!state->device) return fail("OpenAL found no output device");
    attrs = {ALC_FREQUENCY, static_cast<ALCint>(kPrimaryRate)};
  }
  const bool efx = alcIsExtensionPresent(state->device, "ALC_EXT_EFX") == ALC_TRUE;
  if (efx) {
    attrs.push_back(ALC_MAX_AUXILIARY_SENDS);
    attrs.push_back(1);
  }
  attrs.push_back(0);
  state->context = alcCreateContext(state->device, attrs.data());
  if (!state->context) {
    alcCloseDevice(state->device);
    return fail("OpenAL could not make a context on the device");
  }
  state->threadContext =
      alcIsExtensionPresent(state->device, "ALC_EXT_thread_local_context") == ALC_TRUE;
  if (state->threadContext) {
    alcSetThreadContext(state->context);
  } else {
    alcMakeContextCurrent(state->context);
  }
  ALCint mono = 0, stereo = 0;
  alcGetIntegerv(state->device, ALC_MONO_SOURCES, 1, &mono);
  alcGetIntegerv(state->device, ALC_STEREO_SOURCES, 1, &stereo);
  state->sources = static_cast<std::uint32_t>(std::max(0, mono) + std::max(0, stereo));
  state->directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
  if (loopback) {
    // A mono source is half the mixing of the stereo copy that carries a pan; at the centre
    // the two sound the same once the mono one is raised by what OpenAL's panner takes off.
    const float centre = CentredMonoLevel(state->device);
    if (centre > 0.0f) state->monoBoost = 1.0f / centre;
  }
  if (efx) {
    alGetError();
    alGenEffects(1, &state->effect);
    alEffecti(state->effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alGenAuxiliaryEffectSlots(1, &state->slot);
    state->efx = alGetError() == AL_NO_ERROR;
    if (!state->efx) {
      if (state->slot) alDeleteAuxiliaryEffectSlots(1, &state->slot);
      if (state->effect) alDeleteEffects(1, &state->effect);
      state->slot = state->effect = 0;
    }
  }
  auto* device = new OpenAlDevice(std::move(state));
  std::lock_guard<std::mutex> g(device->Mutex());
  if (!device->m_state->efx) device->LogOnce("no EAX-reverb effect: rooms are not heard");
  if (!device->m_state->directChannels) {
    device->LogOnce("no direct channels: 2D buffers pass through OpenAL's panner");
  }
  return device;
}

OpenAlDevice* CreateOpenAlDevice(std::string* error) { return OpenAlDevice::Open(false, error); }
OpenAlDevice* CreateLoopbackDevice(std::string* error) { return OpenAlDevice::Open(true, error); }

}  // namespace vq::dsound
