// Objects with every kind of field, for the serializer and packed stream tests.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq::test {

// The last argument of each descriptor here equals the byte size of the field it is used with: 1
// for `color`, 2 for `wide`, 4 for `big` and `bits`. The middle one is the entry count and must
// follow the table when an entry is added.
inline const ZEnumEntry kColorEntries[] = {{1, "Red"}, {2, "Green"}, {200, "Blue"}};
inline const ZEnumDescriptor kColor{kColorEntries, 3, 1};
// 40000 does not fit a signed 16-bit value, as 200 above does not fit a signed byte, so a
// sign-extended read of the field would fail to find the name.
inline const ZEnumEntry kWideEntries[] = {{7, "Seven"}, {40000, "Wide"}};
inline const ZEnumDescriptor kWide{kWideEntries, 2, 2};
inline const ZEnumEntry kBigEntries[] = {{-5, "Minus"}, {70000, "Big"}};
inline const ZEnumDescriptor kBig{kBigEntries, 2, 4};
// The flags leave bit 2 without a name and include bit 31, so a name's place in the table is not
// its bit number: D is entry 2 but bit 3.
inline const ZEnumEntry kBitEntries[] = {{1, "A"}, {2, "B"}, {8, "D"}, {static_cast<std::int32_t>(0x80000000u), "Top"}};
inline const ZEnumDescriptor kBits{kBitEntries, 4, 4};

// Holds a reference to the caller's id, so a read through SetRefId lands directly in the owner's
// field. The id must outlive the converter.
struct IdRef final : ISerializerStream::IREFConverter {
  explicit IdRef(std::int32_t& id) : m_id(id) {}
  std::int32_t GetRefId() override { return m_id; }
  void SetRefId(std::int32_t id) override { m_id = id; }
  std::int32_t& m_id;
};

// The embedded object of AllFields. Its two keys are first asked for while the parent is being
// serialized, so their ids fall between those of the parent's own fields.
struct Child final : ZSerializable {
  std::int32_t v = 0;
  float f = 0;
  void Serialize(ISerializerStream* s) override {
    static ZSerializerKey kV("v"), kF("f");
    s->BeginField(kV.Id(s), kFieldInt);
    s->SerializeInt(v);
    s->EndField(kFieldInt);
    s->BeginField(kF.Id(s), kFieldFloat);
    s->SerializeFloat(f);
    s->EndField(kFieldFloat);
  }
};

// One field of every type, an embedded object, an array, a reference, a reference list and
// a mark. `allKeysMatched` records BeginField's answers while reading.
struct AllFields final : ZSerializable {
  // The size is fixed before any read, because Serialize passes the current data pointer and size;
  // writer and reader must agree on 37 bytes.
  std::vector<std::uint8_t> blob = std::vector<std::uint8_t>(37);
  std::uint8_t byte = 0;
  bool flag = false;
  std::uint8_t uchar = 0;
  char ch = 0;
  std::uint16_t ushort = 0;
  std::int16_t sshort = 0;
  std::uint32_t uint = 0;
  std::int32_t sint = 0;
  float f = 0;
  double d = 0;
  std::string text;
  std::string text2;
  std::uint8_t color = 1;
  std::uint16_t wide = 7;
  std::int32_t big = -5;
  std::uint32_t bits = 0;
  Child child;
  std::int32_t count = 0;
  std::int32_t ref = 0;
  REFTAB32 refs;
  float arr[3] = {};
  // Stays null when the stream lacks flag 8, since Serialize then skips the field; Same must be
  // told whether to compare it.
  const char* sid = nullptr;
  bool allKeysMatched = true;

