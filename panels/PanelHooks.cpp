#include "panels/PanelHooks.h"

#include "document/Styles.h"
#include "layout/Highlights.h"
#include "panels/FormatDescriptions.h"
#include "panels/SearchEngine.h"

void InstallPanelHooks() {
  SetDescribeFormatHook(DescribeFormat);
  SetOccurrencesHook(HighlightOccurrencesInPar);
}
