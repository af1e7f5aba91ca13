// The bookmark, hyperlink, field, note, index and clip commands run through the command manager
// on recording documents, with the prompts and questions answered by scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/NoteFieldCommands.h"
#include "commands/StandIns.h"
#include "dialogs/StrEditForm.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Objects.h"
#include "docwindow/ClipLib.h"
#include "files/ClipLibrary.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "panels/SelPanel.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "docwindow/ClipLibPanel.h"
#include "foundation/PendingUIMarks.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

namespace {

// Fixture that scripts the dialogs of a command. SetUp hooks the message box and the text prompt,
// so a question takes its reply from answers, a prompt takes its text from typed, and what was
// shown lands in messages and prompts. A test calls Use to make a document the command target,
// places the caret or a selection, runs ExecuteCommand with a numeric id, then checks the
// document, the recorded texts and the global options. Those options are process-wide, so TearDown
// has to put them back.
class NoteFieldCommands : public ScratchHome {
 protected:
  // Owned here, while the command manager gets a raw pointer from Use. It must be popped as a
  // target before it is replaced or reset.
  std::unique_ptr<TDoc> doc;
  std::vector<std::string> messages;
  std::vector<int> answers;  // for the questions, in order; OK when none is left
  std::vector<WideString> typed;  // the prompt's answers, in order; Cancel when none is left
  // Holds the text a prompt opened with, not its caption or its answer. A prompt that ends in
  // Cancel is recorded too, so the size counts showings.
  std::vector<WideString> prompts;
  std::string clips;
  // Flag words as they were before the test. The commands change them in place, and TearDown
  // writes them back.
  uint32_t general = 0, edit = 0;

  void SetUp() override {
    ScratchHome::SetUp();
    ResetCommandNeighbours();
    ReferenceNeighbours() = TReferenceNeighbours();
    general = GeneralOptions.Flags;
    edit = EditOptions.Flags;
    // The dialog type and button set are ignored. An answer is used up by one question, and a
    // question beyond the queue gets mrOk, so a test that expects No or Cancel must queue it.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      if (answers.empty()) return int(mrOk);
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    // The text parameter works both ways: it arrives with the initial value and leaves with the
    // typed one. Returning false stands for Cancel, which also ends a command that would otherwise
    // keep asking after a refused value.
    SetStrEditFormHook([this](const WideString& caption, WideString& text) {
      prompts.push_back(text);
      if (typed.empty()) return false;
      text = typed.front();
      typed.erase(typed.begin());
      return true;
    });
    clips = root + "Clip Library/";
    SysForceDirectories(clips);
    SetClipLibraryFolderForTest(Utf8ToWide(clips));
    ClipLibraryOptions = TClipLibraryOptions();
    PendingUIMarks() = TPendingUIMarks();
  }
  // Targets are popped first, while the document they point to still exists. The hooks capture
  // this fixture, so they must be gone before it is destroyed.
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetMessageDlgHook(nullptr);
    SetStrEditFormHook(nullptr);
    panelForm.reset();
    ClipLibrary().Root.reset();
    SetClipLibraryFolderForTest(WideString());
    SetClipCurrentFolderSource(nullptr);
    ClipLibraryOptions = TClipLibraryOptions();
    ReferenceNeighbours() = TReferenceNeighbours();
    GeneralOptions.Flags = general;
    EditOptions.Flags = edit;
    doc.reset();
    ScratchHome::TearDown();
  }
  // The clip library panel on the screen with a clip chosen in its list, so that the clip
  // commands have a clip to act on.
  std::unique_ptr<TForm> panelForm;
  // RecentClip is set before Refresh because the refresh is what turns it into the selected row. A
  // failing ASSERT_TRUE here leaves just this helper, not the calling test.
  void ShowClipPanel(const std::string& clip) {
    panelForm = std::make_unique<TForm>(nullptr);
    panelForm->SetBounds(0, 0, 400, 500);
    auto* panel = new TClipLibPanel(panelForm.get());
    panel->SetParent(panelForm.get());
    panel->SetBounds(0, 0, 400, 500);
    panelForm->Show();
    ClipLibraryOptions.RecentClip = Utf8ToWide(clips + clip);
    panel->Refresh();
    ASSERT_TRUE(ClipLibPanelHasSelection());
  }
  // The stack is emptied before the assignment, since assigning destroys the previous document and
  // would leave its pointer on the stack. Tests call this again whenever they need a fresh
  // document.
  TDoc& Use(std::unique_ptr<TDoc> d) {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    doc = std::move(d);
    PushActiveDocument(doc.get());
    return *doc;
  }
  // Drops a selection left by an earlier step first, so the next command sees a plain caret.
  void CaretAt(int32_t par, int32_t offset) {
    doc->DropSelection(0);
    doc->SetCaret(par, offset, 0, -1);
  }
  // Paragraphs are joined with '|' and lose their last position, the paragraph end. Characters
  // outside 0x20 to 0x7F show as '#', so two paragraphs "ab" and "cd" give "ab|cd" and a note mark
  // shows as '#'. Field boundaries take no position and leave no trace here, so field changes need
  // a check of their own.
  std::string Text() {
    std::string all;
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      if (p) all += '|';
      for (int32_t o = 0; o + 1 < doc->ParLength(p); ++o) {
        const char16_t c = doc->CharAt(p, o);
        all += c >= 0x20 && c < 0x80 ? static_cast<char>(c) : '#';
      }
    }
    return all;
  }
  // Creates the parent folders as needed. The temporary stream closes at the end of its statement,
  // so the content is on disk before a command reads it. A name starting with "../" lands beside
  // the clip folder, in root.
  void WriteClip(const std::string& rel, const std::string& content) {
    const std::string path = clips + rel;
    SysForceDirectories(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << content;
  }
  bool Exists(const std::string& rel) { return SysPathExists(clips + rel); }
};

