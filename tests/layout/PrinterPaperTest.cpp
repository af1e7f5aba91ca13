// Printer paper and minimal margins: driver settings for page sizes, media within 1 mm, custom
// media, and the cache of the default printer's minimal margins, against the printer emulator.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "layout/PrinterPaper.h"
#include "platform/gfx/Canvas.h"
#include "tests/support/PrinterEmulator.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kA4W = 11906, kA4H = 16838;  // twips
constexpr int32_t kLetterW = 12240, kLetterH = 15840;
// The emulator's margins: left and right 3.18 mm, top and bottom 4.23 mm.
const TRect kEmuMargins{180, 240, 180, 240};
const TRect kEmuMarginsLandscape{240, 180, 240, 180};

// A default printer named in the environment for the time of a test.
struct TDefaultPrinter {
  std::string Saved[2];
  bool Had[2] = {};
  explicit TDefaultPrinter(const char* name) {
    const char* vars[2] = {"LPDEST", "PRINTER"};
    for (int i = 0; i < 2; ++i)
      if (const char* v = std::getenv(vars[i])) {
        Had[i] = true;
        Saved[i] = v;
      }
    unsetenv("LPDEST");
    setenv("PRINTER", name, 1);
  }
  ~TDefaultPrinter() {
    const char* vars[2] = {"LPDEST", "PRINTER"};
    for (int i = 0; i < 2; ++i) Had[i] ? (void)setenv(vars[i], Saved[i].c_str(), 1) : (void)unsetenv(vars[i]);
  }
};

// Get-Printer-Attributes on a connection of the test's own; true when the printer answered.
bool AskPrinter(http_t* http, const std::string& uri) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  const bool ok = response && ippGetStatusCode(response) == IPP_STATUS_OK;
  ippDelete(response);
  return ok;
}

}  // namespace

// Duplex follows the binding and orientation on a duplex printer; the size becomes a medium of
// its own on "Print to PDF", which lists none.
TEST(PrinterPaperTest, DriverSettingsForAPageSize) {
  TPrintDriverSettings base;
  base.Destination = PrintToPdfName;
  base.Copies = 2;
  base.Duplex = pdShortEdge;
  struct TCase {
    bool SetDuplex, DuplexPrinter;
    uint8_t Binding;
    bool Landscape;
    int32_t Duplex;
  } cases[] = {
      {true, false, 0, false, pdOneSided}, {false, true, 0, false, pdOneSided}, {true, true, 0, false, pdLongEdge},
      {true, true, 1, true, pdLongEdge},   {true, true, 0, true, pdShortEdge},  {true, true, 1, false, pdShortEdge},
  };
  for (const TCase& c : cases) {
    TRect margins{1, 1, 1, 1};
    const TPrintDriverSettings s =
        MakePrinterDevMode(base, kA4W, kA4H, c.SetDuplex, c.Landscape, c.DuplexPrinter, c.Binding, &margins);
    SCOPED_TRACE(testing::Message() << c.SetDuplex << c.DuplexPrinter << int(c.Binding) << c.Landscape);
    EXPECT_EQ(s.Duplex, c.Duplex);
    EXPECT_EQ(s.Orientation, c.Landscape ? poLandscape : poPortrait);
    EXPECT_EQ(s.Medium, "custom_210x297mm");
    EXPECT_EQ(s.PaperWidth, 21000);
    EXPECT_EQ(s.PaperLength, 29700);
    EXPECT_EQ(s.Copies, 2);
    EXPECT_EQ(s.Destination, PrintToPdfName);
    EXPECT_EQ(margins, TRect{});
  }
  // Printers get no forms: the custom medium is named after the size, nothing is added.
  EXPECT_EQ(FindOrAddPrinterForm(150000, 150000), "custom_150x150mm");
  EXPECT_EQ(FindOrAddPrinterForm(105500, 148000), "custom_105.5x148mm");
  EXPECT_TRUE(AddedForms().empty());
  DeleteAddedPrinterForms();
  EXPECT_TRUE(AddedForms().empty());
  EXPECT_EQ(FindPrinterPaperId(PrintToPdfName, 2100, 2970), 0);
  EXPECT_EQ(GetMinMargins(&base, TMinMarginsKey{kA4W, kA4H, 0}), TRect{});
}

