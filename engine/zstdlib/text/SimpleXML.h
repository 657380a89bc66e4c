// A small XML reader: walks a writable text buffer and cuts it in place into element names
// and attribute name/value pairs, calling the reading class at the start and end of every
// element. It knows elements, attributes and comments only: text content and declarations
// are syntax errors, entities pass through unchanged.
//
// Names and values point into the caller's buffer (NUL bytes are written after them); they
// stay valid while the buffer lives and until the next token. Attributes are handed over as
// a null-terminated list name, value, name, value, ... of at most 50 pairs.
#pragma once

#include <cstddef>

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

 protected:
  int NextToken();

 private:
  char* m_start = nullptr;
  char* m_end = nullptr;
  char* m_cursor = nullptr;  // null: no text left
  char* m_element = nullptr;
  int m_used = 0;            // attribute slots used
  const char** m_attributes;
  const char* m_attributeSlots[kAttributeSlots];
};

}  // namespace vq
