// Helpers of the tests of field updates, tables of contents and indexes.
#pragma once

#include <algorithm>
#include <string>

#include "document/Document.h"
#include "platform/rtl/Strings.h"

// A paragraph's characters without its mark, a TAB shown as ">".
inline std::string PlainParText(TDoc& doc, int par) {
  TPar& p = *doc.Par(par);
  TPlainText t(p);
  std::string s = WideToUtf8(WideString(t.Text, static_cast<size_t>(std::max(0, p.Length - 1))));
  std::replace(s.begin(), s.end(), '\t', '>');
  return s;
}
