// The scratch home of the dispatcher and start-up tests: the templates folder and the private
// temporary folder are the test's own, every message box is recorded and answered, and the
// documents left open are closed afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

class TDispatcherHomeTest : public ScratchHome {
 protected:
  std::string temp;  // the private temporary folder
  std::vector<std::string> messages;
  int answer = mrNo;

  void SetUp() override {
    ScratchHome::SetUp();
    temp = WideToUtf8(GetTempFolder());
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
    GetDocDispatcher().OpenCounter = 0;
  }
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    GetDocDispatcher().OpenCounter = 0;
    DocOpenFlags() = 0;
    SetMessageDlgHook(nullptr);
    ScratchHome::TearDown();
  }
  // An RTF file written by our writer, holding one paragraph of text; its full path.
  std::string PutRtf(const std::string& path, const std::string& text) {
    std::unique_ptr<TDoc> doc = BuildPars({"\"" + text + "\""});
    const std::string rtf = text.empty() ? std::string() : WriteRtfToString(*doc, {});
    WriteFileAtomic(path, rtf.data(), rtf.size());
    return path;
  }
  std::string Put(const std::string& name, const std::string& text) { return PutRtf(root + name, text); }
};