class PrinterPaperEmulatorTest : public PrinterEmulatorTest {
 protected:
  void SetUp() override {
    PrinterEmulatorTest::SetUp();
    ClearMinMarginsCache();
  }
  void TearDown() override { ClearMinMarginsCache(); }
  int Asked() const { return emulator_->CountLogLines("Get-Printer-Attributes"); }
};

// Letter and A4 within 1 mm take the printer's media; other sizes a custom medium.
TEST_F(PrinterPaperEmulatorTest, PageSizesTakeThePrintersMedia) {
  std::vector<TPrintMedium> media;
  ASSERT_TRUE(GetDestinationMedia("ZexEmu", media));
  auto idOf = [&](const std::string& name) {
    for (size_t i = 0; i < media.size(); ++i)
      if (media[i].Name == name) return static_cast<int32_t>(i + 1);
    return -1;
  };
  EXPECT_EQ(FindPrinterPaperId("ZexEmu", 2159, 2794), idOf("na_letter_8.5x11in"));
  EXPECT_EQ(FindPrinterPaperId("ZexEmu", 2794, 2159), idOf("na_letter_8.5x11in"));
  EXPECT_EQ(FindPrinterPaperId("ZexEmu", 2109, 2961), idOf("iso_a4_210x297mm"));
  EXPECT_EQ(FindPrinterPaperId("ZexEmu", 2111, 2970), 0);
  EXPECT_EQ(FindPrinterPaperId("ZexEmu", 1500, 1500), 0);
  EXPECT_EQ(FindPrinterPaperId("NoSuchQueue", 2100, 2970), 0);

  TPrintDriverSettings base;
  base.Destination = "ZexEmu";
  struct TCase {
    int32_t W, H;
    bool Landscape;
    const char* Medium;
    TRect Margins;
  } cases[] = {
      {kLetterW, kLetterH, false, "na_letter_8.5x11in", kEmuMargins},
      {kA4H, kA4W, true, "iso_a4_210x297mm", kEmuMarginsLandscape},
      {kA4W + 40, kA4H - 40, false, "iso_a4_210x297mm", kEmuMargins},  // 0.7 mm off
      {8504, 8504, false, "custom_150x150mm", kEmuMargins},
  };
  for (const TCase& c : cases) {
    TRect margins;
    const TPrintDriverSettings s = MakePrinterDevMode(base, c.W, c.H, true, c.Landscape, false, 0, &margins);
    EXPECT_EQ(s.Medium, c.Medium);
    EXPECT_EQ(margins, c.Margins) << c.Medium;
    EXPECT_EQ(GetMinMargins(&s, TMinMarginsKey{c.W, c.H, c.Landscape}), c.Margins) << c.Medium;
  }
}

// The default printer's minimal margins are asked once per paper, until the default changes.
TEST_F(PrinterPaperEmulatorTest, DefaultPrintersMarginsAreCachedPerPaper) {
  TDefaultPrinter def("ZexEmu");
  ASSERT_EQ(DefaultPrinterName(), "ZexEmu");
  const TMinMarginsKey a4{kA4W, kA4H, 0}, a4Landscape{kA4H, kA4W, 1};
  const int before = Asked();
  EXPECT_EQ(GetMinMargins(nullptr, a4), kEmuMargins);
  const int once = Asked();
  EXPECT_GT(once, before);
  EXPECT_EQ(GetMinMargins(nullptr, a4), kEmuMargins);
  EXPECT_EQ(Asked(), once);
  EXPECT_EQ(GetMinMargins(nullptr, a4Landscape), kEmuMarginsLandscape);
  EXPECT_GT(Asked(), once);
  EXPECT_EQ(CachedPrinterName(), "ZexEmu");
  EXPECT_EQ(CachedMinMargins().size(), 2u);

  // Another default printer starts a new cache.
  setenv("PRINTER", PrintToPdfName, 1);
  EXPECT_EQ(GetMinMargins(nullptr, a4), TRect{});
  EXPECT_EQ(CachedPrinterName(), PrintToPdfName);
  EXPECT_EQ(CachedMinMargins().size(), 1u);
}

