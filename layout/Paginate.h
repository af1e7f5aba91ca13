// Pagination: the document's page list is filled page by page from the last line already placed
// (layout/Paginate.cpp, layout/PaginateNotes.cpp). The document reaches it through its layout
// services (layout/LayoutServices.cpp) and TDoc's pagination members.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Geometry.h"

class TBox;
class TDoc;
class TList;
class TPage;
class TSection;
struct TLine;

// The last placed line of the body story: its lines box, the line and the line's paragraph
// (-1 with no line: the first page starts at paragraph 0).
struct TPlacedCursor {
  TBox* Box = nullptr;
  TLine* Line = nullptr;
  int32_t Par = -1;
  bool Empty() const { return Line == nullptr; }
  // The line is the last of its paragraph.
  bool EndsPar() const;
};
TPlacedCursor FindLastPlacedLine(TDoc& doc);
// The line stands on a page of the document's page list: pages set aside while pagination builds
// them again do not count.
bool IsLinePlaced(const TDoc& doc, const TLine* line);

// Keeps the pages before firstPage, frees the rest and fills pages while the layout is not
// complete and the page count is at most lastPage.
void PaginateDocument(TDoc& doc, int32_t firstPage, int32_t lastPage);
// Once the layout is complete, the page fields of the body and notes are evaluated again for the
// pages they lie on and the page count; a result of a new width is laid out again
// (layout/PageFields.cpp).
void RefreshPageFields(TDoc& doc);
// Pages of the document are being built (a page request then answers from those that exist).
bool IsPaginating(const TDoc& doc);

// The lines of a range of paragraphs set aside while the range is laid out elsewhere (the
// paragraphs start without lines); leaving frees the lines made meanwhile and puts the old ones
// back.
class TParLinesAside {
 public:
  TParLinesAside(TDoc& doc, int32_t first, int32_t last);
  ~TParLinesAside();
  TParLinesAside(const TParLinesAside&) = delete;
  TParLinesAside& operator=(const TParLinesAside&) = delete;

 private:
  struct TAside {
    TList* Lines;
    uint16_t LaidOut;
  };
  TDoc& doc_;
  int32_t first_, last_;
  std::vector<TAside> aside_;
};

// Brings the field index up to date for a range whose field places changed; a failure leaves the
// index marked out of date, so that the next query rebuilds it.
void RefreshFieldIndexOf(TDoc& doc, int32_t first, int32_t last);

// The first line of the body story on a page (nil when an edit dropped it or there is none).
TLine* FirstBodyLineOf(TPage& page);

// The page whose lines show a paragraph's first placed line (-1 when none does). Paragraphs whose
// lines an edit dropped answer with the page of the nearest placed paragraph before them.
int32_t PageOfParagraph(TDoc& doc, int32_t par);

// Notes (layout/PaginateNotes.cpp). Result flags of LayoutNotes.
enum TNotesResult : uint8_t { nrOverflow = 1, nrAllPlaced = 4, nrMoreRemain = 8 };
// Lays out the page's pending notes of a story (1 footnotes, 2 endnotes) into a column's area.
uint8_t LayoutNotes(TBox& column, uint8_t story);
// The endnotes referred to in a section (and in the sections before it that hand theirs on) join
// the page's pending endnotes.
void CollectSectionEndnotes(TPage& page, TSection& section);
// The page's pending notes of a story become the story's visible paragraphs.
void CollectStoryRanges(TPage& page, uint8_t story);
// The page's footnote area holds a footnote whose reference lies in the section.
bool HasSectionFootnoteOnPage(TPage& page, const TSection& section);

// The rows of the window a pagination after an edit changed (layout/RepaintArea.cpp): what the
// window shows of the pages from the first rebuilt one is taken before they are built again and
// compared with what it shows after; the paint that finishes the edit fills and draws the rows
// from the first difference down.
struct TShownItem {
  const void* Line = nullptr;  // a line (with what it holds in Key), nil for a box or page
  uint64_t Key = 0;
  TRect Rect;  // window pixels
  bool operator==(const TShownItem&) const = default;
};
class TRepaintArea {
 public:
  TRepaintArea(TDoc& doc, int32_t fromPage);
  // Compares with the pages shown now and keeps the rows changed for the paint.
  void Finish();

 private:
  TDoc& doc_;
  int32_t from_;
  bool taken_ = false;
  std::vector<TShownItem> before_;
};
// The top of the rows the edit being finished changed (window pixels), once; INT32_MIN when the
// whole window is to be painted.
int32_t TakeRepaintTop(TDoc& doc);
// Pages were built again without a comparison: the whole window is painted.
void ForgetRepaintTop();
