/*
 * Turns typed set and get calls into raw entries of a named-value store. SetTyped and SetValue
 * take a type record, found by name prefix or by id, check that it accepts the value's kind,
 * settle the byte size and hand the bytes to the virtual SetRaw. Getters go the other way: Find
 * yields a view into the store, and the data is copied out or pointed at. An entry is a 12-byte
 * header, the name, then the data, and the header refers to its type by position in kTypes. The
 * constant table is the only data kept here; storage belongs to the derived stores.
 */
#include "engine/zstdlib/containers/CSharedCom.h"

#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {
constexpr std::uint32_t kMaskFloat = kComKindFloat;
constexpr std::uint32_t kMaskInt = kComKindInt;
constexpr std::uint32_t kMaskChar = kComKindChar;
// A `p` value passes the character, integer and float checks but not the bool one, so SetBool on a
// `p` name fails the assert in SetValue.
constexpr std::uint32_t kMaskPointer = kComKindChar | kComKindInt | kComKindFloat | kComKindPointer;

// Entries store a row's position, not its type id, and the two part after fv3: m33 has id 9 but
// index 8. Moving or inserting rows therefore changes how entries already written are read. A size
// of 0 makes the setters work out the size from the data.
const ZComType kTypes[] = {
    {"b", 1, 0, 4, kComKindBool},
    {"c", 1, 1, 4, kMaskChar},
    {"l", 1, 2, 4, kMaskInt},
    {"f", 1, 3, 4, kMaskFloat},
    {"r", 1, 4, 4, kMaskInt},
    {"p", 1, 5, sizeof(void*), kMaskPointer},
    {"v3", 2, 6, 12, kMaskFloat},
    {"fv3", 3, 7, 12, kMaskFloat},
    {"m33", 3, 9, 36, kMaskFloat},
    {"fm33", 4, 10, 36, kMaskFloat},
    {"str", 3, 12, 0, kMaskChar},
    {"blk", 3, 13, 0, kMaskChar},
    {"file", 4, 14, 0, kMaskChar},
    {"data", 4, 15, 0, kMaskInt},
    {"gref", 4, 16, 4, kMaskInt},
    {"grft", 4, 17, 0, kMaskInt},
    {"zmsg", 4, 18, 2, kMaskInt},
    {"sref", 4, 19, 4, kMaskInt},
};
constexpr std::uint32_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);
static_assert(kTypeCount == 18);

constexpr std::int32_t kPointerTypeId = 5;
constexpr std::int32_t kTextTypeId = 12;
constexpr std::int32_t kFileTypeId = 14;
// Sizes the staging buffer in SetValue, so a larger fixed-size row in the table needs a larger
// value here.
constexpr std::uint32_t kLargestFixedSize = 36;  // m33, fm33

// Keeps the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1. This
// lets SetValue take floats and integers through one 32-bit parameter.
std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
}  // namespace

const ZComType* ComTypeTable(std::uint32_t* count) {
  if (count) *count = kTypeCount;
  return kTypes;
}

// Searches instead of indexing because the ids have gaps, at 8 and 11. An unknown id gives null,
// which the typed setters catch with an assert.
const ZComType* ComTypeById(std::int32_t typeId) {
  for (const ZComType& t : kTypes) {
    if (t.typeId == typeId) return &t;
  }
  return nullptr;
}

// A longer match replaces a shorter one whatever the table order. For `blkMesh`, `b` matches first
// with length 1, then `blk` wins with length 3, so a bool must not be given a name that starts
// with `blk`.
const ZComType* ComTypeOfName(const char* name) {
  const ZComType* best = nullptr;
  for (const ZComType& t : kTypes) {
    if (std::strncmp(name, t.tag, t.tagLength) == 0 && (!best || t.tagLength > best->tagLength)) {
      best = &t;
    }
  }
  return best;
}

// The pointer difference is the row number, so `type` must point into kTypes itself; a copy of a
// record fails the assert.
std::uint32_t ComTypeIndex(const ZComType* type) {
  VQ_ASSERT(type >= kTypes && type < kTypes + kTypeCount);
  return static_cast<std::uint32_t>(type - kTypes);
}

std::uint32_t ZComEntry::Word(std::uint32_t offset) const {
  std::uint32_t v;
  // memcpy works at any alignment, which a plain 32-bit read would not; name and data lengths need
  // not be multiples of 4.
  std::memcpy(&v, m_view + offset, 4);
  return v;
}

