// Automatic lists: the list a paragraph format names, numbers written in a numbering style, and
// the level previews of the list dialogs. The records are in document/Objects.h; numbering and
// the list operations are TDoc members (document/Lists.cpp, document/ListOps.cpp).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "document/Objects.h"
#include "platform/rtl/StringList.h"

class TDoc;
class TPar;
class TStyle;
class TStyleList;

// The list a paragraph format refers to; nil when none (or when the handle names no list).
TAutoList* ListOfFormat(const TParFormat& format);
// The level a paragraph of the list shows: its list-level attribute (0 when undefined), level 0
// in a single-level list.
int32_t ListLevelOfFormat(const TAutoList& list, const TParFormat& format);

// A number as text in a numbering style (empty for bullets and unknown styles). Styles 5 to 7
// write the absolute value in the language of the character format at the paragraph's end.
WideString FormatListNumber(TDoc* doc, TPar* par, int32_t number, int32_t style);

// Numbers the document's lists when a paragraph of first..last (document indices) that is in a
// list has no label yet, as in a document loaded without a window, which the writers of labels
// (text, PDF) need.
void NumberListsIfUnnumbered(TDoc& doc, int32_t first, int32_t last);

// A character that starts a bullet typed by hand: "*", ">", U+2022 or a hyphen or dash.
bool IsTypedBulletChar(char16_t c);

// One formatted number of a level preview and the placeholder it replaced.
using TLevelLabelMap = std::vector<std::pair<WideString, char16_t>>;

// Set when a label changed its text or place, so that layout knows lines moved; layout clears it.
extern bool ListLabelsChanged;

// The list gallery (dialogs/ListGallery.h): the lists that serve as templates, in gallery order
// (simple bulleted, simple numbered, then outline lists). LoadListGallery loads it when it is not
// loaded yet, from the settings' stored gallery unless reset is set, else the built-in one; lists
// put in ListGalleryLists by a caller count as loaded.
void LoadListGallery(uint8_t reset);
std::vector<TAutoList*>& ListGalleryLists();
// The sample label of a level: its template with each placeholder replaced by the start value of
// its level in that level's style (in a single-level list, level counts items: start + level).
WideString LevelLabelSample(const TAutoList& list, int32_t level, TLevelLabelMap* map);

// What a list preview names beside its rows, also how the callers of the list dialog describe the
// style whose list format is edited. The model fills it; the previews (dialogs/ListPreview.h)
// read it.
class TGenerateListPreviewOptions : public TObject {
 public:
  // The list whose associated styles are named.
  TAutoList* List = nullptr;
  // The style being edited (none: nil), its style list and its index there.
  const TStyle* Style = nullptr;
  const TStyleList* StyleList = nullptr;
  int32_t StyleIndex = -1;
  // Style names, each with the level (0..8) at which that style uses the list as object.
  TStringList StyleNames;
  // 1: no style names are drawn.
  uint8_t HideStyleNames = 0;
  // 1: the edited style is named at the level the caller passed rather than the current one.
  uint8_t UseGivenLevel = 0;
  // The style-controlled list the caller considers current (nil: none).
  TAutoList* StyleControlledList = nullptr;
};
// The bullets-and-numbering dialog (dialogs/ListForm.h, reached through document/DialogLinks.h);
// true on OK with the chosen list (nil for none, or a new list the caller owns, or one of the lists
// to edit), the level and, with flag 8, the apply scope (0 the current or selected paragraphs, 1
// the whole list) written back. Tests script the answer through the hook, which comes first;
// without the dialog the answer is Cancel.
using TListFormHook = bool (*)(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc,
                               uint8_t flags, TList* listsToEdit);
void SetListFormHook(TListFormHook hook);
bool ExecuteListForm(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                     TGenerateListPreviewOptions* options, TList* listsToEdit, uint8_t* applyScope = nullptr);
// What the list code reads of a picture bullet's shape (document/Shapes.cpp): the natural
// height of its picture in twips (0 when unknown), and setting its two scales in percent.
int32_t ShapePictureHeight(const TShape& shape);
// The stored file of a shape's picture (empty when unknown).
WideString ShapeFileName(const TShape& shape);
void SetShapeScales(TShape& shape, int32_t scaleX, int32_t scaleY);
// The 1-based positions of the level-number placeholders (the units 0..8) in a level's label
// template, in order; positions past 255 are not counted (the files store them in a byte).
std::vector<uint8_t> LevelNumberPositions(const WideString& text);
