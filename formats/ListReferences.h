// The numbering of lists that share one definition: several list references of a file (the
// w:num entries over one abstract definition of Office Open XML, the list overrides over one list
// of the Word binary format) number their paragraphs as one list. A reference that sets start
// values of its own starts a new count at its first paragraph; every other paragraph of the
// definition continues the count in force, in document order.
#pragma once

#include <cstdint>
#include <unordered_map>

class TAutoList;
struct TDocReadContext;

struct TListReference {
  int64_t Definition = 0;  // the definition the reference names; equal values share a count
  bool Restarts = false;   // the reference sets start values of its own
};

using TListReferences = std::unordered_map<const TAutoList*, TListReference>;

// Gives each paragraph read (the body, then the stories) the list of the count it belongs to;
// refs gives the reference behind each list the reader made. Paragraphs of other lists stay.
void ChainListReferences(TDocReadContext& ctx, const TListReferences& refs);
