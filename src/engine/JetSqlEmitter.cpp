// The writer behind translateJetSql (see JetSql.h): walks the syntax tree of
// JetSqlParser and writes each node with Jet's meaning, in SQLite's SQL or,
// where the server's differs, PostgreSQL's (see JetSqlServer.h).
#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/JetSqlFunctionTable.h"
#include "engine/JetSqlParser.h"
#include "engine/JetSqlServer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace qy {

using namespace jetsql;

QString sqliteName(const QString& name) {
  QString s = name;
  s.replace(u'"', QStringLiteral("\"\""));
  return u'"' + s + u'"';
}

QString sqliteText(const QString& text) {
  QString s = text;
  s.replace(u'\'', QStringLiteral("''"));
  return u'\'' + s + u'\'';
}

namespace {

bool isComparison(const QString& op) {
  return op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=";
}

bool isLogical(const QString& op) {
  return op == u"and" || op == u"or" || op == u"xor" || op == u"eqv" || op == u"imp";
}

// An expression whose value is Jet's True or False.
bool isBoolean(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Binary: return isComparison(e.text) || isLogical(e.text);
    case Expr::Kind::Unary: return e.text == u"not" && isBoolean(*e.args[0]);
    case Expr::Kind::IsNull:
    case Expr::Kind::Like:
    case Expr::Kind::Between:
    case Expr::Kind::InList:
    case Expr::Kind::InSelect:
    case Expr::Kind::Exists:
    case Expr::Kind::Bool: return true;
    default: return false;
  }
}

// An operand that makes a comparison one of numbers or of ISO dates, where
// the case-insensitive collation adds nothing (and would keep SQLite from
// using an index): number, date and boolean literals, Null, arithmetic, and
// the functions whose results are numbers or dates.
bool isPlainLiteral(const Expr& e) {
  static const QSet<QString> plainFunctions = {
      "datevalue", "timevalue", "date", "now", "time", "cdate", "dateadd", "dateserial", "year", "month",
      "day", "hour", "minute", "second", "weekday", "datediff", "len", "instr", "val", "int", "fix", "abs",
      "sgn", "sqr", "round", "clng", "cint", "cbyte", "cdbl", "csng", "ccur", "count", "sum", "avg"};
  switch (e.kind) {
    case Expr::Kind::Number:
    case Expr::Kind::Date:
    case Expr::Kind::Bool:
    case Expr::Kind::Null: return true;
    case Expr::Kind::Unary: return e.text == u"-" || e.text == u"not";
    case Expr::Kind::Binary:
      return e.text == u"-" || e.text == u"*" || e.text == u"/" || e.text == u"\\" || e.text == u"mod" || e.text == u"^";
    case Expr::Kind::Call: return plainFunctions.contains(e.text.toLower());
    default: return false;
  }
}

// A value that is a number whatever the fields' types: a number literal
// or arithmetic of them.
bool isNumber(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Number: return true;
    case Expr::Kind::Unary: return e.text == u"-" && isNumber(*e.args[0]);
    case Expr::Kind::Binary:
      return (e.text == u"-" || e.text == u"+" || e.text == u"*") && isNumber(*e.args[0]) && isNumber(*e.args[1]);
    default: return false;
  }
}

bool containsAggregate(const Expr& e) {
  if (e.kind == Expr::Kind::Call) {
    const JetFunctionInfo* f = findJetFunction(e.text);
    if (f && (f->kind == JetFunctionKind::Aggregate || f->kind == JetFunctionKind::Count)) return true;
  }
  for (const auto& a : e.args)
    if (a && containsAggregate(*a)) return true;
  return false;
}

class Emitter {
 public:
  Emitter(JetTranslation& out, JetDialect dialect) : m_out(out), m_server(dialect == JetDialect::Server) {}

