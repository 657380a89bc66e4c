// ZLNKOBJ's saved-game state, in its saved order: the last animations, the packed pose with its
// bone count, the channels, the root-motion state, the flags, the bones, the lip-sync player
// and the sound slots.
//
// A saved state is outside data. A save whose bone count differs from the object's model, or
// whose channels, callbacks, bones or speech data do not fit, is reported and fails the whole
// load (the geom buffer is marked damaged): reading on past a field the object could not take
// would misalign every object after it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace linkedsave {

template <int Type, class T>
void Unnamed(ISerializerStream& stream, T& value) {
  stream.BeginField(kNoKey, Type);
  if constexpr (Type == kFieldUInt) stream.SerializeUInt(value);
  if constexpr (Type == kFieldInt) stream.SerializeInt(value);
  stream.EndField(Type);
}

bool ExchangeQuatPos(ISerializerStream& stream, ZQuatPos& t) {
  stream.SerializeFloatArray(stream.GetKeyId("m_OffsetQuat"), &t.q.x, 4);
  stream.SerializeFloatArray(stream.GetKeyId("m_OffsetPos"), &t.pos.x, 3);
  return std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) && std::isfinite(t.q.w) &&
         std::isfinite(t.pos.x) && std::isfinite(t.pos.y) && std::isfinite(t.pos.z);
}

// A loaded channel the object can play: a known state, a header for any state in use, frames
// inside the animation and a blend length that is not negative.
bool ChannelFits(const Animation::ActiveAnimation& c) {
  const std::uint32_t state = c.GetState();
  if (state == Animation::kStateFree) return true;
  if (state > Animation::kStateOnce || !c.m_pHeader) return false;
  const float last = float(c.m_pHeader->m_nFrames - 1);
  const bool finite = std::isfinite(c.m_fFrame) && std::isfinite(c.m_fStartFrame) && std::isfinite(c.m_fEndFrame) &&
                      std::isfinite(c.m_fDFrame) && std::isfinite(c.m_fBlend);
  return finite && c.m_fBlend >= 0.0f && c.m_fStartFrame >= 0.0f && c.m_fStartFrame <= c.m_fEndFrame && c.m_fEndFrame <= last &&
         c.m_fFrame >= 0.0f && c.m_fFrame <= last + 1.0f;
}

}  // namespace linkedsave


bool ZLNKOBJ::SerializeActiveAnimations(ISerializerStream& stream, bool saving) {
  for (Animation::ActiveAnimation& channel : m_pController->m_Channels) {
    if (!channel.Serialize(stream, saving)) return false;
    if (saving) continue;
    // The channels are this object's whatever geom the save names as their owner.
    channel.m_pOwner = this;
    if (!linkedsave::ChannelFits(channel)) return false;
    if (channel.GetState() != Animation::kStateFree) KeepPlayIdsAbove(channel.m_iPlayId);
  }
  return !stream.HasError();
}

