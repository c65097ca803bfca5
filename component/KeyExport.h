// Exporting a key set into bytes of the component's own.
#pragma once

#include <string>

#include "component/TarnwickCore.h"

namespace Tarnwick {

struct ExportRequest {
  bool privateKeys = false;
  bool giveArmorOption = false;  // whether an armor option is given at all
  bool armor = false;
  bool banner = false;
  // Whether a failure to build the option list raises; otherwise the export
  // itself reports it.
  bool checkBuild = false;
};

// Exports every key of the set, in the generation's way (PGPExportKeySet, or
// PGPExport with the set as an option). Throws Exception with the SDK's text
// when the export fails.
std::string ExportKeySet(ContextRef context, KeySetRef keySet, const ExportRequest& request);

}  // namespace Tarnwick
