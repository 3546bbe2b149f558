// Object fields: a file inserted, stored with the record, moved by cut, copy,
// paste and Del, opened and saved by the verbs, and the Edit menu's and the
// object menu's states by what the field and the clipboard hold.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/EmbeddedFile.h"
#include "model/PrivateFolder.h"
#include "ui/document/FormPopupMenus.h"
#include "ui/document/LayoutEditor.h"
#include "ui/document/ObjectCommands.h"
#include "ui/shell/BinClipboard.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>
#include <sys/types.h>

using namespace qy;
using namespace qy::uitest;

namespace {

const QString kObject = QStringLiteral("物");
// Index of the long-binary field, passed to fieldControl, enter and ObjectCommands; the last test
// enters index 1 as a field that holds no object.
constexpr int kObjectField = 2;
// The clipboard format under which object bytes are put and read; the tests compare what
// BinClipboard::get returns for it.
const QString kObjectMime = QString::fromLatin1(ObjectCommands::kMime);

// Opens a document with a 20-character text field and a long-binary field, with 2 records, so that
// rows 1 and 2 can be visited with goTo.
frmMain* openObjects(UiFixture& f) {
  return openFields(f, {{"名前", fieldtype::kText, 20}, {"物", fieldtype::kLongBinary, 0}}, 2);
}

// The menu states are refreshed first, so isEnabled reflects the current field and clipboard; a
// missing or disabled entry returns false without triggering, so QVERIFY(run(...)) also asserts
// that the entry was enabled.
bool run(frmMain& doc, const QString& name) {
  doc.updateMenuStates();
  QAction* a = doc.menuAction(name);
  if (!a || !a->isEnabled()) return false;
  a->trigger();
  return true;
}

// Runs "ｵﾌﾞｼﾞｪｸﾄ(&O)..." of the Insert menu, the open dialog answered with
// `path`.
bool insertObject(frmMain& doc, const QString& path) {
  // The answer is queued before the menu runs, so the modal file dialog the command opens is
  // answered with path instead of waiting; if another kind of dialog opens first, the dynamic_cast
  // to a reference throws std::bad_cast.
  ModalSeam::push([path](QDialog& d) {
    dynamic_cast<QFileDialog&>(d).selectFile(path);
    d.accept();
  });
  return run(doc, QStringLiteral("mnuInsObject"));
}

// A Null value gives an empty array, so a cleared field and an empty one compare alike; checks
// that must tell them apart call stored(...).isNull() instead.
QByteArray storedBytes(frmMain& doc, int row) {
  const Value v = stored(doc, row, kObject);
  return v.isNull() ? QByteArray() : v.byteArray();
}

// Expected values are built with the same encoding the program stores, so a file name and its
// contents are compared as one byte string.
QByteArray embedded(const QString& name, const QByteArray& contents) { return makeEmbeddedFile({name, contents}); }

// runPendingTasks lets the work deferred by navigation finish before the next step reads or enters
// the field.
void goTo(frmMain& doc, int row) {
  QVERIFY(doc.xTableNavi(NaviMode::Absolute, QByteArray(), row));
  doc.runPendingTasks();
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  // Only the permission bits are kept (mask 07777), so a regular file's 0100600 becomes 0600;
  // lstat looks at a link itself, and a failed call gives mode_t(-1), which never equals 0600.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  // A file that cannot be opened yields an empty array, which never equals the non-empty contents
  // the tests expect.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ObjectFieldTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test: queued dialog answers, recorded messages, the clipboard and any opener
  // are reset, so one test's leftovers cannot answer another test's dialogs.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
    BinClipboard::clear();
    ObjectCommands::setOpener({});
  }

  void anInsertedFileIsStoredCopiedPastedCutAndDeleted() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    QCOMPARE(doc->fieldControl(kObjectField)->displayForm(), displayform::kOle);
    // The explicit length 14 keeps the embedded NUL and the CR LF; without it, the array would
    // stop at the NUL and hold only "first".
    const QByteArray bytes("first\0second\r\n", 14);
    f.writeFile(QStringLiteral("memo.bin"), bytes);

