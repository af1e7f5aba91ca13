// The project's .fodt fixtures (tests/data/rtf, tests/data/formats) as LibreOffice writes them in
// the formats our readers take, made in one batched soffice run per test program.
#pragma once

#include <string>
#include <vector>

struct TConvertedFixture {
  std::string Name;  // the fixture's file name without ".fodt"
  std::string Fodt, Docx, Doc, Odt, Rtf, Text;  // absolute paths; Text is LibreOffice's UTF-8 text
};

// Converts on the first call and keeps the files for the life of the program. A conversion that
// failed leaves its path naming no file.
const std::vector<TConvertedFixture>& ConvertedFixtures();
