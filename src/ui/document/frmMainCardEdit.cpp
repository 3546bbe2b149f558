// The card editor link: a card sheet's design opened in Vellabo, the card
// editor (VellaboLink.h has the conversation), and the edited design taken
// back. The sheet's link object lives in its property 12 while the sheet
// does; the card is drawn hatched while its conversation is open.
#include "model/CardDesignFile.h"
#include "model/DocumentModel.h"
#include "model/FileErrors.h"
#include "platform/VellaboLink.h"
#include "ui/controls/FolderDialog.h"
#include "ui/document/CardPane.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/frmMDI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qy {

namespace {

const QString kState = QStringLiteral("State");

void showLinkError(const LinkError& e) {
  qy::ShowMessage(54, describedError(e.description, e.number));
}

// The editor's program in its folder; empty when the folder is not set (a
// relative name would be looked for wherever the program happens to run).
QString editorProgram(const QString& folder) {
  if (folder.isEmpty() || QDir::isRelativePath(folder)) return QString();
#ifdef Q_OS_WIN
  return QDir(folder).filePath(QStringLiteral("vellabo.exe"));
#else
  return QDir(folder).filePath(QStringLiteral("vellabo"));
#endif
}

}  // namespace

qint64 frmMain::nextWindowNumber() {
  // The process id in front, so that two running programs never name the
  // same conversation; the count has a fixed width, so that a topic (the
  // number followed by a sheet id) reads only one way.
  static int count = 0;
  count = count % 99999 + 1;
  return qint64(QCoreApplication::applicationPid()) * 100000 + count;
}

QString frmMain::cardEditorTopic(int sheetId) const {
  return QString::number(m_windowNumber) + QString::number(sheetId);
}

std::shared_ptr<VellaboLink> frmMain::cardLink(int sheetId) const {
  return m_doc->store().Init(cardprop::kLink, sheetId).objectAs<VellaboLink>();
}

bool frmMain::cardSheetLinked(int sheetId) const {
  const auto link = cardLink(sheetId);
  return link && link->linked();
}

void frmMain::mnuFormCardEdit() {
  const int id = shownCardSheet();
  if (id <= 0 || m_doc->model().kindOf(id) != sheetkind::kCard) return;
  std::shared_ptr<VellaboLink> link = cardLink(id);
  if (link && link->linked()) {
    if (auto error = link->execute(QStringLiteral("[Activate()]"))) showLinkError(*error);
    return;
  }
  if (!link) {
    link = std::make_shared<VellaboLink>(id);
    connect(link.get(), &VellaboLink::notified, this,
            [this, id](const QString& item) { cardEditorNotified(id, item); });
    connect(link.get(), &VellaboLink::closed, this, [this, id] { cardEditorClosed(id); });
    store().setInit(cardprop::kLink, id, Value::object(link));
  }
  {
    Hourglass busy;
    qy::ShowStatus(20);
    LayoutFailure failure;
    if (!WriteCardTransferFile(store(), id, &failure)) {
      qy::ShowStatus(1);
      setHourglass(false);
      qy::ShowMessage(failure.message, failure.argument);
      return;
    }
  }
  while (true) {
    const QString program = editorProgram(m_frame.setting(setting::kVellaboDirectory).toText());
    if (!program.isEmpty() && QFileInfo(program).isFile()) {
      startCardEditor(*link, program);
      break;
    }
    if (qy::ShowMessage(50) != 0) break;
    FolderDialog browser;
    browser.setOwner(this);
    browser.setInitialFolder(m_frame.environment().programFolder);
    browser.setPrompt(QStringLiteral("Vellabo (VELLABO.EXE) がｲﾝｽﾄｰﾙされているﾌｫﾙﾀﾞ :"));
    // A cancelled browser leaves the setting as it was.
    if (!browser.show()) break;
    m_frame.setSetting(setting::kVellaboDirectory, Value(browser.folder()));
  }
  qy::ShowStatus(1);
}

void frmMain::startCardEditor(VellaboLink& link, const QString& program) {
  Hourglass busy;
  const QString topic = cardEditorTopic(link.sheetId());
  QProcess editor;
  editor.setProgram(program);
  editor.setArguments({QStringLiteral("/T:") + topic});
  editor.setWorkingDirectory(QFileInfo(program).absolutePath());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(VellaboLink::folderVariable()), VellaboLink::folder());
  editor.setProcessEnvironment(environment);
  if (!editor.startDetached()) {
    setHourglass(false);
    qy::ShowMessage(54, describedError(QDir::toNativeSeparators(program) + QStringLiteral(" : ") + errorText(kAccess),
                                       kAccess.number));
    return;
  }
  std::optional<LinkError> error = link.open(topic);
  if (!error) {
    qy::ShowStatus(21);
    error = link.execute(QStringLiteral("[DdeOpen()]"));
  }
  if (!error) error = link.execute(QStringLiteral("[Activate()]"));
  if (error) {
    link.close();
    setHourglass(false);
    showLinkError(*error);
  }
  if (shownCardSheet() == link.sheetId()) m_picCrd->update();
}

void frmMain::cardEditorNotified(int sheetId, const QString& item) {
  const std::shared_ptr<VellaboLink> link = cardLink(sheetId);
  if (!link || item != kState) return;
  const std::optional<QString> state = link->request(kState);
  if (!state || *state == QLatin1String("OK")) return;
  // Busy while the design is taken.
  if (link->poke(kState, QStringLiteral("NG")).has_value()) return;
  if (*state == QLatin1String("Refresh")) {
    LayoutFailure failure;
    const std::optional<Value> properties = ReadCardTransferFile(&failure);
    // A design that cannot be read leaves the sheet as it was.
    if (properties && ApplyCardDesign(store(), sheetId, *properties, &failure)) {
      if (shownCardSheet() == sheetId) {
        m_picCrd->CardDraw(6);
        m_picCrd->CardDraw(1);
      }
      layoutCardArea();
      m_doc->model().setDirty();
    }
  }
  link->poke(kState, QStringLiteral("OK"));
}

void frmMain::cardEditorClosed(int sheetId) {
  if (shownCardSheet() == sheetId) m_picCrd->update();
}

void frmMain::endCardEditor(int sheetId) {
  if (const auto link = cardLink(sheetId)) link->close();
  store().setInit(cardprop::kLink, sheetId, Value());
}

void frmMain::endCardEditors() {
  for (int id = 0; id <= store().InitBound(); ++id)
    if (cardLink(id)) endCardEditor(id);
}

}  // namespace qy
