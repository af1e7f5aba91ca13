// The clipboard manager, copy, paste and the selection holder, on the in-process clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docwindow/Clipboard.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "files/PlainText.h"
#include "files/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Files.h"
#include "tests/support/DocText.h"
#include "tests/support/DocBuilder.h"

namespace {

// Drives the clipboard manager, copy and paste against an in-process clipboard. A test either sets
// an offer directly or copies a document's selection, then reads back the offered items, or pastes
// into a second document and checks its text and dump. Reading needs the manager open, and the
// formats are listed at that moment, so an offer has to be set before Open. The manager, the
// options and the HTML switch are shared by the whole process, which is why the fixture resets or
// restores them. In the expected texts "|" stands between paragraphs.
std::string Text(TDoc& doc) { return BodyText(doc); }

// Keeps the order of the offer, since the tests compare that as well as the formats.
std::vector<std::string> Mimes(const TClipItems& items) {
  std::vector<std::string> v;
  for (const auto& item : items) v.push_back(item.first);
  return v;
}

void Paste(TDoc& doc, uint8_t source = 0, int32_t mode = kStandardPasteMode, const std::string* memory = nullptr) {
  // The request lives on this stack frame, so the operation must be done with it, and with the
  // memory it may point to, before DoOperation1 returns.
  TPasteRequest request;
  request.Source = source;
  request.Mode = mode;
  request.Memory = memory;
  // The cast to TObject comes first because reinterpret_cast does not adjust a pointer; the
  // receiver can then treat the argument as a TObject.
  doc.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

class Clipboard : public ::testing::Test {
 protected:
  TClipboardManager& m = ClipboardManager();
  // The member initialisers save the options when the fixture is constructed, before SetUp or a
  // test body can change them.
  uint32_t editFlags = EditOptions.Flags;
  int32_t clipFmts = EditOptions.ClipFmts;
  int32_t histories = GeneralOptions.Histories;
  void SetUp() override {
    ClipboardClear();
    m.History.clear();
    // Numbered captions such as "Clip 1" count on from here, so the history test needs a zero
    // start.
    m.ClipCounter = 0;
    // With the last data forgotten, the first change test after set-up reports a change.
    m.LastFormat = 0;
    m.LastData.clear();
    // HTML is offered only where a test turns it on: the offer lists below are without it.
    ClipboardHtmlEnabled() = false;
    // Records a message and answers 1 at once, so no dialog waits for a user.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return 1;
    });
  }
  // A failed ASSERT leaves the test body early, perhaps with the clipboard still open, so closing
  // is repeated here until the manager reports closed.
  void TearDown() override {
    while (m.IsOpen) m.Close();
    // Dropping the entries also deletes their files on disk.
    m.History.clear();
    EditOptions.Flags = editFlags;
    EditOptions.ClipFmts = clipFmts;
    GeneralOptions.Histories = histories;
    ClipboardHtmlEnabled() = true;
    SetMessageDlgHook(nullptr);
  }
  // Copies the document's selection; the items offered.
  TClipItems CopyOf(TDoc& doc) {
    // Copy works on an open manager. LastOffer is read after Close and stays valid as a record of
    // what was put on offer.
    EXPECT_TRUE(m.Open(10000));
    m.Copy(doc);
    m.Close();
    return m.LastOffer;
  }
  std::string Item(const TClipItems& items, const std::string& mime) {
    for (const auto& [k, v] : items)
      if (k == mime) return v;
    // A marker instead of an empty string, so that a missing format can't pass for one offered
    // with no data.
    return "<none>";
  }
  std::vector<std::string> messages;
};

