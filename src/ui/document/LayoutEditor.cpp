#include "ui/document/LayoutEditor.h"

#include "ui/document/EditHistory.h"

#include "model/LayoutSelection.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormPopupMenus.h"
#include "ui/document/FormSurface.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace qy {

LayoutEditor::LayoutEditor(frmMain& window)
    : m_w(window), m_popups(std::make_unique<FormPopupMenus>(window)) {
  m_w.formSurface()->installEventFilter(this);
}

LayoutEditor::~LayoutEditor() = default;

LayoutSelection& LayoutEditor::selection() const { return m_w.document().model().layoutSelection(); }

QCursor LayoutEditor::dragCursor() {
  // An arrow carrying a dotted box: what is dragged is a field of the
  // layout, not text or a file.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QPointF arrow[] = {{0, 0}, {0, 15}, {4, 11}, {7, 18}, {9, 17}, {6, 10}, {11, 10}};
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(arrow, int(std::size(arrow)));
  p.setBrush(QColor(255, 255, 255, 200));
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.drawRect(QRectF(9.5, 19.5, 14, 9));
  p.end();
  return QCursor(pixmap, 0, 0);
}

// --- hit test, range and move

int LayoutEditor::FieldHitTest(double x, double y) const {
  const FieldTable& t = m_w.document().model().fields();
  for (int fid : t.chain()) {
    const Value r = t.xField(fieldcol::kRect, fid);
    if (!r.isArray()) continue;
    if (r.at(0).toDouble() < x && x < r.at(2).toDouble() && r.at(1).toDouble() < y && y < r.at(3).toDouble()) return fid;
  }
  return 0;
}

int LayoutEditor::hitAt(const QPointF& pixels) const {
  QWidget* surface = m_w.formSurface();
  return FieldHitTest(pixelsToTwips(qRound(pixels.x()), surface), pixelsToTwips(qRound(pixels.y()), surface));
}

void LayoutEditor::FieldRangeSelect(int current, int anchor, int previousCurrent) {
  LayoutSelection& s = selection();
  const std::vector<int> range = fieldRange(m_w.document().model().fields().chain(), current, anchor);
  const auto inRange = [&](int f) { return std::find(range.begin(), range.end(), f) != range.end(); };
  for (int f : std::vector<int>(s.fields()))
    if (!inRange(f) && s.remove(f)) repaint(f);
  for (int f : range)
    if (s.add(f)) repaint(f);
  if (current != previousCurrent) {
    repaint(current);
    repaint(previousCurrent);
  }
  m_w.FieldScroll(current, true);
}

bool LayoutEditor::FieldSelectionMove(int before, int after) {
  const std::vector<FieldMove> moves =
      selectionMoves(m_w.document().model().fields().chain(), selection(), before, after);
  if (moves.empty()) return true;
  // What was typed into the card goes into the record before the record
  // source is left; a record that cannot be stored keeps the layout as it is.
  QWidget* surface = m_w.formSurface();
  const bool surfaceFocused = surface->hasFocus();
  const bool stored = m_w.CommitEdit(false);
  if (surfaceFocused) surface->setFocus();
  if (!stored) return false;
  EditHistory::Step step(m_w.history(), false);
  m_w.xTableDeActivate(false);
  // Each field relinked in turn, then the first field, the tab order and
  // the table's columns made to follow the chain once: renumbering after
  // every field would write every column's place again for each of them.
  FieldTable& t = m_w.document().model().fields();
  for (const FieldMove& m : moves) t.moveField(m.fid, m.before, m.after);
  m_w.xFieldPosition(0, PositionMode::Renumber);
  m_w.document().model().setDirty();
  m_w.xTableActivate(1);
  step.done();
  return true;
}

void LayoutEditor::objUnInvertAll() {
  for (int f : selection().clear()) repaint(f);
}

// --- the Edit menu's selection commands

void LayoutEditor::selectActiveField() {
  const int active = m_w.FieldActiveID();
  m_w.formSurface()->setFocus();
  if (active <= 0) return;
  LayoutSelection& s = selection();
  s.previousCurrent = s.current;
  s.current = active;
  s.add(active);
  repaint(s.previousCurrent);
  repaint(active);
}

void LayoutEditor::selectAll() {
  if (QWidget* focus = QApplication::focusWidget(); m_w.focusKind() == FocusKind::Field) {
    // A text field's own text (the wide text box's editor lies inside it).
    for (int fid : m_w.document().model().fields().chain())
      if (auto* text = dynamic_cast<TextFieldControl*>(m_w.fieldControl(fid));
          text && (text->widget() == focus || text->widget()->isAncestorOf(focus))) {
        text->selectAll();
        return;
      }
  }
  m_w.formSurface()->setFocus();
  const std::vector<int> chain = m_w.document().model().fields().chain();
  LayoutSelection& s = selection();
  for (int f : chain) s.add(f);
  s.current = chain.empty() ? 0 : chain.front();
  m_w.formSurface()->update();
}

// --- the surface's mouse and keys

