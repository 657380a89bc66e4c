// Typed named-value stores. A value's type comes from the longest type tag that prefixes its
// name, case-sensitively ('fv3Pos' is fv3, "fcmpersecond" is f, 'fileName' is file), or from
// an explicit type id; every getter checks that the type accepts the kind it reads (bool,
// character, integer, float). Names compare case-blind over exactly their stored length; a
// length of 0 means the text length + 1 (terminator included).
//
// CSharedCom holds the typed interface; CCom (a 16 KB store inside the object) and
// CGlobalCom (the global variable store over one fixed buffer) implement the raw storage.
//
// Every getter that copies takes the destination's size: a value that does not fit is not
// copied (the getter returns 0 and logs it), so nothing is ever written past a destination.
// A store without room refuses the new value, keeps the older value of the name and logs it.
#pragma once

#include <cstdint>

namespace vq {

enum ZComKind : std::uint32_t {
  kComKindBool = 1,
  kComKindChar = 2,
  kComKindInt = 4,
  kComKindFloat = 8,
  kComKindPointer = 32,  // only in the mask of `p`
};

// One value type: {tag, tag length, type id, size (0 = variable), kinds accepted}.
struct ZComType {
  const char* tag;
  std::uint32_t tagLength;
  std::int32_t typeId;
  std::uint32_t size;
  std::uint32_t kindMask;
};

// The 18 value types in table order. `p` stores the pointer value itself and is pointer-sized.
const ZComType* ComTypeTable(std::uint32_t* count = nullptr);
const ZComType* ComTypeById(std::int32_t typeId);   // null when no record has the id
const ZComType* ComTypeOfName(const char* name);    // longest tag prefix, or null
std::uint32_t ComTypeIndex(const ZComType* type);

// A stored value: {name length, type, data size, name, data}. The view is a position inside
// the store; it stays valid until the store changes.
class ZComEntry {
 public:
  static constexpr std::uint32_t kHeaderSize = 12;  // name length, type index, data size

  ZComEntry() = default;
  explicit ZComEntry(std::uint8_t* view) : m_view(view) {}
  explicit operator bool() const { return m_view != nullptr; }
  std::uint8_t* View() const { return m_view; }

  std::uint32_t NameLength() const { return Word(0); }
  const ZComType* Type() const;
  std::uint32_t DataSize() const { return Word(8); }
  const char* Name() const { return reinterpret_cast<const char*>(m_view + kHeaderSize); }
  std::uint8_t* Data() const { return m_view + kHeaderSize + NameLength(); }
  std::uint32_t ViewSize() const { return kHeaderSize + NameLength() + DataSize(); }

  // Writes a view at `at`; name and data may be anywhere outside [at, at + view size).
  static void Write(std::uint8_t* at, const char* name, std::uint32_t nameLength,
                    const ZComType* type, std::uint32_t dataSize, const void* data);
  // Case-blind over exactly nameLength bytes, lengths equal.
  bool Matches(const char* name, std::uint32_t nameLength) const;

 private:
  std::uint32_t Word(std::uint32_t offset) const;
  std::uint8_t* m_view = nullptr;
};

class CSharedCom;
class REFTAB;

// A deferred integer lookup {store, name}.
struct ZComValueRef {
  CSharedCom* store;
  const char* name;
  std::int32_t Get() const;
};

class CSharedCom {
 public:
  virtual ~CSharedCom() = default;

  // --- raw storage, given by each store ---
  virtual void Clear() = 0;
  // True when a value with the name was found and removed.
  virtual bool Remove(const char* name, std::uint32_t nameLength) = 0;
  virtual bool Contains(const char* name, std::uint32_t nameLength) = 0;
  // Stores a value (replacing an older one of the name). False when the store has no room:
  // the older value then stays, and the refusal is logged.
  virtual bool SetRaw(const char* name, std::uint32_t nameLength, const ZComType* type,
                      std::uint32_t dataSize, const void* data) = 0;
  virtual ZComEntry Find(const char* name, std::uint32_t nameLength) = 0;