void ZLNKOBJ::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  ISerializerStream& s = *stream;
  std::string path;
  GetPathName(path, false);
  auto damaged = [&](const char* what) {
    Log("Scene state: the linked object %s: %s; the load fails", path.c_str(), what);
    GetGeomBuffer().MarkLoadDamaged();
  };

  ZLnkAnimController& c = *m_pController;
  std::uint16_t lastUpper = std::uint16_t(c.m_LastUpperBody);
  std::uint16_t lastFull = std::uint16_t(c.m_LastFullBody);
  SerializeKeyedUShort(s, "LastUpperBody", lastUpper);
  SerializeKeyedUShort(s, "LastFullBody", lastFull);
  SerializeKeyedBool(s, "Animated", c.m_bPlayedThisUpdate);

  const ZSkeletonPrim* skeleton = GetSkeleton();
  const bool poseFits = skeleton && m_PackedPose.size() == std::size_t(skeleton->BoneCount()) * 4;
  // The skin's current pose is packed when it is not the packed pose itself (as it is right
  // after a load): a state saved, loaded and saved again gives the same bytes.
  if (writing && poseFits && GetRenderBoneSet()) {
    const std::size_t floats = std::size_t(skeleton->BoneCount()) * Animation::kBoneRecordFloats;
    std::vector<float> held(floats, 0.0f);
    UnpackPose(held.data(), 0, *skeleton);
    if (std::memcmp(held.data(), GetRenderBoneSet(), floats * sizeof(float)) != 0)
      PackPose(GetRenderBoneSet(), skeleton->definitions.data());
  }

  bool isNull = m_PackedPose.empty();
  SerializeKeyedBool(s, "isNull", isNull);
  std::uint32_t bones = skeleton ? std::uint32_t(skeleton->BoneCount()) : std::uint32_t(m_PackedPose.size() / 4);
  SerializeKeyedUInt(s, "NumberOfBones", bones);
  if (!writing) {
    if (s.HasError()) return damaged("its saved state is cut short");
    const std::uint32_t current = skeleton ? std::uint32_t(skeleton->BoneCount()) : 0u;
    if (bones != current) {
      ZBaseGeom* parent = m_pBaseGeom->m_pParent;
      char text[512];
      std::snprintf(text, sizeof text,
                    "Number of bones were different when this object was saved\n Number of bones was %d\n"
                    " Now it's %d\n The name of the object is %s/%s\n",
                    int(bones), int(current), parent ? parent->GetDisplayName() : "<NONAME>",
                    m_pBaseGeom->GetDisplayName());
      Log("%s", text);
      GetGeomBuffer().MarkLoadDamaged();
      return;
    }
    c.m_LastUpperBody = lastUpper;
    c.m_LastFullBody = lastFull;
    if (isNull) {
      m_PackedPose.clear();
    } else {
      m_PackedPose.assign(std::size_t(bones) * 4, 0);
    }
  }
  if (!isNull) {
    const std::int32_t count = std::int32_t(m_PackedPose.size());
    const std::int32_t stored = s.BeginArray(s.GetKeyId("Bones"), count);
    if (!writing && stored != count) {
      s.EndArray();
      return damaged("its packed pose does not hold its bone count");
    }
    for (std::int32_t i = 0; i < count; ++i) {
      char value = char(m_PackedPose[std::size_t(i)]);
      s.BeginField(kNoKey, kFieldChar);
      s.SerializeChar(value);
      s.EndField(kFieldChar);
      m_PackedPose[std::size_t(i)] = std::int8_t(value);
    }
    s.EndArray();
    // The skin shows the loaded pose until the next bone pass.
    if (!writing && GetRenderBoneSet() && skeleton && m_PackedPose.size() == std::size_t(skeleton->BoneCount()) * 4)
      UnpackPose(GetRenderBoneSet(), 0, *skeleton);
  }
  const ZGeomClassEntry* actor = ActorClass();
  if (!(actor && IsKindOf(actor)) && !SerializeActiveAnimations(s, writing) && !writing)
    return damaged("its animation channels are damaged");

  SerializeKeyedUChar(s, "m_iAnimVariationFlags", m_iAnimVariationFlags);
  bool finite = linkedsave::ExchangeQuatPos(s, m_AppliedCorrection);
  finite = linkedsave::ExchangeQuatPos(s, m_PendingCorrection) && finite;
  finite = linkedsave::ExchangeQuatPos(s, m_PreviousRoot) && finite;
  SerializeKeyedFloat(s, "m_GroundAnimDestStartFrame", m_GroundAnimDestStartFrame);
  SerializeKeyedFloat(s, "m_GroundAnimDestEndFrame", m_GroundAnimDestEndFrame);
  SerializeKeyedFloat(s, "m_fPelvisBoneOffset", m_fPelvisBoneOffset);
  SerializeKeyedUChar(s, "m_LODMask", m_LODMask);
  SerializeKeyedBool(s, "m_bUseLODMASK", m_bUseLODMASK);
  SerializeKeyedBool(s, "m_FramesReset", m_FramesReset);
  SerializeKeyedBool(s, "m_bMetaKeyCallBacks", m_bMetaKeyCallBacks);
  if (!writing) {
    finite = finite && std::isfinite(m_GroundAnimDestStartFrame) && std::isfinite(m_GroundAnimDestEndFrame) &&
             std::isfinite(m_fPelvisBoneOffset);
    if (s.HasError() || !finite) return damaged("its root motion is damaged");
  }

  bool noBones = !m_pBones;
  SerializeKeyedBool(s, "isNull", noBones);
  if (!noBones) {
    if (!writing && !m_pBones) {
      if (!skeleton) return damaged("it saved bones but has no skeleton");
      m_pBones = std::make_unique<ZBones>(skeleton->BoneCount());
    }
    if (!m_pBones->Serialize(s, writing, *this) && !writing) return damaged("its bones are damaged");
    if (!writing && skeleton && m_pBones->GetBoneCount() != skeleton->BoneCount())
      return damaged("its bones do not fit its skeleton");
  } else if (!writing) {
    m_pBones.reset();
  }

  bool running = false;
  if (writing && m_pLipSync) {
    std::uint32_t flags = 0;
    ZGeomSoundEngine* engine = FindGeomSoundEngine();
    running = engine && engine->GetInstanceFlags(m_pLipSync->m_SpeechSound, flags) && (flags & 0x100);
  }
  SerializeKeyedBool(s, "bPoseAnimRunning", running);
  if (running) {
    if (!writing) {
      m_pLipSync = std::make_unique<ZLipSyncPlayer>();
      m_pLipSync->m_SpeechSound = 0;
      m_pLipSync->m_fTimeScale = 1.0f;
    }
    if (!m_pLipSync->Serialize(s, writing) && !writing) {
      m_pLipSync.reset();
      return damaged("its lip-sync state is damaged");
    }
  } else if (!writing) {
    m_pLipSync.reset();
  }
  for (SoundSlot& slot : m_SoundSlots) {
    linkedsave::Unnamed<kFieldUInt>(s, slot.instance);
    linkedsave::Unnamed<kFieldInt>(s, slot.playId);
  }
  if (!writing && s.HasError()) damaged("its saved state is cut short");
}

}  // namespace vq
