// The association of layout files (".qyp") with the program: a desktop
// entry and the MIME type application/x-quillory-layout in the user's data
// folder, made the default application for that type. Double-clicking a
// layout file then starts "quillory /DDE path", which hands the path to a
// running program.
#pragma once

#include <QString>

namespace qy {

class SettingsStore;

// Writes the desktop entry (starting `programPath`) and the MIME type into
// `dataHome` (the user's data folder when empty), makes the entry the
// default for layout files, and records "InstalledDirectory" and
// "InstalledVersion" in the settings. Failures of the desktop's tools are
// ignored: the files stay, and the next registration tries again.
void RegisterFileType(const QString& programPath, SettingsStore& settings, const QString& dataHome = QString());

// Whether layout files are associated with the program for this user: its
// desktop entry and the MIME type are in `dataHome` (the user's data folder
// when empty).
bool isFileTypeRegistered(const QString& dataHome = QString());

// Takes the association away again: the desktop entry and the MIME type
// leave `dataHome`, and the user's default application for layout files
// (in `configHome`, the user's configuration folder when empty) is
// forgotten when it is ours. Failures are ignored; the state shows next time.
void UnregisterFileType(const QString& dataHome = QString(), const QString& configHome = QString());

// The desktop entry for a program at `programPath`.
QByteArray desktopEntryFor(const QString& programPath);

}  // namespace qy