// Main text "a" [1] "bc" [2] "d"; the footnote texts in paragraphs 1 and 2.
std::unique_ptr<TDoc> TwoFootnotes() {
  // Each reference field links to its note field and back: #0 with #1, #2 with #3. Field
  // boundaries take no position, so in paragraph 0 "a" is at 0, the first mark at 1, "bc" at 2 and
  // 3, the second mark at 4 and "d" at 5. These are the offsets the cases below rely on.
  return BuildDoc(
      "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"bc\""
      "{field< #2 kind 3 flags=1 link=#3}{notemark}{field> #2 kind 3}\"d\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" One.\"{containerbreak}{field> #1 kind 2}\n"
      "par 2 story=1 {field< #3 kind 2 link=#2}{notemark}\" Two.\"{containerbreak}{field> #3 kind 2}\n",
      true);
}

// The same command id gives a different target depending on where the caret is. From the main
// text, next and previous land on a reference mark; from inside a note they land at the start of
// another note's text.
TEST_F(NoteFieldCommands, TheNoteRoadMovesBetweenReferencesAndNotes) {
  struct Case {
    const char* what;
    int32_t par, offset;
    TCommandId id;
    int32_t toPar, toOffset;
  } cases[] = {
      {"next footnote from between the references", 0, 2, 5068, 0, 4},
      {"previous footnote from the end", 0, 6, 5067, 0, 4},
      {"next footnote inside a footnote: the next text", 1, 3, 5068, 2, 0},
      {"previous footnote inside the second footnote", 2, 3, 5067, 1, 0},
      {"go to footnote from before the first reference: its text", 0, 0, 5065, 1, 0},
      {"go to footnote inside a footnote: its reference", 2, 2, 5065, 0, 4},
      {"switch from a note to its reference", 1, 2, 5075, 0, 1},
  };
  for (const Case& c : cases) {
    // A new document for each case, so that no case starts from the place the previous one
    // reached.
    Use(TwoFootnotes());
    CaretAt(c.par, c.offset);
    ExecuteCommand(c.id);
    EXPECT_EQ(doc->Caret.Pos.Par, c.toPar) << c.what;
    EXPECT_EQ(doc->Caret.Pos.Offset, c.toOffset) << c.what;
  }
  // Without a note nothing moves.
  Use(BuildPars({R"("plain")"}, true));
  CaretAt(0, 2);
  ExecuteCommand(5068);
  EXPECT_EQ(doc->Caret.Pos.Offset, 2);
}

