/*
 * Writes small SVG drawings, has LibreOffice export each as EMF and WMF, and has it draw every
 * metafile, the caller's own included, to a PNG for reference. All conversions go into one batch,
 * with the exports ahead of the drawings that read them. Old results are removed first, so the
 * check at the end sees only what this run made. The caller gets the complete set or an empty
 * list.
 */
#include "tests/support/MetafileFixtures.h"

#include <filesystem>
#include <fstream>

#include "tests/support/LibreOfficeBatch.h"

namespace {

// The name becomes the stem of the file names. Attributes in the body use single quotes, which
// need no escaping in a C++ string.
struct TSource {
  const char* name;
  const char* body;  // inside a 240 x 160 drawing, after the frame
};

// A 16 x 12 PNG of four coloured quarters.
const char* kQuartersPng =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAMCAIAAADkharWAAAAHklEQVR4nGP4z8CAFTEswIFGpAZcWv6fYMCKRqQGAM7L0vGCzZVWAAAAAElFTkSuQmCC";

// Each drawing keeps to one group of features, so a difference points to its cause. In "bitmaps"
// the 16 x 12 picture is stretched to 96 x 72 and 64 x 48, six and four times. In "clipping" the
// first circle is cut from two rectangles that meet at y = 80, its centre.
const TSource kSources[] = {
    {"shapes",
     "<rect x='20' y='20' width='80' height='50' fill='#ff0000' stroke='#000080' stroke-width='4'/>"
     "<ellipse cx='160' cy='50' rx='50' ry='30' fill='#00a000'/>"
     "<polygon points='30,140 80,90 130,140' fill='#0000ff'/>"
     "<polyline points='140,100 170,140 200,100 230,140' fill='none' stroke='#800080' stroke-width='6' "
     "stroke-linecap='round' stroke-linejoin='round'/>"
     "<path d='M150 90 C 170 60, 200 120, 225 85' fill='none' stroke='#008080' stroke-width='3' stroke-dasharray='8 4'/>"},
    {"text",
     "<text x='12' y='40' font-family='DejaVu Sans' font-size='22' fill='#000000'>Sans text</text>"
     "<text x='12' y='80' font-family='DejaVu Serif' font-size='20' font-style='italic' fill='#a00000'>Serif italic</text>"
     "<text x='12' y='120' font-family='Liberation Mono' font-size='18' font-weight='bold' fill='#0000a0'>Mono bold</text>"
     "<text x='170' y='140' font-family='DejaVu Sans' font-size='18' fill='#006000' "
     "transform='rotate(-90 170 140)'>Up turn</text>"
     "<text x='190' y='30' font-family='Liberation Serif' font-size='16' fill='#000000' "
     "transform='rotate(30 190 30)'>Slant</text>"},
    {"gradients",
     "<defs><linearGradient id='g1' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='#ff0000'/>"
     "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
     "<linearGradient id='g2' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#ffff00'/>"
     "<stop offset='1' stop-color='#008000'/></linearGradient></defs>"
     "<rect x='15' y='15' width='100' height='130' fill='url(#g1)'/>"
     "<ellipse cx='175' cy='80' rx='50' ry='60' fill='url(#g2)'/>"},
    {"bitmaps",
     "<image x='20' y='20' width='96' height='72' preserveAspectRatio='none' xlink:href='data:image/png;base64,{PNG}'/>"
     "<image x='140' y='60' width='64' height='48' preserveAspectRatio='none' xlink:href='data:image/png;base64,{PNG}'/>"
     "<rect x='40' y='110' width='60' height='30' fill='#404040'/>"},
    {"clipping",
     "<defs><clipPath id='c1'><circle cx='80' cy='80' r='50'/></clipPath>"
     "<clipPath id='c2'><rect x='150' y='30' width='40' height='100'/></clipPath></defs>"
     "<g clip-path='url(#c1)'><rect x='20' y='20' width='120' height='60' fill='#e00000'/>"
     "<rect x='20' y='80' width='120' height='60' fill='#0000e0'/></g>"
     "<g clip-path='url(#c2)'><ellipse cx='170' cy='80' rx='60' ry='40' fill='#00a000'/></g>"},
};

std::string Svg(const TSource& s) {
  std::string body = s.body;
  // The loop ends because the base64 text put in has no braces and so never brings the placeholder
  // back.
  for (size_t at; (at = body.find("{PNG}")) != std::string::npos;) body.replace(at, 5, kQuartersPng);
  // The frame comes before the body, which paints over it. Its line is 2 wide around a rectangle
  // set in by 1, so it covers 0 to 2 and stays wholly inside the picture.
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='240' "
         "height='160' viewBox='0 0 240 160'>"
         "<rect x='1' y='1' width='238' height='158' fill='#ffffff' stroke='#202020' stroke-width='2'/>" +
         body + "</svg>\n";
}

}  // namespace