  // --- setters; each returns whether the value was stored ---
  // The data setters read the type's size from `data` (a `p` value stores `data` itself); the
  // value setters read only their 32-bit value and fill the type's size with it.
  bool SetBlock(const char* name, std::uint32_t nameLength, const void* data, std::uint32_t size);
  // By name (type from the name's prefix).
  bool SetFloatData(const char* name, const void* data);
  bool SetIntData(const char* name, const void* data);
  bool SetCharData(const char* name, const void* data);
  bool SetCharArray(const char* name, const void* data, std::uint32_t count);
  bool SetIntArray(const char* name, const void* data, std::uint32_t count);
  bool SetCharBytes(const char* name, const void* data, std::uint32_t size);
  bool SetFloat(const char* name, float value);
  bool SetInt(const char* name, std::int32_t value);
  bool SetCharValue(const char* name, std::int32_t value);
  bool SetBool(const char* name, bool value);
  // Typed (explicit type id).
  bool SetFloatArrayTyped(const char* name, const void* data, std::uint32_t count, std::int32_t typeId);
  bool SetIntArrayTyped(const char* name, const void* data, std::uint32_t count, std::int32_t typeId);
  bool SetCharBytesTyped(const char* name, const void* data, std::uint32_t size, std::int32_t typeId);
  bool SetIntDataTyped(const char* name, const void* data, std::int32_t typeId);
  bool SetCharDataTyped(const char* name, const void* data, std::int32_t typeId);
  // Stores {4 + 4 × count, the references in order}.
  bool SetRefListTyped(const char* name, const std::uint32_t* refs, std::uint32_t count,
                       std::int32_t typeId);
  // The same for every reference of a table in iteration order; references are 32-bit ids
  // (geom and event references), so a wider value is a programming error.
  bool SetRefListTyped(const char* name, REFTAB& table, std::int32_t typeId);
  // Appends one reference to the reference list `name` of type `typeId`, or makes the list
  // with it when the name is absent. False, with the value unchanged, when the name holds a
  // value of another type or a list whose size word does not match its size (logged), or when
  // the store has no room.
  bool AppendRefTyped(const char* name, std::uint32_t ref, std::int32_t typeId);
  bool SetFloatTyped(const char* name, float value, std::int32_t typeId);
  bool SetIntTyped(const char* name, std::int32_t value, std::int32_t typeId);
  bool SetCharValueTyped(const char* name, std::int32_t value, std::int32_t typeId);
  bool SetBoolTyped(const char* name, bool value, std::int32_t typeId);
  // `p` values: the pointer itself is stored.
  bool SetPointer(const char* name, const void* pointer);

  // --- getters ---
  // Copies the data (no kind check); returns its size, 0 when absent or when it does not fit.
  std::uint32_t CopyValue(void* destination, std::uint32_t destinationSize, const char* name,
                          std::uint32_t nameLength);
  // Pointer to the stored bytes of a character-kind value, or null.
  const char* GetString(const char* name);
  // Kind-checked copies; return the size copied, 0 when absent or too large for the destination.
  std::uint32_t GetFloatKind(const char* name, void* destination, std::uint32_t destinationSize);
  std::uint32_t GetIntKind(const char* name, void* destination, std::uint32_t destinationSize);
  std::uint32_t GetCharKind(const char* name, void* destination, std::uint32_t destinationSize);
  std::uint32_t GetBoolKind(const char* name, void* destination, std::uint32_t destinationSize);
  template <class T> std::uint32_t GetFloatKind(const char* name, T* d) { return GetFloatKind(name, d, sizeof(T)); }
  template <class T> std::uint32_t GetIntKind(const char* name, T* d) { return GetIntKind(name, d, sizeof(T)); }
  template <class T> std::uint32_t GetCharKind(const char* name, T* d) { return GetCharKind(name, d, sizeof(T)); }
  template <class T> std::uint32_t GetBoolKind(const char* name, T* d) { return GetBoolKind(name, d, sizeof(T)); }
  // Found: *value = stored value != 0. Absent: *value is normalised to 0 or 1.
  void GetBool(const char* name, bool* value);
  // The stored pointer of a `p` value, or null.
  void* GetPointer(const char* name);
  ZComValueRef MakeValueRef(const char* name) { return ZComValueRef{this, name}; }
  // Pointer to the stored bytes, or null (the kind is not checked).
  std::uint8_t* GetValueData(const char* name, std::uint32_t kind = 0);
  std::uint32_t GetSize(const char* name);

  // Name length of an explicit length, or text length + 1 for 0.
  static std::uint32_t EffectiveNameLength(const char* name, std::uint32_t nameLength);

 protected:
  // Whether [p, p + size) meets [begin, begin + bytes): a store stages such a source before
  // writing, so a value may be set from another value of the same store.
  static bool Overlaps(const void* p, std::uint32_t size, const void* begin, std::uint64_t bytes);

 private:
  bool SetTyped(const char* name, const ZComType* type, std::uint32_t kind, const void* data,
                std::uint32_t size);
  bool SetValue(const char* name, const ZComType* type, std::uint32_t kind, std::uint32_t bits);
  std::uint32_t GetKind(const char* name, std::uint32_t kind, void* destination,
                        std::uint32_t destinationSize);
};

}  // namespace vq
