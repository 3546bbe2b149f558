#include "model/DocumentModel.h"
#include "model/NewDocument.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "support/SampleDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qy;

namespace {

struct Doc {
  MemorySheetTabs tabs;
  DocumentModel model{tabs};
  PropertyStore& s = model.store();

  int newSheet(int kind, const QString& name) {
    const int id = s.InitNewID();
    s.letInit(prop::kKind, id, Value::int16(qint16(kind)));
    s.letInit(prop::kName, id, Value(name));
    model.AddSheet(id, name);
    return id;
  }
  std::vector<int> tabIds(Pane pane) const {
    std::vector<int> ids;
    for (int i = 1; i <= tabs.count(pane); ++i) ids.push_back(tabs.idAt(pane, i));
    return ids;
  }
  // Each pane's tabs are that pane's sheets in list order.
  void expectTabsFollowList() const {
    for (Pane pane : {Pane::Card, Pane::Table}) {
      std::vector<int> fromList;
      for (int id : model.sheetList())
        if (paneOfKind(model.kindOf(id)) == pane) fromList.push_back(id);
      EXPECT_EQ(tabIds(pane), fromList);
    }
  }
};

// A new document with its form tab and main table tab, as the window makes it.
void makeNew(Doc& d, const std::vector<DatabaseField>& fields = {}) {
  ApplyDocumentDefaults(d.s);
  ApplyFormSheetDefaults(d.model, fields);
  d.tabs.insert(Pane::Card, 1, QStringLiteral("Form"), kFormSheetId);
  ApplyTableSheetDefaults(d.model, QStringLiteral("Main"));
}

}  // namespace

TEST(DocumentModel, NewDocumentDefaults) {
  Doc d;
  makeNew(d, {{QStringLiteral("氏名"), fieldtype::kText, false},
              {QStringLiteral("会員"), fieldtype::kBoolean, false},
              {QStringLiteral("写真"), fieldtype::kLongBinary, false},
              {QStringLiteral("ID"), 15, false}});
  EXPECT_EQ(d.model.sheetList(), (std::vector<int>{kFormSheetId, kMainTableSheetId}));
  EXPECT_EQ(d.tabs.current(Pane::Table), 1);
  EXPECT_EQ(d.model.xInfo(8).toInt(), kMainTableSheetId);
  EXPECT_EQ(d.s.Init(prop::kModelVersion, kDocumentId), Value::dbl(1.02));
  EXPECT_EQ(d.s.Init(prop::kAlbumSettings, kDocumentId).upperBound(), 5);
  EXPECT_EQ(d.s.Init(prop::kBackColour, kFormSheetId).toInt(), kSysButtonFace);
  EXPECT_EQ(d.s.Init(prop::kRecordNumber, kMainTableSheetId).toInt(), 1);

  // One field per database field, chained in order, display form by type,
  // style columns from the defaults of that display form.
  const FieldTable& f = d.model.fields();
  EXPECT_EQ(f.chain(), (std::vector<int>{1, 2, 3, 4}));
  const int forms[] = {displayform::kWideText, displayform::kCheck, displayform::kOle, displayform::kNone};
  for (int fid = 1; fid <= 4; ++fid) EXPECT_EQ(f.xField(fieldcol::kDisplayForm, fid).toInt(), forms[fid - 1]);
  EXPECT_EQ(f.xField(fieldcol::kTitle, 1).toText(), QStringLiteral("氏名"));
  EXPECT_EQ(f.xField(fieldcol::kDataNames, 1), Value::list({Value(u"氏名")}));
  EXPECT_EQ(f.xField(fieldcol::kWidth, 3).toInt(), 2268);  // OLE fields are larger
  EXPECT_EQ(f.xField(fieldcol::kHeight, 1).toInt(), 284);
  EXPECT_EQ(f.xField(fieldcol::kTitleFont, 1).at(0).toText(), QStringLiteral("ＭＳ Ｐゴシック"));
  EXPECT_EQ(d.model.xInfo(4).toInt(), 4);
  EXPECT_EQ(d.model.xInfo(3).toInt(), 4);
}

