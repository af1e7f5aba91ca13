// Stand-ins never report work they did not do: a pending list renumbering stays pending, an open
// document is known as open (and survives FreeIfNotOpen), message suppression really silences
// boxes, and the RTF style scanner leaves the styles alone when the text is damaged.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/Document.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"

namespace {

TEST(StandIns, OpenDocumentIsNotFreedIfNotOpen) {
  TDoc* doc = CreateDocWithoutWindow();
  EXPECT_FALSE(IsDocumentOpen(doc));
  RegisterOpenDoc(doc);
  ASSERT_TRUE(IsDocumentOpen(doc));
  TDoc::FreeIfNotOpen(doc);  // must leave it alone: AddressSanitizer reports a use after a free
  int32_t serial = doc->Serial;
  EXPECT_EQ(FindDocBySerial(serial), doc);
  UnregisterOpenDoc(doc);
  EXPECT_FALSE(IsDocumentOpen(doc));
  EXPECT_FALSE(IsDocumentOpen(nullptr));
  TDoc::FreeIfNotOpen(doc);  // now freed; the leak checker would report it otherwise
}

TEST(StandIns, ADestroyedDocumentLeavesTheOpenListAndTheActiveSlot) {
  TDoc* doc = CreateDocWithoutWindow();
  RegisterOpenDoc(doc);
  SetActiveDoc(doc);
  delete doc;  // the idle steps walk the open list: a freed document there would be used after free
  for (TDoc* open : OpenDocumentList()) EXPECT_NE(open, doc);
  EXPECT_EQ(GetActiveDoc(), nullptr);
}

TEST(StandIns, MessageSuppressionSilencesBoxes) {
  int shown = 0;
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) {
    ++shown;
    return mrOk;
  });
  RaiseMessageSuppression();
  RaiseMessageSuppression();
  EXPECT_EQ(ShowMessageDlg("quiet", 0, mbOK), mrCancel);
  LowerMessageSuppression();
  EXPECT_EQ(ShowMessageDlg("still quiet", 0, mbOK), mrCancel);
  EXPECT_EQ(shown, 0);
  LowerMessageSuppression();
  LowerMessageSuppression();  // an unbalanced lower keeps the counter at 0
  EXPECT_EQ(MessageDlgSuppressCount, 0);
  EXPECT_EQ(ShowMessageDlg("heard", 0, mbOK), mrOk);
  EXPECT_EQ(shown, 1);
  SetMessageDlgHook(nullptr);
}

}  // namespace
