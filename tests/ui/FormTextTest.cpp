// The form text converter, the component reader and localized form loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/FormLoading.h"
#include "foundation/LangPacks.h"
#include "tests/support/ScratchHome.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/ui/FormText.h"
#include "platform/ui/Forms.h"

namespace {

// Folds success and refusal into one string so that a table can compare both. The buffer starts
// empty, so the result is exactly what the converter wrote. Output for class TB begins with the
// length byte 2 and so cannot be mistaken for the word FAIL.
std::string Convert(const std::string& text) {
  std::string out;
  if (!ConvertFormText(text, out)) return "FAIL";
  return out;
}

// The line break after the properties puts "end" on its own line, which also leaves an unclosed
// quote in a property without a partner.
std::string Obj(const std::string& props) { return "object A: TB\n" + props + "\nend\n"; }

// The bytes of object "A: TB" with one property P holding the given value bytes.
std::string Expect(const std::string& value) {
  // Lengths are given because a plain C string would stop at the first zero byte. The literal is
  // split after \x01 since the following A is a hex digit and would join the escape. The header is
  // 7 bytes: 02 T B, 01 A, 01 P. The two closing zeros end the property list and then the list of
  // children.
  return std::string(
             "\x02TB\x01"
             "A\x01P",
             7) +
         value + std::string("\0\0", 2);
}

// Integers take the smallest signed width that holds them, low byte first. 100 fits one byte (tag
// 2), 200 exceeds 127 and becomes C8 00 (tag 3), and 70000 is 0x11170 and becomes 70 11 01 00 (tag
// 4). String lengths count bytes and not characters, so the two umlaut-type letters after "Gr"
// bring the length to 6. A set is a run of names closed by an empty one.
TEST(FormText, ValuesAndEncodings) {
  struct Case {
    const char* text;
    std::string bytes;  // "FAIL" when the conversion must fail
  } cases[] = {
      {"P = 100", Expect(std::string("\x02\x64", 2))},
      {"P = -128", Expect(std::string("\x02\x80", 2))},
      {"P = 200", Expect(std::string("\x03\xC8\x00", 3))},
      {"P = 70000", Expect(std::string("\x04\x70\x11\x01\x00", 5))},
      {"P = -70000", Expect(std::string("\x04\x90\xEE\xFE\xFF", 5))},
      {"P = True", Expect("\x09")},
      {"P = False", Expect("\x08")},
      {"P = alClient", Expect(std::string("\x07\x08"
                                          "alClient",
                                          10))},
      {"P = 'it''s'", Expect(std::string("\x06\x04it's", 6))},
      {"P = 'A' + #65", Expect(std::string("\x06\x02"
                                           "AA",
                                           4))},
      {"P = #321", Expect(std::string("\x06\x01"
                                      "A",
                                      3))},  // 321 mod 256 = 65
      {"P = 'a'#13#10'b'", Expect(std::string("\x06\x04"
                                              "a\r\nb",
                                              6))},
      {"P = 'x' +\n  'y'", Expect(std::string("\x06\x02xy", 4))},
      {"P = 'Gr\xC3\xBC\xC3\x9F'", Expect(std::string("\x06\x06Gr\xC3\xBC\xC3\x9F", 8))},
      {"P = (1 'a' True)", Expect(std::string("\x01\x02\x01\x06\x01"
                                              "a\x09\x00",
                                              8))},
      {"P = [fsBold, fsItalic]", Expect(std::string("\x0B\x06"
                                                    "fsBold\x08"
                                                    "fsItalic\x00",
                                                    18))},
      {"P = []", Expect(std::string("\x0B\x00", 2))},
      {"P = 1.5", "FAIL"},
      {"P = {0A0B}", "FAIL"},
      {"P = <item end>", "FAIL"},
      {"P = 'open", "FAIL"},
      {"P = 99999999999", "FAIL"},
      {"P1 = 2", "FAIL"},  // property names have no digits
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(Obj(c.text)), c.bytes) << c.text;
}

// A short string has a one-byte length, which ends at 255. The 300 characters here need tag 0C and
// a four-byte length: 300 is 0x12C, stored as 2C 01 00 00.
TEST(FormText, LongStringUsesFourByteLength) {
  std::string text(300, 'x');
  std::string out = Convert(Obj("P = '" + text + "'"));
  // Stops here on a refusal, since substr(7) on the four letters of FAIL would throw.
  ASSERT_NE(out, "FAIL");
  // The 7 header bytes come first, then 5 bytes of tag and length, so the characters start at
  // offset 12.
  EXPECT_EQ(out.substr(7, 5), std::string("\x0C\x2C\x01\x00\x00", 5));
  EXPECT_EQ(out.substr(12, 300), text);
}

TEST(FormText, ObjectSyntax) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"object A: TB\nend", true},
      {"object A:TB end", true},
      {"object A:   \t TB\nend", true},    // blanks after ":" are skipped
      {"object A : TB\nend", false},       // a blank before ":"
      {"object\tA: TB\nend", false},       // a tab after the word object
      {"object    A: TB\nend", true},      // further blanks after the first one
      {"object A: TB\n  P = 1\n", false},  // missing end
      {"inherited A: TB\nend", false},
      {"\xEF\xBB\xBFobject A: TB\nend", true},  // byte-order mark
      {"; comment\nobject A: TB ; c\n P = 1 ; c\nend", true},
      {"object A: TB\n object C: TD\n Q = 'q'\n end\nend", true},
      {"object A: TB\n object C: TD\nend", false},  // child not closed
      {"object A: TB\nend\xFF\xFFgarbage", true},   // the end mark stops reading
  };
  // Only acceptance is compared here; the byte layout of nested objects is checked separately
  // below.
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text) != "FAIL", c.ok) << c.text;
  // A child object: its header and both end markers.
  EXPECT_EQ(Convert("object A: TB\n object C: TD\n end\nend"), std::string("\x02TB\x01"
                                                                           "A\x00\x02TD\x01"
                                                                           "C\x00\x00\x00",
                                                                           14));
}

