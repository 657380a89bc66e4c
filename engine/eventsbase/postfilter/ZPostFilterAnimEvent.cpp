/*
 * Plays a key-framed animation of post-filter parameters on a camera. OnInit finds one key track
 * per channel among the renderer's resources; Start sets the clocks and turns on updates. Each
 * update advances a cursor per channel, writes the current keys into set A and the previous ones
 * into set B, and sends both with blend weights to the camera. Stopping sends both entries once
 * more with value 0. Saved games hold the cursors but not the tracks, so Load checks the cursors
 * against the tracks resolved here.
 */
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"

#include <algorithm>
#include <iterator>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/modules/ZRenderResourceTable.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPostFilterAnimEvent, ZGEOM, PostFilterAnim, 49999, 0x20,
                             &ZPostFilterAnimEvent::s_SceneValues);

void LinkPostFilterAnimEvent() {}

namespace post_filter_anim {

ZMessageId s_msgPause("Pause");
ZMessageId s_msgStopPostFilterAnim("StopPostFilterAnim");
ZMessageId s_msgForceUpdatePostFilter("ForceUpdatePostFilter");

constexpr ZSceneValue kRows[] = {
    {"m_rCamera", ZSceneValueType::kGeoms},   {"m_Name", ZSceneValueType::kString},
    {"m_Priority", ZSceneValueType::kString}, {"m_bAutoStart", ZSceneValueType::kBool},
    {"m_bLoop", ZSceneValueType::kBool},      {"m_bStopAtEnd", ZSceneValueType::kBool},
    {"m_fSpeed", ZSceneValueType::kFloat},    {"m_StartMessage", ZSceneValueType::kString},
    {"m_iAnimation", ZSceneValueType::kInt},
};


void Floats(const std::uint8_t* p, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = LoadLEFloat(p + 4 * i);
}

// Reads nine 16-bit numbers, low byte first: the bytes 0x34 0x12 give 0x1234.
void Rows(const std::uint8_t* p, std::uint16_t* out) {
  for (int i = 0; i < 9; ++i) out[i] = std::uint16_t(p[2 * i] | p[2 * i + 1] << 8);
}

const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "PostFilterAnim";
}

}  // namespace post_filter_anim

// A key starts with its time. An index at or past the count gives the end time without reading the
// data, so an empty track can be asked too.
std::uint32_t ZPostFilterKeyTrack::Time(std::uint32_t key) const {
  return key < count ? LoadLE32(data + key * keyBytes) : kPostFilterKeyEnd;
}

// The animation resource begins with one 32-bit key array id per channel. Only a missing or too
// short resource makes this fail; a missing key array just leaves its channel empty.
bool ResolvePostFilterAnimation(std::int32_t id, std::array<ZPostFilterKeyTrack, kPostFilterChannels>& out) {
  ZRenderResourceTable& resources = GetRenderResourceTable();
  std::size_t size = 0;
  const std::uint8_t* animation = resources.GetResource(std::uint32_t(id), size);
  if (!animation || size < 4 * kPostFilterChannels) {
    Log("post filter: animation %d is not among the renderer's resources (or holds fewer than 8 ids)", id);
    return false;
  }
  for (int c = 0; c < kPostFilterChannels; ++c) {
    ZPostFilterKeyTrack& track = out[std::size_t(c)];
    track = {};
    const std::uint32_t keysId = LoadLE32(animation + 4 * c);
    const std::uint8_t* keys = resources.GetResource(keysId, size);
    if (!keys) {
      Log("post filter: animation %d channel %d: key array %u is missing; the channel has no keys", id, c, keysId);
      continue;
    }
    const std::size_t keyBytes = kPostFilterKeyBytes[c];
    // Only whole keys count: 100 bytes of 36-byte keys hold two, and the rest is ignored. The
    // limit keeps indices below 0xFFFF, which the 16-bit cursors use for "no previous key".
    const std::size_t whole = std::min<std::size_t>(size / keyBytes, 0xFFFE);
    std::uint32_t n = 0;
    while (n < whole && LoadLE32(keys + n * keyBytes) != kPostFilterKeyEnd) ++n;
    // Logged only when the data itself ran out, not when the limit above cut the search short.
    if (n == whole && size / keyBytes <= 0xFFFE) {
      Log("post filter: animation %d channel %d: key array %u has no end key; it ends after %u keys", id, c, keysId, n);
    }
    // The track points into the resource and copies nothing, so that data must stay loaded as long
    // as the track is used.
    track.data = keys;
    track.count = n;
    track.keyBytes = keyBytes;
  }
  return true;
}

