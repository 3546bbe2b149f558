// quillory-cli album add: the files of a folder added to a document as the
// album assistant adds them, run as a user runs it.
#include "CliRunner.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "engine/Sqlite.h"
#include "model/AlbumKinds.h"
#include "model/DocumentModel.h"
#include "model/FieldTypes.h"
#include "model/LayoutFile.h"
#include "model/SheetTabs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

namespace {

// What the table holds of one album field, a record a row in table order.
struct AlbumRow {
  QByteArray thumbnail;
  QString link;
  Value date;
  QString heading;
};

// A command line the tool refuses: its exit status and what it says.
struct Refusal {
  QStringList args;
  int exitCode;
  QString stderrHas;
};

class CliAlbum : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString doc, db, photos;
  // Whole seconds, as the date column keeps them.
  const QDateTime taken{QDate(2021, 3, 4), QTime(5, 6, 7)};

  void SetUp() override {
    // A document as the program makes it from a list: 氏名 is its heading.
    const QString csv = dir.filePath(QStringLiteral("旅行.csv"));
    writeFile(csv, QStringLiteral("氏名,メモ\r\n山田,x\r\n").toUtf8());
    doc = dir.filePath(QStringLiteral("旅行.qyp"));
    db = dir.filePath(QStringLiteral("旅行.sqlite"));
    const CliRun made = cli({QStringLiteral("import"), csv, doc});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    // Pictures in the folder and in a subfolder, a damaged one, a PNG (read
    // by this build beyond the standard kinds) and a text file.
    photos = dir.filePath(QStringLiteral("写真"));
    ASSERT_TRUE(QDir().mkpath(photos + QStringLiteral("/旅/奥")));
    picture(QStringLiteral("a.jpg"), QSize(600, 200), "JPG");
    picture(QStringLiteral("旅/b.JPG"), QSize(40, 30), "JPG");
    picture(QStringLiteral("旅/奥/c.png"), QSize(300, 600), "PNG");
    writeFile(photos + QStringLiteral("/旅/broken.jpg"), QByteArray("\xff\xd8\xff\xe0 not a picture"));
    writeFile(photos + QStringLiteral("/memo.txt"), "text");
    for (const QString& f : QDir(photos).entryList(QDir::Files)) stamp(photos + u'/' + f);
    for (const QString& f : QDir(photos + QStringLiteral("/旅")).entryList(QDir::Files))
      stamp(photos + QStringLiteral("/旅/") + f);
  }

  void picture(const QString& name, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    // Colours enough that the 8-bit reduction has work to do.
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(image.save(photos + u'/' + name, format));
    stamp(photos + u'/' + name);
  }

  void stamp(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(taken, QFileDevice::FileModificationTime));
  }

  CliRun add(const QStringList& more = {}) {
    return cli(QStringList{QStringLiteral("album"), QStringLiteral("add"), doc, photos} + more);
  }

  std::vector<AlbumRow> rows(const QString& field) const {
    std::vector<AlbumRow> out;
    auto d = Database::open(db, true);
    auto rs = d->openRecordset(QStringLiteral("SELECT * FROM [Main]"), Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const Value link = rs->value(field + QStringLiteral("のリンク"));
      if (link.isNull()) continue;  // the record of the list itself
      const Value thumbnail = rs->value(field + QStringLiteral("のサムネイル"));
      out.push_back({thumbnail.isNull() ? QByteArray() : thumbnail.byteArray(), link.toText(),
                     rs->value(field + QStringLiteral("の更新日")), rs->value(QStringLiteral("氏名")).toText()});
    }
    return out;
  }

  PropertyStore layout() const {
    PropertyStore s;
    const auto contents = LoadLayoutFile(doc, nullptr);
    EXPECT_TRUE(contents && s.replaceTable(contents->table));
    return s;
  }

  // Runs `album SUBCOMMAND ARGS...` for each refusal: nothing on standard
  // output, the message on standard error.
  void expectRefused(const QString& subcommand, const std::vector<Refusal>& refusals) {
    for (const Refusal& c : refusals) {
      const CliRun r = cli(QStringList{QStringLiteral("album"), subcommand} + c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.stderrHas)) << r.err.constData();
      EXPECT_TRUE(r.out.isEmpty());
    }
  }

  // The saved layout read as the program reads it.
  void readLayout(DocumentModel& model) const {
    const auto contents = LoadLayoutFile(doc, nullptr);
    ASSERT_TRUE(contents && model.store().replaceTable(contents->table));
    model.loadFieldTable();
  }

  QByteArray digest() const {
    return QCryptographicHash::hash(QByteArray(readFile(doc) + readFile(db)), QCryptographicHash::Sha256);
  }
};

}  // namespace

