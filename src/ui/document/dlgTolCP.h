// dlgTolCP: the language (code page) of the chosen fields, which the
// wide-character text box shows their text in.
#pragma once

#include <QDialog>

#include <optional>

class QListWidget;

namespace qy {

class dlgTolCP : public QDialog {
  Q_OBJECT
 public:
  explicit dlgTolCP(QWidget* parent = nullptr);
  // The entry of this code page chosen; none chosen for an empty value
  // (the fields' code pages differ) or a code page the list lacks.
  void setCodePage(std::optional<int> codePage);
  // The code page of the entry chosen; none when no entry is.
  std::optional<int> codePage() const;
  QListWidget* list() const { return m_lst; }

 private:
  QListWidget* m_lst;
};

}  // namespace qy
