// ZGUIBase: every object of the XML menu system (windows, GUI elements, colour sets, button
// graphics and their parts, element groups) is one: a name and a position read from its menu
// file element. The reader hands each object its attributes when the element starts and its
// child objects, by tag name, when each child element ends.
#pragma once

#include <cstddef>
#include <new>

namespace vq {

class IGUIElement;
class ZGUIGroup;
class ZMenuElements;

class ZGUIBase {
 public:
  static constexpr int kNameSize = 64;
  // Position value of an object whose file gives none.
  static constexpr float kUnsetPosition = -5000.0f;

  ZGUIBase();
  virtual ~ZGUIBase() = default;
  // Made in the arena of a live ZMenuArena::Scope, else on the heap; deleted from either.
  static void* operator new(std::size_t size);
  static void operator delete(void* object) noexcept;
  // The arena keeps the alignment of scalars only: a type aligned further cannot be made here.
  static void* operator new(std::size_t size, std::align_val_t alignment) = delete;
  ZGUIBase(const ZGUIBase&) = delete;
  ZGUIBase& operator=(const ZGUIBase&) = delete;

  // "Name" (at most 63 characters; a longer one is cut and logged), "X" and "Y". The list is
  // the tokenizer's null-terminated name, value, name, value, ... list.
  virtual void ReadAttributes(const char** attributes, ZMenuElements* registry);
  virtual void ReadChild(const char* /*tag*/, ZGUIBase* /*child*/) {}

  // The object as a GUI element or as an element group, or null when it is not one: what a
  // parent asks of each child it is handed, so asked without a run-time type search.
  virtual IGUIElement* AsElement() { return nullptr; }
  virtual ZGUIGroup* AsGroup() { return nullptr; }

  const char* GetName() const { return m_Name; }

  char m_Name[kNameSize];
  float m_X = kUnsetPosition;
  float m_Y = kUnsetPosition;
};

}  // namespace vq
