// The main window until the document window is built: the program's name, the main menu and a
// line saying that the document window is not built yet.
#pragma once

#include <memory>

class TForm;

// The window ends the message loop when it is closed or the session ends.
std::unique_ptr<TForm> CreatePlaceholderMainForm();
