#include "engine/server/ServerTableLink.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerRecordset.h"
#include "engine/server/ServerSnapshot.h"

#include <algorithm>

namespace qy {

namespace {

// The field an ORDER BY term names, as the translation writes a field:
// quoted, alone or after its table.
const FieldDef* orderedField(const TableDef& def, const QString& term) {
  for (const FieldDef& f : def.fields) {
    const QString name = serverName(f.name);
    if (term == name || term.endsWith(u'.' + name)) return &f;
  }
  return nullptr;
}

}  // namespace

ServerTableLink::ServerTableLink(std::shared_ptr<ServerConnection> connection, QString password, const QString& table)
    : m_connection(std::move(connection)), m_password(std::move(password)) {
  m_table = ServerCatalogue(*m_connection).readTable(table);
}

std::shared_ptr<ServerConnection> ServerTableLink::liveConnection() {
  // A server restarted under the document leaves the link's session gone;
  // the record sets made before make their own again (reconnect).
  if (!m_connection->isOpen()) m_connection = std::make_shared<ServerConnection>(m_connection->address(), m_password);
  return m_connection;
}

template <class Open>
std::shared_ptr<Recordset> ServerTableLink::onLiveConnection(const Open& open) {
  try {
    return open(liveConnection());
  } catch (const ServerError& e) {
    if (!e.connectionLost()) throw;
  }
  // The session went (a restart of the server) since its last statement:
  // once more, on a new one.
  return open(liveConnection());
}

std::shared_ptr<Recordset> ServerTableLink::openRecordset(const QString& jetSql, int type) {
  return openQuery(jetSql, type, {});
}

std::shared_ptr<Recordset> ServerTableLink::openQuery(const QString& jetSql, int,
                                                      const std::vector<QueryDef>& queries) {
  const QString& name = m_table.def.name;
  if (!looksLikeJetQuery(jetSql)) {
    return onLiveConnection([&](std::shared_ptr<ServerConnection> c) {
      return ServerRecordset::open(std::move(c), m_password, name, m_table.def, m_table.keyField);
    });
  }
  const JetTranslation t = translateJetSql(jetSql, JetDialect::Server);
  if (t.kind != JetStatementKind::Select && t.kind != JetStatementKind::UnionSelect)
    throw engineError(Err::OperationNotAllowed);
  // Every record of the table (named as on the server, without another
  // name for it), in an order of its fields: the records themselves, to be
  // edited.
  if (queries.empty() && t.kind == JetStatementKind::Select && t.singleTable &&
      t.selectListSql.trimmed() == QLatin1String("*") && t.limitSql.isEmpty() && t.fromSql == serverName(name)) {
    ServerOrder order;
    bool fieldsOnly = true;
    for (qsizetype i = 0; i < t.orderTerms.size() && fieldsOnly; ++i) {
      const FieldDef* f = orderedField(m_table.def, t.orderTerms[i]);
      fieldsOnly = f != nullptr;
      if (f) {
        order.fields << f->name;
        order.descending << (i < t.orderDescending.size() && t.orderDescending[i]);
      }
    }
    order.filter = t.whereSql;
    if (fieldsOnly) {
      return onLiveConnection([&](std::shared_ptr<ServerConnection> c) {
        return ServerRecordset::open(std::move(c), m_password, name, m_table.def, m_table.keyField, order);
      });
    }
  }
  const QString sql = serverStatement(t, queries);
  return onLiveConnection([&](std::shared_ptr<ServerConnection> c) {
    return ServerSnapshot::open(std::move(c), m_password, sql, m_table.def);
  });
}

QString ServerTableLink::serverStatement(const JetTranslation& t, const std::vector<QueryDef>& queries) const {
  const QString& name = m_table.def.name;
  QStringList named;
  QStringList read = t.tablesRead;
  for (const QueryDef& q : queries) {
    const JetTranslation inner = translateJetSql(q.sql, JetDialect::Server);
    if (inner.kind != JetStatementKind::Select && inner.kind != JetStatementKind::UnionSelect)
      throw engineError(Err::OperationNotAllowed);
    named << serverName(q.name) + QStringLiteral(" AS (") + inner.sql + u')';
    read << inner.tablesRead;
  }
  // The server tells names apart by case, Jet does not: the table written
  // in another case reads the table.
  QStringList aliases;
  for (const QString& n : read)
    if (n != name && n.compare(name, Qt::CaseInsensitive) == 0 && !aliases.contains(n)) aliases << n;
  for (qsizetype i = aliases.size() - 1; i >= 0; --i)
    named.prepend(serverName(aliases[i]) + QStringLiteral(" AS (SELECT * FROM ") + serverName(name) + u')');
  if (named.isEmpty()) return t.sql;
  return QStringLiteral("WITH ") + named.join(QStringLiteral(", ")) + u' ' + t.sql;
}

qint64 ServerTableLink::execute(const QString& jetSql) {
  const JetTranslation t = translateJetSql(jetSql, JetDialect::Server);
  if (t.kind != JetStatementKind::Update && t.kind != JetStatementKind::Delete && t.kind != JetStatementKind::Insert)
    throw engineError(Err::OperationNotAllowed);
  if (t.target.compare(m_table.def.name, Qt::CaseInsensitive) != 0) throw engineError(Err::TableOrQueryNotFound, t.target);
  if (m_table.keyField.isEmpty()) throw engineError(Err::ReadOnlyObject);
  ServerConnection& c = *liveConnection();
  prepareJetServerSession(c);
  ServerTransaction change(c);
  const qint64 affected = c.execute(t.sql).affectedRows();
  change.commit();
  return affected;
}

void ServerTableLink::changeDesign(const ServerDesignChange& change) {
  ServerCatalogue catalogue(*liveConnection());
  {
    ServerTransaction t(*m_connection);
    catalogue.alterTable(change);
    t.commit();
  }
  m_table = catalogue.readTable(m_table.def.name);
}

void ServerTableLink::alterDesign(const TableDef& after, const QHash<QString, QString>& renamed) {
  ServerDesignChange change;
  change.before = &m_table;
  change.after = after;
  change.after.name = m_table.def.name;
  change.renamed = renamed;
  changeDesign(change);
}

bool ServerTableLink::retypeField(const FieldDef& def) {
  const FieldDef* old = m_table.def.field(def.name);
  if (!old) throw engineError(Err::ItemNotInCollection, def.name);
  // Jet SQL has no way to write a "]" in a name (a server allows one).
  if (old->name.contains(u']')) throw engineError(Err::InvalidName, old->name);
  // The key is the records' identity.
  if (old->name.compare(m_table.keyField, Qt::CaseInsensitive) == 0 || old->isCounter() || def.isCounter())
    throw engineError(Err::LinkedTableDesign, m_table.def.name);
  ServerDesignChange change;
  change.before = &m_table;
  change.after = m_table.def;
  FieldDef& f = *change.after.field(def.name);
  f.type = def.type;
  f.size = def.size;
  f.attributes = def.attributes;
  // Converted as the engine converts: by its conversion function of the new
  // type, made for this session on the server.
  const char* function = def.type == fieldtype::kBoolean    ? "CBool"
                         : def.type == fieldtype::kByte     ? "CByte"
                         : def.type == fieldtype::kInteger  ? "CInt"
                         : def.type == fieldtype::kLong     ? "CLng"
                         : def.type == fieldtype::kCurrency ? "CCur"
                         : def.type == fieldtype::kSingle   ? "CSng"
                         : def.type == fieldtype::kDouble   ? "CDbl"
                         : def.type == fieldtype::kDate     ? "CDate"
                         : def.type == fieldtype::kLongBinary ? ""
                                                              : "CStr";
  if (!*function) throw engineError(Err::LinkedTableDesign, m_table.def.name);
  const JetTranslation t = translateJetSql(
      QStringLiteral("UPDATE [%1] SET [%2] = %3([%2])").arg(m_table.def.name, old->name, QLatin1String(function)),
      JetDialect::Server);
  change.converted.insert(f.name, t.values.value(0));
  prepareJetServerSession(*liveConnection());
  try {
    changeDesign(change);
  } catch (const ServerError& e) {
    // A value the new type cannot hold: the server undid the change.
    const QByteArray& state = e.sqlState();
    if (state.startsWith("22") || state.startsWith("23") || state == "42804") return false;
    throw;
  }
  return true;
}

}  // namespace qy
