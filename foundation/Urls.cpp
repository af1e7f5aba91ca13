/*
 * Splits addresses into parts, escapes them as 8-bit text and resolves relative ones against a
 * base. The functions share no state and return new strings. They judge schemes differently:
 * SplitUrl knows only the names in kSchemes, while ResolveUrl accepts anything with the syntax of
 * a scheme, so a drive letter with its colon counts as one there too.
 */
#include "foundation/Urls.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/rtl/Strings.h"

namespace {

// Must be lower case, because StartsWithScheme lowers only the address. The order is free, as the
// colon after the name keeps http from matching https.
constexpr const char* kSchemes[] = {"ftp", "http", "https", "mailto", "file"};

// Whether the address starts with the scheme name and a colon, letters in any case.
bool StartsWithScheme(WideStringView address, const char* scheme) {
  size_t n = 0;
  for (; scheme[n]; ++n) {
    if (n >= address.size()) return false;
    char16_t c = address[n];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(scheme[n])) return false;
  }
  return n < address.size() && address[n] == u':';
}

}  // namespace

TUrlParts SplitUrl(WideStringView address) {
  TUrlParts out;
  WideString rest(address);
  if (const size_t hash = rest.find(u'#'); hash != WideString::npos) {
    out.Fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  for (const char* scheme : kSchemes)
    if (StartsWithScheme(rest, scheme)) {
      out.Scheme = AsciiToWide(scheme);
      rest.erase(0, out.Scheme.size() + 1);
      break;
    }
  if (out.Scheme.empty()) {
    // The slashes stay in the path, just as they do after a written http scheme.
    if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
      out.Scheme = u"http";
    } else if (rest.size() >= 2 && rest[1] == u':') {
      out.Scheme = rest.substr(0, 1);
      rest.erase(0, 2);
    }
  }
  if (const size_t q = rest.find(u'?'); q != WideString::npos) {
    out.Query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (const size_t p = rest.find(u';'); p != WideString::npos) {
    out.Parameters = rest.substr(p + 1);
    rest.resize(p);
  }
  // Done after the cuts, so backslashes in the query, parameters and fragment stay.
  if (out.Scheme == u"file") {
    out.IsFile = true;
    std::replace(rest.begin(), rest.end(), u'\\', u'/');
  }
  out.Path = std::move(rest);
  return out;
}

// Percent signs pass unchanged, so an address already escaped is not escaped twice. A space
// followed by U+00E9 becomes %20%C3%A9.
std::string EncodeUrl(WideStringView address) {
  const std::string utf8 = WideToUtf8(WideString(address));
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    // A plain char may be signed, and bytes from 0x80 up would then fail the comparison.
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ' || b >= 0x80) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

namespace {

// The length of an address's scheme with its colon (0 when it has none).
size_t SchemeLength(WideStringView a) {
  size_t i = 0;
  while (i < a.size() && ((a[i] >= u'a' && a[i] <= u'z') || (a[i] >= u'A' && a[i] <= u'Z') ||
                          (i > 0 && ((a[i] >= u'0' && a[i] <= u'9') || a[i] == u'+' || a[i] == u'-' || a[i] == u'.'))))
    ++i;
  return i > 0 && i < a.size() && a[i] == u':' ? i + 1 : 0;
}

// "." and ".." segments of a path that starts with "/" resolved.
WideString RemoveDotSegments(WideStringView path) {
  std::vector<WideString> segments;
  size_t at = 1;
  // The equal case yields the empty segment after a final slash, which keeps that slash.
  while (at <= path.size()) {
    size_t slash = path.find(u'/', at);
    if (slash == WideStringView::npos) slash = path.size();
    const WideString s(path.substr(at, slash - at));
    const bool last = slash == path.size();
    if (s == u".") {
      if (last) segments.emplace_back();
    } else if (s == u"..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      segments.push_back(s);
    }
    at = slash + 1;
  }
  WideString out;
  for (const WideString& s : segments) out += u"/" + s;
  return out.empty() ? WideString(u"/") : out;
}

}  // namespace

WideString ResolveUrl(WideStringView base, WideStringView address) {
  if (base.empty()) return WideString(address);
  if (address.empty()) return WideString(base);
  if (SchemeLength(address) > 0) return WideString(address);
  const size_t scheme = SchemeLength(base);
  const WideStringView baseScheme = base.substr(0, scheme);
  if (address.substr(0, 2) == u"//") return WideString(baseScheme) + WideString(address);
  // The base's authority and path, without its query and fragment.
  WideStringView rest = base.substr(scheme);
  // npos is the largest value, so min picks the earlier mark, or the whole text when neither is
  // found.
  rest = rest.substr(0, std::min(rest.find(u'?'), rest.find(u'#')));
  WideStringView authority;
  if (rest.substr(0, 2) == u"//") {
    const size_t slash = rest.find(u'/', 2);
    authority = rest.substr(0, slash);
    rest = slash == WideStringView::npos ? WideStringView() : rest.substr(slash);
  }
  WideString path;
  const size_t tail = std::min(address.find(u'?'), address.find(u'#'));
  const WideStringView addressPath = address.substr(0, tail);
  const WideStringView suffix = tail == WideStringView::npos ? WideStringView() : address.substr(tail);
  if (addressPath.empty()) {
    path = WideString(rest.empty() ? WideStringView(u"/") : rest);
  } else if (addressPath[0] == u'/') {
    path = RemoveDotSegments(addressPath);
  } else {
    const size_t folder = rest.rfind(u'/');
    const WideString dir = folder == WideStringView::npos ? WideString(u"/") : WideString(rest.substr(0, folder + 1));
    path = RemoveDotSegments(dir + WideString(addressPath));
  }
  return WideString(baseScheme) + WideString(authority) + path + WideString(suffix);
}