const ZComType* ZComEntry::Type() const {
  std::uint32_t index = Word(4);
  VQ_ASSERT(index < kTypeCount);
  return &kTypes[index];
}

// Data() locates the data by the stored name length, so header and name must agree. A 4-byte name
// with 4 bytes of data puts the data at offset 16 and makes a 20-byte view. With a dataSize of 0,
// `data` is not read and may be null.
void ZComEntry::Write(std::uint8_t* at, const char* name, std::uint32_t nameLength,
                      const ZComType* type, std::uint32_t dataSize, const void* data) {
  std::uint32_t index = ComTypeIndex(type);
  std::memcpy(at, &nameLength, 4);
  std::memcpy(at + 4, &index, 4);
  std::memcpy(at + 8, &dataSize, 4);
  std::memcpy(at + kHeaderSize, name, nameLength);
  if (dataSize) std::memmove(at + kHeaderSize + nameLength, data, dataSize);
}

bool ZComEntry::Matches(const char* name, std::uint32_t nameLength) const {
  // Comparing lengths first keeps the loop inside the stored name. It also means that a name
  // stored with its terminator does not match the same text looked up without it.
  if (NameLength() != nameLength) return false;
  const char* stored = Name();
  for (std::uint32_t i = 0; i < nameLength; ++i) {
    if (FoldCase(stored[i]) != FoldCase(name[i])) return false;
  }
  return true;
}

std::int32_t ZComValueRef::Get() const {
  // GetIntKind leaves the result untouched when it copies nothing, so an absent or too wide value
  // reads as 0. A 2-byte zmsg fills only the low half: -1 stored by SetInt comes back as 65535.
  std::int32_t result = 0;
  store->GetIntKind(name, &result);
  return result;
}

// For "abc", a length of 0 gives 4, terminator included, while an explicit 3 stays 3. These are
// different names to Matches, so a value must be looked up with the same length convention it was
// stored with.
std::uint32_t CSharedCom::EffectiveNameLength(const char* name, std::uint32_t nameLength) {
  std::uint32_t textLength = static_cast<std::uint32_t>(std::strlen(name));
  if (nameLength == 0) return textLength + 1;
  // A stored length never reaches past the caller's text and its terminator.
  VQ_ASSERT_MSG(nameLength <= textLength + 1, "name length past the end of the name");
  return nameLength;
}

bool CSharedCom::Overlaps(const void* p, std::uint32_t size, const void* begin, std::uint64_t bytes) {
  auto* a = static_cast<const std::uint8_t*>(p);
  auto* b = static_cast<const std::uint8_t*>(begin);
  // Both ranges are half-open, so ranges that only touch end to end do not overlap, and an empty
  // source never does.
  return size != 0 && a < b + bytes && b < a + size;
}

bool CSharedCom::SetTyped(const char* name, const ZComType* type, std::uint32_t kind,
                          const void* data, std::uint32_t size) {
  VQ_ASSERT_MSG(type != nullptr, "value name or type id without a type");
  VQ_ASSERT_MSG((type->kindMask & kind) != 0, "value type does not accept this kind");
  // The address of the parameter is passed on, so SetRaw copies the pointer's own bytes and never
  // reads what it points to.
  if (type->typeId == kPointerTypeId) {
    // The given pointer is the value itself, whatever size the caller named.
    return SetRaw(name, 0, type, sizeof(data), &data);
  }
  // A size of 0 means "use the type's size", and this includes an array setter called with a count
  // of 0: for an `l` name it still reads 4 bytes from `data`.
  if (size == 0) size = type->size;
  if (size == 0) {
    switch (type->typeId) {
      case 12:  // str
      case 14:  // file
        size = static_cast<std::uint32_t>(std::strlen(static_cast<const char*>(data))) + 1;
        break;
      case 15:  // data: first word is the total size
      case 17:  // grft
        // The leading word counts itself, as SetRefListTyped writes it, so a block with two 4-byte
        // items starts with 12.
        std::memcpy(&size, data, 4);
        break;
      default:
        VQ_ASSERT_MSG(false, "variable-size value without a size");
    }
  }
  return SetRaw(name, 0, type, size, data);
}

