#include "engine/server/ServerTableLink.h"

#include "engine/EngineErrors.h"
#include "engine/JetSql.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerRecordset.h"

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
  return ServerRecordset::open(m_connection, m_password, m_table.def.name, m_table.def, m_table.keyField, order);
}

qint64 ServerTableLink::execute(const QString& jetSql) {
  const JetTranslation t = translateJetSql(jetSql, JetDialect::Server);
  if (t.kind != JetStatementKind::Update && t.kind != JetStatementKind::Delete && t.kind != JetStatementKind::Insert)
    throw engineError(Err::OperationNotAllowed);
  if (t.target.compare(m_table.def.name, Qt::CaseInsensitive) != 0) throw engineError(Err::TableOrQueryNotFound, t.target);
  if (m_table.keyField.isEmpty()) throw engineError(Err::ReadOnlyObject);
  prepareJetServerSession(*m_connection);
  ServerTransaction change(*m_connection);
  const qint64 affected = m_connection->execute(t.sql).affectedRows();
  change.commit();
  return affected;
}

}  // namespace qy
