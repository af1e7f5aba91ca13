// Printing through CUPS against the printer emulator, and "Print to PDF" with no print server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Forms.h"
#include "tests/support/PrinterEmulator.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct TScratch {
  fs::path Dir;
  TScratch() {
    std::string t = (fs::temp_directory_path() / "zex-print-XXXXXX").string();
    Dir = mkdtemp(t.data());
  }
  ~TScratch() { fs::remove_all(Dir); }
};

// Draws `pages` pages of the given twips size, each with a filled square.
void PrintPages(TPrinterDC& dc, int pages, int32_t w = 12240, int32_t h = 15840) {
  for (int i = 0; i < pages; ++i) {
    dc.SetPaper(w, h);
    ASSERT_TRUE(dc.StartPage());
    dc.Canvas().FillRectColor(TRect{600, 600, 1200, 1200}, RGBColor(0, 0, 0));
    ASSERT_TRUE(dc.EndPage());
  }
}

}  // namespace

// Without a print server (the CI case) the built-in destination is there, and is the default.
TEST(PrintingTest, PrintToPdfIsListedWithoutAPrintServer) {
  TScratch scratch;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("CUPS_SERVER", (scratch.Dir / "no-server.sock").c_str(), 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    const std::vector<TPrintDestination> dests = GetPrintDestinations();
    int code = 0;
    if (dests.empty() || dests.back().Name != "Print to PDF" || !dests.back().IsPdf) code |= 1;
    if (DefaultPrinterName() != "Print to PDF" || !dests.back().IsDefault) code |= 2;
    std::vector<TPrintMedium> media;
    if (!GetDestinationMedia("Print to PDF", media) || !media.empty()) code |= 4;
    std::string error;
    if (GetDestinationMedia("NoSuchQueue", media, &error) || error.empty()) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 not listed, 2 not default, 4 media, 8 unknown queue";
}

TEST(PrintingTest, UnitsAndNames) {
  EXPECT_EQ(MmHundredthsToTwips(2540), 1440);
  EXPECT_EQ(TwipsToMmHundredths(1440), 2540);
  EXPECT_EQ(MmHundredthsToTwips(423), 240);
  EXPECT_EQ(CustomMediumName(15000, 15000), "custom_150x150mm");
  EXPECT_EQ(CustomMediumName(10550, 14805), "custom_105.5x148.05mm");
  EXPECT_STREQ(SidesOfDuplex(pdOneSided), "one-sided");
  EXPECT_STREQ(SidesOfDuplex(pdLongEdge), "two-sided-long-edge");
  EXPECT_STREQ(SidesOfDuplex(pdShortEdge), "two-sided-short-edge");
  std::string error;
  EXPECT_EQ(AddPrintDestination("http://127.0.0.1:1/printers/x", {}, &error), "");
  EXPECT_FALSE(error.empty());
}

// "Print to PDF" writes the chosen file in one step; a later document of the same context gets a
// numbered file instead of overwriting the first.
TEST(PrintingTest, PrintToPdfWritesTheOutputFile) {
  TScratch scratch;
  TPrintDriverSettings s;
  s.Destination = PrintToPdfName;
  const std::string out = (scratch.Dir / "out.pdf").string();
  {
    TPrinterDC noFile(s);
    std::string error;
    EXPECT_FALSE(noFile.StartDoc("job", &error));
    EXPECT_FALSE(error.empty());
  }
  TPrinterDC dc(s, out);
  EXPECT_EQ(dc.LogPixelsX(), 600);
  EXPECT_EQ(dc.LogPixelsY(), 600);
  EXPECT_EQ(dc.PhysicalWidth(), 5100);  // US Letter at 600 pixels per inch
  EXPECT_EQ(dc.PhysicalHeight(), 6600);
  EXPECT_EQ(dc.PhysicalOffsetX(), 0);
  EXPECT_FALSE(dc.StartPage());  // outside a document
  ASSERT_TRUE(dc.StartDoc("job"));
  EXPECT_FALSE(dc.StartDoc("again"));
  PrintPages(dc, 2);
  dc.SetPaper(16838, 11906);  // A4 landscape for the third page
  EXPECT_EQ(dc.PhysicalWidth(), 7016);
  EXPECT_EQ(dc.PhysicalHeight(), 4961);
  ASSERT_TRUE(dc.StartPage());  // a blank page (the empty side of manual two-sided printing)
  ASSERT_TRUE(dc.EndPage());
  EXPECT_FALSE(fs::exists(out));  // nothing before the document ends
  ASSERT_TRUE(dc.EndDoc());
  const std::string pdf = ReadFile(out);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 841.92 595.32 ]"), std::string::npos);  // the landscape page in points

  ASSERT_TRUE(dc.StartDoc("second pass"));
  PrintPages(dc, 1);
  ASSERT_TRUE(dc.EndDoc());
  EXPECT_EQ(dc.WrittenFiles(), (std::vector<std::string>{out, (scratch.Dir / "out (2).pdf").string()}));
  EXPECT_EQ(ReadFile(out), pdf);

  // An aborted document writes nothing; one that cannot be written says so.
  ASSERT_TRUE(dc.StartDoc("aborted"));
  PrintPages(dc, 1);
  dc.AbortDoc();
  EXPECT_FALSE(fs::exists(scratch.Dir / "out (3).pdf"));
  TPrinterDC bad(s, (scratch.Dir / "missing/out.pdf").string());
  ASSERT_TRUE(bad.StartDoc("job"));
  PrintPages(bad, 1);
  std::string error;
  EXPECT_FALSE(bad.EndDoc(&error));
  EXPECT_FALSE(error.empty());
}