// A margin query opens its own connection: a connection and a job running meanwhile go on.
TEST_F(PrinterPaperEmulatorTest, MarginQueriesLeaveOtherConnectionsAlone) {
  TDefaultPrinter def("ZexEmu");
  http_t* http = httpConnect2("127.0.0.1", emulator_->Port(), nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              5000, nullptr);
  ASSERT_TRUE(http);
  ASSERT_TRUE(AskPrinter(http, emulator_->Uri()));

  const fs::path spool = fs::temp_directory_path() / ("zex-paper-" + std::to_string(getpid()));
  fs::create_directories(spool);
  TPrintDriverSettings base;
  base.Destination = "ZexEmu";
  TSheetPaperJob job;
  TPrinterDC dc(base, {}, spool.string());
  job.DC = &dc;
  job.DialogSettings = base;
  job.DuplexPrinter = true;
  const size_t received = emulator_->ReceivedFiles().size();
  ASSERT_TRUE(dc.StartDoc("margins meanwhile"));
  SelectSheetPaper(job, kA4W, kA4H, false);
  ASSERT_TRUE(dc.StartPage());
  dc.Canvas().FillRectColor(TRect{100, 100, 500, 500}, RGBColor(0, 0, 0));

  EXPECT_EQ(GetMinMargins(nullptr, TMinMarginsKey{kLetterW, kLetterH, 0}), kEmuMargins);
  EXPECT_EQ(GetMinMargins(&dc.Settings(), TMinMarginsKey{kA4W, kA4H, 0}), kEmuMargins);

  EXPECT_TRUE(AskPrinter(http, emulator_->Uri()));
  httpClose(http);
  EXPECT_TRUE(dc.DocStarted());
  EXPECT_EQ(dc.Settings().Medium, "iso_a4_210x297mm");
  ASSERT_TRUE(dc.EndPage());
  std::string error;
  EXPECT_TRUE(dc.EndDoc(&error)) << error;
  EXPECT_TRUE(emulator_->WaitForFiles(received + 1));
  fs::remove_all(spool);
}

// The job's paper changes only with size or orientation; each change brings the printer's
// physical size and minimal margins, and the duplex mode of the sheet's orientation.
TEST_F(PrinterPaperEmulatorTest, SheetPaperFollowsThePages) {
  TPrintDriverSettings base;
  base.Destination = "ZexEmu";
  TPrinterDC dc(base, {}, fs::temp_directory_path().string());
  TSheetPaperJob job;
  job.DC = &dc;
  job.DialogSettings = base;
  job.DuplexPrinter = true;
  job.Binding = 0;
  SelectSheetPaper(job, kA4W, kA4H, false);
  EXPECT_EQ(dc.Settings().Medium, "iso_a4_210x297mm");
  EXPECT_EQ(dc.Settings().Duplex, pdLongEdge);
  EXPECT_EQ(job.Current.PhysicalWidth, 4961);
  EXPECT_EQ(job.Current.PhysicalHeight, 7016);
  EXPECT_EQ(job.Current.MinMargins, kEmuMargins);
  const int asked = Asked();
  SelectSheetPaper(job, kA4W, kA4H, false);
  EXPECT_EQ(Asked(), asked);
  // With several pages per side the sheet is put in the orientation's order.
  job.OrientSheet = true;
  SelectSheetPaper(job, kA4W, kA4H, true);
  EXPECT_EQ(dc.Settings().Orientation, poLandscape);
  EXPECT_EQ(dc.Settings().Duplex, pdShortEdge);
  EXPECT_EQ(job.Current.Width, kA4H);
  EXPECT_EQ(job.Current.PhysicalWidth, 7016);
  EXPECT_EQ(job.Current.PhysicalHeight, 4961);
  EXPECT_EQ(job.Current.MinMargins, kEmuMarginsLandscape);
  // Without the two-sided setting (a printer named on the command line) the sheet is one-sided.
  job.SetDuplex = false;
  SelectSheetPaper(job, kLetterW, kLetterH, false);
  EXPECT_EQ(dc.Settings().Duplex, pdOneSided);
  EXPECT_EQ(dc.Settings().Medium, "na_letter_8.5x11in");
}