TEST_F(NoteFieldCommands, NewBookmarkIsCheckedBeforeItIsMade) {
  Use(BuildPars({R"("some words here")"}, true));
  doc->SelectRange(0, 0, 0, 4, 0);
  // Each of the first three fails in its own way: empty, reserved, and starting with a digit. A
  // refusal brings the prompt back, so the single command below uses up all four values.
  typed = {u"", u"_PictureBullets", u"1st", u"Mark"};
  ExecuteCommand(4531);
  ASSERT_EQ(prompts.size(), 4u);  // three refused, the fourth taken
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "This value cannot be blank.");
  EXPECT_NE(messages[1].find("reserved bookmark name"), std::string::npos);
  EXPECT_NE(messages[2].find("only letters, digits"), std::string::npos);
  TField* mark = doc->FindBookmark(u"Mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(doc->LastBookmarkField, mark);
  // The same name again: replacing is asked, and No keeps the prompt open (then cancelled).
  messages.clear();
  // "mark" must collide with "Mark", so names are compared without regard to case. After No the
  // prompt opens again, finds typed empty and is cancelled.
  answers = {mrNo};
  typed = {u"mark"};
  ExecuteCommand(4537);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("already exists"), std::string::npos);
  // The same pointer as before shows that the first bookmark was kept, not replaced by a new one
  // of equal name.
  EXPECT_EQ(doc->FindBookmark(u"Mark"), mark);
}

TEST_F(NoteFieldCommands, SortCommandsChangeOnlyTheirFlag) {
  Use(BuildDoc("par 0 story=0 {field< #0 kind 1 \"Here\"}\"x\"{field> #0 kind 1}"
               "{field< #1 kind 0 type XE \"XE \\\"x\\\"\"}{field> #1 kind 0}{containerbreak}\n",
               true));
  // For each bit the command that sets it comes before the one that clears it, so the clearing
  // case starts with the bit on and has something to change.
  struct Case {
    TCommandId id;
    uint32_t bit;
    bool on;
  } cases[] = {{4534, 0x20000, true}, {4535, 0x20000, false}, {5315, 0x40000, true}, {5316, 0x40000, false}};
  for (const Case& c : cases) {
    const uint32_t before = GeneralOptions.Flags;
    ExecuteCommand(c.id);
    // Compares the whole flag word, so a command that disturbed another bit would fail too.
    EXPECT_EQ(GeneralOptions.Flags, c.on ? before | c.bit : before & ~c.bit) << c.id;
  }
}

std::unique_ptr<TDoc> TwoLinks() {
  // The visible text is "x one y two z", with the links over "one" at 2 to 4 and "two" at 8 to 10.
  return BuildDoc(
      "par 0 story=0 \"x \"{field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example\\\"\"}\"one\"{field> #0 kind 0}"
      "\" y \"{field< #1 kind 0 type 88 \"HYPERLINK \\\"http://b.example\\\"\"}\"two\"{field> #1 kind 0}\" z\""
      "{containerbreak}\n",
      true);
}

