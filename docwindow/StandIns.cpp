// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

namespace {

int32_t gFastNavigationRequests = 0;

}  // namespace

void ShowFastNavigationPopup() { ++gFastNavigationRequests; }
int32_t FastNavigationPopupRequests() { return gFastNavigationRequests; }

void CheckSpellingAtCaret(TDoc&) {}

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