    enter(f, *doc, kObjectField);
    QVERIFY(insertObject(*doc, f.path(QStringLiteral("memo.bin"))));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
    // Shown at once, stored with the record: only the base name goes in.
    QVERIFY(!static_cast<PictureFieldControl*>(doc->fieldControl(kObjectField))->picture().isNull());
    // RecordIfChanged is true while the field holds an uncommitted change; after the commit it
    // turns false, as the check at 110 shows.
    QVERIFY(doc->RecordIfChanged());
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedBytes(*doc, 1), embedded(QStringLiteral("memo.bin"), bytes));
    QVERIFY(!doc->RecordIfChanged());

    // Copied: the object's bytes, and the file itself for other programs.
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditCopy")));
    QCOMPARE(BinClipboard::get(kObjectMime).value_or(QByteArray()), embedded(QStringLiteral("memo.bin"), bytes));
    // Besides the object bytes, copying puts one file on the clipboard: it lies in the private
    // folder, holds the raw contents and is readable and writable by its owner only.
    const QStringList files = BinClipboard::files();
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFileInfo(files[0]).absolutePath(), QFileInfo(privateFolder()).absoluteFilePath());
    QCOMPARE(contentsOf(files[0]), bytes);
    QCOMPARE(modeOf(files[0]), mode_t(0600));

    // Pasted into the other record's field: the same bytes.
    goTo(*doc, 2);
    // Row 2 starts empty, so the equality at 128 can only come from the paste.
    QVERIFY(storedBytes(*doc, 2).isEmpty());
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedBytes(*doc, 2), storedBytes(*doc, 1));

    // Del clears it (Null).
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditDel")));
    QVERIFY(doc->CommitEdit(false));
    QVERIFY(stored(*doc, 2, kObject).isNull());

    // Cut: copied, then cleared.
    goTo(*doc, 1);
    // The clipboard is cleared first, so the object found at 143 must have come from the cut and
    // not from the earlier copy.
    BinClipboard::clear();
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditCut")));
    QVERIFY(doc->CommitEdit(false));
    QVERIFY(stored(*doc, 1, kObject).isNull());
    QCOMPARE(BinClipboard::get(kObjectMime).value_or(QByteArray()), embedded(QStringLiteral("memo.bin"), bytes));

    // A paste given up with Esc leaves the record as it was.
    enter(f, *doc, kObjectField);
    // The field is empty after the cut, so the paste is a pending change; Esc on the focused
    // widget takes it back, and runPendingTasks lets that finish before the change state is read.
    QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
    QVERIFY(doc->RecordIfChanged());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    doc->runPendingTasks();
    QVERIFY(!doc->RecordIfChanged());
    QVERIFY(doc->CommitEdit(false));
    QVERIFY(stored(*doc, 1, kObject).isNull());
    QVERIFY(!ObjectCommands(*doc).hasObject(kObjectField));
  }

  // The first URL is not a local file, so it is passed over; a.txt is the first local file, and
  // b.txt is not taken.
  void aFileListPastesItsFirstLocalFile() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    f.writeFile(QStringLiteral("a.txt"), "AAA");
    f.writeFile(QStringLiteral("b.txt"), "BBB");
    // QClipboard::setMimeData takes ownership of data, so it is created with new and not deleted
    // here.
    auto* data = new QMimeData;
    data->setUrls({QUrl(QStringLiteral("https://example.org/x.txt")), QUrl::fromLocalFile(f.path(QStringLiteral("a.txt"))),
                   QUrl::fromLocalFile(f.path(QStringLiteral("b.txt")))});
    QGuiApplication::clipboard()->setMimeData(data);
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedBytes(*doc, 1), embedded(QStringLiteral("a.txt"), "AAA"));
  }

  void fileThatCannotBeTakenChangesNothing() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    // A sparse file one byte over the limit, a folder, a missing file.
    {
      QFile big(f.path(QStringLiteral("big.bin")));
      QVERIFY(big.open(QIODevice::WriteOnly));
      // resize lengthens the file without writing its bytes, so a file one byte over the limit is
      // made cheaply.
      QVERIFY(big.resize(ObjectCommands::kMaxFileSize + 1));
    }
    QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("folder")));
    // Each row gives a label for failure messages, the path to embed, and a piece of text the
    // shown message must contain.
    const struct {
      const char* name;
      QString path;
      const char* text;
    } cases[] = {
        {"too large", f.path(QStringLiteral("big.bin")), "256 MB"},
        {"a folder", f.path(QStringLiteral("folder")), "75"},
        {"missing", f.path(QStringLiteral("none.bin")), "53"},
    };
    for (const auto& c : cases) {
      MessageSeam::clear();
      enter(f, *doc, kObjectField);
      // embedFile is called directly, without the dialog; each case must show exactly one message,
      // number 54, and leave the record unchanged.
      ObjectCommands(*doc).embedFile(kObjectField, c.path);
      QVERIFY2(MessageSeam::shownNumbers() == QList<int>{54}, c.name);
      QVERIFY2(MessageSeam::shown().first().text.contains(QString::fromLatin1(c.text)), c.name);
      QVERIFY2(!doc->RecordIfChanged(), c.name);
    }
    QVERIFY(doc->CommitEdit(false));
    QVERIFY(stored(*doc, 1, kObject).isNull());
  }

  void hostileNamesAreStoredAndWrittenAsBaseNames() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    QUrl opened;
    // The opener keeps the URL instead of handing it to the desktop, and returns true as success.
    ObjectCommands::setOpener([&](const QUrl& url) {
      opened = url;
      return true;
    });
    const struct {
      QString name, safe;
    } cases[] = {
        {QStringLiteral("../../x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral("dir/sub\\evil.sh"), QStringLiteral("evil.sh")},
        {QStringLiteral(".."), QStringLiteral("object")},
    };
    for (const auto& c : cases) {
      // The raw name goes straight onto the clipboard, so it is the paste, not the insert dialog,
      // that must reduce it.
      BinClipboard::put(kObjectMime, embedded(c.name, "payload"));
      goTo(*doc, 1);
      enter(f, *doc, kObjectField);
      QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
      QVERIFY(doc->CommitEdit(false));
      QCOMPARE(storedBytes(*doc, 1), embedded(c.safe, "payload"));

      // "開く(&O)": an owner-only copy in the private folder, handed to the
      // desktop.
      opened.clear();
      enter(f, *doc, kObjectField);
      QVERIFY(run(*doc, QStringLiteral("mnuEditObjVerb1")));
      QVERIFY(opened.isLocalFile());
      const QString path = opened.toLocalFile();
      QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(privateFolder()).absoluteFilePath());
      // The stem is the text before the first dot: for "x.txt" it is "x" and the ending is ".txt";
      // for "object" it is the whole name and the ending is empty. The written name must be stem,
      // '-', something else, then the ending.
      const QString stem = c.safe.section(u'.', 0, 0);
      QVERIFY2(QFileInfo(path).fileName().startsWith(stem + u'-'), qPrintable(path));
      QVERIFY(QFileInfo(path).fileName().endsWith(c.safe.mid(stem.size())));
      QCOMPARE(modeOf(path), mode_t(0600));
      QCOMPARE(contentsOf(path), QByteArray("payload"));
      // Each case's copy is removed, so the next case checks only the file it produces.
      QFile::remove(path);
    }
    // Bytes that hold no object are refused.
    BinClipboard::put(kObjectMime, QByteArray("not an object"));
    MessageSeam::clear();
    // Paste stays enabled because the clipboard holds data under kObjectMime; the bytes are then
    // refused with message 54, and the record is left unchanged.
    QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QVERIFY(!doc->RecordIfChanged());
  }

  void saveAsWritesTheFileWhereTheDialogSays() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    BinClipboard::put(kObjectMime, embedded(QStringLiteral("report.pdf"), "%PDF"));
    enter(f, *doc, kObjectField);
    QVERIFY(run(*doc, QStringLiteral("mnuEditPaste")));
    const QString target = f.path(QStringLiteral("saved.pdf"));
    QString proposed;
    ModalSeam::push([&](QDialog& d) {
      auto& fd = dynamic_cast<QFileDialog&>(d);
      // value(0) gives an empty string when nothing is preselected, so the check at 268 fails
      // rather than reading past the list.
      proposed = fd.selectedFiles().value(0);
      fd.selectFile(target);
      d.accept();
    });
    QVERIFY(run(*doc, QStringLiteral("mnuEditObjVerb2")));
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("report.pdf"));
    QCOMPARE(contentsOf(target), QByteArray("%PDF"));
  }

  void theMenusFollowTheObjectAndTheClipboard() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    f.writeFile(QStringLiteral("a.txt"), "AAA");
    enum Clip { Nothing, Text, Object, Files };
    struct Case {
      const char* name;
      bool object;
      Clip clip;
      // cut, copy, paste, paste special, delete, object verbs, insert object
      QList<bool> states;
    };
    // Each states list follows the order of names; for example, an empty field with an object on
    // the clipboard enables only paste, delete and insert object. In every row here, delete and
    // insert are enabled and paste special is disabled.
    const Case cases[] = {
        {"empty field, empty clipboard", false, Nothing, {0, 0, 0, 0, 1, 0, 1}},
        {"empty field, text", false, Text, {0, 0, 0, 0, 1, 0, 1}},
        {"empty field, an object", false, Object, {0, 0, 1, 0, 1, 0, 1}},
        {"empty field, a file list", false, Files, {0, 0, 1, 0, 1, 0, 1}},
        {"an object, empty clipboard", true, Nothing, {1, 1, 0, 0, 1, 1, 1}},
        {"an object, an object", true, Object, {1, 1, 1, 0, 1, 1, 1}},
    };
    const char* names[] = {"mnuEditCut", "mnuEditCopy",   "mnuEditPaste", "mnuEditPasteSpecial",
                           "mnuEditDel", "mnuEditObject", "mnuInsObject"};
    FormPopupMenus& popups = doc->layoutEditor().popups();
    for (const Case& c : cases) {
      goTo(*doc, 1);
      enter(f, *doc, kObjectField);
      // The object is set in the field directly, without the clipboard, so that the clipboard can
      // then be filled independently.
      if (c.object) ObjectCommands(*doc).setObject(kObjectField, EmbeddedFile{QStringLiteral("o.txt"), "o"});
      // The clipboard is cleared after setObject, so it holds only what the case sets.
      BinClipboard::clear();
      if (c.clip == Text) BinClipboard::putText(QStringLiteral("t"));
      if (c.clip == Object) BinClipboard::put(kObjectMime, embedded(QStringLiteral("p.txt"), "p"));
      if (c.clip == Files) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.txt")))});
        QGuiApplication::clipboard()->setMimeData(data);
      }
      doc->updateMenuStates();
      QList<bool> states;
      // Each action is dereferenced without a check, so every entry of names must exist.
      for (const char* name : names) states << doc->menuAction(QString::fromLatin1(name))->isEnabled();
      QVERIFY2(states == c.states, c.name);
      // Both verbs are offered whenever the sub-menu is.
      for (const char* verb : {"mnuEditObjVerb1", "mnuEditObjVerb2"})
        QVERIFY(doc->menuAction(QString::fromLatin1(verb))->isVisible());

      // The object menu as it opens over the field: the same states.
      popups.mnuPopObjClick();
      // The object menu has no paste special, so its cut, copy, paste and delete are checked
      // against positions 0, 1, 2 and 4 of the states.
      const std::pair<const char*, int> entries[] = {
          {"mnuPopObjCut", 0}, {"mnuPopObjCopy", 1}, {"mnuPopObjPaste", 2}, {"mnuPopObjDel", 4}};
      for (const auto& [entry, i] : entries) {
        auto* a = popups.mnuPopObj()->findChild<QAction*>(QString::fromLatin1(entry));
        QVERIFY(a);
        QVERIFY2(a->isEnabled() == c.states[i], entry);
      }
      auto* verbs = popups.mnuPopObj()->findChild<QMenu*>(QStringLiteral("mnuPopObjEdit"));
      QVERIFY(verbs);
      QCOMPARE(verbs->menuAction()->isEnabled(), c.states[5]);
      // Relaxing the states and staying on the record gives up the object set at 299, so the next
      // case starts from the record's stored empty field.
      doc->relaxMenuStates();
      QVERIFY(doc->xTableNavi(NaviMode::Stay));  // the object given up
    }
    // Elsewhere there is no object to insert into.
    enter(f, *doc, 1);
    // With the text field entered, both object entries are disabled whatever the clipboard holds.
    doc->updateMenuStates();
    QVERIFY(!doc->menuAction(QStringLiteral("mnuInsObject"))->isEnabled());
    QVERIFY(!doc->menuAction(QStringLiteral("mnuEditObject"))->isEnabled());
  }

  // A mouse context-menu event is sent to the field's widget at (2, 2); QTRY_VERIFY keeps polling
  // until the menu shows, and the menu is closed afterwards.
  void theRightButtonOpensTheObjectMenu() {
    UiFixture f;
    frmMain* doc = openObjects(f);
    QVERIFY(doc);
    QWidget* box = doc->fieldControl(kObjectField)->widget();
    QMenu* menu = doc->layoutEditor().popups().mnuPopObj();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &event);
    QTRY_VERIFY(menu->isVisible());
    menu->close();
  }
};

QY_UI_TEST(ObjectFieldTest)
#include "ObjectFieldTest.moc"
