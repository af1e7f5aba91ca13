// The .docx writer's package: the order of the work, the part list, content types, relationships,
// the settings part, the document properties and the notes parts.
#include "formats/DocxWriter.h"

#include <algorithm>
#include <cstdio>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "files/SaveStandIns.h"
#include "files/rtf/RtfWriter.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/MessageIds.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// Builds a .docx package as a tree of XML parts under one container node, saves the parts to a
// temporary folder and zips that folder into a file or a memory buffer. Write sets the order; the
// other methods add parts and register their content types and relationships as they go. Parts are
// recognised by their path inside the package, so parts and relationships must be added before
// Write puts the folder name in front of those paths. The document root has to exist before
// settings and notes, which attach their relationships to it. TWriteScope restores the shared zip
// settings and cleans up on success and on exceptions alike.
uint8_t DocxWriteFlags = 0;

namespace {

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

struct TDefaultType {
  const char* Extension;
  const char* ContentType;
};
// The row number is also the bit number in DefaultTypes, and callers pass it as a plain number (3
// for rels, 6 for xml), so the order of the rows must not change.
const TDefaultType kDefaultTypes[7] = {
    {"emf", "image/x-emf"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"svg", "image/svg+xml"},
    {"wmf", "image/x-wmf"},
    {"xml", "application/xml"},
};

// The namespaces that are no paths below the schema root.
const char* const kNsO = "urn:schemas-microsoft-com:office:office";
const char* const kNsV = "urn:schemas-microsoft-com:vml";
const char* const kNsW10 = "urn:schemas-microsoft-com:office:word";
const char* const kNsWp14 = "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing";
const char* const kNsWne = "http://schemas.microsoft.com/office/word/2006/wordml";
const char* const kNsW15 = "http://schemas.microsoft.com/office/word/2012/wordml";

// Value is either a complete URI or a path that begins with a slash and is meant to go below the
// schema root; both kinds are passed to AddAttrURI.
struct TNs {
  const char* Name;
  const char* Value;
};
const TNs kNsMc = {"xmlns:mc", "/markup-compatibility/2006"};
const TNs kNsOAttr = {"xmlns:o", kNsO};
const TNs kNsR = {"xmlns:r", "/officeDocument/2006/relationships"};
const TNs kNsM = {"xmlns:m", "/officeDocument/2006/math"};
const TNs kNsVAttr = {"xmlns:v", kNsV};
const TNs kNsWp14Attr = {"xmlns:wp14", kNsWp14};
const TNs kNsWp = {"xmlns:wp", "/drawingml/2006/wordprocessingDrawing"};
const TNs kNsW10Attr = {"xmlns:w10", kNsW10};
const TNs kNsW = {"xmlns:w", "/wordprocessingml/2006/main"};
const TNs kNsWneAttr = {"xmlns:wne", kNsWne};
const TNs kNsW15Attr = {"xmlns:w15", kNsW15};

// Lists the content's writer switches and puts them back, and removes every temporary file and
// folder, whatever way the write ends.
struct TWriteScope {
  TDocxWriter& W;
  // These initialisers copy the global switches when the scope is created, so it has to be created
  // before Write changes them.
  bool StoreImages = ZipStoreImages, ShowProgress = ZipShowProgress;
  explicit TWriteScope(TDocxWriter& w) : W(w) {}
  ~TWriteScope() {
    // After a normal run Write has already released the tree and cleared the pointer; it is still
    // set here only when an exception cut the work short.
    if (W.Container) ReleaseXMLTree(W.Container);
    W.Container = nullptr;
    PendingZipEntry.Clear();
    ZipSourceMap.Clear();
    ZipStoreImages = StoreImages;
    ZipShowProgress = ShowProgress;
    DocxWriteFlags = 0;
    // The folder name is still empty if creating the folder failed, and then there is nothing to
    // delete.
    if (!W.TempFolder.empty()) DeleteFolderTree(W.TempFolder, false);
    for (const WideString& f : W.TempFiles) std::remove(WideToUtf8(f).c_str());
  }
};

// Splits the generator name at its last space, after trailing semicolons and spaces are gone:
// "Some Editor 4.2;" gives the name "Some Editor" and the version "4.2". Without a space the whole
// text is the name and the version is empty.
std::string ProductPart(bool version) {
  std::string s = RtfGeneratorName;
  while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
  const size_t space = s.rfind(' ');
  if (space == std::string::npos) return version ? std::string() : s;
  return version ? s.substr(space + 1) : s.substr(0, space);
}

}  // namespace

