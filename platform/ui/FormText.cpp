/*
 * Compiles the text form syntax into the binary component stream in one pass, appending each
 * value's bytes as soon as it has been read. ReadObject, ReadProperty and ReadValue descend into
 * each other and share one read position and one nesting counter. The first thing they do not
 * understand returns false through all of them, with no attempt to recover. ConvertFormText lets
 * the converter write to a buffer of its own, so output from a failed run never reaches the
 * caller's string. The result carries no signature: kFormSignature must stand in front of it
 * before ReadComponentStream accepts it.
 */
#include "platform/ui/FormText.h"

#include <cstdlib>

namespace {

class TFormTextConverter {
 public:
  TFormTextConverter(std::string_view text, std::string& out) : s_(text), out_(out) {
    size_t end = s_.find("\xFF\xFF");
    if (end != std::string_view::npos) s_ = s_.substr(0, end);
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  bool Run() {
    SkipBlanks();
    if (!ReadObject()) return false;
    SkipBlanks();
    return true;  // text after the object is not part of it
  }

 private:
  std::string_view s_;
  std::string& out_;
  size_t pos_ = 0;
  int depth_ = 0;  // nesting of objects and lists
  // Deeper nesting than any form has is taken as damage rather than risking the stack.
  static constexpr int kMaxDepth = 64;
  struct TDepth {
    int& d;
    explicit TDepth(int& depth) : d(depth) { ++d; }
    ~TDepth() { --d; }
  };

  bool AtEnd() const { return pos_ >= s_.size(); }
  // Gives 0 at the end of the text, so a test for a particular character simply fails there.
  // SkipBlanks would take that 0 for a blank, which is why the loops test AtEnd as well.
  unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(s_[pos_]); }

