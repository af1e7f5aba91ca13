// Drag and drop of the GTK host: every top-level window of ours is an XDND destination whose
// drags go to the drop tracker, and drags out of our windows are GTK drags, begun from the last
// button press.
#pragma once

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

// Makes a window's drawing area a destination (data: the window's handle, as the host passes it).
void GtkDragDestSetup(GtkWidget* area, void* data);
// The host saw a button press: a drag started from it needs it.
void GtkDragNotePress(const GdkEvent* press);
// Installs (true) or removes the system drag host.
void GtkDragInstall(bool on);
