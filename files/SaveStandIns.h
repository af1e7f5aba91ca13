// Stand-ins of the save routine: the writers and services TDoc::WriteFile calls before they exist.
// Each is deleted by the work that builds the real thing; none claims work it did not do.
// Definitions: files/SaveStandIns.cpp.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

struct TDocWriteContext;

// The writers of RTF (also for the encrypted format), Word binary, Office Open XML and HTML: they
// write nothing and return false, so such a save fails and the old file stays.
bool WriteRtf(TDocWriteContext& ctx);
bool WriteWordBinary(TDocWriteContext& ctx);
bool WriteOoxml(TDocWriteContext& ctx);
bool WriteHtml(TDocWriteContext& ctx);
// The font and colour tables of the RTF writer: nothing is collected.
void CollectFontsAndColours(TDocWriteContext& ctx);
// The clip library's folder (with "/"): empty, there is no clip library yet.
WideString ClipLibraryFolder();
// Tells the clip library to read its folder again: nothing to tell yet.
void FlagClipLibraryRefresh();