// Objects and lists are tried separately because both can nest. Opening and closing marks balance
// in both texts, so the depth of 100000 is the only reason left to refuse them.
TEST(FormText, ImplausiblyDeepNestingFails) {
  std::string objects, lists = "object A: TB\n P = ";
  for (int i = 0; i < 100000; ++i) objects += "object A: TB\n";
  for (int i = 0; i < 100000; ++i) objects += "end\n";
  lists += std::string(100000, '(') + std::string(100000, ')') + "\nend\n";
  EXPECT_EQ(Convert(objects), "FAIL");
  EXPECT_EQ(Convert(lists), "FAIL");
  // Sixty levels are fine.
  std::string ok;
  for (int i = 0; i < 60; ++i) ok += "object A: TB\n";
  for (int i = 0; i < 60; ++i) ok += "end\n";
  EXPECT_NE(Convert(ok), "FAIL");
}

// The bad value comes after a valid header and property name. Bytes written to the caller's buffer
// before the error was found would therefore show up behind the preset text.
TEST(FormText, FailureLeavesOutputUntouched) {
  std::string out = "TPF0";
  EXPECT_FALSE(ConvertFormText("object A: TB\n P = 1.5\nend", out));
  EXPECT_EQ(out, "TPF0");
}

// The first four bytes tell the binary form from its text, which would begin with the word object.
TEST(FormText, BuiltInFormsAreCompiledAtBuildTime) {
  TResource res = FindResource("FORMS", "TChooseListForm");
  ASSERT_TRUE(res);
  EXPECT_EQ(res.Text().substr(0, 4), "TPF0");
}

