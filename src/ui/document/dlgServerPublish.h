// dlgServerPublish: "ｻｰﾊﾞｰに公開", where a document's main table goes on a
// PostgreSQL server: the server (host or socket folder, port), database,
// user, the new table's name and whether the connection uses TLS. The
// password is not asked here: the login asks it when the server wants one
// (document/ServerLogin.h), and nothing keeps it beyond the session.
#pragma once

#include "engine/server/ServerAddress.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace qy {

class dlgServerPublish : public QDialog {
  Q_OBJECT
 public:
  explicit dlgServerPublish(QWidget* parent = nullptr);

  // The server of the last publishing this session (none at first), and
  // the table name offered.
  void load(const QString& table);
  // Where the table goes, its name as the table parameter; the choices are
  // kept for the next time this session.
  ServerAddress address() const;
  // After a refused name: the name box, its text selected for another.
  void chooseAnotherTable();

  QLineEdit* hostBox() const { return m_host; }
  QSpinBox* portBox() const { return m_port; }
  QLineEdit* databaseBox() const { return m_database; }
  QLineEdit* userBox() const { return m_user; }
  QLineEdit* tableBox() const { return m_table; }
  QComboBox* tlsBox() const { return m_tls; }

  void accept() override;

 private:
  QLineEdit* m_host;
  QSpinBox* m_port;
  QLineEdit* m_database;
  QLineEdit* m_user;
  QLineEdit* m_table;
  QComboBox* m_tls;
};

}  // namespace qy