  // Only the blob depends on the seed. The other values are fixed and differ from the defaults
  // above, so a field that a read skipped shows up in Same. Many have the top bit set or are
  // negative, which exposes wrong sign extension or a lost byte.
  void Fill(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : blob) b = static_cast<std::uint8_t>(rng());
    byte = 0xAB;
    flag = true;
    uchar = 0xFE;
    ch = -3;
    ushort = 0xBEEF;
    sshort = -1234;
    uint = 0xDEADBEEF;
    sint = -123456789;
    f = 3.25f;
    d = -2.0e100;
    text = "hello";
    text2 = "caf\xE9 and more";
    color = 200;
    wide = 40000;
    big = 70000;
    bits = 1 | 8 | 0x80000000u;
    child.v = 42;
    child.f = -0.5f;
    // A plain count field of its own; it does not give the length of `arr`, which is passed as 3
    // in Serialize.
    count = 3;
    ref = 0x10203;
    refs.Add(RefWord{5});
    refs.Add(RefWord{0x7FFFFFFF});
    refs.Add(static_cast<RefWord>(std::intptr_t{-1}));  // ids are signed: held sign-extended
    refs.Add(static_cast<RefWord>(std::intptr_t{INT32_MIN}));
    arr[0] = 1;
    arr[1] = 2.5f;
    arr[2] = -7;
    sid = "shared";
  }

  // Compares values exactly, floats included, as a round trip must keep their bits.
  // `allKeysMatched` is left out, so callers check it separately.
  bool Same(const AllFields& o, bool withStringId) const {
    bool same = blob == o.blob && byte == o.byte && flag == o.flag && uchar == o.uchar && ch == o.ch &&
                ushort == o.ushort && sshort == o.sshort && uint == o.uint && sint == o.sint && f == o.f &&
                d == o.d && text == o.text && text2 == o.text2 && color == o.color && wide == o.wide &&
                big == o.big && bits == o.bits && child.v == o.child.v && child.f == o.child.f &&
                count == o.count && ref == o.ref && refs.GetCount() == o.refs.GetCount() &&
                std::memcmp(arr, o.arr, sizeof(arr)) == 0;
    // The counts were compared above and `same` is tested first, so the index is in range for both
    // lists.
    for (int i = 0; same && i < refs.GetCount(); ++i) same = const_cast<REFTAB32&>(refs).GetAt(i) == const_cast<REFTAB32&>(o.refs).GetAt(i);
    if (withStringId) same = same && sid && o.sid && std::strcmp(sid, o.sid) == 0;
    return same;
  }

  template <class F>
  void Field(ISerializerStream* s, ZSerializerKey& key, int type, F value) {
    // With &= a single mismatch stays recorded to the end. The value is still read after a
    // mismatch, which keeps the stream at the start of the next field.
    allKeysMatched &= s->BeginField(key.Id(s), type);
    value();
    s->EndField(type);
  }

  // One routine serves writing and reading, so the field order is the layout: without keys or tags
  // nothing else tells the fields apart. The order also fixes the key ids. If "root" was asked for
  // first and got 0, m_blob gets 1, m_i 9, m_child 18, the child's v and f 19 and 20, and m_count
  // 21. Inserting a field shifts the ids that the stream walk test expects.
  void Serialize(ISerializerStream* s) override {
    static ZSerializerKey kBlob("m_blob"), kByte("m_byte"), kFlag("m_bFlag"), kUChar("m_uc"), kChar("m_c"),
        kUShort("m_us"), kShort("m_s"), kUInt("m_ui"), kInt("m_i"), kFloat("m_f"), kDouble("m_d"),
        kText("m_text"), kText2("m_text2"), kColorKey("m_color"), kWideKey("m_wide"), kBigKey("m_big"),
        kBitsKey("m_bits"), kChild("m_child"), kCount("m_count"), kRef("m_ref"), kRefs("m_refs"),
        kArr("m_arr"), kSid("m_sid");
    s->SerializeBlob(kBlob.Id(s), blob.data(), static_cast<std::uint32_t>(blob.size()));
    Field(s, kByte, kFieldByte, [&] { s->SerializeUChar(byte); });
    Field(s, kFlag, kFieldBool, [&] { s->SerializeBool(flag); });
    Field(s, kUChar, kFieldUChar, [&] { s->SerializeUChar(uchar); });
    Field(s, kChar, kFieldChar, [&] { s->SerializeChar(ch); });
    Field(s, kUShort, kFieldUShort, [&] { s->SerializeUShort(ushort); });
    Field(s, kShort, kFieldShort, [&] { s->SerializeShort(sshort); });
    Field(s, kUInt, kFieldUInt, [&] { s->SerializeUInt(uint); });
    Field(s, kInt, kFieldInt, [&] { s->SerializeInt(sint); });
    s->Mark();
    Field(s, kFloat, kFieldFloat, [&] { s->SerializeFloat(f); });
    Field(s, kDouble, kFieldDouble, [&] { s->SerializeDouble(d); });
    Field(s, kText, kFieldString, [&] { s->SerializeString(text); });
    Field(s, kText2, kFieldString, [&] { s->SerializeString(text2); });
    Field(s, kColorKey, kFieldEnum, [&] { s->SerializeEnum(&color, kColor); });
    Field(s, kWideKey, kFieldEnum, [&] { s->SerializeEnum(&wide, kWide); });
    Field(s, kBigKey, kFieldEnum, [&] { s->SerializeEnum(&big, kBig); });
    s->SerializeFlagsField(kBitsKey.Id(s), bits, kBits);
    Field(s, kChild, kFieldObject, [&] { s->SerializeObject(child); });
    s->SerializeCount(kCount.Id(s), count);
    {
      IdRef conv(ref);
      s->SerializeRef(kRef.Id(s), conv);
    }
    s->SerializeRefList(kRefs.Id(s), refs);
    s->SerializeFloatArray(kArr.Id(s), arr, 3);
    // String ids need the string table, which is there only with flag 8. Writer and reader see the
    // same flags and so agree on whether the field exists.
    if (s->Flags() & 8) Field(s, kSid, kFieldString, [&] { s->SerializeStringId(sid); });
  }
};

}  // namespace vq::test