  void statement(const Statement& st) {
    switch (st.kind) {
      case Statement::Kind::Select: topSelect(*st.select); break;
      case Statement::Kind::Insert: {
        m_out.kind = JetStatementKind::Insert;
        QString sql = QStringLiteral("INSERT INTO ") + targetName(*st.target);
        m_out.columns = st.columns;
        if (!st.columns.isEmpty()) {
          QStringList cols;
          for (const QString& c : st.columns) cols << quoted(c);
          sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + u')';
        }
        if (st.select) {
          m_out.rowsSql = query(*st.select);
        } else {
          QStringList vals;
          for (const auto& v : st.values) vals << storedValue(*v);
          m_out.rowsSql = QStringLiteral("VALUES (") + vals.join(QStringLiteral(", ")) + u')';
        }
        m_out.sql = sql + u' ' + m_out.rowsSql;
        break;
      }
      case Statement::Kind::Update: {
        m_out.kind = JetStatementKind::Update;
        QStringList sets;
        for (const auto& [name, val] : st.assignments) {
          m_out.columns << name->parts.last();
          m_out.values << storedValue(*val);
          sets << quoted(m_out.columns.last()) + QStringLiteral(" = ") + m_out.values.last();
        }
        m_out.sql = QStringLiteral("UPDATE ") + targetName(*st.target) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        if (st.where) {
          m_out.whereSql = condition(*st.where);
          m_out.sql += QStringLiteral(" WHERE ") + m_out.whereSql;
        }
        break;
      }
      case Statement::Kind::Delete:
        m_out.kind = JetStatementKind::Delete;
        m_out.sql = QStringLiteral("DELETE FROM ") + targetName(*st.target);
        if (st.where) m_out.sql += QStringLiteral(" WHERE ") + condition(*st.where);
        break;
    }
  }

 private:
  JetTranslation& m_out;
  const bool m_server;
  int m_exprNumber = 1000;
  int m_subqueryNumber = 0;

  QString quoted(const QString& name) const { return m_server ? serverName(name) : sqliteName(name); }
  QString literal(const QString& text) const { return m_server ? serverText(text) : sqliteText(text); }
  // A truth (true, false or Null) as Jet's -1, 0 or Null.
  QString truthValue(const QString& truth) const {
    if (m_server) return QStringLiteral("(-") + truth + QStringLiteral("::integer)");
    return QStringLiteral("(-") + truth + u')';
  }

  // ---- statements ----

  void topSelect(const Select& s) {
    m_out.kind = s.next ? JetStatementKind::UnionSelect : JetStatementKind::Select;
    if (s.into) {
      m_out.kind = JetStatementKind::SelectInto;
      targetName(*s.into);
    }
    m_out.sql = query(s);
    m_out.singleTable = !s.next && !s.distinct && s.from.size() == 1 && s.from[0]->kind == Source::Kind::Table &&
                        s.groupBy.empty() && !s.having && !s.into;
    for (const auto& item : s.items)
      if (containsAggregate(*item.expr)) m_out.singleTable = false;
    for (const auto& o : s.orderBy)
      if (containsAggregate(*o.expr)) m_out.singleTable = false;
    if (m_out.singleTable) {
      m_out.baseTable = s.from[0]->name;
      m_out.fromSql = source(*s.from[0]);
      m_out.whereSql = s.where ? condition(*s.where) : QString();
      m_out.orderBySql = orderBy(s, true);  // keyset queries have no select list to name
      for (const auto& o : s.orderBy) {
        m_out.orderTerms << value(*expandAlias(s, o.expr.get()));
        m_out.orderDescending << o.descending;
      }
      m_out.limitSql = limit(s);
      const int savedNumber = m_exprNumber;
      m_exprNumber = 1000;
      m_out.selectListSql = selectList(s);
      m_exprNumber = savedNumber;
    }
  }

  // The target of INTO, INSERT, UPDATE or DELETE, reported and written.
  QString targetName(const Source& t) {
    m_out.target = t.name;
    if (t.kind == Source::Kind::Foreign) {
      // The engine fills foreign placeholders in its own SQLite database;
      // the server has none of them.
      if (m_server) throw engineError(Err::ServerForeignTable, t.name);
      m_out.foreignTarget = JetForeignSource{t.connect, t.name, QStringLiteral("qy_foreign_target")};
      return quoted(m_out.foreignTarget.placeholder);
    }
    return quoted(t.name);
  }