TEST_F(NoteFieldCommands, HyperlinksAskBeforeOpeningSeveralAndDeleteInOneStep) {
  Use(TwoLinks());
  // Selects both links and stops before the paragraph end, which is the last position counted by
  // ParLength.
  doc->SelectRange(0, 0, 0, doc->ParLength(0) - 1, 0);
  answers = {mrNo};
  ExecuteCommand(4545);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Opening multiple hyperlinks"), std::string::npos);
  EXPECT_NE(messages[0].find("Do you want to proceed?"), std::string::npos);

  const std::string before = Text();
  // The linked words go together with their fields, while the spaces on both sides stay, which is
  // why the result has double spaces.
  ExecuteCommand(4565);
  EXPECT_EQ(Text(), "x  y  z");
  ExecuteCommand(3840);  // one undo takes back the conversion and the deletion
  EXPECT_EQ(Text(), before);
  // The undo has changed the fields, so the index is refreshed before FieldList is read. The count
  // is needed because Text() would look the same if the words had come back as plain text.
  doc->UpdateFieldIndex();
  int links = 0;
  for (int32_t i = 0; i < doc->FieldList->Count; ++i) links += doc->FieldList->Get<TField>(i)->Type == ftHyperlink;
  EXPECT_EQ(links, 2);
}

TEST_F(NoteFieldCommands, HighlightingOffTellsHowToTurnItOnAgain) {
  Use(BuildPars({R"("x")"}, true));
  // The bit means that highlighting is off. It is cleared first so that the command below switches
  // highlighting off and has a reason to show the message.
  EditOptions.Flags &= ~0x10000u;
  ExecuteCommand(5800);
  EXPECT_TRUE(EditOptions.Flags & 0x10000);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"Highlight instances of selected text\" is now off.\r\rYou can reactivate it"),
            std::string::npos);
  // The second run adds no message, so the count stays at 1.
  ExecuteCommand(5800);
  EXPECT_EQ(messages.size(), 1u);
  const uint32_t before = EditOptions.Flags;
  ExecuteCommand(5803);
  EXPECT_EQ(EditOptions.Flags, before ^ 0x80000);
}

TEST_F(NoteFieldCommands, ANewIndexAsksAboutTheExistingOne) {
  Use(BuildDoc("par 0 story=0 \"text\"{containerbreak}\n"
               "par 1 story=0 {field< #0 kind 0 type INDEX \"INDEX\"}\"old index\"{field> #0 kind 0}{containerbreak}\n",
               true));
  std::vector<WideString> codes;
  // Records the code the dialog is opened with and returns false, as if it were cancelled. No
  // index is changed or added that way, and the three cases can share one document.
  ReferenceNeighbours().IndexForm = [&](WideString& code, bool) {
    codes.push_back(code);
    return false;
  };
  struct Case {
    int answer;
    size_t dialogs;  // the index dialog ran (on the existing code for Yes)
    const char* code;
  } cases[] = {{mrCancel, 0, ""}, {mrYes, 1, "INDEX"}, {mrNo, 1, "INDEX"}};
  // mrNo runs last on purpose: the caret and selection checks after the loop read the state that
  // this case leaves behind.
  for (const Case& c : cases) {
    messages.clear();
    codes.clear();
    // Sets the caret again for each case, because a previous answer may have moved it to the
    // existing index.
    CaretAt(0, 1);
    answers = {c.answer};
    ExecuteCommand(5295);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "This document already contains an index.\r\rClick \"Yes\" to modify the selected index.\r\r"
              "Click \"No\" to create a new index.");
    ASSERT_EQ(codes.size(), c.dialogs) << c.answer;
    if (c.dialogs) {
      EXPECT_EQ(WideToUtf8(codes[0]), c.code);
    }
  }
  // No puts the caret back where it was.
  EXPECT_EQ(doc->Caret.Pos.Par, 0);
  EXPECT_FALSE(doc->HasSelection());
}

// A concordance: a two-column table, the second cell of the second row empty.
const char* const kConcordance =
    "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl apple\\cell fruit \"red\\\\green\"\\cell\\row"
    "\\trowd\\cellx2000\\cellx4000\\pard\\intbl pear\\cell\\cell\\row\\pard\\par}";

