// The recursive-descent parser of Jet SQL (see JetSqlParser.h).
#include "engine/JetSqlParser.h"

#include "engine/EngineErrors.h"
#include "engine/JetSqlLexer.h"

#include <set>

namespace qy::jetsql {

namespace {

// Words that never stand for a name unless bracketed.
const std::set<QString>& reservedWords() {
  // The words are stored in lower case, and isReserved lowers a token before looking it up.
  static const std::set<QString> words = {
      "select", "from",  "where",  "group",  "by",     "having", "order",   "union", "into",
      "as",     "on",    "join",   "inner",  "left",   "right",  "outer",   "and",   "or",
      "not",    "xor",   "eqv",    "imp",    "mod",    "like",   "is",      "between", "in",
      "set",    "values", "distinct", "distinctrow", "top", "percent", "asc", "desc",
      "insert", "update", "delete", "null",  "true",   "false",  "exists",  "all"};
  return words;
}

// Only unbracketed words can be reserved, so [Select] or [Left] can always be used as a name.
bool isReserved(const JetToken& t) {
  return t.kind == JetTok::Name && reservedWords().count(t.text.toLower()) > 0;
}

// The parser walks the token vector with one cursor. m_errNo picks which Jet error a syntax
// failure reports and is switched as each clause begins. m_exprStart marks where the expression
// text quoted in 3075 errors starts.
class Parser {
 public:
  // m_sql is a reference to the caller's text, so a Parser must not outlive it; parseJetSql keeps
  // both within one call.
  explicit Parser(const QString& sql) : m_sql(sql), m_toks(tokenizeJetSql(sql)) {}

  // After the statement, one semicolon is allowed. Any other token that is left is reported as
  // text after the end.
  Statement statement() {
    Statement st;
    if (peek().is("SELECT")) {
      m_errNo = 3141;
      st.kind = Statement::Kind::Select;
      st.select = query();
    } else if (peek().is("INSERT")) {
      insert(st);
    } else if (peek().is("UPDATE")) {
      update(st);
    } else if (peek().is("DELETE")) {
      remove(st);
    } else {
      throw engineError(Err::UnknownStatement, shown(peek()));
    }
    if (peek().kind == JetTok::Semicolon) next();
    if (peek().kind != JetTok::End) {
      throw engineError(Err::TextAfterEnd, peek().offset + 1, shown(peek()));
    }
    return st;
  }

 private:
  const QString& m_sql;
  std::vector<JetToken> m_toks;
  size_t m_pos = 0;
  int m_errNo = 3075;    // the error of the clause being read
  int m_exprStart = 0;   // where the expression being read begins

  // A lookahead past the end yields the final End token instead of reading outside the vector.
  const JetToken& peek(size_t ahead = 0) const { return m_toks[std::min(m_pos + ahead, m_toks.size() - 1)]; }
  // The cursor never moves past End, so repeated calls at the end keep returning it. The returned
  // reference stays valid because the vector is never changed after construction.
  const JetToken& next() {
    const JetToken& t = m_toks[m_pos];
    if (m_pos + 1 < m_toks.size()) ++m_pos;
    return t;
  }
  bool accept(const char* word) {
    if (!peek().is(word)) return false;
    next();
    return true;
  }
  bool accept(JetTok kind) {
    if (peek().kind != kind) return false;
    next();
    return true;
  }

  // A token's source text runs from its offset to the next token's offset and is then trimmed, so
  // for "FROM  t" the token FROM shows as "FROM".
  QString shown(const JetToken& t) const {
    if (t.kind == JetTok::End) return QStringLiteral("(文の終わり)");
    int end = t.offset + 1;
    for (size_t i = 0; i + 1 < m_toks.size(); ++i) {
      if (m_toks[i].offset == t.offset) end = m_toks[i + 1].offset;
    }
    return m_sql.mid(t.offset, end - t.offset).trimmed();
  }

