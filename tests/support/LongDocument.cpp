/*
 * Makes pseudo-random paragraphs from a seed, writes them in the document builder's text form and
 * has documents built from that. The paragraphs come first as plain data, which both the simple
 * and the structured dump turn into text through the same run writer. The structured dump adds
 * sections, tables, footnotes and headers, chosen by a second generator so that the paragraphs
 * stay those of the simple dump. Every draw moves the generator on, so a draw added or removed
 * changes the text after it.
 */
#include "tests/support/LongDocument.h"

#include <random>

#include "tests/support/DocBuilder.h"
#include "document/StandIns.h"
#include "foundation/FormBase.h"

namespace {

const char* const kSyllables[] = {"ka", "lo", "mer", "vin", "sa", "tor", "ble", "an", "qui", "ro", "den", "fa",
                                  "pel", "ust", "ri", "on", "gar", "hem", "ti", "wo", "ne", "ly", "stra", "cu"};

// One to three syllables; about one word in twelve gets three to five more, so a word has eight at
// most.
std::string Word(std::mt19937& rng) {
  // Mostly short words, now and then a long one.
  int n = 1 + static_cast<int>(rng() % 3);
  if (rng() % 12 == 0) n += 3 + static_cast<int>(rng() % 3);
  std::string w;
  for (int i = 0; i < n; ++i) w += kSyllables[rng() % std::size(kSyllables)];
  return w;
}

// Builds the runs word by word and closes a run when the style changes. Only body paragraphs start
// bold or italic runs, and a run is never both. Such a run ends before each further word with a
// chance of one in four, unless another styled run starts there first.
TGeneratedPar Paragraph(std::mt19937& rng, TGeneratedKind kind, int words) {
  TGeneratedPar par;
  par.Kind = kind;
  TGeneratedRun run;
  for (int i = 0; i < words; ++i) {
    // A bold or italic run starts now and then and lasts a few words.
    if (kind == gkBody && rng() % 17 == 0) {
      // Nothing is collected yet when the first word already starts a styled run, and the check
      // keeps an empty run out.
      if (!run.Text.empty()) par.Runs.push_back(run);
      bool bold = rng() % 2 == 0;
      run = TGeneratedRun{"", bold, !bold};
    } else if ((run.Bold || run.Italic) && rng() % 4 == 0) {
      if (!run.Text.empty()) par.Runs.push_back(run);
      run = TGeneratedRun{};
    }
    // The blank goes to the run of the word that follows it, so the runs joined end to end give
    // the sentence with its spacing: "Ka lo" and " mer".
    if (i) run.Text += ' ';
    std::string w = Word(rng);
    // Capitalising by subtracting 32 relies on every syllable starting with a lower-case ASCII
    // letter.
    if (i == 0) w[0] = static_cast<char>(w[0] - 32);
    run.Text += w;
    // No comma follows the last word, where the full stop goes.
    if (i + 1 < words && rng() % 9 == 0) run.Text += ',';
  }
  run.Text += '.';
  par.Runs.push_back(run);
  return par;
}

// The format group of a run of text in the face.
std::string RunFormat(const std::string& face, int32_t halfPoints) {
  return "{Font=\"" + face + "\"}{Size=" + std::to_string(halfPoints) + "}{Language=1033}";
}

// Writes a format mark only where the style changes: plain "Ka", bold " lo", plain " mer" become
// "Ka"{Bold=1}" lo"{Bold=0}" mer". A heading is bold from its first mark on, whatever its runs
// say. The text goes between the quotes as it is, so it must not contain a quote itself.
std::string RunsText(const TGeneratedPar& p) {
  std::string text;
  bool bold = p.Kind == gkHeading, italic = false;
  if (bold) text += "{Bold=1}";
  for (const TGeneratedRun& r : p.Runs) {
    if (p.Kind != gkHeading && r.Bold != bold) text += std::string("{Bold=") + (r.Bold ? "1" : "0") + "}";
    if (r.Italic != italic) text += std::string("{Italic=") + (r.Italic ? "1" : "0") + "}";
    if (r.Text.empty()) continue;
    if (p.Kind != gkHeading) bold = r.Bold;
    italic = r.Italic;
    text += "\"" + r.Text + "\"";
  }
  return text;
}


}  // namespace

// The sum measures space on the page and not words alone: an item counts as 16 and a body
// paragraph as its words plus 10. Ten pages make a target of 5600. Each round ends with a body
// paragraph, so the loop always moves on and the last paragraph is body text; zero pages give an
// empty list.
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

// Sizes are in twips, 1440 to the inch, so 12240 x 15840 is 8.5 x 11 inches.
std::string LongDocumentDump(const std::vector<TGeneratedPar>& pars) {
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n";
  int i = 0;
  for (const TGeneratedPar& p : pars) {
    dump += "par " + std::to_string(i++) + " ";
    if (p.Kind == gkItem) dump += "format{LeftIndent=720} ";
    dump += "{Font=\"Liberation Serif\"}{Size=" + std::to_string(p.HalfPoints()) + "}" + RunsText(p) + "{containerbreak}\n";
  }
  return dump;
}

std::unique_ptr<TDoc> BuildLongDocument(int32_t pages, uint32_t seed) {
  return BuildDoc(LongDocumentDump(GenerateLongText(pages, seed)));
}