// A form whose description is given by the test.
class TTestForm : public TForm {
 public:
  // The reader finds handlers by their registered name. Without this entry the line "OnClick =
  // OkBtnClick" would make a full read throw EReadError.
  TTestForm() : TForm(nullptr) {
    RegisterMethod("OkBtnClick", [this](TObject*) { ++clicks; });
  }
  int clicks = 0;
};

// The signature goes in first and the converter adds the object's bytes behind it. The check is an
// EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::string Stream(const std::string& text) {
  std::string s(kFormSignature);
  EXPECT_TRUE(ConvertFormText(text, s)) << text;
  return s;
}

// Several tests rely on details of this text. OkBtn sits inside Pnl and gives no size, so its
// width of 75 and height of 23 in the range test are defaults, and its ModalResult and Default are
// what a translation must not change.
const char* const kTestForm = R"(object TestForm: TTestForm
  Caption = 'Built in'
  ClientWidth = 300
  ClientHeight = 200
  object Pnl: TPanel
    Left = 4
    Top = 4
    Width = 200
    Height = 100
    BevelOuter = bvNone
    object OkBtn: TButton
      Left = 10
      Top = 20
      Caption = '&OK'
      Default = True
      ModalResult = 1
      OnClick = OkBtnClick
    end
  end
  object NameEdt: TEdit
    Text = 'abc'
    MaxLength = 10
  end
  object Lst: TListBox
    Items.Strings = (
      'one'
      'two')
    Font.Size = 12
    Font.Style = [fsBold]
  end
end
)";

TEST(ComponentReader, CreatesComponentsSetsPropertiesBindsEvents) {
  // Declared before the form so that it is destroyed after it.
  THeadlessDriver driver;
  TTestForm form;
  // With false the reader works in full mode: it creates components, sets properties of any
  // supported kind and binds events.
  ReadComponentStream(Stream(kTestForm), &form, false);
  EXPECT_EQ(form.Caption(), u"Built in");
  EXPECT_EQ(form.Width(), 300);
  auto* pnl = form.Find<TPanel>("Pnl");
  auto* ok = form.Find<TButton>("OkBtn");
  ASSERT_TRUE(pnl && ok);
  EXPECT_EQ(ok->Parent(), pnl);   // nested objects become child windows
  EXPECT_EQ(ok->Owner(), &form);  // and are owned by the form
  EXPECT_EQ(ok->Left(), 10);
  EXPECT_TRUE(ok->Default);
  EXPECT_EQ(ok->ModalResult, mrOk);
  // One click does two things: it runs the bound handler and hands the button's ModalResult to the
  // form.
  ok->Click();
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(form.Find<TEdit>("NameEdt")->Text(), u"abc");
  auto* lst = form.Find<TListBox>("Lst");
  EXPECT_EQ(lst->Items, (std::vector<WideString>{u"one", u"two"}));
  // Sizes in points become pixels at 96 per inch: 12 * 96 / 72 = 16.
  EXPECT_EQ(lst->FontPixels, 16);
  EXPECT_TRUE(lst->FontBold);
}

