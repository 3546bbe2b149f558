// A document and a database server: its main table published to a server
// (ｻｰﾊﾞｰに公開), and a document on a server saved as a local document
// (ﾛｰｶﾙ文書として保存). Neither changes the document in the window: the
// published table and the saved files are new documents, offered to open.
#include "document/DatabaseOpen.h"
#include "document/DocumentSave.h"
#include "document/ServerLogin.h"
#include "document/WorkingCopy.h"
#include "engine/EngineErrors.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerTransfer.h"
#include "model/FileFilters.h"
#include "model/MessageCatalogue.h"
#include "ui/document/ServerWork.h"
#include "ui/document/dlgServerPublish.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/Native.h"
#include "ui/shell/UiText.h"
#include "ui/shell/frmMDI.h"

#include <QFileInfo>

namespace qy {

namespace {

enum class Published { Done, NameTaken, Again, Cancelled };

// Connects to `address`, a password asked for as the login asks it. A
// server that does not answer takes its time to say so: the hourglass.
std::unique_ptr<ServerConnection> connectAsking(frmMain& w, const ServerAddress& address) {
  Hourglass wait;
  return connectToServer(address,
                         [&w](const ServerAddress& a, bool refused) { return w.askServerPassword(a, refused); });
}

}  // namespace

void frmMain::mnuFileServerPublish() {
  if (!m_doc->isOpen() || m_doc->isServer()) return;
  if (!CommitEdit(false) || !ensureWritable()) return;
  m_doc->model().storeFieldTable();
  const QString heading = store().Init(prop::kHeadingField, kDocumentId).toText();
  const QString mainTable = m_doc->mainTable();

  // One try at `address`: a wrong server, user or name goes back to the
  // dialog with its message; nothing is left on the server but a whole
  // published table.
  const auto publishTo = [&](ServerAddress& address) {
    std::unique_ptr<ServerConnection> connection;
    std::shared_ptr<Database> source;
    try {
      connection = connectAsking(*this, address);
      if (!connection) return Published::Again;
      // The records as they stand, through a connection of the copy's own.
      m_doc->database()->flush();
      source = Database::open(m_doc->workingCopy(), true);
    } catch (const EngineError& e) {
      qy::ShowMessage(64, Value(e.messageText()));
      return Published::Again;
    }
    Published outcome = Published::Again;
    PublishResult result;
    ServerWork work(*connection, t(u"ﾃｰﾌﾞﾙをｻｰﾊﾞｰに公開しています。"));
    const ServerWork::Outcome ran = work.run(
        [&](ServerWork& w) {
          result = publishTable(*source, mainTable, *connection, address.table, w.progress(), heading);
        },
        [&](const EngineError& e) {
          if (e.number() == engineErrorEntry(Err::TableExists).number) {
            outcome = Published::NameTaken;
            qy::ShowMessage(62, Value(address.table));
          } else {
            qy::ShowMessage(64, Value(e.messageText()));
          }
        });
    source->close();
    if (ran == ServerWork::Outcome::Cancelled) return Published::Cancelled;
    if (ran == ServerWork::Outcome::Failed) return outcome;
    address.table = result.table;
    return Published::Done;
  };

  dlgServerPublish dialog;
  dialog.load(mainTable);
  for (;;) {
    if (FormShow(dialog, 1) != QDialog::Accepted) return;
    ServerAddress address = dialog.address();
    const Published outcome = publishTo(address);
    if (outcome == Published::Cancelled) return;
    if (outcome == Published::NameTaken) dialog.chooseAnotherTable();
    if (outcome != Published::Done) continue;
    // The published document, with this one's card, on the server's table.
    if (qy::ShowMessage(61, Value(address.toText())) == kAnswerYes)
      MenuFileOpenLayout(ServerLayoutOf(store(), address));
    return;
  }
}

bool frmMain::mnuFileSaveLocal(const QString& chosenPath) {
  if (!m_doc->isOpen() || !m_doc->isServer()) return false;
  if (!CommitEdit(false)) return false;
  QString path = chosenPath;
  if (path.isEmpty()) path = askSavePath(t(u"ﾛｰｶﾙ文書として保存"), layoutDialogFilter(), 1, m_doc->mainTable());
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().compare(QLatin1String("qyp"), Qt::CaseInsensitive) != 0) path += QStringLiteral(".qyp");

  std::unique_ptr<ServerConnection> connection;
  QString serverTable;
  try {
    const ServerAddress address = ServerAddress::parse(store().Init(prop::kSourcePath, kDocumentId).toText()).address;
    serverTable = address.table.isEmpty() ? m_doc->mainTable() : address.table;
    connection = connectAsking(*this, address);
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return false;
  }
  if (!connection) return false;

  // The new document: this one's layout over a database of its own that
  // holds a copy of the server's table, made as an import of it is.
  m_doc->model().storeFieldTable();
  PropertyStore local = LayoutCopy(store());
  local.letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
  std::shared_ptr<Database> db;
  QString mainTable;
  ServerWork work(*connection, t(u"ｻｰﾊﾞｰのﾃｰﾌﾞﾙをｺﾋﾟｰしています。"));
  OpenContext ctx{local, work, nullptr, {}};
  const ServerWork::Outcome ran = work.run([&](ServerWork&) {
    if (!ImportServerTable(ctx, *connection, serverTable, db, mainTable)) db.reset();
  });
  const QString workingCopy = local.Init(prop::kWorkingCopy, kDocumentId).toText();
  bool saved = false;
  if (ran == ServerWork::Outcome::Done && db) {
    try {
      // The query sheets' queries go with the layout that shows them.
      const std::shared_ptr<Database>& mine = m_doc->database();
      for (const QString& q : mine->queryNames())
        if (!db->hasQuery(q)) db->createQuery(q, mine->queryDef(q).sql);
      saved = SaveAsLocalDocument(local, db, path, *this);
    } catch (const EngineError& e) {
      ShowEngineError(e);
    }
  }
  if (db) db->close();
  removeWorkingCopy(workingCopy);
  if (!saved) return false;
  rememberSaved(path);
  // The window stays with the server's table; the copy is opened on request.
  if (qy::ShowMessage(63, Value(path)) == kAnswerYes) MenuFileOpen(path);
  return true;
}

}  // namespace qy
