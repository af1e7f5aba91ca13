// List previews: the metrics the full-preview service reads, the rows, bars, names and markers on
// the pixels, picture bullets, the base formats of the numbers, and the bullet picture size
// dialog that draws one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ListHelpers.h"
#include "dialogs/ListPreview.h"
#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "foundation/FormLoading.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;

std::unique_ptr<TAutoList> Bulleted() {
  std::unique_ptr<TAutoList> l(CreateAutoList());
  l->SingleLevel = 1;
  l->Levels[0].NumberStyle = 23;
  l->Levels[0].NumberText = u"\u2022";
  l->Levels[0].ParFormat.Set(TParFormat::LeftIndent, 360);
  return l;
}

std::unique_ptr<TAutoList> Numbered(int32_t start = 1) {
  std::unique_ptr<TAutoList> l(CreateAutoList());
  l->SingleLevel = 1;
  l->Levels[0].Start = start;
  l->Levels[0].NumberText = std::u16string{0, u'.'};
  return l;
}

std::unique_ptr<TAutoList> Outline() {
  std::unique_ptr<TAutoList> l(CreateAutoList());
  for (int k = 0; k < 9; ++k) {
    l->Levels[k].NumberText = std::u16string{static_cast<char16_t>(k), u'.'};
    l->Levels[k].ParFormat.Set(TParFormat::LeftIndent, 360 * k);
  }
  return l;
}

class ListPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
  }
  // A preview drawn into a white bitmap of the box's size.
  std::unique_ptr<TBitmap> Draw(TAutoList* list, int32_t w, int32_t h, int32_t level = -1, uint8_t flags = 0,
                                int32_t lines = kAutomaticLineCount, const TGenerateListPreviewOptions* options = nullptr,
                                TListPreviewMetrics* metrics = nullptr) {
    auto bitmap = std::make_unique<TBitmap>(w, h, pf32bit);
    bitmap->Canvas().FillRectColor({0, 0, w, h}, 0x00FF00);
    DrawListPreview(list, level, doc.get(), kWhite, metrics, options, flags, lines, {0, 0, w, h}, bitmap->Canvas());
    return bitmap;
  }
  TListPreviewMetrics Metrics(TAutoList* list, int32_t w, int32_t h, int32_t level, int32_t lines = kAutomaticLineCount) {
    TListPreviewMetrics m;
    m.Extra = 77;  // zeroed by the renderer
    Draw(list, w, h, level, 0, lines, nullptr, &m);
    return m;
  }
  // The leftmost pixel of a colour, over the whole picture (-1 when none).
  static int32_t LeftmostOf(TBitmap& b, TColor color) {
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int32_t y = 0; y < b.Height(); ++y)
        if ((b.GetPixel(x, y) & 0xFFFFFF) == color) return x;
    return -1;
  }
  // The bounding box of the pixels that pass a test.
  static TRect BoxOf(TBitmap& b, const std::function<bool(TColor)>& test) {
    TRect r{b.Width(), b.Height(), -1, -1};
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if (test(b.GetPixel(x, y) & 0xFFFFFF)) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r;
  }
  static TColor Bar() { return static_cast<TColor>(ContrastToBackground(0xC0C0C0)); }
  std::unique_ptr<TDoc> doc = BuildPars({R"("text")"});
};

