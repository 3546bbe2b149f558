// EngineError: a failure inside the database engine or a driver, with the
// Jet error number callers rely on and a Japanese description. Callers that
// report to the user show message 54: the description followed by the number.
// The engine and its drivers make theirs from one catalogue (EngineErrors.h).
#pragma once

#include <QString>

#include <exception>

namespace qy {

class EngineError : public std::exception {
 public:
  EngineError(int number, QString description) : m_number(number), m_description(std::move(description)) {
    m_what = (m_description + QString::number(m_number)).toUtf8();
  }
  int number() const { return m_number; }
  const QString& description() const { return m_description; }
  // Message 54's argument.
  QString messageText() const { return m_description + QString::number(m_number); }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  int m_number;
  QString m_description;
  QByteArray m_what;
};

}  // namespace qy