bool LayoutEditor::eventFilter(QObject* watched, QEvent* event) {
  QWidget* surface = m_w.formSurface();
  if (watched != surface) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // The second press of a quick double click is a press like the first
      // (a field clicked and at once taken hold of is dragged). A press a
      // field's control left to its parent is the control's.
      auto* e = static_cast<QMouseEvent*>(event);
      if (surface->childAt(e->position().toPoint())) return false;
      mouseDown(*e);
      return true;
    }
    case QEvent::MouseMove:
      mouseMove(*static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      mouseUp(*static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::KeyPress:
      return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && escape();
    case QEvent::ContextMenu: {
      // The menu key opens the menu at the current field's title.
      auto* e = static_cast<QContextMenuEvent*>(event);
      if (surface->childAt(e->pos())) return false;
      if (e->reason() == QContextMenuEvent::Mouse) return true;  // the press opened it
      QPoint at(0, 0);
      const Value r = m_w.document().model().fields().xField(fieldcol::kRect, selection().current);
      if (r.isArray()) at = QPoint(twipsToPixels(r.at(0).toInt(), surface), twipsToPixels(r.at(1).toInt(), surface));
      m_popups->popup(surface->mapToGlobal(at));
      return true;
    }
    default:
      return false;
  }
}

void LayoutEditor::mouseDown(const QMouseEvent& e) {
  LayoutSelection& s = selection();
  if (e.button() == Qt::RightButton) {
    m_w.formSurface()->setFocus(Qt::MouseFocusReason);
    m_popups->popup(e.globalPosition().toPoint());
    return;
  }
  if (e.button() != Qt::LeftButton) return;
  s.previousCurrent = s.current;
  const int h = hitAt(e.position());
  if (e.modifiers() & Qt::ShiftModifier) {
    s.current = h;
    if (s.anchor == 0) s.anchor = m_w.store().Init(prop::kFirstField, kFormSheetId).toInt();
    if (h == 0)
      objUnInvertAll();
    else
      FieldRangeSelect(h, s.anchor, s.previousCurrent);
  } else if (h != 0 && s.contains(h)) {
    s.mode = LayoutMouseMode::Move;
    s.anchor = 0;
  } else {
    objUnInvertAll();
    s.current = h;
    if (h != 0) {
      s.add(h);
      repaint(h);
      m_w.FieldScroll(h, true);
    }
    s.anchor = h;
    s.mode = LayoutMouseMode::Range;
  }
}

void LayoutEditor::mouseMove(const QMouseEvent& e) {
  LayoutSelection& s = selection();
  if (s.mode == LayoutMouseMode::Move) {
    const int t = hitAt(e.position());
    const int target = s.anchor;
    if (target != 0) {
      s.remove(target);
      if (t != target) repaint(target);
    }
    if (t != 0 && s.contains(t)) {
      if (m_pointer == Pointer::Drag) setPointer(Pointer::NoDrop);
      s.anchor = 0;
    } else {
      setPointer(Pointer::Drag);
      // The drop target shows highlighted while it is one.
      if (t != 0 && s.add(t) && t != target) repaint(t);
      s.anchor = t;
    }
  } else if (s.mode == LayoutMouseMode::Range) {
    s.previousCurrent = s.current;
    s.current = hitAt(e.position());
    if (s.current != 0) {
      if (s.anchor == 0) s.anchor = s.current;
      FieldRangeSelect(s.current, s.anchor, s.previousCurrent);
    } else {
      // Over empty space the last range stays.
      s.current = s.previousCurrent;
    }
  }
}

void LayoutEditor::mouseUp(const QMouseEvent& e) {
  if (e.button() != Qt::LeftButton) return;
  LayoutSelection& s = selection();
  if (s.mode == LayoutMouseMode::Move) {
    dropTargetGone(true);
    const int t = hitAt(e.position());
    if (t == 0 || !s.contains(t)) FieldSelectionMove(t, 0);
    relayout();
  }
  setPointer(Pointer::Default);
  s.mode = LayoutMouseMode::Idle;
}

bool LayoutEditor::escape() {
  LayoutSelection& s = selection();
  if (s.mode != LayoutMouseMode::Move) return false;
  dropTargetGone(true);
  setPointer(Pointer::Default);
  s.mode = LayoutMouseMode::Idle;
  return true;
}

void LayoutEditor::dropTargetGone(bool paint) {
  LayoutSelection& s = selection();
  if (s.anchor == 0) return;
  s.remove(s.anchor);
  if (paint) repaint(s.anchor);
  // Nothing is shown as the target any more: a later Shift+click ranges
  // from the first field rather than from where the drag ended.
  s.anchor = 0;
}

void LayoutEditor::setPointer(Pointer pointer) {
  if (pointer == m_pointer) return;
  m_pointer = pointer;
  QWidget* surface = m_w.formSurface();
  switch (pointer) {
    case Pointer::Default:
      surface->unsetCursor();
      break;
    case Pointer::Drag:
      surface->setCursor(dragCursor());
      break;
    case Pointer::NoDrop:
      surface->setCursor(Qt::ForbiddenCursor);
      break;
  }
}

void LayoutEditor::repaint(int fid) const {
  if (fid <= 0) return;
  const Value r = m_w.document().model().fields().xField(fieldcol::kRect, fid);
  if (!r.isArray()) return;
  QWidget* surface = m_w.formSurface();
  const QPoint topLeft(twipsToPixels(r.at(0).toInt(), surface), twipsToPixels(r.at(1).toInt(), surface));
  const QPoint bottomRight(twipsToPixels(r.at(2).toInt(), surface), twipsToPixels(r.at(3).toInt(), surface));
  // One pixel more each way: the highlight covers the block's right and
  // bottom edges too.
  surface->update(QRect(topLeft, bottomRight).adjusted(-1, -1, 2, 2));
}

void LayoutEditor::relayout() {
  const QSize before = m_w.formSurface()->size();
  m_w.FormDraw();
  if (m_w.formSurface()->size() != before) m_w.layoutCardArea();
}

}  // namespace qy
