/*
 * Collects the flat OpenDocument fixtures, copies them into a fresh temporary folder and queues
 * five conversions for each in a single LibreOffice batch. The result list and its folder are
 * statics, so the work is done once and the files go when the program ends. The paths are filled
 * in before the batch runs and say nothing about its success.
 */
#include "tests/support/FixtureConversions.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/LibreOfficeBatch.h"

namespace {

// The folder of the converted files, removed when the program ends.
struct TFixtureFolder {
  std::string Path;
  ~TFixtureFolder() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};

std::vector<TConvertedFixture> Convert(TFixtureFolder& folderOut) {
  std::vector<TConvertedFixture> fixtures;
  char tmpl[] = "/tmp/zex-fixtures-XXXXXX";
  // Without a temporary folder the list is empty, and the empty Path keeps the destructor from
  // removing anything.
  if (!mkdtemp(tmpl)) return fixtures;
  const std::string out = tmpl;
  folderOut.Path = out;
  for (const char* folder : {ZEX_TEST_DATA "/rtf", ZEX_TEST_DATA "/rtf/peers", ZEX_TEST_DATA "/formats"}) {
    std::error_code ec;
    // The iterator does not descend, which is why rtf/peers is listed by itself. With the error
    // code a folder that cannot be opened is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".fodt") continue;
      TConvertedFixture f;
      f.Name = entry.path().stem().string();
      f.Fodt = entry.path().string();
      // The three folders share one output folder, so fixture names must differ across them.
      const std::string base = out + "/" + f.Name;
      f.Docx = base + ".docx";
      f.Doc = base + ".doc";
      f.Odt = base + ".odt";
      f.Rtf = base + ".rtf";
      f.Text = base + ".txt";
      fixtures.push_back(f);
    }
  }
  // Directory order is unspecified; sorting gives tests the same order on each run.
  std::sort(fixtures.begin(), fixtures.end(),
            [](const TConvertedFixture& a, const TConvertedFixture& b) { return a.Name < b.Name; });
  std::vector<TLibreOfficeJob> jobs;
  for (const TConvertedFixture& f : fixtures) {
    // soffice puts a lock file beside each document it opens: a private copy keeps two test
    // programs that convert at the same time from finding each other's locks.
    const std::string source = out + "/" + f.Name + ".fodt";
    std::error_code ec;
    std::filesystem::copy_file(f.Fodt, source, std::filesystem::copy_options::overwrite_existing, ec);
    jobs.push_back({source, f.Docx, "MS Word 2007 XML", ""});
    jobs.push_back({source, f.Doc, "MS Word 97", ""});
    jobs.push_back({source, f.Odt, "writer8", ""});
    jobs.push_back({source, f.Rtf, "Rich Text Format", ""});
    jobs.push_back({source, f.Text, "Text (encoded)", "UTF8"});
  }
  RunLibreOfficeBatch(out + "/profile", jobs);
  return fixtures;
}

}  // namespace

const std::vector<TConvertedFixture>& ConvertedFixtures() {
  // Must come before fixtures: Convert fills it in.
  static TFixtureFolder folder;
  static const std::vector<TConvertedFixture> fixtures = Convert(folder);
  return fixtures;
}
