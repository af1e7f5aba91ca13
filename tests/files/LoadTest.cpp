// The load routine with a scripted reader: the input window and its refills, opening a file
// (in use, access denied, not a regular file, Retry and Cancel), and the steps after reading.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "files/DocLoad.h"
#include "foundation/Containers.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "shell/StatusTexts.h"

namespace {

// What the scripted reader saw.
struct TReaderLog {
  int32_t Refills = -1;
  int64_t Bytes = 0;
  WideString OpenedPath;
  bool OpenedPathExisted = false;
  int32_t CaretPar = 0, CaretOffset = 0;
};
TReaderLog readerLog;

// Reads the input window to its end: "\n" ends a paragraph with its mark, "^" without one, "|"
// puts a section break, every other byte is a character. The caret it reports comes from readerLog.
bool ScriptedReader(TDocReadContext& ctx) {
  TDoc* doc = ctx.Doc;
  while (true) {
    if (ctx.RefillDue()) RefillInputWindow(ctx);
    if (ctx.Pos >= ctx.End) break;
    uint8_t b = *ctx.Pos++;
    ++readerLog.Bytes;
    if (b == '\n' || b == '^') {
      if (b == '\n') AppendSpecialChar(ctx, scContainerBreak);
      TPar* next = CreatePar(doc);
      next->Format = ctx.CurPar->Format;
      doc->Paragraphs->Add(next);
      ctx.CurPar = next;
    } else if (b == '|') {
      ctx.CurPar->AppendCode(icSectionBreak, static_cast<int32_t>(ctx.FirstSection->Handle));
    } else {
      AppendChar(ctx, b);
    }
  }
  readerLog.Refills = ctx.RefillCount;
  readerLog.OpenedPath = ctx.OpenedPath;
  readerLog.OpenedPathExisted = access(WideToUtf8(ctx.OpenedPath).c_str(), F_OK) == 0;
  ctx.CaretPar = readerLog.CaretPar;
  ctx.CaretOffset = readerLog.CaretOffset;
  return true;
}

int CountOpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

std::vector<std::string> TempFolderEntries() {
  std::vector<std::string> out;
  if (DIR* d = opendir(WideToUtf8(GetTempFolder()).c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatusDisplay();
    char tmpl[] = "/tmp/zexloadXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A temporary folder of this test's own, so that tests running beside it do not show up.
    const char* cache = getenv("XDG_CACHE_HOME");
    savedCache_ = cache ? cache : "";
    hadCache_ = cache != nullptr;
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    ResetPathState();
    savedPlain_ = ReaderEntry(dfTxt);
    ReaderEntry(dfTxt) = ScriptedReader;
    readerLog = TReaderLog{};
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) -> int {
      messages_.push_back(text);
      if (answers_.empty()) return static_cast<int>((buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk);
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
    tempBefore_ = TempFolderEntries();
    fdsBefore_ = CountOpenDescriptors();
    // A pooled input buffer is waiting, so that a load that returns its buffer leaves the pool
    // as it found it.
    ReleaseMemory(AcquireMemorySized(kInputWindowSize));
    poolBefore_ = BufferPoolCount();
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    ReaderEntry(dfTxt) = savedPlain_;
    DocOpenFlags() = 0;
    QuietLoads() = false;
    FilesOpenedReadOnlyForAccess().clear();
    EXPECT_EQ(CountOpenDescriptors(), fdsBefore_) << "a descriptor stayed open";
    EXPECT_EQ(TempFolderEntries(), tempBefore_) << "a temporary copy stayed behind";
    EXPECT_FALSE(ProgressDisplay().Shown) << "the progress was not ended";
    EXPECT_EQ(BufferPoolCount(), poolBefore_) << "the input buffer was not returned";
    if (hadCache_)
      setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    ResetPathState();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  WideString Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToWide(path);
  }
  static std::unique_ptr<TDoc> NewDoc() { return std::unique_ptr<TDoc>(CreateDocWithoutWindow()); }
  static bool LoadFile(TDoc& doc, const WideString& path, TDocOpeningOptions* out = nullptr) {
    TDocOpeningOptions o;
    o.Path = path;
    bool ok = doc.Load(o);
    if (out) *out = o;
    return ok;
  }
  int Count(const std::string& message) const {
    int n = 0;
    for (const auto& m : messages_) n += m.find(message) != std::string::npos;
    return n;
  }

  std::string dir_;
  TDocReader savedPlain_ = nullptr;
  std::vector<std::string> messages_;
  std::deque<int> answers_;
  std::vector<std::string> tempBefore_;
  int fdsBefore_ = 0;
  int32_t poolBefore_ = 0;
  std::string savedCache_;
  bool hadCache_ = false;
};

std::string Texts(TDoc& doc) {
  std::string out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (p) out += "/";
    TPar* par = doc.Par(p);
    for (int32_t i = 0; i < par->Length; ++i) {
      char16_t c = par->CharAt(i);
      out += c >= 32 && c < 127 ? static_cast<char>(c) : '#';
    }
  }
  return out;
}

}  // namespace

TEST_F(Load, TheInputWindowRefillsSixtyFourKilobytesAtATime) {
  struct Case {
    size_t size;
    int32_t refills;
  } cases[] = {{0, 1}, {100, 1}, {65536, 1}, {65537, 2}, {65536 * 2 + 10, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    readerLog = TReaderLog{};
    auto doc = NewDoc();
    TDocOpeningOptions o;
    ASSERT_TRUE(LoadFile(*doc, Write("a.txt", std::string(c.size, 'x')), &o));
    EXPECT_EQ(readerLog.Refills, c.refills);
    EXPECT_EQ(readerLog.Bytes, static_cast<int64_t>(c.size));
    EXPECT_EQ(doc->Format, dfTxt);
    EXPECT_EQ(doc->ParLength(0), static_cast<int32_t>(c.size));
    EXPECT_EQ(doc->FileSize, static_cast<int64_t>(c.size));
    // The document keeps its file open for saving in place.
    EXPECT_NE(doc->FileHandle, nullptr);
  }
  // A memory block is the window itself and never refills, whatever its length.
  std::string block(200000, 'y');
  readerLog = TReaderLog{};
  auto doc = NewDoc();
  TDocOpeningOptions o;
  InitMemorySource(o, block.data(), static_cast<int32_t>(block.size()));
  o.Format = dfTxt;
  ASSERT_TRUE(doc->Load(o));
  EXPECT_EQ(readerLog.Refills, 0);
  EXPECT_EQ(readerLog.Bytes, 200000);
  EXPECT_EQ(doc->FileHandle, nullptr);
}

TEST_F(Load, ReadErrorsAreShownOnceAndReleaseEverything) {
  const WideString path = Write("big.txt", std::string(200000, 'x'));
  {
    // The second refill fails: the reader unwinds with the silent abort.
    TFileFaultScope faults({{foRead, 2, EIO}});
    auto doc = NewDoc();
    EXPECT_THROW(LoadFile(*doc, path), EAbort);
    EXPECT_EQ(faults.Fired(), 1);
    EXPECT_EQ(doc->FileHandle, nullptr);
    EXPECT_EQ(doc->LoadingCount, 0);
  }
  EXPECT_EQ(Count("Error reading file"), 1);
  EXPECT_EQ(Count("Error opening document"), 0);
  messages_.clear();
  {
    // The first read fails: the load answers false.
    TFileFaultScope faults({{foRead, 1, EIO}});
    auto doc = NewDoc();
    EXPECT_FALSE(LoadFile(*doc, path));
    EXPECT_EQ(doc->FileHandle, nullptr);
  }
  EXPECT_EQ(Count("Error reading file"), 1);
  EXPECT_EQ(messages_.size(), 1u);
  // A short read is no error: the window reads on.
  {
    TFileFaultScope faults({{foRead, 1, 0, true, 1000}});
    auto doc = NewDoc();
    readerLog = TReaderLog{};
    EXPECT_TRUE(LoadFile(*doc, path));
    EXPECT_EQ(readerLog.Bytes, 200000);
  }
}

TEST_F(Load, AFileInUseIsLoadedFromACopyWhenTheUserSaysSo) {
  const WideString path = Write("used.txt", "one\ntwo\n");
  // Another copy of the program holds it open, denying writers.
  TFileStream holder(WideToUtf8(path), fmOpenReadWrite | fmShareDenyWrite);
  {
    answers_ = {mrYes};
    auto doc = NewDoc();
    ASSERT_TRUE(LoadFile(*doc, path));
    EXPECT_EQ(Count("is used by another program"), 1);
    EXPECT_EQ(doc->OpenedFromCopy, 1);
    EXPECT_EQ(doc->FileSize, -1);
    EXPECT_EQ(doc->FileHandle, nullptr);
    EXPECT_EQ(doc->FileName, path);
    EXPECT_NE(readerLog.OpenedPath, path);
    EXPECT_TRUE(readerLog.OpenedPathExisted);
    EXPECT_EQ(access(WideToUtf8(readerLog.OpenedPath).c_str(), F_OK), -1) << "the copy is deleted after the load";
    EXPECT_EQ(Texts(*doc), "one#/two#");
  }
  {
    messages_.clear();
    answers_ = {mrNo};
    auto doc = NewDoc();
    EXPECT_FALSE(LoadFile(*doc, path));
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(doc->FileHandle, nullptr);
  }
  // Quiet loads copy without asking; so do loads that raise the flag for it.
  for (int way = 0; way < 2; ++way) {
    messages_.clear();
    auto doc = NewDoc();
    if (way == 0) doc->Quiet = 1;
    else DocOpenFlags() = kDocOpenNoCopyQuestion;
    EXPECT_TRUE(LoadFile(*doc, path));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(doc->OpenedFromCopy, 1);
    DocOpenFlags() = 0;
  }
}

TEST_F(Load, AccessDeniedOpensReadOnlyAndClosesTheFile) {
  const WideString path = Write("denied.txt", "text\n");
  TFileFaultScope faults({{foOpen, 1, EACCES}});
  auto doc = NewDoc();
  ASSERT_TRUE(LoadFile(*doc, path));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(doc->OpenedReadOnly, 1);
  EXPECT_EQ(doc->ForcedReadOnly, 0);
  EXPECT_TRUE(doc->Flag(dsReadOnly));
  EXPECT_EQ(doc->FileHandle, nullptr);
  ASSERT_EQ(FilesOpenedReadOnlyForAccess().size(), 1u);
  EXPECT_EQ(FilesOpenedReadOnlyForAccess()[0], path);
}

TEST_F(Load, ReadOnlyModeMarksTheDocumentForcedReadOnly) {
  const WideString path = Write("ro.txt", "text\n");
  DocOpenFlags() = kDocOpenReadOnly;
  auto doc = NewDoc();
  ASSERT_TRUE(LoadFile(*doc, path));
  EXPECT_EQ(doc->OpenedReadOnly, 1);
  EXPECT_EQ(doc->ForcedReadOnly, 1);
  EXPECT_EQ(doc->FileHandle, nullptr);
  EXPECT_TRUE(FilesOpenedReadOnlyForAccess().empty());
}

TEST_F(Load, WhatIsNotARegularFileFailsWithoutBlocking) {
  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, dir_, dir_ + "/missing.txt"}) {
    SCOPED_TRACE(p);
    messages_.clear();
    answers_ = {mrRetry, mrCancel};
    auto doc = NewDoc();
    EXPECT_FALSE(LoadFile(*doc, Utf8ToWide(p)));
    // Retry tried again; Cancel ended it.
    EXPECT_EQ(Count("Cannot open file"), 2);
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(doc->FileHandle, nullptr);
  }
  // Retry after a passing failure opens the file.
  const WideString path = Write("flaky.txt", "ok");
  TFileFaultScope faults({{foOpen, 1, EIO}});
  messages_.clear();
  answers_ = {mrRetry};
  auto doc = NewDoc();
  EXPECT_TRUE(LoadFile(*doc, path));
  EXPECT_EQ(Count("Cannot open file"), 1);
  EXPECT_EQ(Texts(*doc), "ok");
}

