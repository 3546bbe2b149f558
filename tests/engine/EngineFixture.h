// A database in a temporary folder for engine tests, with a helper that
// runs the expected Jet error check.
#pragma once

#include "engine/Database.h"
#include "engine/Recordset.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace qy::test {

class EngineTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::shared_ptr<Database> db;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = Database::create(path(QStringLiteral("test.sqlite")), QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  static FieldDef field(const QString& name, int type, int size = 0) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size ? size : (type == fieldtype::kText ? 50 : fixedTypeSize(type));
    return f;
  }

  // A table "Main" with a text, a long and a date field, and n records.
  void makeMain(int n) {
    TableDef t;
    t.name = QStringLiteral("Main");
    t.fields = {field(QStringLiteral("名前"), fieldtype::kText, 20), field(QStringLiteral("番号"), fieldtype::kLong),
                field(QStringLiteral("日付"), fieldtype::kDate)};
    db->createTable(t);
    db->beginTrans();
    auto rs = db->openRecordset(QStringLiteral("Main"));
    for (int i = 1; i <= n; ++i) {
      rs->addNew();
      rs->setValue(0, Value(QStringLiteral("名%1").arg(i)));
      rs->setValue(1, Value::int32(i));
      rs->setValue(2, Value::date(Date::fromDate(QDate(2024, 1, 1).addDays(i))));
      rs->update();
    }
    db->commitTrans();
  }
};

// The Jet error number that f raises, 0 when it raises none.
inline int engineErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace qy::test
