// The document's shape list, the z-order of floating shapes, the shape sub-operations and the
// shape operations (format picture, colour reduction).
#include <algorithm>

#include "document/InlineCodes.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/ColorReduce.h"
#include "foundation/PngImage.h"
#include "foundation/ServicesStandIn.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

bool InHeaderFooterGroup(const TShape* s) { return s->Layer == 3; }

// The shapes of the group that take part in the z-order, sorted by number.
std::vector<TShape*> ZOrderGroup(TDoc& doc, bool headerFooter, const TShape* except) {
  std::vector<TShape*> out;
  for (int32_t i = 0; i < doc.Graphics->Count; ++i) {
    TShape* s = doc.Graphics->Get<TShape>(i);
    if (s != except && !s->IsDeleted() && s->InZOrder() && InHeaderFooterGroup(s) == headerFooter) out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](TShape* a, TShape* b) { return a->Props.ZOrder < b->Props.ZOrder; });
  return out;
}

// The anchor field's codes put in or taken out without touching the shape's deleted bit (the
// shape stays in the document as an inline picture, or moves its anchor). A moved anchor is in
// the field list before and after the move whether done or undone, so neither sub-operation
// owns it: the document frees it.
void RecordAnchor(TDoc& doc, TField* field, bool insert, const TTextPos& at, bool moving = false) {
  RecordFieldCodes(doc, field, 3, insert, at, at, 0, insert ? 1 : 0, moving ? 1 : 0);
}

// The text position of an inline shape's code; false when it is not in the text.
bool FindShapeCode(TDoc& doc, TShape* shape, TTextPos& out) {
  auto at = [&](int32_t par) {
    if (par < 0 || par >= doc.ParCount()) return false;
    TPar& p = *doc.Par(par);
    for (int32_t o = 0; o < p.Length; ++o)
      if (doc.GetInlineObjectAt(par, o) == shape) {
        out = TTextPos{par, o};
        return true;
      }
    return false;
  };
  if (shape->Par && at(shape->Par->GetIndex())) return true;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (at(p)) return true;
  return false;
}

