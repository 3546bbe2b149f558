// The form sheet: controls by display form, their sizes and kinds, the
// layout order and the tab order.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "support/PictureBytes.h"

#include "model/EmbeddedFile.h"
#include "model/FieldFormats.h"
#include "model/FieldTypes.h"
#include "ui/controls/Imecomp.h"
#include "ui/controls/TextBoxW.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/shell/Native.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// Opens a CSV document whose header and one record make fields 1, 2 and 3 the columns 名前, 読み and
// メモ, in that order; the layout-order test checks the table's names against this order.
frmMain* openFields(UiFixture& f) { return f.openCsv(QStringLiteral("f.csv"), "名前,読み,メモ\r\nあ,a,x\r\n"); }

// A document over a table of a name (field 1) and an object (field 2), one
// record per row.
frmMain* openObjects(UiFixture& f, const std::vector<std::pair<const char16_t*, QByteArray>>& rows) {
  // The database handle lives only inside the inner block and is closed there, so it is gone
  // before MenuFileOpen opens the same path as a document.
  const QString path = f.path(QStringLiteral("obj.sqlite"));
  {
    auto db = Database::create(path);
    TableDef t;
    t.name = QStringLiteral("物");
    FieldDef name;
    name.name = QStringLiteral("名");
    t.fields.push_back(name);
    FieldDef object;
    object.name = QStringLiteral("添付");
    // The object field is a long binary of size 0, with the attributes that fieldattr gives its
    // type.
    object.type = fieldtype::kLongBinary;
    object.size = 0;
    object.attributes = fieldattr::forType(object.type);
    t.fields.push_back(object);
    db->createTable(t);
    auto rs = db->openRecordset(t.name);
    // Each pair adds one record, and its bytes are stored as given, so a test can store bytes that
    // are not a readable embedded file.
    for (const auto& [text, bytes] : rows) {
      rs->addNew();
      rs->setValue(QStringLiteral("名"), Value(QString::fromUtf16(text)));
      rs->setValue(QStringLiteral("添付"), Value::bytes(bytes));
      rs->update();
    }
    db->close();
  }
  // Pending tasks are run only when a document came back; a null result is returned for the
  // caller's QVERIFY to catch.
  frmMain* doc = MenuFileOpen(path);
  if (doc) doc->runPendingTasks();
  return doc;
}

// A format that sets only the given columns, applied to one field.
void applyFormat(frmMain& doc, int fid, const std::vector<std::pair<int, Value>>& columns) {
  // Only the listed columns are set on an otherwise empty format.
  Value format = emptyFieldFormat();
  for (const auto& [col, v] : columns) format.setAt(col, v);
  // The field is made the only selected field and the current one, because xFieldPropertyArray
  // applies the format to the selected fields.
  doc.setLayoutSelection({fid}, fid);
  doc.xFieldPropertyArray(format);
  doc.runPendingTasks();
}

