#include "engine/server/ServerTableLink.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerRecordset.h"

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
    : m_connection(std::move(connection)), m_address(m_connection->address()), m_password(std::move(password)) {
  m_table = ServerCatalogue(*m_connection).readTable(table);
}

std::shared_ptr<Recordset> ServerTableLink::openRecordset(const QString& jetSql, int) {
  ServerOrder order;
  if (looksLikeJetQuery(jetSql)) {
    const JetTranslation t = translateJetSql(jetSql, JetDialect::Server);
    if (t.kind != JetStatementKind::Select || !t.singleTable || t.selectListSql.trimmed() != QLatin1String("*") ||
        !t.limitSql.isEmpty())
      throw engineError(Err::OperationNotAllowed);
    if (t.baseTable.compare(m_table.def.name, Qt::CaseInsensitive) != 0)
      throw engineError(Err::TableOrQueryNotFound, t.baseTable);
    for (qsizetype i = 0; i < t.orderTerms.size(); ++i) {
      const FieldDef* f = orderedField(m_table.def, t.orderTerms[i]);
      if (!f) throw engineError(Err::OperationNotAllowed);
      order.fields << f->name;
      order.descending << (i < t.orderDescending.size() && t.orderDescending[i]);
    }
    order.filter = t.whereSql;
  }
  try {
    return ServerRecordset::open(live(), m_password, m_table.def.name, m_table.def, m_table.keyField, order);
  } catch (const EngineError& e) {
    // A connection that went while nothing was asked of it (the server
    // restarted): reading is safe to ask again on a new one.
    if (!isConnectionLost(e)) throw;
    m_connection.reset();
    return ServerRecordset::open(live(), m_password, m_table.def.name, m_table.def, m_table.keyField, order);
  }
}

const std::shared_ptr<ServerConnection>& ServerTableLink::live() {
  if (!m_connection || !m_connection->isOpen()) {
    const ServerAddress address = m_address;
    m_connection = std::make_shared<ServerConnection>(address, m_password);
  }
  return m_connection;
}

qint64 ServerTableLink::execute(const QString& jetSql) {
  const JetTranslation t = translateJetSql(jetSql, JetDialect::Server);
  if (t.kind != JetStatementKind::Update && t.kind != JetStatementKind::Delete && t.kind != JetStatementKind::Insert)
    throw engineError(Err::OperationNotAllowed);
  if (t.target.compare(m_table.def.name, Qt::CaseInsensitive) != 0) throw engineError(Err::TableOrQueryNotFound, t.target);
  if (m_table.keyField.isEmpty()) throw engineError(Err::ReadOnlyObject);
  live();
  prepareJetServerSession(*m_connection);
  ServerTransaction change(*m_connection);
  const qint64 affected = m_connection->execute(t.sql).affectedRows();
  change.commit();
  return affected;
}

void ServerTableLink::changeDesign(const ServerDesignChange& change) {
  ServerCatalogue catalogue(*live());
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

bool ServerTableLink::retypeField(const QString& field, const FieldDef& def) {
  const FieldDef* old = m_table.def.field(field);
  if (!old) throw engineError(Err::ItemNotInCollection, field);
  // The key is the records' identity.
  if (old->name.compare(m_table.keyField, Qt::CaseInsensitive) == 0 || old->isCounter() || def.isCounter())
    throw engineError(Err::LinkedTableDesign, m_table.def.name);
  ServerDesignChange change;
  change.before = &m_table;
  change.after = m_table.def;
  FieldDef& f = *change.after.field(field);
  f.type = def.type;
  f.size = def.type == fieldtype::kText ? std::clamp(def.size, 1, kMaxTextSize) : def.size;
  f.attributes = fieldattr::forType(def.type);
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
  prepareJetServerSession(*live());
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