TEST_F(Load, AFailedReaderReportsTheDocumentAndClosesTheFile) {
  ReaderEntry(dfTxt) = [](TDocReadContext&) -> bool { throw Exception("damaged"); };
  const WideString path = Write("bad.txt", "text");
  auto doc = NewDoc();
  EXPECT_FALSE(LoadFile(*doc, path));
  EXPECT_EQ(Count("Error opening document"), 1);
  EXPECT_EQ(doc->FileHandle, nullptr);
  // A reader that showed its own error gets no second message.
  messages_.clear();
  ReaderEntry(dfTxt) = [](TDocReadContext& ctx) {
    ctx.Doc->ReaderReportedError = 1;
    return false;
  };
  auto other = NewDoc();
  EXPECT_FALSE(LoadFile(*other, path));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(other->ReaderReportedError, 0);
}

TEST_F(Load, TheLastParagraphAndTheParagraphCount) {
  struct Case {
    const char* text;
    const char* pars;
    int32_t count;
  } cases[] = {
      {"a\nb\n", "a#/b#", 2},   // the empty paragraph after the last mark goes
      {"a\nb", "a#/b", 1},      // a last paragraph without its mark is not counted
      {"", "", 0},              // nothing read: one empty paragraph, not counted
      {"a\n\n", "a#/#", 2},     // an empty paragraph with its mark stays
      {"a|\n", "a##", 1},       // a section break then a mark
      {"a\nb|", "a#/b#", 2},    // a section break ends the text: counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = NewDoc();
    TDocOpeningOptions o;
    ASSERT_TRUE(LoadFile(*doc, Write("p.txt", c.text), &o));
    EXPECT_EQ(Texts(*doc), c.pars);
    EXPECT_EQ(o.ParCount, c.count);
    EXPECT_EQ(doc->StoryCounts[0], doc->ParCount());
  }
  // A section break before the empty last paragraph keeps it.
  auto doc = NewDoc();
  TDocOpeningOptions o;
  ASSERT_TRUE(LoadFile(*doc, Write("s.txt", "a\nb|^"), &o));
  EXPECT_EQ(Texts(*doc), "a#/b#/");
  EXPECT_EQ(o.ParCount, 2);
  // A document loaded for pasting loses its final mark.
  DocOpenFlags() = kDocOpenForPasting;
  std::string rtfLike = "a\nb\n";
  auto paste = NewDoc();
  TDocOpeningOptions m;
  InitMemorySource(m, rtfLike.data(), static_cast<int32_t>(rtfLike.size()));
  ReaderEntry(dfRtf) = ScriptedReader;
  EXPECT_TRUE(paste->Load(m));
  ReaderEntry(dfRtf) = ReadRtf;
  EXPECT_EQ(Texts(*paste), "a#/b");
  EXPECT_EQ(m.ParCount, 1);
}