// The second and later documents of one "Print to PDF" context take the first numbered name that
// no file has: a file the user already has under such a name is never overwritten.
TEST(PrintingTest, PrintToPdfNeverOverwritesANumberedFile) {
  const struct {
    std::vector<std::string> Existing;
    std::vector<std::string> Written;  // after the chosen file
  } cases[] = {
      {{}, {"out (2).pdf", "out (3).pdf"}},
      {{"out (2).pdf"}, {"out (3).pdf", "out (4).pdf"}},
      {{"out (3).pdf"}, {"out (2).pdf", "out (4).pdf"}},
      {{"out (2).pdf", "out (3).pdf", "out (5).pdf"}, {"out (4).pdf", "out (6).pdf"}},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    TPrintDriverSettings s;
    s.Destination = PrintToPdfName;
    const std::string out = (scratch.Dir / "out.pdf").string();
    for (const std::string& name : c.Existing) std::ofstream(scratch.Dir / name) << "the user's " << name;
    TPrinterDC dc(s, out);
    std::vector<std::string> expected = {out};
    for (const std::string& name : c.Written) expected.push_back((scratch.Dir / name).string());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(dc.StartDoc("job"));
      PrintPages(dc, 1);
      ASSERT_TRUE(dc.EndDoc());
    }
    EXPECT_EQ(dc.WrittenFiles(), expected);
    for (const std::string& name : c.Existing) EXPECT_EQ(ReadFile((scratch.Dir / name).string()), "the user's " + name);
    for (const std::string& path : expected) EXPECT_EQ(ReadFile(path).rfind("%PDF", 0), 0u) << path;
  }
}

using PrintingEmulatorTest = PrinterEmulatorTest;

TEST_F(PrintingEmulatorTest, ListsTheAddedPrinterWithItsMediaAndMargins) {
  const std::vector<TPrintDestination> dests = GetPrintDestinations();
  auto it = std::find_if(dests.begin(), dests.end(), [](const TPrintDestination& d) { return d.Name == "ZexEmu"; });
  ASSERT_NE(it, dests.end());
  EXPECT_EQ(it->Uri, emulator_->Uri());
  EXPECT_EQ(dests.back().Name, PrintToPdfName);

  std::vector<TPrintMedium> media;
  std::string error;
  ASSERT_TRUE(GetDestinationMedia("ZexEmu", media, &error)) << error;
  auto find = [&](const std::string& name) {
    return std::find_if(media.begin(), media.end(), [&](const TPrintMedium& m) { return m.Name == name; });
  };
  ASSERT_NE(find("na_letter_8.5x11in"), media.end());
  ASSERT_NE(find("iso_a4_210x297mm"), media.end());
  const TPrintMedium& a4 = *find("iso_a4_210x297mm");
  EXPECT_EQ(a4.Width, 21000);
  EXPECT_EQ(a4.Length, 29700);
  EXPECT_EQ(a4.Left, 318);
  EXPECT_EQ(a4.Right, 318);
  EXPECT_EQ(a4.Top, 423);
  EXPECT_EQ(a4.Bottom, 423);
}

// Sizes within 1 mm of a medium take it (in either orientation); others a custom medium, with the
// printer's margins.
TEST_F(PrintingEmulatorTest, PaperSizesTakeMediaWithinOneMillimetre) {
  struct TCase {
    int32_t W, H;
    const char* Medium;
  } cases[] = {
      {21590, 27940, "na_letter_8.5x11in"}, {27940, 21590, "na_letter_8.5x11in"}, {21000, 29700, "iso_a4_210x297mm"},
      {21090, 29610, "iso_a4_210x297mm"},   {21100, 29700, "iso_a4_210x297mm"},   {21101, 29700, "custom_211.01x297mm"},
      {15000, 15000, "custom_150x150mm"},
  };
  for (const TCase& c : cases) {
    TPrintMedium paper;
    std::string error;
    ASSERT_TRUE(GetDestinationPaper("ZexEmu", c.W, c.H, paper, &error)) << error;
    EXPECT_EQ(paper.Name, c.Medium) << c.W << "x" << c.H;
    EXPECT_EQ(paper.Left, 318) << c.Medium;
    EXPECT_EQ(paper.Top, 423) << c.Medium;
  }
  TPrintMedium pdf;
  ASSERT_TRUE(GetDestinationPaper(PrintToPdfName, 21000, 29700, pdf));
  EXPECT_EQ(pdf.Left + pdf.Top + pdf.Right + pdf.Bottom, 0);
}