// A shape changed its size or picture: a floating one lays out again from its anchor; one in
// the text takes room on its line, which is broken anew, and the pages from there follow.
void InvalidateShapePlace(TDoc& doc, TShape& shape) {
  int32_t par, offset;
  if (shape.IsFloating()) {
    if (shape.AnchorPos(par, offset)) doc.InvalidateFrom(par);
    return;
  }
  TTextPos code;
  if (!FindShapeCode(doc, &shape, code)) return;
  doc.Par(code.Par)->ClearLines(0, 0);
  doc.InvalidateFrom(code.Par);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The shape list

void TDoc::AddShape(TShape* shape) {
  if (!shape) return;
  shape->Doc = this;
  if (shape->Picture && !shape->Picture->Unloaded) {
    shape->Picture->UpdateMemorySize();
    shape->Picture->UnloadIfMemoryHigh();
  }
  Graphics->Remove(shape);
  Graphics->Add(shape);
  SetFlag(dsFloatingShapesKnown, false);
}

TShape* TDoc::CopyShape(const TShape* source) {
  if (!source) return nullptr;
  auto* shape = new TShape(this);
  shape->Props = source->Props;
  shape->Layer = source->Layer;
  std::copy(std::begin(source->LayoutWords), std::end(source->LayoutWords), shape->LayoutWords);
  if (const TDocGraphic* from = source->Picture.get()) {
    TDocGraphic& to = *shape->Picture;
    // The source gives up its loaded forms; the copy reads its own file when drawn.
    const_cast<TDocGraphic*>(from)->SetUnloaded(true);
    if (from->HasData()) {
      std::string data = from->ReadData();
      to.AssignBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    to.MemorySize = from->MemorySize;
    std::copy(std::begin(from->CopiedWords), std::end(from->CopiedWords), to.CopiedWords);
    to.Kind = from->Kind;
  }
  Graphics->Add(shape);
  SetFlag(dsFloatingShapesKnown, false);
  return shape;
}

void TDoc::RemoveShape(TShape* shape) {
  if (!shape) return;
  Graphics->Remove(shape);
  SelectedObjects->Remove(shape);
  SelectionLists[0]->Remove(shape);
  if (ActiveShape == shape) ActiveShape = nullptr;
  delete shape;
  SetFlag(dsFloatingShapesKnown, false);
}

TShape* TDoc::FindLeastUsedPicture(TShape* skip) {
  TShape* best = nullptr;
  for (int32_t i = 0; i < Graphics->Count; ++i) {
    TShape* s = Graphics->Get<TShape>(i);
    if (s == skip || !s->Picture || s->Picture->Unloaded) continue;
    if (!best || s->Picture->UseCount < best->Picture->UseCount) best = s;
  }
  return best;
}

TField* TDoc::ShapeAnchorField(const TShape* shape) {
  for (int32_t i = 0; i < Fields->Count; ++i) {
    TField* f = Fields->Get<TField>(i);
    if (f->Kind == fkAnchoredObject && f->Object == shape) return f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Z-order

int32_t TDoc::NextZOrder(uint8_t layer) {
  std::vector<TShape*> all;
  for (int32_t i = 0; i < Graphics->Count; ++i) {
    TShape* s = Graphics->Get<TShape>(i);
    if (!s->IsDeleted() && s->InZOrder()) all.push_back(s);
  }
  std::stable_sort(all.begin(), all.end(), [](TShape* a, TShape* b) {
    if (InHeaderFooterGroup(a) != InHeaderFooterGroup(b)) return InHeaderFooterGroup(a);
    return a->Props.ZOrder < b->Props.ZOrder;
  });
  if (layer == 3) {
    int32_t top = -1;
    for (TShape* s : all)
      if (InHeaderFooterGroup(s)) top = std::max(top, s->Props.ZOrder);
    return top + 1;
  }
  if (all.empty() || InHeaderFooterGroup(all.back())) return 0;
  return all.back()->Props.ZOrder + 1;
}

void TDoc::AssignZOrder(TShape* shape) {
  if (!shape || !shape->IsFloating()) return;
  if (ActiveHeaderFooter) shape->Layer = 3;
  shape->Props.ZOrder = NextZOrder(shape->Layer);
}

void TDoc::ChangeZOrder(TShape* shape, uint8_t request) {
  if (!shape || !shape->InZOrder()) return;
  const int32_t top = NextZOrder(shape->Layer) - 1;
  const int32_t old = shape->Props.ZOrder;
  int32_t value = old;
  switch (request) {
    case 0: value = old + 1; break;
    case 1: value = old - 1; break;
    case 2: value = top; break;
    default: value = 0; break;
  }
  // Numbers stay within the group: sending back the lowest keeps 0, forward the topmost its own.
  value = std::clamp(value, 0, std::max(0, top));
  if (value == old) return;
  auto* op = new TChgShapeZOrderOp();
  op->Doc = this;
  op->Shape = shape;
  op->Value = value;
  op->Execute();
  int32_t par, offset;
  if (shape->AnchorPos(par, offset) && par < Caret.Pos.Par) {
    TPostActions& pa = GetPostActions();
    pa.Caret.Pos = TTextPos{par, 0};
    pa.Caret.Line = 0;
  }
}

void TDoc::RemoveFromZOrder(TShape* shape) {
  if (!shape || !shape->InZOrder() || shape->IsDeleted()) return;
  auto* op = new TRmvShapeFromZOrderOp();
  op->Doc = this;
  op->Shape = shape;
  op->Execute();
}

// ---------------------------------------------------------------------------------------------
// Sub-operations

TChgShapeGraphicOp::~TChgShapeGraphicOp() = default;

void TChgShapeGraphicOp::Exchange() {
  if (!Shape || !Held) return;
  std::swap(Shape->Picture, Held);
  Held->SetUnloaded(true);
  Doc->AddShape(Shape);
  Shape->InvalidateWrapRegion();
  InvalidateShapePlace(*Doc, *Shape);
}

void TFmtShapeOp::Exchange() {
  if (!Shape) return;
  std::swap(Shape->Props, Held);
  if (Shape->IsHorizontalRule()) Shape->MakeSolidPicture();
  Shape->Flags &= ~sfLaidOut;
  Shape->InvalidateWrapRegion();
  Doc->SetFlag(dsFloatingShapesKnown, false);
  InvalidateShapePlace(*Doc, *Shape);
}

void TRmvShapeFromZOrderOp::Exchange() {
  if (!Shape) return;
  const int32_t z = Shape->Props.ZOrder;
  for (TShape* s : ZOrderGroup(*Doc, InHeaderFooterGroup(Shape), Shape)) {
    if (!Applied && s->Props.ZOrder > z)
      --s->Props.ZOrder;
    else if (Applied && s->Props.ZOrder >= z)
      ++s->Props.ZOrder;
  }
  Applied = !Applied;
}

void TChgShapeZOrderOp::Exchange() {
  if (!Shape) return;
  const int32_t old = Shape->Props.ZOrder, now = Value;
  std::vector<TShape*> group = ZOrderGroup(*Doc, InHeaderFooterGroup(Shape), Shape);
  Shape->Props.ZOrder = now;
  Value = old;
  // The others between the two numbers close up around the moved shape.
  for (TShape* s : group) {
    int32_t& z = s->Props.ZOrder;
    if (now > old && z > old && z <= now)
      --z;
    else if (now < old && z >= now && z < old)
      ++z;
  }
  int32_t par, offset;
  if (Shape->AnchorPos(par, offset)) Doc->InvalidateFrom(par);
}

// ---------------------------------------------------------------------------------------------
// Selection steps

void TDoc::ValidateActiveShape() {
  if (!ActiveShape) return;
  // Text shapes (kinds 4 and 5) are not built; a picture never stays active.
  ActiveShape = nullptr;
  ScheduleUpdate(0);
}

void TDoc::CollectShapesInRanges(const TCompoundFragment& ranges, TList& out) {
  out.Clear();
  for (int32_t i = 0; i < Fields->Count; ++i) {
    TField* f = Fields->Get<TField>(i);
    if (f->Kind != fkAnchoredObject || !f->Object || f->Object->IsDeleted()) continue;
    TTextRange r;
    if (!CopyFieldRange(f, r)) continue;
    const int32_t par = r.Start.Pos.Par;
    for (int32_t k = 0; k < ranges.Count(); ++k) {
      const TTextRange& sel = *ranges.Ranges(k);
      // Wholly covered: from the first paragraph whose start is covered to the last whose mark is.
      const int32_t first = sel.Start.Pos.Offset == 0 ? sel.Start.Pos.Par : sel.Start.Pos.Par + 1;
      const int32_t last = sel.End.Pos.Par < ParCount() && sel.End.Pos.Offset >= ParLength(sel.End.Pos.Par)
                               ? sel.End.Pos.Par
                               : sel.End.Pos.Par - 1;
      if (par >= first && par <= last) {
        out.AddUnique(reinterpret_cast<TListItem>(f->Object));
        break;
      }
    }
  }
}

void TDoc::DeleteSelectedShapes(uint32_t flags) {
  RecordShapeSelection();
  if (flags & 4) return;
  for (int32_t i = SelectedObjects->Count - 1; i >= 0; --i)
    if (TField* f = ShapeAnchorField(SelectedObjects->Get<TShape>(i))) RemoveField(f);
  SelectedObjects->Clear();
  RecordShapeSelection();
}

void TDoc::RemoveShapesAnchoredIn(const TTextPos& start, const TTextPos& end) {
  if (!HasVisibleShapes()) return;
  std::vector<TField*> anchors;
  for (int32_t i = 0; i < Fields->Count; ++i) {
    TField* f = Fields->Get<TField>(i);
    if (f->Kind != fkAnchoredObject || !f->Object) continue;
    TTextRange r;
    if (CopyFieldRange(f, r) && CompareTextPos(r.Start.Pos, start) > 0 && CompareTextPos(r.Start.Pos, end) < 0)
      anchors.push_back(f);
  }
  // The last first, so that the positions of the others stay.
  std::sort(anchors.begin(), anchors.end(), [](TField* a, TField* b) { return CompareTextPos(a->Range.Start.Pos, b->Range.Start.Pos) > 0; });
  for (TField* f : anchors) {
    SelectedObjects->Remove(f->Object);
    RemoveField(f);
  }
}

// ---------------------------------------------------------------------------------------------
// Format picture (kind 85)

void TDoc::FormatShapes(TOpArg a1, uint8_t mode, TOpArg a3) {
  auto* shapes = reinterpret_cast<TList*>(a1);
  auto* request = reinterpret_cast<TFormatShapesRequest*>(a3);
  if (!shapes || shapes->Count == 0 || !request) return;
  bool selectionRecorded = false;
  auto recordSelection = [&] {
    if (!selectionRecorded) RecordShapeSelection();
    selectionRecorded = true;
  };
  if (mode == 4) {
    std::vector<TShape*> sorted;
    for (int32_t i = 0; i < shapes->Count; ++i) sorted.push_back(shapes->Get<TShape>(i));
    std::stable_sort(sorted.begin(), sorted.end(), [](TShape* a, TShape* b) {
      if (InHeaderFooterGroup(a) != InHeaderFooterGroup(b)) return InHeaderFooterGroup(a);
      return a->Props.ZOrder < b->Props.ZOrder;
    });
    // Neighbours moving the same way must not collide: the one ahead moves first.
    if (request->ZRequest == 0 || request->ZRequest == 3) std::reverse(sorted.begin(), sorted.end());
    for (TShape* s : sorted) ChangeZOrder(s, request->ZRequest);
  } else {
    int32_t earliest = INT32_MAX;
    for (int32_t i = shapes->Count - 1; i >= 0; --i) {
      TShape* shape = shapes->Get<TShape>(i);
      TTextPos anchor{};
      bool anchored = false;
      if (mode == 1 || mode == 3) {
        anchor = request->Anchor;
        anchored = anchor.Par >= 0 && anchor.Par < ParCount();
      } else {
        anchored = shape->AnchorPos(anchor.Par, anchor.Offset);
      }
      TShapeProps props = shape->Props;
      if (mode == 0) {
        if (i >= static_cast<int32_t>(request->Props.size())) continue;
        props = request->Props[static_cast<size_t>(i)];
        if (props.WrapType != 4 && props.WrapType != 5) props.WrapPolygon.clear();
        props.ZOrder = shape->Props.ZOrder;
      }
      if (mode == 3 && i < static_cast<int32_t>(request->Props.size())) {
        // A new anchor may come with the place the shape keeps, measured anew.
        props = request->Props[static_cast<size_t>(i)];
        props.ZOrder = shape->Props.ZOrder;
      }
      const bool wasFloating = shape->IsFloating();
      if (mode == 0 && !wasFloating && props.WrapType != 0) {
        TTextPos code;
        const int32_t story = FindShapeCode(*this, shape, code) ? StoryOfPar(code.Par) : -1;
        if (story != 0 && story != 3) continue;
        if (!props.HasRect()) props.SetFloating(*shape, true);
        // The code leaves the text; the shape stays registered and gets an anchor in its place.
        TTextPos end{code.Par, code.Offset + 1};
        ReplaceText(nullptr, &code, &end, 4);
        shape->Layer = static_cast<uint8_t>(story);
        // Not in the z-order yet, the shape takes the next number of its story's group.
        props.ZOrder = NextZOrder(shape->Layer);
        TField* field = TField::CreateKind(fkAnchoredObject);
        field->Object = shape;
        RecordAnchor(*this, field, true, code);
        anchor = code;
        anchored = true;
        recordSelection();
        DropSelection(0);
        SelectedObjects->AddUnique(reinterpret_cast<TListItem>(shape));
        ShapeSelectionChanged = 1;
      } else if (mode == 0 && wasFloating && props.WrapType == 0) {
        TField* field = ShapeAnchorField(shape);
        TTextRange r;
        if (!field || !CopyFieldRange(field, r)) continue;
        if (props.HasRect()) props.SetFloating(*shape, false);
        RemoveFromZOrder(shape);
        RecordAnchor(*this, field, false, r.Start.Pos);
        TPooledMemory block;
        AppendInlineCode(*block, icShape, static_cast<int32_t>(shape->Handle));
        InsertTextBlock(*block, r.Start.Pos, 5, static_cast<uint8_t>(StoryOfPar(r.Start.Pos.Par)), 0);
        anchor = r.Start.Pos;
        anchored = true;
        recordSelection();
        SelectRange(anchor.Par, anchor.Offset, anchor.Par, anchor.Offset + 1, 0);
        SelectedObjects->Remove(shape);
        ShapeSelectionChanged = 1;
      } else if (mode == 1) {
        if (ViewKind != 0) {
          props.SetProp(spPosH, request->Alignment);
        } else {
          props.SetProp(spPosH, 0);
          props.SetProp(spPosV, 0);
        }
      } else if (mode == 2) {
        const int32_t posh = props.GetProp(spPosH), posv = props.GetProp(spPosV);
        if (ViewKind != 0) {
          props.Rect = shape->Current;
          if (posh != 2 && posh != 3) props.SetProp(spPosH, 1);
          props.Rect.bottom -= props.Rect.top;
          props.Rect.top = 0;
        } else {
          // An aligned position keeps only the laid-out size.
          if (posh >= 1 && posh <= 3) {
            props.Rect.left = 0;
            props.Rect.right = shape->Current.right - shape->Current.left;
          }
          if (posv >= 1 && posv <= 3) {
            props.Rect.top = 0;
            props.Rect.bottom = shape->Current.bottom - shape->Current.top;
          }
        }
      }
      auto* op = new TFmtShapeOp();
      op->Doc = this;
      op->Shape = shape;
      op->Held = std::move(props);
      op->Execute();
      // A floating shape whose anchor is to move: its field goes out and comes in at the new place.
      if (anchored && shape->IsFloating() && (mode == 1 || mode == 3)) {
        TField* field = ShapeAnchorField(shape);
        TTextRange r;
        if (field && CopyFieldRange(field, r) && !(r.Start.Pos == anchor)) {
          RecordAnchor(*this, field, false, r.Start.Pos, true);
          RecordAnchor(*this, field, true, anchor, true);
          earliest = std::min(earliest, r.Start.Pos.Par);
        }
      }
      if (anchored) earliest = std::min(earliest, anchor.Par);
    }
    if (earliest != INT32_MAX) {
      TPostActions& pa = GetPostActions();
      pa.Caret.Pos = TTextPos{earliest, 0};
      pa.Caret.Line = 0;
    }
  }
  StoreSelectionInPostActions();
  SetFlag(dsFloatingShapesKnown, false);
}

// ---------------------------------------------------------------------------------------------
// Colour reduction (kind 56)

void TDoc::ReducePictureColors(uint8_t p) {
  if (p > 7) return;
  const int32_t limit = 1 << (p + 1);
  TList* selected = AcquireList();
  CollectSelectedObjects(selected, nullptr, 1);
  std::vector<TShape*> work;
  for (int32_t i = 0; i < selected->Count; ++i) work.push_back(selected->Get<TShape>(i));
  ReleaseList(selected);
  std::erase_if(work, [&](TShape* s) { return !s->Picture || !s->Picture->HasData() || s->Picture->GetColorCount() <= limit; });
  if (work.empty()) return;
  RecordShapeSelection();
  for (size_t i = 0; i < work.size(); ++i) {
    TShape* shape = work[i];
    std::string text = work.size() == 1 ? std::string("Processing image ...")
                                        : "Processing image " + std::to_string(i + 1) + " of " +
                                              std::to_string(work.size()) + " ...";
    BeginProgress(0, Utf8ToWide(text));
    // The picture's pixels at its own size (what its metafile copy shows), reduced to the limit.
    std::unique_ptr<TBitmap> bitmap = shape->Picture->RenderBitmap();
    std::unique_ptr<TBitmap> reduced = ReduceColors(*bitmap, p, false);
    ReduceBitmapToPalette(*reduced);
    TPNGImage png;
    png.AssignBitmap(*reduced);
    TMemoryStream stream;
    png.SaveToStream(stream);
    auto picture = std::make_unique<TDocGraphic>(shape);
    picture->AssignBytes(stream.Memory(), static_cast<size_t>(stream.GetSize()));
    picture->Kind = pkPNG;
    picture->ColorCount = limit;
    auto* op = new TChgShapeGraphicOp();
    op->Doc = this;
    op->Shape = shape;
    op->Held = std::move(picture);
    op->Execute();
    shape->Picture->UnloadIfMemoryHigh();
    EndProgress();
  }
  StoreSelectionInPostActions();
  SetFlag(dsFloatingShapesKnown, false);
}
