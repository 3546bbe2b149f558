// The album assistant's pass that adds files: a folder tree scanned for the
// kind's patterns, a new record for each file not registered yet (in the
// order of the scan, with its thumbnail), nothing asked when nothing is new,
// Cancel after the current file, and the assistant's menu leading to it.
#include "ui/UiTest.h"
#include "ui/album/AlbumSupport.h"

#include "model/AlbumKinds.h"
#include "ui/album/dlgTolAlbum.h"
#include "ui/album/dlgTolAlbumWiz.h"
#include "ui/shell/ProgressWindows.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace qy;
using namespace qy::uitest;

namespace {

// photos/a.jpg, photos/b.JPG, photos/notes.txt, photos/sub/c.jpg.
QString makePhotos(const UiFixture& f) {
  const QString root = f.path(QStringLiteral("photos"));
  QDir().mkpath(root + QStringLiteral("/sub"));
  const auto write = [](const QString& path, QColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPG");
  };
  write(root + QStringLiteral("/a.jpg"), Qt::red);
  write(root + QStringLiteral("/b.JPG"), Qt::green);
  write(root + QStringLiteral("/sub/c.jpg"), Qt::blue);
  QFile notes(root + QStringLiteral("/notes.txt"));
  notes.open(QIODevice::WriteOnly);
  return root;
}

void setFolder(Album& a, const QString& folder) {
  AlbumSettings s = albumSettingsOf(a.doc->store().Init(prop::kAlbumSettings, kDocumentId));
  s.folder = folder;
  a.doc->store().letInit(prop::kAlbumSettings, kDocumentId, albumSettingsValue(s));
}

// The links stored, in the table's order (the record being added stored first).
QStringList links(Album& a) {
  if (!a.doc->CommitEdit(false)) return {QStringLiteral("not stored")};
  QStringList out;
  const QString column = a.doc->document().model().fields().dataNames(a.fid).value(1);
  auto rs = a.doc->document().database()->openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
  for (; !rs->isEOF(); rs->moveNext())
    if (const Value v = rs->value(column); !v.isNull()) out << QFileInfo(v.toText()).fileName();
  return out;
}

}  // namespace

class AlbumAddFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void newFilesBecomeRecordsInTheOrderOfTheScan() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    setFolder(a, makePhotos(f));
    MessageSeam::answerNext(0);  // OK: add them
    a.doc->AlbumAddFiles();
    QCOMPARE(MessageSeam::shown().size(), 1);
    QCOMPARE(MessageSeam::shown().first().number, 39);
    QVERIFY(MessageSeam::shown().first().text.startsWith(QStringLiteral("3件のﾌｧｲﾙを追加します")));
    // The last record added is stored and listed like the others.
    QCOMPARE(a.doc->records()->editMode(), EditMode::None);
    QCOMPARE(a.doc->records()->recordCount(), 4);
    // The folder's own files first, then its subfolder's.
    QStringList got = links(a);
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.last(), QStringLiteral("c.jpg"));
    got.sort();
    QCOMPARE(got, (QStringList{"a.jpg", "b.JPG", "c.jpg"}));
    // The last record added shows its picture, and the heading its name.
    QVERIFY(!a.box()->picture().isNull());
    QVERIFY(!progressWindow());

    // Run again: nothing new, nothing asked, nothing added.
    MessageSeam::clear();
    a.doc->AlbumAddFiles();
    QVERIFY(MessageSeam::shown().isEmpty());
    QCOMPARE(links(a).size(), 3);
    // A new file among them: only that one.
    QImage(10, 10, QImage::Format_RGB32).save(f.path(QStringLiteral("photos/sub/d.jpg")), "JPG");
    MessageSeam::answerNext(0);
    a.doc->AlbumAddFiles();
    QCOMPARE(MessageSeam::shown().first().text.left(5), QStringLiteral("1件のﾌｧ"));
    QCOMPARE(links(a).size(), 4);
  }

  void cancelAndRefusalsLeaveWhatWasAdded() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    setFolder(a, makePhotos(f));
    // Cancel at the question: nothing.
    MessageSeam::answerNext(1);
    a.doc->AlbumAddFiles();
    QCOMPARE(links(a).size(), 0);
    // Cancel in the progress window while the first file is added: the pass
    // stops after it.
    MessageSeam::answerNext(0);
    bool pressed = false;
    QObject guard;
    auto* timer = new QTimer(&guard);
    QObject::connect(timer, &QTimer::timeout, &guard, [&] {
      if (dlgSubMsgEnhance* w = progressWindow(); w && !pressed && w->xNowOn().endsWith(u"jpg", Qt::CaseInsensitive)) {
        w->xfCancel = true;
        pressed = true;
      }
    });
    timer->start(0);
    a.doc->AlbumAddFiles();
    QVERIFY(pressed);
    QCOMPARE(links(a).size(), 1);
    // The field the settings name is gone: message 18, nothing added.
    AlbumSettings s = albumSettingsOf(a.doc->store().Init(prop::kAlbumSettings, kDocumentId));
    s.field = QStringLiteral("ない");
    a.doc->store().letInit(prop::kAlbumSettings, kDocumentId, albumSettingsValue(s));
    MessageSeam::clear();
    a.doc->AlbumAddFiles();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{18});
    QCOMPARE(links(a).size(), 1);
  }

  void theAssistantLeadsThroughTheWizardToTheFiles() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    const QString folder = makePhotos(f);
    ModalSeam::push([](QDialog& d) { dynamic_cast<dlgTolAlbum&>(d).choiceButton(dlgTolAlbum::kWizard)->click(); });
    ModalSeam::push([&](QDialog& d) {
      auto& w = dynamic_cast<dlgTolAlbumWiz&>(d);
      const auto pick = [](QListWidget* list, const QString& text) {
        QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
        QVERIFY(item);
        list->setCurrentItem(item);
        item->setSelected(true);
      };
      pick(w.kindList(), QStringLiteral("標準の画像"));
      w.nextButton()->click();
      w.folderBox()->setText(folder);
      w.nextButton()->click();
      pick(w.fieldList(), kAlbum);
      w.nextButton()->click();
      w.startButton()->click();
    });
    MessageSeam::answerNext(0);
    a.doc->document().model().setDirty(false);
    a.doc->mnuToolAlbumAssist();
    const AlbumSettings s = albumSettingsOf(a.doc->store().Init(prop::kAlbumSettings, kDocumentId));
    QCOMPARE(s.description, QStringLiteral("標準の画像"));
    QCOMPARE(s.folder, folder);
    QVERIFY(a.doc->document().model().dirty());
    QCOMPARE(links(a).size(), 3);
    // The menu's other choices run the passes; Cancel runs nothing.
    ModalSeam::push([](QDialog& d) { d.reject(); });
    MessageSeam::clear();
    a.doc->mnuToolAlbumAssist();
    QVERIFY(MessageSeam::shown().isEmpty());
    ModalSeam::push([](QDialog& d) { dynamic_cast<dlgTolAlbum&>(d).choiceButton(dlgTolAlbum::kUpdateChanged)->click(); });
    a.doc->mnuToolAlbumAssist();
    QVERIFY(MessageSeam::shown().isEmpty());  // nothing changed: nothing asked
  }
};

QY_UI_TEST(AlbumAddFilesTest)
#include "AlbumAddFilesTest.moc"