// Parameters follow the four bytes of time. The channels write separate fields, so one set can
// gather the keys of them all. The key must be a whole one for its channel, as no size is checked
// here.
void ApplyPostFilterKey(int channel, const std::uint8_t* key, ZPostFilterParameterSet& set) {
  using namespace post_filter_anim;
  switch (channel) {
    case 0: Rows(key + 4, set.PaletteRows); break;
    case 1: Rows(key + 4, set.PaletteRows + 9); break;
    // Three floats fill bytes 4 to 15, four more bytes 16 to 31, and nine palette rows bytes 32 to
    // 49.
    case 2:
      Floats(key + 4, set.LevelsA, 3);
      Floats(key + 16, set.Colour, 4);
      Rows(key + 32, set.PaletteRows + 18);
      break;
    case 3:
      Floats(key + 4, set.LevelsB, 3);
      Rows(key + 16, set.PaletteRows + 27);
      break;
    case 4:
      set.MaskLevel = LoadLEFloat(key + 4);
      set.MaskPaletteRow = std::uint16_t(key[8] | key[9] << 8);
      break;
    case 5: Floats(key + 4, set.Values5, 6); break;
    case 6:
      Floats(key + 4, set.Values6, 3);
      Floats(key + 16, set.Vector6, 3);
      break;
    case 7: Floats(key + 4, set.LevelsC, 2); break;
    default: break;
  }
}

// ---- scene values and saved state

const ZSceneValues ZPostFilterAnimEvent::s_SceneValues{post_filter_anim::kRows, std::size(post_filter_anim::kRows)};

bool ZPostFilterAnimEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_Name") && value.kind == ZPackedItem::kString) {
    m_Name = value.text;
    return true;
  }
  if (Is(stream, value.key, "m_Priority") && value.kind == ZPackedItem::kString) {
    // An unknown name is logged, yet the property still counts as handled.
    if (!PostFilterPriorityFromName(value.text.c_str(), m_Priority)) {
      Log("\"%s\": post-filter priority \"%s\" is unknown; SCENE is kept", post_filter_anim::OwnerName(this),
          value.text.c_str());
    }
    return true;
  }
  bool* flag = Is(stream, value.key, "m_bAutoStart") ? &m_bAutoStart
               : Is(stream, value.key, "m_bLoop")    ? &m_bLoop
               : Is(stream, value.key, "m_bStopAtEnd") ? &m_bStopAtEnd
                                                       : nullptr;
  if (flag && value.kind == ZPackedItem::kBool) {
    *flag = value.boolean;
    return true;
  }
  if (Is(stream, value.key, "m_fSpeed")) return sceneprop::AsFloat(value, m_fSpeed);
  if (Is(stream, value.key, "m_StartMessage")) return eventvalues::AsMessage(value, m_StartMessage);
  if (Is(stream, value.key, "m_iAnimation")) return sceneprop::AsInt(value, m_iAnimation);
  return false;
}

bool ZPostFilterAnimEvent::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                         const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rCamera")) return false;
  return eventvalues::AsGeomRef(elements, m_rCamera, post_filter_anim::OwnerName(this));
}

// Only the update request goes through the descriptor; Save and Load handle the cursors
// themselves.
const RTP::cDescriptor* ZPostFilterAnimEvent::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::FrameUpdateField<ZPostFilterAnimEvent>()};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZPostFilterAnimEvent::Save(ISerializerStream* stream) {
  RTP::cBase::Save(stream);
  if (eventsave::IsSaveGame(stream)) SerializeCursors(stream);
}

// Serves both Save and Load, so the order of the fields is the format. The same key names return
// for each channel, and EndField is called even when BeginField declines the field.
void ZPostFilterAnimEvent::SerializeCursors(ISerializerStream* stream) {
  for (ZPostFilterTrackCursor& cursor : m_Cursors) {
    if (stream->BeginField(stream->GetKeyId("m_Start"), kFieldInt)) stream->SerializeInt(cursor.start);
    stream->EndField(kFieldInt);
    if (stream->BeginField(stream->GetKeyId("m_Current"), kFieldUShort)) stream->SerializeUShort(cursor.current);
    stream->EndField(kFieldUShort);
    if (stream->BeginField(stream->GetKeyId("m_Previous"), kFieldUShort)) stream->SerializeUShort(cursor.previous);
    stream->EndField(kFieldUShort);
    if (stream->BeginField(stream->GetKeyId("m_fTime"), kFieldFloat)) stream->SerializeFloat(cursor.time);
    stream->EndField(kFieldFloat);
    if (stream->BeginField(stream->GetKeyId("m_bEnded"), kFieldBool)) stream->SerializeBool(cursor.ended);
    stream->EndField(kFieldBool);
  }
}