TEST(DocumentModel, StyleDefaultsTable) {
  const Value t = FormStyleDefaults();
  EXPECT_EQ(t.upperBound(0), FieldTable::kColumns - 1);
  EXPECT_EQ(t.upperBound(1), 9);
  EXPECT_TRUE(t.at(fieldcol::kSeparator, 0).isEmpty());  // display form 0 is no form
  for (int form = 1; form <= 9; ++form) {
    EXPECT_EQ(t.at(fieldcol::kSeparator, form).toText(), QStringLiteral("\r\n"));
    EXPECT_EQ(t.at(fieldcol::kTitleFrameColour, form), Value::int32(0x808080));
    EXPECT_EQ(t.at(fieldcol::kConversionMode, form), Value::int16(-1));
    EXPECT_TRUE(t.at(41, form).isEmpty());
  }
  struct {
    int col, form, value;
  } cases[] = {{fieldcol::kHeight, displayform::kTextLine, 284}, {fieldcol::kHeight, displayform::kTextMulti, 454},
               {fieldcol::kHeight, displayform::kNone, 284},     {fieldcol::kWidth, displayform::kOle, 2268},
               {fieldcol::kHeight, displayform::kAlbum, 2268},   {fieldcol::kWidth, displayform::kWideText, 2835}};
  for (auto c : cases) EXPECT_EQ(t.at(c.col, c.form).toInt(), c.value) << c.col << "," << c.form;
  EXPECT_TRUE(t.at(fieldcol::kMultiLine, displayform::kTextMulti).toBool());
  EXPECT_FALSE(t.at(fieldcol::kMultiLine, displayform::kTextLine).toBool());
}

TEST(DocumentModel, MovingSheets) {
  Doc d;
  makeNew(d);
  const int q1 = d.newSheet(sheetkind::kQuery, QStringLiteral("Sheet1"));
  const int card = d.newSheet(sheetkind::kCard, QStringLiteral("Card1"));
  const int q2 = d.newSheet(sheetkind::kQuery, QStringLiteral("Sheet2"));
  ASSERT_EQ(d.model.sheetList(), (std::vector<int>{kFormSheetId, kMainTableSheetId, q1, card, q2}));

  // The last table tab moved to the end changes nothing.
  d.model.MoveSheet(sheetkind::kQuery, 3, 0);
  EXPECT_EQ(d.model.sheetList(), (std::vector<int>{kFormSheetId, kMainTableSheetId, q1, card, q2}));
  EXPECT_EQ(d.tabs.current(Pane::Table), 3);

  // The first card tab before the second: the form sheet keeps id 2 and only
  // the links change.
  d.model.MoveSheet(sheetkind::kForm, 1, 2);
  EXPECT_EQ(d.tabIds(Pane::Card), (std::vector<int>{kFormSheetId, card}));
  EXPECT_EQ(d.model.sheetList(), (std::vector<int>{kMainTableSheetId, q1, kFormSheetId, card, q2}));
  EXPECT_EQ(d.s.Init(prop::kFirstSheet, kDocumentId).toInt(), kMainTableSheetId);

  // A query before the main table: it becomes the first sheet of the pane.
  d.model.MoveSheet(sheetkind::kQuery, 3, 1);
  EXPECT_EQ(d.tabIds(Pane::Table), (std::vector<int>{q2, kMainTableSheetId, q1}));
  EXPECT_EQ(d.tabs.current(Pane::Table), 1);
  d.expectTabsFollowList();

  d.model.MoveSheet(sheetkind::kQuery, 2, 2);  // same index: nothing
  EXPECT_EQ(d.tabIds(Pane::Table), (std::vector<int>{q2, kMainTableSheetId, q1}));
}

