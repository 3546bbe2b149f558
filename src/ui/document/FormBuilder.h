// FormBuilder: the form sheet of a document window. A live control per field
// of the layout chain, placed by the flow layout on a surface that the
// scroll bars move, the fields' titles and the wallpaper painted on that
// surface, the tab and column order kept in step with the chain, and the
// format commands that change fields' appearance. The window's members of
// the same names call into it.
#pragma once

#include "model/Value.h"
#include "ui/document/FormModes.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>

#include <map>
#include <memory>
#include <vector>

class QPainter;

namespace qy {

class FieldControl;
class frmMain;

// The font of a six-element font array of a format (face, points, bold,
// italic, underline, colour).
QFont fontOf(const Value& font);
// Element i of an array property as a number (margins, spacing); 0 when the
// property is no array.
int elementAt(const Value& a, int i);

class FormBuilder {
 public:
  explicit FormBuilder(frmMain& window);
  ~FormBuilder();

  FieldControl* fieldControl(int fid) const;
  // The controls of every field of the chain (a new or a restored layout).
  void FormBuild();
  void FieldControlBuild(int fid, BuildMode mode);
  // A field taken off the form: its controls go.
  void removeFieldControl(int fid);
  // Forms 1 and 2 swap by the field's height; true when the form changed.
  bool FieldKindAdjust(int fid);
  void FormDraw();
  // The size the surface needs, in twips.
  QSize FormCalcExtent() const;
  void FieldScroll(int fid, bool title);
  // Relinks a field in the layout order (inserted before `before`, or after
  // `after`); the first field of the chain becomes property 15.
  void xFieldPosition(int fid, PositionMode mode, int before, int after);
  // The main table's field order made that of the layout chain.
  void placeTableFields();
  void layoutCardArea();
  // The background colour and the wallpaper from the form sheet's
  // properties (a wallpaper that cannot be read is dropped).
  void FormBackgroundApply();
  // After the form sheet's background, wallpaper or page settings changed:
  // background and wallpaper shown again, the form laid out again when
  // `needRedraw` (margins, column gap, wrapping), the document changed.
  void xFormProperty(bool needRedraw);
  // The fields the format commands act on: the selected ones, else the
  // active one.
  std::vector<int> formatTargets() const;
  // The field the user is working on: the current field of the selection,
  // else the field whose control holds the focus, else the heading field
  // when the heading list has it; 0 for none.
  int FieldActiveID() const;
  // What the target fields share (columns 14..64, Null where they differ).
  Value xFieldPropertyCommon() const;
  // Writes the format into the target fields, rebuilds their controls and
  // lays the form out again; xDefField makes it the default of new fields.
  // The forms with `fields` act on those fields, chosen before a dialog
  // took the focus.
  void xFieldPropertyArray(const Value& format) { xFieldPropertyArray(format, formatTargets()); }
  void xDefField(const Value& format) { xDefField(format, formatTargets()); }
  void xFieldPropertyArray(const Value& format, const std::vector<int>& fields);
  void xDefField(const Value& format, const std::vector<int>& fields);
  // Selects fields of the layout (none: the selection is cleared); their
  // titles are painted as selected.
  void setLayoutSelection(std::vector<int> fids, int current);
  void paintForm(QPainter& painter, const QRect& area);

 private:
  void applyControlFormat(int fid);
  // A hyperlink or album field's box: a double click opens the link, the
  // right button its menu, a drop sets it.
  void watchLinkBox(int fid, QWidget* box, bool album);

  frmMain& m_w;
  std::map<int, std::unique_ptr<FieldControl>> m_controls;
  // Where the layout put each field, in twips: its block and its title
  // (left, top, width, height).
  struct Placed {
    QRect block;
    QRect title;
  };
  std::map<int, Placed> m_placed;
  QImage m_wallpaper;
  bool m_layingOutCardArea = false;
};

}  // namespace qy