  void SkipBlanks() {
    while (!AtEnd()) {
      unsigned char c = Peek();
      if (c <= 0x20) {
        ++pos_;
      } else if (c == ';') {
        while (!AtEnd() && Peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }
  // Blanks that do not end the line: a string value stops at the line end.
  void SkipBlanksInLine() {
    while (!AtEnd() && Peek() <= 0x20 && Peek() != '\n' && Peek() != '\r') ++pos_;
  }

  static bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool IsNameChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

  std::string_view ReadWhile(bool (*pred)(unsigned char)) {
    size_t start = pos_;
    while (!AtEnd() && pred(Peek())) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // Matches whole words only and minds the case: "end" is found in "end;" but not in "ending" or
  // "End".
  bool PeekWord(std::string_view word) const {
    if (s_.substr(pos_, word.size()) != word) return false;
    size_t after = pos_ + word.size();
    return after >= s_.size() || !IsNameChar(static_cast<unsigned char>(s_[after]));
  }

  // Writes a length byte and the text. An empty text is refused because a zero length byte is what
  // ends a property list or a set in the stream.
  bool WriteShort(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    out_ += static_cast<char>(text.size());
    out_ += text;
    return true;
  }

  // Picks the narrowest of three widths and writes the low byte first: 300 (0x012C) becomes
  // fvInt16, 2C, 01. ReadNumber has already made sure that the value fits in 32 bits.
  void WriteInt(int64_t v) {
    if (v >= -128 && v <= 127) {
      out_ += static_cast<char>(fvInt8);
      out_ += static_cast<char>(static_cast<int8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
      out_ += static_cast<char>(fvInt16);
      uint16_t u = static_cast<uint16_t>(v);
      out_ += static_cast<char>(u & 0xFF);
      out_ += static_cast<char>(u >> 8);
    } else {
      out_ += static_cast<char>(fvInt32);
      uint32_t u = static_cast<uint32_t>(v);
      for (int i = 0; i < 4; ++i) out_ += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
  }

  bool ReadObject() {
    TDepth guard(depth_);
    if (depth_ > kMaxDepth) return false;
    if (!PeekWord("object")) return false;
    pos_ += 6;
    if (Peek() != ' ') return false;  // exactly one blank after the word
    ++pos_;
    SkipBlanks();
    std::string_view name = ReadWhile(IsNameChar);
    if (name.empty() || Peek() != ':') return false;
    ++pos_;
    SkipBlanks();
    std::string_view className = ReadWhile(IsNameChar);
    if (className.empty()) return false;
    // The stream has the class before the name, the reverse of the text: "object A: TB end" gives
    // 2 "TB", 1 "A", 0, 0.
    if (!WriteShort(className) || !WriteShort(name)) return false;
    // Properties up to the first child or the end.
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return false;
      if (PeekWord("object") || PeekWord("end")) break;
      if (!ReadProperty()) return false;
    }
    // This zero stands where the length of the next property name would be and so ends the
    // properties; the one after the loop below ends the children in the same way.
    out_ += '\0';
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return false;
      if (PeekWord("end")) {
        pos_ += 3;
        break;
      }
      // After the first child only objects or "end" may follow; a property here fails the
      // conversion.
      if (!ReadObject()) return false;
    }
    out_ += '\0';
    return true;
  }

  // Dots allow names such as "Font.Size". Digits are not included, so "Item1 = 2" stops at the 1,
  // where "=" is expected, and fails.
  static bool IsPropNameChar(unsigned char c) { return IsLetter(c) || c == '_' || c == '.'; }

  bool ReadProperty() {
    std::string_view name = ReadWhile(IsPropNameChar);
    if (name.empty()) return false;
    SkipBlanks();
    if (Peek() != '=') return false;
    ++pos_;
    SkipBlanks();
    if (!WriteShort(name)) return false;
    return ReadValue();
  }

  bool ReadValue() {
    // A plain value takes a level too, on top of those of the objects and lists around it.
    TDepth guard(depth_);
    if (depth_ > kMaxDepth) return false;
    unsigned char c = Peek();
    if (c == '-' || IsDigit(c)) return ReadNumber();
    if (c == '\'' || c == '#') return ReadString();
    if (c == '(') {
      ++pos_;
      out_ += static_cast<char>(fvList);
      // Items are separated by blanks alone; a comma is no value and fails. Each round consumes
      // something or returns, so the loop ends.
      for (;;) {
        SkipBlanks();
        if (AtEnd()) return false;
        if (Peek() == ')') {
          ++pos_;
          break;
        }
        if (!ReadValue()) return false;
      }
      out_ += '\0';
      return true;
    }
    if (c == '[') {
      ++pos_;
      out_ += static_cast<char>(fvSet);
      SkipBlanks();
      if (Peek() == ']') {
        ++pos_;
      } else {
        for (;;) {
          SkipBlanks();
          std::string_view id = ReadWhile(IsNameChar);
          // An empty identifier fails here, which rejects "[a,]" and "[,a]".
          if (!WriteShort(id)) return false;
          SkipBlanks();
          if (Peek() == ',') {
            ++pos_;
            continue;
          }
          if (Peek() != ']') return false;
          ++pos_;
          break;
        }
      }
      out_ += '\0';
      return true;
    }
    if (IsLetter(c) || c == '_') {
      std::string_view id = ReadWhile(IsNameChar);
      // Case matters: "true" is written as an identifier, not as a boolean.
      if (id == "True") {
        out_ += static_cast<char>(fvTrue);
      } else if (id == "False") {
        out_ += static_cast<char>(fvFalse);
      } else {
        out_ += static_cast<char>(fvIdent);
        if (!WriteShort(id)) return false;
      }
      return true;
    }
    return false;  // floats, binary data, collections and anything else
  }

  bool ReadNumber() {
    size_t start = pos_;
    if (Peek() == '-') ++pos_;
    std::string_view digits = ReadWhile(IsDigit);
    // Ten digits are enough for any 32-bit value and keep strtoll from overflowing. The range test
    // below still has work to do: 3000000000 has ten digits and is refused.
    if (digits.empty() || digits.size() > 10) return false;
    // A number runs up to a blank or a closing bracket; "1.5", "1e3" or "$1F" do not parse.
    if (!AtEnd() && Peek() > 0x20 && Peek() != ')' && Peek() != ';') return false;
    int64_t v = std::strtoll(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    WriteInt(v);
    return true;
  }

  // Joins quoted parts and character codes into one value: 'It''s'#13#10'ok' yields It's, the
  // bytes 13 and 10, then ok.
  bool ReadString() {
    std::string value;
    for (;;) {
      unsigned char c = Peek();
      if (c == '\'') {
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') return false;  // unterminated
          if (Peek() == '\'') {
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
              value += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          value += s_[pos_++];
        }
      } else if (c == '#') {
        ++pos_;
        std::string_view digits = ReadWhile(IsDigit);
        if (digits.empty() || digits.size() > 9) return false;
        value += static_cast<char>(std::strtol(std::string(digits).c_str(), nullptr, 10) % 256);
      } else {
        return false;
      }
      SkipBlanksInLine();
      c = Peek();
      if (c == '\'' || c == '#') continue;  // adjacent parts join without "+"
      if (c == '+') {
        ++pos_;
        // Only after a "+" may the value go on in another line, so this skips line ends and
        // comments too.
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') return false;
        continue;
      }
      break;  // line end, ")" or "]", or the next property
    }
    // A length of 255 still fits the single byte of fvString; 256 takes fvLString and the four
    // bytes 00 01 00 00.
    if (value.size() < 256) {
      out_ += static_cast<char>(fvString);
      out_ += static_cast<char>(value.size());
    } else {
      out_ += static_cast<char>(fvLString);
      uint32_t n = static_cast<uint32_t>(value.size());
      for (int i = 0; i < 4; ++i) out_ += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    out_ += value;
    return true;
  }
};

}  // namespace

bool ConvertFormText(std::string_view text, std::string& out) {
  std::string buf;
  TFormTextConverter conv(text, buf);
  if (!conv.Run()) return false;
  out += buf;
  return true;
}
