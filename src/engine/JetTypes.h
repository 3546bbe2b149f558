// Jet field types over SQLite: how a value given to a field is converted to
// the field's type (as a Japanese user types numbers and dates), how each
// type is kept in an SQLite column that other tools can read, and which Jet
// type a column of a database made elsewhere has.
//
// Storage: yes/no as INTEGER -1/0; byte, integer and long as INTEGER;
// single, double and currency as REAL (currency rounded to four decimals);
// dates as ISO-8601 TEXT "YYYY-MM-DD HH:MM:SS", always with the time so that
// text order is date order; text and memo as TEXT; long binary as BLOB.
#pragma once

#include "model/FieldTypes.h"
#include "model/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qy {

// A value as SQLite keeps it.
struct SqlCell {
  enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
  qint64 integer = 0;
  double real = 0;
  QString text;
  QByteArray blob;

  static SqlCell null() { return {}; }
  static SqlCell ofInteger(qint64 v) { return {Integer, v, 0, {}, {}}; }
  static SqlCell ofReal(double v) { return {Real, 0, v, {}, {}}; }
  static SqlCell ofText(const QString& v) { return {Text, 0, 0, v, {}}; }
  static SqlCell ofBlob(const QByteArray& v) { return {Blob, 0, 0, {}, v}; }
  bool operator==(const SqlCell&) const = default;
};



// The value converted to a field of the type and size (size counts code page
// 932 bytes and matters for text only). Empty and Null become Null. Throws
// EngineError 3421 when the value cannot be converted and 3163 when a text
// is longer than the field.
Value convertForField(const Value& v, int engineType, int size = kMaxTextSize);

// How a converted value is stored, and the value a stored cell reads as.
SqlCell toStorage(const Value& converted, int engineType);
Value fromStorage(const SqlCell& cell, int engineType);

// Column declarations for CREATE TABLE ("VARCHAR(50)", "DATETIME", ...) and
// the Jet type and size a declared column type stands for in a database made
// by another program (SQLite's affinity rules, refined by the usual names).
QString declaredType(int engineType, int size);
struct InferredType {
  int type = fieldtype::kText;
  int size = kMaxTextSize;
};
InferredType inferJetType(const QString& declared);

// Numbers and dates typed by a user: full-width digits and signs, grouping
// commas, a leading yen or dollar sign or a trailing "円"; dates in western
// or Japanese era form ("2024/1/2", "2024年1月2日", "令和6年1月2日",
// "R6.1.2", "H31/4/30", "1/2" for this year), with an optional time
// ("13:05", "13:05:20", "午後1時5分").
std::optional<double> parseUserNumber(const QString& text);
std::optional<QDateTime> parseUserDate(const QString& text, const QDate& today = QDate::currentDate());
std::optional<bool> parseUserBoolean(const QString& text);

QString dateStorageText(const Date& d);
std::optional<Date> dateFromStorageText(const QString& text);

}  // namespace qy
