// What the record editing tests share: a document over a table of their own,
// typing into its fields from the keyboard, and reading what was stored.
#pragma once

#include "ui/UiFixture.h"

#include "engine/Recordset.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "ui/document/FieldControls.h"
#include "ui/shell/Native.h"

#include <QListView>
#include <QTest>

namespace qy::uitest {

struct FieldSpec {
  const char* name;
  int type;
  int size;
  bool printCheck = false;  // the field's "PrintCheck" property
};

// A document over the table 名簿 with `rows` records; a text field holds
// its name and the record's number ("名前1"), the others nothing.
inline frmMain* openFields(UiFixture& f, const std::vector<FieldSpec>& fields, int rows) {
  const QString path = f.path(QStringLiteral("名簿%1.sqlite").arg(rows));
  {
    auto db = Database::create(path);
    TableDef t;
    t.name = QStringLiteral("名簿");
    for (const FieldSpec& wanted : fields) {
      FieldDef fd;
      fd.name = QString::fromUtf8(wanted.name);
      fd.type = wanted.type;
      fd.size = wanted.type == fieldtype::kText ? wanted.size : 0;
      fd.attributes = fieldattr::forType(wanted.type);
      if (wanted.printCheck) fd.properties.insert(QStringLiteral("PrintCheck"), Value::boolean(true));
      t.fields.push_back(fd);
    }
    db->createTable(t);
    auto rs = db->openRecordset(t.name);
    for (int i = 1; i <= rows; ++i) {
      rs->addNew();
      for (const FieldSpec& wanted : fields)
        if (wanted.type == fieldtype::kText)
          rs->setValue(QString::fromUtf8(wanted.name), Value(QString::fromUtf8(wanted.name) + QString::number(i)));
      rs->update();
    }
    db->close();
  }
  frmMain* doc = MenuFileOpen(path);
  if (doc) {
    doc->ensureWritable();
    doc->runPendingTasks();
  }
  return doc;
}

// The program's card design `chunk` (2: the address labels) made a card sheet
// of the document and shown; null when it could not be.
inline frmMain* showNewCardSheet(frmMain* doc, int chunk) {
  if (!doc) return nullptr;
  const int id = doc->xCardSheetBuild(0, QCoreApplication::applicationDirPath() + QStringLiteral("/quillory-cards.qyc"),
                                      chunk, Value());
  if (id <= 0) return nullptr;
  doc->cardTabClicked(doc->document().model().tabOf(id));
  doc->runPendingTasks();
  return doc->shownCardSheet() == id ? doc : nullptr;
}

// A document over 名簿 with two text fields, 名前 and 住所, and a long 番号.
inline frmMain* openNameAddressNumber(UiFixture& f, int rows = 3) {
  return openFields(f, {{"名前", fieldtype::kText, 20}, {"住所", fieldtype::kText, 20}, {"番号", fieldtype::kLong, 0}},
                    rows);
}

// Gives a field the focus from the keyboard (its text selected); field 0
// means the heading list, out of every field.
inline void enter(UiFixture& f, frmMain& doc, int fid) {
  if (!f.frame->isActiveWindow()) {
    f.frame->activateWindow();
    (void)QTest::qWaitForWindowActive(f.frame.get());
  }
  QWidget* w = fid > 0 ? doc.fieldControl(fid)->focusWidgets().first() : static_cast<QWidget*>(doc.headingList());
  // Entered afresh, as Tab would, even when it has the focus already.
  if (w->hasFocus() && fid > 0) doc.headingList()->setFocus(Qt::TabFocusReason);
  w->setFocus(Qt::TabFocusReason);
  QVERIFY(w->hasFocus());
}

// Types text key by key (QTest's own typing knows only ASCII).
inline void typeKeys(QWidget* editor, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
      QTest::keyClick(editor, char(ch.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// Replaces a field's text by typing, leaving the caret in the field.
inline void typeInto(UiFixture& f, frmMain& doc, int fid, const QString& text) {
  doc.runPendingTasks();
  enter(f, doc, fid);
  QWidget* editor = doc.fieldControl(fid)->focusWidgets().first();
  // Entered from the keyboard the text is selected; made sure of here, so
  // that typing replaces it wherever the focus came from.
  if (auto* c = dynamic_cast<TextFieldControl*>(doc.fieldControl(fid))) c->selectAll();
  if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Delete);
  typeKeys(editor, text);
}

// The main table's fields in their order.
inline QStringList columns(frmMain& doc) {
  QStringList names;
  for (const FieldDef& d : doc.document().database()->tableDef(doc.document().mainTable()).fields) names << d.name;
  return names;
}

// The titles of the card's fields in layout order.
inline QStringList titles(frmMain& doc) {
  QStringList out;
  const FieldTable& t = doc.document().model().fields();
  for (int fid : t.chain()) out << t.xField(fieldcol::kTitle, fid).toText();
  return out;
}

inline QString shownText(frmMain& doc, int fid) {
  doc.runPendingTasks();
  auto* c = dynamic_cast<TextFieldControl*>(doc.fieldControl(fid));
  return c ? c->text() : QString();
}

inline Value storedIn(Database& db, int row, const QString& field) {
  auto rs = db.openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
  rs->setAbsolutePosition(row - 1);
  return rs->value(field);
}

// What the working copy holds.
inline Value stored(frmMain& doc, int row, const QString& field) {
  return storedIn(*doc.document().database(), row, field);
}
inline QString storedText(frmMain& doc, int row, const QString& field) { return stored(doc, row, field).toText(); }

// Every record's value of a field, as text, in the table's order.
inline QStringList texts(frmMain& doc, const QString& field) {
  QStringList out;
  auto rs = doc.document().database()->openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
  for (; !rs->isEOF(); rs->moveNext()) out << rs->value(field).toText();
  return out;
}

// What a saved database holds.
inline QString textIn(const QString& path, int row, const QString& field) {
  return storedIn(*Database::open(path, true), row, field).toText();
}

// A field shown as a multi-line box.
inline void makeMultiLine(frmMain& doc, int fid) {
  FieldTable& t = doc.document().model().fields();
  t.setXField(fieldcol::kDisplayForm, fid, Value::int16(displayform::kTextMulti));
  t.setXField(fieldcol::kHeight, fid, Value::int32(900));
  doc.FieldControlBuild(fid, BuildMode::Recreate);
  doc.FormDraw();
}

// A query sheet as the query commands make one: a saved query and a sheet
// of kind 4 with its tab at the end of the table pane.
inline int addQuerySheet(frmMain& doc, const QString& name, const QString& sql) {
  doc.document().database()->createQuery(name, sql);
  PropertyStore& s = doc.store();
  const int id = s.InitNewID();
  s.letInit(prop::kKind, id, Value::int16(sheetkind::kQuery));
  s.letInit(prop::kName, id, Value(name));
  s.letInit(prop::kSql, id, Value(sql));
  doc.document().model().AddSheet(id, name);
  return id;
}

// A document of 名前 and the counter 番号 (its field's id in `counterFid`)
// whose second record of three was deleted: the counter reads 1, 3.
inline frmMain* openCounterWithGap(UiFixture& f, int& counterFid) {
  frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 3);
  if (!doc) return nullptr;
  FieldPropertyVector counter;
  counter.name = QStringLiteral("番号");
  counter.type = fieldtype::kLong;
  counter.attributes = fieldattr::kCounter;
  counterFid = doc->xFieldNew(counter, displayform::kWideText, 1, 0);
  if (counterFid <= 0) return nullptr;
  doc->document().database()->execute(QStringLiteral("DELETE FROM [名簿] WHERE [名前] = '名前2'"));
  doc->CommitEdit(true);
  return doc;
}

}  // namespace qy::uitest
