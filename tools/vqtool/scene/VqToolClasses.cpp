// vqtool classes: every class the program registers, one a line. First the geom classes,
// "geom NAME 0xCONSTANT BASENAME" ("-" for the root class, which has no base), then the
// routine classes, "routine FULLNAME SHORTNAME 0xFLAGS FIRSTNUMBER" (the initial request flags
// and the record's class number), each group sorted by name. A routine class is listed once,
// under its full name, though the registry holds it under its short name too.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/attach/CTelePortList.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/eventsbase/scripts/ZScriptC.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tools/vqtool/VqTool.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace {

struct ClassLine {
  std::string name;
  std::string text;
};

void PrintSorted(std::vector<ClassLine>& lines) {
  std::sort(lines.begin(), lines.end(), [](const ClassLine& a, const ClassLine& b) { return a.name < b.name; });
  for (const ClassLine& line : lines) std::printf("%s\n", line.text.c_str());
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

int ClassesMain(int argc, char**) {
  if (argc != 0) {
    std::fprintf(stderr, "usage: vqtool classes\n");
    return 2;
  }
  // Every layer's registrations, as the game links them.
  vq::InstallEngineDataClasses();
  vq::LinkScriptC();
  vq::LinkStandardEvents();
  vq::LinkCharacterRegistrations();
  vq::LinkGameCharacters();
  vq::LinkCheckVisible();
  vq::LinkAttachGeomToBone();
  vq::LinkTeleportList();
  vq::LinkCutSequences();
  vq::LinkSoundGeomEvents();

  std::vector<ClassLine> geoms;
  vq::ForEachGeomClass(vq::GetGeomClassRegistry(), [&](const vq::ZGeomClassEntry* e) {
    const char* base = e->info.baseName ? e->info.baseName : "-";
    geoms.push_back({e->Name(), std::string("geom ") + e->Name() + " " + Hex(std::uint32_t(e->classConstant)) + " " +
                                    base});
  });
  std::vector<ClassLine> routines;
  vq::ForEachRoutClass(vq::GetRoutClassRegistry(), [&](const vq::ZRoutClassEntry* e) {
    const vq::ZROUTCLASSINFO& info = e->info;
    if (!e->lookupName || !info.header.className || std::strcmp(e->lookupName, info.header.className) != 0) return;
    routines.push_back({info.header.className, std::string("routine ") + info.header.className + " " +
                                                   (info.shortName ? info.shortName : "-") + " " +
                                                   Hex(info.initialFlags) + " " + std::to_string(info.classNumber)});
  });
  PrintSorted(geoms);
  PrintSorted(routines);
  return 0;
}

vq::tool::Command s_classes("classes", "", &ClassesMain);

}  // namespace