// A 32-bit value given by value: stored in the type's own size (zero-filled past the value,
// cut to the low bytes of a smaller type, sign-extended for `p`), or as its 4 bytes for a type
// of variable size (texts get a terminator after them). Only the caller's 4 bytes are read.
bool CSharedCom::SetValue(const char* name, const ZComType* type, std::uint32_t kind,
                          std::uint32_t bits) {
  VQ_ASSERT_MSG(type != nullptr, "value name or type id without a type");
  VQ_ASSERT_MSG((type->kindMask & kind) != 0, "value type does not accept this kind");
  if (type->typeId == kPointerTypeId) {
    std::intptr_t widened = static_cast<std::int32_t>(bits);
    return SetRaw(name, 0, type, sizeof(widened), &widened);
  }
  // Zeroed so that bytes beyond the 32-bit value are defined: SetFloat on a v3 name with 1.0f
  // stores 1, 0, 0.
  std::uint8_t value[kLargestFixedSize] = {};
  std::uint32_t size = type->size;
  // Five bytes for str and file are the four given bytes plus one zero from the buffer, which ends
  // the text.
  if (size == 0) size = (type->typeId == kTextTypeId || type->typeId == kFileTypeId) ? 5 : 4;
  // Types under 4 bytes keep the low bytes on a little-endian machine, so 0x12345 stored as zmsg
  // becomes 0x2345.
  std::memcpy(value, &bits, size < 4 ? size : 4);
  return SetRaw(name, 0, type, size, value);
}

// The type is always blk, whatever the name's prefix says. The size must be given because blk has
// none in the table and its data carries none.
bool CSharedCom::SetBlock(const char* name, std::uint32_t nameLength, const void* data,
                          std::uint32_t size) {
  VQ_ASSERT_MSG(size != 0, "block value without a size");
  return SetRaw(name, nameLength, ComTypeById(13), size, data);
}

bool CSharedCom::SetFloatData(const char* name, const void* data) {
  return SetTyped(name, ComTypeOfName(name), kComKindFloat, data, 0);
}
bool CSharedCom::SetIntData(const char* name, const void* data) {
  return SetTyped(name, ComTypeOfName(name), kComKindInt, data, 0);
}
bool CSharedCom::SetCharData(const char* name, const void* data) {
  return SetTyped(name, ComTypeOfName(name), kComKindChar, data, 0);
}
// `count` is in 4-byte elements, as in the other array setters, while SetCharBytes takes a size in
// bytes.
bool CSharedCom::SetCharArray(const char* name, const void* data, std::uint32_t count) {
  return SetTyped(name, ComTypeOfName(name), kComKindChar, data, count * 4);
}
bool CSharedCom::SetIntArray(const char* name, const void* data, std::uint32_t count) {
  return SetTyped(name, ComTypeOfName(name), kComKindInt, data, count * 4);
}
bool CSharedCom::SetCharBytes(const char* name, const void* data, std::uint32_t size) {
  return SetTyped(name, ComTypeOfName(name), kComKindChar, data, size);
}
bool CSharedCom::SetFloat(const char* name, float value) {
  return SetValue(name, ComTypeOfName(name), kComKindFloat, FloatBits(value));
}
bool CSharedCom::SetInt(const char* name, std::int32_t value) {
  return SetValue(name, ComTypeOfName(name), kComKindInt, std::uint32_t(value));
}
bool CSharedCom::SetCharValue(const char* name, std::int32_t value) {
  return SetValue(name, ComTypeOfName(name), kComKindChar, std::uint32_t(value));
}
bool CSharedCom::SetBool(const char* name, bool value) {
  return SetValue(name, ComTypeOfName(name), kComKindBool, value ? 1u : 0u);
}