void ZPostFilterAnimEvent::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  SerializeCursors(stream);
  m_bRestored = true;
  // Cursors of a damaged save stay inside their tracks.
  for (int c = 0; c < kPostFilterChannels; ++c) {
    ZPostFilterTrackCursor& cursor = m_Cursors[std::size_t(c)];
    // The counts come from OnInit, so the tracks must be resolved before this point; with a count
    // of 0, every current key goes back to 0.
    const std::uint32_t count = m_Tracks[std::size_t(c)].count;
    if (cursor.current > count) cursor.current = 0;
    // Without this, OnFrameUpdate would form a pointer past the track's last key. On an empty
    // track the previous key is never used for that, so it may keep its value.
    if (count > 0 && cursor.previous != 0xFFFF && cursor.previous >= count) cursor.previous = 0xFFFF;
  }
}

// ---- running

void ZPostFilterAnimEvent::OnInit() {
  if (m_rCamera == 0) m_rCamera = postfilter::LevelGeomRef("DefaultPostFilterCamera");
  m_WorkPriority = m_Priority;
  if (!ResolvePostFilterAnimation(m_iAnimation, m_Tracks)) {
    Stop();
    return;
  }
  // Channels without keys add nothing: no palettes, no mask, no channel 5, 6 or 7 data.
  for (ZPostFilterParameterSet* set : {&m_SetA, &m_SetB}) {
    *set = ZPostFilterParameterSet{};
    std::fill(std::begin(set->PaletteRows), std::end(set->PaletteRows), kPostFilterNoRow);
    set->Values5[0] = set->Values6[0] = set->LevelsC[0] = -1.0f;
  }
  m_EntryA.Clear();
  m_EntryB.Clear();
  // Set after Clear, so that clearing cannot undo them. The entries refer to this event's own
  // sets, which each update rewrites in place.
  m_EntryA.pSet = &m_SetA;
  m_EntryB.pSet = &m_SetB;
}

void ZPostFilterAnimEvent::OnStart() {
  // A restored event starts with the saved game's cursors and update request: it goes on where
  // it was instead of starting again from its first keys.
  if (m_bRestored) {
    // The flag covers a single start; a later one resets the cursors as usual.
    m_bRestored = false;
    return;
  }
  m_Cursors.fill(ZPostFilterTrackCursor{0, 0, 0, 0.0f, false});
  if (IsPostFilterGateOpen() && m_bAutoStart) Start();
}

void ZPostFilterAnimEvent::Start() {
  const EngineTicks now = eventvalues::Now();
  // All channels get the same start time, so they begin in step.
  for (ZPostFilterTrackCursor& cursor : m_Cursors) cursor.start = now;
  EnableFrameUpdate(false);
}

void ZPostFilterAnimEvent::Withdraw() {
  // Updates are about to end, so the zero value has to be sent explicitly; no later update would
  // deliver it.
  m_EntryA.fValue = 0.0f;
  m_EntryB.fValue = 0.0f;
  postfilter::SendUpdate(GetOwnerGeom(), m_rCamera, m_EntryA);
  postfilter::SendUpdate(GetOwnerGeom(), m_rCamera, m_EntryB);
}

void ZPostFilterAnimEvent::StopAnimation() {
  Withdraw();
  DisableFrameUpdate();
}

// Puts the start in the past, so that the next Advance walks from the first key to that point.
// With 2 seconds the start lies 2048 ticks before now, and at a speed of 30 the track time reads
// 60.
void ZPostFilterAnimEvent::ResetTracks(float seconds) {
  const EngineTicks now = eventvalues::Now();
  for (ZPostFilterTrackCursor& cursor : m_Cursors) {
    cursor = ZPostFilterTrackCursor{now - EngineTicks(seconds * 1024.0f), 0, 0xFFFF, 0.0f, false};
  }
}

// The result is the latest key time over all channels, in key units; dividing by the speed gives
// seconds. Without keys it is 0.
float ZPostFilterAnimEvent::GetDuration() const {
  std::uint32_t longest = 0;
  for (const ZPostFilterKeyTrack& track : m_Tracks) {
    for (std::uint32_t k = 0; k < track.count; ++k) longest = std::max(longest, track.Time(k));
  }
  return float(longest);
}

