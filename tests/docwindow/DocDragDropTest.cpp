// Drag and drop of the document window through the headless host: what a drag over the window
// would do, drops of text, links and files from other programs, moves and copies between two
// document windows with their undo, and the data object of a drag out of a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "docwindow/ClipLibPanel.h"
#include "docwindow/Clipboard.h"
#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiConsts.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"

namespace {

// The command hook is a plain function pointer, so its replacement can capture nothing and has to
// keep its state at namespace scope. The list outlives a test: SetUp empties it, and tests empty
// it again before checking one phase on its own.
std::vector<TCommandId> executed;
// Holds the handler found at SetUp. The hook passes each command on to it, so a noted command
// still changes the document as it normally would.
void (*realExecute)(TCommandId) = nullptr;

class DocDragDrop : public OpenLinkTest {
 protected:
  void SetUp() override {
    OpenLinkTest::SetUp();
    CreateSharedDrawingObjects();
    InstallDocWindow();
    InstallCommandLayer();
    savedFlags_ = EditOptions.Flags;
    // Taken after InstallCommandLayer, so the handler being forwarded to, and later put back by
    // TearDown, is the one in place once the command layer is installed.
    savedLinks_ = CommandLinks();
    // Every command run is noted, then run as the program would.
    executed.clear();
    realExecute = savedLinks_.Execute;
    CommandLinks().Execute = [](TCommandId id) {
      executed.push_back(id);
      if (realExecute) realExecute(id);
    };
    // This hook and the status hook capture the fixture itself, so TearDown has to clear both
    // before the fixture is gone.
    SoundProbe().Played = [this](int event) { sounds.push_back(event); };
    InterfaceLink().StatusMessage = [this](const WideString& text) { status = WideToUtf8(text); };
    EditOptions.Flags |= 1u;       // drag and drop of text
    // With both off, inserted text arrives exactly as dropped. The expected strings rely on it:
    // "clip" dropped before "two" gives "one cliptwo", with no space added.
    EditOptions.Flags &= ~0x30u;  // no word snapping, no smart spaces
    ClipboardHtmlEnabled() = false;
  }
  // Keys are released first so that a test which stopped halfway leaves none held down for the
  // next. Documents are unregistered while they still exist, and the null check covers tests that
  // open only one or have already closed theirs.
  void TearDown() override {
    for (uint16_t vk : {VK_SHIFT, VK_CONTROL, VK_LBUTTON}) Application().SetKeyDown(vk, false);
    for (auto* d : {&a, &b})
      if (*d) UnregisterOpenDoc(d->get());
    a.reset();
    b.reset();
    EditOptions.Flags = savedFlags_;
    CommandLinks() = savedLinks_;
    SoundProbe().Played = nullptr;
    InterfaceLink().StatusMessage = nullptr;
    ClipboardHtmlEnabled() = true;
    SetDocFormFactory(nullptr);
    OpenLinkTest::TearDown();
  }
  // A document in a window of 400 x 300 at a place on the screen.
  std::unique_ptr<TDoc> Open(std::initializer_list<std::string_view> pars, int32_t left) {
    // The inner quotes of each string belong to the builder's notation and are not text: R"("one
    // two")" gives the body text one two, and offsets count from its first letter.
    auto doc = BuildPars(pars, true);
    TDocForm* form = DocFormOf(doc.get());
    EXPECT_NE(form, nullptr);
    TWindow* frame = form->Parent();
    // The frame is placed on the screen and the form fills it from 0, 0. With lefts of 0 and 500
    // the windows cover x 0 to 400 and 500 to 900, so x 420 lies between them and belongs to
    // neither.
    frame->SetBounds(left, 0, 400, 300);
    form->SetBounds(0, 0, 400, 300);
    form->ArrangeControls(form->ClientRect());
    // Zoom comes before formatting, and the pages are laid out before returning, because At turns
    // text positions into points of that layout.
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    frame->Show();
    RegisterOpenDoc(doc.get());
    driver.Pump();
    return doc;
  }
  static TPoint At(TDoc& doc, int32_t par, int32_t offset) { return CharPoint(doc, par, offset); }
  // Goes through the host's registration instead of the form, so it also shows that the window
  // really is registered as a drop target of this type.
  TDocForm_OLEDragDrop_IDropTarget& Target(TDoc& doc) {
    auto* t = dynamic_cast<TDocForm_OLEDragDrop_IDropTarget*>(RegisteredDropTarget(DocFormOf(&doc)));
    EXPECT_NE(t, nullptr);
    return *t;
  }
  // A drop from another program at a text position of b.
  uint32_t DropFromOutside(TClipItems items, int32_t par, int32_t offset, uint32_t keys = 0) {
    TItemsDataObject data(std::move(items));
    TDocForm* form = DocFormOf(b.get());
    const TPoint p = At(*b, par, offset);
    driver.OutsideDragOver(form, p.x, p.y, data, keys | MK_LBUTTON, 3);
    return driver.OutsideDrop(form, p.x, p.y, data, keys, 3);
  }
  // A launch log that was never created and one that is empty both count as no launch.
  bool NothingLaunched() { return !std::filesystem::exists(log) || std::filesystem::file_size(log) == 0; }

