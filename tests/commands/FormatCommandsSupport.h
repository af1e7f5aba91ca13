// What the font, paragraph and parameterised command tests share: a fixture that makes a built
// document the command target and hears the sounds played.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/StandIns.h"
#include "document/CharFormat.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "foundation/Sounds.h"
#include "tests/support/DocBuilder.h"

class FormatCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommandNeighbours();
    ResetFormatNeighbours();
    MouseToolMode() = 0;
    CommandStateFlags() = kCmdClipboardUnexamined;
    FormatBrush() = TFormatBrush{};
    SoundProbe().Played = [this](int e) { played.push_back(e); };
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SoundProbe() = TSoundProbe{};
    MouseToolMode() = 0;
    FormatBrush() = TFormatBrush{};
    ResetFormatNeighbours();
  }
  // A recording document (its operations are finished and can be undone) as the command target.
  TDoc* Target(std::initializer_list<std::string_view> pars) {
    docs.push_back(BuildPars(pars, true));
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  TDoc* Target(std::string_view dump) {
    docs.push_back(BuildDoc(dump, true));
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  // The attribute of the character at an offset.
  static int32_t CharAttr(TDoc* d, int32_t par, int32_t offset, int attr) {
    return d->GetCharAttr(par, offset + 1, attr);
  }
  static std::string Text(TDoc* d, int32_t par) { return DumpParText(*d->Par(par)); }
  static int32_t ParAttr(TDoc* d, int32_t par, int attr) { return d->Par(par)->Format.Get(attr); }
  std::vector<std::unique_ptr<TDoc>> docs;
  std::vector<int> played;
};
