// The file group's commands (ids 100-2999): new, open, close, save and export of documents,
// printing, the file histories, document projects and the document bar's selection, the settings
// and tool dialogs, the proofing tools and the mouse tools. What the executor calls of the shell
// and of dialogs that do not exist yet goes through TFileCommandHost, whose empty members answer
// Cancel (tests script the answers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

class TDoc;

// Sets the mouse tool (0 none, 1 Zoza Zuve, 2 Format Brush, 3 Magnifying Glass, 4 Highlight,
// 5 Font color, 6 pick a format): the same tool again switches it off; Highlight or Font color
// while the brush is on strips that colour from the brush instead.
void SetMouseTool(uint8_t mode);
// After a command made a new selection: a pending Format Brush, Highlight or Font color is
// applied to it.
void ApplyMouseToolToSelection();

// The after-effect of a command on every open document, last first (1315 closes them; the
// edit and view groups' effects come with their executors).
void NotifyAllDocuments(TCommandId id);

// Closes the documents (none given: all open ones; Ctrl held, unless a hot key runs the command,
// keeps the active one) after each window agreed; false with nothing closed on a refusal.
bool CloseDocuments(const std::vector<TDoc*>* docs);
// Saves every open document that is modified or new, then the open project; false at the first
// document that was not saved.
bool SaveAllDocuments();
// Closes the documents whose files can be deleted, after the question, and moves their files to
// the recycle bin; the files that stay are reported.
void CloseAndDeleteDocuments(const std::vector<TDoc*>& docs);

// What the executor needs of the shell and of dialogs built elsewhere. An empty member answers
// Cancel (or does nothing where there is nothing to answer).
struct TFileCommandHost {
  // The main window: closing it (Exit, a restart), its caption, the document bar's repaint.
  std::function<void()> CloseMainWindow;
  std::function<void()> UpdateMainCaption;
  std::function<void()> RepaintDocBar;
  // Ctrl held while a command runs (tests set it; else the keyboard state).
  std::function<bool()> CtrlHeld;
  // The settings and tool dialogs, one function each: true for OK (or Yes).
  std::function<bool()> BackupOptions;
  std::function<bool(int32_t page)> Options;
  std::function<bool()> Envelopes;
  std::function<bool(const std::string& name)> ToolDialog;
  // Favourites: the folders, the folder chooser, the parameterised command's record.
  std::function<std::vector<WideString>()> FavoriteFolders;
  std::function<bool(WideString& folder)> AddToFavorites;
  // The statistics box (a caption and its text, OK alone); when empty, a plain message box
  // without the caption shows the text.
  std::function<void(const std::string& caption, const std::string& text)> ShowStatistics;
  // The help menu's commands (About, Check for updates, ...), run by the shell.
  std::function<void(int32_t id)> HelpCommand;
  // The Organize Favorites dialog.
  std::function<void()> OrganizeFavorites;
};
TFileCommandHost& FileCommandHost();

// The restart that Factory settings asks for: the argument vector the program is started with
// after exit ("-dls", "-sfn", the settings path as one argument).
std::vector<std::string> FactorySettingsRestartArguments(const WideString& settingsPath);
