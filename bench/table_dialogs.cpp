// The table properties dialog on a table of 2,000 rows, and of 3 for comparison: opened and shown,
// one click on a side of the border preview, one change and OK (the change applied to the
// document). Prints figures; never fails.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "controls/AdvCombo.h"
#include "dialogs/TableProps.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/Tables.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

void Measure(THeadlessDriver& driver, int rows) {
  const int kRows = rows;
  std::string dump;
  int par = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 3; ++c) dump += "par " + std::to_string(par++) + " \"cell\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row}\n";
  }
  dump += "par " + std::to_string(par) + " \"after\"{containerbreak}\n";
  std::unique_ptr<TDoc> doc = BuildDoc(dump, true);
  doc->SetCaret(0, 0, 0, -1);

  for (int round = 0; round < 3; ++round) {
    // What the command hands the dialog: the rows and a copy of each row's format.
    const auto tr = Clock::now();
    TFormatRowsArgs request;
    TTextRange table;
    doc->GetTableRows(0, table, &request.Rows);
    for (TTableRow* row : request.Rows) request.Formats.push_back(row->Format);
    const double requested = Ms(tr);
    const auto t0 = Clock::now();
    std::unique_ptr<TTablePropsForm> form = CreateForm<TTablePropsForm>();
    const double created = Ms(t0);
    const auto tp = Clock::now();
    form->Prepare(*doc, request);
    const double prepared = Ms(tp);
    form->Show();
    driver.Pump();
    const double opened = Ms(t0);
    const auto t1 = Clock::now();
    form->ClickSide(0, 0);
    driver.Pump();
    const double click = Ms(t1);
    const auto t2 = Clock::now();
    form->HeaderRowChkBx->Click();
    form->Hide();
    form.reset();
    request.TablePar = 0;
    request.ParAlignment = -1;
    doc->DoOperation1(okFormatRows, reinterpret_cast<TOpArg>(&request));
    const double confirmed = Ms(t2);
    printf("Table properties, %d rows: the rows copied %.2f ms; opened and painted %.2f ms (the form made %.2f ms, "
           "filled %.2f ms); one click on the border preview %.2f ms; a change confirmed and applied %.2f ms\n",
           kRows, requested, opened, created, prepared, click, confirmed);
  }
}

}  // namespace

int main() {
  THeadlessDriver driver;
  InstallFormLoader();
  RegisterShellControls();
  Measure(driver, 2000);
  Measure(driver, 3);
  return 0;
}