TEST(DocumentModel, DeletedSheetKeepsItsIdAndRecord) {
  Doc d;
  makeNew(d);
  const int q1 = d.newSheet(sheetkind::kQuery, QStringLiteral("Sheet1"));
  d.s.letInit(prop::kSql, q1, Value(QStringLiteral("SELECT * FROM [Main]")));
  d.model.setDirty(false);
  ASSERT_TRUE(d.model.DeleteSheet(q1));
  EXPECT_TRUE(d.model.dirty());
  EXPECT_EQ(d.model.kindOf(q1), sheetkind::kDeleted);
  EXPECT_EQ(d.s.Init(prop::kName, q1), Value(QString()));
  EXPECT_TRUE(d.s.Init(prop::kSql, q1).isEmpty());
  EXPECT_EQ(d.model.sheetList(), (std::vector<int>{kFormSheetId, kMainTableSheetId}));
  const int q2 = d.newSheet(sheetkind::kQuery, QStringLiteral("Sheet2"));
  EXPECT_EQ(q2, q1 + 1);  // ids are never reused
  EXPECT_EQ(d.s.InitBound(), q2);

  // The form sheet and the main table sheet are never deleted.
  EXPECT_FALSE(d.model.DeleteSheet(kFormSheetId));
  EXPECT_FALSE(d.model.DeleteSheet(kMainTableSheetId));
  EXPECT_FALSE(d.model.DeleteSheet(q1));  // already gone

  // A card sheet that was not the first card tab selects the previous one.
  const int c1 = d.newSheet(sheetkind::kCard, QStringLiteral("Card1"));
  d.tabs.select(Pane::Card, 2);
  ASSERT_TRUE(d.model.DeleteSheet(c1));
  EXPECT_EQ(d.tabs.current(Pane::Card), 1);
  d.expectTabsFollowList();
}

// Random sheet operations against a plain list model, checked step by step.
TEST(DocumentModel, RandomSheetOperationsKeepListAndTabsInStep) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Doc d;
    makeNew(d);
    std::vector<int> expected{kFormSheetId, kMainTableSheetId};
    for (int step = 0; step < 60; ++step) {
      const int op = int(rng() % 4);
      if (op == 0) {
        const int kind = rng() % 2 ? sheetkind::kCard : sheetkind::kQuery;
        expected.push_back(d.newSheet(kind, QStringLiteral("S%1").arg(step)));
      } else {
        const Pane pane = rng() % 2 ? Pane::Card : Pane::Table;
        const int kind = pane == Pane::Card ? sheetkind::kCard : sheetkind::kQuery;
        const int n = d.tabs.count(pane);
        if (n == 0) continue;
        const int from = 1 + int(rng() % n);
        const int id = d.tabs.idAt(pane, from);
        if (op == 1) {
          const int to = int(rng() % (n + 1));
          const int target = to ? d.tabs.idAt(pane, to) : 0;
          d.model.MoveSheet(kind, from, to);
          if (from != to) {
            expected.erase(std::find(expected.begin(), expected.end(), id));
            expected.insert(target ? std::find(expected.begin(), expected.end(), target) : expected.end(), id);
          }
        } else if (id != kFormSheetId && id != kMainTableSheetId) {
          ASSERT_TRUE(d.model.DeleteSheet(id));
          expected.erase(std::find(expected.begin(), expected.end(), id));
        }
      }
      ASSERT_EQ(d.model.sheetList(), expected) << "round " << round << " step " << step;
      d.expectTabsFollowList();
    }
  }
}

