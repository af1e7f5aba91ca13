/*
 * Edits a list format in working copies and, in its lower half, manages the shared list gallery.
 * Prepare makes one working list per kind and points Current at one of them, or at the null or
 * mixed marker it was given. LoadControls writes the current level to the controls, and
 * ControlChange, LevelTextChanged and InsertLevelNumber write edits back. While busy_ is set the
 * controls are being filled from code and their events are dropped. Gallery commands take effect
 * at once through RunGalleryCommand, whereas ExecuteListFormDialog hands the edited list to the
 * caller only on OK.
 */
#include "dialogs/ListForm.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "controls/CommandBar.h"
#include "controls/ListBoxEx.h"
#include "controls/PopupWindows.h"
#include "controls/ValEdit.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/FontFormat.h"
#include "dialogs/FormParts.h"
#include "dialogs/LevelTextEdit.h"
#include "dialogs/ListGallery.h"
#include "dialogs/ListHelpers.h"
#include "dialogs/Symbols.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "files/ClipLibrary.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

using FormParts::Need;

namespace {

constexpr int32_t kUndef = kUndefined32;
// In twips: 31680 / 1440 is 22 inches.
constexpr int32_t kMaxIndent = 31680;
constexpr int32_t kNoNumber = 255;
// The outline lists of the built-in gallery that seed the level stores: bullets and 1., 1.1., ...
constexpr int32_t kBulletStoreList = 65552, kNumberStoreList = 65551;
// The number styles of the style box, in its order; the three word styles get their samples when
// the form is made.
constexpr int32_t kNumberStyles[] = {kNoNumber, 0, 1, 2, 3, 4, 5, 6, 7, 22};
// Sample i belongs to kNumberStyles[i + 1], because that table begins with kNoNumber;
// FillNumberStyles relies on the two staying in step.
const char16_t* const kStyleSamples[] = {u"1, 2, 3, ...", u"I, II, III, ...", u"i, ii, iii, ...",
                                         u"A, B, C, ...", u"a, b, c, ..."};
// The buttons of GalleryBar in their order. 9500 is absent because it has its own bar on the tab
// control.
constexpr int32_t kGalleryCommands[] = {9501, 9502, 9503, 9504, 9505, 9506, 9507, 9508, 9520, 9521};

int32_t Indent(const TListLevel& l, int which) {
  const int32_t v = l.ParFormat.Get(which);
  // Both markers of an unset indent read as 0, so callers can add left and first-line indents
  // without a marker spoiling the sum.
  return v == kUndef || v == -32768 ? 0 : v;
}

// Clamped before the cast, since a number outside 0 to 255 would otherwise wrap round to some
// other style.
bool IsBullet(const TListLevel& l) { return IsBulletNumberStyle(static_cast<uint8_t>(std::clamp(l.NumberStyle, 0, 255))); }

// The text holds the placeholder of a level.
bool HoldsPlaceholder(const WideString& text, int32_t level) {
  // A placeholder is the code unit equal to the level's index, so level 0 is searched as character
  // 0.
  return text.find(static_cast<char16_t>(level)) != WideString::npos;
}

// Inserts a level's placeholder when a number style is chosen for a text without it: at the end,
// or before a closing separator that stands alone or follows another separator ("." gives "1.",
// "()" gives "(1)").
void InsertPlaceholder(WideString& text, int32_t level) {
  const auto unit = static_cast<char16_t>(level);
  const size_t n = text.size();
  // In "a." the closing separator follows a letter, so the placeholder goes to the end and gives
  // "a.1" rather than "a1.".
  if (n > 0 && IsWordSeparator(text[n - 1]) && (n == 1 || IsWordSeparator(text[n - 2])))
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(n - 1), unit);
  else
    text.push_back(unit);
}

