// The dispatcher's work over several documents on the headless host: side by side, dropped files,
// sending (copies, ZIP, mail through a recording xdg-email), OpenLink's use of the dispatcher, and
// the document bar's order and the dialogs' type list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/DispatcherHome.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestFolders.h"

namespace {

class DispatcherCommands : public TDispatcherHomeTest {
 protected:
  TDoc* Open(const std::string& path) {
    if (!GetDocDispatcher().OpenPath(Utf8ToWide(path))) return nullptr;
    return FindDocByPath(Utf8ToWide(path));
  }
  // An xdg-email on PATH that records its arguments, and the content of each file it was given.
  std::string InstallMailShim(int exitCode) {
    const std::string bin = root + "bin/";
    SysForceDirectories(bin);
    const std::string log = root + "mail.log";
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                               "'; if [ -f \"$a\" ]; then printf 'content:' >> '" + log + "'; cat \"$a\" | wc -c >> '" +
                               log + "'; fi; done\nexit " + std::to_string(exitCode) + "\n";
    WriteFileAtomic(bin + "xdg-email", script.data(), script.size());
    chmod((bin + "xdg-email").c_str(), 0755);
    setenv("PATH", (bin + ":" + SavedPath()).c_str(), 1);
    return log;
  }
};

}  // namespace

// Closing one of two documents side by side gives the other back its placement, state and zoom.
TEST_F(DispatcherCommands, SideBySideAndBack) {
  TDoc* a = Open(Put("a.rtf", "Left"));
  TDoc* b = Open(Put("b.rtf", "Right"));
  ASSERT_TRUE(a && b);
  a->Form->SetPlacement(TRect{10, 10, 500, 400});
  a->Form->WindowState = 2;
  a->SetZoom(150);
  b->Form->SetPlacement(TRect{30, 40, 330, 440});
  b->Form->WindowState = 0;
  b->SetZoom(75);
  b->SetViewKind(1);
  GeneralOptions.SideBySide_Zoom = 90;
  GeneralOptions.SideBySide_ZoomKind = 0;
  ShowDocsSideBySide(a, b);
  EXPECT_TRUE(DocOpenFlags() & kDocOpenSideBySide);
  const TRect area = MainClientRect();
  const int32_t middle = (area.right - 4) / 2;
  EXPECT_EQ(a->Form->Placement, (TRect{0, 0, middle, area.bottom - 4}));
  EXPECT_EQ(b->Form->Placement, (TRect{middle, 0, area.right - 4, area.bottom - 4}));
  EXPECT_EQ(a->Form->WindowState, 0);
  EXPECT_EQ(a->Zoom, 90);
  EXPECT_EQ(b->Zoom, 90);
  EXPECT_EQ(b->ViewKind, a->ViewKind);
  EXPECT_EQ(GetActiveDoc(), a);
  // Shown again (the pair is already shown): what was saved stays the windows' own.
  ShowDocsSideBySide(a, b);
  GetDocDispatcher().CloseDoc(a, true);
  EXPECT_FALSE(DocOpenFlags() & kDocOpenSideBySide);
  EXPECT_EQ(b->Form->Placement, (TRect{30, 40, 330, 440}));
  EXPECT_EQ(b->Form->WindowState, 2);  // maximised with the first
  EXPECT_EQ(b->Zoom, 75);
  EXPECT_EQ(SideBySide().Docs[0], nullptr);
  GeneralOptions.SideBySide_Zoom = 100;
  GeneralOptions.SideBySide_ZoomKind = 2;
}

// A dropped symbolic link and a dropped desktop shortcut open their targets.
TEST_F(DispatcherCommands, DroppedLinksOpenTheirTargets) {
  const std::string a = Put("a.rtf", "Through a link");
  const std::string b = Put("b.rtf", "Through a shortcut");
  ASSERT_EQ(symlink(a.c_str(), (root + "link.rtf").c_str()), 0);
  ASSERT_TRUE(CreateShellLink(Utf8ToWide(root + "b.desktop"), Utf8ToWide(b), nullptr, nullptr, Utf8ToWide(root)));
  OpenDroppedFiles({Utf8ToWide(root + "link.rtf"), Utf8ToWide(root + "b.desktop")}, 0);
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  EXPECT_EQ(WideToUtf8(OpenDocumentList()[0]->FileName), a);
  EXPECT_EQ(WideToUtf8(OpenDocumentList()[1]->FileName), b);
  EXPECT_NE(WideToUtf8(DocumentText(*OpenDocumentList()[1])).find("Through a shortcut"), std::string::npos);
}

