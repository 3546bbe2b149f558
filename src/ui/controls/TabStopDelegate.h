// Entries of a list that read "text<TAB>text", the second part lined up at a
// tab stop given in dialog units (four to an average character of the
// list's font), as a list box with tab stops shows them.
#pragma once

#include <QStyledItemDelegate>

namespace qy {

class TabStopDelegate : public QStyledItemDelegate {
 public:
  TabStopDelegate(int dialogUnits, QObject* parent) : QStyledItemDelegate(parent), m_units(dialogUnits) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int m_units;
};

}  // namespace qy
