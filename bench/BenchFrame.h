// What the benchmarks of the document window share: the program's frame on
// the offscreen platform with settings of its own, and closing a document
// without saving it.
#pragma once

#include "platform/QSettingsStore.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"
#include "ui/shell/Native.h"
#include "ui/shell/frmMDI.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <memory>

namespace qy::bench {

// Made before the application object: the offscreen platform, and a folder
// for the settings so that the user's own stay untouched.
class OffscreenSettings {
 public:
  OffscreenSettings() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
  }
  QString file() const { return QDir(m_config.path()).filePath(QStringLiteral("s.ini")); }

 private:
  QTemporaryDir m_config;
};

// The frame, shown at a size a document window works in; dialogs nobody
// answers are cancelled.
inline std::unique_ptr<frmMDI> showFrame(const OffscreenSettings& settings) {
  ModalSeam::setUnattended(true);
  auto frame = std::make_unique<frmMDI>(std::make_unique<QSettingsStore>(settings.file()), SettingsEnvironment{});
  frame->load();
  frame->resize(1200, 800);
  frame->show();
  return frame;
}

// Closes a document window, answering its questions with "cancel".
inline void closeDocument(frmMain* doc) {
  ModalSeam::push([](QDialog& d) { d.reject(); });
  ModalSeam::push([](QDialog& d) { d.reject(); });
  doc->subWindow()->close();
  ModalSeam::clear();
  QCoreApplication::processEvents();
}

// Opens a database as a document and adds an album field after its last
// field, as the Insert menu does; the field's id.
inline int openWithAlbumField(const QString& path, frmMain*& doc) {
  doc = MenuFileOpen(path);
  if (!doc) return 0;
  doc->runPendingTasks();
  doc->mnuInsFdQuick(6);
  return doc->document().model().fields().chain().back();
}

}  // namespace qy::bench