TEST_F(ListPreview, MetricsTellWhatTheBoxDoesNotShow) {
  auto outline = Outline();
  auto numbered = Numbered();
  struct Case {
    const char* What;
    TAutoList* List;
    int32_t W, H, Level, Lines;
    bool Clipped;
  };
  const Case cases[] = {
      {"an outline too low for two rows", outline.get(), 200, 30, 4, kAutomaticLineCount, true},
      {"nine rows that fit", outline.get(), 600, 600, -1, kAutomaticLineCount, false},
      {"nine rows in a box too narrow", outline.get(), 40, 600, -1, kAutomaticLineCount, true},
      {"an outline showing fewer than nine rows", outline.get(), 600, 120, 2, 3, true},
      {"a single-level list, rows automatic", numbered.get(), 200, 300, 0, kAutomaticLineCount, false},
      {"a single-level list, three rows", numbered.get(), 200, 300, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TListPreviewMetrics m = Metrics(c.List, c.W, c.H, c.Level, c.Lines);
    EXPECT_EQ(m.Item & 0xFF, c.Clipped ? 1 : 0);
    EXPECT_EQ(m.Extra, 0);
    EXPECT_EQ(m.Content.left, 0);
    EXPECT_EQ(m.Content.top, 0);
    EXPECT_GE(m.Content.bottom, c.H);
    if (!c.Clipped) EXPECT_EQ(m.Content.right, c.W);
    else EXPECT_GE(m.Content.right, c.W + 20) << "a clipped preview's full width grows by 20";
  }
  // Too low for two rows: the rows start at the current level, two rows of height R each level
  // above it, R read back from the full height of nine.
  const TListPreviewMetrics low = Metrics(outline.get(), 200, 30, 4);
  const int32_t R = (low.Content.bottom - 14) / 18;
  ASSERT_GT(R, 0);
  EXPECT_EQ(low.Content.bottom, 14 + 18 * R);
  EXPECT_EQ(low.Offset, 2 * R * 4);
  // A wide box shows the current level in the middle of what it shows.
  EXPECT_EQ(Metrics(outline.get(), 600, 600, 6).Offset, 0) << "all nine rows fit: from the first";
}

TEST_F(ListPreview, RowsFollowTheCountAndASingleLevelListCountsItems) {
  auto numbered = Numbered(3);
  EXPECT_EQ(LevelLabelSample(*numbered, 0, nullptr), u"3.");
  EXPECT_EQ(LevelLabelSample(*numbered, 2, nullptr), u"5.");
  // Each row draws two bars: count the runs of bar pixels down a column near the right edge.
  auto bars = [&](int32_t lines) {
    auto b = Draw(numbered.get(), 200, 300, 0, 0, lines);
    int runs = 0;
    bool in = false;
    for (int32_t y = 0; y < b->Height(); ++y) {
      const bool bar = (b->GetPixel(180, y) & 0xFFFFFF) == Bar();
      if (bar && !in) ++runs;
      in = bar;
    }
    return runs;
  };
  EXPECT_EQ(bars(3), 6);
  EXPECT_EQ(bars(5), 10);
  const int automatic = bars(kAutomaticLineCount);
  EXPECT_GE(automatic, 4);
  EXPECT_LE(automatic, 18);
}

TEST_F(ListPreview, BarsNamesAndMarkersOnThePixels) {
  // A level followed by nothing starts its bar right after the number; a tab adds the margin.
  auto numbered = Numbered();
  numbered->Levels[0].ParFormat.Set(TParFormat::LeftIndent, 2880);
  numbered->Levels[0].ParFormat.Set(TParFormat::FirstIndent, -2880);
  auto tab = Draw(numbered.get(), 200, 60, 0, 0, 1);
  numbered->Levels[0].Follow = 2;
  auto nothing = Draw(numbered.get(), 200, 60, 0, 0, 1);
  EXPECT_EQ(LeftmostOf(*tab, Bar()) - LeftmostOf(*nothing, Bar()), 7);

  // Style names in grey push the bar behind them.
  TGenerateListPreviewOptions options;
  options.StyleNames.AddObject(u"Heading 1", 0);
  auto named = Draw(numbered.get(), 200, 60, 0, 0, 1, &options);
  EXPECT_GT(LeftmostOf(*named, Bar()), LeftmostOf(*nothing, Bar()) + 20);
  options.HideStyleNames = 1;
  auto hidden = Draw(numbered.get(), 200, 60, 0, 0, 1, &options);
  EXPECT_EQ(LeftmostOf(*hidden, Bar()), LeftmostOf(*nothing, Bar()));

  // The default marker in the kind's colour at the top right: red for bullets, green for numbers.
  auto bulleted = Bulleted();
  struct Marker {
    TAutoList* List;
    std::function<bool(TColor)> Hue;
  };
  for (const Marker& k : {Marker{bulleted.get(), [](TColor c) { return (c & 0xFF) > 160 && ((c >> 8) & 0xFF) < 90 && (c >> 16) < 90; }},
                          Marker{numbered.get(), [](TColor c) { return ((c >> 8) & 0xFF) > 90 && (c & 0xFF) < 60 && (c >> 16) < 60; }}}) {
    auto marked = Draw(k.List, 100, 60, 0, lpDefaultMarker);
    const TRect at = BoxOf(*marked, k.Hue);
    ASSERT_LT(at.left, at.right) << "no marker";
    EXPECT_GE(at.left, 80);
    EXPECT_LE(at.top, 4);
    auto plain = Draw(k.List, 100, 60, 0, 0);
    EXPECT_GE(BoxOf(*plain, k.Hue).left, BoxOf(*plain, k.Hue).right) << "no marker without the flag";
  }

  // "(No list)" and "(None)": text of their own centred in the box.
  auto none = Draw(nullptr, 120, 40);
  auto mixed = Draw(kMixedListMarker, 120, 40);
  const auto ink = [](TColor c) { return c != kWhite; };
  const TRect a = BoxOf(*none, ink), b = BoxOf(*mixed, ink);
  ASSERT_LT(a.left, a.right);
  ASSERT_LT(b.left, b.right);
  EXPECT_NEAR(a.left + a.right, 120, 2);
  EXPECT_NEAR(b.left + b.right, 120, 2);
  EXPECT_NE(a.right - a.left, b.right - b.left);
}

TEST_F(ListPreview, PictureBulletsKeepTheirShapeWithinTheLimit) {
  auto list = Bulleted();
  auto* shape = new TShape(doc.get());
  doc->Graphics->Add(shape);
  AttachTestPicture(*shape, "png", 120, 60);
  list->Levels[0].Picture = shape;
  list->Levels[0].CharFormat.Size = 144;  // 72 pt: far taller than 60 pixels
  EXPECT_EQ(PictureBulletSize(*shape, 144, {60, 60}), (TPoint{60, 30}));
  auto b = Draw(list.get(), 200, 80, 0, 0, 1);
  const TRect red = BoxOf(*b, [](TColor c) { return c == 0x0000FF; });
  const TRect blue = BoxOf(*b, [](TColor c) { return c == 0xFF0000; });
  EXPECT_NEAR(red.right - red.left, 30, 1);
  EXPECT_NEAR(red.bottom - red.top, 15, 1);
  EXPECT_NEAR(blue.right - red.left, 60, 1);
  // A damaged picture without a size is drawn at 2 by 2 and measures so.
  shape->Props.NaturalWidth = 0;
  EXPECT_EQ(PictureBulletSize(*shape, 144, {60, 60}), (TPoint{2, 2}));
  TListPreviewMetrics m;
  Draw(list.get(), 10, 80, 0, 0, 1, nullptr, &m);
  EXPECT_EQ(m.Content.right, 14 + 24 / 5 + 2 + 20) << "margins, a fifth of the 360-twip indent, the picture's 2 pixels, clipped";
  list->Levels[0].Picture = nullptr;
}

TEST_F(ListPreview, NumbersTakeTheDefaultFormatOrTheNamedStyles) {
  auto outline = Outline();
  // No paragraph and no style: the default format under the level's own.
  outline->Levels[1].CharFormat.Italic = 1;
  const TCharFormat plain = ListPreviewNumberFormat(*outline, 1, doc.get(), nullptr);
  EXPECT_EQ(plain.Size, DefaultCharFormat.Size);
  EXPECT_EQ(plain.Font, DefaultCharFormat.Font);
  EXPECT_EQ(plain.Italic, 1);
  // A style named for a level gives that level its effective format.
  TStyle* style = doc->Styles->AddNewStyle();
  style->Name = style->DisplayName = u"Big";
  style->CharFormat.Size = 40;
  style->CharFormat.Bold = 1;
  TGenerateListPreviewOptions options;
  options.StyleNames.AddObject(u"Big", 1);
  const TCharFormat named = ListPreviewNumberFormat(*outline, 1, doc.get(), &options);
  EXPECT_EQ(named.Size, 40);
  EXPECT_EQ(named.Bold, 1);
  EXPECT_EQ(named.Italic, 1);
  EXPECT_EQ(ListPreviewNumberFormat(*outline, 2, doc.get(), &options).Size, DefaultCharFormat.Size);
  // A bullet level shows no bold or italic it does not set itself.
  auto bulleted = Bulleted();
  options.StyleNames.Clear();
  options.StyleNames.AddObject(u"Big", 0);
  EXPECT_EQ(ListPreviewNumberFormat(*bulleted, 0, doc.get(), &options).Bold, 0);
}

// Options that name no list take the base format from the selection: the first paragraph of
// the level in each range (the last range's winning), or the caret's paragraph; options that name
// the list take the document's first paragraph of the level.
TEST_F(ListPreview, WithoutANamedListTheSelectionGivesTheBaseFormat) {
  doc = BuildPars({R"("plain")", R"("big"{Size=40})", R"("small"{Size=16})", R"("small level 0"{Size=30})"});
  TAutoList* list = doc->AddList(Outline().release());
  for (int32_t p : {1, 2, 3}) {
    doc->Par(p)->Format.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
    doc->Par(p)->Format.Set(TParFormat::ListLevel, p == 3 ? 0 : 1);
  }
  TGenerateListPreviewOptions none, named;
  named.List = list;
  struct Case {
    const char* Name;
    std::vector<std::pair<int32_t, int32_t>> Ranges;  // paragraph spans; none: the caret in par 0
    int32_t CaretPar;
    const TGenerateListPreviewOptions* Options;
    int32_t Size;
  };
  const Case cases[] = {
      {"caret in an unlisted paragraph", {}, 0, &none, DefaultCharFormat.Size},
      {"caret in a listed paragraph", {}, 1, &none, 40},
      {"caret in a paragraph of another level", {}, 3, &none, DefaultCharFormat.Size},
      {"a range over all paragraphs", {{0, 3}}, 0, &none, 40},
      {"two ranges: the last one's", {{0, 1}, {2, 2}}, 0, &none, 16},
      {"no options: as if they named no list", {}, 2, nullptr, 16},
      {"the named list: the document's first paragraph", {{2, 2}}, 2, &named, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    doc->Selection->Reset();
    for (const auto& [from, to] : c.Ranges) doc->Selection->AddRange(TTextPos{from, 0}, TTextPos{to, doc->ParLength(to)});
    doc->Caret.Pos = TTextPos{c.CaretPar, 0};
    EXPECT_EQ(ListPreviewNumberFormat(*list, 1, doc.get(), c.Options).Size, c.Size);
  }
}

TEST_F(ListPreview, StyleNamesOfTheListAtTheirLevels) {
  auto outline = Outline();
  auto style = [&](const char16_t* name, int32_t level) {
    TStyle* s = doc->Styles->AddNewStyle();
    s->Name = s->DisplayName = name;
    if (level >= 0) {
      s->ParFormat.Set(TParFormat::List, static_cast<int32_t>(outline->Handle));
      s->ParFormat.Set(TParFormat::ListLevel, level);
    }
    return s;
  };
  TStyle* a = style(u"A", 2);
  style(u"B", 0);
  style(u"C", -1);
  auto names = [](const TGenerateListPreviewOptions& o) {
    std::vector<std::pair<std::u16string, intptr_t>> out;
    for (int i = 0; i < o.StyleNames.Count(); ++i) out.emplace_back(o.StyleNames[i], o.StyleNames.GetObject(i));
    return out;
  };
  using Names = std::vector<std::pair<std::u16string, intptr_t>>;
  TGenerateListPreviewOptions options;
  CollectListPreviewStyleNames(options, *outline, false, nullptr, 5, 1, doc.get());
  EXPECT_EQ(names(options), (Names{{u"A", 2}, {u"B", 0}}));
  // The edited style stands at the current level, or at the given one when asked.
  options.Style = a;
  options.StyleList = doc->Styles.get();
  CollectListPreviewStyleNames(options, *outline, true, outline.get(), 5, 1, doc.get());
  EXPECT_EQ(names(options), (Names{{u"B", 0}, {u"A", 5}}));
  options.UseGivenLevel = 1;
  CollectListPreviewStyleNames(options, *outline, true, outline.get(), 5, 1, doc.get());
  EXPECT_EQ(names(options), (Names{{u"B", 0}, {u"A", 1}}));
  // The names are drawn beside their levels: the bar of level 0 moves behind "B".
  auto bare = Draw(outline.get(), 300, 400, 0, 0, 9);
  auto named = Draw(outline.get(), 300, 400, 0, 0, 9, &options);
  EXPECT_NE(bare->Width(), 0);
  int32_t barePixels = 0, namedPixels = 0;
  for (int32_t x = 0; x < 300; ++x)
    for (int32_t y = 0; y < 40; ++y) {
      barePixels += (bare->GetPixel(x, y) & 0xFFFFFF) == kWhite;
      namedPixels += (named->GetPixel(x, y) & 0xFFFFFF) == kWhite;
    }
  EXPECT_NE(barePixels, namedPixels);
}

TEST_F(ListPreview, FullPreviewAnswersOnlyForAClippedBox) {
  TListPreviewMetrics m;
  m.Content = {0, 0, 300, 400};
  m.Offset = 40;
  TPoint button, anchor;
  TListPreviewMetrics record;
  EXPECT_FALSE(ListPreviewBoxHit(m, {100, 100, 200, 160}, button, anchor, record));
  m.Item = 1;
  ASSERT_TRUE(ListPreviewBoxHit(m, {100, 100, 200, 160}, button, anchor, record));
  EXPECT_EQ(anchor, (TPoint{100, 100}));
  EXPECT_EQ(button, (TPoint{200 - ScaleByGuiFont(32), 160 - ScaleByGuiFont(32)}));
  EXPECT_EQ(record.Content.bottom, 400);
  EXPECT_EQ(record.Offset, 40);
}

TEST_F(ListPreview, StripMatchesItsGoldenPicture) {
  auto bulleted = Bulleted();
  auto numbered = Numbered();
  auto outline = Outline();
  auto picture = Bulleted();
  auto* shape = new TShape(doc.get());
  doc->Graphics->Add(shape);
  AttachTestPicture(*shape, "png", 40, 40);
  picture->Levels[0].Picture = shape;
  TBitmap strip(5 * 110 + 220, 230, pf32bit);
  TCanvas& c = strip.Canvas();
  c.FillRectColor({0, 0, strip.Width(), strip.Height()}, 0x808080);
  DrawListPreview(bulleted.get(), 0, doc.get(), kWhite, nullptr, nullptr, lpDefaultMarker, kAutomaticLineCount, {0, 0, 100, 120}, c);
  DrawListPreview(numbered.get(), 0, doc.get(), kWhite, nullptr, nullptr, 0, kAutomaticLineCount, {110, 0, 210, 120}, c);
  DrawListPreview(outline.get(), 2, doc.get(), kWhite, nullptr, nullptr, lpDefaultMarker, kAutomaticLineCount, {220, 0, 320, 200}, c);
  DrawListPreview(picture.get(), 0, doc.get(), kWhite, nullptr, nullptr, 0, kAutomaticLineCount, {330, 0, 430, 120}, c);
  TListPreviewMetrics m;
  DrawListPreview(outline.get(), 4, doc.get(), kWhite, &m, nullptr, 0, kAutomaticLineCount, {440, 0, 540, 40}, c);
  ASSERT_EQ(m.Item & 0xFF, 1);
  DrawFullListPreview(outline.get(), 4, doc.get(), nullptr, 0, {550, 0, 550 + std::min(218, m.Content.right + 2), std::min(230, m.Content.bottom + 2)}, c);
  picture->Levels[0].Picture = nullptr;
  EXPECT_TRUE(MatchesGoldenPicture(strip, "dialogs/list-previews.png"));
}

// ---- Bullet picture size

struct TPicSize {
  int32_t Size;
};

TEST_F(ListPreview, BulletPictureSizeVariableOrFixed) {
  THeadlessDriver driver;
  using F = TBulPicSizeForm;
  auto list = Bulleted();
  auto* shape = new TShape(doc.get());
  doc->Graphics->Add(shape);
  AttachTestPicture(*shape, "png", 120, 60);
  list->Levels[0].Picture = shape;
  // 60 pixels tall: 53 points is the first size whose 85 % reaches it.
  EXPECT_EQ(VariableBulletStartSize(*shape), 53);
  auto run = [&](std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TPicSize>(driver, {0}, [&](TPicSize& p) {
      const bool ok = ExecuteBulPicSizeForm(*list, 0, doc.get(), nullptr, lpSingleBullet);
      p.Size = list->Levels[0].CharFormat.Size;
      return ok;
    }, steps);
  };
  list->Levels[0].CharFormat.Size = kUndefined32;
  const auto fixed = run({ActOn<F>([](F& f) {
                            EXPECT_TRUE(f.VarBtn->Checked());
                            EXPECT_FALSE(f.SizeEdt->Enabled());
                            EXPECT_EQ(f.SizeEdt->Value(), 53);
                            f.FixedBtn->Click();
                            EXPECT_TRUE(f.SizeEdt->Enabled());
                            f.SizeEdt->SetValue(12);
                          }),
                          PressButton("OK")});
  EXPECT_TRUE(fixed.Ok);
  EXPECT_EQ(fixed.Out.Size, 24);
  const auto again = run({ActOn<F>([](F& f) {
                            EXPECT_TRUE(f.FixedBtn->Checked());
                            EXPECT_EQ(f.SizeEdt->Value(), 12);
                            f.VarBtn->Click();
                          }),
                          PressButton("OK")});
  EXPECT_EQ(again.Out.Size, kUndefined32);
  // Cancel leaves the size alone.
  list->Levels[0].CharFormat.Size = 30;
  const auto cancelled = run({ActOn<F>([](F& f) { f.VarBtn->Click(); }), PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_EQ(cancelled.Out.Size, 30);
  // The golden picture: variable size with the picture in the preview.
  list->Levels[0].CharFormat.Size = kUndefined32;
  auto f = CreateForm<F>();
  f->Prepare(*list, 0, doc.get(), nullptr, lpSingleBullet);
  f->Show();
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/bullet-picture-size.png"));
  f->Hide();
  list->Levels[0].Picture = nullptr;
}

}  // namespace
