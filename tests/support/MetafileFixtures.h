// Drawings made into metafiles by LibreOffice Draw at test time: each SVG source is exported as
// an enhanced and a Windows metafile, and each metafile drawn by LibreOffice into a PNG of a page
// with the picture at its natural size in the middle. Every drawing has a thin dark frame along
// its edges, so that the picture can be found on the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TMetafileFixture {
  std::string Name;
  std::string Path;       // the metafile
  std::string Reference;  // LibreOffice's PNG of it
  bool Enhanced = false;
};

// Makes the fixtures in folder (one soffice call); empty when LibreOffice failed. Metafiles made
// by hand (name and bytes) are written there and drawn by LibreOffice in the same call.
struct TOwnMetafile {
  std::string Name;  // with its extension, .emf or .wmf
  std::vector<uint8_t> Bytes;
};
std::vector<TMetafileFixture> MakeMetafileFixtures(const std::string& folder,
                                                   const std::vector<TOwnMetafile>& own = {});