// A client point of a control on the screen.
TPoint ScreenOf(const TWindow& w, TPoint p) {
  // The screen origin seen from the window is the window's own screen position with the sign
  // turned, hence the subtraction.
  const TPoint origin = w.ScreenToClient({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

void Remove(WideString& text, char16_t unit) { text.erase(std::remove(text.begin(), text.end(), unit), text.end()); }

}  // namespace

// The handlers registered here only capture this; the controls they use are bound later, in
// Loaded.
TListForm::TListForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("TabCtrl1Change", [this](TObject*) { TabCtrl1Change(); });
  RegisterMethod("PreviewPntBxPaint", [this](TObject*) {
    if (TCanvas* c = PreviewPntBx->Canvas()) PaintPreview(*c);
  });
  RegisterMethod("BulPntBxPaint", [this](TObject*) {
    if (TCanvas* c = BulPntBx->Canvas()) PaintBullet(*c);
  });
  RegisterMethod("BulSymbolBtnClick", [this](TObject*) {
    // A chosen symbol changes the level's text and font and may change its number style, so the
    // controls are reloaded rather than just repainted.
    if (HasSingleList() && ChooseSymbol(CurLevel())) LoadControls();
  });
  RegisterMethod("BulPicBtnClick", [this](TObject*) {
    if (HasSingleList() && ChoosePicture(CurLevel(), Doc)) LoadControls();
  });
  RegisterMethod("BulPicSizeBtnClick", [this](TObject*) {
    if (HasSingleList() && ExecuteBulPicSizeForm(*Current, Level, Doc, Options, 0)) {
      PreviewPntBx->Invalidate();
      BulPntBx->Invalidate();
    }
  });
  RegisterMethod("FntBtnClick", [this](TObject*) {
    if (!HasSingleList()) return;
    // Set before the font dialog opens, so that its preview shows this level's own label.
    FontFormatPreviewText() = LevelLabelSample(*Current, Level, nullptr);
    if (ExecuteFontFormatForm(CurLevel().CharFormat, 5, 9000)) LoadControls();
  });
  RegisterMethod("LstBxClick", [this](TObject*) { UpdateGalleryButtons(); });
}

TListForm::~TListForm() = default;

void TListForm::Loaded() {
  TStdDlgForm::Loaded();
  PreviewPntBx = Need<TPaintBox>(*this, "PreviewPntBx");
  BulPntBx = Need<TPaintBox>(*this, "BulPntBx");
  TabCtrl1 = Need<TTabControl>(*this, "TabCtrl1");
  TabCtrl2 = Need<TTabControl>(*this, "TabCtrl2");
  LvlPanel = Need<TPanel>(*this, "LvlPanel");
  LvlTypePanel = Need<TPanel>(*this, "LvlTypePanel");
  BulLvlPanel = Need<TPanel>(*this, "BulLvlPanel");
  NumLvlPanel = Need<TPanel>(*this, "NumLvlPanel");
  NoListPanel = Need<TPanel>(*this, "NoListPanel");
  LvlLstBx = Need<TListBox>(*this, "LvlLstBx");
  BulLvlRadBtn = Need<TRadioButton>(*this, "BulLvlRadBtn");
  NumLvlRadBtn = Need<TRadioButton>(*this, "NumLvlRadBtn");
  BulFntBtn = Need<TButton>(*this, "BulFntBtn");
  BulPicSizeBtn = Need<TButton>(*this, "BulPicSizeBtn");
  FollowBulCmbBx = Need<TComboBox>(*this, "FollowBulCmbBx");
  FollowNumCmbBx = Need<TComboBox>(*this, "FollowNumCmbBx");
  NumStyleCmbBx = Need<TComboBox>(*this, "NumStyleCmbBx");
  PrevLvlNumCmbBx = Need<TComboBox>(*this, "PrevLvlNumCmbBx");
  NumAlignCmbBx = Need<TComboBox>(*this, "NumAlignCmbBx");
  ApplyCmbBx = Need<TComboBox>(*this, "ApplyCmbBx");
  IndentBulUpDnEdt = Need<TUpDownEdit>(*this, "IndentBulUpDnEdt");
  IndentTextUpDnEdt = Need<TUpDownEdit>(*this, "IndentTextUpDnEdt");
  NumAlignUpDnEdt = Need<TUpDownEdit>(*this, "NumAlignUpDnEdt");
  IndentParTextUpDnEdt = Need<TUpDownEdit>(*this, "IndentParTextUpDnEdt");
  StartAtUpDnEdt = Need<TUpDownEdit>(*this, "StartAtUpDnEdt");
  LvlTxtLbl = Need<TLabel>(*this, "LvlTxtLbl");
  PrevLvlNumLbl = Need<TLabel>(*this, "PrevLvlNumLbl");
  FollowNumLbl = Need<TLabel>(*this, "FollowNumLbl");
  ApplyLbl = Need<TLabel>(*this, "ApplyLbl");
  StyleHintLbl = Need<TLabel>(*this, "StyleHintLbl");
  static const char* const noList[4] = {"NoListLbl1", "NoListLbl2", "NoListLbl3", "NoListLbl4"};
  for (int i = 0; i < 4; ++i) NoListLbl[i] = Need<TLabel>(*this, noList[i]);
  RestartChkBx = Need<TCheckBox>(*this, "RestartChkBx");
  LegalNumChkBx = Need<TCheckBox>(*this, "LegalNumChkBx");
  LstBx = Need<TListBoxEx>(*this, "LstBx");

  for (TUpDownEdit* e : {IndentBulUpDnEdt, IndentTextUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt}) {
    e->SetSepDigits(2);
    e->SetUnitTail();
    // Indents may be negative, so the range is symmetric: a number can stand left of the margin.
    e->Min = -TwipsToUnits100(kMaxIndent);
    e->Max = TwipsToUnits100(kMaxIndent);
    e->OnValChange = [this](TObject* sender) { ControlChange(sender); };
  }
  StartAtUpDnEdt->SetSepDigits(0);
  StartAtUpDnEdt->SetIncrement(1);
  StartAtUpDnEdt->Max = 32767;
  StartAtUpDnEdt->OnValChange = [this](TObject* sender) { ControlChange(sender); };

  // The number text's editor sits where the label points, in the tab order of the level box.
  LevelText = new TLevelTextEdit(this);
  LevelText->SetParent(NumLvlPanel);
  LevelText->TabStop = true;
  LevelText->OnChange = [this](TObject*) { LevelTextChanged(); };
  LvlTxtLbl->SetFocusControl(LevelText);

  PrevLvlNumCmbBx->ItemHeight = 15;
  PrevLvlNumCmbBx->OnDrawItem = [this](TObject*, TCanvas& c, int index, const TRect& r, bool) {
    // Index -1 is the box with nothing chosen, its normal state, and is painted as an empty field.
    if (index < 0) {
      c.FillRectColor(r, Theme::kFieldBack);
      return;
    }
    // The row index can serve as the level, because LoadControls adds the levels from 0 upwards.
    c.FillRectColor(r, LevelPlaceholderColor(index));
    DrawTextAt(c, r.left + 2, r.top + (r.Height() - UiLineHeight(c)) / 2,
               PrevLvlNumCmbBx->Items()[static_cast<size_t>(index)], Theme::kText);
  };
  PrevLvlNumCmbBx->OnSelect = [this](TObject* sender) { ControlChange(sender); };
  LvlLstBx->OwnerDraw = true;
  LvlLstBx->OnDrawItem = [](TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state) {
    c.FillRectColor(r, (state & odSelected) ? Theme::kSelection : Theme::kFieldBack);
    DrawTextAt(c, r.left + 4, r.top, list.Items[static_cast<size_t>(index)],
               (state & odSelected) ? Theme::kSelectionText : Theme::kText);
  };

  LstBx->OwnerDraw = true;
  LstBx->OnDrawItem = [this](TListBox&, TCanvas& c, int index, const TRect& r, uint8_t state) {
    DrawGalleryCell(c, index, r, state);
  };
  LstBx->OnDblClick = [this](TObject*) {
    // A double-click stands for the main command of the tab: 9501 loads a gallery entry, 9520 ties
    // the edited style to a list.
    const int32_t id = GalleryTab() ? 9501 : 9520;
    if (GalleryCommandEnabled(id)) RunGalleryCommand(id);
  };

  // The command that adds the edited list to the gallery sits on the tab control; the gallery's
  // own commands stand beside its list.
  AddBar = new TCommandBar(TabCtrl1);
  AddBar->SetParent(TabCtrl1);
  SetupBar(*AddBar, {9500}, 40);
  // Its place grows with the interface font while the form keeps its size: kept inside the tab
  // control, so that a large font does not cut the button off at the control's right edge.
  AddBar->SetBounds(std::min(ScaleByGuiFont(390), TabCtrl1->Width() - AddBar->Width() - 4),
                    std::min(ScaleByGuiFont(151), TabCtrl1->Height() - AddBar->Height() - 4), AddBar->Width(),
                    AddBar->Height());
  GalleryBar = new TCommandBar(this);
  GalleryBar->SetParent(this);
  SetupBar(*GalleryBar, std::vector<int32_t>(std::begin(kGalleryCommands), std::end(kGalleryCommands)), 64);
  GalleryBar->SetBounds(LstBx->Left() + LstBx->Width() + 6, LstBx->Top(), 64, LstBx->Height());
  FillNumberStyles();
}

void TListForm::SetupBar(TCommandBar& bar, const std::vector<int32_t>& ids, int32_t width) {
  bar.BuildButtons(ids, 0, 0, width, 0, 0);
  // The dialog runs and enables these commands itself, not the command manager.
  for (TWindow* w : bar.Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(w))
      b->OnClick = [this](TObject* sender) {
        // The button carries its command in Tag. The enabled test is repeated at the click,
        // because the state may have changed since the button was last updated.
        const auto id = static_cast<int32_t>(static_cast<TComponent*>(sender)->Tag);
        if (GalleryCommandEnabled(id)) RunGalleryCommand(id);
      };
}

void TListForm::FillNumberStyles() {
  NumStyleCmbBx->ClearItems();
  NumStyleCmbBx->AddItem(MsgW(SNone), kNoNumber);
  // The five plain styles have fixed samples; i + 1 skips the kNoNumber entry added above.
  for (int i = 0; i < 5; ++i) NumStyleCmbBx->AddItem(kStyleSamples[i], kNumberStyles[i + 1]);
  // The word styles in the language of the text where the active document's selection starts.
  TDoc* doc = ActiveDocument();
  // The caret's paragraph is clamped to the document; par stays null without a document or without
  // paragraphs.
  TPar* par = doc && doc->ParCount() > 0 ? doc->Par(std::clamp(doc->Caret.Pos.Par, 0, doc->ParCount() - 1)) : nullptr;
  for (int32_t style = 5; style <= 7; ++style) {
    std::vector<std::string> samples;
    // The numbers 1, 2 and 3 are formatted in the style itself and joined to one sample line.
    for (int32_t n = 1; n <= 3; ++n) samples.push_back(WideToUtf8(FormatListNumber(doc, par, n, style)));
    NumStyleCmbBx->AddItem(FormatMsgW(SListNumberSamples, {samples[0], samples[1], samples[2]}), style);
  }
  NumStyleCmbBx->AddItem(u"01, 02, 03, ...", 22);
}

// Kinds are 0 bulleted, 1 numbered and 2 outline, which are also the tab positions and the indexes
// of Working. -1 means that no single list is being edited.
int TListForm::CurrentKind() const { return HasSingleList() ? Current->GetListKind() : -1; }

bool TListForm::StyleEdited() const { return Options && Options->Style; }

TListLevel& TListForm::CurLevel() { return Current->Level(Level); }

void TListForm::SeedStores(const TAutoList& list) {
  // Only outline lists seed the stores. Each level lands in the store of its own type, so
  // switching a level to the other type and back finds its old settings.
  if (list.SingleLevel) return;
  for (int i = 0; i < 9; ++i) {
    const TListLevel& l = list.Levels[i];
    (IsBullet(l) ? BulletStore[i] : NumberStore[i]) = l;
  }
}

void TListForm::Prepare(TAutoList* list, uint8_t level, TDoc* doc, const WideString& caption, uint8_t flags,
                        TGenerateListPreviewOptions* options, TList* listsToEdit) {
  // Stays set until the controls are filled, so that selecting tabs and items below does not run
  // the change handlers.
  busy_ = true;
  LoadListGallery(0);
  SetCaption(caption);
  Doc = doc;
  Options = options;
  Flags = flags;
  // Levels run from 0 to 8. GivenLevel keeps the level asked for, while Level follows the user's
  // choice.
  Level = GivenLevel = std::min<int32_t>(level, 8);
  const bool single = list && list != kMixedListMarker;
  // Without a single list there is nothing to apply to a scope; ExecuteListFormDialog looks at
  // this reduced copy of the flags before it answers a scope.
  if (!single) Flags &= ~lfApplyScope;

  // The list formats other styles use, when a style is edited and the caller names none.
  TabCtrl2->SetTabIndex(0);
  if (StyleEdited() && !options->StyleControlledList && doc) {
    const TStyleList& styles = options->StyleList ? *options->StyleList : *doc->Styles;
    TAutoList* own = nullptr;
    auto edited = [&](TAutoList* docList) -> TAutoList* {
      // The caller's lists to edit stand for the document's lists of the same index.
      if (!docList || !listsToEdit) return docList;
      const int32_t i = doc->ListOfLists->IndexOf(docList);
      return i >= 0 && i < listsToEdit->Count ? listsToEdit->Get<TAutoList>(i) : docList;
    };
    for (int32_t i = 0; i < styles.StyleCount(); ++i) {
      const TStyle* s = styles.StyleAt(i);
      if (!s || !s->HasAutoList()) continue;
      TAutoList* l = edited(ListOfFormat(s->ParFormat));
      if (!l) continue;
      // The style's own list is held back here and joins the box only if the test after the loop
      // accepts it.
      if (s == options->Style) {
        own = l;
        continue;
      }
      // Several styles can share one list, which should appear in the box only once.
      if (std::find(StyleLists.begin(), StyleLists.end(), l) == StyleLists.end()) StyleLists.push_back(l);
    }
    // The own list becomes the associated one when it is the list being edited or when another
    // style uses it too; the dialog then opens on the second tab with it highlighted.
    if (own && (own == list || std::find(StyleLists.begin(), StyleLists.end(), own) != StyleLists.end())) {
      Associated = own;
      if (std::find(StyleLists.begin(), StyleLists.end(), own) == StyleLists.end()) StyleLists.push_back(own);
      TabCtrl2->SetTabIndex(1);
    }
  }
  if (StyleLists.empty()) {
    // With no lists to offer the second tab goes, so GalleryTab answers true from here on.
    TabCtrl2->DeleteTab(1);
    Associated = nullptr;
  }

  if (!(Flags & lfGalleryHalf)) {
    TDlgButtons* buttons = DlgButtons();
    const int okTop = buttons && buttons->Button(dbOK) ? buttons->Button(dbOK)->Top() : ClientRect().Height() - 30;
    // The form shrinks by the distance from the lower tab control to the OK button: with the tabs
    // at 260 and OK at 420 it loses 160 pixels. The buttons are then placed again for the new
    // height.
    shortenedBy_ = okTop - TabCtrl2->Top();
    TabCtrl2->Hide();
    LstBx->Hide();
    GalleryBar->Hide();
    SetClientSize(ClientRect().Width(), ClientRect().Height() - shortenedBy_);
    if (buttons) buttons->Place();
  }
  const int kind = single ? list->GetListKind() : -1;
  if ((Flags & lfFixedKind) && kind >= 0) {
    // With a fixed kind only one tab remains, so its index is 0 whatever the kind; LoadControls
    // and TabCtrl1Change allow for that.
    std::vector<WideString> tabs{TabCtrl1->Tabs()[static_cast<size_t>(kind)]};
    TabCtrl1->SetTabs(tabs);
  }

  TDlgButtons* buttons = DlgButtons();
  // Read again because the buttons may have moved when the form was shortened.
  const int okTop = buttons && buttons->Button(dbOK) ? buttons->Button(dbOK)->Top() : ClientRect().Height() - 30;
  ApplyLbl->SetVisible(Flags & lfApplyScope);
  ApplyCmbBx->SetVisible(Flags & lfApplyScope);
  StyleHintLbl->SetBounds(StyleHintLbl->Left(), okTop - 10, StyleHintLbl->Width(), StyleHintLbl->Height());
  if (Flags & lfApplyScope) {
    ApplyCmbBx->SetBounds(ApplyCmbBx->Left(), okTop, ApplyCmbBx->Width(), ApplyCmbBx->Height());
    ApplyLbl->SetBounds(ApplyLbl->Left(), okTop + 4, ApplyLbl->Width(), ApplyLbl->Height());
    const bool selection = doc && doc->HasSelection();
    ApplyCmbBx->AddItem(MsgW(selection ? SSelectedParagraphs : SCurrentParagraph1910), 0);
    ApplyCmbBx->AddItem(MsgW(SWholeList), 1);
    TAutoList* docList = list;
    // For a list that a style uses, the choice is locked to the paragraphs. When the selection
    // holds the only uses of the list, the next branch locks it to the whole list instead.
    if (doc && doc->StyleUsesList(docList)) {
      ApplyCmbBx->SetItemIndex(0);
      ApplyCmbBx->SetEnabled(false);
    } else if (doc && selection && doc->ListUsedOnlyBySelection(docList)) {
      ApplyCmbBx->SetItemIndex(1);
      ApplyCmbBx->SetEnabled(false);
    } else {
      // Otherwise the user decides, starting with the selected paragraphs if there are some and
      // with the whole list if not.
      ApplyCmbBx->SetItemIndex(selection ? 0 : 1);
    }
  }

  // The working lists: the given list for its kind, the gallery's defaults for the others.
  for (int k = 0; k < 3; ++k) {
    // Edits go to these copies, so a cancelled dialog leaves the caller's list as it was. Each
    // kind has its own copy, which keeps the edits of one tab while another is shown.
    Working[k].reset(CreateAutoList());
    if (k == kind) {
      Working[k]->Assign(*list);
    } else if (TAutoList* def = ListGalleryDefaultList(k)) {
      if (k == 1)
        Working[k]->Assign(*def);
      else
        Working[k]->AssignMapped(*def, doc);
    }
  }
  // Null and the mixed marker are passed through as they are; code that reads a level has to ask
  // HasSingleList first.
  Current = single ? Working[kind].get() : list;

  // The order matters: the built-in levels fill both stores, then the edited list's own levels
  // replace those of their type.
  TAutoList seed;
  if (BuiltinGalleryList(kBulletStoreList, seed))
    for (int i = 0; i < 9; ++i) BulletStore[i] = seed.Levels[i];
  if (BuiltinGalleryList(kNumberStoreList, seed))
    for (int i = 0; i < 9; ++i) NumberStore[i] = seed.Levels[i];
  if (single && !Current->SingleLevel) SeedStores(*Current);

  // Slot 0 belongs to the preview box and slot i + 1 to gallery cell i.
  Metrics.assign(1, TListPreviewMetrics{});
  LoadControls();
  busy_ = false;
  UpdateGalleryButtons();
}

void TListForm::ArrangePanels(bool outline) {
  // Both level panels share one place, since at most one of them is shown. The outline position
  // leaves room for the level list and the type buttons.
  const int left = outline ? 192 : 144, top = outline ? 52 : 36;
  BulLvlPanel->SetBounds(left, top, BulLvlPanel->Width(), BulLvlPanel->Height());
  NumLvlPanel->SetBounds(left, top, NumLvlPanel->Width(), NumLvlPanel->Height());
  // A single-level list has no level-number box: the follow box moves up into its row.
  FollowNumLbl->SetBounds(FollowNumLbl->Left(), outline ? 81 : 55, FollowNumLbl->Width(), FollowNumLbl->Height());
  FollowNumCmbBx->SetBounds(114, outline ? 78 : 52, FollowNumCmbBx->Width(), FollowNumCmbBx->Height());
  LevelText->SetBounds(206, 26, 106, 22);
}

void TListForm::LoadControls() {
  // The earlier state is put back at the end, because Prepare calls this with busy_ already set
  // and still needs it afterwards.
  const bool was = busy_;
  busy_ = true;
  const bool single = HasSingleList();
  const int kind = CurrentKind();
  const bool outline = kind == 2;
  for (int i = 0; i < 4; ++i) NoListLbl[i]->Hide();
  if (!single) {
    // Picks the message shown when there is no single list: 1 for mixed lists, 0 when no style is
    // edited, 2 for a style with no lists to choose from and 3 for a style that has some.
    int shown = Current == kMixedListMarker ? 1 : !StyleEdited() ? 0 : StyleLists.empty() ? 2 : 3;
    NoListLbl[shown]->Show();
    StyleHintLbl->Hide();
  }
  ArrangePanels(outline);
  bool bulletLevel = false;
  if (single) {
    TListLevel& l = CurLevel();
    bulletLevel = IsBullet(l);
    LvlLstBx->SetItemIndex(Level);
    BulLvlRadBtn->SetChecked(bulletLevel);
    NumLvlRadBtn->SetChecked(!bulletLevel);
    if (!bulletLevel) {
      const int32_t style = l.NumberStyle;
      NumStyleCmbBx->SetItemIndex(NumStyleCmbBx->IndexOfData(style));
      // Legal numbering fixes the number format of an outline level, so the style box is locked
      // while it is on.
      NumStyleCmbBx->SetEnabled(!outline || !l.Legal);
      // Roman numerals, letters and number words have no zero. The minimum becomes 1 for them, and
      // a stored start of 0 is raised in the list itself, not just in the field.
      const bool lettered = style >= 1 && style <= 7;
      StartAtUpDnEdt->Min = lettered ? 1 : 0;
      if (lettered && l.Start < 1) l.Start = 1;
      // Styles 1 to 4 show the start value in their own notation and 22 with two digits; the rest
      // show a plain number.
      StartAtUpDnEdt->SetKind(style >= 1 && style <= 4 ? style : style == 22 ? vkTwoDigits : vkNumber);
      StartAtUpDnEdt->SetValue(std::clamp(l.Start, StartAtUpDnEdt->Min, StartAtUpDnEdt->Max));
      StartAtUpDnEdt->SetEnabled(style != kNoNumber);
      LevelText->SetText(l.NumberText);
      // The caret goes to this level's own number, or to the start when the text has none.
      const size_t at = l.NumberText.find(static_cast<char16_t>(Current->UsedLevel(Level)));
      LevelText->SetCaretPos(at == WideString::npos ? 0 : static_cast<int32_t>(at));
      PrevLvlNumCmbBx->ClearItems();
      // Only this level and those above it are offered, each carrying its index as data.
      for (int32_t k = 0; k <= Level; ++k) PrevLvlNumCmbBx->AddItem(FormatMsgW(SLevel, {std::to_string(k + 1)}), k);
      PrevLvlNumCmbBx->SetItemIndex(-1);
      FollowNumCmbBx->SetItemIndex(std::min<int>(l.Follow, 2));
      RestartChkBx->SetChecked(!l.NoRestart);
      LegalNumChkBx->SetChecked(l.Legal != 0);
      NumAlignCmbBx->SetItemIndex(std::min<int>(l.Alignment, 2));
      IndentParTextUpDnEdt->SetLengthValue(Indent(l, TParFormat::LeftIndent));
      // The field shows where the number stands, not the raw first-line indent: left 720 with
      // first line -360 gives 360.
      NumAlignUpDnEdt->SetLengthValue(Indent(l, TParFormat::LeftIndent) + Indent(l, TParFormat::FirstIndent));
    } else {
      BulPntBx->Invalidate();
      // Font and picture size exclude each other: a picture bullet has no font to set, and a
      // character bullet has no picture to size.
      BulFntBtn->SetEnabled(!l.Picture);
      BulPicSizeBtn->SetEnabled(l.Picture != nullptr);
      FollowBulCmbBx->SetItemIndex(std::min<int>(l.Follow, 2));
      IndentTextUpDnEdt->SetLengthValue(Indent(l, TParFormat::LeftIndent));
      IndentBulUpDnEdt->SetLengthValue(Indent(l, TParFormat::LeftIndent) + Indent(l, TParFormat::FirstIndent));
    }
    StyleHintLbl->SetVisible(outline && StyleEdited() && !Options->StyleControlledList);
  }
  LvlPanel->SetVisible(outline);
  LvlTypePanel->SetVisible(outline);
  PrevLvlNumLbl->SetVisible(outline);
  PrevLvlNumCmbBx->SetVisible(outline);
  LegalNumChkBx->SetVisible(outline);
  // At most one of these two panels is visible: the kind decides for simple lists, the type of the
  // level for outlines.
  BulLvlPanel->SetVisible(single && (kind == 0 || (outline && bulletLevel)));
  NumLvlPanel->SetVisible(single && (kind == 1 || (outline && !bulletLevel)));
  // The first level has no higher level to restart after.
  RestartChkBx->SetVisible(outline && Level > 0);
  NoListPanel->SetVisible(!single);
  if (Flags & lfGalleryHalf) {
    AddBar->SetVisible(GalleryTab() && single);
    // Skipped while 9501 loads an entry, so the box keeps its rows and its highlight instead of
    // being filtered again by the new kind.
    if (!galleryLoading_) RebuildGalleryBox();
  } else {
    AddBar->Hide();
    if (TDlgButtons* b = DlgButtons())
      if (TDlgButton* ok = b->Button(dbOK)) ok->SetEnabled((Flags & lfFixedKind) || single);
  }
  TabCtrl1->SetTabIndex((Flags & lfFixedKind) ? 0 : kind);
  PreviewPntBx->Invalidate();
  UpdateGalleryButtons();
  busy_ = was;
}

void TListForm::ControlChange(TObject* sender) {
  if (busy_) return;
  if (sender == TabCtrl2) {
    // The two lower tabs fill the box from different sources, so a switch reloads and rebuilds it.
    LoadControls();
    return;
  }
  if (!HasSingleList()) return;
  TListLevel& l = CurLevel();
  // An undefined indent counts as 0 once a field changes.
  for (int which : {TParFormat::FirstIndent, TParFormat::LeftIndent})
    l.ParFormat.Set(which, Indent(l, which));
  // The old values are taken before the branches below change one of them; the indent fields
  // compute from both.
  const int32_t li = l.ParFormat.Get(TParFormat::LeftIndent), fi = l.ParFormat.Get(TParFormat::FirstIndent);
  bool reload = false;
  // Incomplete input answers false and leaves the level untouched, so the user can go on typing.
  auto valid = [](TValEdit* e, int32_t& twips) {
    int32_t v = 0;
    if (!e->GetValidValue(v)) return false;
    twips = e->GetLengthValue();
    return true;
  };
  int32_t v = 0;
  if (sender == LvlLstBx) {
    // Without a selected row the level stays, as an index of -1 must not reach CurLevel.
    if (LvlLstBx->ItemIndex() >= 0) Level = LvlLstBx->ItemIndex();
    reload = true;
  } else if (sender == BulLvlRadBtn || sender == NumLvlRadBtn) {
    const bool toBullet = sender == BulLvlRadBtn;
    if (!BulLvlRadBtn->Checked() && !NumLvlRadBtn->Checked()) return;
    // Only a real change of type swaps. The level is saved in the store of the type it leaves and
    // takes the settings last kept for the other one.
    if (toBullet != IsBullet(l)) {
      const int i = Current->UsedLevel(Level);
      (toBullet ? NumberStore[i] : BulletStore[i]) = l;
      l = toBullet ? BulletStore[i] : NumberStore[i];
    }
    reload = true;
  } else if (sender == FollowBulCmbBx || sender == FollowNumCmbBx) {
    l.Follow = static_cast<uint8_t>(std::max(0, static_cast<TComboBox*>(sender)->ItemIndex()));
  } else if (sender == IndentTextUpDnEdt || sender == IndentParTextUpDnEdt) {
    if (!valid(static_cast<TValEdit*>(sender), v)) return;
    l.ParFormat.Set(TParFormat::LeftIndent, v);
    // Moving the text keeps the number where it is. With left 720 and first line -360, a new left
    // of 1080 gives 720 - 360 - 1080 = -720, so the number still stands at 360.
    l.ParFormat.Set(TParFormat::FirstIndent, li + fi - v);
  } else if (sender == IndentBulUpDnEdt || sender == NumAlignUpDnEdt) {
    if (!valid(static_cast<TValEdit*>(sender), v)) return;
    // The inverse of the sum shown in the field: a number placed at 0 with left 720 gives a first
    // line of -720.
    l.ParFormat.Set(TParFormat::FirstIndent, v - li);
  } else if (sender == NumStyleCmbBx) {
    const int i = NumStyleCmbBx->ItemIndex();
    if (i < 0) return;
    const auto style = static_cast<int32_t>(NumStyleCmbBx->ItemData(i));
    const int32_t own = Current->UsedLevel(Level);
    // Style and text have to agree: no numbering takes the level's own placeholder out, and
    // another style puts it in when it is missing.
    if (style == kNoNumber)
      Remove(l.NumberText, static_cast<char16_t>(own));
    else if (!HoldsPlaceholder(l.NumberText, own))
      InsertPlaceholder(l.NumberText, own);
    l.NumberStyle = style;
    reload = true;
  } else if (sender == StartAtUpDnEdt) {
    if (!StartAtUpDnEdt->GetValidValue(v)) return;
    l.Start = v;
    reload = true;
  } else if (sender == PrevLvlNumCmbBx) {
    const int k = PrevLvlNumCmbBx->ItemIndex();
    if (k >= 0) InsertLevelNumber(k);
    // InsertLevelNumber does its own repainting and focus change, so the common end of this method
    // is skipped.
    return;
  } else if (sender == RestartChkBx) {
    // The field is stored the other way round: a checked box means NoRestart 0.
    l.NoRestart = RestartChkBx->Checked() ? 0 : 1;
  } else if (sender == LegalNumChkBx) {
    l.Legal = LegalNumChkBx->Checked() ? 1 : 0;
    reload = true;
  } else if (sender == NumAlignCmbBx) {
    l.Alignment = static_cast<uint8_t>(std::max(0, NumAlignCmbBx->ItemIndex()));
  } else {
    return;
  }
  // Reloading is for changes on which other controls depend, such as the type, the style or legal
  // numbering; for the rest a repaint is enough.
  if (reload) {
    LoadControls();
    return;
  }
  PreviewPntBx->Invalidate();
  BulPntBx->Invalidate();
  // On the styles tab the associated list's cell draws the list being edited, so it has to follow.
  // Gallery cells show stored entries and do not change.
  if (!GalleryTab()) LstBx->Invalidate();
}

void TListForm::LevelTextChanged() {
  if (busy_ || !HasSingleList()) return;
  TListLevel& l = CurLevel();
  l.NumberText = LevelText->Text();
  // Deleting the level's own placeholder by hand has the same effect as choosing no numbering;
  // InsertLevelNumber does the reverse.
  if (!HoldsPlaceholder(l.NumberText, Current->UsedLevel(Level)) && l.NumberStyle != kNoNumber) {
    l.NumberStyle = kNoNumber;
    // Keeps the new index from reaching ControlChange, which would treat it as a choice by the
    // user.
    busy_ = true;
    NumStyleCmbBx->SetItemIndex(NumStyleCmbBx->IndexOfData(kNoNumber));
    StartAtUpDnEdt->SetEnabled(false);
    busy_ = false;
  }
  PreviewPntBx->Invalidate();
  if (!GalleryTab()) LstBx->Invalidate();
}

void TListForm::InsertLevelNumber(int k) {
  TListLevel& l = CurLevel();
  const auto unit = static_cast<char16_t>(k);
  int32_t caret = LevelText->CaretPos();
  const size_t old = l.NumberText.find(unit);
  // A number that is already in the text is moved, not doubled. Taking it out from before the
  // caret shifts the caret: with the caret at 3 and the old number at 0, the new one goes in at 2.
  if (old != WideString::npos) {
    l.NumberText.erase(old, 1);
    if (static_cast<int32_t>(old) < caret) --caret;
  }
  caret = std::clamp<int32_t>(caret, 0, static_cast<int32_t>(l.NumberText.size()));
  l.NumberText.insert(l.NumberText.begin() + caret, unit);
  busy_ = true;
  // Inserting the level's own number into an unnumbered level turns numbering on with style 0, as
  // otherwise text and style would disagree.
  if (HoldsPlaceholder(l.NumberText, Current->UsedLevel(Level)) && l.NumberStyle == kNoNumber) {
    l.NumberStyle = 0;
    NumStyleCmbBx->SetItemIndex(NumStyleCmbBx->IndexOfData(0));
    StartAtUpDnEdt->SetEnabled(true);
  }
  LevelText->SetText(l.NumberText);
  // The caret lands behind the new number, ready for a separator to be typed.
  LevelText->SetCaretPos(caret + 1);
  // Clearing the choice lets the same level be picked again.
  PrevLvlNumCmbBx->SetItemIndex(-1);
  busy_ = false;
  if (LevelText->CanFocus()) LevelText->SetFocus();
  PreviewPntBx->Invalidate();
}

void TListForm::TabCtrl1Change() {
  if (busy_) return;
  int kind = TabCtrl1->TabIndex();
  // The single tab left by a fixed kind has index 0, which says nothing about the kind, so the
  // current one is used.
  if (Flags & lfFixedKind) kind = CurrentKind();
  if (kind < 0 || kind > 2) return;
  // Only the pointer moves. What was edited under the previous tab waits in its own working list.
  Current = Working[kind].get();
  Level = std::min<int32_t>(Level, 8);
  LoadControls();
}

// ---- The preview, the bullet and the gallery cells

void TListForm::PaintPreview(TCanvas& c) {
  const TRect r = PreviewPntBx->ClientRect();
  // Drawing fills these metrics, and the hover preview in ExecuteListFormDialog reads them to find
  // its button.
  TListPreviewMetrics& m = Metrics[0];
  DrawListPreview(Current, HasSingleList() ? Level : -1, Doc, static_cast<TColor>(GetPaletteColor(3)), &m, Options, 0,
                  kAutomaticLineCount, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, c);
  FrameRectColor(c, r, Theme::kBorder);
}

void TListForm::PaintBullet(TCanvas& c) {
  const TRect r = BulPntBx->ClientRect();
  if (HasSingleList())
    DrawListPreview(Current, Level, Doc, static_cast<TColor>(GetPaletteColor(3)), nullptr, Options, lpSingleBullet, 1,
                    {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, c);
  FrameRectColor(c, r, Theme::kBorder);
}

// An index of -1 counts as the gallery too, which also covers the control after its second tab was
// removed.
bool TListForm::GalleryTab() const { return TabCtrl2->TabIndex() <= 0; }

int TListForm::FirstRealEntry() const {
  // Where "no list" is a valid answer, the first gallery cell is a null entry, and the commands
  // for stored lists start after it.
  return (Flags & lfNoListValid) && GalleryTab() ? 1 : 0;
}

TAutoList* TListForm::HighlightedEntry() const {
  const int i = LstBx->ItemIndex();
  // Null stands both for no highlight and for the "no list" cell; callers that need the difference
  // check ItemIndex as well.
  return i >= 0 && i < static_cast<int>(BoxLists.size()) ? BoxLists[static_cast<size_t>(i)] : nullptr;
}

void TListForm::RebuildGalleryBox() {
  BoxLists.clear();
  if (GalleryTab()) {
    if (Flags & lfNoListValid) BoxLists.push_back(nullptr);
    // With a single list only entries of its kind are offered, otherwise those of each kind.
    for (TAutoList* g : ListGalleryLists())
      if (!HasSingleList() || g->GetListKind() == CurrentKind()) BoxLists.push_back(g);
  } else {
    BoxLists = StyleLists;
  }
  // The cells are drawn from BoxLists, so the items are empty strings and only their number
  // matters.
  LstBx->Items.assign(BoxLists.size(), WideString());
  Metrics.resize(1 + BoxLists.size());
  int select = LstBx->ItemIndex();
  if (!GalleryTab()) {
    // On the styles tab the highlight follows the associated list; in the gallery the old position
    // is kept as far as the new length allows.
    auto at = std::find(BoxLists.begin(), BoxLists.end(), Associated);
    select = at == BoxLists.end() ? -1 : static_cast<int>(at - BoxLists.begin());
  }
  LstBx->SetItemIndex(-1);
  LstBx->SetTopIndex(0);
  // With an empty box the second value is -1, so nothing is selected.
  LstBx->SetItemIndex(std::min(select, static_cast<int>(BoxLists.size()) - 1));
  // The bar is placed now rather than from within a paint, which must not change the windows.
  LstBx->UpdateScrollBar();
  LstBx->Invalidate();
}

void TListForm::DrawGalleryCell(TCanvas& c, int index, const TRect& r, uint8_t state) {
  if (index < 0 || index >= static_cast<int>(BoxLists.size())) return;
  TAutoList* list = BoxLists[static_cast<size_t>(index)];
  const bool gallery = GalleryTab();
  // The associated list's cell follows the edits.
  TAutoList* shown = !gallery && list == Associated && HasSingleList() ? Current : list;
  // A copy for this cell, because the name settings made below must not reach the caller's options
  // or the other cells.
  TGenerateListPreviewOptions options;
  if (Options) {
    options.Style = Options->Style;
    options.StyleList = Options->StyleList;
    options.StyleIndex = Options->StyleIndex;
    options.StyleControlledList = Options->StyleControlledList;
    options.UseGivenLevel = Options->UseGivenLevel;
  }
  options.HideStyleNames = gallery ? 1 : 0;
  if (!gallery && list) CollectListPreviewStyleNames(options, *list, false, Associated, Level, GivenLevel, Doc);
  uint8_t flags = 0;
  if (gallery && list && list == ListGalleryDefaultList(list->GetListKind())) flags |= lpDefaultMarker;
  // Cell 4 uses slot 5 and so needs a size of 6. This has to come before the reference below is
  // taken, as growing the vector can move its elements.
  if (static_cast<size_t>(index) + 1 >= Metrics.size()) Metrics.resize(static_cast<size_t>(index) + 2);
  TListPreviewMetrics& m = Metrics[static_cast<size_t>(index) + 1];
  DrawListPreview(shown, Level, gallery ? Doc : Doc, static_cast<TColor>(GetPaletteColor(3)), &m, &options, flags,
                  kAutomaticLineCount, r, c);
  // Remembers which cell was drawn; the hover preview looks the list up in BoxLists by this
  // number.
  m.Extra = index;
  const TColor frame = (state & odSelected) ? Theme::kSelection : Theme::kFieldBack;
  FrameRectColor(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, frame);
  FrameRectColor(c, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, frame);
  if (!(state & odFocused)) {
    // The frame reaches one pixel into the next cell, so neighbours share a line; the last cell
    // has no neighbour and stays within its own width.
    const bool last = index + 1 == static_cast<int>(BoxLists.size());
    FrameRectColor(c, {r.left, r.top, r.right + (last ? 0 : 1), r.bottom}, Theme::kButtonFace);
  }
}

// ---- The gallery commands

bool TListForm::GalleryCommandEnabled(int32_t id) const {
  // False on the styles tab and when the gallery half is hidden, which turns off 9500 to 9507
  // together.
  const bool gallery = GalleryTab() && (Flags & lfGalleryHalf);
  const int i = LstBx->ItemIndex();
  TAutoList* entry = HighlightedEntry();
  const bool real = gallery && i >= FirstRealEntry() && entry;
  auto positionInKind = [&](int step) {
    if (!real) return false;
    const int kind = entry->GetListKind();
    // The neighbour must exist, be a stored list and have the same kind. When the box shows
    // several kinds, an entry therefore cannot move out of its own group.
    const int j = i + step;
    return j >= FirstRealEntry() && j < static_cast<int>(BoxLists.size()) && BoxLists[static_cast<size_t>(j)] &&
           BoxLists[static_cast<size_t>(j)]->GetListKind() == kind;
  };
  switch (id) {
    case 9500:
    case 9502: return gallery;
    case 9501:
      if (!gallery || i < 0) return false;
      // The "no list" cell can be loaded only while there is something to clear.
      if (!entry) return Current != nullptr;
      // Loading an entry equal to the current list would change nothing, so the command is off.
      return !HasSingleList() || !entry->SameAs(*Current, 0);
    case 9503:
    case 9504: return real;
    case 9505: return positionInKind(-1);
    case 9506: return positionInKind(1);
    case 9507: return real && entry != ListGalleryDefaultList(entry->GetListKind());
    case 9508: return ListGalleryCustomized();
    // Off for the list that is already associated with the style.
    case 9520: return !GalleryTab() && i >= 0 && entry && entry != Associated;
    case 9521: return Associated != nullptr;
    default: return false;
  }
}

void TListForm::UpdateGalleryButtons() {
  TAutoList* entry = HighlightedEntry();
  const bool real = GalleryTab() && LstBx->ItemIndex() >= FirstRealEntry() && entry;
  static const int kinds[3] = {SSimpleBulleted, SSimpleNumbered, SOutline};
  for (TCommandBar* bar : {AddBar, GalleryBar}) {
    if (!bar) continue;
    for (TWindow* w : bar->Children()) {
      auto* b = dynamic_cast<TCommandBarButton*>(w);
      if (!b) continue;
      const int32_t id = b->Command();
      const bool on = GalleryCommandEnabled(id);
      b->CommandEnabled = on;
      b->SetEnabled(on);
      if (id == 9507) {
        // With a stored entry highlighted, the caption names its kind; otherwise the general
        // caption of the command is used.
        const WideString caption = real ? FormatMsgW(SSetAsDefaultListFormat, {Msg(kinds[entry->GetListKind()])})
                                        : WideString(CommandBarLinks().Caption ? CommandBarLinks().Caption(id, false)
                                                                               : WideString());
        b->SetCaption(caption);
        b->Hint = caption;
      }
      if ((id == 9520 || id == 9521) && Options && Options->Style) {
        WideString caption = CommandBarLinks().Caption ? CommandBarLinks().Caption(id, false) : WideString();
        const size_t at = caption.find(u"%s");
        // The hint of the two style commands has a slot for the name of the edited style.
        if (at != WideString::npos) caption.replace(at, 2, Options->Style->DisplayName);
        b->Hint = caption;
      }
      b->Invalidate();
    }
  }
}

void TListForm::GalleryChangedNow() {
  MarkListGalleryCustomized();
  GalleryChanged = true;
  // The gallery has already been changed and Cancel does not take that back, so the button reads
  // Close from now on.
  if (TDlgButtons* b = DlgButtons())
    if (TDlgButton* cancel = b->Button(dbCancel)) cancel->SetCaption(MsgW(SCloseButton));
}

void TListForm::LoadEntry(TAutoList* entry) {
  const int kind = entry->GetListKind();
  // The entry goes into the working list of its own kind, so Current can change kind here. The
  // entry must not be null, and 9501 tests for that first.
  Current = Working[kind].get();
  Current->AssignMapped(*entry, Doc);
  SeedStores(*Current);
}

bool TListForm::NestedListForm(TAutoList& list, const WideString& caption, uint8_t flags) {
  TGenerateListPreviewOptions options;
  if (Options) {
    options.Style = Options->Style;
    options.StyleList = Options->StyleList;
    options.StyleIndex = Options->StyleIndex;
    // Passing the associated list on keeps Prepare of the inner dialog from collecting style lists
    // of its own when there is one.
    options.StyleControlledList = Associated;
  }
  options.HideStyleNames = 1;
  options.UseGivenLevel = 1;
  TAutoList* result = &list;
  uint8_t level = static_cast<uint8_t>(Level);
  // Runs this same dialog again on a gallery list. The callers here do not pass lfGalleryHalf, so
  // the inner window has no gallery and cannot nest further.
  if (!ExecuteListFormDialog(caption, result, level, ListGalleryDocument(), flags, &options, nullptr, nullptr) ||
      !result)
    return false;
  list.Assign(*result);
  if (result != &list) delete result;
  return true;
}

void TListForm::RunGalleryCommand(int32_t id) {
  // Tested again because double-clicks and buttons both end here, and the cases below rely on it:
  // entry is set for 9503 to 9507 and a neighbour exists for 9505 and 9506.
  if (!GalleryCommandEnabled(id)) return;
  TAutoList* entry = HighlightedEntry();
  const int index = LstBx->ItemIndex();
  static const int kinds[3] = {SSimpleBulleted, SSimpleNumbered, SOutline};
  // The box is rebuilt before the new list is looked up. The list may be missing from it when its
  // kind is not the one shown; the highlight then stays as the rebuild left it.
  auto add = [&](TAutoList* list) {
    AddToListGallery(list);
    GalleryChangedNow();
    RebuildGalleryBox();
    auto at = std::find(BoxLists.begin(), BoxLists.end(), list);
    if (at != BoxLists.end()) LstBx->SetItemIndex(static_cast<int>(at - BoxLists.begin()));
  };
  switch (id) {
    case 9500: {
      // The fields are checked first, so a half-typed value does not end up in the gallery.
      if (!HasSingleList() || !ValidateValueEdits()) break;
      TDoc* gallery = ListGalleryDocument();
      for (size_t i = 0; i < BoxLists.size(); ++i)
        if (BoxLists[i] && BoxLists[i]->SameAs(*Current, 0)) {
          // The equal entry is highlighted so that the user sees which one is meant. No ends the
          // command, Yes leaves the search and adds a second copy.
          LstBx->SetItemIndex(static_cast<int>(i));
          if (ShowMessageDlg(Msg(STheListGalleryAlreadyContains), mkConfirmation, mbYes | mbNo) != mrYes) {
            UpdateGalleryButtons();
            return;
          }
          break;
        }
      auto* list = CreateAutoList();
      // Mapped to the gallery's own document, where the stored lists belong, and not to the edited
      // one.
      list->AssignMapped(*Current, gallery);
      add(list);
      break;
    }
    case 9501:
      if (!entry) {
        // The "no list" cell drops the edited list and the tie to a style's list.
        Current = nullptr;
        Associated = nullptr;
      } else {
        LoadEntry(entry);
      }
      // With no list associated, LoadControls leaves the box alone, so the entry just loaded stays
      // in place; with one, the box is rebuilt.
      galleryLoading_ = Associated == nullptr;
      LoadControls();
      galleryLoading_ = false;
      break;
    case 9502: {
      const int kind = HasSingleList() ? CurrentKind() : 0;
      TAutoList* def = ListGalleryDefaultList(kind);
      std::unique_ptr<TAutoList> copy(CreateAutoList());
      if (def) copy->Assign(*def);
      // The dialog edits a copy of the kind's default list. After OK the gallery takes the copy
      // over by release; after Cancel the smart pointer frees it.
      if (NestedListForm(*copy, MsgW(SNewListFormat), HasSingleList() ? lfFixedKind : 0)) add(copy.release());
      break;
    }
    case 9503: {
      // Edited as a clone, so that Cancel leaves the stored entry as it was.
      std::unique_ptr<TAutoList> copy(CloneAutoList(*entry));
      if (NestedListForm(*copy, MsgW(SEditListFormat), lfFixedKind)) {
        entry->Assign(*copy);
        GalleryChangedNow();
        LstBx->Invalidate();
      }
      break;
    }
    case 9504: {
      // A kind's default list has to stay, because new working lists are made from it; another
      // entry must be made the default first.
      if (entry == ListGalleryDefaultList(entry->GetListKind())) {
        ShowInfo(FormatMsg(STheSelectedListCannotBe, {Msg(kinds[entry->GetListKind()])}));
        break;
      }
      if (ShowMessageDlg(Msg(SAreYouSureDeleteFromGallery), mkConfirmation, mbYes | mbNo) != mrYes) break;
      DeleteFromListGallery(entry);
      GalleryChangedNow();
      // The row is dropped before the next paint, as the deleted list must not be drawn again.
      BoxLists.erase(BoxLists.begin() + index);
      LstBx->Items.assign(BoxLists.size(), WideString());
      Metrics.resize(1 + BoxLists.size());
      LstBx->SetItemIndex(-1);
      // The highlight moves to the entry that took the place, or to the new last one: deleting
      // index 4 of 5 selects 3.
      LstBx->SetItemIndex(std::min(index, static_cast<int>(BoxLists.size()) - 1));
      LstBx->UpdateScrollBar();
      LstBx->Invalidate();
      break;
    }
    case 9505:
    case 9506: {
      const int other = index + (id == 9505 ? -1 : 1);
      // Gallery and box are swapped together, so their order stays the same without a rebuild.
      ExchangeListGalleryEntries(entry, BoxLists[static_cast<size_t>(other)]);
      std::swap(BoxLists[static_cast<size_t>(index)], BoxLists[static_cast<size_t>(other)]);
      GalleryChangedNow();
      const int top = LstBx->TopIndex;
      LstBx->SetItemIndex(other);
      if (LstBx->ItemRect(other).Width() > 0) LstBx->SetTopIndex(top);
      LstBx->Invalidate();
      break;
    }
    case 9507: {
      const std::vector<TAutoList*> kindLists = ListGalleryKindLists(entry->GetListKind());
      // The default is kept as a position among the lists of its kind, so it is looked up in that
      // filtered list and not in the box.
      ListGalleryDefault(entry->GetListKind()) =
          static_cast<int32_t>(std::find(kindLists.begin(), kindLists.end(), entry) - kindLists.begin());
      GalleryChangedNow();
      LstBx->Invalidate();
      break;
    }
    case 9508:
      if (ShowMessageDlg(Msg(SAreYouSureRestoreGallery), mkConfirmation, mbYes | mbNo) != mrYes) break;
      // Order matters: the old lists are freed, the default positions go back to the first of each
      // kind, and then the gallery is loaded again.
      FreeListGallery();
      for (int kind = 0; kind < 3; ++kind) ListGalleryDefault(kind) = 0;
      LoadListGallery(1);
      // Set here directly, because GalleryChangedNow would also mark the restored gallery as
      // customized.
      GalleryChanged = true;
      if (TDlgButtons* b = DlgButtons())
        if (TDlgButton* cancel = b->Button(dbCancel)) cancel->SetCaption(MsgW(SCloseButton));
      // BoxLists still points at the freed lists until LoadControls rebuilds the box, so nothing
      // may stay highlighted meanwhile.
      LstBx->SetItemIndex(-1);
      LoadControls();
      break;
    case 9520: {
      // Set before LoadControls, which highlights this list. The edits go to a working copy and
      // reach the entry itself only on OK.
      Associated = entry;
      const int kind = entry->GetListKind();
      Current = Working[kind].get();
      Current->Assign(*entry);
      SeedStores(*Current);
      LoadControls();
      const std::string name = Options && Options->Style ? WideToUtf8(Options->Style->DisplayName) : std::string();
      ShowMessageDlgById(FormatMsg(SAWordOfCautionYou, {name}), mkInformation, 29);
      break;
    }
    case 9521:
      // Only the tie is cut: Current keeps its content and is edited on as an ordinary list.
      Associated = nullptr;
      TabCtrl2->SetTabIndex(0);
      LoadControls();
      break;
    default: break;
  }
  UpdateGalleryButtons();
}

// ---- Bullets chosen by symbol or picture

bool TListForm::ChooseSymbol(TListLevel& level) {
  const TRegFont* font = level.CharFormat.Font != kUndef ? FontOfHandle(level.CharFormat.Font) : nullptr;
  // A level without a font of its own opens the symbol dialog with Arial.
  WideString name = font ? font->FaceName : WideString(u"Arial");
  const int32_t first = level.NumberText.empty() ? u' ' : level.NumberText[0];
  const int32_t chosen = ExecuteInsertSymbolForm(name, first, nullptr, 1);
  if (chosen <= 0) return false;
  level.NumberText = WideString(1, static_cast<char16_t>(chosen));
  level.CharFormat.Font = FontHandle(FindInstalledFont(name, DEFAULT_CHARSET));
  // A bullet is either a character or a picture, so choosing a symbol drops the picture.
  level.Picture = nullptr;
  // A level that is already a bullet keeps its number style; only a numbered one is switched.
  if (!IsBullet(level)) level.NumberStyle = 23;
  return true;
}

bool TListForm::ChoosePicture(TListLevel& level, TDoc* doc) {
  // The picture becomes a shape made by the document, so without one nothing can be chosen.
  if (!doc) return false;
  TFileDialogRequest r;
  r.Title = "Open Picture";
  r.Filters = ParseFileFilter(kPictureFilter);
  r.PictureDialog = true;
  r.Preview = true;
  const std::string last = WideToUtf8(GeneralOptions.LastBulPic);
  // Opens at the picture used last if that file still exists, otherwise in the bullets folder of
  // the clip library if there is one.
  if (!last.empty() && SysFileExists(last)) {
    r.FileName = last;
  } else {
    const std::string bullets = WideToUtf8(ClipLibraryFolder()) + "Images/Bullets/";
    if (SysDirExists(bullets)) r.Folder = bullets;
  }
  if (!ExecuteFileDialog(r) || r.Path.empty()) return false;
  GeneralOptions.LastBulPic = Utf8ToWide(r.Path);
  TShape* shape = doc->ShapeFromPictureFile(Utf8ToWide(r.Path), 7, 0);
  if (!shape) return false;
  level.Picture = shape;
  if (!IsBullet(level)) level.NumberStyle = 23;
  return true;
}

void TListForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk || !HasSingleList()) return;
  // Only the fields of the panel in use are checked; those of the other type may hold values of
  // another level.
  const bool bullet = IsBullet(CurLevel());
  std::vector<TUpDownEdit*> edits;
  if (bullet)
    edits = {IndentBulUpDnEdt, IndentTextUpDnEdt};
  else
    edits = {StartAtUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt};
  // Disabled fields are skipped, such as the start value of a level without numbering. The first
  // invalid field keeps the dialog open.
  for (TUpDownEdit* e : edits)
    if (e->IsEnabledInTree() && !e->Validate()) {
      ModalResult = mrNone;
      return;
    }
}

