/*
 * Builds the form's live field controls and lays them out. FieldControlBuild keeps one control per
 * field id in m_controls, made to suit the field's display form; applyControlFormat then styles it
 * and writes its real pixel size back to the field table. FormDraw flows the chain's fields with
 * flowPlace and stores each block and title rectangle in the table and in m_placed (twips). It
 * moves the widgets and grows the surface, and layoutCardArea fits the scroll bars to that
 * surface. paintForm draws the background, the wallpaper and the titles from m_placed, so it shows
 * the last FormDraw. A format change runs applyFieldFormat, a Reapply build, a Renumber and a
 * FormDraw, in that order.
 */
#include "model/FieldTypes.h"
#include "model/FieldFormats.h"
#include "model/FlowLayout.h"
#include "model/NewDocument.h"
#include "model/Settings.h"
#include "render/ColourResolve.h"
#include "render/FontSubstitutes.h"
#include "render/FramePaint.h"
#include "render/PictureImage.h"
#include "render/WallpaperPaint.h"
#include "ui/controls/TextBoxW.h"
#include "ui/document/CardPane.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/FormPopupMenus.h"
#include "ui/document/LayoutEditor.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/frmMDI.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace qy {

namespace {

QColor resolveColour(const Value& v, const QPalette& palette) { return resolvedColour(quint32(v.toInt()), palette); }

// The wide text box's own settings as the field table holds them.
TextFieldControl::WideStyle wideStyleOf(const FieldTable& t, int fid) {
  TextFieldControl::WideStyle style;
  style.multiLine = t.xField(fieldcol::kMultiLine, fid).toBool();
  style.specialEffect = t.xField(fieldcol::kSpecialEffect, fid).toInt();
  style.borderColour = quint32(t.xField(fieldcol::kBorderColour, fid).toInt());
  style.codePage = t.xField(fieldcol::kCodePage, fid).toInt();
  return style;
}

}  // namespace

// Any index of a non-array reads as 0, so a field without a font value gets colour 0 from element
// 5.
int elementAt(const Value& a, int i) { return a.isArray() ? a.at(i).toInt() : 0; }

// Elements are family, point size, bold, italic, underline; a size of 0 or less keeps QFont's
// default size. Element 5, the colour, is read elsewhere.
QFont fontOf(const Value& a) {
  QFont f(a.at(0).toText());
  const double points = a.at(1).toDouble();
  if (points > 0) f.setPointSizeF(points);
  f.setBold(a.at(2).toBool());
  f.setItalic(a.at(3).toBool());
  f.setUnderline(a.at(4).toBool());
  return f;
}

FormBuilder::FormBuilder(frmMain& window) : m_w(window) {}

FormBuilder::~FormBuilder() = default;

FieldControl* FormBuilder::fieldControl(int fid) const {
  const auto it = m_controls.find(fid);
  return it == m_controls.end() ? nullptr : it->second.get();
}

void FormBuilder::removeFieldControl(int fid) {
  // Both go, so neither the layout nor paintForm keeps a field that has no control.
  m_controls.erase(fid);
  m_placed.erase(fid);
}

// Every chain field is built in Restored mode, which applies no defaults and marks nothing dirty.
// Fields out of the chain get no control.
void FormBuilder::FormBuild() {
  registerFontSubstitutes();
  m_controls.clear();
  m_placed.clear();
  for (int fid : m_w.m_doc->model().fields().chain()) FieldControlBuild(fid, BuildMode::Restored);
  FormBackgroundApply();
  FormDraw();
}

