// A card sheet's design edited in the card editor: the conversation with a
// stand-in editor, the transfer file, the hatch while the design is out, the
// editor's folder asked for, and the ends of the conversation.
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/CardDesignFile.h"
#include "model/LayoutFile.h"
#include "model/Settings.h"
#include "platform/VellaboLink.h"
#include "render/CardDraw.h"
#include "ui/document/CardPane.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <atomic>

#include <sys/stat.h>

namespace qy::uitest {

using namespace Qt::StringLiterals;

namespace {

// The card editor's side of the conversation, on a thread of its own (the
// program waits for its answers): it answers every command, records what it
// was sent, and announces changes of State or ends the conversation when
// told to.
class StandInEditor {
 public:
  // silent: connections are taken but never answered.
  explicit StandInEditor(const QString& socket, bool silent = false) : m_silent(silent) {
    QLocalServer::removeServer(socket);
    std::atomic<bool> ready = false;
    // A thread of Qt's, whose sockets may watch their descriptors.
    m_thread.reset(QThread::create([this, socket, &ready] {
      QLocalServer server;
      server.setSocketOptions(QLocalServer::UserAccessOption);
      const bool listening = server.listen(socket);
      ready = true;
      if (!listening) return;
      serve(server);
    }));
    m_thread->start();
    while (!ready) QThread::yieldCurrentThread();
  }
  ~StandInEditor() {
    m_stop = true;
    m_thread->wait();
  }

  // Sets State and announces it.
  void announce(const QString& state) {
    QMutexLocker lock(&m_mutex);
    m_state = state;
    m_announce = true;
  }
  void hangUp() { m_hangUp = true; }
  QStringList received() const {
    QMutexLocker lock(&m_mutex);
    return m_received;
  }
  bool connected() const { return m_connected; }
  int conversations() const { return m_conversations; }

 private:
  void serve(QLocalServer& server) {
    while (!m_stop) {
      if (!server.waitForNewConnection(20)) continue;
      QLocalSocket* socket = server.nextPendingConnection();
      ++m_conversations;
      m_connected = true;
      while (!m_stop && socket->state() == QLocalSocket::ConnectedState) {
        socket->waitForReadyRead(20);
        while (socket->canReadLine()) {
          const QString line = QString::fromUtf8(socket->readLine()).chopped(1);
          QString state;
          {
            QMutexLocker lock(&m_mutex);
            m_received << line;
            state = m_state;
          }
          if (m_silent) continue;
          socket->write(line.startsWith(u"REQUEST ") ? "DATA " + state.toUtf8() + '\n' : QByteArray("OK\n"));
        }
        if (m_hangUp.exchange(false)) socket->disconnectFromServer();
        bool announce = false;
        {
          QMutexLocker lock(&m_mutex);
          std::swap(announce, m_announce);
        }
        if (announce) socket->write("ADVISE State\n");
        socket->flush();
      }
      m_connected = false;
      delete socket;
    }
  }

