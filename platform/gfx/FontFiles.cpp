/*
 * Asks fontconfig for the installed outline font files, and uses HarfBuzz's subsetter to cut font
 * data down to chosen glyphs. The two functions share no state, and both report failure as an
 * empty vector. Each releases the library objects it creates before it returns its own copies of
 * the data.
 */
#include "platform/gfx/FontFiles.h"

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>
#include <hb.h>

#include <set>

std::vector<std::string> ListInstalledFontFiles() {
  std::vector<std::string> files;
  if (!FcInit()) return files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::set<std::string> seen;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    // The reader takes TrueType and OpenType files; the format spares it opening the others.
    if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch && format) {
      std::string f(reinterpret_cast<const char*>(format));
      if (f != "TrueType" && f != "CFF") continue;
    }
    std::string path(reinterpret_cast<const char*>(file));
    // A collection file is listed once per face under the same path; the set stops the repeats.
    if (seen.insert(path).second) files.push_back(path);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return files;
}

std::vector<uint8_t> SubsetFontGlyphs(const uint8_t* data, size_t size, uint32_t index,
                                      const std::vector<uint32_t>& glyphs) {
  std::vector<uint8_t> out;
  if (!data || size == 0 || size > UINT32_MAX) return out;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, index);
  // The face holds its own reference to the blob, so this one can go now. The blob does not copy
  // data, which must stay valid until the face is destroyed.
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input) {
    hb_set_t* keep = hb_subset_input_glyph_set(input);
    hb_set_add(keep, 0);
    for (uint32_t g : glyphs) hb_set_add(keep, g);
    // The PDF refers to glyphs by their ids in the whole font, so the ids stay as they are.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* result = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* bytes = hb_blob_get_data(result, &length);
      // The bytes are copied because they belong to the result blob, which is released next.
      if (bytes && length) out.assign(bytes, bytes + length);
      hb_blob_destroy(result);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return out;
}
