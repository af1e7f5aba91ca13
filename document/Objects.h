// The objects that inline codes and paragraph formats name by 32-bit handle: fields, sections,
// shapes and automatic lists. This holds what the document core itself reads of them; the
// field, section and list code extends these records. Shapes are in document/Shapes.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Types.h"

class TDoc;
// What a drop cap (a kind-8 record over the capital) holds besides its range.
struct TDropCap {
  uint8_t Position = 1;  // the position chosen in the drop-cap dialog
  uint8_t Lines = 3;     // lines the capital spans
  uint16_t Distance = 0;  // from the text, in twips
  int32_t Raise = 0;      // vertical offset of the capital in twips (negative: lowered)
  bool operator==(const TDropCap&) const = default;
};

class TField;
class TShape;
class TSection;

// An object with a stable 32-bit handle for the whole of its life.
class THandledObject : public TObject {
 public:
  ~THandledObject() override { ReleaseHandle(Handle); }
  THandledObject(const THandledObject&) = delete;
  THandledObject& operator=(const THandledObject&) = delete;
  const THandle32 Handle;

 protected:
  explicit THandledObject(THandleKind kind) : Handle(RegisterHandle(this, kind)) {}
};

// The base of a class whose handles HandleTo<T> reads. The classes derive from it alone, so the
// registered address is the object's own.
template <class T>
class THandled : public THandledObject {
 protected:
  THandled() : THandledObject(HandleKind<T>()) {}
};

// Field kinds.
enum TFieldKind : uint8_t {
  fkField = 0,           // a field with a type and a code; its result is the text between its codes
  fkBookmark = 1,        // a bookmark (name in Code)
  fkNoteBody = 2,        // the text of a note in a note story, linked to its mark
  fkNoteMark = 3,        // a note's mark in the text, linked to its body
  fkNoteNumberMark = 4,  // the note's own number mark at the start of its text
  fkHeaderFooter = 5,    // a header or footer container (six per section)
  fkLockedRange = 6,     // a locked range
  fkAnchoredObject = 7,  // the text of a shape
  fkDropCap = 8,
};

// Field types the core tells apart (the Word field type codes).
enum TFieldType : int32_t {
  ftIndexEntry = 4,
  ftIndex = 8,
  ftTableOfContents = 13,
  ftNumWords = 27,
  ftPageRef = 37,
  ftSymbol = 57,
  ftNoteRef = 72,
  ftHyperlink = 88,
};
// Field types are numbered below this; higher numbers are the program's own.
constexpr int32_t kWordFieldTypeCount = 96;

// A set of field types (1..127).
struct TFieldTypeSet {
  uint8_t Bits[16] = {};
  void Add(uint8_t type) { Bits[(type & 127) >> 3] |= static_cast<uint8_t>(1u << (type & 7)); }
  bool Has(uint8_t type) const { return (Bits[(type & 127) >> 3] >> (type & 7)) & 1; }
};

// Flags of TField::Flags.
enum TFieldFlag : uint32_t {
  ffAutoNumbered = 1,   // a note mark numbered automatically
  ffHiddenBookmark = 2,  // a bookmark kept out of the bookmark name lists
};

// One field, bookmark, note mark, note body, container, locked range, shape text or drop cap. A
// record is anchored in the text by a start and an end code (inline codes 28 and 29); the
// document's field index keeps its range and nesting current.
class TField : public THandled<TField> {
 public:
  ~TField() override;
  static TField* CreateKind(uint8_t kind);
  static TField* CreateType(int32_t type);
  static TField* CreateWithCode(const WideString& code);
  // A new record with this one's kind, type, note flag, flags, code, saved result, custom-mark
  // flag and drop cap; no range, links or object.
  TField* CloneRecord() const;

  uint8_t Kind = fkField;
  int32_t Type = 0;  // kind 0: the field type
  // A note body: 0 for a footnote, 1 for an endnote.
  uint8_t NoteFlag = 0;
  uint32_t Flags = 0;
  // From the start code to the end code; current while the document's field index is.
  TTextRange Range{};
  // The innermost record still open where the start code stands, and just after the end code.
  TField* OpenAtStart = nullptr;
  TField* OpenAtEnd = nullptr;
  // A result recorded so that undo and redo can put the field's result back.
  WideString SavedResult;
  // Scratch counter of collecting passes.
  int32_t Mark = 0;
  // The field code (kind 0) or the name (bookmarks, containers, note marks).
  WideString Code;
  // An anchored object (kind 7): the shape it anchors, and where the last normalisation found it.
  TShape* Object = nullptr;
  int32_t AnchorPar = -1;
  int32_t AnchorPos = -1;
  // A drop cap's (kind 8) record.
  std::unique_ptr<TDropCap> DropCap;
  // A note mark (kind 3) names its body (kind 2), and the body its mark. A mark shows its number
  // unless it has a custom text.
  TField* LinkedField = nullptr;
  bool CustomMark = false;
  int32_t NoteNumber = 0;
  // The number as shown in the note numbering style of its kind.
  WideString NoteNumberText;
  // Sets a note mark's number and its text in the section's numbering style for the note's kind
  // (defaults without a section); true when the text changed.
  bool SetNoteNumber(const TSection* section, int32_t number);
  // A NOTEREF field: the note mark its bookmark holds; nil when none.
  TField* FindNoteRefTarget(TDoc& doc) const;