std::string StructuredLongDocumentDump(int32_t pages, uint32_t seed, const std::string& face) {
  const std::vector<TGeneratedPar> pars = GenerateLongText(pages, seed);
  std::mt19937 rng(seed + 1);
  // Which paragraphs end a section, carry a footnote, or are followed by a table.
  const size_t n = pars.size();
  // These choices are made before anything is written, because the section lines at the top of the
  // dump already need the number of notes and sections.
  std::vector<uint8_t> endsSection(n), noted(n), table(n);
  int32_t notes = 0, sections = 1;
  // The last paragraph is left out, so text always follows a section end; the count starts at one
  // for that closing section.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (pars[i].Kind != gkBody) continue;
    if (rng() % 40 == 0) {
      endsSection[i] = 1;
      ++sections;
    } else if (rng() % 13 == 0) {
      table[i] = 1;
    }
    if (rng() % 11 == 0) {
      noted[i] = 1;
      ++notes;
    }
  }
  // Sections take turns: different first page with the document's headers and footers, two
  // columns to a continuous break, an odd-page break, a next-page break.
  std::string dump;
  const std::string page = " page=12240x15840 margins=1440,1440,1440,1440";
  // Field ids fall into three ranges. With 3 notes, the marks in the text are #0 to #2, the note
  // texts #3 to #5, and the headers and footers #6 to #11, which are the slots of section 0.
  for (int32_t k = 0; k < sections; ++k) {
    switch (k % 4) {
      case 0:
        dump += "section " + std::to_string(k) + page + " columns=1 titlepage=1" +
                (k == 0 ? " slots=#" + std::to_string(2 * notes) + ",#" + std::to_string(2 * notes + 1) + ",#" +
                              std::to_string(2 * notes + 2) + ",#" + std::to_string(2 * notes + 3) + ",#" +
                              std::to_string(2 * notes + 4) + ",#" + std::to_string(2 * notes + 5)
                        : "") +
                "\n";
        break;
      case 1:
        dump += "section " + std::to_string(k) + page + " columns=2 break=0\n";
        break;
      case 2:
        dump += "section " + std::to_string(k) + page + " columns=1 break=3\n";
        break;
      default:
        dump += "section " + std::to_string(k) + page + " columns=1\n";
    }
  }
  int32_t index = 0, note = 0;
  // One counter numbers body paragraphs, table cells, row ends, notes and headers alike, so the
  // numbers run on without a gap.
  auto par = [&](const std::string& text) { dump += "par " + std::to_string(index++) + " " + text + "\n"; };
  for (size_t i = 0; i < n; ++i) {
    const TGeneratedPar& p = pars[i];
    std::string text = (p.Kind == gkItem ? "format{LeftIndent=720} " : "") + RunFormat(face, p.HalfPoints()) + RunsText(p);
    if (noted[i]) {
      // Mark and note point at each other: with 3 notes, mark #1 links to #4, and the note #4
      // written further down links back to #1.
      const std::string link = " kind 3 flags=1 link=#" + std::to_string(notes + note) + "}";
      text += "{field< #" + std::to_string(note) + link + "{notemark}{field> #" + std::to_string(note) + link;
      ++note;
    }
    par(text + (endsSection[i] ? "{section}" : "{containerbreak}"));
    if (table[i])
      for (int row = 0; row < 2; ++row) {
        // A row is three cell paragraphs and one for the row end, so a table adds eight
        // paragraphs.
        for (int cell = 0; cell < 3; ++cell) par(RunFormat(face, 24) + "\"" + Word(rng) + " " + Word(rng) + "\"{cell}");
        par("{row}");
      }
  }
  for (int32_t k = 0; k < notes; ++k) {
    const std::string id = std::to_string(notes + k), mark = std::to_string(k);
    par("story=1 {field< #" + id + " kind 2 link=#" + mark + "}" + RunFormat(face, 20) + "\"Note " + mark + " " +
        Word(rng) + " " + Word(rng) + " " + Word(rng) + ".\"{containerbreak}{field> #" + id + " kind 2 link=#" + mark + "}");
  }
  // The order must match the slots of section 0, since name k gets the id 2 * notes + k.
  const char* names[] = {"Even header", "Odd header", "Even footer", "Odd footer", "First header", "First footer"};
  for (int k = 0; k < 6; ++k) {
    const std::string id = std::to_string(2 * notes + k);
    par("story=3 {field< #" + id + " kind 5}" + RunFormat(face, 24) + "\"" + names[k] + "\"{containerbreak}{field> #" + id +
        " kind 5}");
  }
  return dump;
}

std::unique_ptr<TDoc> BuildStructuredLongDocument(int32_t pages, uint32_t seed, const std::string& face,
                                                  bool recording) {
  auto doc = BuildDoc(StructuredLongDocumentDump(pages, seed, face), recording);
  // The dump's section lines do not set facing pages, so it is done on the built document.
  for (int32_t i = 0; i < doc->Sections->Count; ++i) doc->Sections->Get<TSection>(i)->Page.FacingPages = 1;
  return doc;
}

// The form gets the same size as its frame and fills it. Size and zoom are set before the pages
// are laid out, the pages are arranged once they exist, and only the finished document is shown
// and registered.
TWindow* ShowInWindow(TDoc& doc, int32_t width, int32_t height) {
  doc.Form = CreateDocForm(&doc);
  TWindow* frame = doc.Form->Parent();
  frame->SetBounds(0, 0, width, height);
  doc.Form->SetBounds(0, 0, width, height);
  doc.Form->ArrangeControls(doc.Form->ClientRect());
  doc.SetZoom(100);
  doc.FormatAllPages();
  doc.ArrangePages();
  frame->Show();
  RegisterOpenDoc(&doc);
  return frame;
}