  // The text passed with a 3075 error runs from the start of the current expression to the end of
  // the statement. It is cut to 60 characters plus "..." and is followed by the failing token.
  [[noreturn]] void fail() const {
    const JetToken& t = peek();
    const int at = t.offset + 1;
    switch (m_errNo) {
      case 3131: throw engineError(Err::FromSyntax, at, shown(t));
      case 3134: throw engineError(Err::InsertSyntax, at, shown(t));
      case 3144: throw engineError(Err::UpdateSyntax, at, shown(t));
      case 3141: throw engineError(Err::SelectSyntax, at, shown(t));
      default: {
        QString expr = m_sql.mid(m_exprStart).trimmed();
        if (expr.size() > 60) expr = expr.left(60) + QStringLiteral("...");
        throw engineError(Err::ExpressionSyntax, expr, at, shown(t));
      }
    }
  }
  void expect(JetTok kind) {
    if (!accept(kind)) fail();
  }
  void expect(const char* word) {
    if (!accept(word)) fail();
  }

  // Runs f with the given error number for the clause, restoring the outer one.
  template <typename F>
  auto clause(int errNo, F f) {
    // On a throw the old number is not put back, but the throw ends the parse anyway.
    const int saved = m_errNo;
    m_errNo = errNo;
    auto r = f();
    m_errNo = saved;
    return r;
  }

  bool atName() const {
    return peek().kind == JetTok::Bracket || (peek().kind == JetTok::Name && !isReserved(peek()));
  }
  QString name() {
    if (!atName()) fail();
    return next().text;
  }
  // A bare name after an item is taken as an alias too, but a reserved word is not, so in "SELECT
  // a FROM t" the FROM is not read as an alias.
  QString optionalAlias() {
    if (accept("AS")) return name();
    if (atName()) return next().text;
    return {};
  }

  // ---- statements ----

  std::unique_ptr<Select> query() {
    // The UNION parts form a chain through next, and nextAll records ALL for each link. ORDER BY
    // is read only after the last part and is stored on the first Select.
    auto first = selectCore();
    Select* last = first.get();
    while (peek().is("UNION")) {
      next();
      last->nextAll = accept("ALL");
      if (!peek().is("SELECT")) fail();
      last->next = selectCore();
      last = last->next.get();
    }
    if (peek().is("ORDER")) {
      next();
      expect("BY");
      do {
        OrderItem o;
        o.expr = expression();
        if (accept("DESC")) o.descending = true;
        else accept("ASC");
        first->orderBy.push_back(std::move(o));
      } while (accept(JetTok::Comma));
    }
    return first;
  }

  // 3141 is set here and the caller's number is restored at the end, so a SELECT nested in an
  // expression still reports errors in its frame as 3141.
  std::unique_ptr<Select> selectCore() {
    auto s = std::make_unique<Select>();
    const int saved = m_errNo;
    m_errNo = 3141;
    expect("SELECT");
    if (accept("DISTINCT")) s->distinct = true;
    else accept("DISTINCTROW") || accept("ALL");
    if (accept("TOP")) {
      if (peek().kind != JetTok::Number) fail();
      // The cursor goes back to the count before failing, so the error shows the count: TOP 2.5
      // fails at "2.5", while TOP 2.5 PERCENT is accepted.
      const size_t countAt = m_pos;
      s->top = next().text;
      s->topPercent = accept("PERCENT");
      // A count of rows is whole; a percentage may have a fraction.
      bool whole = false;
      s->top.toLongLong(&whole);
      if (!whole && !s->topPercent) {
        m_pos = countAt;
        fail();
      }
    }
    // A select list that is not there: Jet's own error for a query without
    // any field to give.
    if (peek().is("FROM") || peek().kind == JetTok::End)
      throw engineError(Err::NoOutputField);
    do {
      SelectItem item;
      // A bare "*" becomes a Star item and never takes an alias.
      if (peek().isOp("*")) {
        item.expr = std::make_unique<Expr>();
        item.expr->kind = Expr::Kind::Star;
        item.expr->offset = next().offset;
      } else {
        item.expr = expression();
        // An expression such as t.* also comes back as Star, and likewise takes no alias.
        if (item.expr->kind != Expr::Kind::Star) item.alias = optionalAlias();
      }
      s->items.push_back(std::move(item));
    } while (accept(JetTok::Comma));
    const size_t afterList = m_pos;
    if (accept("INTO")) s->into = clause(3141, [&] { return tableName(); });
    if (accept("FROM")) {
      // Inside FROM the error number is 3131, and comma-separated sources are collected in order.
      m_errNo = 3131;
      do s->from.push_back(joinedSource());
      while (accept(JetTok::Comma));
      m_errNo = 3141;
    } else {
      // "*" needs a table to take the fields of.
      for (const auto& item : s->items) {
        if (item.expr->kind != Expr::Kind::Star) continue;
        // Without FROM, a star has no table to take fields from. "SELECT *" fails with the cursor
        // moved back to just after the list, which here is the end of the statement.
        m_pos = afterList;
        fail();
      }
    }
    if (accept("WHERE")) s->where = expression();
    if (peek().is("GROUP")) {
      next();
      expect("BY");
      do s->groupBy.push_back(expression());
      while (accept(JetTok::Comma));
    }
    if (accept("HAVING")) s->having = expression();
    m_errNo = saved;
    return s;
  }

