/*
 * Decodes and encodes JPEG pictures held in memory. DecodeRaw and EncodeRaw do the libjpeg work
 * and hand back plain structs with malloced buffers, which the public functions turn into vectors
 * and then free. ReadJpegSize runs the same DecodeRaw as DecodeJpeg but stops after the header, so
 * both apply the same size limits. No state is kept between calls.
 */
#include "platform/gfx/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/gfx/Bitmap.h"

// libjpeg reports fatal errors through longjmp; nothing with a destructor lives in the frames
// between setjmp and the library calls below.
namespace {

// pub has to stay the first member: libjpeg only knows a pointer to it, and OnError casts that
// pointer back to reach jump.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp of the
// running DecodeRaw or EncodeRaw.
void OnError(j_common_ptr cinfo) {
  ErrorManager* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(e->jump, 1);
}

// Drops the warnings and trace messages that libjpeg's default handler would count or print.
void OnMessage(j_common_ptr, int) {}

struct RawDecode {
  int width, height, components;
  int indexed, progressive;
  unsigned char* pixels;  // malloc
  int colors;
  unsigned char palette[256][3];
};

int DecodeRaw(const uint8_t* data, size_t size, int quantize, int colors, RawDecode* out, int headerOnly) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::memset(out, 0, sizeof *out);
  // jpeg_std_error fills in every handler, so the two replacements must come after it.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  // A fatal error in a later call lands here. The pixel buffer is freed, so callers own nothing
  // when 0 is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(out->pixels);
    out->pixels = nullptr;
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  out->width = static_cast<int>(cinfo.image_width);
  out->height = static_cast<int>(cinfo.image_height);
  out->progressive = jpeg_has_multiple_scans(&cinfo) ? 1 : 0;
  // Checked before any pixel memory is allocated, with a 64-bit product that cannot wrap: 8192 x
  // 8192 is exactly 2^26 and passes, 8192 x 8193 fails.
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxBitmapSide ||
      cinfo.image_height > kMaxBitmapSide || int64_t(cinfo.image_width) * cinfo.image_height > kMaxJpegPixels) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  if (headerOnly) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  // libjpeg turns YCCK into CMYK but not into RGB, so four-channel pictures stay CMYK here, are
  // never quantized, and are converted by DecodeJpeg.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    cinfo.out_color_space = JCS_CMYK;
  } else {
    cinfo.out_color_space = JCS_RGB;
  }
  if (quantize && cinfo.out_color_space == JCS_RGB) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = colors;
    cinfo.two_pass_quantize = TRUE;
    cinfo.dither_mode = JDITHER_FS;
  }
  jpeg_start_decompress(&cinfo);
  // 1 for palette indices, 3 for RGB, 4 for CMYK; with the pixel limit the buffer needs at most
  // 2^28 bytes.
  int components = static_cast<int>(cinfo.output_components);
  size_t rowBytes = size_t(cinfo.output_width) * components;
  out->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * cinfo.output_height));
  if (!out->pixels) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->pixels + size_t(cinfo.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->components = components;
  // The colormap is ordered by channel, then colour, and belongs to cinfo, so it is copied out
  // before jpeg_destroy_decompress releases it.
  if (cinfo.quantize_colors) {
    out->indexed = 1;
    out->colors = cinfo.actual_number_of_colors;
    for (int i = 0; i < out->colors && i < 256; ++i)
      for (int c = 0; c < 3; ++c) out->palette[i][c] = cinfo.colormap[c][i];
  }
  out->progressive = jpeg_has_multiple_scans(&cinfo) ? 1 : 0;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 1;
}

struct RawEncode {
  unsigned char* data;
  unsigned long size;
};

int EncodeRaw(const uint8_t* rgb, int width, int height, int quality, RawEncode* out) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  // A null pointer and zero size make jpeg_mem_dest allocate the output itself, with malloc.
  out->data = nullptr;
  out->size = 0;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out->data);
    out->data = nullptr;
    return 0;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out->data, &out->size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and would overwrite the quality tables, so this call
  // stands between the two.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(cinfo.next_scanline) * width * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes and stores the final buffer and size in out, which are not meaningful
  // earlier.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 1;
}

}  // namespace

bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  RawDecode raw;
  if (!DecodeRaw(data, size, 0, 0, &raw, 1)) return false;
  width = raw.width;
  height = raw.height;
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, bool quantize, int colors, TJpegDecoded& out) {
  out = TJpegDecoded();
  if (!data || size < 4) return false;
  RawDecode raw;
  if (colors < 2) colors = 2;
  // An index must fit in one byte, and the raw palette has 256 entries.
  if (colors > 256) colors = 256;
  if (!DecodeRaw(data, size, quantize ? 1 : 0, colors, &raw, 0)) return false;
  out.Width = raw.width;
  out.Height = raw.height;
  out.Progressive = raw.progressive != 0;
  size_t count = size_t(raw.width) * size_t(raw.height);
  if (raw.indexed) {
    out.Indexed = true;
    out.Pixels.assign(raw.pixels, raw.pixels + count);
    for (int i = 0; i < raw.colors; ++i)
      out.Palette.push_back(RGBColor(raw.palette[i][0], raw.palette[i][1], raw.palette[i][2]));
  } else if (raw.components == 4) {
    // Adobe CMYK is stored inverted: the channel values are already 255 - ink.
    out.Pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* p = raw.pixels + i * 4;
      // Scales each inverted ink by the inverted black: 200 with black 128 gives 25600 / 255 =
      // 100.
      for (int c = 0; c < 3; ++c) out.Pixels[i * 3 + c] = static_cast<uint8_t>(p[c] * p[3] / 255);
    }
  } else if (raw.components == 3) {
    out.Pixels.assign(raw.pixels, raw.pixels + count * 3);
  } else {
    out.Pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i)
      out.Pixels[i * 3] = out.Pixels[i * 3 + 1] = out.Pixels[i * 3 + 2] = raw.pixels[i];
  }
  std::free(raw.pixels);
  return true;
}

bool EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality, std::vector<uint8_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0) return false;
  RawEncode raw;
  if (!EncodeRaw(rgb, width, height, quality, &raw)) return false;
  out.assign(raw.data, raw.data + raw.size);
  std::free(raw.data);
  return true;
}
