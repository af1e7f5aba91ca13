// What a line hands to the PDF writer besides its drawing: the outline entry of a heading and the
// link annotations of the hyperlinks, page references and note marks it shows.
#include <algorithm>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/PdfTarget.h"
#include "foundation/Urls.h"
#include "layout/Boxes.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"
#include "platform/rtl/Strings.h"

namespace {

// A relative path as the document's folder resolves it.
WideString ResolveAgainstDocument(const TDoc& doc, const WideString& path) {
  // Empty and absolute paths stay as they are, and so does any path while the document's name has
  // no folder. With a document "/docs/report", "img/a.pdf" becomes "/docs/img/a.pdf".
  if (path.empty() || path[0] == u'/') return path;
  const size_t slash = doc.FileName.find_last_of(u'/');
  if (slash == WideString::npos) return path;
  return doc.FileName.substr(0, slash + 1) + path;
}

}  // namespace

// Lines without content are passed over, so a heading whose first line is empty still gets its one
// outline entry, from the line that follows.
bool TLineDrawer::IsFirstContentLine() const {
  if (!L.HasContent()) return false;
  for (int32_t i = 0; i < P.LineCount(); ++i) {
    const TLine* line = P.GetLine(i);
    if (line == &L) return true;
    if (line->HasContent()) return false;
  }
  return true;
}

void TLineDrawer::WritePdfOutline() {
  TPdfTarget& pdf = *D.PdfTarget;
  const int32_t level = ParAttr(P, TParFormat::OutlineLevel, 9);
  if (level >= 9 || !IsFirstContentLine()) return;
  WideString title;
  D.GetParDisplayText(P.GetIndex(), title);
  if (title.empty()) return;
  // An entry may lie at most one level below the one before it: after level 0, a heading of level
  // 3 is entered as level 1. Titles and targets are pushed together, so the same index in both
  // lists means the same heading.
  const int32_t cap = pdf.OutlineTitles.empty() ? 1 : pdf.OutlineTitles.back().Level + 1;
  pdf.OutlineTitles.push_back(TPdfOutlineTitle{title, std::min(std::max(level, 0), cap)});
  pdf.OutlineTargets.push_back(TPdfOutlineTarget{L.Box && L.Box->Page ? L.Box->Page->PageIndex : 0, Y - LineHeight});
}

// The place a field links to inside the document: the record whose start is shown; nil when the
// field links elsewhere or to nothing that exists.
static TField* InternalTarget(TDoc& doc, const TField& field, WideString& address, WideString& location) {
  // Note marks and note numbers lead to each other through the body's LinkedField. Address and
  // location are filled only for a hyperlink field, and the caller needs them when no internal
  // target is returned.
  switch (field.Kind) {
    case fkNoteMark:
      return field.LinkedField;
    case fkNoteNumberMark: {
      TField* body = doc.FindFieldOfKindAt(field.Range.Start.Pos, fkNoteBody, nullptr);
      return body ? body->LinkedField : nullptr;
    }
    case fkField:
      break;
    default:
      return nullptr;
  }
  bool hyperlink = false;
  WideString name;
  switch (field.Type) {
    case ftPageRef:
      ParsePageRefField(field.Code, &hyperlink, nullptr, name);
      return hyperlink ? doc.FindBookmark(name) : nullptr;
    case ftNoteRef:
      ParseNoteRefField(field.Code, &hyperlink, nullptr, name);
      return hyperlink ? field.FindNoteRefTarget(doc) : nullptr;
    case ftHyperlink:
      ParseHyperlinkField(field.Code, address, location, nullptr);
      // Only a location without an address is a place in this document; with an address the
      // location belongs to the outside target.
      return address.empty() && !location.empty() ? doc.FindBookmark(location) : nullptr;
    default:
      return nullptr;
  }
}

// Each field is cut to this line, so a link that runs over two lines gets one annotation from each
// of them.
void TLineDrawer::WritePdfLinks(const TTextRange& lineRange) {
  TPdfTarget& pdf = *D.PdfTarget;
  for (TField* field : D.GetFieldsAt(lineRange)) {
    TTextRange cut;
    if (!IntersectTextRanges(&cut, field->Range, lineRange) || IsTextRangeEmpty(cut)) continue;
    TPdfLinkAnnotation link;
    WideString address, location;
    if (TField* target = InternalTarget(D, *field, address, location)) {
      TTextRange range;
      if (!D.CopyFieldRange(target, range) || range.Start.Pos.Par < 0 || range.Start.Pos.Par >= D.ParCount()) continue;
      TPar& par = *D.Par(range.Start.Pos.Par);
      // The destination is read from laid out lines, so a target whose paragraph has no lines, or
      // whose line stands on no page, gets no link.
      if (par.LineCount() == 0) continue;
      const TLine* line = par.GetLine(par.LineOfOffset(range.Start.Pos.Offset, 0, false));
      if (!line || !line->Box || !line->Box->Page) continue;
      const TPoint top = line->Box->ToPageCoords(0, line->Box->PixelInsets.top + D.TwipsToPixelsY(line->Top));
      link.Action = plGoTo;
      link.DestPage = line->Box->Page->PageIndex;
      link.DestY = pdf.ToPointsY(top.y - LineHeight);
    } else if (field->Kind == fkField && field->Type == ftHyperlink && !address.empty()) {
      // An address with a scheme becomes a URI action; one without is taken as a file path and
      // launched, and its location is not passed on.
      if (!SplitUrl(address).Scheme.empty()) {
        // The location joins the address before encoding, so it is encoded along with the rest.
        AppendBookmarkToAddress(address, location);
        link.Action = plUri;
        link.Uri = EncodeUrl(address);
      } else {
        const WideString path = ResolveAgainstDocument(D, address);
        link.Action = plLaunch;
        link.FileSpecF = WideToUtf8(path);
        link.FileSpecUF = PdfTextString(path);
      }
    } else {
      continue;
    }
    // The cut holds offsets in the paragraph; BoundaryX takes them counted from the line's start.
    const int32_t left = BoundaryX(cut.Start.Pos.Offset - L.PosStart);
    const int32_t right = BoundaryX(cut.End.Pos.Offset - L.PosStart);
    // A PDF rectangle is given by its lower left and upper right corners, so the line's bottom
    // edge, the larger pixel Y, goes first.
    link.Rect[0] = pdf.ToPointsX(left);
    link.Rect[1] = pdf.ToPointsY(Y + LineHeight);
    link.Rect[2] = pdf.ToPointsX(right);
    link.Rect[3] = pdf.ToPointsY(Y);
    pdf.AddLinkAnnotation(link);
  }
}

void TLineDrawer::WritePdfOutlineAndLinks() {
  WritePdfOutline();
  TTextRange range;
  L.GetRange(range);
  WritePdfLinks(range);
}