  // INSERT INTO takes an optional column list and then either VALUES (...) or a full query, which
  // may itself have UNION and ORDER BY.
  void insert(Statement& st) {
    m_errNo = 3134;
    st.kind = Statement::Kind::Insert;
    expect("INSERT");
    expect("INTO");
    st.target = tableName();
    if (accept(JetTok::LParen)) {
      do st.columns << name();
      while (accept(JetTok::Comma));
      expect(JetTok::RParen);
    }
    if (accept("VALUES")) {
      expect(JetTok::LParen);
      do st.values.push_back(expression());
      while (accept(JetTok::Comma));
      expect(JetTok::RParen);
    } else if (peek().is("SELECT")) {
      st.select = query();
    } else {
      fail();
    }
  }

  void update(Statement& st) {
    m_errNo = 3144;
    st.kind = Statement::Kind::Update;
    expect("UPDATE");
    st.target = tableName();
    expect("SET");
    do {
      // The target is read with primary() rather than expression(), because an expression would
      // swallow "= value" as a comparison. Only a plain name or a dotted chain is accepted.
      auto target = primary();
      if (target->kind != Expr::Kind::Name) fail();
      if (!peek().isOp("=")) fail();
      next();
      st.assignments.emplace_back(std::move(target), expression());
    } while (accept(JetTok::Comma));
    if (accept("WHERE")) st.where = expression();
  }

  void remove(Statement& st) {
    m_errNo = 3075;
    st.kind = Statement::Kind::Delete;
    expect("DELETE");
    // "DELETE *" and "DELETE t.*" are skipped without being kept. The three steps below are the
    // name, the dot and the star.
    if (peek().isOp("*")) {
      next();
    } else if (atName() && peek(1).kind == JetTok::Dot && peek(2).isOp("*")) {
      m_pos += 3;
    }
    expect("FROM");
    st.target = clause(3131, [&] { return tableName(); });
    if (accept("WHERE")) st.where = expression();
  }

  // ---- FROM ----

  // A table, or a foreign table written [connect string].[name].
  SourcePtr tableName() {
    // One dot splits the two parts: [x].[y] gives connect "x" and name "y". A second dot is not
    // taken here.
    auto src = std::make_unique<Source>();
    src->name = name();
    if (peek().kind == JetTok::Dot) {
      next();
      src->kind = Source::Kind::Foreign;
      src->connect = src->name;
      src->name = name();
    }
    return src;
  }

  // Joins nest to the left: A INNER JOIN B ON p LEFT JOIN C ON q gives Join(Join(A, B), C). OUTER
  // is optional, and only after LEFT or RIGHT. Each ON condition is read with error 3075.
  SourcePtr joinedSource() {
    auto left = primarySource();
    for (;;) {
      QString type;
      if (accept("INNER")) type = QStringLiteral("INNER");
      else if (accept("LEFT")) type = QStringLiteral("LEFT");
      else if (accept("RIGHT")) type = QStringLiteral("RIGHT");
      else break;
      if (type != u"INNER") accept("OUTER");
      expect("JOIN");
      auto join = std::make_unique<Source>();
      join->kind = Source::Kind::Join;
      join->joinType = type;
      join->left = std::move(left);
      join->right = primarySource();
      expect("ON");
      join->on = clause(3075, [&] { return expression(); });
      left = std::move(join);
    }
    return left;
  }