// A job reaches the printer as one PDF document with its name; the print file is deleted.
TEST_F(PrintingEmulatorTest, JobIsSentAsPdfAndItsFileDeleted) {
  TScratch spool;
  TPrintDriverSettings s;
  s.Destination = "ZexEmu";
  s.Duplex = pdLongEdge;
  s.Medium = "iso_a4_210x297mm";
  s.PaperWidth = 21000;
  s.PaperLength = 29700;
  s.Copies = 3;  // the program makes copies itself: the printer is asked for one
  const size_t before = emulator_->ReceivedFiles().size();
  const int createJobs = emulator_->CountLogLines("Create-Job successful");
  TPrinterDC dc(s, {}, spool.Dir.string());
  EXPECT_EQ(dc.PhysicalWidth(), 4961);
  ASSERT_TRUE(dc.StartDoc("Zex test job"));
  PrintPages(dc, 2, 11906, 16838);
  std::string error;
  ASSERT_TRUE(dc.EndDoc(&error)) << error;
  EXPECT_GT(dc.LastJobId(), 0);
  EXPECT_TRUE(fs::is_empty(spool.Dir));
  ASSERT_TRUE(emulator_->WaitForFiles(before + 1));
  const std::string pdf = ReadFile(emulator_->ReceivedFiles().back());
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  EXPECT_EQ(emulator_->CountLogLines("Create-Job successful"), createJobs + 1);
  std::map<std::string, std::string> job = emulator_->JobAttributes(dc.LastJobId());
  EXPECT_EQ(job["job-name"], "Zex test job");
  EXPECT_EQ(job["sides"], "two-sided-long-edge");
  EXPECT_EQ(job["media"], "iso_a4_210x297mm");
  EXPECT_EQ(job["copies"], "1");
  EXPECT_EQ(job["document-format-supplied"], "application/pdf");
}

// A printer that cannot be reached, refuses PDF documents or does not exist fails the job with an
// error; it never counts as printed, and the print file is deleted all the same.
TEST_F(PrintingEmulatorTest, FailedJobsSayWhyAndLeaveNoFile) {
  TScratch spool;
  std::string error;
  TPrinterEmulator gone;
  ASSERT_TRUE(gone.Start("Gone", TPrinterEmulator::DefaultAttributes, &error)) << error;
  ASSERT_EQ(AddPrintDestination(gone.Uri(), "ZexGone", &error), "ZexGone") << error;
  gone.Stop();
  std::vector<TPrintMedium> media;
  EXPECT_FALSE(GetDestinationMedia("ZexGone", media));

  std::string attributes = TPrinterEmulator::DefaultAttributes;
  attributes.replace(attributes.find("application/pdf,"), 16, "");
  TPrinterEmulator noPdf;
  ASSERT_TRUE(noPdf.Start("NoPdf", attributes, &error)) << error;
  ASSERT_EQ(AddPrintDestination(noPdf.Uri(), "ZexNoPdf", &error), "ZexNoPdf") << error;

  for (const char* dest : {"ZexGone", "ZexNoPdf", "NoSuchQueue"}) {
    TPrintDriverSettings s;
    s.Destination = dest;
    TPrinterDC dc(s, {}, spool.Dir.string());
    ASSERT_TRUE(dc.StartDoc("lost"));
    PrintPages(dc, 1);
    error.clear();
    EXPECT_FALSE(dc.EndDoc(&error)) << dest;
    EXPECT_FALSE(error.empty()) << dest;
    EXPECT_EQ(dc.LastJobId(), 0) << dest;
    EXPECT_TRUE(fs::is_empty(spool.Dir)) << dest;
  }
  EXPECT_TRUE(noPdf.ReceivedFiles().empty());
}

// The snapshot is the window's painted client area; without any window it is empty.
TEST(PrintingTest, SnapshotCopiesTheWindowsClientArea) {
  THeadlessDriver driver;
  EXPECT_EQ(TakePrintSnapshot()->Width(), 0);
  TForm form(nullptr);
  form.SetBounds(0, 0, 80, 50);
  form.Show();
  driver.Pump();
  TPanel* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(10, 10, 20, 20);
  panel->Color = RGBColor(255, 0, 0);
  panel->Show();
  driver.Pump();
  std::unique_ptr<TBitmap> shot = TakePrintSnapshot(&form);
  ASSERT_EQ(shot->Width(), 80 * shot->DeviceScale());
  ASSERT_EQ(shot->Height(), 50 * shot->DeviceScale());
  const int32_t k = shot->DeviceScale();
  EXPECT_EQ(shot->GetPixel(15 * k, 15 * k), form.Buffer()->GetPixel(15 * k, 15 * k));
  EXPECT_EQ(shot->GetPixel(2 * k, 2 * k), form.Buffer()->GetPixel(2 * k, 2 * k));
  EXPECT_NE(shot->GetPixel(15 * k, 15 * k), shot->GetPixel(2 * k, 2 * k));
  std::unique_ptr<TBitmap> active = TakePrintSnapshot();
  EXPECT_EQ(active->Width(), Application().ActiveWindow() ? shot->Width() : 0);
}