  // Result texts and names (document/FieldResults.cpp). The number and date forms end with the
  // case switch of the code.
  void GetDisplayName(WideString& out) const;
  void FormatNumberResult(int32_t number, uint8_t defaultFormat, WideString& out) const;
  // language: a language id; value 0 gives an empty text.
  void FormatDateResult(int32_t language, WideString& out, double value) const;
  void ApplyCaseSwitch(const WideString& text, WideString& out) const;
};

// Footnote or endnote options of a section. Location: 0 below the text, 1 at the bottom of the
// page (footnotes); 2 at the end of the section, 3 at the end of the document (endnotes).
// NumberFormat is a numbering style code (0 arabic, 1 and 2 upper and lower roman, 3 and 4
// upper and lower letters, 9 repeated symbols). Restart: 0 continuous, 1 each section, 2 each
// page (footnotes only).
struct TNoteOptions {
  int32_t Location = 1;
  int32_t NumberFormat = 0;
  int32_t StartAt = 1;
  uint8_t Restart = 0;
  bool operator==(const TNoteOptions&) const = default;
};
inline constexpr TNoteOptions DefaultFootnoteOptions{1, 0, 1, 0};
inline constexpr TNoteOptions DefaultEndnoteOptions{3, 2, 1, 0};

// A section's format: its columns and the kind of the break that ends it (0 continuous, 1 next
// page, 2 even page, 3 odd page), copied, compared and recorded as one block. A section keeps
// the two as its Columns and BreakKind.
struct TSectFormat {
  TColumnSettings Columns;
  uint8_t BreakKind = 1;
  bool operator==(const TSectFormat& o) const {
    return BreakKind == o.BreakKind && memcmp(&Columns, &o.Columns, sizeof Columns) == 0;
  }
};

// Header and footer slots of a section.
enum THeaderFooterSlot : int {
  hfEvenHeader = 0,
  hfOddHeader = 1,
  hfEvenFooter = 2,
  hfOddFooter = 3,
  hfFirstHeader = 4,
  hfFirstFooter = 5,
};
inline bool IsHeaderSlot(int slot) { return slot == hfEvenHeader || slot == hfOddHeader || slot == hfFirstHeader; }
// The name shown for a slot ("Odd Page Header" ...); empty for a number that is no slot.
WideString HeaderFooterSlotName(int slot);

// A section of the body: its page settings, columns, break, page numbering, note options and
// header and footer containers. The section list of the document owns it.
class TSection : public THandled<TSection> {
 public:
  // A new section has the default settings.
  explicit TSection(TDoc* doc);
  TDoc* Doc;
  TPageParams Page;
  TColumnSettings Columns;
  int32_t FirstPar = 0;
  // The paragraph range and number the section list gives it, the header and footer containers
  // of its six slots (nil: as the section before), the laid-out page range, and the kind of its
  // break (0 continuous, 1 next page, 2 even page, 3 odd page).
  int32_t LastPar = 0;
  int32_t Number = 0;
  TField* HeaderFooter[6] = {};
  int32_t FirstPage = 0x7FFFFFFF;
  int32_t LastPage = INT32_MIN;
  uint8_t BreakKind = 1;
  // Page numbers: 0 arabic, 1 and 2 lower and upper letters, 3 and 4 lower and upper roman; the
  // first number, -1 to continue from the section before.
  uint8_t PageNumFormat = 0;
  int32_t PageNumStart = -1;
  TNoteOptions FootnoteOptions = DefaultFootnoteOptions;
  TNoteOptions EndnoteOptions = DefaultEndnoteOptions;
  // The section carries settings of its own (an inserted document's last section adopts them).
  uint8_t SettingsGiven = 0;
  // The file said the section was saved in full (\sectfullsaved).
  uint8_t FullySaved = 0;

  TSectFormat Format() const { return TSectFormat{Columns, BreakKind}; }
  void SetFormat(const TSectFormat& f) {
    Columns = f.Columns;
    BreakKind = f.BreakKind;
  }
  // Default format, page parameters, page numbering and note options; the slots and the
  // paragraph range stay.
  void SetDefaults();
  // The format, page parameters, page numbering and note options of another section.
  void Assign(const TSection& source);
  // A column's geometry, measured against the text width of the section's page-setup section.
  void GetColumnGeometry(int32_t column, TColumnGeometry& out) const;
  // The range ends after the section's last paragraph or exactly at its end.
  bool EndsAtOrBefore(const TTextRange& range) const;
};

