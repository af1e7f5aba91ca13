// The .docx reader: the package (content types, parts and relationships), the reading of a
// package in order, the settings with the theme fonts and the document properties.
#include <algorithm>
#include <unordered_map>

#include "document/Document.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/Languages.h"
#include "foundation/Zip.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

// The free functions below reach the reader through this pointer. ReadOoxml sets it for one read
// and puts the earlier value back on return and on a throw.
TDocxReader* currentReader = nullptr;

const char kSchemasBase[] = "http://schemas.openxmlformats.org";
const char kOfficeDocumentPrefix[] = "application/vnd.openxmlformats-officedocument.";

// Gives the folder without its closing slash: "word/document.xml" gives "word", and a key with no
// slash gives an empty string.
WideString FolderOfKey(const WideString& key) {
  const size_t slash = key.rfind(u'/');
  return slash == WideString::npos ? WideString() : key.substr(0, slash);
}

// Parses an entry at most once for each setting of trim. There are two caches because the same
// part read with and without collapsed spaces gives different trees, and a caller must not be
// handed the other kind.
TXML& ParseRaw(TDocxReader& r, const WideString& key, bool trim) {
  auto& cache = r.Parsed[trim ? 1 : 0];
  if (auto it = cache.find(key); it != cache.end()) return *it->second;
  TXML* root = &XMLNone;
  if (r.Zip && !key.empty()) {
    // The flag is global to the XML parser, so it is put back on the normal path and in the catch.
    // Otherwise a failed parse would leave its setting to the next, unrelated one.
    const uint8_t saved = XMLCollapseSpaces;
    XMLCollapseSpaces = trim ? 1 : 0;
    try {
      root = &ParseEntry(*r.Zip, key, r.Roots);
    } catch (...) {
      XMLCollapseSpaces = saved;
      throw;
    }
    XMLCollapseSpaces = saved;
  }
  // XMLNone is cached as well, so a key that gave nothing is not tried again. A throw leaves
  // before this line and caches nothing.
  cache.emplace(key, root);
  return *root;
}

// Builds the map from content type to part name on the first lookup. Types must be set before
// that: the flag goes up at once, so an index built from an empty Types would stay empty for the
// whole read.
void IndexParts(TDocxReader& r) {
  if (r.PartsIndexed) return;
  r.PartsIndexed = true;
  std::string type;
  WideString name;
  for (int32_t i = 0; i < r.Types->Count; i++) {
    const TXML& e = *r.Types->Child(i);
    if (e.Name != "Override" || !e.GetAttr("ContentType", type) || !e.GetAttrW("PartName", name)) continue;
    // When two parts declare the same content type the first one stays, since try_emplace does not
    // overwrite.
    r.PartsByType.try_emplace(type, name);
  }
}

// The zex: properties and the property texts, numbers and dates they go to.
void ApplyProperty(TDocxReader& r, int32_t index, const TXML& e) {
  TDoc& doc = r.Doc;
  TDocProps& props = doc.DocProps;
  auto number = [&](int32_t def) { return DocxNumber(WideToUtf8(e.Text), def); };
  auto date = [&](TDateTime& out) { ParseISO8601(WideToUtf8(e.Text), out); };
  // The case numbers are positions in the list DocxPropertyNames() returns, which
  // ReadDocxProperties turns into this index. A name inserted in the middle of that list shifts
  // every case after it.
  switch (index) {
    case 0:
      r.Ctx.CaretOffset = number(0);
      break;
    case 1:
      r.Ctx.CaretPar = number(0);
      break;
    case 2:
      // If the text gives no number, the default of -1 is stored as 255 after the cast to uint8_t.
      doc.TableSelectionMode = static_cast<uint8_t>(number(-1));
      break;
    case 3:
      doc.WritingTarget = number(0);
      break;
    case 4:
      doc.WritingTargetRef = number(0);
      break;
    case 5:
      doc.WritingTargetKind = static_cast<uint8_t>(number(0));
      break;
    case 6:
      props.Auto.Chars = number(0);
      break;
    case 7:
      props.Auto.CharsWithSpaces = number(0);
      break;
    case 8:
      props.Company = e.Text;
      break;
    case 9:
      props.Category = e.Text;
      break;
    case 10:
      props.Keywords = e.Text;
      break;
    case 11:
      props.Auto.First = e.Text;
      break;
    case 12:
      date(props.Auto.Printed);
      break;
    case 13:
      props.Auto.Version = number(1);
      break;
    case 14:
      // The model keeps no version text.
      break;
    case 15:
      props.Author = e.Text;
      break;
    case 16:
      props.Comments = e.Text;
      break;
    case 17:
      props.Subject = e.Text;
      break;
    case 18:
      props.Title = e.Text;
      break;
    case 19:
      date(props.Auto.Created);
      // A zero date counts as no date, so the document keeps the creation time it already had.
      if (props.Auto.Created != 0) doc.CreatedAt = props.Auto.Created;
      break;
    case 20:
      date(props.Auto.Revised);
      break;
    case 21:
      props.Manager = e.Text;
      break;
    case 22:
      props.Auto.Pages = number(0);
      break;
    case 23:
      props.Auto.Words = number(0);
      break;
    default:
      break;
  }
}

