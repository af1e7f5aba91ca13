// The effective formats of every style of a list at once, for writers that describe each style
// in full: a style's chain is its base's with its own attributes on top, so the whole list costs
// in proportion to its styles however long their based-on chains are.
#pragma once

#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"

class TStyleList;

// For each style, what TStyle::GetFormats gives with the same flags.
void GetAllStyleFormats(const TStyleList& styles, std::vector<TCharFormat>& cfs, std::vector<TParFormat>& pfs,
                        int flags);
