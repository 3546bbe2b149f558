// FieldRules: what a value must be to be stored in a field. One place decides
// it for every write the engine makes to a table, whether a record set's
// setValue and update or the rows of an INSERT, UPDATE or SELECT ... INTO
// statement:
//   - the field's type (3421) and a text's size in code page 932 bytes (3163):
//     convertForField (JetTypes.h), which also gives the value in the form it
//     is stored in;
//   - Required (3314), zero-length text (3315) and the validation rule (3317):
//     check(), on the converted value;
//   - the value a new record gets in a field it is not given: defaultFor().
#pragma once

#include "engine/Database.h"

#include <map>

namespace qy {

class FieldRules {
 public:
  explicit FieldRules(Connection& conn) : m_conn(conn) {}

  // Throws 3314, 3315 or 3317 when a value already converted for the field
  // breaks one of its rules; `shown` names the field in the messages.
  void check(const FieldDef& field, const QString& shown, const Value& converted);

  // A counter's next number, or the field's default value (an expression,
  // "=GenUniqueId()" for a number no record of the table has, or else the
  // text it is), converted for the field; Null when there is none.
  Value defaultFor(const QString& table, const FieldDef& field);

 private:
  Connection& m_conn;
  // The prepared checks of the validation rules met so far, by rule.
  std::map<QString, Statement> m_ruleChecks;
};

}  // namespace qy
