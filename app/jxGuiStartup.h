#pragma once
// Start-up registrations of the user interface.

// Registers the identifier tables "TColor" and "TCursor", so stored layouts
// and form state write and read colours and cursors by name ("clDefault",
// "crHourGlass"). Registers once; later calls do nothing.
void RegisterGuiIdentTables();

// Installs the application's handler of exceptions that no code handles: it
// shows the message with JxShowError (EAbort stays silent).
void InstallGuiExceptionHandler();

// Connects printing to the application: the warnings of report building go to
// the message dialog (JxShowWarning), and the PDF file's name is asked with a
// save dialog ("Dokument PDF|*.pdf").
void InstallPrintHooks();
