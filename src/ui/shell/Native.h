// The program's start and the two ways documents come into being: every
// open (toolbar, menus, start-up dialog, drops, command line, the open
// command of the desktop) goes through MenuFileOpen (a published table
// offered to open, MenuFileOpenLayout), every new document through
// MenuFileNew.
#pragma once

#include "model/PropertyStore.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

class frmMain;

// Start-up, in order: settings, splash, frame, recovery, command line or
// start-up dialog. Returns when the frame is up (the caller runs the event
// loop), or false when there is nothing more to do: a path handed to the
// instance already running. `arguments` are the program's arguments
// without its own name.
bool Main(const QStringList& arguments);

// Serves the open command of the desktop (started with "/DDE"): paths it
// brings are opened with MenuFileOpen. False when another instance serves.
bool loadOpenServer();

// Opens a document; an empty path asks for one first. A document already
// open is activated instead. Returns the document's window, or null.
frmMain* MenuFileOpen(const QString& path = QString());
// A new window on a layout held in memory (frmMain::xFileOpenLayout): a
// published table shown with the card of the document it came from. A
// window already on the same table is brought forward instead.
frmMain* MenuFileOpenLayout(const PropertyStore& layout);

// A new document: without a template path, a blank one.
frmMain* MenuFileNew(const std::optional<QString>& templatePath = std::nullopt, int record = 0);

// Restores the working copies of a run that ended abnormally as untitled
// documents; not in a second instance. Returns how many were restored.
int RecoverWorkingCopies();

// Whether this process is the only running instance of the program for this
// user (it holds the instance lock from the first call on).
bool isFirstInstance();

}  // namespace qy
