// Clear samples of text for each of the code pages 1250 to 1257 (codes 4 to 11): everyday
// sentences whose letters every one of those code pages holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TTextSample {
  int32_t Code;
  const char* Name;
  const char* Utf8;
};

inline constexpr TTextSample kTextSamples[] = {
    {4, "cs", "Příliš žluťoučký kůň úpěl ďábelské ódy. Čeština je krásný jazyk, řeč našich předků."},
    {4, "pl", "Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig; wieczór był cichy."},
    {5, "ru", "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация."},
    {6, "fr", "Voix ambiguë d'un cœur qui, au zéphyr, préfère les jattes de kiwis. Über große Brücken."},
    {7, "el", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Η γλώσσα μας είναι όμορφη και μιλάμε κάθε μέρα."},
    {8, "tr", "Pijamalı hasta yağız şoföre çabucak güvendi. Öğretmenler günü kutlu olsun, değil mi?"},
    {9, "he", "דג סקרן שט בים מאוכזב ולפתע מצא לו חברה איך הקליטה. שלום לכולם."},
    {10, "ar", "مرحبا بكم في هذا النص العربي البسيط الذي يكتب بدون تشكيل. اللغة العربية جميلة وغنية."},
    {11, "lt", "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą. Ąžuolas ūžė šiandien."},
};

// A flat OpenDocument text with the paragraphs (an empty string makes an empty paragraph), for
// LibreOffice to convert.
inline std::string FlatOpenDocument(const std::vector<std::string>& paragraphs) {
  std::string body;
  for (const std::string& p : paragraphs) body += p.empty() ? "<text:p/>" : "<text:p>" + p + "</text:p>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>" +
         body + "</office:text></office:body></office:document>\n";
}
