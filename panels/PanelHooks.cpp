#include "panels/PanelHooks.h"

#include "document/Styles.h"
#include "panels/FormatDescriptions.h"

void InstallPanelHooks() { SetDescribeFormatHook(DescribeFormat); }
