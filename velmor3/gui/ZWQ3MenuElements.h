// ZWQ3MenuElements: the game's menu registry, owned by the game data. It chooses the menu files
// of a scene: every scene reads the shared definitions, the front end and the in-game menus
// (so far the game has no scene without them), and its own factory offers the game's list data
// sources (ZWQ3MenuFactory). It also follows what the menu system shows and tells it in the
// log, one line a change, so that a run of the game can be checked:
//   Menu: the scene's menus hold N objects    the scene's files loaded
//   Menu: shows "NAME"          a window came on top
//   Menu: focus on "NAME"       the focus moved to the element of that name
//   Menu: "NAME" closed         the window of that name closed
//   Menu: back in the game      the last window closed
//   Options: the user settings give KEY VALUE, ...
//                               the options in force when the store was made
#pragma once

#include <memory>
#include <string>

#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "velmor3/gui/ZWQ3MenuFactory.h"

namespace vq {

class ZWQ3Options;

class ZWQ3MenuElements : public ZMenuElements {
 public:
  // The files below "Menu" that every scene reads, in the order they load (definitions first:
  // the later files use their colour sets and templates).
  static const char* const kSceneMenuFiles[];

  // Empties the registry and loads the scene's menu files; a file that does not load is logged
  // and the rest still load.
  void LoadMenuFilesForScene(const char* scene) override;
  void OnWindowClosed(const char* name) override;

  // Once a frame: says which window came on top and which element took the focus, or that the
  // menus were left.
  void NoteTopWindow();

  // The game's factory is asked before the engine's standard one.
  ZWQ3MenuElements();
  ~ZWQ3MenuElements() override;
  // The game's options store, made the first time the menus ask for it (as the first menu
  // files are read, when the settings and the sound engine are there): it then applies the
  // stored sound volumes once and says what every option holds.
  IOptionsInterface* GetOptions() override;

 private:
  ZWQ3MenuFactory m_Factory;
  std::string m_Shown;    // the top window last said, "" while none is open
  std::string m_Focused;  // the focused element last said, "" while none
  std::unique_ptr<ZWQ3Options> m_pOptions;
};

}  // namespace vq