TEST_F(CliAlbum, AddsEachNewPictureOnceWithItsThumbnailPathAndDate) {
  const CliRun r = add();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "4 files added, 0 already registered\n");
  EXPECT_TRUE(r.err.contains("1/4 a.jpg")) << r.err.constData();

  // The folder's own files first, then its subfolders breadth first; the
  // text file is no picture.
  const std::vector<AlbumRow> added = rows(QStringLiteral("写真"));
  ASSERT_EQ(added.size(), 4u);
  QStringList links;
  for (const AlbumRow& row : added) links << row.link;
  EXPECT_EQ(links.first(), photos + QStringLiteral("/a.jpg"));
  EXPECT_EQ(links.last(), photos + QStringLiteral("/旅/奥/c.png"));
  EXPECT_TRUE(links.contains(photos + QStringLiteral("/旅/b.JPG")));
  for (const AlbumRow& row : added) {
    SCOPED_TRACE(row.link.toStdString());
    EXPECT_EQ(row.date.asDate().toDateTime(), taken);
    EXPECT_EQ(row.heading, QFileInfo(row.link).fileName());
    if (row.link.endsWith(QStringLiteral("broken.jpg"))) {
      // Added all the same, without a thumbnail.
      EXPECT_TRUE(row.thumbnail.isEmpty());
      continue;
    }
    const QImage thumbnail = QImage::fromData(row.thumbnail);
    ASSERT_FALSE(thumbnail.isNull());
    // Fitted into the new field's box (2268 twips less its frame), never
    // enlarged, and kept at 8 bits.
    EXPECT_LE(thumbnail.width(), 149);
    EXPECT_LE(thumbnail.height(), 149);
    EXPECT_LE(thumbnail.depth(), 8);
  }
  EXPECT_EQ(QImage::fromData(added[0].thumbnail).size(), QSize(149, 50));

  // The card has the album field the wizard's new-field button makes, and
  // the document remembers what it scanned.
  MemorySheetTabs tabs;
  DocumentModel model(tabs);
  ASSERT_NO_FATAL_FAILURE(readLayout(model));
  const PropertyStore& s = model.store();
  const int fid = model.fields().xFieldToID(QStringLiteral("写真"), 1);
  ASSERT_GT(fid, 0);
  EXPECT_EQ(model.fields().xField(fieldcol::kDisplayForm, fid).toInt(), displayform::kAlbum);
  EXPECT_EQ(model.fields().chain().back(), fid);
  const AlbumSettings album = albumSettingsOf(s.Init(prop::kAlbumSettings, kDocumentId));
  EXPECT_EQ(album.folder, photos);
  EXPECT_EQ(album.field, QStringLiteral("写真"));
  EXPECT_EQ(album.description, QStringLiteral("標準の画像"));
  EXPECT_TRUE(album.patterns.contains(QStringLiteral("*.PNG")));

  // Again: everything is registered, nothing is written.
  const QByteArray before = digest();
  const CliRun again = add();
  ASSERT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_EQ(again.out, "0 files added, 4 already registered\n");
  EXPECT_EQ(digest(), before);
}

TEST_F(CliAlbum, AFieldOfItsOwnAndPatterns) {
  const CliRun r = add({QStringLiteral("--field"), QStringLiteral("旅の写真"), QStringLiteral("--pattern"),
                        QStringLiteral("*.jpg; *.TXT")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "4 files added, 0 already registered\n");
  auto d = Database::open(db, true);
  QStringList columns;
  for (const FieldDef& f : d->tableDef(QStringLiteral("Main")).fields) columns << f.name;
  EXPECT_EQ(columns.mid(columns.size() - 3),
            (QStringList{QStringLiteral("旅の写真のサムネイル"), QStringLiteral("旅の写真のリンク"),
                         QStringLiteral("旅の写真の更新日")}));
  EXPECT_EQ(d->tableDef(QStringLiteral("Main")).field(QStringLiteral("旅の写真のリンク"))->size, 255);
  d->close();
  QStringList links;
  for (const AlbumRow& row : rows(QStringLiteral("旅の写真"))) {
    links << QFileInfo(row.link).fileName();
    // A file that is no picture is linked, without a thumbnail.
    if (row.link.endsWith(QStringLiteral(".txt"))) {
      EXPECT_TRUE(row.thumbnail.isEmpty());
    }
  }
  links.sort();
  EXPECT_EQ(links, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.JPG"), QStringLiteral("broken.jpg"),
                                QStringLiteral("memo.txt")}));
  EXPECT_EQ(albumSettingsOf(layout().Init(prop::kAlbumSettings, kDocumentId)).field, QStringLiteral("旅の写真"));

  // The settings now name that field and those patterns: the PNG is added
  // only when asked for.
  const CliRun png = add({QStringLiteral("--pattern"), QStringLiteral("*.PNG")});
  ASSERT_EQ(png.exitCode, 0) << png.err.constData();
  EXPECT_EQ(png.out, "1 files added, 0 already registered\n");
  EXPECT_EQ(rows(QStringLiteral("旅の写真")).size(), 5u);
}