// The document properties the program keeps by itself. The document-file code names and fills
// in what lies between the first and the last of them.
struct TAutoDocProps {
  WideString First;  // the last author
  // ===== Kept by the file readers and writers (files/rtf/RtfSettings.cpp) =====
  // Creation, revision and print times (0: none); the counts of characters, characters with
  // spaces, words and pages, and the version number the file recorded.
  TDateTime Created = 0, Revised = 0, Printed = 0;
  int32_t Chars = 0, CharsWithSpaces = 0, Words = 0, Pages = 0, Version = 0;
  WideString Last;
  bool operator==(const TAutoDocProps&) const = default;
};

// The document properties the user edits, and the automatic ones.
struct TDocProps {
  WideString Title, Subject, Author, Manager, Company, Category, Keywords, Comments;
  TAutoDocProps Auto;
  bool operator==(const TDocProps&) const = default;
};

// One level of an automatic list: how the label of a paragraph at that level looks. Copying a
// level copies its strings.
struct TListLevel {
  int32_t Start = 1;
  // The numbering style: 0 decimal, 1 and 2 upper and lower Roman, 3 and 4 upper and lower
  // letters, 5 ordinal, 6 cardinal words, 7 ordinal words, 22 decimal with a leading zero, 23 and
  // up (except 255) a bullet, 255 none; other styles below 23 give an empty number.
  int32_t NumberStyle = 0;
  TShape* Picture = nullptr;
  uint8_t Alignment = 0;  // of the label: 0 left, 1 centred, 2 right
  uint8_t Follow = 0;     // after the label: 0 a tab, 1 a space, 2 nothing
  uint8_t NoRestart = 0;  // a higher level does not restart this level's numbers
  uint8_t Legal = 0;      // the numbers this level's label shows are decimal
  // The label template: the units 0..8 stand for the current numbers of levels 0..8; a bullet
  // level holds its bullet character.
  WideString NumberText;
  // Carried for the file readers and writers: the text before and after the number of old-style
  // (per-paragraph) numbering, in that order.
  std::string Strings[2];
  // Scratch mark of the list operations (1: a selected paragraph uses this level).
  int32_t UsedMark = 0;
  // Filled from the level above when separate lists were joined into one (files/PostLoadFixups.cpp).
  uint8_t Generated = 0;
  // Normally only the indents and the tab table are defined.
  TParFormat ParFormat = UndefinedParFormat;
  // What the level sets on its label (font, size, colour of the number or bullet).
  TCharFormat CharFormat = UndefinedCharFormat;
  // ===== Set by the file readers (files/rtf/RtfLists.cpp) =====
  // A picture bullet named by its index among the file's list pictures before they were read
  // (PicturePending 1: the picture is still to be looked up); old-style numbering that shows the
  // numbers of the levels above in front of its own (ShowPrevious 1).
  int32_t PictureIndex = 0;
  uint8_t PicturePending = 0;
  uint8_t ShowPrevious = 0;
};

// An automatic list: up to nine levels, each describing the labels of the paragraphs at that
// level. A paragraph joins a list through its list and list-level attributes; the document owns
// its lists (TDoc::ListOfLists).
class TAutoList : public THandled<TAutoList> {
 public:
  TAutoList();
  ~TAutoList() override;
  // 1: a simple list that uses level 0 whatever level its paragraphs carry.
  uint8_t SingleLevel = 0;
  // Pooled; kept for the file code. The RTF reader keeps here the list-override numbers (\ls)
  // that select this list.
  TList* Spare = nullptr;
  // The RTF reader: how many level definitions of the file filled this list so far.
  uint8_t LevelsRead = 0;
  // The paragraphs numbered so far in a numbering pass, in document order (pooled; the first
  // NumberedCount entries are in use, slots are reused between passes).
  TList* Numbered = nullptr;
  int32_t NumberedCount = 0;
  int32_t ListId = 0;
  TListLevel Levels[9];

  // 1 for a single-level list, 9 otherwise.
  int32_t UsedLevelCount() const { return SingleLevel ? 1 : 9; }
  // The level record a level index reads: level 0 in a single-level list.
  int32_t UsedLevel(int32_t level) const { return SingleLevel ? 0 : (level < 0 ? 0 : level > 8 ? 8 : level); }
  TListLevel& Level(int32_t level) { return Levels[UsedLevel(level)]; }
  const TListLevel& Level(int32_t level) const { return Levels[UsedLevel(level)]; }
  // The single-level flag and the nine levels; the numbered paragraphs and the id stay.
  void Assign(const TAutoList& source);
  // Assign, then each used level with a picture bullet gets its own copy of the picture made
  // for the target document.
  void AssignMapped(const TAutoList& source, TDoc* target);
  // Flag 1: start values are not compared; flag 2: only the numbering styles are.
  bool SameAs(const TAutoList& other, uint8_t flags) const;
  // 2 a multi-level list, 1 a single-level numbered list, 0 a single-level bullet list.
  int GetListKind() const;
  bool IsLevelBullet(int32_t level) const;
  bool IsLevelNumbered(int32_t level) const { return !IsLevelBullet(level); }
  bool AllLevelsBulleted() const;
};

TAutoList* CreateAutoList();
TAutoList* CloneAutoList(const TAutoList& list);
