// The process-wide managers of the document model, created at start-up in this order: fonts,
// colours, styles, tab tables, keyboard layouts (and the language manager beside them). Each
// accessor creates its manager on first use, so that tools and tests work without start-up.
#pragma once

class TFontManager;
class TColorManager;
class TStyleManager;
class TTabManager;
class TLayoutManager;
class TLangManager;

// Creates the shared drawing objects (foundation/MenuResources.h), then the managers (idempotent).
void CreateSharedObjects();
// Frees them in reverse (at exit).
void FreeSharedObjects();

TFontManager* FontManager();
TColorManager* ColorManager();
TStyleManager* StyleManager();
TTabManager* TabManager();
TLayoutManager* LayoutManager();
TLangManager* LangManager();