bool ExecuteListFormDialog(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                           TGenerateListPreviewOptions* options, TList* listsToEdit, uint8_t* applyScope) {
  InstallFormLoader();
  // The list box class must be registered before the form is created, because Loaded looks for a
  // control of that class.
  RegisterListBoxEx();
  std::unique_ptr<TListForm> form = CreateForm<TListForm>();
  form->Prepare(list, level, doc, caption, flags, options, listsToEdit);
  // The full-size previews of the preview box and the gallery's cells.
  THoverPreviewProvider previewBox, galleryBox;
  TListForm& f = *form;
  previewBox.Control = f.PreviewPntBx;
  previewBox.HitTest = [&f](TPoint mouse, TPoint& buttonPos, TPoint& anchor, TPreviewRecord& record) {
    const TPoint at = ScreenOf(*f.PreviewPntBx, {0, 0});
    const TRect box{at.x, at.y, at.x + f.PreviewPntBx->Width(), at.y + f.PreviewPntBx->Height()};
    // Slot 0 holds what PaintPreview measured; box is in screen coordinates, like the mouse point.
    return box.Contains(mouse.x, mouse.y) && ListPreviewBoxHit(f.Metrics[0], box, buttonPos, anchor, record);
  };
  previewBox.PaintPreview = [&f](TWindow& w, TCanvas& c, const TPreviewRecord&) {
    DrawFullListPreview(f.Current, f.HasSingleList() ? f.Level : -1, f.Doc, f.Options, 0, w.ClientRect(), c);
  };
  galleryBox.Control = f.LstBx;
  galleryBox.HitTest = [&f](TPoint mouse, TPoint& buttonPos, TPoint& anchor, TPreviewRecord& record) {
    const TPoint p = f.LstBx->ScreenToClient(mouse);
    const int i = f.LstBx->ItemAt(p);
    // Cell i uses slot i + 1. A cell whose metrics do not exist yet has no preview.
    if (i < 0 || static_cast<size_t>(i) + 1 >= f.Metrics.size()) return false;
    const TRect r = f.LstBx->ItemRect(i);
    const TPoint at = ScreenOf(*f.LstBx, {r.left, r.top});
    return ListPreviewBoxHit(f.Metrics[static_cast<size_t>(i) + 1], {at.x, at.y, at.x + r.Width(), at.y + r.Height()},
                             buttonPos, anchor, record);
  };
  galleryBox.PaintPreview = [&f](TWindow& w, TCanvas& c, const TPreviewRecord& record) {
    const auto i = static_cast<size_t>(record.Extra);
    // The record may come from an earlier state of the box, so the index is tested against the
    // present lists.
    if (i >= f.BoxLists.size()) return;
    TGenerateListPreviewOptions options;
    options.HideStyleNames = f.GalleryTab() ? 1 : 0;
    DrawFullListPreview(f.BoxLists[i], f.Level, f.Doc, &options, 0, w.ClientRect(), c);
  };
  RegisterHoverPreview(&previewBox);
  RegisterHoverPreview(&galleryBox);
  const bool ok = form->ShowModal() == mrOk;
  // Both providers live on the stack and refer to the form, so they are unregistered before either
  // goes away, on Cancel as well as on OK.
  UnregisterHoverPreview(&previewBox);
  UnregisterHoverPreview(&galleryBox);
  if (!ok) return false;
  const bool single = f.HasSingleList();
  // Only outline lists have levels to choose from; other kinds answer level 0.
  level = static_cast<uint8_t>(single && f.CurrentKind() == 2 ? f.Level : 0);
  if (!f.Associated) {
    if (!single) {
      // Mixed lists left as they were keep the caller's value; a cleared list is answered as null.
      list = f.Current == kMixedListMarker ? list : nullptr;
    } else {
      // The caller owns the working list from now on.
      for (auto& w : f.Working)
        if (w.get() == f.Current) w.release();
      list = f.Current;
    }
  } else if (single) {
    // With a style's list associated, the edits are written into that list and the list itself is
    // answered, not the working copy.
    f.Associated->Assign(*f.Current);
    list = f.Associated;
  } else {
    list = nullptr;
  }
  if ((flags & lfApplyScope) && applyScope && (f.Flags & lfApplyScope))
    *applyScope = static_cast<uint8_t>(std::max(0, f.ApplyCmbBx->ItemIndex()));
  return true;
}
