// Stand-ins of the save routine: the writers and services TDoc::WriteFile calls before they exist.
// Each is deleted by the work that builds the real thing; none claims work it did not do.
// Definitions: files/SaveStandIns.cpp.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

struct TDocWriteContext;

// The Office Open XML writer (formats/DocxWriter.cpp): true when the package was written.
bool WriteOoxml(TDocWriteContext& ctx);

// ===== Inputs of the RTF writer whose subsystems do not exist yet (tests set them) =====
// The kind of the table selection a clipboard copy takes (written as \tblseltype): 0 while no
// clipboard copy of a table selection runs. The clipboard's copy sets it for the copy's length.
uint8_t& ClipboardTableSelectionKind();
