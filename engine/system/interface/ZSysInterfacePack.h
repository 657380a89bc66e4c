// The middle layer of the system interface: owns the scene database, sets the platform-
// neutral defaults the host layer relies on (640 x 480, full screen, no start position,
// texture extension "_pc") and reads the packing keys of the ini file (the options with
// which project data would be packed for a target platform).
#pragma once

#include "engine/system/interface/ZSysInterface.h"

namespace vq {

class ZSysInterfacePack : public ZSysInterface {
 public:
  explicit ZSysInterfacePack(void* instance);
  // Deletes the scene database.
  ~ZSysInterfacePack() override;

  // The base layer, then the packing keys.
  void ReadIniVariables() override;
  // Deletes the current scene database (when there is one), then stores `db`.
  void SetEngineDataBase(IEngineDataBase* db) override;

  const char* GetPackFolder() const { return m_PackFolder.c_str(); }
  const char* GetPackFile() const { return m_PackFile.c_str(); }
  const char* GetTextureExtension() const { return m_TextureExtension.c_str(); }

 protected:
  MYSTR m_PackFolder;  // normalised, trailing '\'
  MYSTR m_PackFile;
  MYSTR m_PackName2;
  MYSTR m_PackName3;
  MYSTR m_TextureExtension = "_pc";
  std::int32_t m_aPackCounters[4] = {};
  MYSTR m_PackName4;
};

}  // namespace vq
