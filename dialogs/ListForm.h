// The bullets and numbering dialog: the format of one automatic list by kind and level, with the
// list gallery and the list formats other styles use in its lower half. It works on private
// copies and hands the chosen list, level and scope back to its caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dialogs/ListPreview.h"
#include "document/Lists.h"
#include "foundation/FormBase.h"

class TButton;
class TCheckBox;
class TComboBox;
class TCommandBar;
class TLabel;
class TLevelTextEdit;
class TListBox;
class TListBoxEx;
class TPaintBox;
class TPanel;
class TRadioButton;
class TTabControl;
class TUpDownEdit;
class TValEdit;

// ExecuteListForm's flags.
enum TListFormFlag : uint8_t {
  lfGalleryHalf = 1,  // the lower half: the gallery and the style-controlled list formats
  lfNoListValid = 2,  // the gallery's first entry stands for no list
  lfFixedKind = 4,    // only the tab of the current list's kind
  lfApplyScope = 8,   // the scope box (selected paragraphs or the whole list)
};

class TListForm : public TStdDlgForm {
 public:
  TListForm();
  ~TListForm() override;
  const char* ClassName() const override { return "TListForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TListForm"}; }

  // The list being edited: nil (no list), kMixedListMarker, or one of the working lists.
  TAutoList* Current = nullptr;
  std::unique_ptr<TAutoList> Working[3];
  // Per level, the definition of the other type while a level switches between bullet and number.
  TListLevel BulletStore[9], NumberStore[9];
  int32_t Level = 0, GivenLevel = 0;
  // The style-controlled list the edited style is associated with, and the lists other styles use
  // (from the caller's lists to edit when it gave them).
  TAutoList* Associated = nullptr;
  std::vector<TAutoList*> StyleLists;
  uint8_t Flags = 0;
  TDoc* Doc = nullptr;
  TGenerateListPreviewOptions* Options = nullptr;
  // The preview box's metrics, then one per gallery cell.
  std::vector<TListPreviewMetrics> Metrics;
  // The lists of the gallery box's entries (nil: the entry for no list).
  std::vector<TAutoList*> BoxLists;
  bool GalleryChanged = false;

  void Prepare(TAutoList* list, uint8_t level, TDoc* doc, const WideString& caption, uint8_t flags,
               TGenerateListPreviewOptions* options, TList* listsToEdit);
  void LoadControls();
  void ControlChange(TObject* sender);
  void TabCtrl1Change();
  // The level record the controls edit (record 0 in a single-level list).
  TListLevel& CurLevel();
  bool HasSingleList() const { return Current && Current != kMixedListMarker; }
  int CurrentKind() const;
  bool StyleEdited() const;
  // The level text editor changed the number text.
  void LevelTextChanged();
  // Entry k of the level-number box: inserts the placeholder of level k + 1 at the editor's caret.
  void InsertLevelNumber(int k);

  // The gallery commands (9500-9508, 9520, 9521): enabled state and effect.
  bool GalleryCommandEnabled(int32_t id) const;
  void RunGalleryCommand(int32_t id);
  void UpdateGalleryButtons();
  void RebuildGalleryBox();
  bool GalleryTab() const;
  // The first gallery entry that is a list (1 with the entry for no list).
  int FirstRealEntry() const;
  TAutoList* HighlightedEntry() const;

  // The symbol and picture of a bullet level (also the bullet commands' dialogs): true when the
  // level changed.
  static bool ChooseSymbol(TListLevel& level);
  static bool ChoosePicture(TListLevel& level, TDoc* doc);

  void PaintPreview(TCanvas& c);
  void PaintBullet(TCanvas& c);
  void DrawGalleryCell(TCanvas& c, int index, const TRect& rect, uint8_t state);
  void ConfirmOK(TObject* sender) override;

  TPaintBox *PreviewPntBx = nullptr, *BulPntBx = nullptr;
  TTabControl *TabCtrl1 = nullptr, *TabCtrl2 = nullptr;
  TPanel *LvlPanel = nullptr, *LvlTypePanel = nullptr, *BulLvlPanel = nullptr, *NumLvlPanel = nullptr,
         *NoListPanel = nullptr;
  TListBox* LvlLstBx = nullptr;
  TRadioButton *BulLvlRadBtn = nullptr, *NumLvlRadBtn = nullptr;
  TButton *BulFntBtn = nullptr, *BulPicSizeBtn = nullptr;
  TComboBox *FollowBulCmbBx = nullptr, *FollowNumCmbBx = nullptr, *NumStyleCmbBx = nullptr,
            *PrevLvlNumCmbBx = nullptr, *NumAlignCmbBx = nullptr, *ApplyCmbBx = nullptr;
  TUpDownEdit *IndentBulUpDnEdt = nullptr, *IndentTextUpDnEdt = nullptr, *NumAlignUpDnEdt = nullptr,
              *IndentParTextUpDnEdt = nullptr, *StartAtUpDnEdt = nullptr;
  TLevelTextEdit* LevelText = nullptr;
  TLabel *LvlTxtLbl = nullptr, *PrevLvlNumLbl = nullptr, *FollowNumLbl = nullptr, *ApplyLbl = nullptr,
         *StyleHintLbl = nullptr;
  TLabel* NoListLbl[4] = {};
  TCheckBox *RestartChkBx = nullptr, *LegalNumChkBx = nullptr;
  TListBoxEx* LstBx = nullptr;
  TCommandBar *AddBar = nullptr, *GalleryBar = nullptr;

 protected:
  void Loaded() override;

 private:
  void ArrangePanels(bool outline);
  void FillNumberStyles();
  void SeedStores(const TAutoList& list);
  void LoadEntry(TAutoList* entry);
  void GalleryChangedNow();
  bool NestedListForm(TAutoList& list, const WideString& caption, uint8_t flags);
  void SetupBar(TCommandBar& bar, const std::vector<int32_t>& ids, int32_t width);
  bool busy_ = true;
  bool galleryLoading_ = false;
  int32_t shortenedBy_ = 0;
};

// The dialog behind ExecuteListForm (document/Lists.h): true on OK with the chosen list (nil for
// none, the associated style-controlled list, or a new list the caller owns), the level (the
// current one for an outline, else 0) and, with flag 8, the apply scope (0 the current or
// selected paragraphs, 1 the whole list) written back.
bool ExecuteListFormDialog(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                           TGenerateListPreviewOptions* options, TList* listsToEdit, uint8_t* applyScope);

