// dlgServerLogin: "ｻｰﾊﾞｰへの接続", the password of the user a document's
// table on a server is opened as. The password is typed without echo and
// handed to the login (document/ServerLogin.h), which keeps it for the
// session only.
#pragma once

#include "engine/server/ServerAddress.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace qy {

class dlgServerLogin : public QDialog {
  Q_OBJECT
 public:
  // `refused`: the last password given was refused, and the dialog says so.
  dlgServerLogin(const ServerAddress& address, bool refused, QWidget* parent = nullptr);

  QString password() const;
  QLineEdit* passwordBox() const { return m_password; }
  QLabel* refusedLabel() const { return m_refused; }

 private:
  QLineEdit* m_password;
  QLabel* m_refused;
};

// The prompt of the program's windows for connectToServer: the dialog,
// modally over the frame; nothing when cancelled.
std::optional<QString> askServerPassword(const ServerAddress& address, bool refused);

}  // namespace qy
