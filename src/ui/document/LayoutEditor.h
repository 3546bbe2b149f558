// LayoutEditor: arranging the form's fields with the mouse on the form
// surface (`picFrm`). The fields' titles are the handles: a press anywhere
// in a field's block that its control does not cover reaches the surface.
//
// A plain click selects one field and starts a range that follows the
// mouse; Shift+click selects from the anchor (or the first field) to the
// clicked one; a press on a selected field starts dragging the selection,
// the field under the mouse shown as the drop target, and the release puts
// the selection before that field (at the end over empty space). Esc ends a
// drag without moving anything. The right button opens the field menu while
// fields are selected, else the form menu (FormPopupMenus).
//
// The state (LayoutSelection) lives in the document model, so that the
// format and clipboard commands act on the same selection; this class only
// turns mouse and keys into changes of it and paints what changed.
#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

class QCursor;
class QMouseEvent;
class QKeyEvent;

namespace qy {

class FormPopupMenus;
class LayoutSelection;
class frmMain;

class LayoutEditor : public QObject {
  Q_OBJECT
 public:
  explicit LayoutEditor(frmMain& window);
  ~LayoutEditor() override;

  // Clears the selection, painting each field that was selected; the
  // current field becomes 0.
  void objUnInvertAll();
  // The first field in layout order whose block holds the point (twips on
  // the surface) strictly inside its edges; 0 when none.
  int FieldHitTest(double x, double y) const;
  // Selects the fields from `anchor` to `current` along the layout and
  // nothing else; the focus frame goes from `previousCurrent` to `current`,
  // which is scrolled into view.
  void FieldRangeSelect(int current, int anchor, int previousCurrent);
  // Moves the selected fields before `before` (or after `after`; both 0:
  // after the last field), keeping their order. The record being edited is
  // stored first and the record source is left while the table's columns
  // are renumbered; false when the record could not be stored (nothing
  // moved).
  bool FieldSelectionMove(int before, int after);

  // "ﾌｨｰﾙﾄﾞを選択(&L)": the active field joins the selection as its current
  // field, the surface takes the focus.
  void selectActiveField();
  // "すべて選択(&A)": the text of a focused text field, else every field.
  void selectAll();

  FormPopupMenus& popups() { return *m_popups; }
  // The pointer the surface shows while the selection is dragged over a
  // place where it can be dropped.
  static QCursor dragCursor();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Pointer { Default, Drag, NoDrop };
  LayoutSelection& selection() const;
  int hitAt(const QPointF& pixels) const;
  void mouseDown(const QMouseEvent& e);
  void mouseMove(const QMouseEvent& e);
  void mouseUp(const QMouseEvent& e);
  bool escape();
  // Drops the drop target from the selection and paints it as it is.
  void dropTargetGone(bool paint);
  void setPointer(Pointer pointer);
  // Paints a field's block again (selected or not).
  void repaint(int fid) const;
  // Lays the form out again; the scroll bars follow when its size changed.
  void relayout();

  frmMain& m_w;
  std::unique_ptr<FormPopupMenus> m_popups;
  Pointer m_pointer = Pointer::Default;
};

}  // namespace qy
