// The order-management example of examples/orders, built as its demo builds
// it (table definitions and seed data through ExecuteSQL, procedures stored in
// _zarn_StoredProcs), with every one of its procedures run as a host runs it,
// on the T-SQL engine and on the line-by-line walk alike.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

namespace fs = std::filesystem;

fs::path ExampleDir() {
  const char* root = std::getenv("TL_SOURCE_DIR");
  const fs::path source = root ? fs::path(root) : fs::path(__FILE__).parent_path().parent_path().parent_path();
  return source / "examples" / "orders";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> SqlFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The batches of a script, separated by lines holding only GO.
std::vector<std::string> Batches(const std::string& script) {
  std::vector<std::string> out(1);
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::string t = line;
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
            t.end());
    if (t == "GO" || t == "go") {
      out.emplace_back();
    } else {
      out.back() += line + "\n";
    }
  }
  return out;
}

struct Call {
  const char* procedure;
  Variant args;
  const char* results;
};

class OrdersExampleTest : public EmulationTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Each call gives its result sets (or its error, written out).
  template <size_t N>
  void expectResults(const Call (&calls)[N]) {
    for (const Call& c : calls) {
      SCOPED_TRACE(c.procedure);
      std::string got;
      try {
        got = Run(c.procedure, c.args);
      } catch (const Error& e) {
        got = std::string("error: ") + e.what();
      }
      EXPECT_EQ(got, c.results);
    }
  }

  OrdersExampleTest() {
    da.setLineWalk(GetParam());
    for (const fs::path& file : SqlFiles(ExampleDir() / "schema"))
      for (const std::string& batch : Batches(ReadText(file)))
        if (batch.find_first_not_of(" \t\r\n") != std::string::npos) Sql(batch);
    Sql(ReadText(ExampleDir() / "seed.sql"));
    for (const fs::path& file : SqlFiles(ExampleDir() / "procedures"))
      for (const std::string& text : SplitProcedureScript(ReadText(file))) Proc(text);
  }
};

TEST_P(OrdersExampleTest, EveryProcedureRuns) {
  EXPECT_EQ(ListProcedures(direct).size(), 27u);
  const Variant none = Variant::missing();
  const Call calls[] = {
      {"GetCustomer", Args({1}), "1|Harbour Supplies|Bergen|orders@harbour.example|5000 / 1|2/3/2003|SHIPPED"},
      {"FindCustomers", none, "1|Harbour Supplies|Bergen;2|Linden & Sons|Leeds;3|O'Malley Tools|Cork;4|Westgate Garage|Leeds"},
      {"FindCustomers", Args({Variant::null(), "Leeds"}), "2|Linden & Sons|Leeds;4|Westgate Garage|Leeds"},
      {"FindCustomers", Args({"O'%"}), "3|O'Malley Tools|Cork"},
      {"AddCustomer", Args({"Fjord Marine", "Bergen", "sales@fjord.example", 3000}), "6|Fjord Marine|Bergen|3000"},
      {"AddCustomer", Args({"Fjord Marine", "Bergen"}), "A customer of that name already exists there|Bergen"},
      {"PlaceOrder", Args({5}), "The customer is not active"},
      {"PlaceOrder", Args({99}), "No such customer"},
      {"PlaceOrder", Args({6, Variant::null(), "Leave at the desk"}), "4|6|NEW|Bergen"},
      {"AddOrderLine", Args({4, "BLT-M8", 250}), "6|BLT-M8|250|0.35|87.5"},
      {"AddOrderLine", Args({4, "GLV-L", 50}), "Not enough in stock|12"},
      {"AddOrderLine", Args({4, "TAPE-50", 1}), "Unknown or discontinued product|TAPE-50"},
      {"AddOrderLine", Args({1, "WSH-M8", 1}), "Lines can only be added to a new order"},
      {"GetProduct", Args({"BLT-M8"}), "1|BLT-M8|Hex bolt M8 x 40|0.35|950"},
      {"RecordPayment", Args({4, 0}), "A payment must be positive"},
      {"RecordPayment", Args({4, 50, "CASH"}), "4|NEW|87.5|50"},
      {"RecordPayment", Args({4, 37.5}), "4|PAID|87.5|87.5"},
      {"ShipOrder", Args({2}), "Only a paid order can be shipped"},
      {"ShipOrder", Args({4}), "4|SHIPPED|Bergen"},
      {"CustomerBalance", Args({2}), "88|50|38"},
      {"CustomerBalance", Args({5}), "0|0|0"},
      {"OrderHistory", Args({1}), "1|2/3/2003|SHIPPED|Bergen"},
      {"OrderHistory", Args({3, "NEW"}), ""},
      {"UnpaidOrders", none, "2|Linden & Sons|NEW|88|50"},
      {"CancelOrder", Args({2}), "2|CANCELLED"},
      {"CancelOrder", Args({2}), "Only a new or paid order can be cancelled"},
      {"GetProduct", Args({"GLV-L"}), "5|GLV-L|Work gloves, large|6.5|18"},
      {"RestockProduct", Args({"NUT-M8", 500}), "NUT-M8|Hex nut M8|800"},
      {"RestockProduct", Args({"NOPE", 1}), "Unknown product|NOPE"},
      {"LowStockReport", none, "GLV-L|Work gloves, large|18|20|2"},
      {"LowStockReport", Args({1000}), "BLT-M8|Hex bolt M8 x 40|950|500|-450;DRL-10|Drill bit 10 mm|50|25|-25;"
                                       "GLV-L|Work gloves, large|18|20|2;NUT-M8|Hex nut M8|800|500|-300"},
      {"ChangePrice", Args({"DRL-10", 10}), "DRL-10|4.9|5.39"},
      {"SalesByCustomer", Args({Variant(Date{37653}), Variant(Date{37712})}), "Harbour Supplies|1|172;O'Malley Tools|1|40"},
      {"TopProducts", none, "WSH-M8|Washer M8|1000;BLT-M8|Hex bolt M8 x 40|650;NUT-M8|Hex nut M8|400"},
      {"CityTotals", none, "Bergen|2|8000;Cork|1|1000;Leeds|2|3250"},
      {"DeactivateIdleCustomers", Args({Variant(Date{37681})}), "3"},
      {"RenameCodePrefix", Args({"M8", "M10", "%M8"}), "BLT-M10|Hex bolt M8 x 40;DRL-10|Drill bit 10 mm;"
                                                       "GLV-L|Work gloves, large;NUT-M10|Hex nut M8;"
                                                       "TAPE-50|Duct tape 50 m;WSH-M10|Washer M8"},
  };
  expectResults(calls);
}