// The mail client gets one --attach per file, as separate arguments, copies in a private folder
// that is gone afterwards; a second file of one name is sent as "name (2).ext". A client that
// fails, or none at all, gives the error.
TEST_F(DispatcherCommands, SendingFilesByMail) {
  const std::string log = InstallMailShim(0);
  SysForceDirectories(root + "other");
  const std::string a = Put("report; rm -rf ~.rtf", "One");
  const std::string b = root + "other/report; rm -rf ~.rtf";
  WriteFileAtomic(b, "xyz", 3);
  ASSERT_TRUE(SendFilesByMail({Utf8ToWide(a), Utf8ToWide(b)}));
  EXPECT_TRUE(messages.empty());
  const std::string sent = ReadBytes(log);
  const size_t second = sent.find("report; rm -rf ~ (2).rtf\ncontent:3\n");
  EXPECT_NE(sent.find("--attach\n" + temp), std::string::npos) << sent;
  EXPECT_NE(second, std::string::npos) << sent;
  EXPECT_NE(sent.find("/report; rm -rf ~.rtf\ncontent:"), std::string::npos) << sent;
  // The copies and their folder are gone; the originals stay.
  EXPECT_EQ(SortedFolderEntries(temp), "");
  EXPECT_EQ(ReadBytes(b), "xyz");

  InstallMailShim(3);
  EXPECT_FALSE(SendFilesByMail({Utf8ToWide(a)}));
  setenv("PATH", (root + "nothing").c_str(), 1);
  EXPECT_FALSE(SendFilesByMail({Utf8ToWide(a)}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Error launching mail client.");
  EXPECT_EQ(SortedFolderEntries(temp), "");
}

// Documents sent as a ZIP: a saved one as its file, a modified one as a fresh copy (removed
// afterwards); the archive passes unzip -t.
TEST_F(DispatcherCommands, DocumentsAsZip) {
  REQUIRE_TOOL("unzip");
  TDoc* a = Open(Put("a.rtf", "Saved text"));
  TDoc* b = Open(Put("b.rtf", "Old text"));
  ASSERT_TRUE(a && b);
  b->InsertString(u"New ", TTextPos{0, 0}, 0);
  b->SetModified(true);
  const std::string zip = root + "docs.zip";
  ASSERT_TRUE(SaveDocsAsZip({a, b}, Utf8ToWide(zip)));
  std::string out;
  EXPECT_TRUE(RunTool({"unzip", "-t", zip}, 60, &out)) << out;
  EXPECT_TRUE(RunTool({"unzip", "-o", "-d", root + "x", zip}, 60, &out)) << out;
  EXPECT_EQ(SortedFolderEntries(root + "x"), "a.rtf b.rtf ");
  EXPECT_NE(ReadBytes(root + "x/b.rtf").find("New Old text"), std::string::npos);
  EXPECT_EQ(SortedFolderEntries(temp), "");
  // A folder where the archive should go: no archive, no copies left.
  SysForceDirectories(root + "blocked.zip");
  EXPECT_FALSE(SaveDocsAsZip({a, b}, Utf8ToWide(root + "blocked.zip")));
  EXPECT_EQ(SortedFolderEntries(temp), "");
}

// OpenLink activates an open document and opens documents through the dispatcher when the
// setting asks for it.
TEST_F(DispatcherCommands, OpenLinkUsesTheDispatcher) {
  TDoc* a = Open(Put("a.rtf", "A"));
  TDoc* b = Open(Put("b.rtf", "B"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetActiveDoc(), b);
  OpenLink(a->FileName);
  EXPECT_EQ(GetActiveDoc(), a);
  const std::string c = Put("c.rtf", "C");
  const uint32_t saved = LoadSaveOptions.Flags;
  LoadSaveOptions.Flags |= 1u << 8;
  OpenLink(Utf8ToWide(c));
  LoadSaveOptions.Flags = saved;
  EXPECT_TRUE(FindDocByPath(Utf8ToWide(c)));
  EXPECT_TRUE(messages.empty());
}

TEST(DispatcherOrder, NamesAndFilters) {
  std::unique_ptr<TDoc> docs[3] = {std::unique_ptr<TDoc>(CreateDocWithoutWindow()),
                                   std::unique_ptr<TDoc>(CreateDocWithoutWindow()),
                                   std::unique_ptr<TDoc>(CreateDocWithoutWindow())};
  docs[0]->FileName = u"/x/beta.rtf";
  docs[1]->FileName = u"/y/Alpha.rtf";
  docs[2]->FileName = u"/z/ALPHA.rtf";
  EXPECT_GT(CompareDocsByName(docs[0].get(), docs[1].get()), 0);
  EXPECT_LT(CompareDocsByName(docs[1].get(), docs[0].get()), 0);
  // Equal names: the older document first, the same answer both ways round.
  EXPECT_EQ(CompareDocsByName(docs[1].get(), docs[2].get()), -CompareDocsByName(docs[2].get(), docs[1].get()));
  EXPECT_NE(CompareDocsByName(docs[1].get(), docs[2].get()), 0);
  EXPECT_EQ(CompareDocsByName(docs[1].get(), docs[1].get()), 0);
  const std::vector<TFileFilter> filters = BuildFileFilter();
  // Formats read but not written (OpenDocument, Write) are offered too.
  ASSERT_EQ(filters.size(), 8u);
  for (int32_t f = dfRtf; f <= dfTxt; ++f) EXPECT_EQ(filters[static_cast<size_t>(f)].Patterns, "*" + DocFormatExtension(f));
  EXPECT_EQ(filters[3].Patterns, "*.odt");
  EXPECT_EQ(filters[5].Patterns, "*.wri");
  EXPECT_EQ(filters[7].Patterns, "*");
}

// A picture opens as a new document holding it centred, named after the picture with the default
// format's extension, and not modified.
TEST_F(DispatcherCommands, APictureOpensAsANewDocument) {
  const std::string png = MakeTestPicture("png", 40, 20);
  WriteFileAtomic(root + "photo.png", png.data(), png.size());
  ASSERT_TRUE(GetDocDispatcher().OpenPath(Utf8ToWide(root + "photo.png")));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  TDoc* doc = OpenDocumentList()[0];
  EXPECT_EQ(WideToUtf8(doc->FileName), root + "photo.rtf");
  EXPECT_FALSE(doc->Modified);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 1);
  ASSERT_EQ(doc->Graphics->Count, 1);
  EXPECT_FALSE(doc->Graphics->Get<TShape>(0)->Picture->ReadData().empty());
  // A second picture of that name does not take the open document's name.
  WriteFileAtomic(root + "photo.jpg", png.data(), png.size());
  ASSERT_TRUE(GetDocDispatcher().OpenPath(Utf8ToWide(root + "photo.jpg")));
  EXPECT_NE(WideToUtf8(OpenDocumentList().back()->FileName), root + "photo.rtf");
  // With the Format Brush on, the picture is centred all the same and the brush takes nothing.
  MouseToolMode() = 2;
  FormatBrush() = TFormatBrush{};
  WriteFileAtomic(root + "other.png", png.data(), png.size());
  ASSERT_TRUE(GetDocDispatcher().OpenPath(Utf8ToWide(root + "other.png")));
  EXPECT_EQ(OpenDocumentList().back()->Par(0)->Format.Get(TParFormat::Alignment), 1);
  EXPECT_EQ(FormatBrush().ParFormat.Get(TParFormat::Alignment), kUndefined32);
  EXPECT_EQ(MouseToolMode(), 2);
  MouseToolMode() = 0;
}

// A document made from a chosen template carries its styles, margins and zoom, keeps no link to
// the template file and gets the first default name.
TEST_F(DispatcherCommands, ANewDocumentFromATemplate) {
  std::unique_ptr<TDoc> tmpl = BuildDoc(
      "section 0 page=12240x15840 margins=2000,1500,1800,1200 columns=1\n"
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Quote\" id=-1 base=0 next=1 char{Italic=1} par{LeftIndent=720}\n"
      "par 0 \"Dear\"\n");
  tmpl->Zoom = 150;
  ASSERT_TRUE(EnsureTemplatesFolder());
  const WideString path = TemplateFilePath() + u"Letter.rtf";
  const std::string rtf = WriteRtfToString(*tmpl, {});
  WriteFileAtomic(WideToUtf8(path), rtf.data(), rtf.size());
  LoadSaveOptions.Paths = {u"", u"", Utf8ToWide(root)};
  DynamicOptions.NewDocIndex = 1;
  TDoc* doc = CreateNewDoc(path, kDetectFormat, true);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(WideToUtf8(doc->FileName), root + "Doc01.rtf");
  EXPECT_GE(doc->Styles->IndexOfName(u"Quote"), 0);
  const TPageParams& page = doc->Sections->Get<TSection>(0)->Page;
  EXPECT_EQ(page.MarginLeft, 2000);
  EXPECT_EQ(page.MarginRight, 1800);
  EXPECT_EQ(doc->Zoom, 150);
  EXPECT_TRUE(doc->SourceFileName.empty());
  EXPECT_EQ(doc->FileHandle, nullptr);
  EXPECT_FALSE(doc->Modified);
  EXPECT_NE(WideToUtf8(DocumentText(*doc)).find("Dear"), std::string::npos);
  LoadSaveOptions.Paths.clear();
}

// A document opened in the draft view wrapped to the window lays out to the window's width.
TEST_F(DispatcherCommands, ADocumentOpensInTheDraftViewWrappedToTheWindow) {
  const uint8_t saved = static_cast<uint8_t>(DynamicOptions.ViewMode);
  DynamicOptions.ViewMode = 2;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A sentence that fills some of the line. ";
  TDoc* doc = Open(Put("draft.rtf", text));
  DynamicOptions.ViewMode = saved;
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ViewKind, 2);
  doc->FormatAllPages();
  EXPECT_GE(doc->PageCount(), 1);
  EXPECT_EQ(doc->GetDraftTextWidth(), doc->GetWindowTextWidth());
}

// Dropped files inserted into the active document: as links (one per file, a space between) or as
// pasted files; either way one undo takes the whole drop back, and nothing is typed over.
TEST_F(DispatcherCommands, DroppedFilesInsertedAsLinksOrFiles) {
  TDoc* doc = Open(Put("target.rtf", "See ."));
  ASSERT_NE(doc, nullptr);
  const std::string a = Put("a.rtf", "A"), b = Put("b c.rtf", "B");
  OvertypeMode = 1;
  doc->SetCaretToPos(TLinePos{{0, 4}, 0, 0}, 0);
  OpenDroppedFiles({Utf8ToWide(a), Utf8ToWide(b)}, 2);
  EXPECT_EQ(WideToUtf8(DocumentText(*doc)).substr(0, 4 + a.size() + 1 + b.size() + 1), "See " + a + " " + b + ".");
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->FieldList->Count, 2);
  EXPECT_EQ(WideToUtf8(GetHyperlinkAddress(doc->FieldList->Get<TField>(0)->Code)), a);
  EXPECT_EQ(WideToUtf8(GetHyperlinkAddress(doc->FieldList->Get<TField>(1)->Code)), b);
  doc->Undo(true);
  const std::string before = WideToUtf8(DocumentText(*doc));
  EXPECT_EQ(before.substr(0, 5), "See .");
  EXPECT_EQ(doc->HistoryIndex, -1);

  const std::string png = MakeTestPicture("png", 30, 20);
  WriteFileAtomic(root + "one.png", png.data(), png.size());
  WriteFileAtomic(root + "two.png", png.data(), png.size());
  OpenDroppedFiles({Utf8ToWide(root + "one.png"), Utf8ToWide(root + "two.png")}, 1);
  EXPECT_EQ(doc->Graphics->Count, 2);
  EXPECT_NE(WideToUtf8(DocumentText(*doc)), before);
  doc->Undo(true);
  EXPECT_EQ(WideToUtf8(DocumentText(*doc)), before);
  EXPECT_EQ(doc->HistoryIndex, -1);
  OvertypeMode = 0;
}