TEST_F(Clipboard, ContentClassFollowsTheOfferedTargetsInOrder) {
  ClipboardHtmlEnabled() = true;
  // RTF wins over HTML even when it is offered second, but between files and a picture the first
  // one offered decides. PNG is read as CF_BITMAP and BMP as CF_DIB. Where no target is known the
  // class is ccNone, and the paste format is still CF_ENHMETAFILE.
  struct Case {
    TClipItems items;
    TClipContentClass cls;
    uint32_t pasteFormat;
  } cases[] = {
      {{{kMimeHtml, "<p>x</p>"}, {kMimeRtf, "{\\rtf1 x}"}}, ccRtf, ClipFmtRtf},
      {{{kMimeUriList, "file:///tmp/a.txt\n"}, {kMimePng, "png"}}, ccFiles, CF_HDROP},
      {{{kMimePng, "png"}, {kMimeUriList, "file:///tmp/a.txt\n"}}, ccPicture, CF_BITMAP},
      {{{kMimeText, "abc"}, {"application/x-unknown", "?"}}, ccText, CF_UNICODETEXT},
      {{{"application/x-unknown", "?"}}, ccNone, CF_ENHMETAFILE},
      {{{"image/bmp", "BM"}, {kMimeText, "t"}}, ccPicture, CF_DIB},
      {{{"application/rtf", "{\\rtf1 x}"}}, ccRtf, ClipFmtRtf},
  };
  for (const Case& c : cases) {
    ClipboardSetData(c.items);
    ASSERT_TRUE(m.Open(0));
    EXPECT_EQ(m.GetContentClass(), c.cls) << Mimes(c.items)[0];
    EXPECT_EQ(m.CanPaste(), c.cls != ccNone);
    EXPECT_EQ(m.GetPasteFormat(), c.pasteFormat) << Mimes(c.items)[0];
    m.Close();
  }
  // HTML stays unread while it is switched off.
  ClipboardHtmlEnabled() = false;
  ClipboardSetData({{kMimeHtml, "<p>x</p>"}});
  ASSERT_TRUE(m.Open(0));
  EXPECT_EQ(m.GetContentClass(), ccNone);
  m.Close();
}

TEST_F(Clipboard, OpenTwiceIsClosedByTheFirstCloseAndABusyBackendIsRetriedOnlyWithATimeOut) {
  ClipboardSetData({{kMimeText, "a"}});
  ASSERT_TRUE(m.Open(0));
  // Replaces the offer while the manager is open. The second Open succeeds but keeps the list made
  // by the first.
  ClipboardSetData({{kMimeRtf, "{\\rtf1 b}"}});
  EXPECT_TRUE(m.Open(0));
  EXPECT_EQ(m.Formats, std::vector<uint32_t>{CF_UNICODETEXT});  // not enumerated again
  // Opens are not counted, so a single Close ends both.
  m.Close();
  EXPECT_FALSE(m.IsOpen);
  // BusyOpens makes that many attempts fail. Without a time-out the one attempt fails and Open
  // gives up.
  m.BusyOpens = 1;
  const int32_t before = m.OpenCount;
  EXPECT_FALSE(m.Open(0));
  EXPECT_EQ(m.OpenCount - before, 1);
  m.BusyOpens = 2;
  EXPECT_TRUE(m.Open(10000));
  // Two busy attempts and a third that succeeds, on top of the one before: 1 + 3 = 4.
  EXPECT_EQ(m.OpenCount - before, 4);
  m.Close();
}

TEST_F(Clipboard, ChangeTestLocaleAndTransferWord) {
  // Each call also remembers what it saw, so the results below depend on their order.
  auto changed = [&] {
    EXPECT_TRUE(m.Open(0));
    const bool c = m.HasClipboardChanged();
    m.Close();
    return c;
  };
  ClipboardSetData({{kMimeText, "same"}});
  EXPECT_TRUE(changed());
  // Setting the same text again is a new offer with equal content, and equal content counts as
  // unchanged.
  ClipboardSetData({{kMimeText, "same"}});
  EXPECT_FALSE(changed());
  ClipboardSetData({{kMimeUriList, "file:///tmp/x\n"}});
  EXPECT_TRUE(changed());
  // File lists are treated differently from text: the same list again still counts as changed.
  ClipboardSetData({{kMimeUriList, "file:///tmp/x\n"}});
  EXPECT_TRUE(changed());
  // The locale travels as the four raw bytes of a number. 0x0009 names English without a region
  // and is read as 0x0409; 0x0809 already has a region and stays.
  for (auto [given, read] : {std::pair<uint32_t, int32_t>{0x0009, 0x0409}, {0x0809, 0x0809}}) {
    ClipboardSetData({{kMimeText, "x"}, {kMimeLocale, std::string(reinterpret_cast<const char*>(&given), 4)}});
    ASSERT_TRUE(m.Open(0));
    EXPECT_EQ(m.GetLocale(), read);
    m.Close();
  }
  // The first byte is the flags and the second the table kind. This offer has no locale item, so
  // GetLocale gives 0.
  ClipboardSetData({{kMimeZex, std::string("\x06\x02", 2)}});
  ASSERT_TRUE(m.Open(0));
  EXPECT_EQ(m.GetTransferInfo().Flags, 6);
  EXPECT_EQ(m.GetTransferInfo().TableKind, 2);
  EXPECT_EQ(m.GetLocale(), 0);
  m.Close();
}