  bool m_silent;
  std::unique_ptr<QThread> m_thread;
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_hangUp = false;
  std::atomic<bool> m_connected = false;
  std::atomic<int> m_conversations = 0;
  mutable QMutex m_mutex;
  QString m_state = QStringLiteral("OK");
  bool m_announce = false;
  QStringList m_received;
};

Value sizeOf(int width, int height) {
  return Value::list({Value(), Value::int32(width), Value::int32(height)});
}

// A document with a card sheet of a white card 5400 by 3000 twips, shown
// and unchanged; `id` gets the sheet's id.
frmMain* openWithCardSheet(UiFixture& f, int& id) {
  frmMain* doc = openNameAddressNumber(f);
  if (!doc) return nullptr;
  std::vector<Value> properties(size_t(cardprop::kCardSize) + 1);
  properties[cardprop::kCardSize] = sizeOf(5400, 3000);
  const CardDesign design{{Value(u"白"), Value(), Value(), Value(), Value(), 1}, Value::list(properties)};
  f.writeFile(QStringLiteral("white.qyc"), makeCardDesignFile({design}));
  id = doc->xCardSheetBuild(0, f.path(QStringLiteral("white.qyc")), 1, Value());
  doc->document().model().setDirty(false);
  return doc;
}

// A folder with a "vellabo" that notes its arguments and the folder it was
// told of, one a line, in "vellabo.args" beside it, and ends.
struct EditorFolder {
  QTemporaryDir dir;
  EditorFolder() {
    QFile script(dir.filePath(QStringLiteral("vellabo")));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$QUILLORY_VELLABO_FOLDER\" > \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString path() const { return dir.path(); }
  QStringList args() const {
    QFile f(dir.filePath(QStringLiteral("vellabo.args")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
};

// The dark pixels of the card pane: the hatch over a white card.
int darkPixels(frmMain& doc) {
  const QImage image = doc.cardPane()->grab().toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 64;
  return dark;
}

void writeTransfer(const QByteArray& bytes) {
  QFile f(cardTransferPath());
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray transferOf(const Value& properties) {
  Value rows = Value::table(properties.upperBound() + 1, 1, 0, 1);
  for (int i = 0; i <= properties.upperBound(); ++i) rows.setAt(i, 1, properties.at(i));
  return encodeValue(rows);
}

}  // namespace

class CardEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void theDesignGoesToTheEditorAndComesBack() {
    UiFixture f;
    int id = 0;
    frmMain* doc = openWithCardSheet(f, id);
    QVERIFY(doc && id > 0);
    QCOMPARE(doc->shownCardSheet(), id);
    // The command is there for a card sheet, and not for the form.
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuFormCardEdit"))->isEnabled());
    QTRY_VERIFY(f.frame->toolbarButton(QStringLiteral("CardEdit"))->isEnabled());
    doc->cardTabClicked(1);
    doc->updateMenuStates();
    QVERIFY(!doc->menuAction(QStringLiteral("mnuFormCardEdit"))->isEnabled());
    QTRY_VERIFY(!f.frame->toolbarButton(QStringLiteral("CardEdit"))->isEnabled());
    doc->cardTabClicked(2);
    QCOMPARE(doc->shownCardSheet(), id);

    EditorFolder folder;
    f.frame->setSetting(setting::kVellaboDirectory, Value(folder.path()));
    const QString topic = doc->cardEditorTopic(id);
    StandInEditor editor(VellaboLink::socketPath(topic));
    QCOMPARE(darkPixels(*doc), 0);
    QTest::mouseDClick(doc->cardPane(), Qt::LeftButton);
    QVERIFY(MessageSeam::shown().isEmpty());
    QVERIFY(doc->cardSheetLinked(id));
    QCOMPARE(editor.received(), QStringList({u"LINK State"_s, u"EXECUTE [DdeOpen()]"_s, u"EXECUTE [Activate()]"_s}));
    QTRY_COMPARE(folder.args(), QStringList({u"/T:"_s + topic, VellaboLink::folder()}));
    QVERIFY(darkPixels(*doc) > 100);

    // The editor was given the sheet's properties, the user's alone.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(cardTransferPath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    LayoutFailure failure;
    std::optional<Value> sent = ReadCardTransferFile(&failure);
    QVERIFY(sent);
    QCOMPARE(sent->at(cardprop::kCardSize), sizeOf(5400, 3000));
    QCOMPARE(sent->at(prop::kKind), Value::int16(sheetkind::kCard));
    // The link object lives in the sheet, never in a saved layout.
    QVERIFY(doc->store().Init(cardprop::kLink, id).isObject());
    const auto saved = ParseLayout(SerializeLayout(doc->store()), QString(), &failure);
    QVERIFY(saved);
    QVERIFY(saved->table.at(cardprop::kLink, id).isEmpty());

    // While it is out, the command only brings the editor to the front.
    f.frame->toolbarButton(u"CardEdit"_s)->trigger();
    QCOMPARE(editor.received().last(), u"EXECUTE [Activate()]"_s);
    QCOMPARE(editor.conversations(), 1);

    // A state of "OK" is nothing to do.
    qsizetype seen = editor.received().size();
    editor.announce(u"OK"_s);
    QTRY_COMPARE(editor.received().size(), seen + 1);
    QTest::qWait(50);
    QCOMPARE(editor.received().mid(seen), QStringList({u"REQUEST State"_s}));

    // A design that cannot be read leaves the sheet as it was.
    const struct {
      const char* name;
      QByteArray bytes;  // empty: no file
    } damaged[] = {
        {"garbage", QByteArrayLiteral("\x0c\x20\x02\x00\xff")},
        {"a list, not rows", encodeValue(Value::list({Value(), Value()}))},
        {"a property past 128", transferOf(Value::list(std::vector<Value>(200)))},
        {"no file", QByteArray()},
    };
    for (const auto& c : damaged) {
      QFile::remove(cardTransferPath());
      if (!c.bytes.isEmpty()) writeTransfer(c.bytes);
      seen = editor.received().size();
      editor.announce(u"Refresh"_s);
      QTRY_COMPARE(editor.received().size(), seen + 3);
      QCOMPARE(editor.received().mid(seen), QStringList({u"REQUEST State"_s, u"POKE State NG"_s, u"POKE State OK"_s}));
      QVERIFY2(doc->store().Init(cardprop::kCardSize, id) == sizeOf(5400, 3000), c.name);
      QVERIFY2(!doc->document().model().dirty(), c.name);
    }

    // The editor's design is taken; the sheet keeps its name and its place.
    Value edited = *sent;
    edited.setAt(cardprop::kCardSize, sizeOf(8000, 4000));
    edited.setAt(prop::kName, Value(u"ほか"_s));
    writeTransfer(transferOf(edited));
    const Value name = doc->store().Init(prop::kName, id);
    seen = editor.received().size();
    editor.announce(u"Refresh"_s);
    QTRY_COMPARE(editor.received().size(), seen + 3);
    QCOMPARE(editor.received().last(), u"POKE State OK"_s);
    QCOMPARE(doc->store().Init(cardprop::kCardSize, id), sizeOf(8000, 4000));
    QCOMPARE(doc->store().Init(prop::kName, id), name);
    QVERIFY(doc->store().Init(cardprop::kLink, id).isObject());
    QVERIFY(doc->document().model().dirty());
    QVERIFY(darkPixels(*doc) > 100);

    // The editor closes the design: the hatch goes.
    editor.hangUp();
    QTRY_VERIFY(!doc->cardSheetLinked(id));
    QTRY_COMPARE(darkPixels(*doc), 0);
  }

  void aMissingEditorIsAskedFor() {
    UiFixture f;
    int id = 0;
    frmMain* doc = openWithCardSheet(f, id);
    QVERIFY(doc && id > 0);
    EditorFolder folder;
    StandInEditor editor(VellaboLink::socketPath(doc->cardEditorTopic(id)));
    const QString prompt = u"Vellabo (VELLABO.EXE) がｲﾝｽﾄｰﾙされているﾌｫﾙﾀﾞ :"_s;

    // "ｷｬﾝｾﾙ" ends the command.
    MessageSeam::answerNext(1);
    doc->mnuFormCardEdit();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({50}));
    QVERIFY(!doc->cardSheetLinked(id));

    // The folder browser, cancelled: the setting stays.
    MessageSeam::clear();
    MessageSeam::answerNext(0);
    ModalSeam::push([&](QDialog& d) {
      QCOMPARE(d.findChild<QLabel*>(u"prompt"_s)->text(), prompt);
      d.reject();
    });
    doc->mnuFormCardEdit();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({50}));
    QCOMPARE(f.frame->setting(setting::kVellaboDirectory), Value(QString()));
    QVERIFY(!doc->cardSheetLinked(id));

    // A folder without the editor is asked for again; the one with it is
    // stored and the editor started.
    MessageSeam::clear();
    const auto choose = [](const QString& path) {
      return [path](QDialog& d) {
        auto* tree = d.findChild<QTreeView*>(u"folders"_s);
        tree->setCurrentIndex(qobject_cast<QFileSystemModel*>(tree->model())->index(path));
        d.findChild<QDialogButtonBox*>()->buttons().value(0)->click();
      };
    };
    QTemporaryDir empty;
    MessageSeam::answerNext(0);
    ModalSeam::push(choose(empty.path()));
    MessageSeam::answerNext(0);
    ModalSeam::push(choose(folder.path()));
    doc->mnuFormCardEdit();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({50, 50}));
    QCOMPARE(f.frame->setting(setting::kVellaboDirectory), Value(folder.path()));
    QVERIFY(doc->cardSheetLinked(id));
    QCOMPARE(editor.conversations(), 1);
  }

