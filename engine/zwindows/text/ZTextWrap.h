// Word wrap: breaks UTF-8 text into lines no wider than a width, for text objects and the game
// interface.
//
// Each line takes code points while their advances fit the budget (trunc(width x the window
// manager's width scale)); a line feed or carriage return ends a line early. A line that
// overflows breaks at the last tab or space within the 25 code points that end at the
// overflowing one (the break character becomes the line feed), else it is cut where it
// overflowed (a hard break: a line feed is inserted and the text goes on from the cut). A
// line feed right after a space, tab or carriage return that became the break is taken with
// it. Lines are separated by "\n" in the output.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZTextFontSource;

// Code points looked back over for a word break.
constexpr int kWrapLookBack = 25;

// Wraps text to width pixels. A width of 0 or a null text succeeds and leaves out and lines
// as they are. Otherwise out receives the wrapped text and lines the number of lines; when
// not even one code point fits a line the wrap fails: false, with out cleared.
bool WrapText(std::string& out, const char* text, std::int32_t& lines, const ZTextFontSource& font,
              std::int32_t width, float widthScale);

}  // namespace vq
