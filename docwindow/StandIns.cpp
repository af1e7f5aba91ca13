// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

bool MainWindowFrozen() { return false; }
TSymbolWindowRequest& SymbolWindowRequest() {
  static TSymbolWindowRequest request;
  return request;
}

void ShowSymbolInWindow(const WideString& font, int32_t code) {
  TSymbolWindowRequest& r = SymbolWindowRequest();
  ++r.Count;
  r.Font = font;
  r.Code = code;
}