  // A whole query: the union of its members, sorted and limited.
  QString query(const Select& s) {
    const int savedNumber = m_exprNumber;
    m_exprNumber = 1000;
    QString sql = unionOf(s);
    // The server sorts a UNION or a DISTINCT only by result columns, never by
    // expressions of them: such a query is sorted from outside.
    if (m_server && !s.orderBy.empty() && (s.next || s.distinct))
      sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") AS ") + quoted(QStringLiteral("qy_sorted"));
    // A UNION gives its rows sorted, as Jet makes them one of each; the
    // server's come in the order it happened to find them.
    const QString unionOrder = m_server && s.orderBy.empty() ? sortedUnion(s) : QString();
    if (!unionOrder.isEmpty())
      sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") AS ") + quoted(QStringLiteral("qy_sorted")) +
            QStringLiteral(" ORDER BY ") + unionOrder;
    const QString order = orderBy(s);
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
    const QString lim = limit(s);
    if (!lim.isEmpty()) sql += QStringLiteral(" LIMIT ") + lim;
    m_exprNumber = savedNumber;
    return sql;
  }

  QString unionOf(const Select& s) {
    QString sql = core(s);
    for (const Select* m = &s; m->next; m = m->next.get())
      sql += (m->nextAll ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + core(*m->next);
    return sql;
  }

  // The ORDER BY terms, in Japanese order: by the sort key of jet_sortkey,
  // or, for a UNION (whose terms must name its result columns), by the
  // collation jet_ja, which orders the same way. An alias of the select list
  // named in ORDER BY may be replaced by its expression, for orders written
  // outside the list.
  // A name of the select list's aliases, replaced by its expression.
  static const Expr* expandAlias(const Select& s, const Expr* e) {
    if (e->kind == Expr::Kind::Name && e->parts.size() == 1) {
      for (const auto& item : s.items)
        if (item.alias.compare(e->parts[0], Qt::CaseInsensitive) == 0) return item.expr.get();
    }
    return e;
  }

  QString orderBy(const Select& s, bool expandAliases = false) {
    if (m_server) return serverOrderBy(s);
    QStringList terms;
    for (const auto& o : s.orderBy) {
      const Expr* e = expandAliases ? expandAlias(s, o.expr.get()) : o.expr.get();
      // A count is always a number, which the sort key would leave as it is.
      const bool count = e->kind == Expr::Kind::Call && e->text.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0;
      const QString term = s.next ? value(*e) + QStringLiteral(" COLLATE jet_ja")
                           : count ? value(*e)
                                   : call("jet_sortkey", {value(*e)});
      terms << term + (o.descending ? QStringLiteral(" DESC") : QString());
    }
    return terms.join(QStringLiteral(", "));
  }

  // TOP n is a LIMIT; TOP n PERCENT counts the rows of the same query first
  // and takes n percent of them, rounded up. With an ORDER BY, rows that tie
  // with the last row taken are taken too, as in Jet: the limit is the number
  // of rows whose rank in that order is within the count. (DISTINCT and
  // UNION queries take exactly the count.)
  QString limit(const Select& s) {
    if (s.top.isEmpty()) return {};
    QString count = s.top;
    if (s.topPercent) {
      const int savedNumber = m_exprNumber;
      m_exprNumber = 1000;
      const QString counted = unionOf(s);
      m_exprNumber = savedNumber;
      count = m_server ? QStringLiteral("(SELECT ceil(count(*) * %1 / 100.0 - 1e-9)::bigint FROM (%2) AS qy_counted)").arg(s.top, counted)
                       : QStringLiteral("(SELECT jet_ceil(count(*) * %1 / 100.0) FROM (%2))").arg(s.top, counted);
    }
    if (s.orderBy.empty() || s.distinct || s.next) return count;
    const QString ranked = QStringLiteral("SELECT rank() OVER (ORDER BY ") + orderBy(s, true) + QStringLiteral(") AS qy_rank") + coreTail(s);
    return (m_server ? QStringLiteral("(SELECT count(*) FROM (%1) AS qy_ranked WHERE qy_rank <= %2)")
                     : QStringLiteral("(SELECT count(*) FROM (%1) WHERE qy_rank <= %2)"))
        .arg(ranked, count);
  }

  QString core(const Select& s) {
    QString sql = QStringLiteral("SELECT ");
    if (s.distinct) sql += QStringLiteral("DISTINCT ");
    return sql + selectList(s) + coreTail(s);
  }

  // The select list, expressions without a name named Expr1000, Expr1001, ...
  QString selectList(const Select& s) {
    QStringList items;
    for (const auto& item : s.items) {
      QString text = value(*item.expr);
      if (!item.alias.isEmpty()) {
        text += QStringLiteral(" AS ") + quoted(item.alias);
      } else if (item.expr->kind != Expr::Kind::Name && item.expr->kind != Expr::Kind::Star) {
        text += QStringLiteral(" AS ") + quoted(QStringLiteral("Expr%1").arg(m_exprNumber++));
      }
      items << text;
    }
    return items.join(QStringLiteral(", "));
  }

  // FROM, WHERE, GROUP BY and HAVING of one SELECT.
  QString coreTail(const Select& s) {
    QString sql;
    if (!s.from.empty()) {
      QStringList sources;
      for (const auto& src : s.from) sources << source(*src);
      sql += QStringLiteral(" FROM ") + sources.join(QStringLiteral(", "));
    }
    if (s.where) sql += QStringLiteral(" WHERE ") + condition(*s.where);
    if (!s.groupBy.empty()) {
      QStringList terms;
      for (const auto& g : s.groupBy) terms << value(*g);
      sql += QStringLiteral(" GROUP BY ") + terms.join(QStringLiteral(", "));
    }
    if (s.having) sql += QStringLiteral(" HAVING ") + condition(*s.having);
    return sql;
  }

  QString source(const Source& src) {
    switch (src.kind) {
      case Source::Kind::Table: {
        if (!m_out.tablesRead.contains(src.name, Qt::CaseInsensitive)) m_out.tablesRead << src.name;
        QString sql = quoted(src.name);
        if (!src.alias.isEmpty()) sql += QStringLiteral(" AS ") + quoted(src.alias);
        return sql;
      }
      case Source::Kind::Foreign: {
        if (m_server) throw engineError(Err::ServerForeignTable, src.name);
        JetForeignSource f{src.connect, src.name, {}};
        for (const auto& known : m_out.foreignSources)
          if (known.connect == f.connect && known.table == f.table) f.placeholder = known.placeholder;
        if (f.placeholder.isEmpty()) {
          f.placeholder = QStringLiteral("qy_foreign_%1").arg(m_out.foreignSources.size() + 1);
          m_out.foreignSources << f;
        }
        return quoted(f.placeholder) + QStringLiteral(" AS ") + quoted(src.alias.isEmpty() ? src.name : src.alias);
      }
      case Source::Kind::Subquery: {
        QString sql = u'(' + query(*src.select) + u')';
        if (!src.alias.isEmpty()) sql += QStringLiteral(" AS ") + quoted(src.alias);
        // The server wants a name for every subquery it reads from.
        else if (m_server) sql += QStringLiteral(" AS ") + quoted(QStringLiteral("qy_subquery%1").arg(++m_subqueryNumber));
        return sql;
      }
      case Source::Kind::Join: {
        QString right = source(*src.right);
        if (src.right->kind == Source::Kind::Join) right = u'(' + right + u')';
        return source(*src.left) + u' ' + src.joinType + QStringLiteral(" JOIN ") + right + QStringLiteral(" ON ") +
               condition(*src.on);
      }
    }
    return {};
  }

  // ---- expressions ----

  // An expression where only truth counts (WHERE, HAVING, ON, IIf's test).
  QString condition(const Expr& e) {
    if (e.kind == Expr::Kind::Binary && (e.text == u"and" || e.text == u"or"))
      return u'(' + condition(*e.args[0]) + (e.text == u"and" ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
             condition(*e.args[1]) + u')';
    if (e.kind == Expr::Kind::Unary && e.text == u"not" && isBoolean(*e.args[0]))
      return QStringLiteral("(NOT ") + condition(*e.args[0]) + u')';
    if (isBoolean(e) && e.kind != Expr::Kind::Bool && e.kind != Expr::Kind::Unary &&
        !(e.kind == Expr::Kind::Binary && isLogical(e.text)))
      return truth(e);
    // The server's conditions are booleans, not numbers.
    if (m_server) return call("pg_temp.jet_true", {value(e)});
    return value(e);
  }

  // A comparison-like expression as SQLite's 1/0/NULL.
  QString truth(const Expr& e) {
    if (m_server) return serverTruth(e);
    const auto collated = [&](const Expr& left, bool plain) {
      const QString l = value(left);
      return plain || isPlainLiteral(left) ? l : l + QStringLiteral(" COLLATE jet_nocase");
    };
    const QString no = e.flag ? QStringLiteral("NOT ") : QString();
    switch (e.kind) {
      case Expr::Kind::Binary: {
        const QString op = e.text;
        return u'(' + collated(*e.args[0], isPlainLiteral(*e.args[1])) + u' ' + op + u' ' + value(*e.args[1]) + u')';
      }
      case Expr::Kind::IsNull:
        return u'(' + value(*e.args[0]) + (e.flag ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
      case Expr::Kind::Like:
        return u'(' + no + QStringLiteral("jet_like(") + value(*e.args[0]) + QStringLiteral(", ") + value(*e.args[1]) + QStringLiteral("))");
      case Expr::Kind::Between:
        return u'(' + collated(*e.args[0], isPlainLiteral(*e.args[1]) && isPlainLiteral(*e.args[2])) + u' ' + no +
               QStringLiteral("BETWEEN ") + value(*e.args[1]) + QStringLiteral(" AND ") + value(*e.args[2]) + u')';
      case Expr::Kind::InList: {
        QStringList items;
        bool plain = true;
        for (size_t i = 1; i < e.args.size(); ++i) {
          items << value(*e.args[i]);
          plain = plain && isPlainLiteral(*e.args[i]);
        }
        return u'(' + collated(*e.args[0], plain) + u' ' + no + QStringLiteral("IN (") + items.join(QStringLiteral(", ")) + QStringLiteral("))");
      }
      case Expr::Kind::InSelect:
        return u'(' + collated(*e.args[0], false) + u' ' + no + QStringLiteral("IN (") + query(*e.select) + QStringLiteral("))");
      case Expr::Kind::Exists: return u'(' + no + QStringLiteral("EXISTS (") + query(*e.select) + QStringLiteral("))");
      default: return value(e);
    }
  }

  QString call(const char* fn, std::initializer_list<QString> args) {
    return QLatin1String(fn) + u'(' + QStringList(args).join(QStringLiteral(", ")) + u')';
  }

  // An expression as a value, with Jet's True (-1) for true.
  QString value(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Number: return e.text;
      case Expr::Kind::String: return literal(e.text);
      case Expr::Kind::Date: return m_server ? QStringLiteral("TIMESTAMP ") + literal(e.text) : literal(e.text);
      case Expr::Kind::Null: return QStringLiteral("NULL");
      case Expr::Kind::Bool: return e.flag ? QStringLiteral("-1") : QStringLiteral("0");
      case Expr::Kind::Name: {
        if (e.flag && e.parts.size() == 1 && e.parts[0].compare(u"Now", Qt::CaseInsensitive) == 0)
          return m_server ? QStringLiteral("pg_temp.jet_now()") : QStringLiteral("jet_now()");
        QStringList parts;
        for (const QString& p : e.parts) parts << quoted(p);
        return parts.join(u'.');
      }
      case Expr::Kind::Star: return e.parts.isEmpty() ? QStringLiteral("*") : quoted(e.parts[0]) + QStringLiteral(".*");
      case Expr::Kind::Unary:
        if (e.text == u"not") return call(m_server ? "pg_temp.jet_not" : "jet_not", {value(*e.args[0])});
        if (e.text == u"-") return QStringLiteral("(-") + value(*e.args[0]) + u')';
        return value(*e.args[0]);
      case Expr::Kind::Binary: return binary(e);
      case Expr::Kind::Call: return function(e);
      case Expr::Kind::Like:
        if (m_server) return truthValue(truth(e));
        if (e.flag) return call("jet_not", {call("jet_like", {value(*e.args[0]), value(*e.args[1])})});
        return call("jet_like", {value(*e.args[0]), value(*e.args[1])});
      case Expr::Kind::Subquery: return u'(' + query(*e.select) + u')';
      case Expr::Kind::IsNull:
      case Expr::Kind::Between:
      case Expr::Kind::InList:
      case Expr::Kind::InSelect:
      case Expr::Kind::Exists: return truthValue(truth(e));
    }
    return {};
  }

  QString binary(const Expr& e) {
    const QString& op = e.text;
    if (isComparison(op)) return truthValue(truth(e));
    const QString a = value(*e.args[0]), b = value(*e.args[1]);
    if (op == u"+" || op == u"-") return plusMinus(e, a, b);
    if (m_server) return serverBinary(e, a, b);
    if (op == u"*") return u'(' + a + u' ' + op + u' ' + b + u')';
    if (op == u"/") return QStringLiteral("(CAST(") + a + QStringLiteral(" AS REAL) / ") + b + u')';
    if (op == u"\\") return call("jet_idiv", {a, b});
    if (op == u"mod") return call("jet_mod", {a, b});
    if (op == u"^") return call("jet_pow", {a, b});
    if (op == u"&") return call("jet_concat", {a, b});
    if (op == u"and") return call("jet_and", {a, b});
    if (op == u"or") return call("jet_or", {a, b});
    if (op == u"xor") return call("jet_xor", {a, b});
    if (op == u"eqv") return call("jet_eqv", {a, b});
    return call("jet_imp", {a, b});
  }

  // Jet's + joins texts, and + and - add days to dates and count the days
  // between dates, which SQL's own operators do not (SQLite would subtract
  // the year it reads from a date's stored text): unless both operands are
  // plainly numbers, jet_add and jet_sub (pg_temp.jet_plus and jet_minus on
  // the server) choose by the operands' kinds when the statement runs.
  // SQLite's + always goes through jet_add, as fast for numbers.
  QString plusMinus(const Expr& e, const QString& a, const QString& b) {
    const bool plus = e.text == u"+";
    if (isNumber(*e.args[0]) && isNumber(*e.args[1]) && (m_server || !plus))
      return u'(' + a + u' ' + e.text + u' ' + b + u')';
    if (m_server) return call(plus ? "pg_temp.jet_plus" : "pg_temp.jet_minus", {a, b});
    return call(plus ? "jet_add" : "jet_sub", {a, b});
  }

  QString function(const Expr& e) {
    const JetFunctionInfo* found = findJetFunction(e.text);
    if (!found)
      throw engineError(Err::UndefinedFunctionAt, e.text, e.offset + 1);
    const JetFunctionInfo& f = *found;
    const int n = int(e.args.size());
    if (e.flag && f.kind != JetFunctionKind::Count)
      throw engineError(Err::StarArgument, e.text, e.offset + 1);
    if (!e.flag && (n < f.minArgs || n > f.maxArgs))
      throw engineError(Err::WrongArgumentCount, e.text, e.offset + 1);
    QStringList args;
    switch (f.kind) {
      case JetFunctionKind::Count:
        if (e.flag) return QStringLiteral("count(*)");
        break;
      case JetFunctionKind::IIf:
        return QStringLiteral("(CASE WHEN ") + condition(*e.args[0]) + QStringLiteral(" THEN ") + value(*e.args[1]) +
               QStringLiteral(" ELSE ") + value(*e.args[2]) + QStringLiteral(" END)");
      case JetFunctionKind::Nz:
        // The server's Null of a number field becomes 0, of a text "".
        if (m_server && n == 1) return call("pg_temp.jet_nz", {value(*e.args[0])});
        return call("coalesce", {value(*e.args[0]), n == 2 ? value(*e.args[1]) : QStringLiteral("''")});
      case JetFunctionKind::IsNull: return truthValue(QStringLiteral("(") + value(*e.args[0]) + QStringLiteral(" IS NULL)"));
      default: break;
    }
    if (m_server) return serverCall(e, f);
    for (const auto& a : e.args) args << value(*a);
    return QLatin1String(f.sqlite) + u'(' + args.join(QStringLiteral(", ")) + u')';
  }

  // A value written into a field by INSERT or UPDATE. True and False go to
  // the server as booleans, the type of its yes/no fields.
  QString storedValue(const Expr& e) {
    if (m_server && e.kind == Expr::Kind::Bool) return e.flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return value(e);
  }

  // ---- the server's forms (see JetSqlServer.h) ----

  // An operand that makes a comparison one of numbers or dates, which the
  // server's own operators do right. Jet's True and False are -1 and 0,
  // which a yes/no field (a boolean there) does not compare with.
  static bool serverPlain(const Expr& e) { return e.kind != Expr::Kind::Bool && isPlainLiteral(e); }

  // An argument as the type a server function takes: 'T' text, 'N' number,
  // 'D' date, 'V' yes/no as a number; literals of that type as they are.
  QString serverArgument(const Expr& e, char kind) {
    const QString v = value(e);
    switch (kind) {
      case 'V': return call("pg_temp.jet_value", {v});
      case 'T': return e.kind == Expr::Kind::String ? v : call("pg_temp.jet_cstr", {v});
      case 'N': return e.kind == Expr::Kind::Number ? v : call("pg_temp.jet_cdbl", {v});
      case 'D': return e.kind == Expr::Kind::Date ? v : call("pg_temp.jet_cdate", {v});
      default: return v;
    }
  }

  QString serverCall(const Expr& e, const JetFunctionInfo& f) {
    const int n = int(e.args.size());
    const ServerFunction* sf = serverFunction(f.sqlite, n);
    if (!sf) throw engineError(Err::ServerUnsupportedFunction, e.text, e.offset + 1);
    const QByteArray kinds(sf->arguments);
    QStringList args;
    for (int i = 0; i < n; ++i) args << serverArgument(*e.args[size_t(i)], i < kinds.size() ? kinds[i] : 'A');
    return QLatin1String(sf->name) + u'(' + args.join(QStringLiteral(", ")) + u')';
  }

  QString serverBinary(const Expr& e, const QString& a, const QString& b) {
    const QString& op = e.text;
    const Expr &l = *e.args[0], &r = *e.args[1];
    if (op == u"*") return u'(' + a + u' ' + op + u' ' + b + u')';
    if (op == u"/") return QStringLiteral("(CAST(") + a + QStringLiteral(" AS double precision) / ") + b + u')';
    if (op == u"\\") return call("pg_temp.jet_idiv", {a, b});
    if (op == u"mod") return call("pg_temp.jet_mod", {a, b});
    if (op == u"^") return call("power", {a, b});
    if (op == u"&") return call("pg_temp.jet_concat", {serverArgument(l, 'T'), serverArgument(r, 'T')});
    const QByteArray fn = "pg_temp.jet_" + op.toLatin1();  // and, or, xor, eqv, imp
    return call(fn.constData(), {a, b});
  }

  // l op r: with the server's operator when both are plainly numbers or
  // dates, or one is Null or a date literal; anything else through
  // pg_temp.jet_eq ... jet_ge, which compare texts ignoring case, width and
  // kana type, yes/no (a boolean there) with numbers as Jet's -1 and 0, and
  // other values with the server's operator (the planner writes the
  // function's body into the statement, so a key still finds its index).
  QString serverComparison(const QString& op, const Expr& l, const Expr& r) {
    const auto fixed = [](const Expr& e) { return e.kind == Expr::Kind::Null || e.kind == Expr::Kind::Date; };
    if ((serverPlain(l) && serverPlain(r)) || fixed(l) || fixed(r))
      return u'(' + value(l) + u' ' + op + u' ' + value(r) + u')';
    static const QHash<QString, const char*> names = {{"=", "pg_temp.jet_eq"}, {"<>", "pg_temp.jet_ne"},
                                                      {"<", "pg_temp.jet_lt"}, {">", "pg_temp.jet_gt"},
                                                      {"<=", "pg_temp.jet_le"}, {">=", "pg_temp.jet_ge"}};
    return call(names.value(op), {value(l), value(r)});
  }

  // A Like pattern's leading characters that no other character folds to
  // and that have no case (kanji): a text matching the pattern starts with
  // exactly them, so a plain LIKE on them narrows the rows first, through
  // an index where the table has one for LIKE (text_pattern_ops).
  static QString fixedPrefix(const QString& pattern) {
    QString prefix;
    for (const QChar c : pattern) {
      const char16_t u = c.unicode();
      if (!((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF))) break;
      prefix += c;
    }
    return prefix;
  }

  QString serverLike(const Expr& e) {
    const Expr &text = *e.args[0], &pattern = *e.args[1];
    QString like = call("pg_temp.jet_like", {serverArgument(text, 'T'), serverArgument(pattern, 'T')});
    if (pattern.kind == Expr::Kind::String) {
      if (const auto regex = rawLikeRegex(pattern.text))
        like = u'(' + serverArgument(text, 'T') + QStringLiteral(" ~ ") + literal(*regex) + u')';
    }
    if (text.kind == Expr::Kind::Name && pattern.kind == Expr::Kind::String) {
      const QString prefix = fixedPrefix(pattern.text);
      if (!prefix.isEmpty())
        like = u'(' + value(text) + QStringLiteral(" LIKE ") + literal(prefix + u'%') + QStringLiteral(" AND ") + like + u')';
    }
    return like;
  }

  QString serverTruth(const Expr& e) {
    const QString no = e.flag ? QStringLiteral("NOT ") : QString();
    switch (e.kind) {
      case Expr::Kind::Binary: return serverComparison(e.text, *e.args[0], *e.args[1]);
      case Expr::Kind::IsNull:
        return u'(' + value(*e.args[0]) + (e.flag ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
      case Expr::Kind::Like: return u'(' + no + serverLike(e) + u')';
      case Expr::Kind::Between:
        if (serverPlain(*e.args[1]) && serverPlain(*e.args[2]))
          return u'(' + value(*e.args[0]) + u' ' + no + QStringLiteral("BETWEEN ") + value(*e.args[1]) + QStringLiteral(" AND ") +
                 value(*e.args[2]) + u')';
        return u'(' + no + u'(' + serverComparison(QStringLiteral(">="), *e.args[0], *e.args[1]) + QStringLiteral(" AND ") +
               serverComparison(QStringLiteral("<="), *e.args[0], *e.args[2]) + QStringLiteral("))");
      case Expr::Kind::InList: {
        bool plain = true;
        for (size_t i = 1; i < e.args.size(); ++i) plain = plain && serverPlain(*e.args[i]);
        QStringList items;
        for (size_t i = 1; i < e.args.size(); ++i)
          items << (plain ? value(*e.args[i]) : serverComparison(QStringLiteral("="), *e.args[0], *e.args[i]));
        if (plain) return u'(' + value(*e.args[0]) + u' ' + no + QStringLiteral("IN (") + items.join(QStringLiteral(", ")) + QStringLiteral("))");
        return u'(' + no + u'(' + items.join(QStringLiteral(" OR ")) + QStringLiteral("))");
      }
      case Expr::Kind::InSelect: {
        if (serverPlain(*e.args[0]))
          return u'(' + value(*e.args[0]) + u' ' + no + QStringLiteral("IN (") + query(*e.select) + QStringLiteral("))");
        // In as Jet means it, texts compared ignoring case, width and kana
        // type, with SQL's Null rules: true when one row is equal, Null when
        // none is but some comparison is Null, else false.
        const QString cmp = call("pg_temp.jet_eq", {value(*e.args[0]), QStringLiteral("qy_in.qy_v")});
        return u'(' + no + QStringLiteral("(SELECT CASE WHEN bool_or(qy_eq) THEN true WHEN bool_and(qy_eq IS NOT NULL) IS NOT FALSE "
                                          "THEN false END FROM (SELECT ") +
               cmp + QStringLiteral(" AS qy_eq FROM (") + query(*e.select) + QStringLiteral(") AS qy_in(qy_v)) AS qy_cmp))");
      }
      case Expr::Kind::Exists: return u'(' + no + QStringLiteral("EXISTS (") + query(*e.select) + QStringLiteral("))");
      default: return value(e);
    }
  }

  // ORDER BY in Japanese order: texts by the ICU collation "ja-x-icu" (a
  // term that is no text gives Null there), then by the term itself, which
  // orders numbers and dates (yes/no as Jet's -1 and 0) and breaks no tie of
  // texts; Null first as in Jet. A union or DISTINCT query is sorted from outside (see query()) by
  // the names of its columns.
  // Every result column of a UNION (not UNION ALL alone) in Japanese order;
  // empty when the columns have no names to sort by (*, expressions without
  // one).
  QString sortedUnion(const Select& s) const {
    bool all = true;
    for (const Select* m = &s; m->next; m = m->next.get()) all = all && m->nextAll;
    if (!s.next || all) return {};
    QStringList terms;
    for (const auto& item : s.items) {
      QString column;
      if (!item.alias.isEmpty())
        column = item.alias;
      else if (item.expr->kind == Expr::Kind::Name)
        column = item.expr->parts.last();
      else
        return {};
      const QString c = quoted(QStringLiteral("qy_sorted")) + u'.' + quoted(column);
      terms << QStringLiteral("pg_temp.jet_sorttext(%1) COLLATE \"ja-x-icu\" NULLS FIRST").arg(c)
            << QStringLiteral("pg_temp.jet_value(%1) NULLS FIRST").arg(c);
    }
    return terms.join(QStringLiteral(", "));
  }

  // The result column a field named in ORDER BY shows, outside a DISTINCT
  // or a UNION: the column of the select list that shows it (under its
  // alias, as written), else the name itself.
  QString resultColumn(const Select& s, const Expr& e) const {
    for (const auto& item : s.items) {
      const Expr& x = *item.expr;
      if (x.kind == Expr::Kind::Name && x.parts.last().compare(e.parts.last(), Qt::CaseInsensitive) == 0)
        return quoted(item.alias.isEmpty() ? x.parts.last() : item.alias);
    }
    return quoted(e.parts.last());
  }

  QString serverOrderBy(const Select& s) {
    const bool outside = s.next || s.distinct;
    QStringList terms;
    for (const auto& o : s.orderBy) {
      const Expr* e = outside ? o.expr.get() : expandAlias(s, o.expr.get());
      QString term = outside && e->kind == Expr::Kind::Name ? resultColumn(s, *e) : value(*e);
      // A bare number would name a result column on the server; in Jet it
      // is a value like any other.
      if (e->kind == Expr::Kind::Number) term = QStringLiteral("CAST(") + term + QStringLiteral(" AS double precision)");
      const QString dir = o.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" NULLS FIRST");
      if (serverPlain(*e)) {
        terms << term + dir;
      } else {
        terms << call("pg_temp.jet_sorttext", {term}) + QStringLiteral(" COLLATE \"ja-x-icu\"") + dir;
        terms << call("pg_temp.jet_value", {term}) + dir;  // yes/no as -1 and 0
      }
    }
    return terms.join(QStringLiteral(", "));
  }
};

}  // namespace

JetTranslation translateJetSql(const QString& jetSql, JetDialect dialect) {
  const Statement st = parseJetSql(jetSql);
  JetTranslation out;
  Emitter(out, dialect).statement(st);
  return out;
}

bool looksLikeJetQuery(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^\\s*(SELECT|TRANSFORM|PARAMETERS)\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(s).hasMatch();
}

}  // namespace qy
