// The recording backend: wraps another enumerator or device and logs every call made through
// it, with its arguments and result, before or after passing it on unchanged. Objects the
// wrapped device makes are wrapped too, each with a label of its kind and a serial number
// ("tex3", "surf1", "vb2", "ib1", "decl1", "vs1", "ps1", "chain1"), so the log can say which
// buffer was locked where (`vb2.Lock(28, 112, 0x1800)`) and in which order objects went
// (`tex3.Destroyed()`, logged when the last reference is released).
//
// Arguments are logged as the caller gave them: numbers in decimal, flags and colours in hex
// (0x…), floats in shortest form, objects by label (null as "null"), records by their fields.
// The log may be read and cleared between calls; it is safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

struct RecordedCall {
  std::string object;  // label of the object called, empty for the device or enumerator
  std::string name;    // method name
  std::vector<std::string> args;
  Result result = kOk;

  // "object.Name(arg, arg)" (or "Name(arg, arg)" for the device).
  std::string Text() const;
};

class CallLog {
 public:
  void Add(RecordedCall call);
  std::vector<RecordedCall> Calls() const;
  // The calls' texts, optionally only those of one method name.
  std::vector<std::string> Texts(const std::string& name = {}) const;
  std::size_t Count(const std::string& name) const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<RecordedCall> m_calls;
};

// A device that logs into `log` and passes every call to `inner` (a reference is added).
Device* CreateRecordingDevice(Device* inner, std::shared_ptr<CallLog> log);
// An enumerator that logs its calls and makes recording devices over `inner`'s devices.
Direct3D* CreateRecordingDirect3D(Direct3D* inner, std::shared_ptr<CallLog> log);

}  // namespace vq::d3d9
