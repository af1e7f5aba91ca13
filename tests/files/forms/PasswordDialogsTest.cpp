// The password dialogs on the headless host: the confirm hooks, the length limit, the
// show-password button, the two option bits and the remembered passwords.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/forms/EncPswdForOpening.h"
#include "files/forms/EncPswdForSaving.h"
#include "files/Encryption.h"
#include "controls/CommandBar.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "foundation/MessageDlgs.h"

namespace {

// Copies the secret into an ordinary string for comparison. The length comes from Size(), so the
// bytes need no terminating zero.
std::string Plain(const TSecretBytes& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.Size()); }

// The hook and length tests create a form and call it directly, while the last two tests go
// through the Ask functions with queued steps. Option bits and remembered passwords are global, so
// they are reset both before and after each test; otherwise a password kept by one test would fill
// the boxes in the next.
class PasswordDialogsTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
  std::vector<std::string> messages;

  void SetUp() override {
    InstallFormLoader();
    // Zero clears both bits: bit 0 (value 1) belongs to the opening dialog and bit 1 (value 2) to
    // the saving dialog.
    LoadSaveOptions.ReuseEncPass = 0;
    RememberedOpeningPassword().clear();
    RememberedSavingPassword().clear();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrOk);
    });
  }
  void TearDown() override {
    LoadSaveOptions.ReuseEncPass = 0;
    RememberedOpeningPassword().clear();
    RememberedSavingPassword().clear();
    SetMessageDlgHook(nullptr);
  }

  // A step that types into a box of the dialog (its text replaced) and clicks OK or Cancel.
  static THeadlessDriver::TScriptStep Type(std::vector<std::pair<const char*, std::u16string>> boxes, bool check,
                                           const char* button = "OK") {
    // The step runs after Type has returned, so the list is captured by value. The names and the
    // button caption are kept as pointers, which is fine for the string literals passed here.
    return [boxes, check, button](THeadlessDriver& d, TWindow*) {
      for (const auto& [name, text] : boxes) {
        auto* edit = dynamic_cast<TEdit*>(d.FindControl(name));
        ASSERT_NE(edit, nullptr) << name;
        // TypeText names no control; the keys go to the focused one, so the focus change is pumped
        // through first.
        edit->SetFocus();
        d.Pump();
        // Selects the whole text so that typing replaces it, including a password the dialog has
        // suggested.
        edit->SetSel(0, static_cast<int>(edit->Text().size()));
        d.TypeText(text);
        d.Pump();
      }
      auto* box = dynamic_cast<TCheckBox*>(d.FindControl("MemChkBx"));
      ASSERT_NE(box, nullptr);
      box->SetChecked(check);
      d.ClickButton(button);
    };
  }
};

// Calls ConfirmOK directly, without a modal loop. The result is set to mrOk beforehand, as a click
// on OK would leave it, and the hook refuses by turning it back to mrNone.
TEST_F(PasswordDialogsTest, SavingConfirmHook) {
  std::unique_ptr<TEncPswdForSavingForm> f = CreateForm<TEncPswdForSavingForm>();
  f->Show();
  TButton* ok = f->DlgButtons()->Button(dbOK);
  const std::string tooShort = FormatMsg(SThePasswordCannotBeShorter, {8});
  // The refusals come in order: an empty first box is refused silently, seven letters are too
  // short, an empty second box asks for the repetition, and two entries that differ only in the
  // case of the last letter do not match. Only the missing repetition keeps the first box, so the
  // user need not type it again. The last entry is eight code points, or ten UTF-16 units, so it
  // reaches the minimum of 8 by either count.
  struct {
    const char16_t* first;
    const char16_t* second;
    bool accepted;
    std::string message;
    const char* focus;
    bool boxesCleared;  // both boxes emptied
  } cases[] = {
      {u"", u"abcdefgh", false, "", "Edt", true},
      {u"abcdefg", u"abcdefg", false, tooShort, "Edt", true},
      {u"abcdefgh", u"", false, Msg(SPleaseReenterPassword), "Edt2", false},
      {u"abcdefgh", u"abcdefgH", false, Msg(SBothPasswordEntriesMustMatch), "Edt", true},
      {u"abcdefgh", u"abcdefgh", true, "", nullptr, false},
      {u"\U0001F600bcdefg\U0001F600", u"\U0001F600bcdefg\U0001F600", true, "", nullptr, false},  // 9 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // The vector collects over the whole test, so it is emptied to leave just this case's message.
    messages.clear();
    f->Edt->SetText(c.first);
    f->Edt2->SetText(c.second);
    // Set again for each case, because a refused one has left mrNone behind.
    f->ModalResult = mrOk;
    f->ConfirmOK(ok);
    EXPECT_EQ(f->ModalResult, c.accepted ? mrOk : mrNone);
    if (c.message.empty())
      EXPECT_TRUE(messages.empty());
    else
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    if (c.focus) {
      EXPECT_TRUE(f->Find<TEdit>(c.focus)->Focused());
    }
    if (c.boxesCleared) {
      // Reached for the one refusal that keeps the text, the missing repetition. Accepted cases
      // are not checked here.
      EXPECT_TRUE(f->Edt->Text().empty() && f->Edt2->Text().empty());
    } else if (!c.accepted) {
      EXPECT_FALSE(f->Edt->Text().empty());
    }
  }
  // Cancel is never refused.
  f->Edt->SetText(u"");
  // The first box is empty, which OK would refuse; with the Cancel button as the argument the
  // result must stay as it is.
  f->ModalResult = mrCancel;
  f->ConfirmOK(f->DlgButtons()->Button(dbCancel));
  EXPECT_EQ(f->ModalResult, mrCancel);
}

