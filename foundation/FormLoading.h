// Loading form descriptions: the built-in description of each class in a form's class chain,
// with the texts of the interface language pack ("Dialogs\<class without T>.txt") laid over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/FormText.h"

class TForm;

// Installed as the platform's form loader by InstallFormLoader (the program block runs it at
// start-up; dialogs that tools and tests show without start-up run it themselves).
bool LoadFormResources(TForm* instance);
// Reads the descriptions of one class into the instance; false when the class has none.
bool ReadClassFormResources(const std::string& className, TForm* instance);
// The pack's form text of a class converted to a binary form stream, or nothing.
std::optional<std::string> LoadLocalizedFormText(const std::string& className);
// The pack file name of a class: "Dialogs\" + the class name without its first letter + ".txt".
std::string LocalizedFormFileName(const std::string& className);
void InstallFormLoader();