TEST_F(CliAlbum, RefusalsLeaveTheDocumentAsItWas) {
  const QByteArray before = digest();
  expectRefused(QStringLiteral("add"), {
      {{doc, dir.filePath(QStringLiteral("ない"))}, 1, QStringLiteral("パスが見つかりません。76")},
      {{doc, photos, QStringLiteral("--field"), QStringLiteral("氏名")}, 1, QStringLiteral("ﾌｨｰﾙﾄﾞ [氏名] が見つかりません。")},
      {{doc}, 2, QStringLiteral("album add takes")},
      {{db, photos}, 2, QStringLiteral("album add takes")},
      {{doc, photos, QStringLiteral("--pattern")}, 2, QStringLiteral("album add takes")},
      {{doc, photos, QStringLiteral("--size"), QStringLiteral("1")}, 2, QStringLiteral("album add takes")},
  });
  EXPECT_EQ(digest(), before);

  // Another program is writing to the database: the pass runs on the
  // working copy, the save is refused, and nothing is written.
  {
    Connection other(db, false, false);
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    const CliRun r = add();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("4/4 ")) << r.err.constData();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("保存することができません"))) << r.err.constData();
    other.exec(QStringLiteral("ROLLBACK"));
  }
  EXPECT_EQ(digest(), before);

  // A document that cannot be written is not worked on at all.
  ASSERT_TRUE(QFile::setPermissions(db, QFileDevice::ReadOwner));
  if (!QFileInfo(db).isWritable()) {
    const CliRun r = add();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("保存することができません"))) << r.err.constData();
    EXPECT_EQ(digest(), before);
  }
}

// album field: the field alone, where it is asked for, the settings left as
// they are (how the picture-album template gets its field).
TEST_F(CliAlbum, AnAlbumFieldMadeAloneAfterAFieldOfTheCard) {
  const auto fieldRun = [&](const QStringList& more) {
    return cli(QStringList{QStringLiteral("album"), QStringLiteral("field"), doc} + more);
  };
  const QByteArray before = digest();
  expectRefused(QStringLiteral("field"), {
      // A field of another kind under that name, an unknown field to follow.
      {{doc, QStringLiteral("メモ")}, 1, QStringLiteral("ﾌｨｰﾙﾄﾞ [メモ] が見つかりません。")},
      {{doc, QStringLiteral("写真"), QStringLiteral("--after"), QStringLiteral("住所")}, 1,
       QStringLiteral("ﾌｨｰﾙﾄﾞ [住所] が見つかりません。")},
      {{doc}, 2, QStringLiteral("album field takes")},
      {{db, QStringLiteral("写真")}, 2, QStringLiteral("album field takes")},
      {{doc, QStringLiteral("写真"), QStringLiteral("--after")}, 2, QStringLiteral("album field takes")},
      {{doc, QStringLiteral("写真"), QStringLiteral("--pattern"), QStringLiteral("*.jpg")}, 2,
       QStringLiteral("album field takes")},
  });
  EXPECT_EQ(digest(), before);

  const CliRun made = fieldRun({QStringLiteral("写真"), QStringLiteral("--after"), QStringLiteral("氏名")});
  ASSERT_EQ(made.exitCode, 0) << made.err.constData();
  MemorySheetTabs tabs;
  DocumentModel model(tabs);
  ASSERT_NO_FATAL_FAILURE(readLayout(model));
  const FieldTable& t = model.fields();
  const int fid = t.xFieldToID(QStringLiteral("写真"), 1);
  ASSERT_GT(fid, 0);
  EXPECT_EQ(t.xField(fieldcol::kDisplayForm, fid).toInt(), displayform::kAlbum);
  EXPECT_EQ(t.chain(), (std::vector<int>{t.xFieldToID(QStringLiteral("氏名"), 1), fid,
                                         t.xFieldToID(QStringLiteral("メモ"), 1)}));
  const AlbumSettings album = albumSettingsOf(model.store().Init(prop::kAlbumSettings, kDocumentId));
  EXPECT_TRUE(album.folder.isEmpty());
  EXPECT_TRUE(album.field.isEmpty());
  EXPECT_TRUE(rows(QStringLiteral("写真")).empty());

  // Asked again, nothing is written; the pass then fills that field.
  const QByteArray withField = digest();
  EXPECT_EQ(fieldRun({QStringLiteral("写真")}).exitCode, 0);
  EXPECT_EQ(digest(), withField);
  const CliRun r = add();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(rows(QStringLiteral("写真")).size(), 4u);
}
