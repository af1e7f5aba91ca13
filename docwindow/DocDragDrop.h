// Drag and drop of the document window: its drop target (text, pictures, files and clips from
// other windows and programs, carried out by the Paste or Insert clip command), the data object
// and drop source of a drag of its selection out of the window, the format enumerator over the
// drag's formats, and the inactive pane's target, which only makes that pane the active one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/DragDrop.h"

class TDoc;
class TDocForm;
class TOperation;

// Answers of the objects below.
constexpr int32_t kS_OK = 0;
constexpr int32_t kS_FALSE = 1;
constexpr int32_t kE_NOTIMPL = static_cast<int32_t>(0x80004001u);
constexpr int32_t kDV_E_FORMATETC = static_cast<int32_t>(0x80040064u);

// A format of the drag: the clipboard format number and the storage kinds it comes in.
struct TFormatEtc {
  uint32_t cfFormat = 0;
  uint32_t dwAspect = 1;  // the content
  int32_t lindex = -1;
  uint32_t tymed = TYMED_HGLOBAL;
};

// The drag out of a document window now running: its formats, its document, and the paste a drop
// into another document window of ours made (its deletion in the source is linked to it).
extern std::vector<TFormatEtc> DragFormatList;
extern TDoc* DragSourceDoc;
extern TOperation* DropPasteOperation;

class TDocForm_OLEDragDrop_IDropTarget : public TDropTarget {
 public:
  explicit TDocForm_OLEDragDrop_IDropTarget(TDocForm* owner) : Owner(owner) {}
  void DragEnter(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  void DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) override;
  void DragLeave() override;
  void Drop(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  // None unless accepted; copy for Ctrl alone, a source that cannot move, or files; else move.
  uint32_t EffectFor(uint32_t keyState) const;

  TDocForm* Owner;
  bool Accepted = false;
  bool HasClip = false;
  bool HasFiles = false;
  uint32_t AllowedEffects = 0;
  uint32_t LastEffect = 0;

 private:
  void NoteEffect(uint32_t effect);
  bool FromOwnWindow() const;
};

// The enumerators' step over a list of formats: up to count records from the position on.
int32_t NextFormatEtcs(const std::vector<TFormatEtc>& list, int32_t& position, uint32_t count, TFormatEtc* out,
                       uint32_t* fetched);

// A format enumerator over the fixed list Derived::Formats(): its position, stepped, reset and
// copied the same way for every drag source.
template <class Derived>
class TFormatEtcEnumerator {
 public:
  explicit TFormatEtcEnumerator(int32_t position = 0) : Position(position) {}
  int32_t Next(uint32_t count, TFormatEtc* out, uint32_t* fetched) {
    return NextFormatEtcs(Derived::Formats(), Position, count, out, fetched);
  }
  int32_t Skip(uint32_t count) {
    Position += static_cast<int32_t>(count);
    return kS_OK;
  }
  int32_t Reset() {
    Position = 0;
    return kS_OK;
  }
  int32_t Clone(std::unique_ptr<Derived>& out) const {
    out = std::make_unique<Derived>(Position);
    return kS_OK;
  }
  int32_t Position;
};

class TDocForm_OLEDragDrop_IEnumFormatEtc : public TFormatEtcEnumerator<TDocForm_OLEDragDrop_IEnumFormatEtc> {
 public:
  using TFormatEtcEnumerator::TFormatEtcEnumerator;
  static const std::vector<TFormatEtc>& Formats();
};

class TDocForm_OLEDragDrop_IDataObject : public TDataObject {
 public:
  // Without a window (a document shown elsewhere, as the clip library's) the document is given.
  explicit TDocForm_OLEDragDrop_IDataObject(TDocForm* owner, TDoc* doc = nullptr);
  std::vector<TDragFormat> Formats() override;
  bool GetData(const TDragFormat& format, std::string& data) override;
  int32_t QueryGetData(const TFormatEtc& format) const;
  // Direction 1 (get) only.
  int32_t EnumFormatEtc(uint32_t direction, std::unique_ptr<TDocForm_OLEDragDrop_IEnumFormatEtc>& out) const;
  TDocForm* Owner;
  TDoc* Doc;
};

class TDocForm_OLEDragDrop_IDropSource : public TDropSource {
 public:
  explicit TDocForm_OLEDragDrop_IDropSource(TDocForm* owner) : Owner(owner) {}
  TDragAnswer QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
  TDocForm* Owner;
};

class TSVInactivePane_OLEDragDrop_IDropTarget : public TDropTarget {
 public:
  void DragEnter(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  void DragOver(uint32_t, TPoint, uint32_t&) override {}
  void DragLeave() override {}
  void Drop(TDataObject&, uint32_t, TPoint, uint32_t&) override {}
  TDoc* Doc = nullptr;
};

// Gives a document window its drop target, registered for as long as the window lives.
void InstallDocDropTarget(TDocForm& form);

// Drags the selection of a document out of its window until it is dropped or given up: true when
// it was dropped; moved: the drop took it away. With finishMove a move deletes the selection and
// links that deletion to the paste of a drop into another document window of ours, so that one
// undo in either document undoes both.
bool DoDragDrop(TDoc& source, bool& moved, bool finishMove = false);
