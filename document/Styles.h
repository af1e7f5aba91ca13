// Paragraph and character styles, the style list of a document, importing styles from another
// list, and the process-wide style manager with the shared default styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "foundation/CharSets.h"
#include "foundation/Containers.h"
#include "platform/rtl/StringList.h"

class TDoc;
class TStyleList;

// The readable description of formats (items joined by a separator, option bits of the side
// panels' DescribeFormat), which the side panels install at start-up; styles describe themselves
// through it. Without it a description is empty.
using TDescribeFormatHook = WideString (*)(const TCharFormat* cf, const TParFormat* pf, WideStringView separator,
                                           int options);
void SetDescribeFormatHook(TDescribeFormatHook hook);

// Flags of TStyle::GetFormats.
enum TStyleFormatFlag { sfUndefinedBase = 1, sfKeepLanguage = 2, sfListIndents = 4 };

class TStyle : public TObject {
 public:
  explicit TStyle(TStyleList* list, const TStyle* source = nullptr);

  TStyleList* Owner;
  int32_t FileNumber = -1;
  int32_t IndexScratch = 0;
  int32_t BuiltinId = -1;
  WideString Name;
  WideString DisplayName;
  int32_t BasedOn = -1;
  int32_t NextStyle = 0;
  uint32_t Shortcut = 0;
  std::string FileId;
  TParFormat ParFormat;
  TCharFormat CharFormat;

  void AssignFrom(const TStyle& source);
  // The effective formats through the based-on chain (either out may be null).
  void GetFormats(TCharFormat* cf, TParFormat* pf, int flags) const;
  // The style's own formats described; withBase describes it in full: a style based on no other
  // with the default font and size, else followed by " + " and the base's name.
  WideString Describe(bool withBase) const;
  bool IsHeading() const { return BuiltinId >= 1 && BuiltinId <= 9; }
  bool HasAutoList() const;
  bool HasLowerCaseRtfName() const { return BuiltinId >= 1 && BuiltinId <= 46 && BuiltinId != 28 && BuiltinId != 45; }
};

class TImportStylesInfo : public TObject {
 public:
  uint32_t Flags = 0;  // bit 0: replace existing styles of the same name
  const TStyleList* Source = nullptr;
  TList Remaining;  // source indices still to import
  TList Imported;   // destination indices imported or replaced
};

// Owns its styles. Style i's paragraph format holds i in its style field; index 0 is "Normal".
class TStyleList : public TList {
 public:
  TStyleList() = default;
  ~TStyleList() override;
  TDoc* OwnerDoc = nullptr;

  int32_t StyleCount() const { return Count; }
  TStyle* StyleAt(int32_t index) const { return index >= 0 && index < Count ? Get<TStyle>(index) : nullptr; }

  int32_t AddStyle(TStyle* style);
  TStyle* AddNewStyle(const TStyle* source = nullptr);
  void Assign(const TStyleList& source);
  void DeleteStyle(int32_t index);
  void EnsureDefaultStyle();
  bool ImportStyles(TImportStylesInfo& info, TList* changed, bool workOnCopy);
  int32_t IndexOfShortcut(uint32_t key) const;
  int32_t IndexOfBuiltinId(int32_t id) const;
  int32_t FindByNumber(int32_t fileNumber);
  int32_t FindByFileId(const std::string& id);
  int32_t IndexOfName(const WideString& name) const;
  int32_t IndexOfStyleName(const WideString& name) const;
  int32_t IndexOfDisplayName(const WideString& name) const;
  void GetBasedOnChain(int32_t index, TList& out) const;
  TList* GetDerivedStyles(int32_t index, bool recursive) const;
  bool CanBeBasedOn(int32_t style, int32_t base) const;
  int32_t IndexOfListStyle(int32_t list, int32_t level) const;
  void FillNames(TStringList& list) const;
  bool ParseTocStyles(const WideString& text, TList& levels) const;
  WideString MakeUniqueName() const;
  void NormalizeNames();
  // Mends what a file can hold but the model must not: based-on cycles and based-on or next
  // indices outside the list. Runs whenever a list is loaded, imported or changed.
  void BreakCycles();
  // Writes every style's index into its paragraph format.
  void RenumberStyles();
  // Moves a style to index 0; the styles before it move up one, and every based-on and next-style
  // index follows its style.
  void MoveStyleToFront(int32_t index);

 private:
  void InvalidateIndexes();
  std::unique_ptr<TList> numberIndex_;
  std::unique_ptr<TStringList> idIndex_;
};

class TStyleManager : public TObject {
 public:
  TStyleManager();
  std::unique_ptr<TStyleList> DefaultStyles;
  bool Suspended = false;
  void IdentifyBuiltinStyles(TStyleList& list) const;
};

TStyleManager* StyleManager();
