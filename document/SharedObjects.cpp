/*
 * Keeps one instance of each document manager in a single holder, which the accessors fill on
 * first call. Start-up prepares drawing objects, Direct2D and the document unit, then calls the
 * accessors in a fixed order so that the managers exist before they are needed. Shut-down empties
 * the holder but keeps it, so a later accessor call would build a new manager.
 */
#include "document/SharedObjects.h"

#include <memory>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Styles.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Direct2D.h"

namespace {

struct SharedManagers {
  std::unique_ptr<TFontManager> fonts;
  std::unique_ptr<TColorManager> colors;
  std::unique_ptr<TStyleManager> styles;
  std::unique_ptr<TTabManager> tabs;
  std::unique_ptr<TLayoutManager> layouts;
  std::unique_ptr<TLangManager> languages;
};

SharedManagers& Managers() {
  // The holder itself is not deleted, so managers still in it at process end are not destroyed
  // during static destruction.
  static SharedManagers* m = new SharedManagers();  // freed by FreeSharedObjects, else at process end
  return *m;
}

}  // namespace

void CreateSharedObjects() {
  CreateSharedDrawingObjects();
  InitDirect2D();
  InitDocumentUnit();
  FontManager();
  ColorManager();
  StyleManager();
  TabManager();
  LayoutManager();
  LangManager();
}

void FreeSharedObjects() {
  SharedManagers& m = Managers();
  // Styles go before fonts because they are built on them; Direct2D and the drawing objects
  // outlast the managers.
  m.languages.reset();
  m.layouts.reset();
  m.tabs.reset();
  m.styles.reset();
  m.colors.reset();
  m.fonts.reset();
  DoneDirect2D();
  FreeIllustrations();
  FreeSharedDrawingObjects();
}

// The holder keeps ownership, and the pointer is dangling after FreeSharedObjects.
TFontManager* FontManager() {
  SharedManagers& m = Managers();
  if (!m.fonts) m.fonts = std::make_unique<TFontManager>();
  return m.fonts.get();
}

TColorManager* ColorManager() {
  SharedManagers& m = Managers();
  if (!m.colors) m.colors = std::make_unique<TColorManager>();
  return m.colors.get();
}

TStyleManager* StyleManager() {
  SharedManagers& m = Managers();
  if (!m.styles) {
    FontManager();  // the default style names the manager's default font
    m.styles = std::make_unique<TStyleManager>();
  }
  return m.styles.get();
}

TTabManager* TabManager() {
  SharedManagers& m = Managers();
  if (!m.tabs) m.tabs = std::make_unique<TTabManager>();
  return m.tabs.get();
}

TLayoutManager* LayoutManager() {
  SharedManagers& m = Managers();
  if (!m.layouts) m.layouts = std::make_unique<TLayoutManager>();
  return m.layouts.get();
}

TLangManager* LangManager() {
  SharedManagers& m = Managers();
  if (!m.languages) m.languages = std::make_unique<TLangManager>();
  return m.languages.get();
}