// Switches the separator line of a kind of note off when the notes part has a separator note
// that holds no separator mark.
void CheckNoteSeparator(TDocxReader& r, const TXML& root, const char* noteName, uint8_t bit) {
  // Without a notes part, or without a separator note in it, the bit stays as it was. Only a
  // separator note that is present but lacks the mark clears it.
  if (root.IsNone()) return;
  const TXML& note = root.FindChildByAttr(noteName, "w:type", std::string_view("separator"));
  if (note.IsNone()) return;
  // The lookups can be chained without tests: a missing paragraph or run also ends in a none
  // element, and the line is then switched off too.
  const TXML& mark = note.FindChild("w:p").FindChild("w:r").FindChild("w:separator");
  // Footnotes use bit 1 and endnotes bit 2, so with NoteSeparators at 3 an empty footnote
  // separator leaves 2.
  if (mark.IsNone()) r.Doc.NoteSeparators &= static_cast<uint8_t>(~bit);
}

}  // namespace

// The roots start at XMLNone rather than null, so IsNone, Count and the child lookups work on a
// part that was not found.
TDocxReader::TDocxReader(TDocReadContext& ctx, TDoc& doc)
    : Ctx(ctx),
      Doc(doc),
      Types(&XMLNone),
      MainRoot(&XMLNone),
      CurrentRoot(&XMLNone),
      StylesRoot(&XMLNone),
      NumberingRoot(&XMLNone),
      FootnotesRoot(&XMLNone),
      EndnotesRoot(&XMLNone) {}

// The parsed trees live exactly as long as the reader. The caches, the relationship index and the
// Parent links all point into them, so no TXML reference may be kept after this.
TDocxReader::~TDocxReader() {
  for (int32_t i = 0; i < Roots.Count; i++) ReleaseXMLTree(Roots.Get<TXML>(i));
  Roots.Clear();
}

TDocxReader* CurrentDocxReader() { return currentReader; }

// Returns the reader that was current, which the caller must put back when done. That is what lets
// one read run inside another.
TDocxReader* SetCurrentDocxReader(TDocxReader* reader) {
  TDocxReader* outer = currentReader;
  currentReader = reader;
  return outer;
}

std::string OoxmlSchemaUri(std::string_view path) { return std::string(kSchemasBase) + std::string(path); }

std::string OoxmlContentType(std::string_view kind) {
  return "application/vnd.openxmlformats-officedocument.wordprocessingml." + std::string(kind) + "+xml";
}

std::string OoxmlRelationshipType(std::string_view kind) {
  return OoxmlSchemaUri("/officeDocument/2006/relationships/") + std::string(kind);
}

// Parses a part and hangs the root of its relationships on the Parent of the part's root.
// FindPartByRelId depends on this link, so a part whose ids are to be followed must come through
// here and not through ParseRaw.
TXML& ParseDocxPart(const WideString& key, bool trim) {
  TDocxReader* r = currentReader;
  if (!r) return XMLNone;
  TXML& root = ParseRaw(*r, key, trim);
  // A root that already has a Parent was linked by an earlier call. A part without relationships
  // runs through the steps below again, but the cache in ParseRaw answers them.
  if (root.IsNone() || root.Parent) return root;
  const size_t slash = key.rfind(u'/');
  // The slash is kept here, unlike in FolderOfKey, so that the pieces join directly:
  // "word/document.xml" gives "word/" and "document.xml", and the relationships are sought at
  // "word/_rels/document.xml.rels".
  const WideString folder = slash == WideString::npos ? WideString() : key.substr(0, slash + 1);
  const WideString file = slash == WideString::npos ? key : key.substr(slash + 1);
  TXML& rels = ParseRaw(*r, folder + u"_rels/" + file + u".rels", false);
  if (!rels.IsNone()) root.Parent = &rels;
  return root;
}