bool FormBuilder::FieldKindAdjust(int fid) {
  FieldTable& t = m_w.m_doc->model().fields();
  const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
  // Only the text forms are adjusted; every other form reports no change.
  if (form != displayform::kTextLine && form != displayform::kTextMulti && form != displayform::kWideText) return false;
  // Tall: at least twice the height of one character of the field's font.
  const QFont font = fontOf(t.xField(fieldcol::kFont, fid));
  // One wide glyph's height in twips. Example: 240 twips makes a field 480 twips or taller count
  // as tall.
  const int charHeight = qRound(pixelsToTwips(QFontMetrics(font).boundingRect(QStringLiteral("彩")).height(), &m_w));
  const bool tall = t.xField(fieldcol::kHeight, fid).toInt() >= 2 * charHeight;
  // Only a switch between single and multi-line returns true, which makes FieldControlBuild make
  // the control anew. The wide text box instead changes its MultiLine column and reports no
  // change.
  if (form == displayform::kTextLine && tall) {
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(displayform::kTextMulti));
    return true;
  }
  if (form == displayform::kTextMulti && !tall) {
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(displayform::kTextLine));
    return true;
  }
  if (form == displayform::kWideText) t.setXField(fieldcol::kMultiLine, fid, Value::boolean(tall));
  return false;
}