  void anEditorThatDoesNotAnswerFails() {
    UiFixture f;
    int id = 0;
    frmMain* doc = openWithCardSheet(f, id);
    QVERIFY(doc && id > 0);
    EditorFolder folder;
    f.frame->setSetting(setting::kVellaboDirectory, Value(folder.path()));
    const int timeout = VellaboLink::timeoutMs();
    VellaboLink::setTimeoutMs(300);
    const struct {
      const char* name;
      bool listening;
      int error;
    } cases[] = {{"nobody listens", false, 282}, {"nobody answers", true, 286}};
    for (const auto& c : cases) {
      MessageSeam::clear();
      std::unique_ptr<StandInEditor> editor;
      if (c.listening)
        editor = std::make_unique<StandInEditor>(VellaboLink::socketPath(doc->cardEditorTopic(id)), true);
      MessageSeam::answerNext(0);
      doc->mnuFormCardEdit();
      QVERIFY2(MessageSeam::shownNumbers() == QList<int>({54}), c.name);
      QVERIFY2(MessageSeam::shown().first().text.endsWith(QString::number(c.error)), c.name);
      QVERIFY2(!doc->cardSheetLinked(id), c.name);
      QVERIFY2(!doc->document().model().dirty(), c.name);
      QCOMPARE(doc->store().Init(cardprop::kCardSize, id), sizeOf(5400, 3000));
      QCOMPARE(darkPixels(*doc), 0);
    }
    VellaboLink::setTimeoutMs(timeout);
  }