// The folder should be absolute, as the batch needs for its paths and its profile. Five drawings
// give ten fixtures; with two metafiles of the caller's that makes 10 exports and 12 PNG drawings,
// 22 jobs. A name in `own` must differ from the built ones: a second "shapes.emf" would share its
// path with the export.
std::vector<TMetafileFixture> MakeMetafileFixtures(const std::string& folder, const std::vector<TOwnMetafile>& own) {
  std::filesystem::create_directories(folder);
  std::vector<TMetafileFixture> fixtures;
  std::vector<TLibreOfficeJob> jobs;
  for (const TSource& s : kSources) {
    std::string svg = folder + "/" + s.name + ".svg";
    // The temporary stream closes at the end of the statement, so the drawing is complete on disk.
    std::ofstream(svg) << Svg(s);
    for (bool enhanced : {true, false}) {
      std::string ext = enhanced ? "emf" : "wmf";
      // The PNG keeps the metafile's extension in its name, "shapes.emf.png" beside
      // "shapes.wmf.png", so that the two references do not overwrite each other.
      TMetafileFixture f{std::string(s.name) + "." + ext, folder + "/" + s.name + "." + ext,
                         folder + "/" + s.name + "." + ext + ".png", enhanced};
      // A file left by an earlier run would otherwise pass the check at the end although its
      // export failed. Removing a file that is not there is no error.
      std::filesystem::remove(f.Path);
      std::filesystem::remove(f.Reference);
      jobs.push_back({svg, f.Path, enhanced ? "draw_emf_Export" : "draw_wmf_Export", ""});
      fixtures.push_back(f);
    }
  }
  for (const TOwnMetafile& m : own) {
    // Only a name ending in lower-case ".emf" with something before it counts as enhanced; every
    // other name is taken as a WMF.
    TMetafileFixture f{m.Name, folder + "/" + m.Name, folder + "/" + m.Name + ".png",
                       m.Name.size() > 4 && m.Name.substr(m.Name.size() - 4) == ".emf"};
    // Binary mode and an explicit length write the bytes unchanged, zeros included.
    std::ofstream(f.Path, std::ios::binary).write(reinterpret_cast<const char*>(m.Bytes.data()), std::streamsize(m.Bytes.size()));
    std::filesystem::remove(f.Reference);
    fixtures.push_back(f);
  }
  // The metafiles just written are read back by LibreOffice in the same run.
  for (const TMetafileFixture& f : fixtures) jobs.push_back({f.Path, f.Reference, "draw_png_Export", ""});
  if (!RunLibreOfficeBatch(folder + "/lo-profile", jobs)) return {};
  // The batch can succeed while single jobs failed, because its macro goes on after errors; only
  // the files themselves show that a conversion worked.
  for (const TMetafileFixture& f : fixtures)
    if (!std::filesystem::exists(f.Path) || !std::filesystem::exists(f.Reference)) return {};
  return fixtures;
}
