// Small documents in DocBuilder's text form holding the objects a selection can take in: an
// endnote (its mark in the body, its text in the endnote story) and two drop caps.
#pragma once

inline constexpr const char* kEndnoteDoc =
    "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"b\"{containerbreak}\n"
    "par 1 story=2 {field< #1 kind 2 endnote link=#0}{notemark}\" Note.\"{containerbreak}{field> #1 kind 2}\n";
inline constexpr const char* kDropCapsDoc =
    "par 0 {field< #0 kind 8 dropcap=1,2,0,-100}\"A\"{field> #0 kind 8 dropcap=1,2,0,-100}\"bc\"{containerbreak}\n"
    "par 1 {field< #1 kind 8 dropcap=1,2,0,-100}\"D\"{field> #1 kind 8 dropcap=1,2,0,-100}\"ef\"{containerbreak}\n";