// A copy starting up wipes the history files a copy that ended left behind, never those of a
// copy still running (they are its clipboard history).
TEST_F(Clipboard, StartUpWipesOnlyTheHistoryOfCopiesThatEnded) {
  const std::string folder = WideToUtf8(ClipboardTempFolder());
  SysForceDirectories(folder);
  // The child ends at once and waitpid collects it, which gives a process number that was real but
  // no longer runs. _exit keeps the child from running the test program's own exit handlers.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string running = folder + "~QvlH1_1";  // process 1 always runs
  // The process number sits between "~QvlH" and the underscore, and start-up uses it to tell whose
  // file it is.
  const std::string ended = folder + "~QvlH" + std::to_string(gone) + "_1";
  for (const std::string& f : {running, ended}) std::ofstream(f) << "data";
  { TClipboardManager another; }
  EXPECT_TRUE(SysPathExists(running));
  EXPECT_FALSE(SysPathExists(ended));
  // Start-up rightly leaves this file alone, so the test has to remove it.
  unlink(running.c_str());
}

TEST_F(Clipboard, HistoryCaptionsLengthAndFiles) {
  // A limit of three against the four clips below forces the oldest one out.
  GeneralOptions.Histories = 3;
  // Leading blanks and line breaks are dropped, and long text is cut to 73 characters plus "...".
  // Clips without visible text get a number, which advances only for them: the blank text is "Clip
  // 1" and the picture after it "Clip 2", though they are the third and fourth clips.
  struct Case {
    TClipItems items;
    std::string caption;
  } cases[] = {
      {{{kMimeText, "  " + std::string(78, 'x')}}, "\"" + std::string(73, 'x') + "...\""},
      {{{kMimeText, "\nabc"}}, "\"abc\""},
      {{{kMimeText, "   \n  "}}, "Clip 1"},
      {{{kMimePng, "\x89PNG"}}, "Clip 2 (picture)"},
  };
  for (const Case& c : cases) {
    ClipboardSetData(c.items);
    ASSERT_TRUE(m.Open(0));
    m.AddToHistory();
    m.Close();
    ASSERT_FALSE(m.History.empty());
    // New entries go in at the front, so index 0 is the clip just added.
    EXPECT_EQ(WideToUtf8(m.History[0]->Caption), c.caption);
  }
  // Three kept; the oldest went with its file.
  ASSERT_EQ(m.History.size(), 3u);
  const std::string file = WideToUtf8(m.History[0]->FileName);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The file holds clipboard content, so no one but its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(m.History[0]->GetData(), "\x89PNG");
  m.History.pop_back();
  // Index 0 is the entry that owns the file noted above; destroying the entry deletes the file.
  m.History.erase(m.History.begin());
  EXPECT_FALSE(SysPathExists(file));
  // None with Histories 0, none of a secret offer.
  m.History.clear();
  GeneralOptions.Histories = 0;
  ClipboardSetData({{kMimeText, "abc"}});
  ASSERT_TRUE(m.Open(0));
  m.AddToHistory();
  m.Close();
  EXPECT_TRUE(m.History.empty());
  GeneralOptions.Histories = 3;
  // The hint is how a password manager marks its offer as secret. Such an offer must leave no
  // entry, even with history switched on.
  ClipboardSetData({{kMimeText, "password"}, {"x-kde-passwordManagerHint", "secret"}});
  ASSERT_TRUE(m.Open(0));
  m.AddToHistory();
  m.Close();
  EXPECT_TRUE(m.History.empty());
}

