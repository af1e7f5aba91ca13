#include "files/SaveStandIns.h"

#include <map>

#include "document/Document.h"
#include "files/DocSave.h"

bool WriteWordBinary(TDocWriteContext&) { return false; }
bool WriteOoxml(TDocWriteContext&) { return false; }
bool WriteHtml(TDocWriteContext&) { return false; }
WideString ClipLibraryFolder() { return WideString(); }
void FlagClipLibraryRefresh() {}

uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}

namespace {
// Writing targets by document serial.
std::map<int32_t, TWritingTarget>& WritingTargets() {
  static std::map<int32_t, TWritingTarget> targets;
  return targets;
}
}  // namespace

bool GetWritingTarget(const TDoc& doc, TWritingTarget& out) {
  auto it = WritingTargets().find(doc.Serial);
  if (it == WritingTargets().end()) return false;
  out = it->second;
  return true;
}

void SetWritingTarget(const TDoc& doc, const TWritingTarget* target) {
  if (target)
    WritingTargets()[doc.Serial] = *target;
  else
    WritingTargets().erase(doc.Serial);
}
