// Runs a dialog's Execute... function on the headless host while a script plays the user, and
// compares what the caller gets back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/host/headless/Driver.h"

// One step of the user: the innermost modal window (the dialog) is given to it.
using TDialogStep = std::function<void(THeadlessDriver& driver, TWindow* modal)>;

// A step that hands the dialog, as its form class, to act.
template <class Form>
TDialogStep ActOn(std::function<void(Form&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<Form*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// A step that presses a button of the dialog, by its name or caption.
inline TDialogStep PressButton(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

template <class Record>
struct TScriptedDialogResult {
  bool Ok = false;
  Record Out{};
};

// Calls execute on a copy of record while the driver answers modal windows with the steps, in
// order (the last usually presses a button); every step must be used.
template <class Record>
TScriptedDialogResult<Record> RunScriptedDialog(THeadlessDriver& driver, const Record& record,
                                                const std::function<bool(Record&)>& execute,
                                                const std::vector<TDialogStep>& steps) {
  for (const TDialogStep& step : steps) driver.AddStep(step);
  TScriptedDialogResult<Record> result;
  result.Out = record;
  result.Ok = execute(result.Out);
  EXPECT_EQ(driver.PendingSteps(), 0u) << "the dialog closed before the script ended";
  return result;
}

// The two records hold the same bytes; otherwise the differing 32-bit words are listed.
template <class Record>
::testing::AssertionResult SameRecordBytes(const Record& expected, const Record& actual) {
  if (std::memcmp(&expected, &actual, sizeof(Record)) == 0) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << "records differ at words:";
  const auto* a = reinterpret_cast<const unsigned char*>(&expected);
  const auto* b = reinterpret_cast<const unsigned char*>(&actual);
  for (size_t i = 0; i + 4 <= sizeof(Record); i += 4) {
    int32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    if (x != y) out << " [" << i / 4 << "] expected " << x << " got " << y << ";";
  }
  return ::testing::AssertionFailure() << out.str();
}
