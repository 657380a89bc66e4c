// ZDllBase: the base of the engine's module objects, a module name and a module handle with
// procedure lookup. Modules are built into the program (see the system file services'
// table of built-in modules); a handle names one of them. The hooks are for derived module
// classes to override.
#pragma once

namespace vq {

// What a built-in module exports: named procedures.
struct ZModuleExport {
  const char* name;
  void* address;
};

struct ZBuiltinModule {
  const char* fileName;          // e.g. "Engine.dll", compared without regard to case
  const ZModuleExport* exports;  // terminated by a null name
};

class ZDllBase {
 public:
  ZDllBase() = default;
  virtual ~ZDllBase();
  ZDllBase(const ZDllBase&) = delete;
  ZDllBase& operator=(const ZDllBase&) = delete;

  virtual bool IsValid() const { return true; }
  virtual void Hook2() {}
  virtual void Hook3() {}
  virtual void Hook4() {}
  virtual void Hook5() {}
  virtual void Hook6() {}
  virtual void Hook7() {}
  virtual void Hook8() {}
  virtual void Hook9() {}
  virtual void Hook10() {}
  virtual void Hook11() {}
  // Replaces the stored name by a copy and stores the handle.
  virtual void SetModule(const ZBuiltinModule* handle, const char* name);
  // The address of an exported name, or null when no module is set or it has no such name.
  virtual void* GetProc(const char* name) const;
  virtual void Hook14() {}

  const char* GetName() const { return m_name; }
  const ZBuiltinModule* GetHandle() const { return m_module; }

 private:
  char* m_name = nullptr;
  const ZBuiltinModule* m_module = nullptr;
};

}  // namespace vq