// Looks a part up by its exact content type. A null prefix means the office document prefix, so
// null with "theme" asks for "application/vnd.openxmlformats-officedocument.theme+xml". Only types
// declared in Override elements are found.
TXML& FindPartByContentType(const char* prefix, std::string_view kind, bool trim) {
  TDocxReader* r = currentReader;
  if (!r) return XMLNone;
  IndexParts(*r);
  const std::string type = std::string(prefix ? prefix : kOfficeDocumentPrefix) + std::string(kind) + "+xml";
  auto it = r->PartsByType.find(type);
  if (it == r->PartsByType.end()) return XMLNone;
  return ParseDocxPart(NormalizeZipPath(it->second), trim);
}

TXML& FindPartByRelId(const WideString& id, bool trim) {
  TDocxReader* r = currentReader;
  if (!r) return XMLNone;
  // Relationship ids are unique only within one part, so the same id can name different targets in
  // two parts. The current part is asked if it has relationships, otherwise the main part.
  const TXML* part = r->CurrentRoot->IsNone() || !r->CurrentRoot->Parent ? r->MainRoot : r->CurrentRoot;
  const TXML* rels = part->Parent;
  if (part->IsNone() || !rels) return XMLNone;
  // The ids of each relationships tree are indexed on first use; fresh is true only then. The
  // stored pointers stay good because the reader keeps the trees.
  auto [entry, fresh] = r->RelsById.try_emplace(rels);
  if (fresh) {
    WideString relId;
    for (int32_t i = 0; i < rels->Count; i++) {
      const TXML& rel = *rels->Child(i);
      if (rel.Name == "Relationship" && rel.GetAttrW("Id", relId)) entry->second.try_emplace(relId, &rel);
    }
  }
  auto it = entry->second.find(id);
  // An external target lies outside the package, so there is no part to parse for it.
  if (it == entry->second.end() || it->second->AttrIs("TargetMode", "External")) return XMLNone;
  WideString target;
  if (!it->second->GetAttrW("Target", target)) return XMLNone;
  // The target is resolved against the folder of the part that owns the id, not against the
  // "_rels" folder the relationship was read from.
  return ParseDocxPart(ResolveZipTarget(FolderOfKey(part->Path), target), trim);
}

// ---------------------------------------------------------------------------------------------
// Settings and properties

