// Document windows inside the main window as a user meets them: `zex -dss a.rtf b.rtf c.rtf`
// shows three cascaded windows, drawn as the headless host draws them, and a click on the
// caption of the window at the back brings its document to the front.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"
#include "tests/support/ScreenLikeHeadless.h"
#include "tests/support/Xvfb.h"

namespace {

class DocWindowsOnTheDisplay : public ScreenLikeHeadless {
 protected:
  DocWindowsOnTheDisplay() { picturePrefix = "docwindows-"; }
};

TEST_F(DocWindowsOnTheDisplay, ThreeFilesCascadeAndACaptionClickActivatesItsDocument) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::vector<std::string> files;
  for (const char* name : {"a", "b", "c"}) {
    std::string text = "{\\rtf1\\fs40 ";
    for (int i = 0; i < 12; ++i) text += std::string("Document ") + name + " line " + std::to_string(i) + "\\par ";
    files.push_back(WriteFile(std::string(name) + ".rtf", text + "}"));
  }
  SysForceDirectories(root + "headless");
  for (const std::string& f : files) ASSERT_TRUE(SysCopyFile(f, HeadlessCopy(f), scfOverwrite)) << f;
  settings = root + "settings.ini";
  std::ofstream(settings) << "[View]\nToolbars=0\n";
  const std::string title = "Quorvale Word Processor - [";
  StartProgram(files[2], title + "c.rtf]", {}, {"-dss", "-sfn", settings, files[0], files[1]});
  if (HasFatalFailure() || IsSkipped()) return;

  // The headless main window on the same three files. The program opens them while its window
  // still has the size it asked for, the work area (the whole screen here), before the window
  // manager fits the window and its frame into the screen: the headless window opens them at that
  // size too and then takes the screen window's.
  THeadlessMainWindow headless(root + "home", kXvfbScreenWidth, kXvfbScreenHeight);
  for (const std::string& f : files) ASSERT_TRUE(headless.Open(HeadlessCopy(f))) << f;
  TForm* form = headless.Form();
  const TRect opened = headless.DocumentArea();
  form->SetBounds(0, 0, main.W, main.H);
  headless.Driver().Pump();
  const std::vector<TForm*> children = form->MdiChildren();
  ASSERT_EQ(children.size(), 3u);
  const TRect area = headless.DocumentArea();
  // Cascaded: each window one frame and caption lower and further right than the one before.
  // The first one opens maximised (the default settings keep the state the last closed window
  // had, maximised at first); the others open over it.
  const int32_t step = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE);
  TForm* a = nullptr;
  for (TForm* child : children) {
    const TWindowPlacement p = GetWindowPlacement(*child);
    const int32_t k = (p.NormalRect.left - 6) / step;
    EXPECT_EQ(p.NormalRect.left, 6 + k * step);
    EXPECT_EQ(p.NormalRect.top, 6 + k * step);
    EXPECT_EQ(p.NormalRect.right, opened.Width() - 12);
    EXPECT_EQ(p.State, k == 0 ? mdiMaximized : mdiNormal) << k;
    if (k == 0) a = child;
  }
  ASSERT_NE(a, nullptr);

  // The active document's text area on the screen is the headless one's at the same place: the
  // windows stand where the headless host puts them. (The screen's interface font may differ from
  // the headless host's, so the captions' texts and the area's size are not compared.)
  auto activeText = [&](TScreen& out) {
    TDoc* doc = GetActiveDoc();
    ASSERT_TRUE(doc && doc->Form);
    const TRect t = doc->Form->TextRect;
    const TPoint o = doc->Form->ClientToTopLevel({t.left, t.top});
    out.Area = Bounds(o.x, o.y, t.Width(), t.Height());
    out.Picture.AssignBitmap(headless.Picture());
  };
  TScreen shot, painted;
  activeText(painted);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Settled(painted.Area, shot)) << "the documents never showed\n" << ReadWholeFile(root + "zex.log");
  ExpectLikeHeadless("cascade", shot, painted);
  TScreen whole;
  ASSERT_TRUE(Settled(area, whole, nullptr, 0));
  Keep("cascade", whole);

  // A click on the caption of the first window, where the others leave it uncovered.
  const TPoint caption{a->Left() + 40, a->Top() + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  user->Click(main.X + caption.x, main.Y + caption.y);
  TXWindow now;
  ASSERT_TRUE(WaitForWindow(display, title + "a.rtf]", now, 30)) << ReadWholeFile(root + "zex.log");
  // The headless window clicked at the same place shows the same document in front.
  headless.Driver().MouseDown(form, caption.x, caption.y);
  headless.Driver().MouseUp(form, caption.x, caption.y);
  headless.Driver().Pump();
  ASSERT_EQ(form->ActiveMdiChild(), a);
  TScreen front, paintedFront;
  activeText(paintedFront);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Settled(paintedFront.Area, front, &shot)) << "the first window never came to the front";
  ExpectLikeHeadless("front", front, paintedFront);
  ASSERT_TRUE(Settled(area, whole, nullptr, 0));
  Keep("front", whole);
}

}  // namespace
