#include "ui/controls/NumericFieldCheck.h"

#include "model/DocumentModel.h"
#include "model/Units.h"
#include "ui/shell/MessageBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

namespace qy {

namespace {

// The text of a box the check applies to, or nothing for other controls
// and for boxes the user cannot change.
std::optional<QString> checkedText(QWidget* w) {
  if (!w->isEnabled()) return std::nullopt;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // A combo box's own editor is checked as the combo box.
    if (qobject_cast<QComboBox*>(edit->parentWidget()) || edit->isReadOnly()) return std::nullopt;
    return edit->text();
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->lineEdit() && combo->lineEdit()->isReadOnly()) return std::nullopt;
    return combo->currentText();
  }
  return std::nullopt;
}

// Brings forward the pages (of tabbed dialogs) the control sits on, so that
// it can take the focus.
void bringIntoView(QWidget* w) {
  for (QWidget* child = w, *parent = w->parentWidget(); parent; child = parent, parent = parent->parentWidget())
    if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
      // A tab widget's pages are turned through its tabs, which it keeps
      // in step with its stack.
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
        tabs->setCurrentWidget(child);
      else
        stack->setCurrentWidget(child);
    }
}

}  // namespace

bool NumericFieldCheck(QWidget& dialog, int defaultUnit) {
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    const QString rule = tagValue(w->property("Tag").toString(), QStringLiteral("NumChk"));
    if (rule.isEmpty()) continue;
    const std::optional<QString> text = checkedText(w);
    if (!text) continue;
    const NumericCheck check = checkNumericText(rule, *text, defaultUnit);
    if (check.ok) continue;
    ShowMessage(check.message, check.argument);
    bringIntoView(w);
    w->setFocus(Qt::OtherFocusReason);
    return false;
  }
  return true;
}

}  // namespace qy