TEST_F(Clipboard, HtmlHeaderAndSourceAddress) {
  const std::string page = "<html><body>\r\n<!--StartFragment-->\r\n\r\n<p>x</p>\r\n<!--EndFragment-->\r\n</body></html>";
  const std::string block = BuildHtmlClipboardBlock(page);
  // The header is 105 bytes: 13 for the version line, then 22, 20, 26 and 24 for the four offsets,
  // each number padded to ten digits so that the length never varies.
  ASSERT_EQ(block.size(), page.size() + 105);
  EXPECT_EQ(block.substr(0, 35), "Version:0.9\r\nStartHTML:0000000105\r\n");
  // The page is 82 bytes, so EndHTML is 105 + 82 = 187, written as 0000000187.
  EXPECT_EQ(block.substr(35, 20), "EndHTML:" + std::string(10 - std::to_string(105 + page.size()).size(), '0') +
                                      std::to_string(105 + page.size()) + "\r\n");
  // The StartFragment line begins at byte 55 and its number follows a 14-character label. The
  // EndFragment line begins at 81 with a label of 12.
  const size_t start = std::stoul(block.substr(55 + 14, 10));
  const size_t end = std::stoul(block.substr(81 + 12, 10));
  EXPECT_EQ(block.substr(start, 10), "\r\n<p>x</p>");  // past the marker and one line break
  EXPECT_EQ(block.substr(end, 20), "\r\n<!--EndFragment-->");
  EXPECT_EQ(HtmlPageOfClipboardBlock(block), page);
  // Without the fragment marks there is nothing for the offsets to point at, so the result is
  // empty.
  EXPECT_EQ(BuildHtmlClipboardBlock("<p>no marks</p>"), "");

  ClipboardHtmlEnabled() = true;
  // Blanks around the address are trimmed while the one inside it stays; the line break ends it.
  ClipboardSetData({{kMimeHtml, "Version:0.9\r\nSourceURL:  http://a.example/x y.html  \r\n<p>x</p>"}});
  ASSERT_TRUE(m.Open(0));
  m.ReadHtmlSourceUrl();
  EXPECT_EQ(WideToUtf8(m.SourceUrl), "http://a.example/x y.html");
  m.Close();
}

TEST_F(Clipboard, CopyOffersTheFormatsOfTheSelection) {
  EditOptions.ClipFmts = 0;
  auto doc = BuildPars({R"("Hello "{Bold=1}"world")", R"("second")"}, true);
  doc->DefaultLanguage = 0x0409;
  doc->SelectRange(0, 0, 1, 6, 0);
  TClipItems items = CopyOf(*doc);
  // HTML is missing because SetUp switched it off.
  EXPECT_EQ(Mimes(items), (std::vector<std::string>{kMimeRtf, kMimeText, kMimeZex, kMimeLocale}));
  EXPECT_EQ(Item(items, kMimeText), "Hello world\nsecond");
  EXPECT_NE(Item(items, kMimeRtf).find("\\b"), std::string::npos);
  // Plain text only with ClipFmts 3.
  EditOptions.ClipFmts = 3;
  items = CopyOf(*doc);
  EXPECT_EQ(Mimes(items), (std::vector<std::string>{kMimeText, kMimeZex, kMimeLocale}));
  // All four bits off count as none.
  EditOptions.ClipFmts = 15;
  EXPECT_EQ(Mimes(CopyOf(*doc))[0], kMimeRtf);
  EditOptions.ClipFmts = 0;
  // The transfer word: whole words 0, part of a word 4, two ranges 4.
  struct Case {
    std::vector<TTextRange> ranges;
    uint8_t flags;
  } cases[] = {
      {{TextRange(0, 6, 0, 11)}, 0},
      {{TextRange(0, 6, 0, 10)}, 4},
      {{TextRange(0, 0, 0, 5), TextRange(1, 0, 1, 6)}, 4},
  };
  for (const Case& c : cases) {
    // Clears the ranges of the case before, so that each case copies just its own.
    doc->Selection->Reset();
    doc->Selection->SetRange(c.ranges[0]);
    for (size_t i = 1; i < c.ranges.size(); ++i) doc->Selection->AddRangeRec(c.ranges[i]);
    items = CopyOf(*doc);
    EXPECT_EQ(static_cast<uint8_t>(Item(items, kMimeZex)[0]), c.flags) << c.ranges.size();
    // A table kind of 0, as none of these selections takes in a table.
    EXPECT_EQ(Item(items, kMimeZex)[1], 0);
  }
  // Two ranges: two paragraphs of text.
  EXPECT_EQ(Item(items, kMimeText), "Hello\nsecond");
}

