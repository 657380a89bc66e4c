// A small XML reader: walks a writable text buffer and cuts it in place into element names
// and attribute name/value pairs, calling the reading class at the start and end of every
// element. It knows elements, attributes and comments only: text content and declarations
// are syntax errors, entities pass through unchanged.
//
// Names and values point into the caller's buffer (NUL bytes are written after them); they
// stay valid while the buffer lives and until the next token. Attributes are handed over as
// a null-terminated list name, value, name, value, ... of at most 50 pairs; beside the list,
// the head of each attribute name (NameHead) is kept for readers that look names up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class SimpleXML {
 public:
  enum Token { kStart = 0, kEnd = 1, kEmpty = 2, kComment = 3, kError = 4, kEndOfText = 5 };
  static constexpr int kAttributeSlots = 101;

  SimpleXML();
  virtual ~SimpleXML() = default;
  SimpleXML(const SimpleXML&) = delete;
  SimpleXML& operator=(const SimpleXML&) = delete;

  virtual void OnStartElement(const char* name, const char** attributes) = 0;
  virtual void OnEndElement(const char* name) = 0;

  // True when the end of the text is reached without a syntax error. Callbacks made before
  // an error stand.
  bool Parse(char* text, std::size_t length);
  // The value of the first attribute named exactly `name`, or null.
  static const char* FindAttribute(const char** attributes, const char* name);

  // A name's first eight bytes as one number, byte i in bits 8i..8i+7, the bytes past its
  // terminator zero: names of up to seven bytes are told apart by it alone, longer ones are
  // equal when it and the bytes from the ninth on are. Written out byte by byte, not as a
  // loop: the compiler then works out the head of a literal name where the name is written.
  static constexpr std::uint64_t NameHead(const char* name) {
    if (!name || !name[0]) return 0;
    std::uint64_t head = Byte(name, 0);
    if (!name[1]) return head;
    head |= Byte(name, 1);
    if (!name[2]) return head;
    head |= Byte(name, 2);
    if (!name[3]) return head;
    head |= Byte(name, 3);
    if (!name[4]) return head;
    head |= Byte(name, 4);
    if (!name[5]) return head;
    head |= Byte(name, 5);
    if (!name[6]) return head;
    head |= Byte(name, 6);
    if (!name[7]) return head;
    return head | Byte(name, 7);
  }
  // The NameHead of every name in `attributes` when that is the list being handed over (entry
  // i for pair i, worked out while the tag was cut), else null. Valid as long as the list.
  const std::uint64_t* NameHeadsOf(const char** attributes) const {
    return attributes == m_attributes ? m_nameHeads : nullptr;
  }

 protected:
  int NextToken();

 private:
  // Byte i of a name, in its place in a NameHead.
  static constexpr std::uint64_t Byte(const char* name, int i) {
    return std::uint64_t(static_cast<unsigned char>(name[i])) << (8 * i);
  }

  char* m_start = nullptr;
  char* m_end = nullptr;
  char* m_cursor = nullptr;  // null: no text left
  char* m_element = nullptr;
  int m_used = 0;            // attribute slots used
  const char** m_attributes;
  const char* m_attributeSlots[kAttributeSlots];
  std::uint64_t m_nameHeads[kAttributeSlots / 2];
};

}  // namespace vq