// The opening dialog refuses only an empty box, and does so without a message. A single character
// passes: the minimum length is for choosing a password, not for entering an existing one.
TEST_F(PasswordDialogsTest, OpeningConfirmHook) {
  std::unique_ptr<TEncPswdForOpeningForm> f = CreateForm<TEncPswdForOpeningForm>();
  f->Show();
  TButton* ok = f->DlgButtons()->Button(dbOK);
  f->ModalResult = mrOk;
  f->ConfirmOK(ok);
  EXPECT_EQ(f->ModalResult, mrNone);
  EXPECT_TRUE(f->Edt->Focused());
  f->Edt->SetText(u"x");
  f->ModalResult = mrOk;
  f->ConfirmOK(ok);
  EXPECT_EQ(f->ModalResult, mrOk);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PasswordDialogsTest, BoxesTakeSixtyFourCharactersMaskedAndWipe) {
  std::unique_ptr<TEncPswdForSavingForm> f = CreateForm<TEncPswdForSavingForm>();
  for (TEdit* e : {f->Edt, f->Edt2}) {
    EXPECT_EQ(e->PasswordChar, u'*');
    // Text set from code is cut to the limit: 70 characters in, 64 kept, and the mask shows one
    // star for each of them.
    e->SetText(std::u16string(70, u'a'));
    EXPECT_EQ(e->Text().size(), 64u);
    EXPECT_EQ(e->DisplayText(), std::u16string(64, u'*'));
    e->WipeText();
    EXPECT_TRUE(e->Text().empty());
  }
  // Typing stops at the limit too.
  f->Show();
  f->Edt->SetFocus();
  driver.Pump();
  // Keyboard input takes another path than SetText, so the limit is tried there with one character
  // too many.
  driver.TypeText(std::u16string(65, u'b'));
  driver.Pump();
  EXPECT_EQ(f->Edt->Text(), std::u16string(64, u'b'));
}

TEST_F(PasswordDialogsTest, ShowButtonUnmasksAndMasksBothBoxes) {
  std::unique_ptr<TEncPswdForSavingForm> f = CreateForm<TEncPswdForSavingForm>();
  // Taken before the button is added, because adding it narrows the box.
  const int width = f->Edt->Width();
  auto* button = dynamic_cast<TCommandBarButton*>(AddShowPasswordButton(f->Edt, {f->Edt, f->Edt2}));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Hint, MsgW(SShowPassword));
  EXPECT_EQ(button->Tag, kShowPasswordCommand);
  // At the right end of the first box, which makes room for it.
  EXPECT_LT(f->Edt->Width(), width);
  // The button ends where the box used to end. With a box at 10 that was 200 wide, the button's
  // right edge is at 210.
  EXPECT_EQ(button->Left() + button->Width(), f->Edt->Left() + width);
  EXPECT_EQ(button->Top(), f->Edt->Top());
  f->Show();
  f->Edt->SetText(u"secret12");
  driver.Pump();
  driver.Click(button);
  driver.Pump();
  EXPECT_EQ(button->State(), 1);  // checked: shown
  // A zero PasswordChar means no mask, so DisplayText gives the real characters. One click
  // switches both boxes, though the button sits in the first.
  EXPECT_EQ(f->Edt->PasswordChar, 0);
  EXPECT_EQ(f->Edt2->PasswordChar, 0);
  EXPECT_EQ(f->Edt->DisplayText(), u"secret12");
  driver.Click(button);
  driver.Pump();
  EXPECT_EQ(button->State(), 0);
  EXPECT_EQ(f->Edt->PasswordChar, u'*');
  EXPECT_EQ(f->Edt2->PasswordChar, u'*');
}