// The first column is the text to look for and the second the index entry to make. An empty second
// cell makes the found text itself the entry, as with "pear". In the field code a quote gets a
// backslash in front and a backslash is doubled, so fruit "red\green" becomes XE "fruit
// \"red\\green\"".
TEST_F(NoteFieldCommands, AutoMarkEscapesTheEntriesAndNeedsATwoColumnTable) {
  WriteClip("../concordance.rtf", kConcordance);
  WriteClip("../plain.rtf", "{\\rtf1\\ansi no table\\par}");
  Use(BuildPars({R"("An apple and a pear.")"}, true));
  WideString file = Utf8ToWide(root + "concordance.rtf");
  // Captures file by reference, so assigning another path to it later redirects the second run
  // without a new hook.
  ReferenceNeighbours().ConcordanceFile = [&](WideString& path) {
    path = file;
    return true;
  };
  ExecuteCommand(5303);
  std::vector<std::string> codes;
  TList* entries = doc->GetIndexEntryFields();
  for (int32_t i = 0; i < entries->Count; ++i) codes.push_back(WideToUtf8(entries->Get<TField>(i)->Code));
  // Sorted so that the comparison does not depend on the order in which the entries are listed.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"XE \"fruit \\\"red\\\\green\\\"\"", "XE \"pear\""}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "New entries added: 2");

  messages.clear();
  // This file has text but no table, so the command ends with one message that names the file
  // without its folder.
  file = Utf8ToWide(root + "plain.rtf");
  ExecuteCommand(5303);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The \"plain.rtf\" document doesn't contain a two-column table.");
}

TEST_F(NoteFieldCommands, ClipRoads) {
  WriteClip("Images/pic.png", MakeTestPicture("png", 30, 20));
  WriteClip("Text/hello.txt", "Hello");
  WriteClip("Text/other.txt", "Other");
  WriteClip("Text/run.sh", "#!/bin/sh\necho hi\n");
  Use(BuildPars({R"("ab")"}, true));
  CommandNeighbours().ClipCurrent = true;
  // The panel is filled once, to give the commands a selected clip. The later steps pick the clip
  // by changing RecentClip alone.
  ShowClipPanel("Text/hello.txt");

  // A picture clip is inserted as a picture.
  ClipLibraryOptions.RecentClip = Utf8ToWide(clips + "Images/pic.png");
  CaretAt(0, 1);
  ExecuteCommand(5200);
  // Graphics may be null in a document without pictures, which counts as 0.
  EXPECT_EQ(doc->Graphics ? doc->Graphics->Count : 0, 1);

  // A text clip, plain or formatted, loses its caret marker and leaves the caret there.
  const struct {
    const char* Name;
    const char* Content;
  } marked[] = {{"Text/marked.txt", "x*^y"}, {"Text/marked.rtf", "{\\rtf1\\ansi x*^y}"}};
  // The marker is "*^", so "x*^y" inserts "xy". At offset 1 of "ab" this gives "a xy b", and the
  // caret ends at 3, between x and y.
  for (const auto& m : marked) {
    SCOPED_TRACE(m.Name);
    Use(BuildPars({R"("ab")"}, true));
    WriteClip(m.Name, m.Content);
    ClipLibraryOptions.RecentClip = Utf8ToWide(clips + m.Name);
    CaretAt(0, 1);
    ExecuteCommand(5200);
    // Whole-word editing puts spaces around the inserted word.
    EXPECT_EQ(Text(), "a xy b");
    EXPECT_EQ(doc->Caret.Pos.Offset, 3);
  }
  Use(BuildPars({R"("ab")"}, true));

  // Edit refuses anything but pictures and documents.
  ClipLibraryOptions.RecentClip = Utf8ToWide(clips + "Text/run.sh");
  // The message names the clip without its extension: "run", not "run.sh".
  ExecuteCommand(5210);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("The clip \"run\" cannot be opened for editing"), std::string::npos);

  // Rename: its own name changes nothing, another clip's name is refused, a new one is taken.
  messages.clear();
  ClipLibraryOptions.RecentClip = Utf8ToWide(clips + "Text/hello.txt");
  // Accepting the current name must not be taken for a clash with itself, and must not mark the
  // library as changed.
  typed = {u"hello"};
  ExecuteCommand(5212);
  EXPECT_TRUE(Exists("Text/hello.txt"));
  EXPECT_EQ(PendingUIMarks().ClipLibraryChanged, 0);
  // "OTHER" clashes with other.txt although the case differs, and "a/b" holds a path separator.
  // The prompt returns after each refusal until "greeting" is taken. The typed names have no
  // extension; the clip keeps its .txt.
  typed = {u"OTHER", u"a/b", u"greeting"};
  ExecuteCommand(5212);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("A clip with same name (\"OTHER.txt\")"), std::string::npos);
  EXPECT_NE(messages[1].find("invalid character: \"/\""), std::string::npos);
  EXPECT_TRUE(Exists("Text/other.txt"));
  EXPECT_TRUE(Exists("Text/greeting.txt"));
  EXPECT_FALSE(Exists("Text/hello.txt"));
  // RecentClip follows the file to its new name, so the delete commands below act on the renamed
  // clip.
  EXPECT_EQ(ClipLibraryOptions.RecentClip, Utf8ToWide(clips + "Text/greeting.txt"));
  // One successful rename makes one change mark; the unchanged name and the two refusals added
  // none.
  EXPECT_EQ(PendingUIMarks().ClipLibraryChanged, 1);

  // Delete asks first; No keeps the clip, Yes moves it to the trash.
  messages.clear();
  answers = {mrNo};
  ExecuteCommand(5205);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Are you sure that you want to delete the \"greeting\" clip?");
  EXPECT_TRUE(Exists("Text/greeting.txt"));
  answers = {mrYes};
  ExecuteCommand(5205);
  EXPECT_FALSE(Exists("Text/greeting.txt"));
  // Cleared, so that later commands do not act on a clip that is no longer there.
  EXPECT_EQ(ClipLibraryOptions.RecentClip, u"");
}

