// The data-definition catalog and the engine object on a real database file,
// including the rebuild of a table with an auto-increment column.
#include <gtest/gtest.h>

#include "platform/jet/Catalog.h"
#include "platform/jet/DBEngine.h"
#include "platform/jet/JetTesting.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

// Table lookup ignores case, yet Name returns the spelling the file holds.
TEST(Catalog, TablesAndColumnsByName) {
  DatabaseFileFixture f;
  f.exec("CREATE TABLE Orders ([ID] COUNTER, [Name] TEXT(40) NOT NULL DEFAULT 'none', [Qty] INT DEFAULT 0, "
         "[Notes] MEMO, [When] DATETIME, [Paid] YESNO, [Price] CURRENCY)");
  f.exec("CREATE TABLE Alpha ([A] LONG)");
  f.exec("CREATE VIEW V AS SELECT [A] FROM Alpha");
  adox::CatalogPtr cat = adox::Catalog::create();
  cat->setActiveConnection(f.db());
  // The view is left out of the count, and position 0 is Alpha because tables come in
  // case-insensitive name order.
  EXPECT_EQ(cat->Tables().Count(), 2);  // views are not tables
  EXPECT_EQ(cat->Tables().Item(0L)->Name(), "Alpha");
  adox::TablePtr t = cat->Tables()("orders");
  EXPECT_EQ(t->Name(), "Orders");
  EXPECT_EQ(t->ParentCatalog(), cat);
  struct Want {
    const char* name;
    int32_t type;
    int64_t size;
    bool autoIncrement;
    bool nullable;
  } const want[] = {{"ID", adInteger, 4, true, false},       {"Name", adVarWChar, 40, false, false},
                    {"Qty", adInteger, 4, false, true},      {"Notes", adLongVarWChar, 1073741823, false, true},
                    {"When", adDate, 8, false, true},        {"Paid", adBoolean, 2, false, true},
                    {"Price", adCurrency, 8, false, true}};
  ASSERT_EQ(t->Columns().Count(), 7);
  for (const Want& w : want) {
    adox::ColumnPtr c = t->Columns()(w.name);
    EXPECT_EQ(c->Type(), w.type) << w.name;
    EXPECT_EQ(c->DefinedSize(), w.size) << w.name;
    EXPECT_EQ(c->Properties("AutoIncrement").Value().toBool(), w.autoIncrement) << w.name;
    EXPECT_EQ(c->Properties("Nullable").Value().toBool(), w.nullable) << w.name;
  }
  // A quoted default comes back without its quotes, a numeric one as a number and a missing one as
  // Empty.
  EXPECT_EQ(t->Columns()("Name")->Properties("Default").Value().text(), "none");
  EXPECT_EQ(t->Columns()("Qty")->Properties("Default").Value().toLong(), 0);
  EXPECT_TRUE(t->Columns()("When")->Properties("Default").Value().isEmpty());
  EXPECT_EQ(errorOf([&] { cat->Tables()("Nowhere"); }), errnum::kItemNotFound);
  EXPECT_EQ(errorOf([&] { t->Columns()("Nowhere"); }), errnum::kItemNotFound);
  EXPECT_EQ(errorOf([&] { t->Columns()("ID")->Properties("Colour"); }), errnum::kItemNotFound);
}

// The identity rebuild: the table is recreated from its own columns with one
// of them auto-incrementing; nullability, defaults and the primary key stay.
TEST(Catalog, RebuiltTableKeepsItsDefinitionAndNumbersFromOne) {
  DatabaseFileFixture f;
  f.exec("CREATE TABLE [ORDERS] ([ID] INT NOT NULL, [NAME] VARCHAR (50) NOT NULL DEFAULT 'X', [QTY] INT DEFAULT 0, "
         "CONSTRAINT PK_ORDERS PRIMARY KEY ([ID]))");
  adox::CatalogPtr cat = adox::Catalog::create();
  cat->setActiveConnection(f.db());
  // The recordset supplies the field order in which the old columns are copied into the new table.
  RecordsetPtr rs = f.db()->Execute("SELECT * FROM [ORDERS]");
  adox::TablePtr old = cat->Tables()("ORDERS");
  adox::TablePtr rebuilt = adox::Table::create();
  rebuilt->setParentCatalog(cat);
  rebuilt->setName("ORDERS");
  // Each Append copies the old column, so setting AutoIncrement below changes only the rebuilt
  // table.
  for (long i = 0; i < rs->Fields().Count(); ++i) rebuilt->Columns().Append(old->Columns()(rs->Fields(i).Name()));
  rs->Close();
  rebuilt->Columns()("ID")->Properties("AutoIncrement").setValue(Variant(true));
  // Refresh between Delete and Append makes the list match the file before the table is created
  // again.
  cat->Tables().Delete("ORDERS");
  cat->Tables().Refresh();
  cat->Tables().Append(rebuilt);

  // ID is left out, so the counter numbers both rows; the missing NAME and QTY take the kept
  // defaults 'X' and 0.
  f.exec("INSERT INTO [ORDERS] ([NAME]) VALUES ('a')");
  f.exec("INSERT INTO [ORDERS] ([QTY]) VALUES (5)");
  // Rows are joined by ';' and fields within a row by '|'.
  EXPECT_EQ(f.query("SELECT [ID], [NAME], [QTY] FROM [ORDERS] ORDER BY [ID]"), "1|a|0;2|X|5");
  EXPECT_EQ(f.query("SELECT @@IDENTITY"), "2");
  // NAME keeps its NOT NULL, and inserting ID 1 again breaks the kept primary key.
  EXPECT_EQ(errorOf([&] { f.exec("INSERT INTO [ORDERS] ([NAME]) VALUES (Null)"); }), errnum::kConstraintViolation);
  EXPECT_EQ(errorOf([&] { f.exec("INSERT INTO [ORDERS] ([ID], [NAME]) VALUES (1, 'dup')"); }),
            errnum::kConstraintViolation);
  cat->Tables().Refresh();
  adox::TablePtr now = cat->Tables()("ORDERS");
  EXPECT_TRUE(now->Columns()("ID")->Properties("AutoIncrement").Value().toBool());
  EXPECT_TRUE(now->Columns()("ID")->Properties("PrimaryKey").Value().toBool());
  EXPECT_FALSE(now->Columns()("NAME")->Properties("Nullable").Value().toBool());
  EXPECT_EQ(now->Columns()("NAME")->DefinedSize(), 50);
  // Text stays case-insensitive in the rebuilt table.
  EXPECT_EQ(f.query("SELECT COUNT(*) FROM [ORDERS] WHERE [NAME] = 'x'"), "1");
}