TEST_F(PasswordDialogsTest, OpeningDialogSetsBitZeroAndRemembers) {
  TSecretBytes password;
  driver.AddStep(Type({{"Edt", u"open sesame"}}, true));
  ASSERT_TRUE(AskOpeningPassword(password));
  EXPECT_EQ(Plain(password), "open sesame");
  EXPECT_EQ(LoadSaveOptions.ReuseEncPass, 1);
  // What is remembered is the encrypted form, so it has to be decrypted before it can be compared.
  EXPECT_EQ(Plain(EncryptionManager().DecryptPassword(RememberedOpeningPassword())), "open sesame");
  // The box starts checked now; unchecking clears the bit and keeps the old password.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    // This step only looks and leaves the dialog open, so the step queued after it acts on the
    // same dialog.
    auto* box = dynamic_cast<TCheckBox*>(d.FindControl("MemChkBx"));
    ASSERT_TRUE(box && box->Checked());
    auto* edit = dynamic_cast<TEdit*>(d.FindControl("Edt"));
    ASSERT_TRUE(edit && edit->Text().empty());
  });
  driver.AddStep(Type({{"Edt", u"another one"}}, false));
  ASSERT_TRUE(AskOpeningPassword(password));
  EXPECT_EQ(Plain(password), "another one");
  EXPECT_EQ(LoadSaveOptions.ReuseEncPass, 0);
  // The dialog returned "another one", but with the box unchecked the remembered password is not
  // replaced.
  EXPECT_EQ(Plain(EncryptionManager().DecryptPassword(RememberedOpeningPassword())), "open sesame");
  // Cancel changes nothing.
  driver.AddStep(Type({{"Edt", u"never used"}}, true, "Cancel"));
  // A new, empty object shows that Cancel writes nothing to the caller's password. The box was
  // checked in that step, and still the bit stays 0.
  TSecretBytes untouched;
  EXPECT_FALSE(AskOpeningPassword(untouched));
  EXPECT_TRUE(untouched.Empty());
  EXPECT_EQ(LoadSaveOptions.ReuseEncPass, 0);
}

TEST_F(PasswordDialogsTest, SavingDialogSuggestsTheRememberedPassword) {
  TSecretBytes password;
  // Refused first (too short), then accepted and remembered.
  driver.AddStep(Type({{"Edt", u"short"}, {"Edt2", u"short"}}, true));
  // Both steps serve a single call: the refused OK keeps the dialog open, and the second step then
  // types over the emptied boxes.
  driver.AddStep(Type({{"Edt", u"long enough"}, {"Edt2", u"long enough"}}, true));
  ASSERT_TRUE(AskSavingPassword(password));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Plain(password), "long enough");
  // Only bit 1 is set, giving 2; the opening dialog's bit 0 stays clear.
  EXPECT_EQ(LoadSaveOptions.ReuseEncPass, 2);
  // Bit 1 set: both boxes start filled and the box checked; OK as it stands.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    for (const char* name : {"Edt", "Edt2"}) {
      auto* edit = dynamic_cast<TEdit*>(d.FindControl(name));
      ASSERT_TRUE(edit);
      EXPECT_EQ(edit->Text(), u"long enough");
      // "long enough" has 11 characters, so a suggested password shows as 11 stars, not as text.
      EXPECT_EQ(edit->DisplayText(), std::u16string(11, u'*'));
    }
    EXPECT_TRUE(dynamic_cast<TCheckBox*>(d.FindControl("MemChkBx"))->Checked());
    d.ClickButton("OK");
  });
  TSecretBytes again;
  ASSERT_TRUE(AskSavingPassword(again));
  EXPECT_EQ(Plain(again), "long enough");
  // Bit 1 clear: nothing is suggested.
  LoadSaveOptions.ReuseEncPass = 1;
  // The value 1 has just bit 0 set, so the opening dialog's choice must not make the saving dialog
  // suggest its password, although one is still remembered.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    EXPECT_TRUE(dynamic_cast<TEdit*>(d.FindControl("Edt"))->Text().empty());
    EXPECT_FALSE(dynamic_cast<TCheckBox*>(d.FindControl("MemChkBx"))->Checked());
    d.ClickButton("Cancel");
  });
  TSecretBytes none;
  EXPECT_FALSE(AskSavingPassword(none));
  // Cancel leaves the other dialog's bit alone as well.
  EXPECT_EQ(LoadSaveOptions.ReuseEncPass, 1);
}

}  // namespace