// Moves one channel to the present and returns whether it has been through its keys at least once.
bool ZPostFilterAnimEvent::Advance(int c, EngineTicks now) {
  ZPostFilterTrackCursor& cursor = m_Cursors[std::size_t(c)];
  const ZPostFilterKeyTrack& track = m_Tracks[std::size_t(c)];
  // An empty channel counts as ended from the start, so it cannot hold back the end of the others.
  if (!cursor.ended && track.count == 0) cursor.ended = true;
  // NaN is the one value unequal to itself and gives speed 0. The clamp keeps the conversion to an
  // integer in range.
  const float speed = m_fSpeed == m_fSpeed ? std::clamp(m_fSpeed * 1024.0f, -1.0e9f, 1.0e9f) : 0.0f;
  const std::int64_t ticks = std::int64_t(speed);
  const std::int64_t elapsed = std::int64_t(now) - std::int64_t(cursor.start);
  // Speed is in 1024ths, and the shift takes that factor out again. At speed 30 (30720), 512
  // elapsed ticks give 15360, which is a track time of 15.
  const float t = float((elapsed * ticks) >> 10) / 1024.0f;
  cursor.time = t;
  if (t > float(track.Time(cursor.current))) {
    // Passes every key the time has gone by, so a slow frame may skip several. With keys at 0, 10
    // and 20 and a time of 12, the cursor goes from key 0 to key 2, with key 1 as the previous
    // one.
    do {
      cursor.previous = cursor.current;
      ++cursor.current;
    } while (cursor.current < track.count && float(track.Time(cursor.current)) < t);
    if (cursor.current >= track.count) {
      // Past the last key the channel starts over on its own clock, even when looping is off. The
      // ended flag only records the finished pass, so short channels repeat until the longest is
      // through.
      cursor.time = 0.0f;
      cursor.current = 0;
      cursor.start = now;
      cursor.ended = true;
    }
  }
  return cursor.ended;
}

void ZPostFilterAnimEvent::OnFrameUpdate() {
  // While the gate is closed nothing advances, but the start times stay, so the animation
  // continues at the later time once it opens.
  if (!IsPostFilterGateOpen()) return;
  if (!GetGeomFromRef(m_rCamera)) {
    DisableFrameUpdate();
    return;
  }
  const EngineTicks now = eventvalues::Now();
  bool allEnded = true;
  // Advance stands before the "&&" so that it runs for every channel; the other way round, one
  // unfinished channel would freeze those after it.
  for (int c = 0; c < kPostFilterChannels; ++c) allEnded = Advance(c, now) && allEnded;
  if (!m_bLoop && allEnded) {
    StopAnimation();
    if (m_bStopAtEnd) Stop();
    return;
  }
  for (int c = 0; c < kPostFilterChannels; ++c) {
    const ZPostFilterTrackCursor& cursor = m_Cursors[std::size_t(c)];
    const ZPostFilterKeyTrack& track = m_Tracks[std::size_t(c)];
    if (cursor.current >= track.count) continue;
    const std::size_t keyBytes = kPostFilterKeyBytes[c];
    ApplyPostFilterKey(c, track.data + cursor.current * keyBytes, m_SetA);
    if (cursor.previous == 0xFFFF) {
      // With no previous key there is nothing to blend from, so set A alone carries the channel.
      m_EntryA.fBlend[c] = 1.0f;
      m_EntryB.fBlend[c] = 0.0f;
      continue;
    }
    const std::uint32_t previousTime = track.Time(cursor.previous);
    const std::uint32_t f = track.Time(cursor.current) - previousTime;
    // The two weights add up to 2. Between keys at 10 and 20, a time of 15 gives 1 and 1, and a
    // time of 20 gives 2 and 0. Two keys at the same time, or the same key twice as after OnStart,
    // give 0 and 2, which avoids a division by zero.
    m_EntryA.fBlend[c] = f == 0 ? 0.0f : 2.0f * (cursor.time - float(previousTime)) / float(f);
    m_EntryB.fBlend[c] = 2.0f - m_EntryA.fBlend[c];
    ApplyPostFilterKey(c, track.data + cursor.previous * keyBytes, m_SetB);
  }
  // The strength follows channel 0's time and is full from 50 on; at 25 it is 0.5.
  m_EntryA.fValue = std::min(1.0f, m_Cursors[0].time * 0.02f);
  m_EntryB.fValue = m_Cursors[0].previous == 0xFFFF ? 0.0f : m_EntryA.fValue;
  m_EntryA.priority = m_EntryB.priority = m_WorkPriority;
  postfilter::SendUpdate(GetOwnerGeom(), m_rCamera, m_EntryA);
  postfilter::SendUpdate(GetOwnerGeom(), m_rCamera, m_EntryB);
}

int ZPostFilterAnimEvent::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // An event whose start message is 0 would otherwise match here and start.
  if (message == 0) return 0;
  if (message == m_StartMessage) {
    Start();
    // Sends the first parameters at once instead of waiting for the next update.
    OnFrameUpdate();
  } else if (message == post_filter_anim::s_msgPause.Id()) {
    // Nothing is withdrawn, unlike a stop, so the values last sent are not taken back.
    DisableFrameUpdate();
  } else if (message == post_filter_anim::s_msgStopPostFilterAnim.Id()) {
    StopAnimation();
  } else if (message == post_filter_anim::s_msgForceUpdatePostFilter.Id()) {
    // Passed on to the camera under the same message number, with this event's geom as the sender.
    if (ZGEOM* camera = GetGeomFromRef(m_rCamera)) camera->HandleMessage(message, 0, GetOwnerGeom());
  }
  return 0;
}

}  // namespace vq
