// IOptionsInterface: the options store the option elements read and write by key. The
// registry hands it out (ZMenuElements::GetOptions). Values are whole numbers; a player
// index chooses the per-player values (inversion).
#pragma once

#include <cstdint>

namespace vq {

class IOptionsInterface {
 public:
  virtual ~IOptionsInterface() = default;

  virtual std::int32_t GetValue(const char* key, int player) = 0;
  virtual void SetValue(const char* key, std::int32_t value, int player) = 0;
  // The text of the key's value, at most `size` bytes with the terminator.
  virtual void GetValueText(const char* key, char* text, int size) = 0;
  // The revert bracket: called with 0 before an element restores a key's saved value and
  // with 1 after it.
  virtual void RevertBracket(int state) = 0;
  virtual bool IsEnabled(const char* key, int player) = 0;
  virtual void GetRange(const char* key, std::int32_t& lower, std::int32_t& upper) = 0;
  // Whether the store holds the key. Option elements ask it when they read their key from a
  // menu file, so that a key no store knows is refused there; a store that knows every key
  // it is asked for may leave it as it is.
  virtual bool HasKey(const char* /*key*/) { return true; }

  // values[i] = the value of option i, i = 0 .. GetOptionCount() - 1. False (nothing
  // written) when `count` cannot hold them all.
  virtual bool GetAll(std::int32_t* values, int count, int player) = 0;
  // Sets every option from values; no one-off effect (a test rumble) runs. False (nothing
  // set) when `count` is below GetOptionCount().
  virtual bool SetAll(const std::int32_t* values, int count, int player) = 0;
  virtual int GetOptionCount() = 0;
  // With auto-apply off, changes take no one-off effect (a test rumble).
  virtual void SetAutoApply(bool flag) = 0;
  // Applies the stored sound options at start-up.
  virtual void ReadMainIni() = 0;
};

}  // namespace vq