  THeadlessDriver driver;
  std::unique_ptr<TDoc> a, b;
  std::vector<int> sounds;
  std::string status;

 private:
  uint32_t savedFlags_ = 0;
  TCommandLinks savedLinks_;
};

// Runs one drag per row and never drops. Plain text moves unless Ctrl is held, Ctrl with Shift is
// a move again, and a source that allows only copying gets a copy. Files are copied whatever the
// keys. Unreadable data, a read-only document or the option switched off give no effect.
TEST_F(DocDragDrop, TheEffectRule) {
  b = Open({R"("alpha beta gamma")"}, 0);
  const TClipItems text = {{kMimeText, "words"}};
  const TClipItems files = {{kMimeUriList, "file:///tmp/x.txt\r\n"}};
  const TClipItems unknown = {{"application/x-unknown", "?"}};
  struct TCase {
    const char* name;
    TClipItems items;
    // allowed is the mask of effects the source permits; 3 is DROPEFFECT_COPY (1) together with
    // DROPEFFECT_MOVE (2).
    uint32_t keys, allowed;
    bool readOnly, dragOff;
    uint32_t effect;
  } cases[] = {
      {"no keys", text, 0, 3, false, false, DROPEFFECT_MOVE},
      {"Ctrl", text, MK_CONTROL, 3, false, false, DROPEFFECT_COPY},
      {"Ctrl and Shift", text, MK_CONTROL | MK_SHIFT, 3, false, false, DROPEFFECT_MOVE},
      {"a copy-only source", text, 0, DROPEFFECT_COPY, false, false, DROPEFFECT_COPY},
      {"files", files, 0, 3, false, false, DROPEFFECT_COPY},
      {"files with Ctrl", files, MK_CONTROL, 3, false, false, DROPEFFECT_COPY},
      {"data nobody reads", unknown, 0, 3, false, false, DROPEFFECT_NONE},
      {"a read-only document", text, 0, 3, true, false, DROPEFFECT_NONE},
      {"drag and drop off", text, 0, 3, false, true, DROPEFFECT_NONE},
  };
  TDocForm* form = DocFormOf(b.get());
  const TPoint p = At(*b, 0, 6);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    b->SetFlag(dsReadOnly, c.readOnly);
    // Cleared for this row only. The bit and the read-only flag are put back at the end of the
    // pass, so no row depends on the one before it.
    if (c.dragOff) EditOptions.Flags &= ~1u;
    TItemsDataObject data(c.items);
    EXPECT_EQ(driver.OutsideDragOver(form, p.x, p.y, data, c.keys | MK_LBUTTON, c.allowed), c.effect);
    // The drag over the window answers as its enter did.
    EXPECT_EQ(driver.OutsideDragOver(form, p.x + 2, p.y, data, c.keys | MK_LBUTTON, c.allowed), c.effect);
    EXPECT_EQ(Target(*b).LastEffect, c.effect);
    // The window counts as an active drop target exactly when the effect is something other than
    // none, so a refused drag must not set the flag.
    EXPECT_EQ((form->StateFlags & dfDropTargetActive) != 0, c.effect != DROPEFFECT_NONE);
    driver.OutsideDragLeave();
    EXPECT_EQ(form->StateFlags & (dfDropTargetActive | dfOleDragging), 0u);
    EditOptions.Flags |= 1u;
    b->SetFlag(dsReadOnly, false);
    driver.Pump();
  }
  // Dragging over and leaving, whatever the answer was, neither changes the text nor runs a
  // command.
  EXPECT_EQ(BodyText(*b), "alpha beta gamma");
  EXPECT_TRUE(executed.empty());
}