TEST(Catalog, AppendBuildsATableFromTypedColumns) {
  DatabaseFileFixture f;
  adox::CatalogPtr cat = adox::Catalog::create();
  cat->setActiveConnection(f.db());
  adox::TablePtr t = adox::Table::create();
  t->setName("New");
  t->Columns().Append("ID", adInteger);
  t->Columns().Append("Name", adVarWChar, 10);
  t->Columns().Append("Born", adDate);
  t->Columns().Append("Ok", adBoolean);
  t->Columns()("ID")->Properties("AutoIncrement").setValue(Variant(true));
  t->Columns()("Ok")->Properties("Default").setValue(Variant(false));
  // A name matching an existing column apart from case raises 3367 and adds nothing.
  EXPECT_EQ(errorOf([&] { t->Columns().Append("name", adInteger); }), 3367);
  cat->Tables().Append(t);
  EXPECT_EQ(cat->Tables().Count(), 1);
  f.exec("INSERT INTO New ([Name], [Born]) VALUES ('a', #2/3/2004#)");
  RecordsetPtr rs = f.db()->Execute("SELECT * FROM New");
  EXPECT_EQ(rs->Fields("Name").Type(), adVarWChar);
  EXPECT_EQ(rs->Fields("Name").DefinedSize(), 10);
  EXPECT_EQ(rs->Fields("Born").Type(), adDate);
  // ID is numbered 1, Born reads back as a date and Ok takes its default of False.
  EXPECT_EQ(rowsText(rs), "1|a|2/3/2004|False");
  // Appending the same table a second time is refused because the file already holds it.
  EXPECT_EQ(errorOf([&] { cat->Tables().Append(t); }), errnum::kStatementRefused);
  cat->Tables().Delete("new");
  EXPECT_EQ(cat->Tables().Count(), 0);
  EXPECT_EQ(errorOf([&] { cat->Tables().Delete("new"); }), errnum::kItemNotFound);
  // The system object list confirms the table is gone from the file.
  EXPECT_EQ(f.query("SELECT COUNT(*) FROM MSysObjects WHERE [Name] = 'New'"), "0");
}

// Without a connection any table access raises object closed, and a connection that was never
// opened is refused.
TEST(Catalog, NeedsAnOpenDatabaseFile) {
  adox::CatalogPtr cat = adox::Catalog::create();
  EXPECT_EQ(errorOf([&] { cat->Tables().Count(); }), errnum::kObjectClosed);
  ConnectionPtr closed = Connection::create();
  EXPECT_EQ(errorOf([&] { cat->setActiveConnection(closed); }), errnum::kObjectClosed);
}

TEST(DBEngine, DeletesSavedQueriesInATransaction) {
  DatabaseFileFixture f;
  f.exec("CREATE TABLE T ([A] LONG)");
  // Views are the file's saved queries.
  f.exec("CREATE VIEW QUERY0 AS SELECT [A] FROM T");
  f.exec("CREATE VIEW QUERY1 AS SELECT [A] FROM T");
  dao::DBEngine engine;
  dao::DatabasePtr db = engine.OpenDatabase(f.path());
  EXPECT_EQ(db->QueryDefs().Count(), 2);
  engine.BeginTrans();
  // Deleting ignores letter case; QUERY0 is committed as gone.
  db->QueryDefs().Delete("query0");
  engine.CommitTrans();
  EXPECT_EQ(errorOf([&] { db->QueryDefs().Delete("QUERY9"); }), errnum::kItemNotFound);
  engine.BeginTrans();
  db->QueryDefs().Delete("QUERY1");
  // The rollback brings QUERY1 back, so it alone remains at the end.
  engine.Rollback();
  db->Close();
  // After Close the Database has no connection and raises object closed.
  EXPECT_EQ(errorOf([&] { db->QueryDefs().Delete("QUERY1"); }), errnum::kObjectClosed);
  EXPECT_EQ(f.query("SELECT [Name] FROM MSysObjects WHERE [Type] = 5"), "QUERY1");
  EXPECT_NE(errorOf([&] { engine.OpenDatabase(f.dir("missing.mdb")); }), 0);
}

}  // namespace