TEST_F(NoteFieldCommands, CopyingAClipAndDeletingAnOpenOne) {
  WriteClip("Text/hello.txt", "Hello");
  WriteClip("Text/styled.rtf", "{\\rtf1\\ansi \\b Bold\\b0\\par}");
  Use(BuildPars({R"("ab")"}, true));
  CommandNeighbours().ClipCurrent = true;
  ShowClipPanel("Text/hello.txt");
  // A plain-text clip goes to the clipboard as plain text only, a document clip with its format.
  struct Case {
    const char* clip;
    const char* text;
    bool rtf;
  } cases[] = {{"Text/hello.txt", "Hello", false}, {"Text/styled.rtf", "Bold", true}};
  for (const Case& c : cases) {
    // Without this the formats of the previous clip could still be on the clipboard and blur the
    // check for text/rtf.
    ClipboardClear();
    ClipLibraryOptions.RecentClip = Utf8ToWide(clips + c.clip);
    ExecuteCommand(5213);
    // Compares just the beginning, because the text copied from a document clip may be followed by
    // a paragraph end.
    EXPECT_EQ(WideToUtf8(ClipboardGetText()).substr(0, std::string(c.text).size()), c.text) << c.clip;
    EXPECT_EQ(ClipboardHasFormat("text/rtf"), c.rtf) << c.clip;
    EXPECT_EQ(Text(), "ab") << c.clip;
  }

  // A clip open in a window that does not close stays where it is, and stays current.
  auto open = BuildPars({R"("Hello")"}, true);
  // The file name ties this document to the clip, which is how the delete command can tell that
  // the clip is open.
  open->FileName = Utf8ToWide(clips + "Text/hello.txt");
  open->Modified = true;  // its window refuses to close
  RegisterOpenDoc(open.get());
  ClipLibraryOptions.RecentClip = open->FileName;
  answers = {mrYes};
  ExecuteCommand(5205);
  // The registry was given a raw pointer and this document is local to the test, so it is taken
  // out before it is destroyed.
  UnregisterOpenDoc(open.get());
  EXPECT_TRUE(Exists("Text/hello.txt"));
  EXPECT_EQ(ClipLibraryOptions.RecentClip, open->FileName);
  EXPECT_EQ(PendingUIMarks().ClipLibraryChanged, 0);
  EXPECT_EQ(Text(), "ab");  // the document the command came from is untouched
}