  // A parenthesis opens either a subquery, which may take an alias, or a nested join, which
  // returns its own tree.
  SourcePtr primarySource() {
    if (accept(JetTok::LParen)) {
      if (peek().is("SELECT")) {
        auto src = std::make_unique<Source>();
        src->kind = Source::Kind::Subquery;
        src->select = query();
        expect(JetTok::RParen);
        src->alias = optionalAlias();
        return src;
      }
      auto inner = joinedSource();
      expect(JetTok::RParen);
      return inner;
    }
    auto src = tableName();
    src->alias = optionalAlias();
    return src;
  }

  // ---- expressions ----

  ExprPtr make(Expr::Kind kind, int offset, QString text = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->offset = offset;
    e->text = std::move(text);
    return e;
  }

  ExprPtr expression() {
    const int saved = m_exprStart;
    const int savedErr = m_errNo;
    m_exprStart = peek().offset;
    // Inside FROM the number stays 3131; otherwise expression errors are 3075. Both the number and
    // the start are restored after the expression.
    if (m_errNo != 3131) m_errNo = 3075;
    auto e = expr(0);
    m_exprStart = saved;
    m_errNo = savedErr;
    return e;
  }

  // The binding power of the infix operator at the cursor, 0 for none.
  int infixPower() const {
    const JetToken& t = peek();
    if (t.kind == JetTok::Op) {
      const QString& o = t.text;
      if (o == u"^") return 14;
      if (o == u"*" || o == u"/") return 12;
      if (o == u"\\") return 11;
      if (o == u"+" || o == u"-") return 9;
      if (o == u"&") return 8;
      return 7;  // comparisons
    }
    if (t.is("MOD")) return 10;
    if (t.is("LIKE") || t.is("IS") || t.is("BETWEEN") || t.is("IN")) return 7;
    // NOT is taken as an infix operator here only before Like, Between or In. Any other NOT ends
    // the expression.
    if (t.is("NOT") && (peek(1).is("LIKE") || peek(1).is("BETWEEN") || peek(1).is("IN"))) return 7;
    if (t.is("AND")) return 5;
    if (t.is("OR")) return 4;
    if (t.is("XOR")) return 3;
    if (t.is("EQV")) return 2;
    if (t.is("IMP")) return 1;
    return 0;
  }

  // Precedence climbing: an operator is taken only if it binds tighter than minPower, so operators
  // of equal power group to the left. 1-2-3 is (1-2)-3, and 2^3^2 is (2^3)^2.
  ExprPtr expr(int minPower) {
    ExprPtr left = prefix();
    for (;;) {
      const int power = infixPower();
      if (power == 0 || power <= minPower) return left;
      const JetToken op = next();
      if (power == 7 && op.kind == JetTok::Name) {
        left = wordComparison(op, std::move(left));
        continue;
      }
      // The node text is the operator symbol or the lower-case word, such as "and" or "mod".
      auto e = make(Expr::Kind::Binary, op.offset, op.kind == JetTok::Op ? op.text : op.text.toLower());
      e->args.push_back(std::move(left));
      e->args.push_back(expr(power));
      left = std::move(e);
    }
  }

  // The word forms of comparison build their own node kinds. flag holds Not, except for Is, where
  // it comes from IS NOT.
  ExprPtr wordComparison(const JetToken& op, ExprPtr left) {
    bool negated = false;
    JetToken word = op;
    if (op.is("NOT")) {
      negated = true;
      word = next();
    }
    ExprPtr e;
    if (word.is("IS")) {
      e = make(Expr::Kind::IsNull, word.offset);
      e->flag = accept("NOT");
      expect("NULL");
    } else if (word.is("LIKE")) {
      e = make(Expr::Kind::Like, word.offset);
      e->flag = negated;
      e->args.push_back(std::move(left));
      // expr(7) stops at the next comparison or logical word, so x LIKE 'a*' AND y is (x LIKE
      // 'a*') AND y.
      e->args.push_back(expr(7));
      return e;
    } else if (word.is("BETWEEN")) {
      e = make(Expr::Kind::Between, word.offset);
      e->flag = negated;
      e->args.push_back(std::move(left));
      // The lower bound is read at power 7 so that its AND is left for the expect below. x BETWEEN
      // 1 AND 5 AND y gives Between(x, 1, 5) AND y.
      e->args.push_back(expr(7));
      expect("AND");
      e->args.push_back(expr(7));
      return e;
    } else {  // IN
      expect(JetTok::LParen);
      e = make(peek().is("SELECT") ? Expr::Kind::InSelect : Expr::Kind::InList, word.offset);
      e->flag = negated;
      e->args.push_back(std::move(left));
      if (e->kind == Expr::Kind::InSelect) {
        e->select = query();
      } else {
        do e->args.push_back(expr(0));
        while (accept(JetTok::Comma));
      }
      expect(JetTok::RParen);
      return e;
    }
    e->args.push_back(std::move(left));
    return e;
  }