TEST(ComponentReader, RejectsUnknownClassesPropertiesHandlersAndDamage) {
  THeadlessDriver driver;
  const char* bad[] = {
      "object F: TTestForm\n object X: TNoSuchControl\n end\nend",
      "object F: TTestForm\n NoSuchProperty = 1\nend",
      "object F: TTestForm\n object B: TButton\n OnClick = NoSuchHandler\n end\nend",
  };
  for (const char* text : bad) {
    // A new form for each text, so that nothing a failed read left behind reaches the next case.
    TTestForm form;
    EXPECT_THROW(ReadComponentStream(Stream(text), &form, false), EReadError) << text;
  }
  // A stream nested deeper than any form (made by hand: the converter refuses it).
  std::string deep(kFormSignature);
  // 13 bytes: 09 and the nine letters of the class, 01 F, and a zero that ends the empty property
  // list. What follows is read as the list of children.
  deep += std::string(
      "\x09TTestForm\x01"
      "F\x00",
      13);
  // No panel closes its list of children, so each one becomes the child of the panel before it,
  // 100 levels down.
  for (int i = 0; i < 100; ++i) deep += std::string("\x06TPanel\x01P\x00", 10);
  {
    TTestForm form;
    EXPECT_THROW(ReadComponentStream(deep, &form, true), EReadError);
  }
  std::string good = Stream(kTestForm);
  // Three bytes do not even hold the signature. Twenty stop inside the form's name, and the last
  // cut drops just the zero that closes the form's list of children.
  for (size_t cut : {size_t(3), size_t(20), good.size() / 2, good.size() - 1}) {
    TTestForm form;
    EXPECT_THROW(ReadComponentStream(good.substr(0, cut), &form, false), EReadError) << cut;
  }
}

TEST(ComponentReader, LimitedModeChangesOnlyTextsSizesPositionsAndFontSizes) {
  THeadlessDriver driver;
  TTestForm form;
  ReadComponentStream(Stream(kTestForm), &form, false);
  // Permitted and refused properties are mixed on the same components. The refused ones and the
  // unknown button must be passed over without an exception, or the permitted lines after them
  // would be lost.
  const char* translation = R"(object TestForm: TTestForm
  Caption = 'Eingebaut'
  Visible = True
  object Pnl: TPanel
    Width = 250
    Color = 255
    object OkBtn: TButton
      Caption = '&Gut'
      Hint = 'Hinweis'
      Font.Size = 10
      ModalResult = 2
      Default = False
      OnClick = OkBtnClick
    end
    object Intruder: TButton
      Caption = 'New'
    end
  end
end
)";
  ReadComponentStream(Stream(translation), &form, true);
  auto* ok = form.Find<TButton>("OkBtn");
  EXPECT_EQ(form.Caption(), u"Eingebaut");
  // The form was never shown, so it would be visible only if the translation's line had been
  // applied.
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Find<TPanel>("Pnl")->Width(), 250);
  EXPECT_EQ(form.Find<TPanel>("Pnl")->Color, Theme::kWindow);
  EXPECT_EQ(ok->Caption(), u"&Gut");
  EXPECT_EQ(ok->Hint, u"Hinweis");
  // 10 points are 13.33 pixels, rounded to 13.
  EXPECT_EQ(ok->FontPixels, 13);
  EXPECT_EQ(ok->ModalResult, mrOk);
  EXPECT_TRUE(ok->Default);
  EXPECT_EQ(form.FindComponent("Intruder"), nullptr);
}

