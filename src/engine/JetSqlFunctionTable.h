// JetSqlFunctionTable: the functions users type in Jet SQL, each with the
// SQLite function that gives its meaning (registered by JetFunctions) and
// the number of its arguments.
#pragma once

#include <QString>
#include <QStringList>

namespace qy {

enum class JetFunctionKind {
  Plain,      // a call of the SQLite function
  Aggregate,  // an aggregate (Null values skipped)
  Count,      // Count(x) or Count(*)
  IIf,        // written as CASE WHEN
  Nz,         // written as coalesce
  IsNull,     // written as IS NULL
};

struct JetFunctionInfo {
  const char* sqlite;  // the registered or built-in SQLite function
  int minArgs;
  int maxArgs;
  JetFunctionKind kind = JetFunctionKind::Plain;
};

// The function of a Jet name (any case); nullptr for an unknown name.
const JetFunctionInfo* findJetFunction(const QString& name);
// Every Jet name of the table, in lower case.
QStringList jetFunctionNames();

}  // namespace qy
