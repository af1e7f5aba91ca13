// What the tests of the document-files folder share: a private folder, files written into it, a
// file load of a fresh document without a window that records the boxes it shows and the text
// encoding it was asked to confirm, and the document's paragraphs as plain text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "files/PlainText.h"
#include "files/ReadContext.h"
#include "files/StandIns.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"

// A file load into a new document without a window; nil when the load failed. prepare, when
// given, sets the document up first.
inline std::unique_ptr<TDoc> LoadFileDoc(const std::string& path, const std::function<void(TDoc&)>& prepare = nullptr) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (prepare) prepare(*doc);
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(path);
  bool ok = false;
  try {
    ok = doc->Load(options);
  } catch (const EAbort&) {
  }
  if (!ok) return nullptr;
  return doc;
}

class TFilesTest : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::string> messages;   // the boxes shown
  std::vector<int32_t> proposals;      // the encodings the File Conversion dialog was offered
  int32_t answer = -2;                 // -2 accept the proposal, -1 Cancel, else this code

  void SetUp() override {
    char tmpl[] = "/tmp/zex-files-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    // Every test starts without a remembered text encoding and leaves none behind.
    RememberedTextEncoding() = TRememberedTextEncoding();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrOk);
    });
    SetTextConvFormHook([this](TTextConvRequest& r) {
      proposals.push_back(r.Encoding);
      if (answer == -1) return false;
      if (answer >= 0) r.Encoding = answer;
      return true;
    });
  }
  void TearDown() override {
    RememberedTextEncoding() = TRememberedTextEncoding();
    SetMessageDlgHook(nullptr);
    SetTextConvFormHook(nullptr);
    SysRemoveTree(root);
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = root + name;
    WriteFileAtomic(path, bytes.data(), bytes.size());
    return path;
  }

  // A file load into a new document without a window; nil when the load failed. prepare, when
  // given, sets the document up first (a password, quiet mode).
  std::unique_ptr<TDoc> Load(const std::string& path, const std::function<void(TDoc&)>& prepare = nullptr) {
    return LoadFileDoc(path, prepare);
  }

  // The paragraphs' plain text, each without its closing mark, joined with "|".
  static std::string Text(TDoc& doc) {
    std::string out;
    for (int32_t i = 0; i < doc.Paragraphs->Count; ++i) {
      TPlainText plain(*doc.Paragraphs->Get(i));
      WideString text(plain.Text);
      if (!text.empty() && text.back() == u'\x02') text.pop_back();
      if (i) out += '|';
      out += WideToUtf8(text);
    }
    return out;
  }
};

// A memory load of RTF into a new document without a window (made for pasting when a paste
// target is given); nil when the load failed.
inline std::unique_ptr<TDoc> LoadRtfMemory(const std::string& rtf, uint8_t pasteTarget = 0) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->PasteTarget = pasteTarget;
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  if (!doc->Load(options)) return nullptr;
  return doc;
}
