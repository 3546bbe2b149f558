// JetSqlAst: the parsed form of a Jet SQL statement, made by JetSqlParser and
// read by the emitter.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qy::jetsql {

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  enum class Kind {
    Number,    // text: the literal
    String,    // text: the value
    Date,      // text: ISO date-time
    Null,
    Bool,      // flag: true
    Name,      // parts: qualifiers and name; flag: written without brackets
    Star,      // parts: the qualifier of t.* (empty for *)
    Unary,     // text: "-", "+" or "Not"; args[0]
    Binary,    // text: the operator (lower case for words); args[0], args[1]
    Call,      // text: the function name as written; args; flag: Count(*)
    IsNull,    // flag: Is Not Null; args[0]
    Like,      // flag: Not Like; args[0] Like args[1]
    Between,   // flag: Not Between; args[0] Between args[1] And args[2]
    InList,    // flag: Not In; args[0] In (args[1..])
    InSelect,  // flag: Not In; args[0] In (select)
    Subquery,  // (select) as a value
    Exists,    // flag: Not Exists; select
  };
  Kind kind = Kind::Null;
  QString text;
  QStringList parts;
  bool flag = false;
  std::vector<ExprPtr> args;
  std::unique_ptr<Select> select;
  int offset = 0;
};

struct Source {
  enum class Kind { Table, Foreign, Subquery, Join };
  Kind kind = Kind::Table;
  QString name;     // the table; for Foreign the table part after the connect string
  QString connect;  // Foreign: the connect string text inside the brackets
  QString alias;
  std::unique_ptr<Select> select;  // Subquery
  std::unique_ptr<Source> left, right;
  QString joinType;  // "INNER", "LEFT", "RIGHT"
  ExprPtr on;
};
using SourcePtr = std::unique_ptr<Source>;

struct SelectItem {
  ExprPtr expr;
  QString alias;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

// One SELECT. Members of a UNION hang off `next`; the ORDER BY and TOP of the
// first member apply to the whole union.
struct Select {
  bool distinct = false;
  QString top;  // the count as written, empty without TOP
  bool topPercent = false;
  std::vector<SelectItem> items;
  SourcePtr into;  // Table or Foreign
  std::vector<SourcePtr> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderItem> orderBy;
  std::unique_ptr<Select> next;
  bool nextAll = false;  // UNION ALL
};

struct Statement {
  enum class Kind { Select, Insert, Update, Delete };
  Kind kind = Kind::Select;
  std::unique_ptr<Select> select;        // Select; Insert ... SELECT
  SourcePtr target;                      // Insert, Update, Delete
  QStringList columns;                   // Insert column list
  std::vector<ExprPtr> values;           // Insert ... VALUES
  std::vector<std::pair<ExprPtr, ExprPtr>> assignments;  // Update: name = value
  ExprPtr where;                         // Update, Delete
};

}  // namespace qy::jetsql
