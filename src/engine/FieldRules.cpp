/*
 * Checks a value against a field's Required, zero-length and validation rules, and works out the
 * value a new record gets when none is given. A validation rule is rewritten so that its bare
 * comparisons apply to the value, translated from Jet SQL, and prepared once per rule text on the
 * shared connection. Defaults are counter numbers, random unused numbers, or Jet expressions that
 * SQLite evaluates.
 */
#include "engine/FieldRules.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace qy {

namespace {

// A field's rule as Jet takes it: comparisons without a left side apply to
// the field ("> 0 And < 100", "Is Not Null", "Like "A*"").
QString ruleCondition(const QString& rule) {
  static const QRegularExpression bare(
      QStringLiteral("(^|\\b(?:And|Or|Not)\\s+)(?=(<>|<=|>=|=|<|>|Is\\b|Like\\b|Between\\b|In\\b|Not\\s+(Like|In|Between)\\b))"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = rule.trimmed();
  // The prefix is kept and [qy_value] is put in front of the operator: "> 0 And < 100" becomes
  // "[qy_value] > 0 And [qy_value] < 100".
  out.replace(bare, QStringLiteral("\\1[qy_value] "));
  return out;
}

}  // namespace

void FieldRules::check(const FieldDef& f, const QString& shown, const Value& v) {
  if (f.required && v.isNull())
    throw engineError(Err::RequiredValue, shown);
  if (!f.allowZeroLength && v.isText() && v.asText().isEmpty() &&
      (f.type == fieldtype::kText || f.type == fieldtype::kMemo))
    throw engineError(Err::ZeroLengthText, shown);
  const QString rule = f.validationRule.trimmed();
  // A null value skips the rule; only Required refuses it.
  if (rule.isEmpty() || v.isNull()) return;
  auto it = m_ruleChecks.find(rule);
  if (it == m_ruleChecks.end()) {
    // The rule evaluated over the value alone.
    const JetTranslation tr =
        translateJetSql(QStringLiteral("SELECT 1 FROM [qy_rule] WHERE ") + ruleCondition(f.validationRule));
    // The cache key is the trimmed rule text. The CTE gives a single row holding the bound value,
    // so a row comes back only when the condition holds.
    it = m_ruleChecks.emplace(rule, m_conn.prepare(QStringLiteral("WITH qy_rule(qy_value) AS (SELECT ?1) ") + tr.sql)).first;
  }
  Statement& s = it->second;
  s.reset();
  s.bind(1, toStorage(v, f.type));
  const bool met = s.step();
  // The statement is reset again so that it does not stay active between checks.
  s.reset();
  if (!met) {
    if (f.validationText.isEmpty()) throw engineError(Err::ValidationRule, shown, f.validationRule);
    throw engineError(Err::ValidationText, f.validationText);
  }
}

Value FieldRules::defaultFor(const QString& table, const FieldDef& f) {
  // One more than the field's highest value, so an empty table gives 1.
  if (f.isCounter()) {
    Statement s = m_conn.prepare(
        QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2").arg(sqliteName(f.name), sqliteName(table)));
    s.step();
    return Value::int32(qint32(s.integer(0)));
  }
  QString expr = f.defaultValue.trimmed();
  if (expr.isEmpty()) return Value::null();
  if (expr.startsWith(QLatin1Char('='))) expr = expr.mid(1).trimmed();
  if (expr.compare(QLatin1String("GenUniqueId()"), Qt::CaseInsensitive) == 0) {
    // A random number no record of the table has in this field.
    Statement s = m_conn.prepare(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(sqliteName(table), sqliteName(f.name)));
    for (;;) {
      // Numbers are drawn from 1 to one less than the largest 32-bit value until none of the
      // table's records holds the number in this field.
      const qint32 n = qint32(QRandomGenerator::global()->bounded(1, std::numeric_limits<qint32>::max()));
      s.reset();
      s.bind(1, qint64(n));
      const bool taken = s.step();
      s.reset();
      if (!taken) return convertForField(Value::int32(n), f.type, f.size);
    }
  }
  if (expr.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0) expr = QStringLiteral("True");
  if (expr.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0) expr = QStringLiteral("False");
  try {
    const JetTranslation tr = translateJetSql(QStringLiteral("SELECT ") + expr);
    Statement s = m_conn.prepare(tr.sql);
    if (!s.step()) return Value::null();
    const SqlCell c = s.cell(0);
    // Integer results go on as doubles, and text as text, before conversion to the field's type.
    const Value v = c.kind == SqlCell::Integer ? Value::dbl(double(c.integer))
                    : c.kind == SqlCell::Real  ? Value::dbl(c.real)
                    : c.kind == SqlCell::Null  ? Value::null()
                                               : Value(c.text);
    return convertForField(v, f.type, f.size);
  } catch (const EngineError&) {
    // A default that is no expression is taken as the text it is.
    try {
      // If the expression fails to translate or run, the raw default is converted as text, and a
      // failed conversion gives null.
      return convertForField(Value(f.defaultValue), f.type, f.size);
    } catch (const EngineError&) {
      return Value::null();
    }
  }
}

}  // namespace qy
