/*
 * Reads, renders and writes GIF pictures. LoadFromBytes splits the file into frames and keeps each
 * one's LZW data compressed; GetBitmap decodes a frame when it is first needed and caches the
 * bitmap. Saving goes the other way: frames that have only a bitmap pass through EncodeFrame, and
 * the stored bytes of complete frames are then written out unchanged. GetWidth, GetHeight and
 * GetPalette look only at a bitmap that already exists, so they give 0 or nothing until the
 * current frame has been rendered. Damaged data raise EAbort.
 */
#include "foundation/GifImage.h"

#include <algorithm>
#include <cstring>

#include "foundation/ColorReduce.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

[[noreturn]] void Bad(const char* what) { throw EAbort(what); }

// Reads from a byte block; running out raises EAbort.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  size_t Left() const { return size_ - pos_; }
  uint8_t Byte() {
    if (pos_ >= size_) Bad("GIF data cut short");
    return data_[pos_++];
  }
  uint16_t Word() {
    // The low byte is read in its own statement because the order of two Byte calls within one
    // expression is not fixed. Bytes 34 12 (hex) give 0x1234.
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  const uint8_t* Take(size_t n) {
    // Comparing with what is left, instead of adding n to pos_, cannot overflow; pos_ never passes
    // size_, so the subtraction cannot wrap.
    if (n > size_ - pos_) Bad("GIF data cut short");
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  void SkipSubBlocks() {
    for (;;) {
      uint8_t n = Byte();
      if (n == 0) return;
      Take(n);
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The smallest n from 1 to 8 with 2^n >= count: 2 gives 1, 5 gives 3, 256 gives 8. Counts 0 and 1
// also give 1.
int BitsFor(uint32_t count) {
  int n = 1;
  while ((1u << n) < count && n < 8) ++n;
  return n;
}

void ReadTable(Reader& r, TGIFColorTable& table, uint32_t count) {
  // The reset leaves entries from count onwards black. Callers pass at most 256, which is what
  // Entries holds.
  table = TGIFColorTable();
  table.Count = count;
  const uint8_t* p = r.Take(size_t(count) * 3);
  std::memcpy(table.Entries, p, size_t(count) * 3);
}

// Reads codes least significant bit first across the sub-blocks of a frame's data.
class CodeReader {
 public:
  // Reading starts at index 1 because byte 0 of a frame's data is the minimum code size, not part
  // of a sub-block.
  CodeReader(const std::vector<uint8_t>& data) : data_(data), pos_(1) {}
  // False when the data end before the code is complete.
  bool Read(int size, int& code) {
    // A code may straddle bytes and sub-blocks, so bytes are added above the bits still held. With
    // codes of at most 12 bits the buffer holds at most 19. Example: byte 0x4C read with size 3
    // gives 4 (binary 100), then 1 (binary 001).
    while (bits_ < size) {
      if (blockLeft_ == 0) {
        if (pos_ >= data_.size()) return false;
        blockLeft_ = data_[pos_++];
        if (blockLeft_ == 0) return false;
      }
      if (pos_ >= data_.size()) return false;
      buffer_ |= uint32_t(data_[pos_++]) << bits_;
      bits_ += 8;
      --blockLeft_;
    }
    code = static_cast<int>(buffer_ & ((1u << size) - 1));
    buffer_ >>= size;
    bits_ -= size;
    return true;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_;
  size_t blockLeft_ = 0;
  uint32_t buffer_ = 0;
  int bits_ = 0;
};

// Writes codes least significant bit first into 255-byte sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Write(int code, int size) {
    buffer_ |= uint32_t(code) << bits_;
    bits_ += size;
    // Fewer than 8 bits remain after each call, so the next code of up to 12 bits fits the buffer
    // easily.
    while (bits_ >= 8) {
      Put(uint8_t(buffer_));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  void Finish() {
    // The last partial byte is padded with zero bits. It must go out before Flush, and the zero
    // length byte that ends the sub-blocks must come after it.
    if (bits_ > 0) Put(uint8_t(buffer_));
    bits_ = 0;
    buffer_ = 0;
    Flush();
    out_.push_back(0);
  }

 private:
  void Put(uint8_t b) {
    block_[count_++] = b;
    // 255 is the largest length a sub-block's size byte can state.
    if (count_ == 255) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    out_.push_back(uint8_t(count_));
    out_.insert(out_.end(), block_, block_ + count_);
    count_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t block_[255];
  int count_ = 0;
  uint32_t buffer_ = 0;
  int bits_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGIFFrame

TBitmap* TGIFFrame::GetBitmap() {
  // The cached bitmap wins over Item, so code that replaces Item must also reset Bitmap if the new
  // data are to show.
  if (Bitmap) return Bitmap.get();
  if (!Item || !Item->Complete) return nullptr;
  const TGIFItem& item = *Item;
  // The table size picks the next bitmap depth that can hold it: 3 bits (8 colours) become a 4-bit
  // bitmap. Bits stays 0 when the file has neither a global nor a local table, and such a frame
  // raises EAbort.
  int tableBits = item.Bits;
  TPixelFormat format;
  if (tableBits == 1)
    format = pf1bit;
  else if (tableBits >= 2 && tableBits <= 4)
    format = pf4bit;
  else if (tableBits >= 5 && tableBits <= 8)
    format = pf8bit;
  else
    Bad("Unsupported GIF colour table");
  // The enumerator's value is used as the number of bits per pixel from here on.
  int bmpBits = static_cast<int>(format);
  // The frame is clipped to the logical screen.
  int32_t width = item.Width, height = item.Height;
  if (Owner && Owner->Data) {
    // Example: screen width 100, Left 90 and frame width 20 leave 10 columns. A frame wholly
    // outside the screen comes to 0 and returns null below, without an exception.
    if (Owner->Data->ScreenWidth > 0) width = std::clamp(Owner->Data->ScreenWidth - Left, 0, width);
    if (Owner->Data->ScreenHeight > 0) height = std::clamp(Owner->Data->ScreenHeight - Top, 0, height);
  }
  if (width <= 0 || height <= 0 || !ValidBitmapSize(width, height)) return nullptr;
  // One code yields at most 4,096 pixels: a frame larger than its data can fill would run out of
  // data anyway, so it is rejected before its bitmap is made.
  if (int64_t(item.Width) * item.Height > int64_t(item.Data.size()) * 8 * 4096 / 3 + 4096)
    Bad("GIF image data cut short");
  // Bitmap entries that the colour table does not cover stay grey: an 8-colour table fills 8 of
  // the 16 entries of a 4-bit bitmap.
  std::vector<TColor> palette(size_t(1) << bmpBits, RGBColor(128, 128, 128));
  for (uint32_t i = 0; i < item.Table.Count && i < palette.size(); ++i)
    palette[i] = RGBColor(item.Table.Entries[i][0], item.Table.Entries[i][1], item.Table.Entries[i][2]);
  auto bitmap = std::make_unique<TBitmap>(0, 0, format);
  bitmap->SetPalette(palette);
  // Data that end early leave the rest of the frame at entry 0: what they did not reach is
  // cleared below.
  bitmap->SetSizeForOverwrite(width, height);
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = bitmap->ScanLine(y);

  // LZW decoding.
  const std::vector<uint8_t>& data = item.Data;
  if (data.empty()) Bad("GIF frame without data");
  int minimum = data[0];
  // An out-of-range minimum is clamped so that the tables can still be set up, but decoding then
  // stops at the first code other than clear, and the frame shows entry 0 throughout.
  bool badMinimum = minimum < 2 || minimum > 9;
  minimum = std::clamp(minimum, 2, 9);
  const int clear = 1 << minimum, end = clear + 1;
  int size = minimum + 1, next = clear + 2;
  // Each code stands for the string of its prefix code plus one suffix pixel; 0xFFFF ends the
  // chain. The stack has one place more than there are codes, for the extra pixel of a code that
  // is not in the table yet.
  uint16_t prefix[4096];
  uint8_t suffix[4096];
  uint8_t stack[4097];
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0xFFFF;
    suffix[i] = static_cast<uint8_t>(i);
  }
  CodeReader reader(data);
  // -1 means that no code has come since the start or the last clear, so there is no string to
  // extend.
  int prev = -1;
  uint8_t firstOfPrev = 0;
  // Pixel placement, in file order (interlaced frames fill rows in four passes).
  int64_t x = 0, row = 0;
  int pass = 0;
  // Placement counts in the full frame size, not the clipped one, so that pixels outside the
  // bitmap are still consumed and later rows stay aligned.
  const int64_t frameWidth = item.Width, frameHeight = item.Height;
  // A 10-row interlaced frame arrives in the row order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
  bool done = false;
  bool filled = false;  // every pixel of the frame placed
  const uint32_t maxIndex = (1u << bmpBits) - 1;
  auto put = [&](uint8_t value) {
    if (done) return;
    if (row < height && x < width) {
      uint32_t v = value > maxIndex ? 0 : value;  // an index the bitmap cannot hold shows entry 0
      uint8_t* line = rows[size_t(row)];
      if (bmpBits == 8) {
        line[x] = uint8_t(v);
      } else if (bmpBits == 4) {
        // Pixels are OR-ed in, which relies on the row being zero beforehand. Even x takes the
        // high half of the byte: x = 5 goes to the low half of byte 2.
        line[x >> 1] |= (x & 1) ? uint8_t(v) : uint8_t(v << 4);
      } else if (v) {
        line[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
    if (++x < frameWidth) return;
    x = 0;
    if (!Interlaced) {
      if (++row >= frameHeight) done = filled = true;
      return;
    }
    row += kPassStep[pass];
    // A loop, not a single test, because low frames have passes without rows: with height 1,
    // passes 1 to 3 all start past the end and the frame is finished after row 0.
    while (row >= frameHeight) {
      if (++pass >= 4) {
        done = filled = true;
        return;
      }
      row = kPassStart[pass];
    }
  };
  // Decoding stops once the frame is full, so a missing end code does no harm. Running out of data
  // before that raises EAbort, whereas an end code or an invalid code just leaves the rest at
  // entry 0.
  while (!done) {
    int code;
    if (!reader.Read(size, code)) Bad("GIF image data cut short");
    if (code == clear) {
      size = minimum + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (badMinimum || code == end) break;
    int length = 0;
    int walk;
    if (prev < 0) {
      if (code > clear) break;  // nothing is defined yet
      walk = code;
    } else if (code < next) {
      walk = code;
    } else if (code == next && next < 4096) {
      // The encoder used the code it had only just defined. Its string must be the previous string
      // plus that string's own first pixel: with minimum 2, codes 1 then 6 give pixels 1, 1 1. The
      // extra pixel is pushed first because the stack is emptied backwards.
      stack[length++] = firstOfPrev;
      walk = prev;
    } else {
      break;  // a code beyond the next free code ends the frame
    }
    while (walk != 0xFFFF) {
      if (length >= 4097) {
        done = true;
        break;
      }
      stack[length++] = suffix[walk];
      walk = walk < clear ? 0xFFFF : prefix[walk];
    }
    if (done) break;
    uint8_t first = stack[length - 1];
    // The new entry is the previous string plus the first pixel of this one. It can only be added
    // now, as that pixel was unknown when the previous code was read. At 4096 entries the table
    // stays as it is until a clear code.
    if (prev >= 0 && next < 4096) {
      prefix[next] = static_cast<uint16_t>(prev);
      suffix[next] = first;
      ++next;
      // With minimum 2, codes start at 3 bits and next at 6; the third code after a clear brings
      // next to 8, and reading goes on with 4 bits.
      if (next == (1 << size) && size < 12) ++size;
    }
    // The chain was walked from last pixel to first, so taking the stack from the top restores the
    // order.
    for (int i = length - 1; i >= 0 && !done; --i) put(stack[i]);
    prev = code;
    firstOfPrev = first;
  }
  if (!filled && bmpBits == 8) {
    // Pixels from the next one in placement order onwards were not reached: 1- and 4-bit frames
    // start cleared, 8-bit ones are cleared here.
    auto clearRow = [&](int64_t r, int64_t from) {
      if (r < height && from < width) std::memset(rows[size_t(r)] + from, 0, size_t(width - from));
    };
    clearRow(row, x);
    if (!Interlaced) {
      for (int64_t r = row + 1; r < height; ++r) clearRow(r, 0);
    } else {
      int p = pass;
      // Follows the same pass order as put, from the row after the current one, so that rows
      // already decoded in earlier passes are not wiped.
      for (int64_t r = row + kPassStep[p];; r += kPassStep[p]) {
        while (r >= frameHeight && ++p < 4) r = kPassStart[p];
        if (p >= 4) break;
        clearRow(r, 0);
      }
    }
  }
  // The bitmap is stored only here: after an exception the frame has none, and the next call
  // decodes again.
  Bitmap = std::move(bitmap);
  return Bitmap.get();
}

void TGIFFrame::AssignFrame(const TGIFFrame& source) {
  // The compressed item is shared, not copied. That works because a frame gets new data by
  // replacing its Item, as EncodeFrame does, and a shared item is not edited in place. Owner is
  // left alone, so the frame keeps belonging to its own picture.
  Item = source.Item;
  Left = source.Left;
  Top = source.Top;
  Interlaced = source.Interlaced;
  HasLocalTable = source.HasLocalTable;
  Extensions = source.Extensions;
  Bitmap.reset();
  if (source.Bitmap) {
    Bitmap = std::make_unique<TBitmap>();
    Bitmap->AssignBitmap(*source.Bitmap);
  }
}

void TGIFFrame::AssignPicture(const TGraphic& picture) {
  Item.reset();
  Bitmap.reset();
  if (picture.GetEmpty()) return;
  // The item gets a size but no data; the empty Data is what makes SaveToStream encode the frame.
  Item = std::make_shared<TGIFItem>();
  Bitmap = std::make_unique<TBitmap>();
  Bitmap->Assign(picture);
  Item->Width = Bitmap->Width();
  Item->Height = Bitmap->Height();
}

// ---------------------------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage() : Data(std::make_shared<TGIFData>()) {}
TGIFImage::~TGIFImage() = default;

bool TGIFImage::GetEmpty() const {
  if (Frames.empty()) return true;
  if (CurrentFrame < 0 || CurrentFrame >= int(Frames.size())) return true;
  const TGIFFrame& f = *Frames[size_t(CurrentFrame)];
  // Compressed data count as content, so a frame that has not been rendered yet is not empty.
  return !f.Bitmap && (!f.Item || f.Item->Data.empty());
}

int32_t TGIFImage::GetWidth() const {
  if (CurrentFrame < 0 || CurrentFrame >= int(Frames.size())) return 0;
  const auto& f = Frames[size_t(CurrentFrame)];
  return f->Bitmap ? f->Bitmap->Width() : 0;
}

int32_t TGIFImage::GetHeight() const {
  if (CurrentFrame < 0 || CurrentFrame >= int(Frames.size())) return 0;
  const auto& f = Frames[size_t(CurrentFrame)];
  return f->Bitmap ? f->Bitmap->Height() : 0;
}

std::vector<TColor> TGIFImage::GetPalette() const {
  if (CurrentFrame < 0 || CurrentFrame >= int(Frames.size())) return {};
  const auto& f = Frames[size_t(CurrentFrame)];
  return f->Bitmap ? f->Bitmap->Palette() : std::vector<TColor>();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (CurrentFrame < 0 || CurrentFrame >= int(Frames.size())) return;
  // Drawing may be what first decodes the frame, so EAbort for damaged data can come from here. A
  // frame without a bitmap draws nothing.
  if (TBitmap* b = Frames[size_t(CurrentFrame)]->GetBitmap()) canvas.StretchDraw(rect, *b);
}

void TGIFImage::LoadFromStream(TStream& stream) {
  // The picture is taken to run from the current position to the end of the stream.
  int64_t size = stream.GetSize() - stream.GetPosition();
  if (size <= 0 || size > (int64_t(1) << 31)) Bad("Not a GIF picture");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TGIFImage::LoadFromBytes(const uint8_t* bytes, size_t length) {
  Data = std::make_shared<TGIFData>();
  Frames.clear();
  CurrentFrame = -1;
  try {
    Reader r(bytes, length);
    const uint8_t* sig = r.Take(6);
    // Only the first three bytes are compared; the version after them is skipped.
    if (std::memcmp(sig, "GIF", 3) != 0) Bad("Not a GIF picture");
    Data->ScreenWidth = r.Word();
    Data->ScreenHeight = r.Word();
    uint8_t packed = r.Byte();
    r.Byte();
    r.Byte();
    // The low three bits hold the table size less one: 0xF7 gives 8 bits, and its top bit
    // announces a table of 256 entries. The two bytes before this, background index and aspect
    // ratio, are dropped.
    Data->GlobalBits = (packed & 7) + 1;
    if (packed & 0x80) ReadTable(r, Data->GlobalTable, 1u << Data->GlobalBits);
    // Extensions wait here until an image descriptor follows and takes them over.
    std::vector<TGIFExtension> pending;
    uint8_t b = r.Byte();
    while (b != 0 && b != ';') {
      while (b == '!') {
        uint8_t label = r.Byte();
        TGIFExtension ext;
        switch (label) {
          case 0xF9:
            ext.Kind = 0;
            break;
          case 0x01:
            ext.Kind = 1;
            break;
          case 0xFF:
            ext.Kind = 2;
            break;
          case 0xFE:
            ext.Kind = 3;
            break;
          default:
            Bad("Unknown GIF extension");
        }
        // A comment consists of sub-blocks only. The other kinds begin with a fixed block, kept
        // with its size byte in front; for a graphic control that puts the flags at Bytes[1] and
        // the transparent index at Bytes[4]. Sub-blocks after it are skipped, not kept.
        if (ext.Kind != 3) {
          // The fixed block: its size byte and content.
          uint8_t n = r.Byte();
          ext.Bytes.push_back(n);
          const uint8_t* p = r.Take(n);
          ext.Bytes.insert(ext.Bytes.end(), p, p + n);
        }
        r.SkipSubBlocks();
        pending.push_back(std::move(ext));
        b = r.Byte();
      }
      // An unexpected byte is stepped over, and the extensions gathered before it are discarded.
      if (b != ',') {
        pending.clear();
        if (r.AtEnd()) break;
        b = r.Byte();
        continue;
      }
      auto frame = std::make_unique<TGIFFrame>(this);
      frame->Extensions = std::move(pending);
      pending.clear();
      auto item = std::make_shared<TGIFItem>();
      // The global table sets the depth unless a local table replaces it below.
      if (Data->GlobalTable.Count) item->Bits = BitsFor(Data->GlobalTable.Count);
      frame->Left = r.Word();
      frame->Top = r.Word();
      int32_t w = r.Word(), h = r.Word();
      item->Packed = r.Byte();
      frame->Interlaced = (item->Packed & 0x40) != 0;
      if (item->Packed & 0x80) {
        frame->HasLocalTable = true;
        item->Bits = (item->Packed & 7) + 1;
        ReadTable(r, item->Table, 1u << item->Bits);
      }
      // The minimum code size, the length bytes and the terminator are kept as they stand in the
      // file. CodeReader expects this layout, and SaveToStream can write it back without encoding
      // again.
      item->Data.push_back(r.Byte());
      bool cut = false;
      for (;;) {
        // Ending exactly between two sub-blocks is accepted even without a terminator: the frame
        // still counts as complete. Only a block longer than the remaining data marks it as cut.
        if (r.AtEnd()) break;
        uint8_t n = r.Byte();
        if (n > r.Left()) {
          cut = true;  // the frame keeps what was read but has no size: it renders empty
          break;
        }
        item->Data.push_back(n);
        if (n == 0) break;
        const uint8_t* p = r.Take(n);
        item->Data.insert(item->Data.end(), p, p + n);
      }
      if (!cut) {
        item->Width = w ? w : Data->ScreenWidth;
        item->Height = h ? h : Data->ScreenHeight;
        // The global table is copied into the item, so that whitening an entry below affects this
        // frame alone.
        if (!frame->HasLocalTable) item->Table = Data->GlobalTable;
        // Flag bit 0 of a graphic control says that one index is transparent. That entry is turned
        // white in the frame's table, since the bitmap is drawn without transparency. An index
        // outside the table is ignored and the next extension is tried.
        for (const TGIFExtension& ext : frame->Extensions) {
          if (ext.Kind != 0 || ext.Bytes.size() < 5) continue;
          if ((ext.Bytes[1] & 1) == 0) continue;
          uint8_t index = ext.Bytes[4];
          if (index < item->Table.Count) {
            item->Table.Entries[index][0] = item->Table.Entries[index][1] = item->Table.Entries[index][2] = 255;
            break;
          }
        }
        item->Complete = true;
      }
      frame->Item = std::move(item);
      Frames.push_back(std::move(frame));
      // A file that stops after an image without a trailer keeps the frames read so far.
      if (cut || r.AtEnd()) break;
      b = r.Byte();
    }
    if (!Frames.empty()) {
      CurrentFrame = 0;
      // Rendering the first frame now gives the picture its width, height and palette. It also
      // means that damage in the first frame fails the whole load, while damage in later ones
      // shows only when they are rendered.
      Frames[0]->GetBitmap();
    }
  } catch (...) {
    Data = std::make_shared<TGIFData>();
    Frames.clear();
    CurrentFrame = -1;
    throw;
  }
}

void TGIFImage::EncodeFrame(TGIFFrame& frame) {
  TBitmap* source = frame.Bitmap.get();
  if (!source || source->GetEmpty()) return;
  TBitmap work;
  // Work is done on a copy, so reducing the colours leaves the frame's own bitmap as it was.
  work.AssignBitmap(*source);
  if (work.PixelFormat() != pf1bit && work.PixelFormat() != pf4bit && work.PixelFormat() != pf8bit) {
    std::unique_ptr<TBitmap> reduced = ReduceColors(work, 7, false);
    work.AssignBitmap(*reduced);
  }
  int bmpBits = static_cast<int>(work.PixelFormat());
  const int32_t w = work.Width(), h = work.Height();
  auto pixelAt = [&](const uint8_t* row, int32_t x) -> int {
    if (bmpBits == 8) return row[x];
    if (bmpBits == 4) return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  };
  // The table covers every index that occurs, so no pixel points past it.
  int highest = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = work.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) highest = std::max(highest, pixelAt(row, x));
  }
  // Sizes are powers of two, as the file format can state no others: highest index 9 gives 16
  // entries, highest index 0 gives 2.
  uint32_t tableSize = 2;
  while (tableSize < uint32_t(highest) + 1) tableSize *= 2;
  auto item = std::make_shared<TGIFItem>();
  item->Width = w;
  item->Height = h;
  item->Table.Count = tableSize;
  const std::vector<TColor>& pal = work.Palette();
  for (uint32_t i = 0; i < tableSize; ++i) {
    TColor c = i < pal.size() ? pal[i] : 0;
    item->Table.Entries[i][0] = GetRValue(c);
    item->Table.Entries[i][1] = GetGValue(c);
    item->Table.Entries[i][2] = GetBValue(c);
  }
  item->Bits = BitsFor(tableSize);

  // LZW compression with an open-addressed string table.
  const int minimum = std::max(2, bmpBits);
  item->Data.push_back(static_cast<uint8_t>(minimum));
  CodeWriter writer(item->Data);
  const int clear = 1 << minimum, end = clear + 1;
  constexpr int kHashSize = 17777;
  struct Slot {
    int32_t prefix;
    int32_t pixel;
    int32_t code;
  };
  // A code of -1 marks a free slot. The table has far more slots than the roughly 4,096 codes in
  // use at once, so a probe always reaches a free slot and ends.
  std::vector<Slot> table(kHashSize);
  auto reset = [&]() {
    for (Slot& s : table) s.code = -1;
  };
  reset();
  int size = minimum + 1, next = clear + 2;
  writer.Write(clear, size);
  // The code of the string matched so far, or -1 before the first pixel. Single pixels are their
  // own codes.
  int current = -1;
  int64_t hash = 0;
  int length = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = work.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      int p = pixelAt(row, x);
      if (current < 0) {
        current = p;
        hash = int64_t(p + 3) * 301;
        length = 1;
        continue;
      }
      // The hash depends only on the pixels of the string, so the same string is looked up from
      // the same slot each time. Prefix and pixel are compared exactly, so a collision costs extra
      // probes but cannot give a wrong match.
      int64_t h2 = (hash * (p + length + 4)) % kHashSize;
      int64_t slot = h2;
      bool found = false;
      while (table[size_t(slot)].code >= 0) {
        const Slot& s = table[size_t(slot)];
        if (s.prefix == current && s.pixel == p) {
          found = true;
          break;
        }
        slot = (slot + 1) % kHashSize;
      }
      if (found) {
        current = table[size_t(slot)].code;
        hash = h2;
        ++length;
        continue;
      }
      writer.Write(current, size);
      // Before the codes run out, a clear code goes out at the old width, and then both sides
      // start afresh. The width must not be reset before that write.
      if (next >= 4094 && size == 12) {
        writer.Write(clear, size);
        reset();
        size = minimum + 1;
        next = clear + 2;
      } else {
        table[size_t(slot)] = {current, p, next};
        // Tested before next moves on, because the decoder's table is one entry behind. With
        // minimum 2, the third code written adds entry 8 and sets 4 bits, the same point at which
        // GetBitmap switches.
        if (next == (1 << size) && size < 12) ++size;
        ++next;
      }
      current = p;
      hash = int64_t(p + 3) * 301;
      length = 1;
    }
  }
  if (current >= 0) writer.Write(current, size);
  // The decoder widens its codes one entry later than the table grows here.
  if (next == (1 << size) && size < 12) ++size;
  writer.Write(end, size);
  writer.Finish();
  item->Complete = true;
  // The first encoded frame of a picture without a global table supplies it; later ones carry
  // their own local tables.
  if (Data->GlobalTable.Count == 0) {
    Data->GlobalTable = item->Table;
    Data->GlobalBits = item->Bits;
    frame.HasLocalTable = false;
  } else {
    frame.HasLocalTable = true;
  }
  // A new item replaces the old one, so copies that share the old one do not change.
  frame.Item = std::move(item);
}

void TGIFImage::SaveToStream(TStream& stream) {
  // Encoding must come before the header is built, as it may create the global table that the
  // header announces.
  for (auto& frame : Frames)
    if ((!frame->Item || frame->Item->Data.empty()) && frame->Bitmap) EncodeFrame(*frame);
  std::vector<uint8_t> out;
  // This version has no extension blocks, so the extensions kept with the frames are not written.
  out.insert(out.end(), {'G', 'I', 'F', '8', '7', 'a'});
  int32_t width = 0, height = 0;
  // Frames cut short in the file have no size: they are left out.
  auto writable = [](const TGIFFrame& f) { return f.Item && f.Item->Complete && !f.Item->Data.empty(); };
  for (auto& frame : Frames) {
    if (!writable(*frame)) continue;
    // The screen size is worked out anew to enclose the frames written: Left 10 with width 50
    // needs 60.
    width = std::max(width, frame->Left + frame->Item->Width);
    height = std::max(height, frame->Top + frame->Item->Height);
  }
  uint8_t lsd[7] = {};
  PutLE16(lsd, static_cast<uint16_t>(std::min(width, 65535)));
  PutLE16(lsd + 2, static_cast<uint16_t>(std::min(height, 65535)));
  const TGIFColorTable& global = Data->GlobalTable;
  if (global.Count) {
    int bits = BitsFor(global.Count);
    // For 16 colours bits is 4, giving 0x80 + 48 + 3 = 0xB3: table present, colour resolution and
    // table size.
    lsd[4] = static_cast<uint8_t>(0x80 + (bits - 1) * 16 + (bits - 1));
  }
  out.insert(out.end(), lsd, lsd + 7);
  auto writeTable = [&](const TGIFColorTable& t) {
    uint32_t n = 1u << BitsFor(t.Count);
    for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), t.Entries[i], t.Entries[i] + 3);
  };
  if (global.Count) writeTable(global);
  for (auto& frame : Frames) {
    if (!writable(*frame)) continue;
    const TGIFItem& item = *frame->Item;
    uint8_t desc[10] = {','};
    PutLE16(desc + 1, static_cast<uint16_t>(frame->Left));
    PutLE16(desc + 3, static_cast<uint16_t>(frame->Top));
    PutLE16(desc + 5, static_cast<uint16_t>(item.Width));
    PutLE16(desc + 7, static_cast<uint16_t>(item.Height));
    bool local = frame->HasLocalTable && item.Table.Count;
    // A local table of 16 colours gives 0x83, and 0xC3 when the rows are interlaced. Stored data
    // keep their row order, so the interlace flag has to go with them.
    desc[9] =
        static_cast<uint8_t>((local ? 0x80 + (BitsFor(item.Table.Count) - 1) : 0) | (frame->Interlaced ? 0x40 : 0));
    out.insert(out.end(), desc, desc + 10);
    if (local) writeTable(item.Table);
    out.insert(out.end(), item.Data.begin(), item.Data.end());
  }
  out.push_back(';');
  // The whole file is built in memory first, so an exception while encoding leaves the stream
  // untouched.
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TGIFImage::Assign(const TGraphic& source) {
  // Without this test, clearing Frames would destroy the source.
  if (&source == this) return;
  if (auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
    // The screen and global table are copied, because EncodeFrame may change them for one picture.
    // Each frame is created with this picture as owner, since GetBitmap clips to the owner's
    // screen.
    Data = std::make_shared<TGIFData>(*gif->Data);
    Frames.clear();
    for (const auto& f : gif->Frames) {
      auto frame = std::make_unique<TGIFFrame>(this);
      frame->AssignFrame(*f);
      Frames.push_back(std::move(frame));
    }
    CurrentFrame = gif->CurrentFrame;
    return;
  }
  Data = std::make_shared<TGIFData>();
  Frames.clear();
  CurrentFrame = -1;
  auto frame = std::make_unique<TGIFFrame>(this);
  frame->AssignPicture(source);
  if (frame->Bitmap) {
    Data->ScreenWidth = static_cast<uint16_t>(std::min(frame->Bitmap->Width(), 65535));
    Data->ScreenHeight = static_cast<uint16_t>(std::min(frame->Bitmap->Height(), 65535));
  }
  // An empty source still adds a frame, with neither item nor bitmap, and GetEmpty reports true
  // for it.
  Frames.push_back(std::move(frame));
  CurrentFrame = 0;
}

void TGIFImage::AssignTo(TGraphic& dest) const {
  if (auto* gif = dynamic_cast<TGIFImage*>(&dest)) {
    gif->Assign(*this);
    return;
  }
  if (Frames.empty()) {
    // With nothing to show, a bitmap is set to size 0, while other kinds of destination are left
    // unchanged.
    if (auto* b = dynamic_cast<TBitmap*>(&dest)) b->SetSize(0, 0);
    return;
  }
  int index = CurrentFrame >= 0 && CurrentFrame < int(Frames.size()) ? CurrentFrame : 0;
  // Although this method is const, it may decode the frame and store its bitmap, and so can raise
  // EAbort.
  TBitmap* bitmap = Frames[size_t(index)]->GetBitmap();
  if (!bitmap) {
    if (auto* b = dynamic_cast<TBitmap*>(&dest)) b->SetSize(0, 0);
    return;
  }
  dest.Assign(*bitmap);
}
