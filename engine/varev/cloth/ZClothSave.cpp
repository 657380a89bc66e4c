// The saved-game fields of the cloth classes: what messages and motion change after the scene
// loaded. A saved value that is not a number keeps the member's value.
#include <cmath>
#include <iterator>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/cloth/ZPlant.h"
#include "engine/varev/cloth/ZTie.h"

namespace vq {

namespace {

constexpr std::uint32_t kSavedChannel = 1u << 1;

// Offsets count from the ZSerializableBase subobject, not from the start of C, since the handlers
// pass a base pointer to Member. The probe is only storage for address arithmetic; no C is
// constructed in it.
template <class C, class M>
std::uint32_t OffsetOf(M C::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  auto* object = reinterpret_cast<C*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) -
                       reinterpret_cast<const char*>(base));
}

// Serves as both handlers of an entry, so v starts as the member's value: that is what a save
// writes, and what remains when a load does not find the field.
void FloatField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  float* member = p.Member<float>(object);
  float v = *member;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldFloat)) stream->SerializeFloat(v);
  stream->EndField(kFieldFloat);
  if (std::isfinite(v)) *member = v;
}

// A bool has no non-finite value to refuse, so the stream works on the member directly.
void BoolField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  bool* member = p.Member<bool>(object);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldBool)) stream->SerializeBool(*member);
  stream->EndField(kFieldBool);
}

// The vector is taken or refused whole: one component that is not finite keeps all three old ones.
void Vec3Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZVec3* member = p.Member<ZVec3>(object);
  float v[3] = {member->x, member->y, member->z};
  stream->SerializeFloatArray(stream->GetKeyId(p.name), v, 3);
  const ZVec3 read{v[0], v[1], v[2]};
  if (ZVec3::IsFinite(read)) *member = read;
}

// Each name becomes the field's key through GetKeyId, so a renamed entry no longer matches fields
// saved under its old name.
const RTP::cProperty kClothProperties[] = {
    {"Wind", kSavedChannel, OffsetOf(&ZCloth::m_vWind), &Vec3Field, &Vec3Field},
    {"Stiffness", kSavedChannel, OffsetOf(&ZCloth::m_fStiffness), &FloatField, &FloatField},
    {"Damping", kSavedChannel, OffsetOf(&ZCloth::m_fDamping), &FloatField, &FloatField},
    {"LastAnchor", kSavedChannel, OffsetOf(&ZCloth::m_vLastAnchor), &Vec3Field, &Vec3Field},
    {"AnchorSet", kSavedChannel, OffsetOf(&ZCloth::m_bAnchorSet), &BoolField, &BoolField},
};
const RTP::cProperty kTieProperties[] = {
    {"FirstHideFlag", kSavedChannel, OffsetOf(&ZTie::m_bFirstHide), &BoolField, &BoolField},
    {"SecondHideFlag", kSavedChannel, OffsetOf(&ZTie::m_bSecondHide), &BoolField, &BoolField},
};
const RTP::cProperty kPlantProperties[] = {
    {"MaxBendDistance", kSavedChannel, OffsetOf(&ZPlant::m_fMaxBend), &FloatField, &FloatField},
};

}  // namespace

const RTP::cDescriptor* ZCloth::GetPropertyDescriptor() const {
  // Built on the first call and shared by every instance, so the returned pointer stays valid
  // after the object is gone.
  static const RTP::cDescriptor descriptor{ZSTDOBJ::GetPropertyDescriptor(), kClothProperties,
                                           int(std::size(kClothProperties))};
  return &descriptor;
}

const RTP::cDescriptor* ZTie::GetPropertyDescriptor() const {
  // The call names ZCloth explicitly; an unqualified one would dispatch back to this override
  // while its static is still being built.
  static const RTP::cDescriptor descriptor{ZCloth::GetPropertyDescriptor(), kTieProperties,
                                           int(std::size(kTieProperties))};
  return &descriptor;
}

const RTP::cDescriptor* ZPlant::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZCloth::GetPropertyDescriptor(), kPlantProperties,
                                           int(std::size(kPlantProperties))};
  return &descriptor;
}

}  // namespace vq
