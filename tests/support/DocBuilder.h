// Builds documents for tests from the text form of DumpDocument (document/DocDump.h), through
// the model's own insertion and formatting routines, so that a built document is normalised as
// an edited one is.
//
// The text is the dump, one item a line; lines may be left out:
//   document stories=2,0,0,0 paragraphs=2 sections=1 fields=1 tabinterval=720
//   section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1
//   section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=2 break=0 slots=#0,-,-,-,-,-
//   list 0 single=0 id=0
//   level 1 start=1 style=0 text="\x00.\x01." align=0 follow=0 norestart=0 legal=0 par{LeftIndent=1440}
//   style 1 "Quote" id=-1 base=0 next=1 char{Italic=1} par{LeftIndent=720}
//   par 0 story=0 length=4 format{Alignment=1} "ab"{Bold=1}"c"{containerbreak}
// Without a document line the stories come from the paragraphs' story numbers (0 when not
// given); without style lines the document gets the default style "Normal". List lines come
// before the styles and paragraphs that name them (List=#0); a level line sets a level of the
// list above it, its values in any order. Field codes carry
// the field's number in the order of the start codes, its kind, type, flags and code (a
// bookmark's name): {field< #0 kind 0 type 88 "HYPERLINK \"http://a.com\""},
// {field< #1 kind 1 flags=2 "Hidden"}; a note mark (kind 3) and its text (kind 2) name each other
// and an endnote's text says so: {field< #2 kind 3 flags=1 link=#3}, {field< #3 kind 2 endnote
// link=#2} (flags=1: numbered automatically, else the mark's text is custom); tables of contents, indexes and index entries may name
// their type: {field< #2 kind 0 type XE "XE \"apple\""}; the k-th
// section code ends section k (body paragraphs after the last one make a section of their
// own). A {row} code makes the row's record: as many cells as {cell} codes were read since the
// previous row, cell i's right edge at 1440 x (i + 1) from the left edge; settings change that:
// {row left=360 edges=2000,4000 merge=1,0 header} (edges set the cells; merge 1 is the first
// cell of a vertically merged group, 2 a cell below it). A paragraph that ends with {cell} or
// {row} is a table paragraph; the other paragraphs of a cell say so with format{InTable=1}.
// After "columns=" a section line may give what DumpSectionSettings writes: the break
// kind, column spacing, line between, unequal widths, different first page, page numbering,
// note options and the six header and footer slots, these by the number of a container field.
// A section line may also number lines: linenumbers=INTERVAL,DISTANCE,START,RESTART. After its
// format a paragraph may give its own tab stops and borders (table numbers are taken care of):
//   par 3 format{Shading=0xE0E0E0} tabs=2880/1/1,5760/2/2 borders=-,20/1,-,20/1,10/1/0xFF0000
// (tab stops as position/alignment/leader; borders left, top, right, bottom and between, each
// "-" or width/style[/colour[/spacing]]).
// Shapes: {shape} and {shape rule}; a picture of a kind (emf, png, jpeg, svg) and pixel size made
// at build time, then scale, wrap type and z-order, wrap side, layer, stored rectangle and
// further drawing properties: {shape png 40x20 scale=50,50}. A floating shape is the anchor
// field's: {field< #0 kind 7 shape png 40x20 wrap=2 z=0}{field> #0 kind 7}. A list level's
// picture bullet: "picture png 16x16".
// Paragraph text is taken in its normalised form, format codes of one place in attribute
// order. A line that does not parse throws std::invalid_argument naming the line.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "document/Document.h"

class TShape;
// Test pictures: white with a red block at the top left and a blue one at the bottom right (the SVG
// without the blue block), as file bytes of the kind ("emf", "png", "jpeg", "svg").
std::string MakeTestPicture(std::string_view kind, int32_t width, int32_t height);
// Gives a shape such a picture and its natural size.
void AttachTestPicture(TShape& shape, std::string_view kind, int32_t width, int32_t height);

// A recording document has a (stand-in) window, so that operations are finished and recorded.
std::unique_ptr<TDoc> BuildDoc(std::string_view dump, bool recording = false);

// Paragraph lines only, each the text part of a "par" line, all in the body. A paragraph gets
// its mark ({containerbreak}) unless its text already ends with one ({containerbreak},
// {section}, {cell} or {row}).
//   BuildPars({R"("Hello "{Bold=1}"world")", R"("second")"})
std::unique_ptr<TDoc> BuildPars(std::initializer_list<std::string_view> pars, bool recording = false);