// Whether a field's box shows the dotted focus frame inside its edge.
bool showsFocusFrame(QWidget* w) {
  QImage shot(w->size(), QImage::Format_RGB32);
  w->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  // The column checked is one pixel inside the contents' left edge, over rows inset by one at the
  // top and two at the bottom.
  const QRect inner = w->contentsRect().adjusted(1, 1, -2, -2);
  const QRgb ink = w->palette().color(QPalette::WindowText).rgb();
  int dots = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y) dots += shot.pixel(inner.left(), y) == ink;
  // More than two pixels in the text colour, rather than any, are needed to count as a frame.
  return dots > 2;
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT
 private slots:
  // The two seams are cleared before every test slot, so state left by one test does not carry
  // into the next.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void textBoxesTurnMultiLineByTheirHeight() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // Display form and height are written straight into field 1's row of the field table, and a
    // Reapply build reads them back.
    t.setXField(fieldcol::kDisplayForm, 1, Value::int16(displayform::kTextLine));
    t.setXField(fieldcol::kHeight, 1, Value::int16(600));
    doc->FieldControlBuild(1, BuildMode::Reapply);
    // A height of 600 changes the stored display form itself to multi-line, not only the control;
    // 284 changes it back.
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 1).toInt(), int(displayform::kTextMulti));
    QVERIFY(dynamic_cast<TextFieldControl*>(doc->fieldControl(1))->multiLine());
    t.setXField(fieldcol::kHeight, 1, Value::int16(284));
    doc->FieldControlBuild(1, BuildMode::Reapply);
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 1).toInt(), int(displayform::kTextLine));
    QVERIFY(!dynamic_cast<TextFieldControl*>(doc->fieldControl(1))->multiLine());
    // Display-form changes made by the build mark the document dirty.
    QVERIFY(doc->document().dirty());
  }

  void inputMethodModeOfWideTextFields() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // The IME mode value is checked only for passing unchanged from the field table to the wide
    // text box.
    t.setXField(fieldcol::kImeMode, 1, Value::int16(2));
    doc->FieldControlBuild(1, BuildMode::Reapply);
    auto* text = dynamic_cast<TextFieldControl*>(doc->fieldControl(1));
    QVERIFY(text && text->wideBox());
    QCOMPARE(text->wideBox()->IMEMode(), 2);
  }

  void yesNoGroupWithoutCaptions() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // Three data names give a check group of three boxes, with no captions until a format turns
    // them on.
    t.setXField(fieldcol::kDisplayForm, 2, Value::int16(displayform::kCheck));
    t.setXField(fieldcol::kDataNames, 2, Value::list({Value(QStringLiteral("a")), Value(QStringLiteral("b")),
                                                      Value(QStringLiteral("c"))}));
    doc->FieldControlBuild(2, BuildMode::Recreate);
    auto* group = dynamic_cast<CheckFieldControl*>(doc->fieldControl(2));
    QVERIFY(group);
    QCOMPARE(group->count(), 3);
    const QList<QCheckBox*> boxes = group->checks();
    int bottom = 0;
    for (QCheckBox* b : boxes) {
      QVERIFY(b->text().isEmpty());
      // Each box starts 2 pixels below the previous one's bottom, so the first sits at y 2.
      QCOMPARE(b->y(), bottom + 2);
      bottom = b->geometry().bottom() + 1;
      // The box's left plus half of a 13-pixel indicator must lie within 2 pixels of the group's
      // centre: with a group width of 100 the centre is 50, so x may be 42 to 46.
      QVERIFY(qAbs((b->x() + 13 / 2) - group->widget()->width() / 2) <= 2);  // centred
    }
    // The group is 4 pixels taller than the last box's bottom.
    QCOMPARE(group->widget()->height(), bottom + 4);
    // The focus frame shows only while one of the group's boxes has the focus.
    QVERIFY(!showsFocusFrame(group->widget()));
    f.focus(boxes[1]);
    QVERIFY(showsFocusFrame(group->widget()));
    // Captions switched on by a format: each box says its data field and
    // starts at the group's left edge.
    applyFormat(*doc, 2, {{fieldcol::kCheckCaptions, Value::boolean(true)}});
    // The format updates the existing check group; the control is not replaced.
    QCOMPARE(doc->fieldControl(2), group);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(boxes[i]->text(), QString(QChar(u'a' + i)));
      QCOMPARE(boxes[i]->x(), 2);
    }
  }

  void aFormatReachesTheWideTextBoxThereIs() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    auto* text = dynamic_cast<TextFieldControl*>(doc->fieldControl(1));
    QVERIFY(text && text->wideBox());
    TextBoxW* box = text->wideBox();
    // The font list gives the face, point size 14, bold on, two further flags off and a colour;
    // the checks below show the colour reaching ForeColor.
    const Value font = Value::list({Value(u"ＭＳ 明朝"), Value::int16(14), Value::boolean(true), Value::boolean(false),
                                    Value::boolean(false), Value::int32(0x0000FF)});
    // A height of 1200 is tall enough for two lines of a 14-point font, which is what turns the
    // box multi-line.
    applyFormat(*doc, 1,
                {{fieldcol::kFont, font},
                 {fieldcol::kBackColour, Value::int32(0xC0FFFF)},
                 {fieldcol::kSpecialEffect, Value::int32(1)},
                 {fieldcol::kBorderColour, Value::int32(0xFF0000)},
                 {fieldcol::kCodePage, Value::int16(1252)},
                 {fieldcol::kHeight, Value::int16(1200)}});
    // The same box, with every setting of the format.
    QCOMPARE(doc->fieldControl(1), text);
    // The same TextBoxW object takes every setting; the box is updated in place.
    QCOMPARE(text->wideBox(), box);
    QCOMPARE(box->SpecialEffect(), 1);
    QCOMPARE(box->BorderColor(), 0xFF0000u);
    QCOMPARE(box->CodePage(), 1252);
    QCOMPARE(box->BackColor(), 0xC0FFFFu);
    QCOMPARE(box->ForeColor(), 0x0000FFu);
    QVERIFY(box->hWnd()->font().bold());
    QCOMPARE(box->hWnd()->font().pointSize(), 14);
    // Tall enough for two lines of its font: a multi-line editor, the
    // record's text still in it.
    QVERIFY(box->MultiLine());
    // In multi-line mode the box's window is a QPlainTextEdit, and its text carries over from the
    // single-line editor.
    QVERIFY(qobject_cast<QPlainTextEdit*>(box->hWnd()));
    QCOMPARE(box->Text(), QStringLiteral("あ"));
    // Going back to a height of 284 makes the box single-line again, and the special effect in the
    // same format is applied too.
    applyFormat(*doc, 1, {{fieldcol::kHeight, Value::int16(284)}, {fieldcol::kSpecialEffect, Value::int32(7)}});
    QVERIFY(!box->MultiLine());
    QCOMPARE(box->SpecialEffect(), 7);
    QCOMPARE(box->Text(), QStringLiteral("あ"));
  }

  void aMemoOfANewFormHasTheMultiLineDefaults() {
    UiFixture f;
    // This openFields is the shared uitest helper, which builds a new form from field definitions,
    // not the CSV helper above.
    frmMain* doc = qy::uitest::openFields(f, {{"名前", fieldtype::kText, 20}, {"備考", fieldtype::kMemo, 0}}, 1);
    QVERIFY(doc);
    const FieldTable& t = doc->document().model().fields();
    // The memo field gets the wide-text display form, a height of 454 twips against the text
    // field's 284, and the multi-line flag.
    QCOMPARE(t.xField(fieldcol::kDisplayForm, 2).toInt(), int(displayform::kWideText));
    QCOMPARE(doc->fieldControl(1)->widget()->height(), twipsToPixels(284, doc));
    QCOMPARE(doc->fieldControl(2)->widget()->height(), twipsToPixels(454, doc));
    QVERIFY(t.xField(fieldcol::kMultiLine, 2).toBool());
    QVERIFY(dynamic_cast<TextFieldControl*>(doc->fieldControl(2))->multiLine());
  }

  void aFieldTallerThanTheFormCanBeScrolledTo() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    // The scroll bar and client area are found by their object names.
    auto* bar = doc->findChild<QScrollBar*>(QStringLiteral("vscFrm"));
    auto* client = doc->findChild<QWidget*>(QStringLiteral("picClient"));
    QVERIFY(bar && client);
    QVERIFY(!bar->isVisible());
    // A field 30000 twips tall is far taller than the client, so the bar appears.
    applyFormat(*doc, 3, {{fieldcol::kHeight, Value::int16(30000)}});
    QVERIFY(bar->isVisible());
    // At the end of the range the field's bottom is in view.
    bar->setValue(bar->maximum());
    QWidget* field = doc->fieldControl(3)->widget();
    // The field's bottom in client coordinates is the surface's vertical offset plus the field's
    // bottom; at the bar's maximum it must lie in the lower half of the client, neither cut off
    // nor scrolled far past.
    const int bottom = doc->formSurface()->y() + field->geometry().bottom();
    QVERIFY2(bottom < client->height() && bottom > client->height() / 2, qPrintable(QString::number(bottom)));
    // Short again: no bar, the surface back at the top.
    applyFormat(*doc, 3, {{fieldcol::kHeight, Value::int16(284)}});
    QVERIFY(!bar->isVisible());
    QCOMPARE(doc->formSurface()->y(), 0);
  }

  void objectPicturesFollowTheirSizeMode() {
    UiFixture f;
    // The PNG is 20 by 10 pixels, so each size mode below gives a known pixmap size.
    const QByteArray png = test::pngOf(QSize(20, 10), qRgb(200, 10, 10));
    frmMain* doc = openObjects(f, {{u"絵", makeEmbeddedFile({QStringLiteral("赤.png"), png})}});
    QVERIFY(doc);
    auto* box = dynamic_cast<PictureFieldControl*>(doc->fieldControl(2));
    QVERIFY(box);
    auto* label = qobject_cast<QLabel*>(box->widget());
    QCOMPARE(box->sizeMode(), int(PictureFieldControl::kZoom));  // the default of new fields
    // The picture area is taken as the label less 4 pixels in each direction.
    const auto inner = [label] { return label->size() - QSize(4, 4); };
    struct Case {
      int mode;
      QSize shown;
    };
    // Clip and AutoSize keep the picture's own 20 by 10; Stretch fills the area; Zoom keeps the
    // 2:1 ratio, so an area of 100 by 80 gives 100 by 50.
    const Case cases[] = {{PictureFieldControl::kClip, QSize(20, 10)},
                          {PictureFieldControl::kStretch, inner()},
                          {PictureFieldControl::kAutoSize, QSize(20, 10)},
                          {PictureFieldControl::kZoom, QSize(20, 10).scaled(inner(), Qt::KeepAspectRatio)}};
    for (const Case& c : cases) {
      applyFormat(*doc, 2, {{fieldcol::kOleSizeMode, Value::int16(qint16(c.mode))}});
      QCOMPARE(box->sizeMode(), c.mode);
      QCOMPARE(label->pixmap().size(), c.shown);
    }
    // Stretched, the picture follows the box to its new size.
    applyFormat(*doc, 2, {{fieldcol::kOleSizeMode, Value::int16(PictureFieldControl::kStretch)}});
    applyFormat(*doc, 2, {{fieldcol::kWidth, Value::int16(4000)}});
    QCOMPARE(label->width(), twipsToPixels(4000, doc));
    QCOMPARE(label->pixmap().size(), inner());
  }

  void movingTheFirstFieldAfterAnother() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // The chain is the layout order of the fields, starting in column order.
    QCOMPARE(t.chain(), (std::vector<int>{1, 2, 3}));
    // Moving field 1 after field 2 reorders the chain and makes field 2 the form's first field.
    doc->xFieldPosition(1, PositionMode::Move, 0, 2);
    QCOMPARE(t.chain(), (std::vector<int>{2, 1, 3}));
    QCOMPARE(doc->store().Init(prop::kFirstField, kFormSheetId).toInt(), 2);
    // Along the focus chain, field 2 now comes before field 1, then field 3.
    QList<int> order;
    QWidget* w = doc->fieldControl(2)->widget();
    // The walk follows the focus chain from field 2's widget and records each field the first time
    // it reaches that field's widget or one of its children; the 200-step cap ends the loop if
    // fewer than three fields are reached.
    for (int steps = 0; steps < 200 && order.size() < 3; ++steps, w = w->nextInFocusChain())
      for (int fid : {1, 2, 3}) {
        QWidget* field = doc->fieldControl(fid)->widget();
        if ((w == field || field->isAncestorOf(w)) && !order.contains(fid)) order << fid;
      }
    QCOMPARE(order, (QList<int>{2, 1, 3}));
    // The table's fields follow the layout order too.
    QStringList names;
    // The table definition's fields are reordered to match the layout.
    for (const FieldDef& d : doc->document().database()->tableDef(doc->document().mainTable()).fields) names << d.name;
    QCOMPARE(names.mid(0, 3), (QStringList{QStringLiteral("読み"), QStringLiteral("名前"), QStringLiteral("メモ")}));
    // After a redraw, field 2 stands above field 1.
    doc->FormDraw();
    QVERIFY(doc->fieldControl(2)->widget()->y() < doc->fieldControl(1)->widget()->y());
  }

  void typingFillsTheReadingFieldInItsCharacterType() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    FieldTable& t = doc->document().model().fields();
    // Field 2, named 読み, becomes the reading field of field 1.
    t.setXField(fieldcol::kReadingField, 1, Value(QStringLiteral("読み")));
    // Each reading type is tried in turn: 0 is expected to give half-width katakana, 4 full-width
    // katakana and 36 hiragana.
    for (const auto& [type, expected] : {std::pair{0, QStringLiteral("ﾔﾏﾀﾞ")}, std::pair{4, QStringLiteral("ヤマダ")},
                                         std::pair{36, QStringLiteral("やまだ")}}) {
      t.setXField(fieldcol::kReadingType, 1, Value::int16(qint16(type)));
      auto* reading = dynamic_cast<TextFieldControl*>(doc->fieldControl(2));
      // The reading is emptied each time, so only this round's typing fills it.
      reading->setText(QString());
      QWidget* name = doc->fieldControl(1)->widget();
      f.focus(name);
      QCOMPARE(Imecomp::source(), name);
      // The input method speaks to the editor that has the focus.
      QWidget* editor = QApplication::focusWidget();
      // The reading comes from the composed kana: the text committed afterwards is kanji, yet the
      // reading holds やまだ in the chosen type.
      QInputMethodEvent composing(QStringLiteral("やまだ"), {});
      QApplication::sendEvent(editor, &composing);
      QInputMethodEvent result;
      result.setCommitString(QStringLiteral("山田"));
      QApplication::sendEvent(editor, &result);
      QCOMPARE(reading->text(), expected);
      // Leaving the field ends the pair: typing elsewhere fills nothing in.
      f.focus(doc->fieldControl(3)->widget());
      QVERIFY(!Imecomp::source());
      QVERIFY(t.xField(fieldcol::kChanged, 2).toBool());
    }
  }

  void formatsApplyToTheSelectedFieldAndBecomeDefaults() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    // Field 2 is selected and current before the common properties are read.
    doc->document().model().setSelection({2}, 2);
    Value format = doc->xFieldPropertyCommon();
    // The common format reports field 2's current width, 2835 twips.
    QCOMPARE(format.at(fieldcol::kWidth).toInt(), 2835);
    format = emptyFieldFormat();
    format.setAt(fieldcol::kWidth, Value::int16(5000));
    // A width of 5000 changes only the selected field 2; field 1 keeps 2835.
    doc->xFieldPropertyArray(format);
    QCOMPARE(doc->fieldControl(2)->widget()->width(), twipsToPixels(5000, doc));
    QCOMPARE(doc->fieldControl(1)->widget()->width(), twipsToPixels(2835, doc));
    // xDefField saves the format as the default for the wide-text display form, while the object
    // form's default width stays 2268.
    doc->xDefField(format);
    QCOMPARE(doc->store().Init(prop::kStyleDefaults, kFormSheetId).at(fieldcol::kWidth, displayform::kWideText).toInt(),
             5000);
    QCOMPARE(doc->store().Init(prop::kStyleDefaults, kFormSheetId).at(fieldcol::kWidth, displayform::kOle).toInt(),
             2268);
  }

  void objectFieldsShowTheirFile() {
    UiFixture f;
    const QByteArray png = test::pngOf(QSize(20, 10), qRgb(200, 10, 10));
    // Three records hold a picture, a PDF file and a set of bytes that is not a readable embedded
    // file.
    frmMain* doc = openObjects(f, {{u"絵", makeEmbeddedFile({QStringLiteral("赤.png"), png})},
                                   {u"書類", makeEmbeddedFile({QStringLiteral("見積.pdf"), QByteArray("%PDF-1.4")})},
                                   {u"壊れ", QByteArray("QYEF\x01\xff\xff")}});
    QVERIFY(doc);
    auto* box = dynamic_cast<PictureFieldControl*>(doc->fieldControl(2));
    QVERIFY(box);
    // The object field is shown with the OLE display form, and the PNG as its own 20 by 10
    // picture.
    QCOMPARE(box->displayForm(), int(displayform::kOle));
    QCOMPARE(box->picture().size(), QSize(20, 10));
    // Each move to the next record runs pending tasks before checking, so the box has loaded that
    // record's object.
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    doc->runPendingTasks();
    QVERIFY(!box->picture().isNull());  // the file's icon and name
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    doc->runPendingTasks();
    // Bytes that cannot be read leave the picture null.
    QVERIFY(box->picture().isNull());  // damaged: nothing, and no crash
    // While the box holds the focus a dotted frame stands inside its edge.
    f.focus(doc->fieldControl(1)->widget());
    QVERIFY(!showsFocusFrame(box->widget()));
    f.focus(box->widget());
    QVERIFY(showsFocusFrame(box->widget()));
  }

  void wallpaperOverTheBackgroundOrDropped() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    const QByteArray png = test::pngOf(QSize(8, 8), qRgb(10, 200, 30));
    PropertyStore& s = doc->store();
    // The wallpaper is given by a name, its bytes and a placement; placement 1 is expected to draw
    // the image once, at the top-left.
    s.letInit(prop::kWallpaperName, kFormSheetId, Value(QStringLiteral("/home/me/木目.png")));
    s.letInit(prop::kWallpaperBytes, kFormSheetId, Value::bytes(png));
    s.letInit(prop::kWallpaperPlacement, kFormSheetId, Value::int16(1));
    doc->FormBackgroundApply();
    QImage shot(doc->formSurface()->size(), QImage::Format_RGB32);
    doc->formSurface()->render(&shot);
    // The 8 by 8 image covers pixel (3,3) but not (20,20), so it is not tiled.
    QCOMPARE(shot.pixel(3, 3), qRgb(10, 200, 30));
    QVERIFY(shot.pixel(20, 20) != qRgb(10, 200, 30));  // once, at the top-left
    // Bytes that are no picture: the wallpaper's name is cleared.
    s.letInit(prop::kWallpaperBytes, kFormSheetId, Value::bytes(QByteArray("not a picture")));
    doc->FormBackgroundApply();
    QVERIFY(s.Init(prop::kWallpaperName, kFormSheetId).toText().isEmpty());
  }

  void fieldsFlowDownTheSurfaceWithTheirTitles() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    QWidget* first = doc->fieldControl(1)->widget();
    QWidget* second = doc->fieldControl(2)->widget();
    // Fields share one left edge and stack downward without overlapping.
    QCOMPARE(first->x(), second->x());
    QVERIFY(second->y() > first->y() + first->height());
    // Titles stand left of the controls: 200 margin, 50 spacing, 1400 + 20 title.
    QCOMPARE(first->x(), twipsToPixels(200 + 50 + 1420, doc));
    QImage shot(doc->formSurface()->size(), QImage::Format_RGB32);
    doc->formSurface()->render(&shot);
    // Something is painted where the first title stands.
    const QRect title(twipsToPixels(250, doc), twipsToPixels(250, doc), twipsToPixels(1400, doc), first->height());
    const QRgb background = shot.pixel(2, 2);
    bool painted = false;
    // Any pixel inside the region, kept 2 pixels in from each side, that differs from the
    // background counts as painted.
    for (int y = title.top() + 2; y < title.bottom() - 2 && !painted; ++y)
      for (int x = title.left() + 2; x < title.right() - 2 && !painted; ++x) painted = shot.pixel(x, y) != background;
    QVERIFY(painted);
  }

  void selectedFieldsArePaintedAndTakeTheFormatTogether() {
    UiFixture f;
    frmMain* doc = openFields(f);
    QVERIFY(doc);
    // Fields 3 and 1 are selected, with 3 as the current field, leaving field 2 between them
    // unselected.
    doc->setLayoutSelection({3, 1}, 3);
    QImage shot(doc->formSurface()->size(), QImage::Format_RGB32);
    doc->formSurface()->render(&shot);
    const QRgb highlight = doc->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb background = shot.pixel(2, 2);
    QVERIFY(highlight != background);
    // Within each selected block, left of its control, the highlight; the
    // field between them stays as it was.
    const auto leftOf = [&](int fid) {
      QWidget* w = doc->fieldControl(fid)->widget();
      // The pixel sampled is 3 pixels left of the control and 2 above its bottom edge.
      return shot.pixel(w->x() - 3, w->y() + w->height() - 2);
    };
    QCOMPARE(leftOf(1), highlight);
    QCOMPARE(leftOf(3), highlight);
    QVERIFY(leftOf(2) != highlight);
    // The title text is white, and the current field's title has a dotted frame.
    QWidget* first = doc->fieldControl(1)->widget();
    const QRect title(twipsToPixels(250, doc), twipsToPixels(250, doc), twipsToPixels(1400, doc), first->height());
    bool white = false;
    for (int y = title.top() + 2; y < title.bottom() - 2 && !white; ++y)
      for (int x = title.left() + 2; x < title.right() - 2 && !white; ++x) white = qRed(shot.pixel(x, y)) > 225 && qGreen(shot.pixel(x, y)) > 225 && qBlue(shot.pixel(x, y)) > 225;
    QVERIFY(white);
    // A format applies to every selected field, in layout order.
    Value format = emptyFieldFormat();
    format.setAt(fieldcol::kWidth, Value::int16(4000));
    // With two fields selected, one format sets the width of both and leaves field 2 alone.
    doc->xFieldPropertyArray(format);
    QCOMPARE(doc->fieldControl(1)->widget()->width(), twipsToPixels(4000, doc));
    QCOMPARE(doc->fieldControl(3)->widget()->width(), twipsToPixels(4000, doc));
    QVERIFY(doc->fieldControl(2)->widget()->width() != twipsToPixels(4000, doc));
    // Entering a field ends the selection.
    f.focus(doc->fieldControl(2)->widget());
    QVERIFY(doc->document().model().selection().empty());
    QCOMPARE(doc->document().model().selectedField(), 0);
    // A field without a title shows its selection all the same.
    doc->document().model().fields().setXField(fieldcol::kTitlePosition, 2, Value::int16(0));
    doc->FormDraw();
    doc->setLayoutSelection({2}, 2);
    QWidget* untitled = doc->fieldControl(2)->widget();
    QImage again(doc->formSurface()->size(), QImage::Format_RGB32);
    doc->formSurface()->render(&again);
    // With no title column, the highlight is found 2 pixels below the control instead.
    QCOMPARE(again.pixel(untitled->x() + 2, untitled->y() + untitled->height() + 2), highlight);
  }
};

QY_UI_TEST(FormTest)
#include "FormTest.moc"
