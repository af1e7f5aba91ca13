// The objects that inline codes and paragraph formats name by 32-bit handle: fields, sections,
// shapes and automatic lists. This holds what the document core itself reads of them; the
// field, section, shape and list code extends these records.
#pragma once

#include <cstdint>
#include <memory>

#include "document/ParFormat.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Types.h"

class TDoc;
class TField;
class TShape;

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

// Field kinds the core tells apart.
enum TFieldKind : uint8_t {
  fkField = 0,
  fkBookmark = 1,
  fkContainer = 2,
  fkNoteMark = 3,
  fkNoteBody = 4,
  fkAnchoredObject = 7,
  fkDropCap = 8,
};

// Field types the core tells apart (the Word field type codes).
enum TFieldType : int32_t {
  ftIndexEntry = 4,
  ftPageRef = 37,
  ftSymbol = 57,
  ftNoteRef = 72,
  ftHyperlink = 88,
};

// One field, bookmark, note mark, note body, container, locked range, shape text or drop cap.
class TField : public THandled<TField> {
 public:
  ~TField() override;
  static TField* CreateKind(uint8_t kind);
  static TField* CreateType(int32_t type);
  static TField* CreateWithCode(const WideString& code);

  uint8_t Kind = fkField;
  int32_t Type = 0;
  uint32_t Flags = 0;
  WideString Code;
  WideString Name;
  // An anchored object (kind 7): the shape it anchors, and where the last normalisation found it.
  TShape* Object = nullptr;
  int32_t AnchorPar = -1;
  int32_t AnchorPos = -1;
  // A drop cap's (kind 8) data block; owned.
  uint8_t* DropCapData = nullptr;
  // Notes: a mark (kind 3) names its body (kind 4); the body records whether it is a footnote
  // (0) or an endnote (1). A mark shows its number unless it has a custom text.
  TField* NoteBody = nullptr;
  uint8_t NoteKind = 0;
  bool CustomMark = false;
  int32_t NoteNumber = 0;
  // Sets a note mark's number; true when the displayed text changed.
  bool SetNoteNumber(int32_t number);
};

// A section: its page settings and columns. Header and footer slots are added by the section code.
class TSection : public THandled<TSection> {
 public:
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
};

// A shape or picture anchored in the text.
class TShape : public THandled<TShape> {
 public:
  bool IsHorizontalRule = false;
  // The layer (3: anchored in a header or footer) and the z-order of its drawing properties.
  uint8_t Layer = 0;
  int32_t ZOrder = 0;
  // Where the last normalisation found the shape's code.
  void* Par = nullptr;
  int32_t Pos = -1;
};

// One level of an automatic list: what the core needs to lay out a label.
struct TListLevel {
  int32_t FirstIndent = 0;
  int32_t LeftIndent = 0;
  bool HasLabel = false;
  // What follows the label: 0 a tab, 1 a blank, 2 nothing.
  uint8_t Follow = 0;
};

class TAutoList : public THandled<TAutoList> {
 public:
  TListLevel Levels[9];
  int32_t LevelCount = 9;
};