TEST_F(DocDragDrop, TheStatusTextFollowsTheDrag) {
  b = Open({R"("alpha beta gamma")"}, 0);
  TDocForm* form = DocFormOf(b.get());
  struct TCase {
    TClipItems items;
    uint32_t keys;
    const char* status;
  } cases[] = {
      {{{kMimeText, "w"}}, 0, "Move to where?   Hold the Ctrl key down to copy."},
      {{{kMimeText, "w"}}, MK_CONTROL, "Copy to where?"},
      {{{ClipFormatMime(ClipFmtClipLibrary), ""}}, 0, "Insert to where?"},
  };
  for (const TCase& c : cases) {
    // Emptied for each row, so a text left over from the previous drag cannot satisfy the check.
    status.clear();
    TItemsDataObject data(c.items);
    const TPoint from = At(*b, 0, 2), to = At(*b, 0, 12);
    driver.OutsideDragOver(form, from.x, from.y, data, c.keys | MK_LBUTTON, 3);
    // The second point differs from the first, so the status is checked after a move inside the
    // window and not just after the enter.
    driver.OutsideDragOver(form, to.x, to.y, data, c.keys | MK_LBUTTON, 3);
    EXPECT_EQ(status, c.status);
    driver.OutsideDragLeave();
  }
}

TEST_F(DocDragDrop, DropsFromOtherProgramsPasteAtTheMarkerAndOpenNothing) {
  b = Open({R"("alpha beta gamma")"}, 0);
  // Text goes where the marker is.
  EXPECT_EQ(DropFromOutside({{kMimeText, "new "}}, 0, 6), DROPEFFECT_MOVE);
  EXPECT_EQ(BodyText(*b), "alpha new beta gamma");
  // The whole list is compared, so a second command run by the same drop would fail here.
  EXPECT_EQ(executed, (std::vector<TCommandId>{3360}));
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back(), 10020);
  EXPECT_EQ(DocFormOf(b.get())->StateFlags & kDocCancelMask, 0u);
  // A link from a browser becomes a hyperlink field and is not opened.
  const int32_t fields = b->Fields ? b->Fields->Count : 0;
  // The link comes in two formats at once, as an address with a title and as a plain list, yet
  // must add just one field. The effect is a copy although the source also allows a move.
  EXPECT_EQ(DropFromOutside({{kMimeMozUrl, "https://example.com/page\nExample"},
                             {kMimeUriList, "https://example.com/page\r\n"}},
                            0, 0),
            DROPEFFECT_COPY);
  ASSERT_TRUE(b->Fields);
  // An assert, because the next line uses the old count as the index of the new field.
  ASSERT_EQ(b->Fields->Count, fields + 1);
  EXPECT_EQ(b->Fields->Get<TField>(fields)->Type, ftHyperlink);
  // Files are read into the document, never started.
  const std::string path = files + "/note.txt";
  std::ofstream(path) << "from a file";
  EXPECT_EQ(DropFromOutside({{kMimeUriList, "file://" + path + "\r\n"}}, 0, 0), DROPEFFECT_COPY);
  // Searched for instead of compared whole, since the text also holds what the earlier drops put
  // in.
  EXPECT_NE(BodyText(*b).find("from a file"), std::string::npos);
  EXPECT_TRUE(NothingLaunched());
  // A clip of the clip library runs Insert clip.
  executed.clear();
  // The payload is empty: the format alone marks the drop as a library clip. The list was emptied
  // just before because the pastes above are still in it.
  DropFromOutside({{ClipFormatMime(ClipFmtClipLibrary), ""}}, 0, 0);
  EXPECT_EQ(executed, (std::vector<TCommandId>{5200}));
}