  void deletingTheSheetOrClosingTheWindowEndsTheConversation() {
    UiFixture f;
    int first = 0;
    frmMain* doc = openWithCardSheet(f, first);
    QVERIFY(doc && first > 0);
    const int second = doc->xCardSheetBuild(0, f.path(QStringLiteral("white.qyc")), 1, Value());
    EditorFolder folder;
    f.frame->setSetting(setting::kVellaboDirectory, Value(folder.path()));
    StandInEditor one(VellaboLink::socketPath(doc->cardEditorTopic(first)));
    StandInEditor two(VellaboLink::socketPath(doc->cardEditorTopic(second)));
    for (int id : {first, second}) {
      doc->cardTabClicked(doc->document().model().tabOf(id));
      QCOMPARE(doc->shownCardSheet(), id);
      doc->mnuFormCardEdit();
      QVERIFY(doc->cardSheetLinked(id));
    }
    QTRY_VERIFY(one.connected() && two.connected());
    f.focus(doc->cardPane());
    MessageSeam::answerNext(0);
    doc->sheetDelete();
    QTRY_VERIFY(!two.connected());
    QVERIFY(one.connected());
    QVERIFY(!doc->cardSheetLinked(second));
    f.closeAll();
    QTRY_VERIFY(!one.connected());
  }
};

QY_UI_TEST(CardEditorTest)

}  // namespace qy::uitest

#include "CardEditorTest.moc"