void ReadDocxNoteProps(const TXML& element, TNoteOptions& options) {
  std::string v;
  // Only the options that have an element here are changed. The caller fills in the starting
  // values, and the others keep them.
  for (int32_t i = 0; i < element.Count; i++) {
    const TXML& e = *element.Child(i);
    e.GetWAttr("val", v);
    switch (DocxElementKeyword(e)) {
      case dkNumFmt:
        switch (DocxValueKeyword(v)) {
          case dvUpperLetter:
            options.NumberFormat = 3;
            break;
          case dvUpperRoman:
            options.NumberFormat = 1;
            break;
          case dvLowerRoman:
            options.NumberFormat = 2;
            break;
          case dvLowerLetter:
            options.NumberFormat = 4;
            break;
          case dvChicago:
            options.NumberFormat = 9;
            break;
          default:
            // Any format without a case of its own falls back to 0, whereas an unknown position
            // further down leaves Location unchanged.
            options.NumberFormat = 0;
            break;
        }
        break;
      case dkNumRestart: {
        const int32_t k = DocxValueKeyword(v);
        options.Restart = k == dvEachPage ? 2 : k == dvEachSect ? 1 : 0;
        break;
      }
      case dkNumStart:
        options.StartAt = DocxNumber(v, 1);
        break;
      case dkPos:
        switch (DocxValueKeyword(v)) {
          case dvBeneathText:
            options.Location = 2;
            break;
          case dvDocEnd:
            options.Location = 3;
            break;
          case dvPageBottom:
            options.Location = 1;
            break;
          case dvSectEnd:
            options.Location = 0;
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
}

void ReadDocxSettings() {
  // The reader is used without a null test, so this may run only while one is installed.
  TDocxReader& r = *currentReader;
  TDoc& doc = r.Doc;
  TSection* section = r.Ctx.FirstSection;
  if (section) {
    // The first section's options serve as the starting values, and the note elements of the
    // settings then override what they name. The result stays in the reader and is not written
    // back here.
    r.FootnoteSettings = section->FootnoteOptions;
    r.EndnoteSettings = section->EndnoteOptions;
  }
  const TXML& settings = FindPartByContentType(nullptr, "wordprocessingml.settings", false);
  std::string v;
  for (int32_t i = 0; i < settings.Count; i++) {
    const TXML& e = *settings.Child(i);
    switch (DocxElementKeyword(e)) {
      case dkAutoHyphenation:
        // HyphenationOptions[0] packs two switches: the low byte for automatic hyphenation and the
        // next byte for hyphenating capitals. Each case masks out its own byte only, so the
        // elements may come in either order.
        doc.HyphenationOptions[0] = (doc.HyphenationOptions[0] & ~0xFFu) | static_cast<uint32_t>(DocxOnOff(e) & 0xFF);
        break;
      case dkDefaultTabStop:
        // The lower limit keeps the tab interval above zero: a file that gives 0 ends up with 15,
        // and one without a usable number with 720.
        doc.DefaultTabInterval = std::clamp(DocxWNumber(e, "val", 720), 15, 31680);
        break;
      case dkDoNotHyphenateCaps:
        // The sense is turned round: the element forbids hyphenating capitals while the stored
        // byte allows it. Switched on it stores 0, switched off it stores 1, which is 0x100 in the
        // whole value.
        doc.HyphenationOptions[0] =
            (doc.HyphenationOptions[0] & ~0xFF00u) | (static_cast<uint32_t>(DocxOnOff(e) ? 0 : 1) << 8);
        break;
      case dkEvenAndOddHeaders:
        if (section) section->Page.FacingPages = static_cast<uint8_t>(DocxOnOff(e));
        break;
      case dkFootnotePr:
        ReadDocxNoteProps(e, r.FootnoteSettings);
        break;
      case dkEndnotePr:
        ReadDocxNoteProps(e, r.EndnoteSettings);
        break;
      case dkHyphenationZone:
        doc.HyphenationOptions[1] = static_cast<uint32_t>(DocxWNumber(e, "val", 360));
        break;
      case dkMirrorMargins:
        if (section) section->Page.MirrorMargins = static_cast<uint8_t>(DocxOnOff(e));
        break;
      case dkZoom: {
        e.GetWAttr("val", v);
        switch (DocxValueKeyword(v)) {
          case dvBestFit:
            doc.FitMode = 1;
            break;
          case dvTextFit:
            doc.FitMode = 2;
            break;
          case dvFullPage:
            doc.FitMode = 3;
            break;
          default:
            doc.FitMode = 0;
            break;
        }
        doc.Zoom = DocxWNumber(e, "percent", 100);
        break;
      }
      default:
        break;
    }
  }
  const TXML& theme = FindPartByContentType(nullptr, "theme", false);
  // A package without a theme passes through the whole chain as none elements, so no test is
  // needed before the two font lookups.
  const TXML& fonts = theme.FindChild("a:themeElements").FindChild("a:fontScheme");
  fonts.FindChild("a:minorFont").FindChild("a:latin").GetAttrW("typeface", r.MinorFont);
  fonts.FindChild("a:majorFont").FindChild("a:latin").GetAttrW("typeface", r.MajorFont);
}

void ReadDocxProperties() {
  TDocxReader& r = *currentReader;
  // Built once and shared by later reads. The number stored with each name is the case number
  // ApplyProperty switches on.
  static const std::unordered_map<std::string, int32_t> index = [] {
    std::unordered_map<std::string, int32_t> m;
    const auto& names = DocxPropertyNames();
    for (size_t i = 0; i < names.size(); i++) m.try_emplace(names[i], static_cast<int32_t>(i));
    return m;
  }();
  for (const TXML* root : {&FindPartByContentType("application/vnd.openxmlformats-package.", "core-properties", false),
                           &FindPartByContentType(nullptr, "extended-properties", false)}) {
    // Walks backwards so that the first of two equal elements is applied last and wins. For the
    // same reason the extended properties, read second, win over the core ones when both carry a
    // name.
    for (int32_t i = root->Count - 1; i >= 0; i--) {
      const TXML& e = *root->Child(i);
      auto it = index.find(e.Name);
      if (it != index.end()) ApplyProperty(r, it->second, e);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The package

namespace {

bool ReadPackage(TDocxReader& r) {
  TDoc& doc = r.Doc;
  // The content types name the parts.
  r.Types = &ParseRaw(r, u"[Content_Types].xml", false);
  // Without content types there is nothing to find parts by. This return and the one for an empty
  // main part come before the document is changed.
  if (r.Types->Count == 0) return false;
  // The main part, declared or at its usual place.
  r.MainRoot = &FindPartByContentType(nullptr, "wordprocessingml.document.main", true);
  // A template declares its main part under another type. The fixed path after it also serves
  // packages whose main part has no Override.
  if (r.MainRoot->IsNone()) r.MainRoot = &FindPartByContentType(nullptr, "wordprocessingml.template.main", true);
  if (r.MainRoot->IsNone()) r.MainRoot = &ParseDocxPart(u"word/document.xml", true);
  if (r.MainRoot->Count == 0) return false;
  r.MainFolder = FolderOfKey(r.MainRoot->Path);
  // From here on relationship ids are looked up in the main part until another root is made
  // current.
  r.CurrentRoot = r.MainRoot;
  // The notes parts, and their separator lines.
  r.FootnotesRoot = &FindPartByContentType(nullptr, "wordprocessingml.footnotes", true);
  r.EndnotesRoot = &FindPartByContentType(nullptr, "wordprocessingml.endnotes", true);
  CheckNoteSeparator(r, *r.FootnotesRoot, "w:footnote", 1);
  CheckNoteSeparator(r, *r.EndnotesRoot, "w:endnote", 2);
  r.NumberingStyles = std::make_unique<TStyleList>();
  r.DropCap = TDocxDropCap();
  // The settings come first, so the theme fonts and the note options are already in the reader
  // when the styles and the body are read.
  ReadDocxSettings();
  ReadDocxProperties();
  ReadDocxNumbering();
  ReadDocxStyles();
  // A document needs a paragraph style.
  if (doc.Styles->Count == 0) {
    doc.Styles->EnsureDefaultStyle();
    // ParStyles runs parallel to the style list, one entry for each style, so it must grow with
    // the default style just added. That style inherits nothing, so its resolved formats are the
    // plain defaults.
    r.ParStyles.resize(static_cast<size_t>(doc.Styles->Count));
    for (TDocxStyleInfo& info : r.ParStyles) {
      info.ResolvedPar = DefaultParFormat;
      info.ResolvedChar = DefaultCharFormat;
    }
  }
  // Ids in the body belong to the main part, so it is made current again whatever the steps before
  // have left here.
  r.CurrentRoot = r.MainRoot;
  ReadDocxBlock(r.MainRoot->FindChild("w:body"));
  ChainListReferences(r.Ctx, r.ListRefs);
  // Stops that only cleared inherited ones have done their work.
  for (int32_t i = doc.Styles->Count - 1; i >= 0; i--) DropClearedTabs(doc.Styles->StyleAt(i)->ParFormat);
  // The numbering styles served the links only; the style list drops its id index itself on its
  // next change.
  r.NumberingStyles.reset();
  return true;
}

}  // namespace

// Returns false when there is no document, no package or no usable main part. Exceptions from the
// read are passed on after the global state has been put back.
bool ReadOoxml(TDocReadContext& ctx) {
  if (!ctx.Doc) return false;
  InitDocxNames();
  // A memory load brings the package as its block; a file load finds it opened by the format test.
  if (!ctx.Zip && ctx.Options && ctx.Options->Kind == 1 && ctx.Options->Address && ctx.Options->Length > 0)
    ctx.Zip = std::make_unique<TUnpackedZip>(ctx.Options->Address, static_cast<size_t>(ctx.Options->Length), WideString());
  if (!ctx.Zip) return false;
  // The trees are released before the attribute store goes.
  TXMLWork work;
  TDocxReader reader(ctx, *ctx.Doc);
  // The reader only borrows the package; the context keeps owning it.
  reader.Zip = ctx.Zip.get();
  // The flags are global like the current reader. Each read starts them at zero and gives the
  // outer read its own value back.
  const uint32_t outerFlags = DocxReadFlags;
  DocxReadFlags = 0;
  TDocxReader* const outer = SetCurrentDocxReader(&reader);
  bool ok = false;
  try {
    ok = ReadPackage(reader);
  } catch (...) {
    // This must happen before the exception leaves the function, because the reader is a local and
    // the global pointer would otherwise outlive it.
    currentReader = outer;
    DocxReadFlags = outerFlags;
    throw;
  }
  // The parsed parts go with the reader.
  currentReader = outer;
  DocxReadFlags = outerFlags;
  return ok;
}