// Headings of two levels with body text between them.
std::unique_ptr<TDoc> HeadingsDoc() {
  // Paragraphs 1, 3 and 5 are the headings, at outline levels 0, 1 and 0. The fold and contents
  // tests depend on these positions and on the caret paragraph 0 being body text.
  return BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1} par{OutlineLevel=0}\n"
      "style 2 \"Heading 2\" id=2 base=0 next=0 par{OutlineLevel=1}\n"
      "par 0 \"\"{containerbreak}\n"
      "par 1 format{Style=1 OutlineLevel=0} \"Intro\"{containerbreak}\n"
      "par 2 \"body one\"{containerbreak}\n"
      "par 3 format{Style=2 OutlineLevel=1} \"Scope\"{containerbreak}\n"
      "par 4 \"body two\"{containerbreak}\n"
      "par 5 format{Style=1 OutlineLevel=0} \"End\"{containerbreak}\n"
      "par 6 \"last\"{containerbreak}\n",
      true);
}

TEST_F(NoteFieldCommands, TableOfContentsPageNumbersOnlyAndDeletedInOneStep) {
  Use(HeadingsDoc());
  CaretAt(0, 0);
  TTOC_Options options;
  // Three levels take in both heading levels that the document uses.
  options.LevelCount = 3;
  options.RightAlignPageNumbers = 1;
  doc->DoOperation1(okInsertTableOfContents, reinterpret_cast<TOpArg>(&options));
  const std::string withToc = Text();
  ASSERT_NE(withToc.find("Intro"), std::string::npos);
  // First and last occurrence differ when the word appears more than once, and are equal when it
  // appears once. The checks below use the same comparison.
  ASSERT_NE(withToc.rfind("Intro"), withToc.find("Intro"));  // the entry and the heading

  // A heading renamed: the page-number update leaves the entries' text; the full update takes it.
  const int32_t intro = [&] {
    // Searches from the end, because the table of contents stands before the headings and its own
    // "Intro" entry would be found first going forward.
    for (int32_t p = doc->ParCount(); p-- > 0;)
      if (doc->ParLength(p) > 5 && doc->CharAt(p, 0) == u'I') return p;
    return -1;
  }();
  ASSERT_GT(intro, 0);
  CaretAt(intro, 5);
  const WideString more = u"duction";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&more));
  CaretAt(0, 1);  // the commands act on the table of contents at the caret
  ExecuteCommand(4630);
  // Found once, in the heading: the entry still reads "Intro" after the page-number update.
  EXPECT_EQ(Text().find("Introduction"), Text().rfind("Introduction"));
  ExecuteCommand(4620);
  EXPECT_NE(Text().find("Introduction"), Text().rfind("Introduction"));

  // Deleting it takes the field and its text; one undo brings both back.
  const std::string before = Text();
  ExecuteCommand(4655);
  // The remaining occurrence is the heading itself, which deleting the table must not touch.
  EXPECT_EQ(Text().find("Introduction"), Text().rfind("Introduction"));
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), before);
}