TEST(DocumentModel, SettingNumbersOfTheDocumentGoToTheApplication) {
  PropertyStore app(2);
  app.letInit(setting::kViewToolbar, kSettingsId, Value(QStringLiteral("-1")));
  Doc d;
  d.s.attachApplicationStore(&app, &settingsTable());
  EXPECT_EQ(d.s.Init(setting::kViewToolbar, kDocumentId).toText(), QStringLiteral("-1"));
  d.s.letInit(setting::kViewToolbar, kDocumentId, Value(QStringLiteral("0")));
  EXPECT_EQ(app.Init(setting::kViewToolbar, kSettingsId).toText(), QStringLiteral("0"));
  EXPECT_TRUE(d.s.cell(setting::kViewToolbar, kDocumentId).isEmpty());  // the document's own cell is untouched
  // Other ids and non-setting numbers stay in the document.
  d.s.letInit(setting::kViewToolbar, kFormSheetId, Value::int16(5));
  d.s.letInit(prop::kMainTable, kDocumentId, Value(QStringLiteral("Main")));
  EXPECT_TRUE(app.Init(prop::kMainTable, kSettingsId).isEmpty());
  EXPECT_EQ(d.s.Init(setting::kViewToolbar, kFormSheetId).toInt(), 5);
  // Cell 48 is the document's recovery key, written directly.
  d.s.setCell(prop::kRecoveryKey, kDocumentId, Value(QStringLiteral("Backup3")));
  EXPECT_EQ(d.s.cell(prop::kRecoveryKey, kDocumentId).toText(), QStringLiteral("Backup3"));
  EXPECT_TRUE(app.Init(setting::kAnchorColor, kSettingsId).isEmpty());
  // InitUpdate stores through id 1 and re-lays the panes for the splitter.
  int relaid = 0;
  d.s.setSplitterHook([&] { ++relaid; });
  d.s.InitUpdate(setting::kWinPosSplit, Value(QStringLiteral("3000")));
  d.s.InitUpdate(setting::kCardMargin, Value(QStringLiteral("100")));
  EXPECT_EQ(app.Init(setting::kWinPosSplit, kSettingsId).toText(), QStringLiteral("3000"));
  EXPECT_EQ(relaid, 1);
}

TEST(DocumentModel, ObjectCellsAreReferences) {
  Doc d;
  auto recordset = std::make_shared<int>(1);
  d.s.setInit(prop::kKeptRecords, kMainTableSheetId, Value::object(recordset));
  EXPECT_EQ(d.s.Init(prop::kKeptRecords, kMainTableSheetId).objectAs<int>(), recordset);
  EXPECT_FALSE(d.s.toTable().withoutObjects().containsObjects());
}

namespace {
struct FakeNames : DatabaseNames {
  QStringList fields, queries;
  QStringList mainTableFieldNames() const override { return fields; }
  QStringList savedQueryNames() const override { return queries; }
};
}  // namespace

TEST(DocumentModel, NamesNotInUse) {
  Doc d;
  makeNew(d, {{QStringLiteral("フィールド 1"), fieldtype::kText, false}});
  FakeNames names;
  names.queries = {QStringLiteral("Sheet1"), QStringLiteral("sheet2")};
  names.fields = {QStringLiteral("フィールド 1"), QStringLiteral("ふぃーるど"), QStringLiteral("フィールド 2")};
  d.model.setDatabaseNames(&names);
  EXPECT_EQ(d.model.xFieldName(4), QStringLiteral("Sheet3"));
  EXPECT_EQ(d.model.xFieldName(6), QStringLiteral("フィールド 3"));
  d.model.fields().setXField(fieldcol::kTitle, 1, Value(QStringLiteral("フィールド 3")));
  EXPECT_EQ(d.model.xFieldName(6), QStringLiteral("フィールド 4"));  // titles count too
  EXPECT_EQ(d.model.xFieldName(6, QStringLiteral("Memo"), 5), QStringLiteral("Memo5"));
  d.newSheet(sheetkind::kCard, QStringLiteral("CARD1"));
  d.newSheet(sheetkind::kCard, QStringLiteral("住所2"));
  EXPECT_EQ(d.model.xFieldName(2), QStringLiteral("Card2"));
  EXPECT_EQ(d.model.xFieldName(2, QStringLiteral("住所")), QStringLiteral("住所1"));
  EXPECT_EQ(d.model.xFieldName(2, QStringLiteral("住所"), 2), QStringLiteral("住所3"));
}