bool CSharedCom::SetFloatArrayTyped(const char* name, const void* data, std::uint32_t count,
                                    std::int32_t typeId) {
  return SetTyped(name, ComTypeById(typeId), kComKindFloat, data, count * 4);
}
bool CSharedCom::SetIntArrayTyped(const char* name, const void* data, std::uint32_t count,
                                  std::int32_t typeId) {
  return SetTyped(name, ComTypeById(typeId), kComKindInt, data, count * 4);
}
bool CSharedCom::SetCharBytesTyped(const char* name, const void* data, std::uint32_t size,
                                   std::int32_t typeId) {
  return SetTyped(name, ComTypeById(typeId), kComKindChar, data, size);
}
bool CSharedCom::SetIntDataTyped(const char* name, const void* data, std::int32_t typeId) {
  return SetTyped(name, ComTypeById(typeId), kComKindInt, data, 0);
}
bool CSharedCom::SetCharDataTyped(const char* name, const void* data, std::int32_t typeId) {
  return SetTyped(name, ComTypeById(typeId), kComKindChar, data, 0);
}
bool CSharedCom::SetRefListTyped(const char* name, const std::uint32_t* refs, std::uint32_t count,
                                 std::int32_t typeId) {
  const ZComType* type = ComTypeById(typeId);
  VQ_ASSERT_MSG(type && (type->kindMask & kComKindInt), "reference list of a non-integer type");
  std::uint64_t size64 = 4 + 4ull * count;
  VQ_ASSERT_MSG(size64 <= 0xFFFFFFFFull, "reference list too long");
  std::uint32_t size = static_cast<std::uint32_t>(size64);
  // Staged in a temporary block: {total size, references}.
  std::uint32_t local[65];
  // The block needs count + 1 words, so up to 63 references are staged on the stack and longer
  // lists on the heap. Three references give {16, r0, r1, r2}.
  std::uint32_t* block =
      count < 64 ? local : static_cast<std::uint32_t*>(DebugNew(size64, __FILE__, __LINE__));
  block[0] = size;
  if (count) std::memcpy(block + 1, refs, 4ull * count);
  bool stored = SetRaw(name, 0, type, size, block);
  // Freed only after SetRaw has returned, because SetRaw reads from the block.
  if (block != local) SysFree(block);
  return stored;
}
bool CSharedCom::SetRefListTyped(const char* name, REFTAB& table, std::int32_t typeId) {
  std::uint32_t count = static_cast<std::uint32_t>(table.GetCount());
  std::uint32_t local[64];
  std::uint32_t* refs =
      count <= 64 ? local : static_cast<std::uint32_t*>(DebugNew(4ull * count, __FILE__, __LINE__));
  RefCursor cursor;
  table.BeginIteration(cursor);
  std::uint32_t n = 0;
  while (RefWord* element = table.NextElement(cursor)) {
    VQ_ASSERT_MSG(element[0] <= 0xFFFFFFFFu, "reference list entry wider than 32 bits");
    // The buffer was sized from GetCount, so the test keeps the iteration from writing past it.
    // The list is then stored with `n`, the number of references really collected.
    if (n < count) refs[n++] = static_cast<std::uint32_t>(element[0]);
  }
  bool stored = SetRefListTyped(name, refs, n, typeId);
  if (refs != local) SysFree(refs);
  return stored;
}

bool CSharedCom::AppendRefTyped(const char* name, std::uint32_t ref, std::int32_t typeId) {
  // The old references are copied out before the list is stored again, because the entry's view is
  // valid only until the store changes. An absent name leaves the vector empty and yields a new
  // 8-byte list.
  std::vector<std::uint32_t> refs;
  if (const ZComEntry entry = Find(name, 0)) {
    const std::uint32_t size = entry.DataSize();
    std::uint32_t sizeWord = 0;
    if (size >= 4) std::memcpy(&sizeWord, entry.Data(), 4);
    if (!entry.Type() || entry.Type()->typeId != typeId || size < 4 || size % 4 != 0 || sizeWord != size) {
      Log("Values: \"%s\" holds no list of references of type %d; nothing was appended", name, typeId);
      return false;
    }
    // The size word is not a reference: a 12-byte list holds two, and appending one makes it 16
    // bytes. A 4-byte list is valid and empty.
    refs.resize((size - 4) / 4);
    if (!refs.empty()) std::memcpy(refs.data(), entry.Data() + 4, size - 4);
  }
  refs.push_back(ref);
  return SetRefListTyped(name, refs.data(), std::uint32_t(refs.size()), typeId);
}

bool CSharedCom::SetFloatTyped(const char* name, float value, std::int32_t typeId) {
  return SetValue(name, ComTypeById(typeId), kComKindFloat, FloatBits(value));
}
bool CSharedCom::SetIntTyped(const char* name, std::int32_t value, std::int32_t typeId) {
  return SetValue(name, ComTypeById(typeId), kComKindInt, std::uint32_t(value));
}
bool CSharedCom::SetCharValueTyped(const char* name, std::int32_t value, std::int32_t typeId) {
  return SetValue(name, ComTypeById(typeId), kComKindChar, std::uint32_t(value));
}
bool CSharedCom::SetBoolTyped(const char* name, bool value, std::int32_t typeId) {
  return SetValue(name, ComTypeById(typeId), kComKindBool, value ? 1u : 0u);
}
bool CSharedCom::SetPointer(const char* name, const void* pointer) {
  const ZComType* type = ComTypeOfName(name);
  // The prefix must select `p` itself; a longer tag wins, so a name is judged by its whole prefix.
  VQ_ASSERT_MSG(type && type->typeId == 5, "pointer value under a non-pointer name");
  return SetRaw(name, 0, type, sizeof(pointer), &pointer);
}