namespace {

// Parented to the box, so it is deleted with it.
class LinkBoxWatcher : public QObject {
 public:
  LinkBoxWatcher(frmMain& w, int fid, QWidget* box, bool album) : QObject(box), m_w(w), m_fid(fid), m_album(album) {
    box->setAcceptDrops(true);
    box->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonDblClick:
        if (m_album)
          m_w.openAlbumFile(m_fid, false);
        else
          m_w.openFieldLink(m_fid);
        // Handled events are consumed, so the box's own handling never sees them.
        return true;
      case QEvent::ContextMenu:
        if (m_album)
          m_w.albumPopup(m_fid, static_cast<QContextMenuEvent*>(e)->globalPos());
        else
          m_w.linkPopup(m_fid, static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // An album takes files; a link a file or a text.
        auto* d = static_cast<QDropEvent*>(e);
        if (d->mimeData() && (d->mimeData()->hasUrls() || (!m_album && d->mimeData()->hasText())))
          d->acceptProposedAction();
        // Consumed even when refused, so nothing beneath the box is offered the drag.
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // The drop is accepted only when the window's handler reports it took the data.
        if (m_album ? m_w.dropOnAlbum(m_fid, d->mimeData()) : m_w.dropOnLink(m_fid, d->mimeData()))
          d->acceptProposedAction();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  frmMain& m_w;
  int m_fid;
  bool m_album;  // an album field's box, else a hyperlink's
};

}  // namespace

void FormBuilder::watchLinkBox(int fid, QWidget* box, bool album) { new LinkBoxWatcher(m_w, fid, box, album); }

void FormBuilder::FieldControlBuild(int fid, BuildMode mode) {
  FieldTable& t = m_w.m_doc->model().fields();
  if (mode == BuildMode::NewField || mode == BuildMode::NewForm)
    ApplyFieldDefaults(t, fid, m_w.store().Init(prop::kStyleDefaults, kFormSheetId));
  const bool changedForm = FieldKindAdjust(fid);
  // A Reapply keeps the existing control unless its form just switched or it has none; every other
  // mode makes it anew.
  if (mode != BuildMode::Reapply || changedForm || !fieldControl(fid)) {
    // Erased before the new one is made, so the old control is gone first.
    m_controls.erase(fid);
    const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
    const QStringList dataNames = t.dataNames(fid);
    std::unique_ptr<FieldControl> c;
    switch (form) {
      case displayform::kTextMulti:
        c = std::make_unique<TextFieldControl>(fid, form, true, m_w.m_surface);
        break;
      case displayform::kWideText:
        c = std::make_unique<TextFieldControl>(fid, wideStyleOf(t, fid), m_w.m_surface);
        break;
      case displayform::kCheck:
        // At least one box, even when the field names no data fields.
        c = std::make_unique<CheckFieldControl>(fid, qMax(1, int(dataNames.size())),
                                                t.xField(fieldcol::kCheckCaptions, fid).toBool(), dataNames,
                                                m_w.m_surface);
        break;
      case displayform::kOle:
      case displayform::kAlbum:
      case displayform::kPicture:
      case displayform::kHyperlink:
        c = std::make_unique<PictureFieldControl>(fid, form, m_w.m_surface);
        break;
      case displayform::kNone:
      default:
        // Unknown forms become a single-line text box. kNone keeps its form so applyControlFormat
        // locks it and shows the placeholder.
        c = std::make_unique<TextFieldControl>(fid, form == displayform::kNone ? form : displayform::kTextLine, false,
                                               m_w.m_surface);
        break;
    }
    QObject::connect(c.get(), &FieldControl::entered, &m_w, &frmMain::fieldEntered);
    QObject::connect(c.get(), &FieldControl::left, &m_w, &frmMain::fieldLeft);
    if (form == displayform::kOle) {
      // The right button over an object opens the object's menu.
      QWidget* box = c->widget();
      box->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(box, &QWidget::customContextMenuRequested, &m_w, [this, fid, box](const QPoint& at) {
        m_w.layoutEditor().popups().popupObject(fid, box->mapToGlobal(at));
      });
    }
    if (form == displayform::kHyperlink || form == displayform::kAlbum)
      watchLinkBox(fid, c->widget(), form == displayform::kAlbum);
    // Shown explicitly because the surface may already be visible when the widget is added.
    c->widget()->show();
    m_controls[fid] = std::move(c);
  }
  applyControlFormat(fid);
  // Restored and NewForm builds leave the document clean.
  if (mode != BuildMode::Restored && mode != BuildMode::NewForm) m_w.m_doc->model().setDirty();
}

void FormBuilder::applyControlFormat(int fid) {
  FieldTable& t = m_w.m_doc->model().fields();
  FieldControl* c = fieldControl(fid);
  if (!c) return;
  const int form = c->displayForm();
  // Read-only fields and fields that cannot be shown are locked and take the button colour as
  // their background.
  const bool locked = t.xField(fieldcol::kReadOnly, fid).toBool() || form == displayform::kNone;
  const Value font = t.xField(fieldcol::kFont, fid);
  const QColor back = locked ? m_w.palette().color(QPalette::Button)
                             : resolveColour(t.xField(fieldcol::kBackColour, fid), m_w.palette());
  const QColor fore = resolveColour(Value::int32(elementAt(font, 5)), m_w.palette());
  c->setLocked(locked);
  c->setColours(back, fore);
  // A link's display text stands in the anchor colour.
  if (form == displayform::kHyperlink)
    static_cast<PictureFieldControl*>(c)->setLinkColour(
        resolveColour(m_w.m_frame.setting(setting::kAnchorColor), m_w.palette()));
  c->setAccessibleTitle(t.xField(fieldcol::kTitle, fid).toText());
  if (font.isArray()) c->setFieldFont(fontOf(font));
  QWidget* w = c->widget();
  const int width = qMax(1, twipsToPixels(t.xField(fieldcol::kWidth, fid).toInt(), &m_w));
  const int height = qMax(1, twipsToPixels(t.xField(fieldcol::kHeight, fid).toInt(), &m_w));
  // A check box group gets a fixed width only; its height comes from its own stacking.
  if (form == displayform::kCheck)
    w->setFixedWidth(width);
  else
    w->setFixedSize(width, height);
  if (form == displayform::kNone)
    if (auto* text = dynamic_cast<TextFieldControl*>(c)) text->setText(QString::fromUtf16(u"(表示できません)"));
  // What else a format sets on the control there is: the wide text box's
  // frame, border colour, line mode, code page and input method (0 as it
  // is, 1 on, 2 off on entry), the yes/no boxes' captions, the object's
  // size mode.
  if (auto* text = dynamic_cast<TextFieldControl*>(c); text && text->wideBox()) {
    text->setWideStyle(wideStyleOf(t, fid));
    text->wideBox()->setIMEMode(t.xField(fieldcol::kImeMode, fid).toInt());
  }
  if (auto* check = dynamic_cast<CheckFieldControl*>(c))
    check->setCaptions(t.xField(fieldcol::kCheckCaptions, fid).toBool());
  if (auto* picture = dynamic_cast<PictureFieldControl*>(c); picture && form == displayform::kOle)
    picture->setSizeMode(t.xField(fieldcol::kOleSizeMode, fid).toInt());
  // The control's real size is what the layout works with.
  t.setXField(fieldcol::kWidth, fid, Value::int32(qRound(pixelsToTwips(w->width(), &m_w))));
  t.setXField(fieldcol::kHeight, fid, Value::int32(qRound(pixelsToTwips(w->height(), &m_w))));
}

void FormBuilder::FormDraw() {
  // Nothing is laid out while the window is closing.
  if (m_w.m_closing) return;
  FieldTable& t = m_w.m_doc->model().fields();
  PropertyStore& s = m_w.store();
  const std::vector<int> chain = t.chain();
  std::vector<FlowItem> items;
  items.reserve(chain.size());
  for (int fid : chain) {
    FlowItem f = fieldFlowItem(t, fid);
    // Zero for a field with no control; otherwise the widget's actual size in twips.
    f.controlWidth = f.controlHeight = 0;
    if (FieldControl* c = fieldControl(fid)) {
      f.controlWidth = qRound(pixelsToTwips(c->widget()->width(), &m_w));
      f.controlHeight = qRound(pixelsToTwips(c->widget()->height(), &m_w));
    }
    items.push_back(f);
  }
  FlowSettings settings = formFlowSettings(s);
  settings.visibleHeight = qRound(pixelsToTwips(m_w.m_picClient->height(), &m_w));
  const std::vector<FlowPlacement> placed = flowPlace(items, settings);
  m_placed.clear();
  for (size_t i = 0; i < chain.size(); ++i) {
    const int fid = chain[i];
    const FlowPlacement& p = placed[i];
    const Value oldRect = t.xField(fieldcol::kRect, fid);
    // The previous rectangle is kept beside the new one.
    t.setXField(fieldcol::kPrevRect, fid, oldRect);
    t.setXField(fieldcol::kRect, fid,
                Value::list({Value::int32(p.block.left), Value::int32(p.block.top), Value::int32(p.block.right),
                             Value::int32(p.block.bottom)}));
    t.setXField(fieldcol::kTitleRect, fid,
                Value::list({Value::int32(p.titleLeft), Value::int32(p.titleTop), Value::int32(p.titleWidth),
                             Value::int32(p.titleHeight)}));
    // flowPlace's right and bottom edges are exclusive; QRect's are inclusive, hence the -1.
    // Example: right 1440 becomes 1439, and FormCalcExtent adds the 1 back.
    m_placed[fid] = Placed{QRect(QPoint(p.block.left, p.block.top), QPoint(p.block.right - 1, p.block.bottom - 1)),
                           QRect(p.titleLeft, p.titleTop, p.titleWidth, p.titleHeight)};
    if (FieldControl* c = fieldControl(fid)) {
      const QPoint at(twipsToPixels(p.controlLeft, &m_w), twipsToPixels(p.controlTop, &m_w));
      // Widgets are moved only when their position changes.
      if (c->widget()->pos() != at) c->widget()->move(at);
    }
  }
  const QSize extent = FormCalcExtent();
  const QSize pixels(twipsToPixels(extent.width(), &m_w), twipsToPixels(extent.height(), &m_w));
  if (m_w.m_surface->size() != pixels) {
    m_w.m_surface->resize(pixels);
    // The scroll bars follow the new size, so that every field can still be
    // scrolled to (unless the card area's layout, which draws the form
    // first and sets the bars after, is what runs this).
    if (!m_layingOutCardArea) layoutCardArea();
  }
  m_w.m_surface->update();
}

QSize FormBuilder::FormCalcExtent() const {
  const Value margins = m_w.m_doc->store().Init(prop::kMargins, kFormSheetId);
  int right = 0, bottom = 0;
  for (const auto& [fid, p] : m_placed) {
    // The extent reaches the farthest block edge, plus elements 2 and 3 of the sheet's margins,
    // and is never smaller than the client area.
    right = qMax(right, p.block.right() + 1);
    bottom = qMax(bottom, p.block.bottom() + 1);
  }
  const int width = qMax(elementAt(margins, 2) + right, qRound(pixelsToTwips(m_w.m_picClient->width(), &m_w)));
  const int height = qMax(elementAt(margins, 3) + bottom, qRound(pixelsToTwips(m_w.m_picClient->height(), &m_w)));
  return QSize(width, height);
}

void FormBuilder::FieldScroll(int fid, bool title) {
  const auto it = m_placed.find(fid);
  // Field 0, or a field without a placement, scrolls nothing.
  if (fid == 0 || it == m_placed.end()) return;
  const QRect b(twipsToPixels(it->second.block.left(), &m_w), twipsToPixels(it->second.block.top(), &m_w),
                twipsToPixels(it->second.block.width(), &m_w), twipsToPixels(it->second.block.height(), &m_w));
  const int w = m_w.m_picClient->width();
  const int h = m_w.m_picClient->height();
  // The horizontal bar moves only when the block sticks out of view. With title set, the block's
  // left edge goes to the view's left; otherwise its right edge goes to the view's right. A block
  // beyond the maximum goes to the maximum.
  if (m_w.m_hscFrm->isVisible() && (b.right() > m_w.m_hscFrm->value() + w || b.left() < m_w.m_hscFrm->value())) {
    if (b.left() >= m_w.m_hscFrm->maximum())
      m_w.m_hscFrm->setValue(m_w.m_hscFrm->maximum());
    else
      m_w.m_hscFrm->setValue(qBound(0, title ? b.left() : b.right() - w, m_w.m_hscFrm->maximum()));
  }
  if (m_w.m_vscFrm->isVisible() && (b.bottom() > m_w.m_vscFrm->value() + h || b.bottom() < m_w.m_vscFrm->value()))
    m_w.m_vscFrm->setValue(b.top() >= m_w.m_vscFrm->maximum() ? m_w.m_vscFrm->maximum() : b.top());
}

void FormBuilder::xFieldPosition(int fid, PositionMode mode, int before, int after) {
  FieldTable& t = m_w.m_doc->model().fields();
  if (mode == PositionMode::Move) {
    // A field moved before or after itself stays where it is.
    t.moveField(fid, before, after);
  }
  if (mode == PositionMode::TakeOut) {
    t.unlink(fid);
    // 5 is the value paintForm skips when drawing titles.
    t.setXField(fieldcol::kOutOfChain, fid, Value::int16(5));
  }
  if (mode == PositionMode::Insert) {
    // After a field, the new field goes in front of that field's next, that is, straight after it.
    if (after > 0) before = t.xField(fieldcol::kNext, after).toInt();
    t.linkBefore(fid, before);
    // An empty value clears the out-of-chain mark.
    t.setXField(fieldcol::kOutOfChain, fid, Value());
  }
  m_w.store().letInit(prop::kFirstField, kFormSheetId, Value::int16(qint16(t.firstField())));
  // The tab order follows the layout order.
  QWidget* previous = nullptr;
  // Each control's focus widgets are chained on from the previous control's last one, so a check
  // group's boxes keep their order.
  for (int f : t.chain()) {
    FieldControl* c = fieldControl(f);
    if (!c) continue;
    for (QWidget* w : c->focusWidgets()) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
  placeTableFields();
  // A Renumber changes nothing the user made, so it leaves the document clean.
  if (mode != PositionMode::Renumber) m_w.m_doc->model().setDirty();
}

void FormBuilder::placeTableFields() {
  auto& db = m_w.m_doc->database();
  // No database, or a read-only one with no working copy pending: the table's order is left alone.
  if (!db || (db->readOnly() && !m_w.m_doc->workingCopyPending())) return;
  const FieldTable& t = m_w.m_doc->model().fields();
  QStringList order;
  // The data names of each chain field, in chain order.
  for (int f : t.chain()) order << t.dataNames(f);
  // Nothing is written while the table's fields already stand in this
  // order (as in a document just opened).
  QStringList current;
  try {
    // The table's own fields, in table order, that the form names, compared without case.
    for (const FieldDef& f : db->tableDef(m_w.m_doc->mainTable()).fields)
      if (order.contains(f.name, Qt::CaseInsensitive)) current << f.name;
  } catch (const EngineError& e) {
    ShowEngineError(e);
    return;
  }
  const bool same = current.size() == order.size() && std::equal(current.begin(), current.end(), order.begin(),
                                                                  [](const QString& a, const QString& b) {
                                                                    return a.compare(b, Qt::CaseInsensitive) == 0;
                                                                  });
  // Asks for write access only when the order would change.
  if (same || !m_w.ensureWritable()) return;
  int position = 0;
  try {
    for (const QString& name : order) {
      // A data field the table does not have keeps no place.
      if (current.contains(name, Qt::CaseInsensitive))
        m_w.m_doc->database()->setOrdinalPosition(m_w.m_doc->mainTable(), name, position);
      ++position;
    }
  } catch (const EngineError& e) {
    // A failure partway leaves the positions already written in place.
    ShowEngineError(e);
  }
}

void FormBuilder::layoutCardArea() {
  if (!m_w.m_picFrame) return;
  // Stops the FormDraw below from calling this again when it resizes the surface.
  const QScopedValueRollback guard(m_layingOutCardArea, true);
  const int W = m_w.m_picFrame->width();
  const int H = m_w.m_picFrame->height();
  const int hh = m_w.m_hscFrm->sizeHint().height();
  const int vw = m_w.m_vscFrm->sizeHint().width();
  // The navigator and the horizontal bar share one row at the bottom, as tall as the taller of the
  // two.
  const int naviHeight = qMax(hh, m_w.m_navi->sizeHint().height());
  m_w.m_picClient->setGeometry(0, 0, W, qMax(0, H - naviHeight));
  m_w.m_picClient->show();
  // Both bars start hidden and are shown below only when needed.
  m_w.m_vscFrm->hide();
  m_w.m_hscFrm->hide();
  // The form is laid out while the card is hidden; otherwise the card is sized.
  const bool form = !m_w.m_picCrd->isVisible();
  const int margin = twipsToPixels(m_w.store().Init(setting::kCardMargin, kDocumentId).toInt(), &m_w);
  if (form) {
    FormDraw();
  } else {
    // The card by its zoom, or fitted into the client area within its
    // margins; placed at the margins and centred below.
    const QSize box(W - 2 * margin, H - naviHeight - 2 * margin);
    const QSize card = m_w.m_picCrd->zoomedSize(box);
    m_w.m_picCrd->resize(card.isValid() ? card : QSize(0, 0));
    m_w.m_picCrd->move(margin, margin);
  }
  QWidget* surface = form ? static_cast<QWidget*>(m_w.m_surface) : m_w.m_picCrd;
  // In card mode the scroll range gains four margins, so the margins can be scrolled into view.
  const int extra = form ? 0 : 4 * margin;
  // The vertical need is judged first, and the horizontal test then allows for the vertical bar's
  // width.
  const bool needV = surface->height() > H - naviHeight;
  const bool needH = surface->width() > W - (needV ? vw : 0);
  m_w.m_navi->setGeometry(0, H - naviHeight, m_w.m_navi->sizeHint().width(), naviHeight);
  if (needH) {
    const int left = m_w.m_navi->width();
    m_w.m_hscFrm->setGeometry(left, H - naviHeight, qMax(0, W - left - (needV ? vw : 0)), naviHeight);
    m_w.m_hscFrm->setMaximum(qMax(0, surface->width() - W + (needV ? vw : 0) + extra));
    // The card moves opposite the scroll value, starting from its margin.
    if (!form) surface->move(margin - m_w.m_hscFrm->value(), surface->y());
    m_w.m_hscFrm->setPageStep(qMax(1, W));
    m_w.m_hscFrm->show();
  } else {
    m_w.m_hscFrm->setValue(0);
    // Without a horizontal bar the card is centred in the free width; the form surface goes back
    // to 0.
    surface->move(form ? 0 : qMax(0, (W - (needV ? vw : 0) - surface->width()) / 2), surface->y());
  }
  if (needV) {
    m_w.m_vscFrm->setGeometry(W - vw, 0, vw, H - naviHeight);
    m_w.m_vscFrm->setMaximum(qMax(0, surface->height() - (H - naviHeight) + extra));
    if (!form) surface->move(surface->x(), margin - m_w.m_vscFrm->value());
    m_w.m_vscFrm->setPageStep(qMax(1, H - naviHeight));
    m_w.m_vscFrm->show();
    // The client area narrows by the vertical bar's width.
    m_w.m_picClient->resize(W - vw, m_w.m_picClient->height());
  } else {
    m_w.m_vscFrm->setValue(0);
    surface->move(surface->x(), form ? 0 : qMax(0, (H - naviHeight - surface->height()) / 2));
  }
}

std::vector<int> FormBuilder::formatTargets() const {
  const DocumentModel& model = m_w.m_doc->model();
  if (!model.selection().empty()) {
    // The selected fields in layout order.
    std::vector<int> out;
    for (int fid : model.fields().chain())
      if (model.isSelected(fid)) out.push_back(fid);
    return out;
  }
  const int active = FieldActiveID();
  // No selection and no active field: no targets.
  return active > 0 ? std::vector<int>{active} : std::vector<int>{};
}

int FormBuilder::FieldActiveID() const {
  QWidget* focus = QApplication::focusWidget();
  QString tag;
  // Walks from the focus widget up to, but not including, the window and takes the first non-empty
  // "Tag"; with no focus the tag stays empty.
  for (QWidget* w = focus; w && w != &m_w && tag.isEmpty(); w = w->parentWidget()) tag = w->property("Tag").toString();
  return m_w.m_doc->model().FieldActiveID(tag);
}

Value FormBuilder::xFieldPropertyCommon() const {
  return qy::xFieldPropertyCommon(m_w.m_doc->model().fields(), formatTargets());
}

void FormBuilder::xFieldPropertyArray(const Value& format, const std::vector<int>& fields) {
  // One history step covers every field's format, rebuild and the relayout.
  EditHistory::Step step(m_w.history(), false);
  FieldTable& t = m_w.m_doc->model().fields();
  for (int fid : fields) {
    qy::applyFieldFormat(t, fid, format);
    // A Reapply keeps each control unless its text form switched between single and multi-line.
    FieldControlBuild(fid, BuildMode::Reapply);
  }
  // Renumber redoes the tab order and the table's field order without marking dirty, hence the
  // setDirty below.
  xFieldPosition(0, PositionMode::Renumber, 0, 0);
  FormDraw();
  m_w.m_doc->model().setDirty();
  m_w.xTableNavi(NaviMode::Stay);
  step.done();
}

void FormBuilder::xDefField(const Value& format, const std::vector<int>& fields) {
  PropertyStore& s = m_w.store();
  // The merged result replaces the defaults that new fields and forms are built from.
  s.letInit(prop::kStyleDefaults, kFormSheetId,
            qy::xDefField(s.Init(prop::kStyleDefaults, kFormSheetId), format, m_w.m_doc->model().fields(), fields));
}

void FormBuilder::FormBackgroundApply() {
  PropertyStore& s = m_w.store();
  m_wallpaper = QImage();
  // No wallpaper name means no wallpaper.
  if (!s.Init(prop::kWallpaperName, kFormSheetId).toText().isEmpty()) {
    const Value bytes = s.Init(prop::kWallpaperBytes, kFormSheetId);
    if (bytes.isArray() && bytes.type() == VarType::Byte) m_wallpaper = imageFromPictureBytes(bytes.byteArray());
    // Bytes that are missing or fail to decode clear the name, so later calls try no decode.
    if (m_wallpaper.isNull()) s.letInit(prop::kWallpaperName, kFormSheetId, Value(QString()));
  }
  m_w.m_surface->update();
}

void FormBuilder::xFormProperty(bool needRedraw) {
  FormBackgroundApply();
  if (needRedraw) FormDraw();
  m_w.m_doc->model().setDirty();
}

void FormBuilder::setLayoutSelection(std::vector<int> fids, int current) {
  DocumentModel& model = m_w.m_doc->model();
  if (fids.empty() && model.selection().empty()) return;
  model.setSelection(std::move(fids), current);
  if (m_w.m_surface) m_w.m_surface->update();
}

void FormBuilder::paintForm(QPainter& p, const QRect& area) {
  PropertyStore& s = m_w.store();
  p.fillRect(area, resolveColour(s.Init(prop::kBackColour, kFormSheetId), m_w.palette()));
  WallpaperPaint(p, m_wallpaper, area, s.Init(prop::kWallpaperPlacement, kFormSheetId).toInt());
  const DocumentModel& model = m_w.m_doc->model();
  const FieldTable& t = model.fields();
  for (const auto& [fid, placed] : m_placed) {
    // Fields taken out of the chain draw no title.
    if (t.xField(fieldcol::kOutOfChain, fid).toInt() == 5) continue;
    const QRect twips = placed.title;
    const bool titled = twips.width() > 0 && twips.height() > 0;
    const QRect r(twipsToPixels(twips.left(), &m_w), twipsToPixels(twips.top(), &m_w),
                  twipsToPixels(twips.width(), &m_w), twipsToPixels(twips.height(), &m_w));
    const Value font = t.xField(fieldcol::kTitleFont, fid);
    if (font.isArray()) p.setFont(fontOf(font));
    if (model.isSelected(fid)) {
      // A selected field: its whole block in the highlight colour (with or
      // without a title), the title in white, a focus rectangle around the
      // current one's title.
      const QRect& b = placed.block;
      // The block's stored inclusive edges get 1 back before conversion, so the highlight covers
      // the whole block.
      const QRect block(QPoint(twipsToPixels(b.left(), &m_w), twipsToPixels(b.top(), &m_w)),
                        QPoint(twipsToPixels(b.right() + 1, &m_w), twipsToPixels(b.bottom() + 1, &m_w)));
      // Blocks outside the repaint area are skipped.
      if (!block.intersects(area)) continue;
      // The whole block is highlighted even when the field has no title.
      FramePaint(p, block, frame::kBorderless, 0, true, syscolour::kHighlight);
      if (!titled) continue;
      if (fid == model.selectedField()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
      }
      p.setPen(Qt::white);
    } else {
      if (!titled || !r.intersects(area)) continue;
      FramePaint(p, r, t.xField(fieldcol::kTitleFrame, fid).toInt(),
                 quint32(t.xField(fieldcol::kTitleFrameColour, fid).toInt()),
                 t.xField(fieldcol::kTitleFilled, fid).toBool(),
                 quint32(t.xField(fieldcol::kTitleFillColour, fid).toInt()));
      p.setPen(resolveColour(Value::int32(elementAt(font, 5)), m_w.palette()));
    }
    // The title is drawn on one line, inset 4 pixels from its left, top and right.
    p.drawText(r.adjusted(4, 4, -4, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               t.xField(fieldcol::kTitle, fid).toText());
  }
}

}  // namespace qy