TEST(DocumentModel, FieldChainAndLookups) {
  Doc d;
  makeNew(d, {{QStringLiteral("A"), fieldtype::kText, false},
              {QStringLiteral("B"), fieldtype::kText, false},
              {QStringLiteral("C"), fieldtype::kText, false}});
  FieldTable& f = d.model.fields();
  f.unlink(2);
  EXPECT_EQ(f.chain(), (std::vector<int>{1, 3}));
  EXPECT_EQ(f.xFieldToID(QStringLiteral("B"), 1), 0);  // off the form
  f.linkBefore(2, 1);
  EXPECT_EQ(f.chain(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(f.xField(fieldcol::kPrev, 1).toInt(), 2);
  EXPECT_EQ(d.model.xInfo(2).toInt(), 2);
  f.setXField(fieldcol::kDataNames, 3, Value::list({Value(u"C"), Value(u"C2")}));
  EXPECT_EQ(f.xFieldToID(QStringLiteral("c2"), 2), 3);
  EXPECT_EQ(f.xFieldToID(QStringLiteral("c2"), 1), 0);

  // A damaged chain (a loop) still ends, and so does looking a field up
  // along it.
  f.setXField(fieldcol::kNext, 3, Value::int16(2));
  EXPECT_EQ(f.chain(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(f.xFieldToID(QStringLiteral("C"), 1), 3);
  EXPECT_EQ(f.xFieldToID(QStringLiteral("D"), 1), 0);
  EXPECT_EQ(f.xFieldToID(QStringLiteral("d"), 2), 0);

  // The field being worked on.
  d.s.letInit(prop::kHeadingField, kDocumentId, Value(QStringLiteral("A")));
  EXPECT_EQ(d.model.FieldActiveID(QStringLiteral("fid=3;NUMCHK=x")), 3);
  EXPECT_EQ(d.model.FieldActiveID(QStringLiteral("TBL")), 1);
  EXPECT_EQ(d.model.FieldActiveID(QStringLiteral("FRM")), 0);
  d.model.setSelection({2}, 2);
  EXPECT_EQ(d.model.FieldActiveID(QStringLiteral("fid=3")), 2);
}

TEST(DocumentModel, FieldTableGoesThroughTheStore) {
  Doc d;
  test::fillSampleDocument(d.model);
  const Value stored = d.s.Init(prop::kFieldTable, kFormSheetId);
  ASSERT_TRUE(stored.isArray());
  EXPECT_EQ(stored.upperBound(0), FieldTable::kColumns - 1);
  MemorySheetTabs tabs;
  DocumentModel other(tabs);
  other.store() = d.s;
  ASSERT_TRUE(other.loadFieldTable());
  EXPECT_EQ(other.fields().chain(), d.model.fields().chain());
  EXPECT_EQ(other.fields().toArray(), d.model.fields().toArray());
  other.store().letInit(prop::kFieldTable, kFormSheetId, Value(QStringLiteral("junk")));
  EXPECT_FALSE(other.loadFieldTable());
  // Whether a field was being edited stays with the run: it is neither
  // stored nor taken from a stored table (older files may hold it).
  const int fid = d.model.fields().chain().front();
  d.model.fields().setXField(fieldcol::kChanged, fid, Value::boolean(true));
  d.model.storeFieldTable();
  EXPECT_FALSE(d.s.Init(prop::kFieldTable, kFormSheetId).at(fieldcol::kChanged, fid).toBool());
  Value flagged = d.s.Init(prop::kFieldTable, kFormSheetId);
  flagged.setAt(fieldcol::kChanged, fid, Value::boolean(true));
  other.store().letInit(prop::kFieldTable, kFormSheetId, flagged);
  ASSERT_TRUE(other.loadFieldTable());
  EXPECT_FALSE(other.fields().xField(fieldcol::kChanged, fid).toBool());
}