// Copies the entry's data when it fits the destination; 0 (logged) when it does not.
static std::uint32_t CopyEntryData(const ZComEntry& e, const char* name, void* destination,
                                   std::uint32_t destinationSize) {
  std::uint32_t size = e.DataSize();
  // Copying is all or nothing, so on refusal the destination keeps its old contents. The returned
  // 0 looks the same as for an absent value; GetSize tells them apart.
  if (size > destinationSize) {
    Log("variable store: value \"%.64s\" (%u bytes) does not fit a %u-byte destination; not copied",
        name, size, destinationSize);
    return 0;
  }
  std::memcpy(destination, e.Data(), size);
  return size;
}

std::uint32_t CSharedCom::CopyValue(void* destination, std::uint32_t destinationSize,
                                    const char* name, std::uint32_t nameLength) {
  ZComEntry e = Find(name, EffectiveNameLength(name, nameLength));
  if (!e) return 0;
  return CopyEntryData(e, name, destination, destinationSize);
}

std::uint32_t CSharedCom::GetKind(const char* name, std::uint32_t kind, void* destination,
                                  std::uint32_t destinationSize) {
  ZComEntry e = Find(name, EffectiveNameLength(name, 0));
  if (!e) return 0;
  // The type must share at least one kind with the request. An absent value returns before this
  // check, so a wrong kind shows up only once the name exists.
  VQ_ASSERT_MSG((e.Type()->kindMask & kind) != 0, "value read as the wrong kind");
  return CopyEntryData(e, name, destination, destinationSize);
}

std::uint32_t CSharedCom::GetFloatKind(const char* name, void* d, std::uint32_t n) {
  return GetKind(name, kComKindFloat, d, n);
}
std::uint32_t CSharedCom::GetIntKind(const char* name, void* d, std::uint32_t n) {
  return GetKind(name, kComKindInt, d, n);
}
std::uint32_t CSharedCom::GetCharKind(const char* name, void* d, std::uint32_t n) {
  return GetKind(name, kComKindChar, d, n);
}
std::uint32_t CSharedCom::GetBoolKind(const char* name, void* d, std::uint32_t n) {
  return GetKind(name, kComKindBool, d, n);
}

void CSharedCom::GetBool(const char* name, bool* value) {
  ZComEntry e = Find(name, EffectiveNameLength(name, 0));
  if (!e) {
    *value = *value ? true : false;
    return;
  }
  VQ_ASSERT_MSG((e.Type()->kindMask & kComKindBool) != 0, "value read as the wrong kind");
  // Any nonzero byte makes the value true, so the test does not depend on the stored size, and
  // empty data reads as false.
  bool nonZero = false;
  for (std::uint32_t i = 0; i < e.DataSize(); ++i) nonZero |= e.Data()[i] != 0;
  *value = nonZero;
}

void* CSharedCom::GetPointer(const char* name) {
  ZComEntry e = Find(name, EffectiveNameLength(name, 0));
  if (!e) return nullptr;
  VQ_ASSERT_MSG(e.Type()->typeId == 5, "pointer read from a non-pointer value");
  void* p = nullptr;
  // The size test keeps the copy within `p`; data of another size gives null.
  if (e.DataSize() == sizeof(p)) std::memcpy(&p, e.Data(), sizeof(p));
  return p;
}

// The result points into the store and is good only until the store changes. No terminator is
// added here, so the text ends with one only if it was stored with it.
const char* CSharedCom::GetString(const char* name) {
  return reinterpret_cast<const char*>(GetValueData(name, kComKindChar));
}

std::uint8_t* CSharedCom::GetValueData(const char* name, std::uint32_t) {
  ZComEntry e = Find(name, EffectiveNameLength(name, 0));
  return e ? e.Data() : nullptr;
}

// Counts the data alone, without header or name. "abc" stored through SetCharData under a str name
// gives 4, terminator included.
std::uint32_t CSharedCom::GetSize(const char* name) {
  ZComEntry e = Find(name, EffectiveNameLength(name, 0));
  return e ? e.DataSize() : 0;
}

}  // namespace vq
