// The Sections panel of the Control Board: the sections of the active document, one row each,
// and the highlighted section's page layout as a text with links (breaks, paper and margins,
// columns, page numbers, line numbers, headers and footers, notes). Each link opens the matching
// dialog, pops up the break menu, toggles an option or creates, shows or deletes a header or
// footer. The panel remembers per document the list's top row and the highlighted section, on
// which the section commands of the board's bottom bar act.
// Definitions: panels/SectionPanel.cpp.
#pragma once

#include <cstdint>

#include "controls/HyperBox.h"
#include "controls/ListBoxEx.h"
#include "platform/ui/Controls.h"

class TDoc;
struct TPageParams;
class TPopupMenu;
class TSection;
struct TTextRange;

class TSectionListBox : public TListBoxEx {
 public:
  explicit TSectionListBox(TComponent* owner) : TListBoxEx(owner) {}
  const char* ClassName() const override { return "TSectionListBox"; }
  void WndProc(TMessage& m) override;
};

// The description's link ids.
namespace SectionLink {
inline constexpr int32_t kBreakBefore = 7, kBreakAfter = 8, kColumns = 9, kPaper = 10, kMargins = 11, kMirror = 12,
                         kSuppressEndnotes = 13, kFootnoteSeparators = 14, kEndnoteSeparators = 15, kPageNumbering = 16,
                         kLineNumbers = 17, kFirstHeaderFooter = 18, kDifferentFirst = 42, kOddEven = 43,
                         kFootnoteOptions = 44, kEndnoteOptions = 45;
// Header or footer kind h (a THeaderFooterSlot), action a: 0 create, 1 view or edit, 2 create
// own, 3 delete.
constexpr int32_t HeaderFooter(int kind, int action) { return kFirstHeaderFooter + 4 * kind + action; }
// The link to section n (from 1).
constexpr int32_t Section(int n) { return kEndnoteOptions + n; }
}  // namespace SectionLink

enum TSectionLinkKind : uint8_t { slkLink = 0, slkToggle = 1 };

class TSectionPanel : public TControl {
 public:
  explicit TSectionPanel(TComponent* owner);
  ~TSectionPanel() override;
  const char* ClassName() const override { return "TSectionPanel"; }

  TNonDlgLabel* Title;
  TSectionListBox* List;
  TNonDlgLabel* PropertiesLabel;
  THyperBox* Box;
  TPopupMenu* BoxMenu;
  // A resize came while no document was active.
  bool LayoutPending = false;

  void Update();
  void UpdateColors();
  // The board changed fonts and colours: the description is built again.
  void DropDescription();
  void Resized() override;
  void Paint(TCanvas& c) override;
  void LinkClick(int32_t id);
  // The description box's menu (6590 expand all, 6591 collapse all).
  void MenuCommand(int32_t id);
  // The mouse over row i of the list (-1: elsewhere).
  void HoverRow(int row);
  // The user picked row i (a click, or a link to a section).
  void HighlightRow(int row);

 private:
  void LayOut();
  void DrawItem(TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state);
  bool hoverShown_ = false;
  int hoverRow_ = -1;
  const TDoc* caretDoc_ = nullptr;
  int32_t caretSection_ = -2;
};

// The panel, once made (nil before).
TSectionPanel* SectionPanel();

// The highlighted section of a document (-1 for none), and the sections above (offset -1) and
// below (1) it in the list; the section commands act on them.
int32_t HighlightedSectionIndex(TDoc& doc);
TSection* HighlightedSection(TDoc& doc, int offset = 0);
// The section commands moved the caret to a section: the list highlights it.
void ShowSectionInPanel(TDoc& doc, TSection* section);

// The description of section s (0-based) with the expanded categories (bit k: category k).
WideString DescribeSection(TDoc& doc, int32_t s, uint8_t expanded);
// The section the panel highlights from the caret and the selection (-1 for none).
int32_t CaretSectionIndex(TDoc& doc);
WideString SectionLinkHint(int32_t id);
TSectionLinkKind SectionLinkKind(int32_t id);
// The page parameters applied to a range as one undoable operation ("format sections").
bool ApplySectionPageParams(TDoc& doc, const TPageParams& page, const TTextRange& range);
