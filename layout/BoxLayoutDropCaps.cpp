// Drop caps in box layout: the enlarged capital stands in a box of its own inside the lines box,
// beside which the paragraph's following lines are shortened like lines beside a shape.
#include <algorithm>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"

namespace {

// The room left of the capital inside its box: the box reaches that far left of the text.
constexpr int32_t kDropCapLead = 280;
constexpr uint8_t kDropCapInMargin = 2;

}  // namespace

void TBox::AddExclusionBoxes(TMemory*& exclusions) const {
  for (int32_t i = 0; i < Count; ++i) {
    const TBox* child = Child(i);
    if (!(child->Flags & bfExclusion)) continue;
    if (!exclusions) {
      exclusions = AcquireMemory();
      exclusions->SetSize(0);
    }
    const TRect& r = child->Bounds;
    AppendRect(*exclusions, {r.left - Insets.left, r.top - Insets.top, r.right - Insets.left, r.bottom - Insets.top});
  }
}

bool TBox::PlaceDropCap(TLine& cap, bool force, TMemory*& exclusions) {
  TDoc& doc = *Doc;
  TPar& par = *cap.Par;
  TField* field = DropCapOfPar(par);
  const TDropCap record = field && field->DropCap ? *field->DropCap : TDropCap{};

  // Room for the capital below the box's last line.
  const int32_t inner = Bounds.Height() - Insets.top - Insets.bottom;
  if (LayoutMark + cap.Height > inner) {
    int32_t granted = 0;
    if (!Parent || !Parent->GrowChild(this, LayoutMark + cap.Height - inner, force, granted)) return false;
  }

  // x in the lines box's text coordinates: the capital starts at the paragraph's left indent, or
  // ends there when it stands in the margin.
  const int32_t textWidth = std::max(0, DocUnscaleX(Layout96::PixelsToTwips(cap.LastX()), &doc));
  const int32_t width = textWidth + kDropCapLead + record.Distance;
  const int32_t indent = par.Format.Get(TParFormat::LeftIndent) == kUndefined32 ? 0 : par.Format.Get(TParFormat::LeftIndent);
  int32_t x = -kDropCapLead + indent;
  if (record.Position == kDropCapInMargin) x -= -kDropCapLead + width;
  // It never starts left of its flow (in the page view its empty lead may hang over the edge).
  TBox* flow = FindFlowBox();
  const int32_t inFlow = OffsetToAncestorTwips(Insets.left + x, 0, flow).x;
  const int32_t overhang = inFlow + (doc.ViewKind == 0 ? kDropCapLead : 0);
  if (overhang < 0) x -= overhang;

  TBox* box = NewBox(this, bkBox);
  box->Flags = bfText | bfExclusion;
  box->Area = 0;
  box->Bounds = {Insets.left + x, Insets.top + LayoutMark, Insets.left + x + width, Insets.top + LayoutMark + cap.Height};
  box->Insets.left = kDropCapLead;
  EnsureList(box->Lines);
  Add(box);
  cap.Box = box;
  cap.BoxIndex = 0;
  cap.Top = 0;
  cap.LineNumber = 0;
  cap.Flags |= lfFieldShading;
  box->Lines->Add(&cap);
  box->LayoutMark = cap.Height;

  if (!exclusions) {
    exclusions = AcquireMemory();
    exclusions->SetSize(0);
  }
  AppendRect(*exclusions, {x, LayoutMark, x + width, LayoutMark + cap.Height});
  return true;
}