TEST_F(Clipboard, CopyOfOneInlinePictureOffersPngAndNoText) {
  auto doc = BuildPars({R"("a"{shape png 40x20}"b")"}, true);
  // The inline picture takes up one character position, so 1 to 2 selects it and nothing else.
  // With no text selected, neither the text nor the locale is offered.
  doc->SelectRange(0, 1, 0, 2, 0);
  const TClipItems items = CopyOf(*doc);
  EXPECT_EQ(Mimes(items), (std::vector<std::string>{kMimeRtf, kMimePng, kMimeZex}));
  // A PNG file starts with the byte 0x89 and then the letters, hence the skip of one byte.
  EXPECT_EQ(Item(items, kMimePng).substr(1, 3), "PNG");
}

TEST_F(Clipboard, PasteReadsTextRtfAndPictures) {
  EditOptions.Flags &= ~0x20u;
  // Three lines of text: three paragraphs.
  auto doc = BuildPars({R"("start")"}, true);
  // Selection and caret both go to the end of "start", so the first pasted line joins that
  // paragraph.
  doc->SelectRange(0, 5, 0, 5, 0);
  doc->Caret.Pos = TextPos(0, 5);
  ClipboardSetData({{kMimeText, "one\ntwo\nthree"}});
  Paste(*doc);
  EXPECT_EQ(Text(*doc), "startone|two|three");

  // Copied formatted text comes back with its formatting; as plain text with 3380.
  auto source = BuildPars({R"("plain "{Bold=1}"bold")"}, true);
  source->SelectRange(0, 0, 0, 10, 0);
  // The copy stays on the clipboard, so the two pastes below read it without setting an offer.
  CopyOf(*source);
  auto target = BuildPars({R"("")"}, true);
  Paste(*target);
  EXPECT_EQ(Text(*target), "plain bold");
  EXPECT_NE(DumpDocument(*target).find("Bold=1"), std::string::npos) << DumpDocument(*target);
  auto plain = BuildPars({R"("")"}, true);
  Paste(*plain, 0, 3380);
  EXPECT_EQ(Text(*plain), "plain bold");
  EXPECT_EQ(DumpDocument(*plain).find("Bold=1"), std::string::npos);

  // Broken RTF with text on offer: the text.
  ClipboardSetData({{kMimeRtf, "not rtf at all"}, {kMimeText, "fallback"}});
  auto broken = BuildPars({R"("")"}, true);
  Paste(*broken);
  EXPECT_EQ(Text(*broken), "fallback");

  // A PNG: one inline picture.
  ClipboardSetData({{kMimePng, MakeTestPicture("png", 30, 10)}});
  auto picture = BuildPars({R"("")"}, true);
  Paste(*picture);
  // Exactly one graphic, and it sits in the text at the insertion point rather than floating.
  ASSERT_EQ(picture->Graphics->Count, 1);
  EXPECT_NE(picture->GetInlineObjectAt(0, 0), nullptr);

  // Nothing pasteable: no change.
  ClipboardSetData({{"application/x-unknown", "?"}});
  auto none = BuildPars({R"("x")"}, true);
  Paste(*none);
  EXPECT_EQ(Text(*none), "x");
}