std::string DocxApplicationName() { return ProductPart(false); }
std::string DocxApplicationVersion() { return ProductPart(true); }

// Ctx and Doc are bound directly to the caller's objects, so ctx.Doc must not be null.
TDocxWriter::TDocxWriter(TDocWriteContext& ctx) : Ctx(ctx), Doc(*ctx.Doc) {}
TDocxWriter::~TDocxWriter() = default;

bool TDocxWriter::SavingSelection() const { return SelectionSaveMode(); }

// The path is relative to the package and has no leading slash, unlike the names given to
// AddOverride. AddRelationship compares these paths to find a part's relationship list, and Write
// saves every child of Container, so a part needs no further registration to be written.
TXML& TDocxWriter::AddPart(std::string_view path, std::string_view rootName) {
  TXML& root = Container->AddChild(rootName);
  root.Path = Utf8ToWide(std::string(path));
  return root;
}

// Records an extension once per package, with one bit per table row: after rows 3 and 6 the mask
// is 8 + 64 = 72, and a second request for either returns at once. The index must be from 0 to 6.
void TDocxWriter::AddDefaultContentType(int32_t index) {
  if (DefaultTypes & (1u << index)) return;
  DefaultTypes = static_cast<uint8_t>(DefaultTypes | (1u << index));
  TXML& d = Types->AddChild("Default");
  d.AddAttr("Extension", kDefaultTypes[index].Extension);
  d.AddAttr("ContentType", kDefaultTypes[index].ContentType);
}

// There is no check for duplicates, so callers must add each part name once; EnsureNotesPart, for
// instance, returns early when its part exists.
void TDocxWriter::AddOverride(std::string_view partName, std::string_view contentType) {
  TXML& o = Types->AddChild("Override");
  o.AddAttr("PartName", partName);
  o.AddAttr("ContentType", contentType);
}

// Returns the id by which the owner's XML refers to the target, or an empty string without an
// owner. The owner's relationship part is found by path, or created on first use: for
// word/document.xml it is word/_rels/document.xml.rels.
std::string TDocxWriter::AddRelationship(TXML* owner, std::string_view type, std::string_view target, bool external) {
  if (!owner) return {};
  // The owner's relationship part: the folder of the owner, "_rels/", its file name, ".rels".
  const std::string ownerPath = WideToUtf8(owner->Path);
  const size_t slash = ownerPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : ownerPath.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? ownerPath : ownerPath.substr(slash + 1);
  const WideString relsPath = Utf8ToWide(folder + "_rels/" + file + ".rels");
  TXML* rels = nullptr;
  for (int32_t i = 0; i < Container->Count; i++)
    if (Container->Child(i)->Path == relsPath) rels = Container->Child(i);
  if (!rels) {
    rels = &AddPart(WideToUtf8(relsPath), "Relationships");
    rels->AddAttrURI("xmlns", "/package/2006/relationships");
  }
  // A target inside the package is linked once per owner: asking again returns the existing id.
  // Only the target is compared, not the type. External targets skip this search and get a new
  // entry per call.
  if (!external) {
    const WideString wanted = Utf8ToWide(std::string(target));
    for (int32_t i = rels->Count - 1; i >= 0; i--) {
      const TXML& r = *rels->Child(i);
      WideString t, id;
      if (r.GetAttrW("Target", t) && t == wanted && r.GetAttrW("Id", id)) return WideToUtf8(id);
    }
  }
  // One counter serves all owners, so the ids made here don't repeat even between different
  // relationship parts.
  const std::string id = "rId" + std::to_string(RelationshipNumber++);
  TXML& r = rels->AddChild("Relationship");
  r.AddAttr("Id", id);
  r.AddAttr("Type", type);
  r.AddAttr("Target", target);
  // Without this mode a reader would take the target for a part inside the package.
  if (external) r.AddAttr("TargetMode", "External");
  return id;
}

