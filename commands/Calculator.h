// The expression calculator of command 4120: every selected span is read as a sum written the way
// people write it in running text ("2(3+4)", "1,5+1.5", "200+10%", "5 dollars * 3"), the values
// are added in 80-bit extended precision, and the total goes onto the clipboard or replaces the
// selection. With nothing selected it offers to find an expression around the caret.
// Definitions: commands/Calculator.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;

// Nesting of brackets, signs and percentages beyond this is refused as too complex.
constexpr int32_t kCalcMaxDepth = 200;

// One span evaluated on its own: the value, or the error text and the erroneous part of the span.
struct TCalcOutcome {
  bool Ok = false;
  long double Value = 0;
  std::string Error;  // the argument of "Calculation error: %s."
  int32_t ErrorPos = 0;
  int32_t ErrorLen = 0;
  bool TwoDecimals = false;
  std::vector<int> Currencies;  // currency word indices met, repeats kept
};
// Evaluates one span's text; in a selection of several ranges an empty span counts as 0.
TCalcOutcome EvaluateCalcText(WideStringView text, bool severalRanges = false);
// The text a total is handed out as: fixed with up to 6 decimals below 10^10 (two kept for money),
// else scientific; the first matching currency sign added.
WideString CalcResultText(long double sum, bool twoDecimals, const std::vector<int>& currencies);

// Runs the command on the document.
void Calculate(TDoc& doc);