TEST_F(NoteFieldCommands, FoldCommands) {
  Use(HeadingsDoc());
  // Lists the collapsed paragraphs as digits in a row, so "135" means paragraphs 1, 3 and 5. This
  // reads clearly as long as the document has at most ten paragraphs.
  auto collapsed = [&] {
    std::string s;
    for (int32_t p = 0; p < doc->ParCount(); ++p)
      if (doc->Par(p)->Format.Get(TParFormat::Collapsed)) s += std::to_string(p);
    return s;
  };
  struct Case {
    TCommandId id;
    int32_t caretPar;
    const char* collapsed;
    int32_t caretAfter;
  } cases[] = {
      {5812, 0, "135", 0},  // all foldable headings
      {5813, 0, "", 0},     // all opened
      {5810, 3, "3", 3},    // the heading at the caret
      {5811, 3, "", 3},
      {5810, 4, "", 4},     // not on a heading: nothing to fold
  };
  // The cases share one document and depend on their order: each opening command undoes the
  // folding before it, and the last case needs everything open to show that nothing was folded.
  for (const Case& c : cases) {
    CaretAt(c.caretPar, 0);
    ExecuteCommand(c.id);
    EXPECT_EQ(collapsed(), c.collapsed) << c.id << " at " << c.caretPar;
    EXPECT_EQ(doc->Caret.Pos.Par, c.caretAfter) << c.id << " at " << c.caretPar;
  }
}

TEST_F(NoteFieldCommands, LockedSelections) {
  Use(BuildPars({R"("one two three")"}, true));
  // Refreshes the field index before counting, since the commands add and remove locked fragments.
  auto locked = [&] {
    doc->UpdateFieldIndex();
    return doc->LockedList->Count;
  };
  doc->SelectRange(0, 4, 0, 7, 0);
  ExecuteCommand(5350);  // lock the selection
  ASSERT_EQ(locked(), 1);
  doc->SelectRange(0, 8, 0, 13, 0);
  ExecuteCommand(5351);  // include another part
  ASSERT_EQ(locked(), 2);
  // The Selection panel lists the two locked fragments; the first row is highlighted.
  TSelPanel panel(nullptr);
  panel.Update();
  EXPECT_FALSE(IsCommandEnabled(5355));
  // Highlights the first row, "two", by hand. With no row highlighted the command stays disabled,
  // as checked just above.
  panel.List->Marked = {true, false};
  EXPECT_TRUE(IsCommandEnabled(5355));

  // Moves the caret away, so that the selection found afterwards must come from the command.
  CaretAt(0, 0);
  ExecuteCommand(5355);  // select the highlighted fragment again
  ASSERT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos.Offset, 4);
  EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos.Offset, 7);

  ClipboardClear();
  CaretAt(0, 0);
  ExecuteCommand(5354);  // copy it
  EXPECT_EQ(ClipboardGetText(), u"two");
  EXPECT_EQ(Text(), "one two three");

  // Excluding takes away the lock on "two" and leaves its text in place, unlike the delete command
  // further down.
  ExecuteCommand(5352);  // exclude the highlighted one
  EXPECT_EQ(locked(), 1);
  // The rows still show both fragments until the panel is updated. Afterwards "three" is the one
  // row left, so Marked gets a single value.
  panel.Update();
  ASSERT_EQ(panel.Rows.size(), 1u);
  panel.List->Marked = {true};
  ExecuteCommand(5353);  // delete the highlighted one
  EXPECT_EQ(Text(), "one two ");
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), "one two three");
  // The same command locked the selection at the start, when nothing was locked. With a lock
  // present it works the other way and removes the locks.
  ExecuteCommand(5350);  // with fragments locked: all unlocked
  EXPECT_EQ(locked(), 0);
}

// Renaming onto an existing name must fail with EEXIST and leave both files, while a free name
// works as usual. It needs no document, so it runs outside the fixture in a temporary folder of
// its own.
TEST(NoRenameOverwrite, RenameNeverReplacesAnEntry) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char tmpl[] = "/tmp/zex-rename-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/a") << "a";
  std::ofstream(dir + "/b") << "b";
  EXPECT_FALSE(SysRenameNoReplace(dir + "/a", dir + "/b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(SysRenameNoReplace(dir + "/a", dir + "/c"));
  EXPECT_TRUE(SysPathExists(dir + "/b") && SysPathExists(dir + "/c") && !SysPathExists(dir + "/a"));
  SysRemoveTree(dir);
}

}  // namespace