// Kind 0 is used for the document and the notes parts, kind 1 for the settings. Values without a
// case of their own get just the two namespaces r and w.
void TDocxWriter::AddNamespaces(TXML& root, int32_t kind) {
  auto add = [&](std::initializer_list<TNs> list) {
    for (const TNs& ns : list) root.AddAttrURI(ns.Name, ns.Value);
  };
  switch (kind) {
    case 0:
      add({kNsMc, kNsOAttr, kNsR, kNsM, kNsVAttr, kNsWp14Attr, kNsWp, kNsW10Attr, kNsW, kNsWneAttr, kNsW15Attr});
      // Lets readers that don't know the w15 namespace skip its content. The attribute needs both
      // the mc and the w15 prefix declared, which the list above does.
      root.AddAttr("mc:Ignorable", "w15");
      break;
    case 1:
      add({kNsOAttr, kNsR, kNsM, kNsVAttr, kNsW10Attr, kNsW, {"xmlns:sl", "/schemaLibrary/2006/main"}});
      break;
    case 2:
      add({{"xmlns:ve", "/markup-compatibility/2006"}, kNsOAttr, kNsR, kNsM, kNsVAttr, kNsWp, kNsW10Attr, kNsW,
           kNsWneAttr});
      break;
    default:
      add({kNsR, kNsW});
      break;
  }
}

void TDocxWriter::AddMarker(TXML& parent, std::string_view name, WideStringView value) {
  TXML& m = parent.AddChildText(name, value);
  m.Tag = kXMLMarkerTag;
}

// ---------------------------------------------------------------------------------------------
// Settings

void TDocxWriter::WriteSettings() {
  // DocumentRoot must be set by now; with a null owner AddRelationship does nothing and the
  // settings part would remain unlinked.
  AddOverride("/word/settings.xml", OoxmlContentType("settings"));
  AddRelationship(DocumentRoot, OoxmlRelationshipType("settings"), "settings.xml", false);
  TXML& root = AddPart("word/settings.xml", "w:settings");
  AddNamespaces(root, 1);

  // While a preview shows another zoom, the document's own is the one saved when it began.
  const bool preview = Doc.PreviewMode != 0;
  // The mask drops the top bit, so 0x82 counts as mode 2, "textFit". Modes 3 and 4 share one name,
  // and modes from 5 upwards are written as "none".
  const uint8_t mode = static_cast<uint8_t>((preview ? Doc.PreviewSavedFitMode : Doc.FitMode) & 0x7F);
  static const char* const kZoomNames[5] = {"none", "bestFit", "textFit", "fullPage", "fullPage"};
  TXML& zoom = root.AddWChild("zoom");
  zoom.AddWVal(mode < 5 ? kZoomNames[mode] : "none");
  zoom.AddWAttrInt("percent", preview ? Doc.PreviewSavedZoom : Doc.Zoom);

  SetIntVal(root.AddWChild("defaultTabStop"), Doc.DefaultTabInterval);
  // The first option word packs two flags: the low byte turns hyphenation on, the next byte allows
  // it in capitals. The second element is a negative, so it is written when its byte is zero:
  // 0x0001 writes both elements, 0x0101 only the first.
  if (Doc.HyphenationOptions[0] & 0xFF) root.AddWChild("autoHyphenation");
  if (!((Doc.HyphenationOptions[0] >> 8) & 0xFF)) root.AddWChild("doNotHyphenateCaps");
  SetIntVal(root.AddWChild("hyphenationZone"), static_cast<int32_t>(Doc.HyphenationOptions[1]));

  // Ids 0 and 1 are the separator and the continuation separator that EnsureNotesPart creates; the
  // two places must use the same numbers.
  if (Ctx.HasFootnotes) {
    TXML& pr = root.AddWChild("footnotePr");
    pr.AddWChild("footnote").AddWAttr("id", "0");
    pr.AddWChild("footnote").AddWAttr("id", "1");
  }
  if (Ctx.HasEndnotes) {
    TXML& pr = root.AddWChild("endnotePr");
    pr.AddWChild("endnote").AddWAttr("id", "0");
    pr.AddWChild("endnote").AddWAttr("id", "1");
  }
  if (Doc.Sections && Doc.Sections->Count > 0) {
    // The format holds these two switches once for the whole document, so the first section
    // decides for all.
    const TPageParams& page = Doc.Sections->Get<TSection>(0)->Page;
    if (page.FacingPages) root.AddWChild("evenAndOddHeaders");
    if (page.MirrorMargins) root.AddWChild("mirrorMargins");
  }
}

// ---------------------------------------------------------------------------------------------
// Document properties