// Values are limited before they are used in sums. A Left of 2147483647 becomes 8192, so the right
// edge is 8192 + 75 and does not overflow. Font sizes end up between 6 and 200 pixels; 30000000
// points times 96 would already exceed 32 bits.
TEST(ComponentReader, LimitedModeBringsHostileNumbersIntoRange) {
  THeadlessDriver driver;
  struct Case {
    const char* line;
    int (*get)(const TButton&);
    int expected;
  } cases[] = {
      {"Left = 2147483647", [](const TButton& b) { return b.BoundsRect().right; }, 8192 + 75},
      {"Left = -2147483648", [](const TButton& b) { return b.Left(); }, -8192},
      {"Top = 2147483647", [](const TButton& b) { return b.BoundsRect().bottom; }, 8192 + 23},
      {"Width = 2147483647", [](const TButton& b) { return b.Width(); }, 8192},
      {"ClientHeight = -2147483648", [](const TButton& b) { return b.Height(); }, 0},
      {"Font.Size = 30000000", [](const TButton& b) { return b.FontPixels; }, 200},
      {"Font.Size = -2147483648", [](const TButton& b) { return b.FontPixels; }, 6},
      {"Font.Size = 12", [](const TButton& b) { return b.FontPixels; }, 16},
      {"Font.Height = -2147483648", [](const TButton& b) { return b.FontPixels; }, 200},
      {"Font.Height = -20", [](const TButton& b) { return b.FontPixels; }, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TTestForm form;
    // Limited mode creates no components, so the full read must come first to provide the button.
    ReadComponentStream(Stream(kTestForm), &form, false);
    std::string translation =
        std::string("object TestForm: TTestForm\n  object Pnl: TPanel\n    object OkBtn: TButton\n      ") + c.line +
        "\n    end\n  end\nend\n";
    ReadComponentStream(Stream(translation), &form, true);
    EXPECT_EQ(c.get(*form.Find<TButton>("OkBtn")), c.expected);
  }
}

// Language-pack form texts laid over the built-in list chooser.
class TChooseListTestForm : public TForm {
 public:
  TChooseListTestForm() : TForm(nullptr) {
    RegisterMethod("ListBxDblClick", [this](TObject*) { ++dblClicks; });
  }
  // Stands in for the test class's own name, so the loader picks the built-in TChooseListForm and
  // the pack file that belongs to it.
  std::vector<std::string> FormClassChain() const override { return {"TChooseListForm"}; }
  int dblClicks = 0;
};

class PackTest : public ScratchHome {
 protected:
  // The flag and the loader must be in place before a test calls CreateForm.
  void SetUp() override {
    ScratchHome::SetUp();
    dir_ = LangPackTestFolder();
    std::filesystem::create_directories(dir_ / "Dialogs");
    LangTestMode = true;
    InstallFormLoader();
  }
  void TearDown() override {
    // The flag is global and would otherwise stay on for tests that run later.
    LangTestMode = false;
    ScratchHome::TearDown();
  }
  void WritePack(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // form is loaded. Binary mode keeps the bytes as given.
    std::ofstream(dir_ / "Dialogs" / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
  THeadlessDriver driver_;
};

TEST_F(PackTest, FileNameDropsTheFirstLetter) {
  EXPECT_EQ(LocalizedFormFileName("TAboutForm"), "Dialogs\\AboutForm.txt");
}

TEST_F(PackTest, TranslatedTextsApplyAndUnsafeBindingsAreIgnored) {
  // OnClick names a method the form has registered. The name could be resolved, so only the limits
  // on translations keep the event unbound.
  WritePack("ChooseListForm.txt", R"(object ChooseListForm: TChooseListForm
  Caption = 'W'#195#164'hlen'
  object ListBx: TListBox
    Top = 20
    Hint = 'Liste'
    OnDblClick = ListBxDblClick
    OnClick = ListBxDblClick
    Items.Strings = ('injected')
  end
end
)");
  auto form = CreateForm<TChooseListTestForm>();
  auto* list = form->Find<TListBox>("ListBx");
  ASSERT_TRUE(list);
  EXPECT_EQ(form->Caption(), u"W\u00E4hlen");  // "#" codes are bytes of the UTF-8 text
  EXPECT_EQ(list->Top(), 20);
  EXPECT_EQ(list->Hint, u"Liste");
  EXPECT_TRUE(list->Items.empty());
  EXPECT_FALSE(list->OnClick);  // only the built-in binding exists
  ASSERT_TRUE(list->OnDblClick);
}

TEST_F(PackTest, BadTranslationFallsBackToTheBuiltInForm) {
  // The caption is valid, but 1.5 makes the conversion of the whole text fail. A translation is
  // applied completely or not at all, hence the empty caption below.
  WritePack("ChooseListForm.txt", "object ChooseListForm: TChooseListForm\n  Caption = 'x'\n  Left = 1.5\nend\n");
  auto form = CreateForm<TChooseListTestForm>();
  EXPECT_EQ(form->Caption(), u"");
  EXPECT_EQ(form->Find<TListBox>("ListBx")->Top(), 8);
}

}  // namespace