// Both passes do the same drag, differing only in whether Ctrl is down. The source and target are
// separate documents, so a move has to delete in one and insert in the other.
TEST_F(DocDragDrop, DragsBetweenTwoWindowsMoveWithOneUndoOrCopy) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    a = Open({R"("alpha beta gamma")"}, 0);
    b = Open({R"("one two")"}, 500);
    TDocForm* fa = DocFormOf(a.get());
    TDocForm* fb = DocFormOf(b.get());
    a->SelectRange(0, 6, 0, 11, 0);  // "beta "
    // The press lands at offset 7, inside the selected "beta ", so it picks up the selection
    // instead of starting a new one. The drop at offset 4 is just before "two".
    const TPoint press = At(*a, 0, 7), drop = At(*b, 0, 4);
    Application().SetKeyDown(VK_CONTROL, copy);
    driver.MouseMove(fa, press.x, press.y);
    driver.MouseDown(fa, press.x, press.y);
    driver.Pump();
    // The steps are queued before the mouse leaves the window, because the system drag begins with
    // that move and takes its further mouse input from them.
    driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fb, drop.x, drop.y); });
    driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fb, drop.x + 1, drop.y); });
    driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(fb, drop.x + 1, drop.y); });
    // Out of the window the drag becomes the system's.
    driver.MouseMove(fa, 420, press.y);
    driver.Pump();
    Application().SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(BodyText(*b), "one beta two");
    EXPECT_EQ(BodyText(*a), copy ? "alpha beta gamma" : "alpha gamma");
    // The drag's shared state has to be empty after the drop. A source document or format list
    // left behind would be taken for part of the next drag.
    EXPECT_EQ(DragSourceDoc, nullptr);
    EXPECT_EQ(DropPasteOperation, nullptr);
    EXPECT_TRUE(DragFormatList.empty());
    EXPECT_EQ(fa->StateFlags & kDocCancelMask, 0u);
    EXPECT_NE(Application().Capture(), fa);
    if (!copy) {
      // One undo in the target undoes the source's deletion too.
      b->Undo(false);
      EXPECT_EQ(BodyText(*b), "one two");
      EXPECT_EQ(BodyText(*a), "alpha beta gamma");
    }
    // Closed inside the loop, since the next pass opens new documents into a and b while these
    // would still be registered.
    UnregisterOpenDoc(a.get());
    UnregisterOpenDoc(b.get());
    a.reset();
    b.reset();
  }
}