TEST_F(Load, TheCaretOfTheFileIsKeptOnlyWhenTheSettingAsks) {
  const uint32_t saved = LoadSaveOptions.Flags;
  struct Case {
    bool restore;
    int32_t par, offset;
    int32_t wantPar, wantOffset;
  } cases[] = {
      {true, 1, 2, 1, 2},
      {true, 9, 99, 2, 2},  // clamped to the last paragraph and its last position
      {true, -3, -1, 0, 0},
      {false, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.par);
    LoadSaveOptions.Flags = c.restore ? (saved | 8u) : (saved & ~8u);
    readerLog = TReaderLog{};
    readerLog.CaretPar = c.par;
    readerLog.CaretOffset = c.offset;
    auto doc = NewDoc();
    ASSERT_TRUE(LoadFile(*doc, Write("c.txt", "one\ntwo\nend")));
    EXPECT_EQ(doc->SavedCaret.Par, c.wantPar);
    EXPECT_EQ(doc->SavedCaret.Offset, c.wantOffset);
  }
  LoadSaveOptions.Flags = saved;
}

TEST_F(Load, QuietLoadWithoutWindow) {
  auto doc = LoadDocumentWithoutWindow(Write("q.txt", "quiet\n"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Texts(*doc), "quiet#");
  EXPECT_FALSE(ProgressDisplay().Shown);
  EXPECT_EQ(LoadDocumentWithoutWindow(Utf8ToWide(dir_ + "/none.txt")), nullptr);
  EXPECT_TRUE(messages_.empty() || Count("Cannot open file") == 1);
}

TEST_F(Load, AnUntitledDocumentKeepsTheFileOnlyAsItsSource) {
  const WideString path = Write("source.txt", "text\n");
  auto doc = NewDoc();
  doc->UntitledFromFile = 1;
  ASSERT_TRUE(LoadFile(*doc, path));
  EXPECT_NE(doc->FileName, path);
  EXPECT_EQ(doc->FileName.substr(doc->FileName.size() - 4), u".txt");
  EXPECT_EQ(doc->SourceFileName, path);
  EXPECT_NE(doc->SourceFileHandle, nullptr);
  EXPECT_EQ(doc->FileHandle, nullptr);
  EXPECT_EQ(doc->FileSize, -1);
  EXPECT_TRUE(doc->NeedsSaving());
  // The creation time comes from the file when the reader found none.
  EXPECT_NE(doc->CreatedAt, 0);
}

TEST(DocFormat, ExtensionsAndNames) {
  EXPECT_EQ(DocFormatExtension(dfRtf), ".rtf");
  EXPECT_EQ(DocFormatExtension(dfDocx), ".docx");
  EXPECT_EQ(DocFormatExtension(dfTxt), ".txt");
  EXPECT_EQ(DocFormatExtension(dfHtml), "");
  EXPECT_EQ(FormatCodeFromName("WRI"), dfWri);
  EXPECT_STREQ(FormatNameFromCode(dfOdt), "ODT");
  EXPECT_FALSE(IsWritableFormat(dfOdt));
  EXPECT_TRUE(IsWritableFormat(dfTxt));
  TDocOpeningOptions o;
  const char data[] = "{\\rtf1}";
  InitMemorySource(o, data, 7);
  EXPECT_EQ(o.Kind, 1);
  EXPECT_EQ(o.Format, dfRtf);
  EXPECT_EQ(o.Length, 7);
}

TEST(Activate, BringsTheWindowForwardAndTakesOverTheMaximisedState) {
  std::unique_ptr<TDoc> first(CreateDocWithWindow());
  std::unique_ptr<TDoc> second(CreateDocWithWindow());
  first->Activate();
  EXPECT_EQ(GetActiveDoc(), first.get());
  first->Form->WindowState = 2;
  second->Form->WindowState = 1;
  ClearUIUpdateRequest();
  second->Activate();
  EXPECT_EQ(GetActiveDoc(), second.get());
  EXPECT_EQ(second->Form->WindowState, 2) << "restored from minimised, then maximised as the active one was";
  EXPECT_TRUE(UIUpdateRequested());
  EXPECT_TRUE(second->Form->Visible());
  // While activation is suppressed nothing changes.
  SuppressDocActivation() = true;
  first->Activate();
  EXPECT_EQ(GetActiveDoc(), second.get());
  SuppressDocActivation() = false;
  first->Activate();
  EXPECT_EQ(GetActiveDoc(), first.get());
  EXPECT_EQ(first->Form->WindowState, 2);
  SetActiveDoc(nullptr);
}

// A container's block is refused at points from the reader's first steps to the fix-ups: the
// load stops with one message that says why, throws nothing, and the program goes on (the same
// file then loads in full). A load that gets through gives the whole document. RTF with styles
// and notes, and a text file of empty lines (each line a paragraph of its own).
TEST_F(Load, ALoadWithoutMemoryStopsWithAMessageAndTheProgramGoesOn) {
  ReaderEntry(dfTxt) = savedPlain_;  // the real text reader
  {
    // It takes a pooled buffer beside the input's: one waits too.
    TPooledMemory input(kInputWindowSize), more;
  }
  poolBefore_ = BufferPoolCount();
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1 Head;}}";
  for (int i = 0; i < 150; ++i) rtf += "\\pard\\s1 paragraph " + std::to_string(i) + "{\\footnote note}\\par ";
  // A text file's load first makes a document of its template for the page set-up; refusals
  // there are left out (that document's construction gives back nothing it took when it fails).
  const std::vector<int32_t> early = {0, 1, 3, 10}, later = {30, 100, 300, 1000, 3000, 10000};
  const struct {
    const char* Name;
    std::string Bytes;
    bool RefuseEarly;
  } files[] = {{"lines.txt", std::string(3000, '\n'), false}, {"big.rtf", rtf + "}", true}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    const WideString path = Write(file.Name, file.Bytes);
    std::string whole;
    {
      auto doc = NewDoc();
      ASSERT_TRUE(LoadFile(*doc, path));
      whole = DumpDocument(*doc);
    }
    int refused = 0;
    std::vector<int32_t> refusals = later;
    if (file.RefuseEarly) refusals.insert(refusals.begin(), early.begin(), early.end());
    for (int32_t k : refusals) {
      messages_.clear();
      auto doc = NewDoc();
      FailContainerAllocationAfter(k);
      bool ok = false;
      EXPECT_NO_THROW(ok = LoadFile(*doc, path)) << k;
      FailContainerAllocationAfter(-1);
      EXPECT_EQ(doc->LoadingCount, 0) << k;
      if (ok) {
        EXPECT_TRUE(messages_.empty()) << k;
        EXPECT_EQ(DumpDocument(*doc), whole) << k;
        continue;
      }
      ++refused;
      EXPECT_EQ(Count("not enough memory to open"), 1) << k << ": " << (messages_.empty() ? "" : messages_[0]);
      EXPECT_EQ(messages_.size(), 1u) << k;
    }
    EXPECT_GT(refused, 0);
    messages_.clear();
    auto doc = NewDoc();
    ASSERT_TRUE(LoadFile(*doc, path));
    EXPECT_EQ(DumpDocument(*doc), whole);
    EXPECT_TRUE(messages_.empty());
  }
}
