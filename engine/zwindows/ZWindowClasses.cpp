/*
 * Gathers the window system's classes, from the object bases through controls, windows, fonts and
 * text, into one function that names each class's registry entry. The entries returned are
 * dropped, so a call matters for the reference it makes to the class's own file, not for a result.
 * No line uses another's outcome.
 */
#include "engine/zwindows/ZWindowClasses.h"

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/controls/ZEditControl.h"
#include "engine/zwindows/controls/ZScrollArea.h"
#include "engine/zwindows/controls/ZScrollbar.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/font/ZKerningFont.h"
#include "engine/zwindows/font/ZTTFONT.h"
#include "engine/zwindows/handler/ZWinGfxHandler.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZPANEL.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZExtCharObj.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/text/ZSIMPLEHTML.h"

namespace vq {

// Each window class registers itself from its own file; referring to the classes' entries from
// here, and to this function from the program, keeps those files' registrations linked in.
void LinkWindowClasses() {
  ZWINOBJ::StaticClassEntry();
  ZWINGROUP::StaticClassEntry();
  ZWINOBJSPRITEHOLDER::StaticClassEntry();
  ZCONTROL::StaticClassEntry();
  ZBUTTON::StaticClassEntry();
  ZSlider::StaticClassEntry();
  ZScrollArea::StaticClassEntry();
  ZScrollbar::StaticClassEntry();
  ZEditControl::StaticClassEntry();
  ZWINPIC::StaticClassEntry();
  ZFRAME::StaticClassEntry();
  ZCUSTOMFRAME::StaticClassEntry();
  ZPANEL::StaticClassEntry();
  ZWINDOW::StaticClassEntry();
  ZWinGfxHandler::StaticClassEntry();
  ZWINDOWS::StaticClassEntry();
  ZFONT::StaticClassEntry();
  ZTTFONT::StaticClassEntry();
  ZKerningFont::StaticClassEntry();
  // ZCONTROL finds its text class by number in the class registry and includes no text header, so
  // the reference to the text layer has to come from elsewhere, such as here.
  ZCHAROBJ::StaticClassEntry();
  ZExtCharObj::StaticClassEntry();
  ZLINEOBJ::StaticClassEntry();
  // A class added to the window system needs its own include and line here; otherwise a linker
  // that takes only referenced files from a static library can leave its registration out.
  ZSIMPLEHTML::StaticClassEntry();
}

}  // namespace vq