  // Unary minus takes power 13, so -2^2 is -(2^2) because ^ has 14, and -a*b is (-a)*b. NOT takes
  // 6, so NOT a = b is NOT (a = b), and NOT a AND b is (NOT a) AND b.
  ExprPtr prefix() {
    const JetToken& t = peek();
    if (t.isOp("-") || t.isOp("+")) {
      next();
      auto e = make(Expr::Kind::Unary, t.offset, t.text);
      e->args.push_back(expr(13));
      return e;
    }
    if (t.is("NOT")) {
      next();
      auto e = make(Expr::Kind::Unary, t.offset, QStringLiteral("not"));
      e->args.push_back(expr(6));
      return e;
    }
    return primary();
  }

  ExprPtr primary() {
    const JetToken t = peek();
    switch (t.kind) {
      case JetTok::Number: next(); return make(Expr::Kind::Number, t.offset, t.text);
      case JetTok::String: next(); return make(Expr::Kind::String, t.offset, t.text);
      case JetTok::Date: next(); return make(Expr::Kind::Date, t.offset, t.text);
      case JetTok::LParen: {
        next();
        if (peek().is("SELECT")) {
          auto e = make(Expr::Kind::Subquery, t.offset);
          // Errors in the subquery's frame outside selectCore, such as a UNION not followed by
          // SELECT, report 3075 here.
          e->select = clause(3075, [&] { return query(); });
          expect(JetTok::RParen);
          return e;
        }
        auto e = expr(0);
        expect(JetTok::RParen);
        return e;
      }
      case JetTok::Bracket: return nameChain();
      case JetTok::Name: break;
      default: fail();
    }
    if (t.is("NULL")) {
      next();
      return make(Expr::Kind::Null, t.offset);
    }
    if (t.is("TRUE") || t.is("FALSE")) {
      next();
      auto e = make(Expr::Kind::Bool, t.offset);
      e->flag = t.is("TRUE");
      return e;
    }
    if (t.is("EXISTS")) {
      next();
      expect(JetTok::LParen);
      auto e = make(Expr::Kind::Exists, t.offset);
      if (!peek().is("SELECT")) fail();
      e->select = query();
      expect(JetTok::RParen);
      return e;
    }
    // Left and Right are words of joins and names of functions.
    if (isReserved(t) && !((t.is("LEFT") || t.is("RIGHT")) && peek(1).kind == JetTok::LParen)) fail();
    // A word followed by "(" is a call. Its name keeps the user's case, Count(*) is marked by
    // flag, and an empty list gives no arguments.
    if (peek(1).kind == JetTok::LParen) {
      next();
      next();
      auto e = make(Expr::Kind::Call, t.offset, t.text);
      if (peek().isOp("*")) {
        next();
        e->flag = true;
      } else if (peek().kind != JetTok::RParen) {
        do e->args.push_back(expr(0));
        while (accept(JetTok::Comma));
      }
      expect(JetTok::RParen);
      return e;
    }
    return nameChain();
  }

  ExprPtr nameChain() {
    auto e = make(Expr::Kind::Name, peek().offset);
    // flag is true only for a single unbracketed word: x sets it, while [x] and t.x do not. t.*
    // turns the node into Star, with parts holding t.
    e->flag = peek().kind == JetTok::Name;
    e->parts << name();
    while (peek().kind == JetTok::Dot) {
      next();
      if (peek().isOp("*")) {
        next();
        e->kind = Expr::Kind::Star;
        return e;
      }
      e->flag = false;
      e->parts << name();
    }
    return e;
  }
};

}  // namespace

Statement parseJetSql(const QString& sql) {
  Parser p(sql);
  return p.statement();
}

}  // namespace qy::jetsql
