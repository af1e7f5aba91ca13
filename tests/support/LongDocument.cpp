#include "tests/support/LongDocument.h"

#include <random>

#include "tests/support/DocBuilder.h"

namespace {

const char* const kSyllables[] = {"ka", "lo", "mer", "vin", "sa", "tor", "ble", "an", "qui", "ro", "den", "fa",
                                  "pel", "ust", "ri", "on", "gar", "hem", "ti", "wo", "ne", "ly", "stra", "cu"};

std::string Word(std::mt19937& rng) {
  // Mostly short words, now and then a long one.
  int n = 1 + static_cast<int>(rng() % 3);
  if (rng() % 12 == 0) n += 3 + static_cast<int>(rng() % 3);
  std::string w;
  for (int i = 0; i < n; ++i) w += kSyllables[rng() % std::size(kSyllables)];
  return w;
}

TGeneratedPar Paragraph(std::mt19937& rng, TGeneratedKind kind, int words) {
  TGeneratedPar par;
  par.Kind = kind;
  TGeneratedRun run;
  for (int i = 0; i < words; ++i) {
    // A bold or italic run starts now and then and lasts a few words.
    if (kind == gkBody && rng() % 17 == 0) {
      if (!run.Text.empty()) par.Runs.push_back(run);
      bool bold = rng() % 2 == 0;
      run = TGeneratedRun{"", bold, !bold};
    } else if ((run.Bold || run.Italic) && rng() % 4 == 0) {
      if (!run.Text.empty()) par.Runs.push_back(run);
      run = TGeneratedRun{};
    }
    if (i) run.Text += ' ';
    std::string w = Word(rng);
    if (i == 0) w[0] = static_cast<char>(w[0] - 32);
    run.Text += w;
    if (i + 1 < words && rng() % 9 == 0) run.Text += ',';
  }
  run.Text += '.';
  par.Runs.push_back(run);
  return par;
}

}  // namespace

std::vector<TGeneratedPar> GenerateLongText(int32_t pages, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TGeneratedPar> pars;
  // About 560 words fill a page of 12-point text.
  int64_t words = 0;
  const int64_t target = int64_t{pages} * 560;
  while (words < target) {
    if (rng() % 9 == 0) {
      pars.push_back(Paragraph(rng, gkHeading, 2 + static_cast<int>(rng() % 5)));
      words += 8;  // a heading's line
    }
    if (rng() % 7 == 0) {
      int items = 2 + static_cast<int>(rng() % 4);
      for (int i = 0; i < items; ++i) {
        pars.push_back(Paragraph(rng, gkItem, 3 + static_cast<int>(rng() % 14)));
        words += 16;
      }
    }
    int n = 5 + static_cast<int>(rng() % 160);
    pars.push_back(Paragraph(rng, gkBody, n));
    words += n + 10;
  }
  return pars;
}

std::string LongDocumentDump(const std::vector<TGeneratedPar>& pars) {
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n";
  int i = 0;
  for (const TGeneratedPar& p : pars) {
    dump += "par " + std::to_string(i++) + " ";
    if (p.Kind == gkItem) dump += "format{LeftIndent=720} ";
    dump += "{Font=\"Liberation Serif\"}{Size=" + std::to_string(p.HalfPoints()) + "}" +
            (p.Kind == gkHeading ? "{Bold=1}" : "");
    bool bold = p.Kind == gkHeading, italic = false;
    for (const TGeneratedRun& r : p.Runs) {
      if (p.Kind != gkHeading && r.Bold != bold) dump += std::string("{Bold=") + (r.Bold ? "1" : "0") + "}";
      if (r.Italic != italic) dump += std::string("{Italic=") + (r.Italic ? "1" : "0") + "}";
      if (r.Text.empty()) continue;
      if (p.Kind != gkHeading) bold = r.Bold;
      italic = r.Italic;
      dump += "\"" + r.Text + "\"";
    }
    dump += "{containerbreak}\n";
  }
  return dump;
}

std::unique_ptr<TDoc> BuildLongDocument(int32_t pages, uint32_t seed) {
  return BuildDoc(LongDocumentDump(GenerateLongText(pages, seed)));
}