// The procedures of modern.sql, in today's style, run on the engine only.
TEST_P(OrdersExampleTest, ModernProceduresRunOnTheEngine) {
  if (GetParam()) GTEST_SKIP() << "the line-by-line walk does not read this style";
  const Call calls[] = {
      {"CustomerSummary", Args({1}), "Harbour Supplies|Bergen|1|regular"},
      {"CustomerSummary", Args({3}), "O'Malley Tools|Cork|1|paying"},
      {"CustomerSummary", Args({5}), "Polar Freight|Tromso|0|new"},
      {"OrderAging", Args({Variant(Date{37711})}), "2|NEW|38;3|PAID|30"},
      {"OrderAging", Args({Variant(Date{37711}), 35}), "2|NEW|38"},
      {"ProductRanking", Variant::missing(),
       "1|BLT-M8|Hex bolt M8 x 40|400|140;2|DRL-10|Drill bit 10 mm|10|49;3|WSH-M8|Washer M8|1000|40"},
      {"MonthlyRevenue", Variant::missing(), "2003|2|February|02/03/2003|260;2003|3|March|03/01/2003|40"},
      {"AddOrderNote", Args({2, "Ring first"}), "2|Ring first"},
      {"AddOrderNote", Args({2, "Side door"}), "2|Ring first; Side door"},
      {"AddOrderNote", Args({99, "x"}), "No such order"},
  };
  expectResults(calls);
  EXPECT_EQ(da.ReturnValue(), 1);
}

// SubmitOrder: a transaction with TRY ... CATCH, a temporary table and an OUTPUT parameter.
TEST_P(OrdersExampleTest, SubmitOrderCommitsAllOrNothing) {
  if (GetParam()) GTEST_SKIP() << "the line-by-line walk does not read this style";
  const Call calls[] = {
      // 100 x 0.08 + 2 x 6.50
      {"SubmitOrder", Args({2, "NUT-M8", 100, "GLV-L", 2}), "4|21"},
      {"SubmitOrder", Args({2, "GLV-L", 50}), "50001|Not enough stock for this order"},
      {"SubmitOrder", Args({2, "NO-SUCH", 1}), "50000|Unknown product code in the order of customer 2"},
  };
  expectResults(calls);
  EXPECT_EQ(da.ReturnValue(), 1);
  Parameters params;
  params.Append(Parameter{"@CustomerID", adInteger, Variant(int32_t(1)), adParamInput});
  params.Append(Parameter{"@Code1", adVarChar, Variant("WSH-M8"), adParamInput});
  params.Append(Parameter{"@Quantity1", adInteger, Variant(int32_t(10)), adParamInput});
  params.Append(Parameter{"@OrderID", adInteger, Variant(), adParamOutput});
  da.ExecuteCommand("SubmitOrder", params);
  EXPECT_EQ(params("@OrderID").Value.toLong(), 5);
  // The failed orders left nothing: no order, no line, no stock taken.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Orders"), "5");
  EXPECT_EQ(Query("SELECT Code, Stock FROM Products WHERE Code IN ('NUT-M8', 'GLV-L', 'WSH-M8') ORDER BY Code"),
            "GLV-L|10;NUT-M8|200;WSH-M8|2490");
}

INSTANTIATE_TEST_SUITE_P(Runners, OrdersExampleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "LineWalk" : "Engine"; });

}  // namespace
}  // namespace tirvane::testing
