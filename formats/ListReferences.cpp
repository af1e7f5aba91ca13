/*
 * Makes the lists of one definition count as one by pointing their paragraphs at the list whose
 * count is in force, in one pass over the body and then the stories.
 */
#include "formats/ListReferences.h"

#include <unordered_set>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "files/ReadContext.h"

void ChainListReferences(TDocReadContext& ctx, const TListReferences& refs) {
  if (refs.empty() || !ctx.Doc) return;
  std::unordered_map<int64_t, TAutoList*> current;
  std::unordered_set<const TAutoList*> started;
  auto visit = [&](TPar& par) {
    TAutoList* list = ListOfFormat(par.Format);
    if (!list) return;
    const auto ref = refs.find(list);
    if (ref == refs.end()) return;
    // A reference into the map, so the list chosen below stays in force for the definition's later
    // paragraphs; a new definition starts as null.
    TAutoList*& count = current[ref->second.Definition];
    if (!count || (ref->second.Restarts && started.insert(list).second)) count = list;
    if (count != list) par.Format.Set(TParFormat::List, static_cast<int32_t>(count->Handle));
  };
  TDoc& doc = *ctx.Doc;
  for (int32_t p = 0; p < doc.Paragraphs->Count; p++) visit(*doc.Paragraphs->Get(p));
  for (TList* story : ctx.StoryPars)
    if (story)
      for (int32_t p = 0; p < story->Count; p++) visit(*story->Get<TPar>(p));
}
