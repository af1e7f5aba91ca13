// The dialogs that the command layer runs by their form class name (FileCommandHost().ToolDialog).
#pragma once

#include <string>

// Runs the dialog of this form class: true when the user confirmed it. A class without a dialog
// yet runs nothing and answers false.
bool RunToolDialog(const std::string& name);
// Makes RunToolDialog the command layer's tool-dialog handler and hands the command layer the
// idle pass's next-misspelling request.
void InstallToolDialogs();