TEST_F(Clipboard, PasteReadsHtml) {
  ClipboardHtmlEnabled() = true;
  EditOptions.Flags &= ~0x20u;
  // A bare page, as Linux programs offer it: lists and tables arrive.
  ClipboardSetData({{kMimeHtml, "<html><body><ul><li>one</li><li>two</li></ul>"
                                "<table><tr><td>a</td><td>b</td></tr></table></body></html>"}});
  auto doc = BuildPars({R"("")"}, true);
  Paste(*doc);
  const std::string dump = DumpDocument(*doc);
  EXPECT_NE(dump.find("\"one\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("List=#0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"b\"{cell}"), std::string::npos) << dump;

  // Our own copy as HTML comes back with its text and formatting.
  auto source = BuildPars({R"("plain "{Bold=1}"bold")"}, true);
  source->SelectRange(0, 0, 0, 10, 0);
  const std::string html = Item(CopyOf(*source), kMimeHtml);
  ASSERT_NE(html, "<none>");
  // The HTML is offered again by itself; otherwise the RTF of the same copy would be read in its
  // place.
  ClipboardSetData({{kMimeHtml, html}});
  auto target = BuildPars({R"("")"}, true);
  Paste(*target);
  // Pasted text takes the format at the insertion point.
  ClipboardSetData({{kMimeHtml, "<p>y</p>"}});
  auto italic = BuildPars({R"({Italic=1}"x")"}, true);
  italic->SelectRange(0, 1, 0, 1, 0);
  italic->Caret.Pos = TextPos(0, 1);
  Paste(*italic);
  // One italic run "xy" shows that the new character took the format of the "x" before it.
  EXPECT_NE(DumpDocument(*italic).find("{Italic=1}\"xy\""), std::string::npos) << DumpDocument(*italic);
  // The page holds the text as a paragraph, which ends in its mark.
  EXPECT_EQ(Text(*target), "plain bold|");
  EXPECT_NE(DumpDocument(*target).find("{Bold=1}\"bold\""), std::string::npos) << DumpDocument(*target);
}

TEST_F(Clipboard, TheHolderJoinsRangesAndSkipsRowEnds) {
  auto doc = BuildPars({R"("first line")", R"("second line")"}, true);
  doc->Selection->Reset();
  doc->Selection->SetRange(TextRange(0, 0, 0, 5));
  // Offsets 7 to 11 of "second line" are the word "line". Each range becomes a paragraph of its
  // own in the holder.
  doc->Selection->AddRangeRec(TextRange(1, 7, 1, 11));
  TClippyBank holder(doc.get());
  holder.AddSelection(*doc);
  EXPECT_EQ(Text(*holder.Doc), "first|line");
  EXPECT_FALSE(holder.IsEmpty());
  // A collector holding one space is not empty.
  TClippyBank bank(nullptr);
  EXPECT_TRUE(bank.IsEmpty());
  bank.Doc->InsertString(u" ", TextPos(0, 0), 0);
  EXPECT_FALSE(bank.IsEmpty());
  EXPECT_TRUE(bank.HasContent());
}

}  // namespace

namespace {

TEST_F(Clipboard, AFileListThatInsertsNothingFallsBackToItsPicture) {
  // The file list comes first and decides the class, but its file does not exist. The paste must
  // notice that nothing went in and then use the picture.
  ClipboardSetData({{kMimeUriList, "file:///nonexistent/zex-missing.png\n"},
                    {kMimePng, MakeTestPicture("png", 12, 8)}});
  auto doc = BuildPars({R"("x")"}, true);
  Paste(*doc);
  EXPECT_EQ(doc->Graphics->Count, 1);
  EXPECT_NE(doc->GetInlineObjectAt(0, 0), nullptr);
}

TEST_F(Clipboard, TheSaveAndPrintHolderIsTheSelectionHolder) {
  // The hooks have to be installed before MakeSelectionHolder is asked for a holder.
  InstallClipboard();
  auto doc = BuildPars({R"("first "{Italic=1}"line")", R"("second line")"}, true);
  doc->Selection->Reset();
  doc->Selection->SetRange(TextRange(0, 6, 0, 10));
  doc->Selection->AddRangeRec(TextRange(1, 0, 1, 6));
  // The caller owns the document it gets back. Its first paragraph is "line", from offsets 6 to
  // 10, which lies in both the plain and the italic part's paragraph and must keep its italics.
  std::unique_ptr<TDoc> held(MakeSelectionHolder(*doc));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Text(*held), "line|second");
  EXPECT_NE(DumpDocument(*held).find("Italic=1"), std::string::npos);
}

}  // namespace
