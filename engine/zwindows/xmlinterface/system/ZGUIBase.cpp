#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

#include <cstring>

#include "engine/zwindows/xmlinterface/system/ZMenuArena.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

static_assert(ZGUIBase::kNameSize == kXMLFixedStringSize, "names are fixed strings");

namespace {

// In front of every object: the arena it was made in (null: the heap) and the bytes taken.
struct alignas(ZMenuArena::kAlignment) ObjectHeader {
  ZMenuArena* arena;
  std::size_t bytes;
};

}  // namespace

void* ZGUIBase::operator new(std::size_t size) {
  ZMenuArena* arena = ZMenuArena::Current();
  const std::size_t bytes = sizeof(ObjectHeader) + size;
  void* memory = arena ? arena->Allocate(bytes) : ::operator new(bytes);
  ::new (memory) ObjectHeader{arena, bytes};
  return static_cast<std::byte*>(memory) + sizeof(ObjectHeader);
}

void ZGUIBase::operator delete(void* object) noexcept {
  if (!object) return;
  auto* header = reinterpret_cast<ObjectHeader*>(static_cast<std::byte*>(object) - sizeof(ObjectHeader));
  if (header->arena) {
    header->arena->Free(header, header->bytes);
  } else {
    ::operator delete(header);
  }
}

ZGUIBase::ZGUIBase() { std::strcpy(m_Name, "Not_Initialized"); }

void ZGUIBase::ReadAttributes(const char** attributes, ZMenuElements* /*registry*/) {
  ReadXMLAttrFixedString(m_Name, attributes, "Name");
  // ReadXMLAttrXY without a prefix, in line: every object reads its position.
  ReadXMLAttrFloat(m_X, attributes, "X");
  ReadXMLAttrFloat(m_Y, attributes, "Y");
}

}  // namespace vq