TEST_F(DocDragDrop, ADragBackOverItsOwnWindowGoesOnAsTheWindowsOwn) {
  a = Open({R"("alpha beta gamma")"}, 0);
  TDocForm* fa = DocFormOf(a.get());
  a->SelectRange(0, 6, 0, 11, 0);
  // Offset 16 is the end of the text, so the release at the end of the test appends the dragged
  // word.
  const TPoint press = At(*a, 0, 7), back = At(*a, 0, 16);
  driver.MouseMove(fa, press.x, press.y);
  driver.MouseDown(fa, press.x, press.y);
  driver.Pump();
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fa, back.x, back.y); });
  driver.MouseMove(fa, 420, press.y);
  driver.Pump();
  // The system drag is given up; the window's drag holds the mouse and drops on release.
  EXPECT_NE(fa->StateFlags & dfDropTargetActive, 0u);
  EXPECT_EQ(fa->StateFlags & dfSystemDragging, 0u);
  EXPECT_EQ(Application().Capture(), fa);
  // A display's drag that passes over its own window before it is given up leaves it alone.
  DragSourceDoc = a.get();
  TItemsDataObject data(TClipItems{{kMimeText, "w"}});
  EXPECT_EQ(driver.OutsideDragOver(fa, back.x, back.y, data, MK_LBUTTON, 3), DROPEFFECT_NONE);
  driver.OutsideDragLeave();
  DragSourceDoc = nullptr;
  EXPECT_NE(fa->StateFlags & dfDropTargetActive, 0u);
  driver.MouseMove(fa, back.x, back.y);
  driver.MouseUp(fa, back.x, back.y);
  driver.Pump();
  // Taking "beta " out leaves "alpha gamma", and putting it at the end gives "alpha gammabeta "
  // with its space still behind it.
  EXPECT_EQ(BodyText(*a), "alpha gammabeta ");
}

TEST_F(DocDragDrop, AClipDraggedFromTheLibraryPanelIsInsertedWhereItDrops) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it made.
  char tmpl[] = "/tmp/zex-clipdrag-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string library = std::string(tmpl) + "/";
  std::filesystem::create_directories(library + "Text");
  std::ofstream(library + "Text/clip.txt") << "clip";
  std::ofstream(library + "Text/next.txt") << "next";
  SetClipLibraryFolderForTest(Utf8ToWide(library));
  ClipLibraryOptions.RecentClip = Utf8ToWide(library + "Text/clip.txt");
  b = Open({R"("one two")"}, 500);
  TDocForm* fb = DocFormOf(b.get());
  TForm host(nullptr);
  host.SetBounds(0, 0, 240, 600);
  host.Show();
  // Deleted by hand at the end of the test, while its parent host, a local, still exists.
  auto* panel = new TClipLibPanel(&host);
  panel->SetParent(&host);
  panel->SetBounds(0, 0, 240, 600);
  panel->Show();
  panel->Refresh();
  driver.Pump();
  ASSERT_EQ(panel->List->Items.size(), 2u);
  const TRect item = panel->List->ItemRect(0);
  const TPoint press{item.left + 10, (item.top + item.bottom) / 2}, drop = At(*b, 0, 4);
  // Released over the document: Insert clip runs there; released over the panel: nothing.
  for (const bool overDocument : {true, false}) {
    executed.clear();
    driver.MouseMove(panel->List, press.x, press.y);
    driver.MouseDown(panel->List, press.x, press.y);
    if (overDocument) {
      driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fb, drop.x, drop.y); });
      driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(fb, drop.x, drop.y); });
    } else {
      driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(panel->List, press.x + 20, press.y); });
    }
    driver.MouseMove(panel->List, press.x + 20, press.y);
    driver.Pump();
    // Only Insert clip is counted, so other commands run by the press or drag do not matter.
    EXPECT_EQ(std::count(executed.begin(), executed.end(), 5200), overDocument ? 1 : 0) << overDocument;
    // The same text is expected in both passes: the first inserts the clip, and the second,
    // released over the panel, must add nothing.
    EXPECT_EQ(BodyText(*b), "one cliptwo");
  }
  // Pressed on a clip other than the current one and moved straight out of the list: the drag
  // starts, and the clip pressed on is the one dropped.
  {
    const TRect second = panel->List->ItemRect(1);
    const TPoint at{second.left + 10, (second.top + second.bottom) / 2};
    driver.MouseMove(panel->List, at.x, at.y);
    driver.MouseDown(panel->List, at.x, at.y);
    driver.Pump();
    driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fb, drop.x, drop.y); });
    driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(fb, drop.x, drop.y); });
    // The first move after the press is already over the document, with none inside the list. The
    // drop point still means offset 4, as the text before it has not changed, so "next" lands
    // ahead of the earlier "clip".
    driver.MouseMove(fb, drop.x + 5, drop.y);
    driver.Pump();
    EXPECT_EQ(BodyText(*b), "one nextcliptwo");
  }
  // A clip of the "Tables" folder brings its table.
  std::filesystem::create_directories(library + "Tables");
  std::ofstream(library + "Tables/Grid.rtf")
      << "{\\rtf1\\ansi \\trowd\\cellx1500\\cellx3000 \\intbl p\\cell \\intbl q\\cell \\row \\pard\\par}";
  ClipLibraryOptions.RecentClip = Utf8ToWide(library + "Tables/Grid.rtf");
  // The current clip now lies in another folder, and the mark tells the panel that the library
  // changed, so that Refresh lists it again.
  PendingUIMarks().ClipLibraryChanged = 1;
  panel->Refresh();
  driver.Pump();
  // Row 0 is dragged next, so the test stops here if the refresh replaced the current clip with
  // another.
  ASSERT_EQ(WideToUtf8(ClipLibraryOptions.RecentClip), library + "Tables/Grid.rtf");
  const TRect row = panel->List->ItemRect(0);
  const TPoint from{row.left + 10, (row.top + row.bottom) / 2};
  driver.MouseMove(panel->List, from.x, from.y);
  driver.MouseDown(panel->List, from.x, from.y);
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(fb, drop.x, drop.y); });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(fb, drop.x, drop.y); });
  driver.MouseMove(panel->List, from.x + 20, from.y);
  driver.Pump();
  bool table = false;
  // One table paragraph anywhere is enough; the exact place of the row in the text is not checked.
  for (int32_t p = 0; p < b->ParCount(); ++p) table |= b->IsTablePar(p);
  EXPECT_TRUE(table) << BodyText(*b);
  delete panel;
  // The library folder and the recent clip are global settings, so they are emptied before the
  // temporary folder they point to is removed.
  SetClipLibraryFolderForTest(WideString());
  ClipLibraryOptions.RecentClip.clear();
  std::filesystem::remove_all(tmpl);
}