// A jump to a fast-navigation slot leaves header and footer editing, selects the slot's ranges
// and remembers where it came from; the editing option that turns fast navigation off empties the
// slots. Selecting hides the typing pop-ups of the active window.
TEST_F(DispatcherCommands, JumpingToASelectionSlot) {
  TDoc* from = Open(Put("from.rtf", "Origin text"));
  TDoc* doc = Open(Put("marks.rtf", "alpha beta gamma"));
  ASSERT_TRUE(from && doc);
  doc->Selection->SetCount(2);
  *doc->Selection->Ranges(0) = TextRange(0, 0, 0, 5);
  *doc->Selection->Ranges(1) = TextRange(0, 11, 0, 16);
  doc->CaptionOverride = 66;
  doc->DoOperation1(okSetFastNavMarks, 4);
  ASSERT_EQ(GetFastNavSlot(4)->Doc, doc);
  doc->FormatAllPages();
  doc->EditHeaderFooter(true, 0, nullptr);
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  from->Activate();
  from->SetCaretToPos(TLinePos{{0, 3}, 0, 0}, 0);
  const int32_t hidden = from->Form->TypingPopupsHidden;
  from->SelectInPar(0, 0, 6, 0);
  EXPECT_GT(from->Form->TypingPopupsHidden, hidden);

  GoToSelectionSlot(4);
  EXPECT_EQ(GetActiveDoc(), doc);
  EXPECT_EQ(doc->ActiveHeaderFooter, nullptr);
  ASSERT_EQ(doc->Selection->Count(), 2);
  EXPECT_EQ(doc->Selection->Ranges(1)->Start.Pos.Offset, 11);
  EXPECT_EQ(doc->Caret.Pos.Par, doc->Selection->Ranges(0)->Start.Pos.Par);
  EXPECT_EQ(GetDocDispatcher().JumpOriginDoc, from);
  ASSERT_NE(GetDocDispatcher().JumpOriginSelection, nullptr);
  EXPECT_EQ(GetDocDispatcher().JumpOriginSelection->Ranges(0)->End.Pos.Offset, 6);

  const uint32_t saved = EditOptions.Flags;
  EditOptions.Flags |= efNoFastNavigation;
  ValidateSelectionSlots();
  EditOptions.Flags = saved;
  EXPECT_EQ(GetFastNavSlot(4)->Doc, nullptr);
  EXPECT_EQ(GetFastNavSlot(4)->Marks->Count, 0);
}
