// What every reader leaves for after the read: marker bookmarks, bookmark names, the fields to
// remove, style order and style formats, one list per list level, list levels, note references,
// shape defaults and table rows. RunPostLoadFixups runs them in their order; each is a step of
// its own so that tests can run one on a document made in memory.
#pragma once

#include <cstdint>

class TDoc;
struct TBorderSide;
struct TDocReadContext;

// The bookmark names the program's own writers use for what the document model keeps elsewhere.
inline constexpr char16_t kPictureBulletsBookmark[] = u"_PictureBullets";
inline constexpr char16_t kCaretBookmarkPrefix[] = u"_CursorPos_";
inline constexpr char16_t kWritingTargetBookmarkPrefix[] = u"_WritingTarget_";
inline constexpr char16_t kFoldedHeadingBookmarkPrefix[] = u"_collapsedh_";
// A renamed bookmark is the name, "_zex" and a counter, at most this long.
inline constexpr int32_t kMaxBookmarkNameLength = 40;

// All of them, in their order, after a successful read.
void RunPostLoadFixups(TDocReadContext& ctx);

// The pictures inside the bookmark "_PictureBullets" become the picture bullets of the list
// levels that name them by index; the bookmark goes, with its text.
void FixPictureBullets(TDocReadContext& ctx);
// Word binary files: the caret, the writing target and the folded headings stored as bookmarks.
void ReadMarkerBookmarks(TDocReadContext& ctx);
// Valid names; in a document made for pasting, names the paste target uses are made unique; the
// fields that name a renamed bookmark follow it.
void FixBookmarkNames(TDocReadContext& ctx);
// The fields the reader collected for removal (SHAPE fields) lose their codes; results stay.
void RemoveCollectedFields(TDocReadContext& ctx);
// Normal first, style formats reduced to their differences from their base, list and heading
// attributes of styles and paragraphs.
void FixStyles(TDocReadContext& ctx);
// Joins the lists that stand for the levels of one list the user sees.
void MergeLists(TDocReadContext& ctx);
// Undefined indents of list levels become 0.
void FixListLevels(TDocReadContext& ctx);
// The note reference character styles: the documents' mark formats, and the fields that wrap the
// marks in them.
void FixNoteReferences(TDocReadContext& ctx);
// Shape type, wrapping and anchor defaults; the shapes sorted and numbered.
void FixShapes(TDocReadContext& ctx);
// Row edges, paddings, header rows, shading and borders of every table.
void FixTables(TDocReadContext& ctx);

// A row-end paragraph that holds more than its row end becomes a clean one; what followed the row
// end goes to a new paragraph after it when the story or a container ends there.
void RepairRowEnd(TDoc& doc, int32_t par);
// A side of style 0 takes the default side when one is given, else none (style 255, width 0);
// visible sides get style 1 unless plain (0 or 1) and a width between 10 and 120.
void NormalizeBorder(TBorderSide& side, const TBorderSide* defaultSide);
