// JetSqlParser: recursive descent over the tokens of one Jet SQL statement,
// giving the syntax tree of JetSqlAst.h.
//
// Operator precedence, loosest first, as in Jet: Imp, Eqv, Xor, Or, And, Not,
// comparisons (= <> < > <= >= Like Is Between In), &, + -, Mod, \, * /,
// unary minus, ^.
//
// Errors are EngineError with Jet's numbers: 3075 in an expression, 3131 in a
// FROM clause, 3134 in INSERT INTO, 3144 in UPDATE, 3141 in the frame of a
// SELECT, 3142 for text after the end, 3129 for an unknown statement verb.
// The description names the token and its position.
#pragma once

#include "engine/JetSqlAst.h"

namespace qy::jetsql {

Statement parseJetSql(const QString& sql);

}  // namespace qy::jetsql