void TDocxWriter::WriteDocProps() {
  const TDocProps& p = Doc.DocProps;
  const TAutoDocProps& a = p.Auto;
  const bool copy = (Ctx.Options.Flags & sfCopy) != 0;

  AddOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  TXML& core = AddPart("docProps/core.xml", "cp:coreProperties");
  core.AddAttrURI("xmlns:cp", "/package/2006/metadata/core-properties");
  core.AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  core.AddAttr("xmlns:dcterms", "http://purl.org/dc/terms/");
  core.AddAttr("xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
  core.AddAttr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  if (!p.Author.empty()) {
    core.AddChildText("dc:creator", p.Author);
    // Without a recorded last editor the author is used; without an author neither name is
    // written.
    const WideString& last = Doc.FieldValues.LastSavedBy;
    core.AddChildText("cp:lastModifiedBy", last.empty() ? p.Author : last);
  }
  // The times a file gave are kept; a document made here has its own creation time.
  const TDateTime created = a.Created != 0 ? a.Created : Doc.CreatedAt;
  // A time of 0 means unknown. The modified time is left out when it is unknown or equal to the
  // creation time.
  const TDateTime modified = Doc.FieldValues.SavedAt != 0 ? Doc.FieldValues.SavedAt : a.Revised;
  // The dcterms elements must state their date type in an attribute, while cp:lastPrinted goes
  // without it; typed makes that difference.
  auto time = [&](const char* name, TDateTime t, bool typed) {
    TXML& e = core.AddChildText(name, Utf8ToWide(DateTimeToISO8601(t)));
    if (typed) e.AddAttr("xsi:type", "dcterms:W3CDTF");
  };
  if (created != 0) time("dcterms:created", created, true);
  if (modified != 0 && modified != created) time("dcterms:modified", modified, true);
  const TDateTime printed = Doc.FieldValues.PrintedAt != 0 ? Doc.FieldValues.PrintedAt : a.Printed;
  if (printed != 0) time("cp:lastPrinted", printed, false);
  const std::pair<const char*, const WideString*> texts[4] = {
      {"dc:title", &p.Title}, {"dc:subject", &p.Subject}, {"cp:category", &p.Category}, {"cp:keywords", &p.Keywords}};
  for (const auto& [name, value] : texts)
    if (!value->empty()) core.AddChildText(name, *value);
  if (!copy) core.AddChildInt("cp:revision", a.Version);
  if (!p.Comments.empty()) core.AddChildText("dc:description", p.Comments);

  AddOverride("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  TXML& app = AddPart("docProps/app.xml", "Properties");
  app.AddAttrURI("xmlns", "/officeDocument/2006/extended-properties");
  app.AddAttrURI("xmlns:vt", "/officeDocument/2006/docPropsVTypes");
  const std::pair<const char*, int32_t> counts[4] = {
      {"Characters", a.Chars}, {"CharactersWithSpaces", a.CharsWithSpaces}, {"Words", a.Words}, {"Pages", a.Pages}};
  // A count of zero is left out, so it isn't presented as a measured value.
  for (const auto& [name, n] : counts)
    if (n > 0) app.AddChildInt(name, n);
  if (!p.Manager.empty()) app.AddChildText("Manager", p.Manager);
  if (!p.Company.empty()) app.AddChildText("Company", p.Company);
  app.AddChildInt("Paragraphs", Doc.StoryCounts[0]);
  app.AddChildText("Application", Utf8ToWide(DocxApplicationName()));
  AddMarker(app, "zex:appVersion", Utf8ToWide(DocxApplicationVersion()));

  // The caret: while headers and footers are edited, the body caret saved when that began.
  const bool safeCopy = Doc.MakingSafeCopy != 0;
  if ((LoadSaveOptions.Flags & lsfSaveCaretPosition) && !safeCopy) {
    const TLinePos& caret = Doc.ActiveHeaderFooter ? Doc.BodyCaret : Doc.Caret;
    // Zero values are not written, so a missing marker stands for the first paragraph or the start
    // of the paragraph.
    if (caret.Pos.Par > 0) AddMarker(app, "zex:caretPosPar", IntToStrW(caret.Pos.Par));
    if (caret.Pos.Offset > 0) AddMarker(app, "zex:caretPosChar", IntToStrW(caret.Pos.Offset));
  }
  // A reference of 0x7FFFFFFF counts as having no target, even when a target number is set.
  const bool hasTarget = Doc.WritingTarget != 0 && Doc.WritingTargetRef != 0x7FFFFFFF;
  // Safe copies, backups and special documents keep the writing target although sfCopy may be set;
  // only other copies lose it.
  const bool plainCopy = copy && !safeCopy && !Doc.MakingBackup && !Doc.SpecialDoc;
  if (hasTarget && !plainCopy) {
    AddMarker(app, "zex:wrtTargType", IntToStrW(Doc.WritingTargetKind));
    AddMarker(app, "zex:wrtTarg", IntToStrW(Doc.WritingTarget));
    AddMarker(app, "zex:wrtTargRelTo", IntToStrW(Doc.WritingTargetRef));
  }
  if (ClipboardCopyMode() || SavingSelection()) {
    const uint8_t kind = ClipboardTableSelectionKind();
    AddMarker(app, "zex:tblSelType", IntToStrW(kind));
  }
}

// ---------------------------------------------------------------------------------------------
// Notes parts

void TDocxWriter::EnsureNotesPart(int32_t kind) {
  // Kind 2 selects endnotes and any other value footnotes; k then indexes NotesRoots and
  // NextNoteId and is the bit number in NoteSeparators.
  const int32_t k = kind == 2 ? 1 : 0;
  if (NotesRoots[k]) return;
  const char* name = k ? "endnotes" : "footnotes";
  const char* note = k ? "w:endnote" : "w:footnote";
  TXML& root = AddPart(std::string("word/") + name + ".xml", k ? "w:endnotes" : "w:footnotes");
  root.Preserve = 1;
  AddNamespaces(root, 0);
  AddOverride(std::string("/word/") + name + ".xml", OoxmlContentType(name));
  AddRelationship(DocumentRoot, OoxmlRelationshipType(name), std::string(name) + ".xml", false);
  // Bit 0 stands for footnotes and bit 1 for endnotes. With the bit clear, the separator notes are
  // still written but their paragraph stays empty, so no line is drawn: a value of 2 gives a line
  // for endnotes only.
  const bool line = (Doc.NoteSeparators >> k) & 1;
  for (int32_t id = 0; id < 2; id++) {
    TXML& n = root.AddChild(note);
    n.AddWAttr("type", id == 0 ? "separator" : "continuationSeparator");
    n.AddWAttrInt("id", id);
    TXML& p = n.AddWChild("p");
    TXML& spacing = p.AddWChild("pPr").AddWChild("spacing");
    spacing.AddWAttr("after", "0");
    // With the rule "auto" the unit is 1/240 of a line, so 240 is single spacing.
    spacing.AddWAttr("line", "240");
    spacing.AddWAttr("lineRule", "auto");
    if (line) p.AddWChild("r").AddWChild(id == 0 ? "separator" : "continuationSeparator");
  }
  NotesRoots[k] = &root;
  // Ids 0 and 1 are taken by the two separators above, so real notes start at 2.
  NextNoteId[k] = 2;
}

// ---------------------------------------------------------------------------------------------
// The write

int32_t TDocxWriter::Write() {
  // Declared before the scope, and so destroyed after it: the scope's destructor may still have
  // the XML tree to release, and xmlWork has to be alive then.
  TXMLWork xmlWork;
  TWriteScope scope(*this);
  DocxWriteFlags = 0;
  ZipSourceMap.Clear();
  PendingZipEntry.Clear();
  // The old file stays until the save routine puts the finished package in its place.
  TempFolder = CreateTempSubfolder();
  Container = &AllocXMLNode();

  Types = &AddPart("[Content_Types].xml", "Types");
  Types->AddAttrURI("xmlns", "/package/2006/content-types");
  // Rows 3 and 6 are rels and xml, the two extensions this method itself puts into every package.
  AddDefaultContentType(3);
  AddDefaultContentType(6);

  // The package's own relationships are written by hand with fixed ids, since they belong to no
  // part that could be passed to AddRelationship as owner.
  TXML& rels = AddPart("_rels/.rels", "Relationships");
  rels.AddAttrURI("xmlns", "/package/2006/relationships");
  const char* const fixed[3][3] = {
      {"rId1", "officeDocument", "word/document.xml"},
      {"rId2", nullptr, "docProps/core.xml"},
      {"rId3", "extended-properties", "docProps/app.xml"},
  };
  for (const auto& f : fixed) {
    TXML& r = rels.AddChild("Relationship");
    r.AddAttr("Id", f[0]);
    // A null type marks the core properties, whose relationship type lies in the package branch of
    // the schemas instead of the office document one, so its URI is given in full.
    r.AddAttr("Type", f[1] ? OoxmlRelationshipType(f[1])
                           : OoxmlSchemaUri("/package/2006/relationships/metadata/core-properties"));
    r.AddAttr("Target", f[2]);
  }

  AddOverride("/word/document.xml", OoxmlContentType("document.main"));
  DocumentRoot = &AddPart(kDocxDocumentPart, "w:document");
  DocumentRoot->Preserve = 1;

  WriteSettings();
  WriteDocProps();

  // Fields are numbered by their place in the document's field list (bookmark ids).
  if (Doc.FieldList)
    for (int32_t i = 0; i < Doc.FieldList->Count; i++) FieldIds[Doc.FieldList->Get<TField>(i)] = i;

  AssignStyleIds();
  WriteNumbering();
  WriteStyles();

  AddNamespaces(*DocumentRoot, 0);
  TXML& body = DocumentRoot->AddWChild("body");
  // Set only while the body is written, and cleared straight afterwards so that nothing later is
  // attached to the document by accident.
  OwnerPart = DocumentRoot;
  const TTextRange& range = Ctx.Options.Range;
  WriteStory(range, *DocumentRoot, body);
  OwnerPart = nullptr;
  if (SavingSelection()) {
    const int32_t last = range.End.Pos.Par;
    // A saved selection that reaches the last position of its end paragraph gets an extra empty
    // paragraph. With Length 10, an end offset of 9 adds it and 8 does not.
    if (last >= 0 && last < Doc.ParCount() && range.End.Pos.Offset >= Doc.Par(last)->Length - 1) body.AddWChild("p");
  }

  // If either separator line is switched off, both notes parts are made even in a document without
  // notes, because only the separator notes can express that. Parts that already exist are left as
  // they are.
  if ((Doc.NoteSeparators & 3) != 3) {
    EnsureNotesPart(1);
    EnsureNotesPart(2);
  }

  // Every part into the folder; the document part, the largest, stays in memory for the packer.
  const WideString docPath = TempFolder + Utf8ToWide(kDocxDocumentPart);
  for (int32_t i = 0; i < Container->Count; i++) {
    TXML& root = *Container->Child(i);
    // From here on Path is a place on disk. AddRelationship would no longer find existing
    // relationship parts, so nothing may be added to the package after this point.
    root.Path = TempFolder + root.Path;
    int32_t hint = 0;
    int mode = smFile;
    if (root.Path == docPath) {
      const int64_t pars = static_cast<int64_t>(range.End.Pos.Par) - range.Start.Pos.Par;
      // The size hint allows 512 for each paragraph of distance, computed in 64 bits and capped at
      // 2 to the power 28 before narrowing. A range over 100 paragraphs gives 51200 and stays in
      // memory; one within a single paragraph gives 0 and goes to a file like the other parts.
      hint = static_cast<int32_t>(std::clamp<int64_t>(pars * 512, 0, 1 << 28));
      if (hint > 0) mode = smZip;
    }
    // The parts were filled in whatever order was handy, but the schema prescribes a sequence for
    // child elements, so they are sorted just before saving.
    PutDocxChildrenInSchemaOrder(root);
    root.SaveXML(kXmlHeader, hint, mode);
  }
  ReleaseXMLTree(Container);
  // Cleared so that the scope's destructor doesn't release the tree a second time.
  Container = nullptr;

  ZipStoreImages = true;
  ZipShowProgress = false;
  bool ok;
  if (Ctx.Options.ToMemory) {
    TMemoryStream out;
    ok = ZipFolder(TempFolder, out);
    // The target receives the package only after zipping has succeeded, so a failure leaves it
    // without a partial package.
    if (ok) Ctx.Options.Target->Append(out.Memory(), static_cast<int32_t>(out.GetSize()));
  } else {
    // A missing output file counts as a failure, just like a failed zip.
    ok = Ctx.File && ZipFolder(TempFolder, *Ctx.File);
  }
  Result = ok ? 0 : 2;
  return Result;
}

// Either returns true or throws: a nonzero result becomes an exception that names the file. By
// then Write has returned, so its temporary files have been dealt with.
bool WriteOoxml(TDocWriteContext& ctx) {
  TDocxWriter writer(ctx);
  if (writer.Write() == 0) return true;
  throw Exception(FormatMsg(SErrorWritingFile, {TFormatArg(ctx.Doc->FileName)}));
}