TEST_F(DocDragDrop, AutoScrollTimeIsNotRestartedByDragOverAtOnePoint) {
  b = Open({R"("alpha beta gamma")"}, 0);
  TDocForm* form = DocFormOf(b.get());
  TItemsDataObject data(TClipItems{{kMimeText, "w"}});
  const TPoint edge{form->TextRect.left + 40, form->TextRect.bottom - 2};
  // Enters 100 pixels above the edge point, so that it is the second call which brings the drag to
  // the bottom edge.
  driver.OutsideDragOver(form, edge.x - 30, edge.y - 100, data, MK_LBUTTON, 3);
  driver.OutsideDragOver(form, edge.x, edge.y, data, MK_LBUTTON, 3);
  const uint32_t armed = form->AutoScrollTick;
  // The clock has moved on, so restarting the wait would show as a different tick. A drag held
  // still repeats the same point, and if each repeat restarted the wait, scrolling would keep
  // being put off.
  driver.AdvanceClock(150, 150);
  driver.OutsideDragOver(form, edge.x, edge.y, data, MK_LBUTTON, 3);
  EXPECT_EQ(form->AutoScrollTick, armed);
  driver.OutsideDragLeave();
}

TEST_F(DocDragDrop, TheDataObjectOffersWhatTheSelectionHolds) {
  a = Open({R"("alpha beta gamma")"}, 0);
  a->SelectRange(0, 0, 0, 5, 0);
  TDocForm_OLEDragDrop_IDataObject data(DocFormOf(a.get()));
  // Filled by hand, as no drag is running. The data object answers from this shared list, so
  // changing it changes the answers of the same object.
  DragFormatList = {{ClipFmtRtf, 1, -1, TYMED_HGLOBAL}, {CF_UNICODETEXT, 1, -1, TYMED_HGLOBAL}};
  struct TCase {
    uint32_t format, tymed;
    int32_t answer;
  } cases[] = {
      {ClipFmtRtf, TYMED_HGLOBAL, kS_OK},
      {CF_UNICODETEXT, TYMED_HGLOBAL | TYMED_GDI, kS_OK},
      {CF_BITMAP, TYMED_HGLOBAL, kDV_E_FORMATETC},
      {CF_UNICODETEXT, TYMED_GDI, kDV_E_FORMATETC},
      {0x10000 | CF_UNICODETEXT, TYMED_HGLOBAL, kS_OK},  // 16 bits compared
  };
  for (const TCase& c : cases) EXPECT_EQ(data.QueryGetData({c.format, 1, -1, c.tymed}), c.answer) << c.format;
  std::string text, rtf, none;
  EXPECT_TRUE(data.GetData({kMimeText, TYMED_HGLOBAL}, text));
  EXPECT_EQ(text, "alpha");
  EXPECT_TRUE(data.GetData({kMimeRtf, TYMED_HGLOBAL}, rtf));
  EXPECT_EQ(rtf.compare(0, 5, "{\\rtf"), 0);
  EXPECT_FALSE(data.GetData({kMimePng, TYMED_GDI}, none));
  // One picture: a picture and no text.
  DragFormatList = {{ClipFmtRtf, 1, -1, TYMED_HGLOBAL}, {CF_ENHMETAFILE, 1, -1, TYMED_ENHMF}, {CF_BITMAP, 1, -1, TYMED_GDI}};
  EXPECT_EQ(data.QueryGetData({CF_UNICODETEXT, 1, -1, TYMED_HGLOBAL}), kDV_E_FORMATETC);
  EXPECT_EQ(data.QueryGetData({CF_BITMAP, 1, -1, TYMED_GDI}), kS_OK);
  // The enumerator.
  std::unique_ptr<TDocForm_OLEDragDrop_IEnumFormatEtc> e, clone;
  // Direction 2 asks for formats that can be set, which is not supported and leaves the pointer
  // null; direction 1 asks for those that can be read.
  EXPECT_EQ(data.EnumFormatEtc(2, e), kE_NOTIMPL);
  EXPECT_EQ(e, nullptr);
  ASSERT_EQ(data.EnumFormatEtc(1, e), kS_OK);
  TFormatEtc got[4];
  uint32_t fetched = 99;
  EXPECT_EQ(e->Next(2, got, &fetched), kS_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].cfFormat, CF_ENHMETAFILE);
  // The clone starts where the original stands, after two of three entries. The original then
  // reads on to the end, while the clone still delivers the bitmap, so their positions are
  // independent.
  ASSERT_EQ(e->Clone(clone), kS_OK);
  // Two are asked for and one is left: it is delivered and counted, and S_FALSE says that the
  // request was not filled.
  EXPECT_EQ(e->Next(2, got, &fetched), kS_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_BITMAP);
  EXPECT_EQ(e->Next(1, got, nullptr), kS_FALSE);
  EXPECT_EQ(clone->Next(1, got, &fetched), kS_OK);
  EXPECT_EQ(got[0].cfFormat, CF_BITMAP);
  EXPECT_EQ(e->Reset(), kS_OK);
  // Skipping two from the start leaves the third entry, the bitmap, as the next one.
  EXPECT_EQ(e->Skip(2), kS_OK);
  EXPECT_EQ(e->Next(1, got, &fetched), kS_OK);
  EXPECT_EQ(got[0].cfFormat, CF_BITMAP);
  DragFormatList.clear();
  // With the list emptied, even the RTF it offered before is refused, so nothing was kept from the
  // earlier calls.
  EXPECT_EQ(data.QueryGetData({ClipFmtRtf, 1, -1, TYMED_HGLOBAL}), kDV_E_FORMATETC);
}

}  // namespace
