// The server over a real loopback socket against generated demo databases: every method's packet shape,
// figures that agree across methods as the client recomputes them, work-set life, bad arguments,
// several clients at once, and the appserver executable itself.

#include "fixture.h"

#include "platform/appserver/cleanup.h"
#include "platform/appserver/costmethods.h"
#include "platform/appserver/passwords.h"
#include "platform/protocol/netconnection.h"
#include "platform/protocol/rpcserver.h"
#include "platform/toolkit/data/datetime.h"
#include "platform/toolkit/data/formats.h"
#include "platform/toolkit/data/text.h"
#include "tests/protocol/protocol_test_support.h"
#include "tests/protocol/tls_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <mutex>
#include <set>
#include <algorithm>
#include <sys/wait.h>
#include <thread>

using namespace servertest;

namespace {

// One generated small demo database and one in-process server per back end, for the whole suite.
class DemoServer : public ::testing::TestWithParam<Backend>
{
protected:
    struct Environment
    {
        explicit Environment(Backend backend) : file("demo", backend)
        {
            {
                auto c = db::Connection::open(file.path());
                db::createSchema(*c);
                db::generateDemoData(*c, db::DemoOptions{});
            }
            server = std::make_unique<wire::RpcServer>(wire::RpcServer::Options{});
            appsrv::CostServiceOptions options;
            options.log = [](const std::string &line) {
                std::lock_guard lock(logMutex);
                log.push_back(line);
            };
            service = appsrv::registerCostMethods(*server, file.path(), options);
            port = server->start();
        }
        ~Environment() { server->stop(); }
        TempDb file;
        std::unique_ptr<wire::RpcServer> server;
        std::shared_ptr<appsrv::CostService> service;
        uint16_t port = 0;
    };
    static std::map<Backend, std::unique_ptr<Environment>> &environments()
    {
        static std::map<Backend, std::unique_ptr<Environment>> all;
        return all;
    }
    static void TearDownTestSuite() { environments().clear(); }
    void SetUp() override
    {
        auto &env = environments()[GetParam()];
        if (!env)
            env = std::make_unique<Environment>(GetParam());
        file = &env->file;
        service = &env->service;
        net.Port = env->port;
        net.TimeoutMs = 20000;
    }
    tk::Variant call(const std::string &method, const tk::VariantArray &args) { return net.Call(method, args); }

    // The daily table and key of the demo window: 0001/001, basis 44, cost branch 0002, March 2026.
    tk::Variant trabCusto(bool write = true)
    {
        return call("GetTrabCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "Operador de teste", false,
                                     D(2026, 3, 1), "0002", write});
    }

    // The server's log line of the reference that a user's text carries; empty when none.
    static std::string logOf(const std::string &userText)
    {
        const std::string marker = "(referência ";
        const size_t at = userText.rfind(marker);
        if (at == std::string::npos)
            return {};
        const std::string prefix = "erro " + userText.substr(at + marker.size(), 8) + " ";
        std::lock_guard lock(logMutex);
        for (const std::string &line : log)
            if (line.rfind(prefix, 0) == 0)
                return line;
        return {};
    }

    static inline std::mutex logMutex;
    static inline std::vector<std::string> log;
    TempDb *file = nullptr;                                 // Not owned.
    std::shared_ptr<appsrv::CostService> *service = nullptr; // Not owned.
    tk::TNetConnection net{"netCustoServ"};
};
INSTANTIATE_TEST_SUITE_P(Backends, DemoServer, ::testing::ValuesIn(backends()), backendName);

struct ExpectedField
{
    const char *name;
    tk::FieldType type;
    int size;
};

constexpr auto S = tk::FieldType::String;
constexpr auto X = tk::FieldType::FixedString;
constexpr auto F = tk::FieldType::Float;
constexpr auto T = tk::FieldType::DateTime;

// The packet carries the declared fields with their types and sizes, and every value fits its field.
void expectShape(const tk::DataPacket &p, const std::vector<ExpectedField> &expected, const char *dataset)
{
    SCOPED_TRACE(dataset);
    for (const ExpectedField &f : expected) {
        const int i = p.fieldIndex(f.name);
        ASSERT_GE(i, 0) << "missing field " << f.name;
        const tk::PacketField &field = p.fields[static_cast<size_t>(i)];
        EXPECT_EQ(field.name, f.name) << "field names are exact, mixed case included";
        EXPECT_EQ(field.type, f.type) << f.name;
        if (f.type == S || f.type == X) {
            EXPECT_EQ(field.size, f.size) << f.name;
        }
    }
    for (const auto &row : p.rows) {
        ASSERT_EQ(row.size(), p.fields.size());
        for (size_t c = 0; c < row.size(); ++c) {
            const tk::Variant &v = row[c];
            if (v.isNull())
                continue;
            const tk::PacketField &field = p.fields[c];
            switch (field.type) {
            case S:
            case X:
                ASSERT_EQ(v.type(), tk::VarType::String) << field.name;
                EXPECT_LE(tk::Utf8Length(v.asString()), static_cast<size_t>(field.size)) << field.name << ": " << v.asString();
                break;
            case F: EXPECT_EQ(v.type(), tk::VarType::Double) << field.name; break;
            case T: EXPECT_EQ(v.type(), tk::VarType::DateTime) << field.name; break;
            default: break;
            }
        }
    }
}

TEST_P(DemoServer, EveryMethodCarriesTheFieldsItsDatasetDeclares)
{
    const tk::Variant params = call("GetParams", {"0001"});
    ASSERT_EQ(params.size(), 2u);
    expectShape(params[0].packet(), {{"IDCOMCUSPERC", S, 1}}, "qryParamFilial");
    expectShape(params[1].packet(), {{"IDUTILFATCOR", S, 1}, {"IDUTILFATCOC", S, 1}, {"IDTIPCALCFAT", S, 1},
                                     {"NRCORSAFRA", F, 0}, {"NRCORINICSAF", F, 0}, {"NRCORENTRSAF", F, 0}},
                "qryParamPlaneja");
    EXPECT_EQ(params[0].packet().rows.size(), 1u);
    EXPECT_EQ(params[1].packet().rows.size(), 1u);

    const tk::Variant trab = trabCusto();
    ASSERT_EQ(trab.size(), 3u);
    EXPECT_EQ(trab[0].asString().size(), 10u);
    expectShape(trab[1].packet(), {{"DTDATA", T, 0}, {"VRCUSTPRODMAT", F, 0}, {"VRCUSTOCONS", F, 0},
                                   {"VRCUSTORAT", F, 0}, {"QTCOMESTICAR", F, 0}, {"QTCLIESTICAR", F, 0},
                                   {"VRCUSTOACU", F, 0}, {"VRCUSTOCONSACU", F, 0}, {"VRCUSTMATACU", F, 0},
                                   {"VRCUSTOMEDIO", F, 0}, {"QTCOMESACU", F, 0}},
                "qryTrabCusto");
    EXPECT_EQ(trab[1].packet().rows.size(), 31u);
    expectShape(trab[2].packet(), {{"DTDATA", T, 0}}, "cdsPreCotDesatu");
    EXPECT_FALSE(trab[2].packet().rows.empty()) << "the demo has outdated quotes";

    expectShape(call("GetCustoPadrao", {"0001", "001", D(2026, 3, 1)}).packet(), {{"VRCUSTPADR", F, 0}},
                "cdsCustoPadrao");
    const tk::Variant comens = call("GetComensPlan", {"0001", "001", D(2026, 3, 1)});
    ASSERT_EQ(comens.size(), 3u);
    EXPECT_EQ(comens[0], tk::Variant(true));
    EXPECT_EQ(comens[1], tk::Variant(""));
    EXPECT_EQ(comens[2].type(), tk::VarType::Double);
    EXPECT_GT(comens[2].asDouble(), 0);

    const tk::DataPacket cardapio = call("GetCardapio", {"0001", "001", D(2026, 3, 1)}).packet();
    expectShape(cardapio, {{"NMPRATO", S, 40}, {"CDFILIAL", S, 4}, {"CDPRATO", S, 10}, {"CDFILAUXPRAT", S, 4},
                           {"CDSERVFILI", S, 5}, {"DTCARDAPIO", T, 0}, {"CDDIETPAD", S, 4}, {"QTCOMESTICAR", F, 0},
                           {"QTCLIESTICAR", F, 0}, {"VRPECONSCARD", F, 0}, {"CONT", F, 0}, {"COMENSPRATO", F, 0}},
                "qryCardapio");
    EXPECT_GT(cardapio.rows.size(), 300u);

    const tk::DataPacket produto = call("GetProduto", {"0001", "001", D(2026, 3, 4), 44, false, D(2026, 3, 4),
                                                       D(2026, 3, 1), "0002"}).packet();
    expectShape(produto, {{"NMPRODUTO", S, 50}, {"SGUNIDPROD", S, 10}, {"CDPRATO", S, 10}, {"CDPRODUTO", S, 10},
                          {"QTPRODUTO", F, 0}, {"VRFATCOC", F, 0}, {"VRFATCOR", F, 0}, {"SGUNIDADE", S, 10},
                          {"IDINTESAFR", S, 12}, {"CDDIETPAD", S, 4}, {"QTDERECE", F, 0}, {"DTCARDAPIO", T, 0},
                          {"CUSTOPRODANT", F, 0}, {"CustoProd", F, 0}, {"QTDEBRUTA", F, 0}, {"CDFILAUXPRAT", S, 4},
                          {"IDCUSTODESATU", S, 4000}},
                "qryProduto");
    EXPECT_GT(produto.rows.size(), 60u);

    const tk::Variant cons = call("GetConsServ", {"0001", "001", D(2026, 3, 4), 44, "4", D(2026, 3, 4), "0002"});
    ASSERT_EQ(cons.size(), 3u);
    expectShape(cons[0].packet(), {{"TPCONS", X, 1}, {"CDTPRCONSFIX", S, 2}, {"NMTIPOPRAT", S, 15},
                                   {"VRCUSTPADRTP", F, 0}},
                "cdsConsumo");
    expectShape(cons[1].packet(), {{"IDCONSUMO", X, 1}, {"NMPRODUTO", S, 50}, {"SGUNIDADE", S, 10},
                                   {"QTCONSSERV", F, 0}, {"CustoUnit", F, 0}, {"CDPRODUTO", S, 10},
                                   {"IDCUSTODESATU", S, 4000}},
                "qryConsServ");
    expectShape(cons[2].packet(), {{"QTCOMESTICAR", F, 0}}, "cdsComens");
    EXPECT_EQ(cons[0].packet().rows.size(), 2u);

    const tk::VariantArray realArgs{"0001", "001", D(2026, 3, 1), 1, false, D(2026, 3, 1), "0002"};
    expectShape(call("GetRealizado", realArgs).packet(),
                {{"DTCARDAPIO", T, 0}, {"QTCOMEFETCAR", F, 0}, {"QTCLIEFETCAR", F, 0}, {"QTRETIRADA", F, 0},
                 {"CUSTO", F, 0}, {"CUSTOACUM", F, 0}, {"QTCOMENSACU", F, 0}, {"VRCUSTOMEDIO", F, 0}},
                "qryRealizado");
    expectShape(call("GetItemReti", realArgs).packet(),
                {{"NMPRODUTO", S, 50}, {"SGUNIDADE", S, 10}, {"CustoUnit", F, 0}, {"QTRETIRADA", F, 0},
                 {"QTCOMEFETCAR", F, 0}, {"QTCLIEFETCAR", F, 0}, {"CDPRODUTO", S, 10}, {"DTCARDAPIO", T, 0}},
                "qryItemReti");
    const tk::DataPacket zero = call("GetProdCustZero", {"0002", 44, D(2026, 3, 1), "0001", "001", D(2026, 3, 1),
                                                         D(2026, 3, 31), false}).packet();
    expectShape(zero, {{"CDARVPROD", S, 20}, {"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50}, {"DTCARDAPIO", T, 0},
                       {"CUSTOPROD", F, 0}, {"QTDEBRUTA", F, 0}},
                "cdsProdCustZero");
    EXPECT_FALSE(zero.rows.empty()) << "the demo has zero-cost products";
    const tk::DataPacket cot = call("GetProdCotDesatu", {trab[0], "0001", "0002", "001", 44, D(2026, 3, 1),
                                                         D(2026, 3, 31), D(2026, 3, 1), false}).packet();
    expectShape(cot, {{"DTCONSPLAN", T, 0}, {"CDARVPROD", S, 20}, {"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50},
                      {"QTCONSPLAN", F, 0}, {"CUSTOPROD", F, 0}, {"DTCUSTOSUP", T, 0}, {"DTFINCUSTSUP", T, 0}},
                "cdsProdCotDesatu");
    EXPECT_FALSE(cot.rows.empty());
    const tk::Variant origin = call("GetOrigemCusto", {"0002", produto.rows[0][3], 44, D(2026, 3, 4)});
    ASSERT_EQ(origin.size(), 3u);
    ASSERT_EQ(origin[0], tk::Variant(true)) << origin[1].toDisplayString();
    expectShape(origin[2].packet(), {{"CDFORNECED", S, 21}, {"IDTPIJURFORN", S, 1}, {"NRINSJURFORN", S, 20},
                                     {"NMRAZSOCFORN", S, 40}, {"CDPRODUTO", S, 10}, {"CDARVPROD", S, 20},
                                     {"NMPRODUTO", S, 50}, {"DTINIVALITM", T, 0}, {"DTFINVALITM", T, 0},
                                     {"NMMARCA", S, 20}, {"IDORIGEM", S, 1}},
                "cdsOrigemCusto");
    EXPECT_EQ(call("DelConsplan", {trab[0], "0001"}), tk::Variant(""));
}

// The daily table, the dishes and their ingredients, and the consumption page agree to the last digit when
// the client recomputes them with its own formulas.
TEST_P(DemoServer, DailyTableAgreesWithDishesAndConsumptionOfEveryDay)
{
    const tk::Variant trab = trabCusto(false);
    const tk::DataPacket &daily = trab[1].packet();
    std::set<int> outdatedDays;
    for (const auto &row : trab[2].packet().rows)
        outdatedDays.insert(static_cast<int>(row[0].asDateTime()));
    const tk::DataPacket cardapio = call("GetCardapio", {"0001", "001", D(2026, 3, 1)}).packet();
    auto holidays = db::Connection::open(file->path());

    int daysWithMenu = 0;
    std::set<int> seenOutdated;
    for (size_t d = 0; d < daily.rows.size(); ++d) {
        const tk::Variant day = cell(daily, d, "DTDATA");
        SCOPED_TRACE(tk::DateTimeToIso(day.asDateTime()));
        const tk::DataPacket produto = call("GetProduto", {"0001", "001", day, 44, false, day, D(2026, 3, 1), "0002"})
                                           .packet();
        double daySum = 0;
        for (size_t m = 0; m < cardapio.rows.size(); ++m) {
            if (cell(cardapio, m, "DTCARDAPIO") != day)
                continue;
            double custoPrato = 0;
            for (size_t i = 0; i < produto.rows.size(); ++i) {
                if (str(produto, i, "CDPRATO") != str(cardapio, m, "CDPRATO")
                    || str(produto, i, "CDFILAUXPRAT") != str(cardapio, m, "CDFILAUXPRAT"))
                    continue;
                EXPECT_EQ(str(produto, i, "CDDIETPAD"), str(cardapio, m, "CDDIETPAD"));
                const double qtdeTotal = tk::RoundDec(num(produto, i, "QTDEBRUTA") * num(cardapio, m, "COMENSPRATO"), 5);
                custoPrato += tk::RoundDec(num(produto, i, "CustoProd") * qtdeTotal, 5);
                if (str(produto, i, "IDCUSTODESATU") == "S")
                    seenOutdated.insert(static_cast<int>(day.asDateTime()));
            }
            daySum += custoPrato;
        }
        EXPECT_DOUBLE_EQ(tk::RoundDec(daySum, 5), num(daily, d, "VRCUSTPRODMAT"));

        // Consumption page: day type from the holiday query, as the window asks it.
        const bool holiday = holidays->query("SELECT COUNT(*) AS CTFERIFILI FROM FERIFILI WHERE CDFILIAL = :P_CDFILIAL "
                                             "AND DTFERIFILI = :P_DTFERIFILI",
                                             {{"P_CDFILIAL", "0001"}, {"P_DTFERIFILI", day}}).rows[0][0].asInteger() >= 1;
        const std::string dayType = holiday ? "8" : std::to_string(tk::DayOfWeek(day.asDateTime()));
        const tk::Variant cons = call("GetConsServ", {"0001", "001", day, 44, dayType, day, "0002"});
        const tk::DataPacket &types = cons[0].packet();
        const tk::DataPacket &items = cons[1].packet();
        const double diners = cons[2].packet().rows.empty() ? 0 : num(cons[2].packet(), 0, "QTCOMESTICAR");
        EXPECT_DOUBLE_EQ(diners, num(daily, d, "QTCOMESTICAR"));
        double consumption = 0;
        for (size_t t = 0; t < types.rows.size(); ++t) {
            double sum = 0;
            for (size_t i = 0; i < items.rows.size(); ++i) {
                if (str(items, i, "IDCONSUMO") != str(types, t, "TPCONS"))
                    continue;
                const double factor = str(items, i, "IDCONSUMO") == "P" ? diners : 1.0;
                const double qtdeTotal = tk::RoundDec(num(items, i, "QTCONSSERV") * factor, 5);
                sum += tk::RoundDec(num(items, i, "CustoUnit") * qtdeTotal, 5);
                if (str(items, i, "IDCUSTODESATU") == "S")
                    seenOutdated.insert(static_cast<int>(day.asDateTime()));
            }
            consumption += tk::RoundDec(sum, 5);
        }
        EXPECT_DOUBLE_EQ(tk::RoundDec(consumption, 5), num(daily, d, "VRCUSTOCONS"));
        if (num(daily, d, "QTCOMESTICAR") > 0) {
            ++daysWithMenu;
            EXPECT_GT(num(daily, d, "VRCUSTPRODMAT"), 0);
            EXPECT_GT(num(daily, d, "VRCUSTORAT"), 0);
        }
    }
    EXPECT_EQ(daysWithMenu, 31);
    // The days flagged outdated are exactly those on which a price used comes from an outdated quote.
    EXPECT_EQ(seenOutdated, outdatedDays);
}

// Cost confidence against a direct SQL pricing of every menu line of the demo month: the quote covering
// the day (latest started, cheapest), else the one that ended last (outdated), else none.
TEST_P(DemoServer, CostConfidenceAgreesWithADirectSqlPricingOfEveryDay)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "the reference query rounds with SQLite's ROUND";
    const tk::Variant result = call("GetConfiancaCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, false,
                                                         D(2026, 3, 1), "0002"});
    const tk::DataPacket &days = result[0].packet();
    const std::string quote = "FROM COTACAO Q WHERE Q.CDFILIAL = '0002' AND Q.CDTIPOCUSTO = 44 AND Q.CDPRODUTO = L.PROD ";
    const std::string sql =
        "WITH L AS (SELECT I.DTCARDAPIO AS DAY, R.CDPRODUTO AS PROD, "
        "  ROUND(ROUND(R.QTDERECE * R.VRFATCOR, 6) * ROUND(C.QTCOMESTICAR * I.VRPECONSCARD / 100.0, 0), 5) AS QTDE "
        "  FROM ITCARDAPIO I JOIN CARDAPIO C ON C.CDFILIAL = I.CDFILIAL AND C.CDSERVFILI = I.CDSERVFILI "
        "   AND C.DTCARDAPIO = I.DTCARDAPIO AND C.CDDIETPAD = I.CDDIETPAD "
        "  JOIN PRATOPROD R ON R.CDFILAUXPRAT = I.CDFILAUXPRAT AND R.CDPRATO = I.CDPRATO "
        "  JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO "
        "  WHERE I.CDFILIAL = '0001' AND I.CDSERVFILI = '001' AND I.DTCARDAPIO BETWEEN '2026-03-01' AND '2026-03-31'), "
        "Q AS (SELECT L.DAY, L.PROD, L.QTDE, "
        "  (SELECT Q.VRCOTACAO " + quote + "AND Q.DTINIVALITM <= L.DAY AND Q.DTFINVALITM >= L.DAY "
        "   ORDER BY Q.DTINIVALITM DESC, Q.VRCOTACAO, Q.CDFORNECED LIMIT 1) AS CUR, "
        "  (SELECT Q.VRCOTACAO " + quote + "AND Q.DTFINVALITM < L.DAY "
        "   ORDER BY Q.DTFINVALITM DESC, Q.DTINIVALITM DESC, Q.VRCOTACAO, Q.CDFORNECED LIMIT 1) AS OLD, "
        "  (SELECT Q.VRCOTACAO " + quote + "AND Q.DTINIVALITM <= L.DAY AND Q.VRCOTACAO <> 0 "
        "   ORDER BY Q.DTINIVALITM DESC, Q.VRCOTACAO DESC, Q.CDFORNECED DESC LIMIT 1) AS LASTKNOWN FROM L), "
        "P AS (SELECT DAY, PROD, CASE WHEN CUR IS NOT NULL THEN CUR ELSE COALESCE(OLD, 0) END AS PRICE, "
        "  CUR IS NULL AND COALESCE(OLD, 0) <> 0 AS OUTDATED, COALESCE(LASTKNOWN, 0) AS LASTKNOWN, "
        "  QTDE FROM Q) "
        "SELECT DAY, SUM(ROUND(PRICE * QTDE, 5)), "
        "  SUM(CASE WHEN OUTDATED THEN ROUND(PRICE * QTDE, 5) ELSE 0 END), "
        "  COUNT(DISTINCT CASE WHEN OUTDATED THEN PROD END), "
        "  COUNT(DISTINCT CASE WHEN PRICE = 0 THEN PROD END) "
        "FROM P GROUP BY DAY ORDER BY DAY";
    auto c = db::Connection::open(file->path());
    const tk::DataPacket expected = c->query(sql);
    // Estimates are per product over the day's whole quantity, as the plan sums it.
    const tk::DataPacket estimates = c->query(
        sql.substr(0, sql.find("SELECT DAY, SUM(")) + "SELECT DAY, SUM(LASTKNOWN * T) FROM "
        "(SELECT DAY, PROD, MAX(LASTKNOWN) AS LASTKNOWN, SUM(QTDE) AS T FROM P WHERE PRICE = 0 GROUP BY DAY, PROD) "
        "GROUP BY DAY ORDER BY DAY");
    ASSERT_EQ(days.rows.size(), 31u);
    ASSERT_EQ(expected.rows.size(), 31u) << "every day of the demo month has a menu";
    std::set<int> redDays; // raw material or consumption from an outdated quote
    const tk::Variant trab = trabCusto(false);
    for (const auto &row : trab[2].packet().rows)
        redDays.insert(static_cast<int>(row[0].asDateTime()));
    int outdatedDays = 0;
    for (size_t d = 0; d < days.rows.size(); ++d) {
        SCOPED_TRACE(tk::DateTimeToIso(cell(days, d, "DTDATA").asDateTime()));
        const auto &row = expected.rows[d];
        const double material = row[1].asDouble(), outdated = row[2].asDouble();
        double estimated = 0;
        for (const auto &e : estimates.rows)
            if (e[0] == row[0])
                estimated = e[1].asDouble();
        const double base = material + estimated;
        EXPECT_NEAR(num(days, d, "VRCUSTPRODMAT"), material, 1e-4);
        EXPECT_NEAR(num(days, d, "VRCUSTDESATU"), outdated, 1e-4);
        EXPECT_NEAR(num(days, d, "VRCUSTESTIM"), estimated, 1e-4);
        EXPECT_EQ(num(days, d, "QTPRODDESATU"), row[3].asDouble());
        EXPECT_EQ(num(days, d, "QTPRODSEMCUSTO"), row[4].asDouble());
        EXPECT_NEAR(num(days, d, "PCDESATU"), 100 * outdated / base, 0.006);
        EXPECT_NEAR(num(days, d, "PCSEMCUSTO"), 100 * estimated / base, 0.006);
        EXPECT_NEAR(num(days, d, "PCCONFIANCA"), 100 - 100 * (outdated + estimated) / base, 0.006);
        if (outdated > 0) {
            ++outdatedDays;
            EXPECT_TRUE(redDays.count(static_cast<int>(cell(days, d, "DTDATA").asDateTime())))
                << "a day whose raw material rests on an outdated quote is a red day";
        }
    }
    EXPECT_GE(outdatedDays, 1) << "the demo has outdated quotes in its menus";
}

// The variance split adds up, to the fifth decimal, to the difference the comparison list shows on
// every realized day (realized CUSTO minus the daily table's VRCUSTOTOTAL), on the small and the
// large demo month, each over its own server.
TEST_P(DemoServer, VarianceSplitAddsUpOnEveryDayOfTheSmallAndLargeDemoMonth)
{
    for (const auto scale : {db::DemoOptions::Scale::Small, db::DemoOptions::Scale::Large}) {
        const bool large = scale == db::DemoOptions::Scale::Large;
        SCOPED_TRACE(large ? "large" : "small");
        TempDb demo(large ? "variance_large" : "variance_small", GetParam());
        {
            auto c = db::Connection::open(demo.path());
            db::createSchema(*c);
            db::DemoOptions options;
            options.scale = scale;
            db::generateDemoData(*c, options);
        }
        wire::RpcServer server(wire::RpcServer::Options{});
        appsrv::registerCostMethods(server, demo.path());
        tk::TNetConnection client("netCustoServ");
        client.Port = server.start();
        client.TimeoutMs = 60000;
        const tk::Variant trab = client.Call("GetTrabCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "t",
                                                              false, D(2026, 3, 1), "0002", false});
        const tk::DataPacket &daily = trab[1].packet();
        const tk::DataPacket realized =
            client.Call("GetRealizado", {"0001", "001", D(2026, 3, 1), 44, false, D(2026, 3, 1), "0002"}).packet();
        const tk::Variant split = client.Call("GetDecomposicaoVariacao", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31),
                                                                          44, false, D(2026, 3, 1), "0002", 44,
                                                                          D(2026, 3, 16)});
        const tk::DataPacket &days = split[0].packet();
        ASSERT_EQ(days.rows.size(), 15u);
        double monthDifference = 0, monthLines = 0;
        int withEffects = 0;
        for (size_t d = 0; d < days.rows.size(); ++d) {
            SCOPED_TRACE(d + 1);
            ASSERT_EQ(cell(days, d, "DTDATA"), cell(daily, d, "DTDATA"));
            const double planned = num(daily, d, "VRCUSTPRODMAT") + (num(daily, d, "VRCUSTOCONS") + num(daily, d, "VRCUSTORAT"));
            double real = 0;
            for (size_t r = 0; r < realized.rows.size(); ++r)
                if (cell(realized, r, "DTCARDAPIO") == cell(daily, d, "DTDATA"))
                    real = num(realized, r, "CUSTO");
            const double difference = tk::RoundDec(real - planned, 5);
            EXPECT_DOUBLE_EQ(num(days, d, "VRDIFERENCA"), difference);
            double lines = 0;
            for (const char *line : {"VREFEITOCOMENS", "VREFEITOPRECO", "VREFEITOQTDE", "VRFORACARD", "VRCONSINDIR",
                                     "VRRESIDUO"})
                lines += num(days, d, line);
            EXPECT_DOUBLE_EQ(tk::RoundDec(lines, 5), difference);
            EXPECT_LE(std::fabs(num(days, d, "VRRESIDUO")), 0.001) << "the residual is rounding only";
            withEffects += num(days, d, "VREFEITOCOMENS") != 0 && num(days, d, "VREFEITOQTDE") != 0 ? 1 : 0;
            monthDifference += num(days, d, "VRDIFERENCA");
            monthLines += lines;
        }
        EXPECT_GE(withEffects, 10) << "the demo's realized days differ from their plans in diners and quantities";
        const tk::DataPacket &month = split[1].packet();
        EXPECT_DOUBLE_EQ(num(month, 0, "VRDIFERENCA"), tk::RoundDec(monthDifference, 5));
        EXPECT_NEAR(monthLines, monthDifference, 1e-6);
        server.stop();
    }
}

TEST_P(DemoServer, DemoKitchenIsBelievable)
{
    const tk::DataPacket daily = trabCusto(false)[1].packet();
    // Fewer diners at weekends; the per-diner cost sits around the standard cost.
    const double monday = num(daily, 1, "QTCOMESTICAR");  // 2 March 2026
    const double sunday = num(daily, 0, "QTCOMESTICAR");  // 1 March 2026
    EXPECT_GT(monday, 1.8 * sunday);
    const double standard = num(call("GetCustoPadrao", {"0001", "001", D(2026, 3, 1)}).packet(), 0, "VRCUSTPADR");
    const double perDiner = num(daily, 30, "VRCUSTOMEDIO");
    EXPECT_GT(perDiner, 0.95 * standard);
    EXPECT_LT(perDiner, 1.05 * standard);
    // Colours mean something: the standard lies between the cheapest and the dearest day (all diners
    // count at branch 0001), and only two to four days are priced from outdated quotes.
    double lowest = 1e9, highest = 0;
    for (size_t d = 0; d < daily.rows.size(); ++d) {
        const double total = num(daily, d, "VRCUSTPRODMAT") + num(daily, d, "VRCUSTOCONS") + num(daily, d, "VRCUSTORAT");
        lowest = std::min(lowest, tk::RoundDec(total / num(daily, d, "QTCOMESTICAR"), 5));
        highest = std::max(highest, tk::RoundDec(total / num(daily, d, "QTCOMESTICAR"), 5));
    }
    EXPECT_LT(lowest, standard);
    EXPECT_GT(highest, standard);
    const size_t outdated = trabCusto(false)[2].packet().rows.size();
    EXPECT_GE(outdated, 2u);
    EXPECT_LE(outdated, 4u);
    // A handful of products have no cost; every tree code fits the product mask 9.99.99.9999; the cost
    // branch says what it is.
    auto c = db::Connection::open(file->path());
    const tk::DataPacket zero = call("GetProdCustZero", {"0002", 44, D(2026, 3, 1), "0001", "001", D(2026, 3, 1),
                                                        D(2026, 3, 31), false}).packet();
    std::set<std::string> zeroProducts;
    for (size_t i = 0; i < zero.rows.size(); ++i)
        zeroProducts.insert(str(zero, i, "NMPRODUTO"));
    EXPECT_GE(zeroProducts.size(), 2u);
    EXPECT_LE(zeroProducts.size(), 6u);
    for (const auto &row : c->query("SELECT CDARVPROD FROM PRODUTO").rows) {
        const std::string code = row[0].asString();
        EXPECT_EQ(code.size(), 9u) << code;
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    }
    EXPECT_NE(c->query("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0002'").rows[0][0].asString().find("Filial de custo"),
              std::string::npos);
    // Realized: only days before the processing date (16th), and the 8th has no withdrawals.
    const tk::DataPacket realized = call("GetRealizado", {"0001", "001", D(2026, 3, 1), 1, false, D(2026, 3, 1), "0002"})
                                        .packet();
    EXPECT_EQ(realized.rows.size(), 14u);
    for (size_t i = 0; i < realized.rows.size(); ++i) {
        const tk::TDateTime day = cell(realized, i, "DTCARDAPIO").asDateTime();
        EXPECT_LT(day, tk::EncodeDate(2026, 3, 16));
        EXPECT_NE(day, tk::EncodeDate(2026, 3, 8));
        EXPECT_GT(num(realized, i, "QTCOMEFETCAR"), 0);
        const double planned = num(daily, static_cast<size_t>(day - tk::EncodeDate(2026, 3, 1)), "VRCUSTPRODMAT");
        EXPECT_GT(num(realized, i, "CUSTO"), 0.5 * planned);
    }
}

TEST_P(DemoServer, WorkSetLifeOverTheSocket)
{
    const std::string key = trabCusto()[0].asString();
    ASSERT_EQ(key.size(), 10u);
    const tk::VariantArray readArgs{key, "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31), D(2026, 3, 1), false};
    EXPECT_FALSE(call("GetProdCotDesatu", readArgs).packet().rows.empty());
    // The confidence kept with the set is the month's, as pricing it again gives it, on every back end.
    EXPECT_EQ(call("GetConfiancaTrab", {key, "0001"}),
              call("GetConfiancaCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, false, D(2026, 3, 1), "0002"}));
    EXPECT_EQ(call("DelConsplan", {key, "0001"}), tk::Variant(""));
    try {
        call("GetProdCotDesatu", readArgs);
        ADD_FAILURE() << "a deleted work set was read";
    } catch (const tk::ERemoteError &e) {
        EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
    const std::string unknown = call("DelConsplan", {"ZZZZZZZZZZ", "0001"}).asString();
    EXPECT_FALSE(unknown.empty());
    EXPECT_NE(unknown.size(), 10u);
    // The connection is still good after a server error.
    EXPECT_EQ(call("GetParams", {"0001"}).size(), 2u);
}

// A work set belongs to the session that made it: the session outlives a reconnection, and another
// session that knows the key and the branch can neither read nor delete it (it reads as absent).
TEST_P(DemoServer, AWorkSetIsItsSessionsOnly)
{
    net.SessionId = "janela-a";
    const std::string key = trabCusto()[0].asString();
    ASSERT_EQ(key.size(), 10u);
    const tk::VariantArray readArgs{key, "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31), D(2026, 3, 1), false};
    tk::TNetConnection other;
    other.Port = net.Port;
    other.SessionId = "janela-b";
    EXPECT_NE(other.SessionId, tk::TNetConnection::ProcessSessionId());
    try {
        other.Call("GetProdCotDesatu", readArgs);
        ADD_FAILURE() << "another session read the work set";
    } catch (const tk::ERemoteError &e) {
        EXPECT_NE(std::string(e.what()).find("não encontrado"), std::string::npos) << e.what();
    }
    EXPECT_THROW(other.Call("GetConfiancaTrab", {key, "0001"}), tk::ERemoteError);
    EXPECT_NE(other.Call("DelConsplan", {key, "0001"}).asString(), "");
    net.Close(); // a reconnection keeps the session
    EXPECT_FALSE(call("GetProdCotDesatu", readArgs).packet().rows.empty());
    EXPECT_EQ(call("DelConsplan", {key, "0001"}), tk::Variant(""));
}

// A signed-in operator sees the branches of OPERADORFILIAL only, in every method, checked once before
// the method runs; a connection without a sign-in still sees every branch.
TEST_P(DemoServer, AnOperatorSeesOnlyTheBranchesAllowedToThem)
{
    db::Connection::open(file->path())->exec("INSERT INTO OPERADORFILIAL (NMOPERADOR, CDFILIAL) VALUES ('ana', '0001')");
    wire::RpcServer::Options options;
    options.checkCredentials = [](const wire::Credentials &c) { return c.password == "certa"; };
    wire::RpcServer signedIn(options);
    appsrv::CostServiceOptions serviceOptions;
    appsrv::registerCostMethods(signedIn, file->path(), serviceOptions);
    const uint16_t port = signedIn.start();
    const auto as = [port](const char *user) {
        auto c = std::make_unique<tk::TNetConnection>();
        c->Port = port;
        c->User = user;
        c->Password = "certa";
        return c;
    };
    const auto ana = as("ana"), bruno = as("bruno");
    const tk::VariantArray cardapio{"0001", "001", D(2026, 3, 1)};
    EXPECT_EQ(ana->Call("GetCardapio", cardapio), call("GetCardapio", cardapio));
    EXPECT_EQ(ana->Call("RenovaSessao", {}).type(), tk::VarType::Integer);
    // Any branch argument counts: the cost branch 0002 beside the allowed 0001 too.
    const tk::VariantArray produto{"0001", "001", D(2026, 3, 10), 44, false, D(2026, 3, 10), D(2026, 3, 1), "0002"};
    const tk::VariantArray origem{"0002", "100001", 44, D(2026, 3, 10)};
    struct Case { tk::TNetConnection *client; const char *method; tk::VariantArray args; const char *error; };
    const Case refused[] = {
        {ana.get(), "GetProduto", produto, "GetProduto: O operador 'ana' não tem acesso à filial 0002"},
        {ana.get(), "GetOrigemCusto", origem, "O operador 'ana' não tem acesso à filial 0002"},
        {ana.get(), "DelConsplan", {"ABCDEFGHIJ", "0003"}, "não tem acesso à filial 0003"},
        {bruno.get(), "GetCardapio", cardapio, "O operador 'bruno' não tem acesso à filial 0001"},
        {bruno.get(), "GetProduto", produto, "não tem acesso às filiais 0001 e 0002"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.method);
        try {
            c.client->Call(c.method, c.args);
            ADD_FAILURE() << "answered";
        } catch (const tk::ERemoteError &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // Without a sign-in (the shared loopback server): every branch, as before.
    EXPECT_FALSE(call("GetProduto", produto).packet().rows.empty());
    signedIn.stop();
}

// Work sets live on a lease that their session's calls renew: a client that died without deleting its
// set loses it within the lease (here 4 s), while a session that keeps calling keeps its own; a
// session beyond its cap (here 2) loses its oldest set.
TEST_P(DemoServer, LeasesOutliveLiveSessionsOnlyAndCapEachSession)
{
    wire::RpcServer server(wire::RpcServer::Options{});
    appsrv::CostServiceOptions options;
    options.workSetLeaseSeconds = 4;
    options.workSetCap = 2;
    auto shortLease = appsrv::registerCostMethods(server, file->path(), options);
    appsrv::WorkSetCleaner cleaner(shortLease, std::chrono::milliseconds(50));
    const uint16_t port = server.start();
    const auto client = [port](const char *session) {
        auto c = std::make_unique<tk::TNetConnection>();
        c->Port = port;
        c->SessionId = session;
        return c;
    };
    const tk::VariantArray trabArgs{"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "op", false, D(2026, 3, 1),
                                    "0002", true};
    const auto readArgs = [](const std::string &key) {
        return tk::VariantArray{key, "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31), D(2026, 3, 1), false};
    };
    const auto exists = [&](const std::string &key) {
        return db::Connection::open(file->path())
                   ->query("SELECT CDCHAVETRAB FROM TRABCUSTO WHERE CDCHAVETRAB = :K", {{"K", key}})
                   .rows.size() == 1;
    };
    std::string dead;
    {
        auto dying = client("morre");
        dead = dying->Call("GetTrabCusto", trabArgs)[0].asString();
    } // gone without DelConsplan, as a killed window
    EXPECT_TRUE(exists(dead));
    auto live = client("vive");
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) // creation times are kept to the second
            std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        keys.push_back(live->Call("GetTrabCusto", trabArgs)[0].asString());
    }
    EXPECT_FALSE(exists(keys[0])) << "beyond the cap";
    bool deadGone = false;
    for (int waited = 0; waited < 8000 && !deadGone; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        live->Call("GetParams", {"0001"});
        deadGone = !exists(dead);
    }
    EXPECT_TRUE(deadGone) << "a dead client's set outlived its lease";
    for (int i = 0; i < 8; ++i) { // 1.6 s more: the live session's sets stay, kept by an idle window's renewal
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(live->Call("RenovaSessao", {}), tk::Variant(4)) << "the lease in seconds";
    }
    EXPECT_FALSE(live->Call("GetProdCotDesatu", readArgs(keys[2])).packet().rows.empty());
    EXPECT_TRUE(exists(keys[1]));
    EXPECT_EQ(live->Call("DelConsplan", {keys[1], "0001"}), tk::Variant(""));
    EXPECT_EQ(live->Call("DelConsplan", {keys[2], "0001"}), tk::Variant(""));
}

// Every method rejects a wrong argument count and a wrong argument type: the user reads which
// argument, in Portuguese, with a reference; the server's log line of that reference says what was
// wrong. Checked methods answer it inside their checked result.
TEST_P(DemoServer, WrongArgumentsAreClearErrors)
{
    const tk::Variant day = D(2026, 3, 4);
    struct Case { const char *method; tk::VariantArray good; size_t badPosition; const char *badText; bool checked; };
    const Case cases[] = {
        {"GetParams", {"0001"}, 1, "argument 1 (CdFilial) must be a string", false},
        {"GetTrabCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "op", false, day, "0002", false}, 3,
         "argument 3 (first) must be a date, got string", false},
        {"GetCustoPadrao", {"0001", "001", day}, 3, "argument 3 (first) must be a date", false},
        {"GetComensPlan", {"0001", "001", day}, 2, "argument 2 (CdServFili) must be a string", true},
        {"GetCardapio", {"0001", "001", day}, 1, "argument 1 (CdFilial) must be a string", false},
        {"GetProduto", {"0001", "001", day, 44, false, day, day, "0002"}, 4, "argument 4 (CdTipoCusto) must be an integer",
         false},
        {"GetConsServ", {"0001", "001", day, 44, "4", day, "0002"}, 5, "argument 5 (day type) must be a string", false},
        {"GetRealizado", {"0001", "001", day, 1, false, day, "0002"}, 5, "argument 5 (IdRefeFixa) must be a boolean",
         false},
        {"GetItemReti", {"0001", "001", day, 1, false, day, "0002"}, 6, "argument 6 (DtRefeFixa) must be a date", false},
        {"GetProdCustZero", {"0002", 44, day, "0001", "001", D(2026, 3, 1), D(2026, 3, 31), false}, 8,
         "argument 8 (IdRefeFixa) must be a boolean", false},
        {"GetProdCotDesatu", {"AAAAAAAAAA", "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31), day, false}, 5,
         "argument 5 (CdTipoCusto) must be an integer", false},
        {"GetOrigemCusto", {"0002", "100001", 44, day}, 4, "argument 4 (price date) must be a date", true},
        {"DelConsplan", {"AAAAAAAAAA", "0001"}, 1, "argument 1 (ChaveTrabCusto) must be a string", false},
    };
    // shown: what the user reads; logged: what the log line of its reference says.
    auto expectError = [&](const char *method, const tk::VariantArray &args, bool checked, const std::string &shown,
                           const std::string &logged) {
        SCOPED_TRACE(method);
        std::string text;
        if (checked) {
            const tk::Variant r = call(method, args);
            ASSERT_EQ(r.size(), 3u);
            EXPECT_EQ(r[0], tk::Variant(false));
            text = r[1].asString();
        } else {
            try {
                call(method, args);
                ADD_FAILURE() << "no error";
            } catch (const tk::ERemoteError &e) {
                text = e.what();
                // The method is named once, by the client.
                EXPECT_EQ(text.rfind(std::string(method) + ": ", 0), 0u) << text;
                EXPECT_EQ(text.find(method, 1), std::string::npos) << text;
            }
        }
        EXPECT_NE(text.find(shown + " (referência "), std::string::npos) << text;
        const std::string line = logOf(text);
        EXPECT_NE(line.find(std::string(method) + ": " + logged), std::string::npos) << text << " / " << line;
    };
    for (const Case &c : cases) {
        const std::string count = std::to_string(c.good.size());
        tk::VariantArray fewer = c.good;
        fewer.pop_back();
        expectError(c.method, fewer, c.checked,
                    "número de argumentos errado: esperados " + count + ", recebidos " + std::to_string(fewer.size()),
                    "expected " + count + " arguments, got " + std::to_string(fewer.size()));
        tk::VariantArray more = c.good;
        more.push_back(tk::Variant());
        expectError(c.method, more, c.checked, "recebidos " + std::to_string(more.size()),
                    "expected " + count + " arguments, got " + std::to_string(more.size()));
        tk::VariantArray wrong = c.good;
        wrong[c.badPosition - 1] = wrong[c.badPosition - 1].type() == tk::VarType::String ? tk::Variant(1.5)
                                                                                         : tk::Variant("x");
        const std::string badText = c.badText;
        expectError(c.method, wrong, c.checked, "argumento " + badText.substr(9, badText.find(')') - 8) + " inválido",
                    c.badText);
    }
    // The client's other encodings are accepted: a date as a double or an integer, a flag as -1.
    EXPECT_EQ(call("GetProduto", {"0001", "001", tk::EncodeDate(2026, 3, 4), 44, -1,
                                  static_cast<int32_t>(tk::EncodeDate(2026, 3, 4)), day, "0002"}).packet().rows.size(),
              call("GetProduto", {"0001", "001", day, 44, true, day, day, "0002"}).packet().rows.size());
    // Out-of-range values are refused, not guessed.
    expectError("GetTrabCusto", {"0001", "001", D(2026, 3, 31), D(2026, 3, 1), 44, "op", false, day, "0002", false},
                false, "argumento 4 (last) inválido", "argument 4 (last) is before the first day");
    expectError("GetRealizado", {"0001", "001", tk::Variant(1e12), 1, false, day, "0002"}, false,
                "argumento 3 (first) inválido", "argument 3 (first) is not a valid date");
    expectError("GetRealizado", {"0001", "001", day, 1, 2, day, "0002"}, false, "argumento 5 (IdRefeFixa) inválido",
                "argument 5 (IdRefeFixa) must be a boolean, got the integer 2");
    expectError("GetConsServ", {"0001", "001", day, 44, "9", day, "0002"}, false, "argumento 5 (day type) inválido",
                "argument 5 (day type) must be \"1\" to \"8\"");
}

// The database goes away under a running server: the calls meanwhile get a clear error naming it,
// and the server serves again once the database is back, without a restart.
TEST_P(DemoServer, ServesAgainOnceTheDatabaseIsBack)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "a SQLite file cannot go away under an open connection";
    const tk::VariantArray args{"0001", "001", D(2026, 3, 1)};
    const tk::Variant before = call("GetCardapio", args);
    db::Connection &admin = TempDb::admin();
    const std::string name = file->name();
    admin.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
    admin.query("SELECT pg_terminate_backend(pid) AS T FROM pg_stat_activity WHERE datname = :N", {{"N", name}});
    for (int i = 0; i < 2; ++i) {
        try {
            call("GetCardapio", args);
            ADD_FAILURE() << "answered without its database";
        } catch (const tk::ERemoteError &e) {
            // The user reads that the database is unavailable; the log line of the reference names it
            // and keeps the database's own words.
            const std::string text = e.what();
            EXPECT_NE(text.find("Banco de dados indisponível (referência "), std::string::npos) << text;
            const std::string line = logOf(text);
            EXPECT_NE(line.find(name), std::string::npos) << line;
            EXPECT_NE(line.find("not currently accepting connections"), std::string::npos) << line;
        }
    }
    admin.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    EXPECT_EQ(call("GetCardapio", args), before);
    // Connections the server pooled before are dropped as they are found broken, not reused.
    admin.query("SELECT pg_terminate_backend(pid) AS T FROM pg_stat_activity WHERE datname = :N", {{"N", name}});
    EXPECT_EQ(call("GetCardapio", args), before);
    EXPECT_EQ(trabCusto()[0].asString().size(), 10u);
}

// The window's writing calls from 32 clients at once, a bounded load over loopback: every call answers
// (no "database is locked": the server queues its own writers on SQLite and retries lost races on
// PostgreSQL), each client gets its own work set and its own answers, and no work set stays behind.
// The throughput and the latencies are printed, not judged: speed belongs to the benchmarks.
TEST_P(DemoServer, ThirtyTwoWritingClientsAtOnceGetTheirOwnAnswers)
{
    const tk::DataPacket reference = trabCusto(false)[1].packet();
    const tk::DataPacket referenceDay = call("GetProduto", {"0001", "001", D(2026, 3, 10), 44, false, D(2026, 3, 10),
                                                            D(2026, 3, 1), "0002"}).packet();
    const auto setsLeft = [this] {
        return db::Connection::open(file->path())->query("SELECT COUNT(*) AS N FROM TRABCUSTO").rows.at(0).at(0).asInteger();
    };
    const int setsBefore = setsLeft();
    constexpr int kClients = 32, kRounds = 2;
    std::vector<std::string> keys(kClients);
    std::vector<std::string> errors(kClients);
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            tk::TNetConnection c;
            c.Port = net.Port;
            c.TimeoutMs = 60000;
            c.SessionId = "carga-" + std::to_string(t); // a window of its own
            const auto timed = [&](const std::string &method, const tk::VariantArray &args) {
                const auto at = std::chrono::steady_clock::now();
                tk::Variant result = c.Call(method, args);
                latencies[t].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
                return result;
            };
            for (int round = 0; round < kRounds; ++round) {
                try {
                    const tk::Variant r = timed("GetTrabCusto", {"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "op",
                                                                 false, D(2026, 3, 1), "0002", true});
                    if (!(r[1].packet() == reference))
                        errors[t] += "daily table differs; ";
                    const std::string key = r[0].asString();
                    if (timed("GetProdCotDesatu", {key, "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31),
                                                   D(2026, 3, 1), false}).packet().rows.empty())
                        errors[t] += "no outdated quotes; ";
                    if (timed("GetProduto", {"0001", "001", D(2026, 3, 10), 44, false, D(2026, 3, 10), D(2026, 3, 1),
                                             "0002"}).packet() != referenceDay)
                        errors[t] += "ingredients differ; ";
                    if (timed("DelConsplan", {key, "0001"}).asString() != "")
                        errors[t] += "delete failed; ";
                    keys[t] += key;
                } catch (const std::exception &e) {
                    errors[t] += std::string(e.what()) + "; ";
                }
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::set<std::string> distinct;
    std::vector<double> all;
    for (int t = 0; t < kClients; ++t) {
        EXPECT_EQ(errors[t], "") << "client " << t;
        EXPECT_EQ(keys[t].size(), 10u * kRounds);
        for (size_t i = 0; i + 10 <= keys[t].size(); i += 10)
            distinct.insert(keys[t].substr(i, 10));
        all.insert(all.end(), latencies[t].begin(), latencies[t].end());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients * kRounds));
    EXPECT_EQ(setsLeft(), setsBefore);
    std::sort(all.begin(), all.end());
    ASSERT_FALSE(all.empty());
    std::printf("%d clients, %zu calls in %.1f s: %.0f calls/s, p50 %.0f ms, p99 %.0f ms\n", kClients, all.size(),
                seconds, all.size() / seconds, all[all.size() / 2], all[all.size() * 99 / 100]);
}

// An appserver process over a database URI, listening on a free loopback port; killed at the end.
class AppServerProcess
{
public:
    explicit AppServerProcess(const std::string &dbUri, std::vector<std::string> extra = {})
    {
        const char *binDir = std::getenv("COSTANALYSIS_BIN_DIR");
        const std::string exe = std::string(binDir ? binDir : "bin") + "/appserver";
        if (!std::filesystem::exists(exe))
            throw std::runtime_error("no appserver executable at " + exe);
        std::vector<std::string> args{exe, "--db", dbUri, "--listen", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 2);
            close(out[0]);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        for (int waited = 0; waited < 20000 && line.find('\n') == std::string::npos; waited += 50) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                line.append(buffer, static_cast<size_t>(n));
            }
        }
        close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            throw std::runtime_error("appserver did not start: " + line);
        port = std::stoi(line.substr(prefix.size()));
    }
    ~AppServerProcess() { kill(); }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    int port = 0;

private:
    pid_t m_pid = -1;
};

// Two servers over one database answer alike in any interleaving: a work set made on one is read
// and deleted on the other, keys never repeat, and a client whose server dies goes on with the
// other one, its work set included.
TEST(SeveralServers, AnyServerAnswersAnyCallOverOneDatabase)
{
    TempDb file("two_servers");
    {
        auto c = db::Connection::open(file.path());
        db::createSchema(*c);
        db::generateDemoData(*c, db::DemoOptions{});
    }
    const std::string uri = file.path(); // any database URI the servers accept
    std::unique_ptr<AppServerProcess> a, b;
    try {
        a = std::make_unique<AppServerProcess>(uri);
        b = std::make_unique<AppServerProcess>(uri);
    } catch (const std::exception &e) {
        GTEST_SKIP() << e.what();
    }
    auto client = [](int port) {
        auto c = std::make_unique<tk::TNetConnection>();
        c->Port = port;
        c->TimeoutMs = 30000;
        return c;
    };
    auto onA = client(a->port), onB = client(b->port);
    const tk::VariantArray produto{"0001", "001", D(2026, 3, 10), 44, false, D(2026, 3, 10), D(2026, 3, 1), "0002"};
    const tk::VariantArray consServ{"0001", "001", D(2026, 3, 10), 44, "3", D(2026, 3, 10), "0002"};
    const tk::VariantArray cardapio{"0001", "001", D(2026, 3, 1)};
    auto trabCusto = [](bool write) {
        return tk::VariantArray{"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "op", false, D(2026, 3, 1), "0002",
                                write};
    };
    for (const auto &[method, args] : std::vector<std::pair<std::string, tk::VariantArray>>{
             {"GetProduto", produto}, {"GetConsServ", consServ}, {"GetCardapio", cardapio},
             {"GetTrabCusto", trabCusto(false)}}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(onA->Call(method, args), onB->Call(method, args));
    }

    // A work set made on A is read and deleted on B.
    const std::string key = onA->Call("GetTrabCusto", trabCusto(true))[0].asString();
    ASSERT_EQ(key.size(), 10u) << key;
    const tk::VariantArray cot{key, "0001", "0002", "001", 44, D(2026, 3, 1), D(2026, 3, 31), D(2026, 3, 1), false};
    const tk::DataPacket fromA = onA->Call("GetProdCotDesatu", cot).packet();
    EXPECT_FALSE(fromA.rows.empty());
    EXPECT_EQ(onB->Call("GetProdCotDesatu", cot).packet(), fromA);
    EXPECT_EQ(onB->Call("DelConsplan", {key, "0001"}), tk::Variant(""));
    EXPECT_THROW(onA->Call("GetProdCotDesatu", cot), tk::ERemoteError);
    EXPECT_NE(onA->Call("DelConsplan", {key, "0001"}).asString(), "");

    // Interleaved: each client makes its sets on one server, reads them on the other and deletes
    // them on either; nothing fails and no key repeats.
    constexpr int kClients = 6, kRounds = 4;
    std::vector<std::string> errors(kClients), keys(kClients);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto first = client(t % 2 ? a->port : b->port), second = client(t % 2 ? b->port : a->port);
                for (int round = 0; round < kRounds; ++round) {
                    const std::string k = first->Call("GetTrabCusto", trabCusto(true))[0].asString();
                    tk::VariantArray read = cot;
                    read[0] = k;
                    if (second->Call("GetProdCotDesatu", read).packet() != fromA)
                        errors[t] = "work set read on the other server differs";
                    if (second->Call("GetProduto", produto) != first->Call("GetProduto", produto))
                        errors[t] = "ingredients differ between servers";
                    if ((round % 2 ? first : second)->Call("DelConsplan", {k, "0001"}).asString() != "")
                        errors[t] = "delete failed";
                    keys[t] += k;
                }
            } catch (const std::exception &e) {
                errors[t] = e.what();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    std::set<std::string> distinct;
    for (int t = 0; t < kClients; ++t) {
        EXPECT_EQ(errors[t], "") << "client " << t;
        for (size_t i = 0; i + 10 <= keys[t].size(); i += 10)
            distinct.insert(keys[t].substr(i, 10));
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients * kRounds));

    // Failover: A dies; a client that listed both goes on with B, and A's work set is still there.
    tk::TNetConnection both;
    both.Port = a->port;
    both.Alternates = {{"127.0.0.1", b->port}};
    const std::string kept = both.Call("GetTrabCusto", trabCusto(true))[0].asString();
    ASSERT_EQ(kept.size(), 10u);
    a->kill();
    tk::VariantArray keptCot = cot;
    keptCot[0] = kept;
    EXPECT_EQ(both.Call("GetProdCotDesatu", keptCot).packet(), fromA);
    EXPECT_EQ(both.ConnectedTo(), "127.0.0.1:" + std::to_string(b->port));
    EXPECT_EQ(both.Call("DelConsplan", {kept, "0001"}), tk::Variant(""));
}

std::string binary(const std::string &name)
{
    const char *binDir = std::getenv("COSTANALYSIS_BIN_DIR");
    return std::string(binDir ? binDir : "bin") + "/" + name;
}

struct Finished
{
    int status = -1; // exit status; -1 when killed or timed out
    std::string out;
    std::string err;
};

// Runs a program to its end (at most 20 s) with its standard output and error captured.
Finished runToEnd(const std::vector<std::string> &argv)
{
    Finished result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    if (open > 0) {
        kill(pid, SIGKILL);
        for (pollfd &f : fds) {
            if (f.fd >= 0)
                close(f.fd);
        }
    }
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class AppServerExecutable : public ::testing::TestWithParam<Backend>
{
};
INSTANTIATE_TEST_SUITE_P(Backends, AppServerExecutable, ::testing::ValuesIn(backends()), backendName);

// A database that cannot be used: one line naming it (never its password), exit status 2, for the
// server and the demo generator alike.
TEST_P(AppServerExecutable, UnusableDatabasesAreOneLineAndStatusTwo)
{
    const std::string appserver = binary("appserver"), demo = binary("demo-db");
    if (!std::filesystem::exists(appserver) || !std::filesystem::exists(demo))
        GTEST_SKIP() << "no appserver or demo-db executable in " << binary("");
    TempDb empty("noschema", GetParam());
    if (GetParam() == Backend::Sqlite)
        db::Connection::open(empty.path())->exec("CREATE TABLE X (A INTEGER)");
    TempDb absent("absent", GetParam(), false);
    struct Case { std::vector<std::string> argv; std::string shown; const char *cause; };
    std::vector<Case> cases = {
        {{appserver, "--db", empty.path(), "--listen", "127.0.0.1:0"}, db::Connection::displayName(empty.path()),
         "holds no suite schema"},
        {{appserver, "--db", absent.path(), "--listen", "127.0.0.1:0"}, db::Connection::displayName(absent.path()), ""},
        // Refused before anything is bound or opened: the check of the option, never a real wildcard listen.
        {{appserver, "--db", empty.path(), "--listen", "0.0.0.0:0"}, "--listen 0.0.0.0:0", "other machines"},
        {{appserver, "--db", empty.path(), "--listen", "[::]:8211"}, "--listen [::]:8211", "--tls-cert"},
        {{appserver, "--db", empty.path(), "--listen", "10.1.2.3:8211"}, "--listen 10.1.2.3:8211", "--passwords"},
        {{appserver, "--db", empty.path(), "--listen", "10.1.2.3:8211", "--passwords", "absent.txt"},
         "--listen 10.1.2.3:8211", "needs --tls-cert FILE --tls-key FILE;"},
    };
    if (GetParam() == Backend::Postgres) {
        const std::string refused = "postgresql://ana:segredo@127.0.0.1:1/suite";
        const std::string badPassword = db::withDatabaseName(pgAdminUri(), "postgres") + " password=segredo";
        for (const std::string &program : {appserver, demo}) {
            cases.push_back({{program, "--db", refused}, "postgresql://ana@127.0.0.1:1/suite",
                             "refused"});
            cases.push_back({{program, "--db", badPassword}, "", "password authentication failed"});
            cases.push_back({{program, "--db", "postgresql://ana:segredo@[::1/suite"}, "postgresql://...", ""});
        }
    }
    for (Case &c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[2]);
        const Finished f = runToEnd(c.argv);
        EXPECT_EQ(f.status, 2) << f.err;
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
        EXPECT_NE(f.err.find(c.shown), std::string::npos) << f.err;
        EXPECT_NE(f.err.find(c.cause), std::string::npos) << f.err;
        EXPECT_EQ(f.err.find("segredo"), std::string::npos) << f.err;
    }
}

// The password file keeps a salted hash per operator, never the password, and reads back what it wrote.
TEST(AppServerExecutableOptions, ThePasswordFileKeepsSaltedHashesOnly)
{
    const protocol_test::TestCertificates scratch; // a folder that goes with the test
    const std::string path = scratch.dir + "/senhas";
    appsrv::PasswordFile written;
    written.set("ana", "mesma senha");
    written.set("bruno", "mesma senha");
    written.save(path);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("mesma"), std::string::npos) << text;
    const auto hashOf = [&](const std::string &user) {
        const size_t at = text.find("\n" + user + ":");
        return text.substr(text.rfind(':', text.find('\n', at + 1)) + 1, 64);
    };
    EXPECT_NE(hashOf("ana"), hashOf("bruno")) << "each user has a salt of its own";
    const appsrv::PasswordFile read = appsrv::PasswordFile::load(path);
    EXPECT_EQ(read.users(), (std::vector<std::string>{"ana", "bruno"}));
    EXPECT_TRUE(read.check({"ana", "mesma senha"}));
    EXPECT_FALSE(read.check({"ana", "mesma senhA"}));
    EXPECT_FALSE(read.check({"carla", "mesma senha"}));
    EXPECT_THROW(written.set("a:b", "x"), tk::Exception);
}

// Loopback is served as it always was; any other address only with passwords and TLS both.
TEST(AppServerExecutableOptions, OnlyLoopbackIsServedWithoutPasswordsAndTls)
{
    for (const char *host : {"127.0.0.1", "::1", "localhost"})
        EXPECT_EQ(appsrv::listenRefusal({host, 8211}, false, false), "") << host;
    for (const char *host : {"0.0.0.0", "::", "10.1.2.3", "app1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(appsrv::listenRefusal({host, 8211}, true, true), "");
        const std::string noTls = appsrv::listenRefusal({host, 8211}, true, false);
        const std::string noPasswords = appsrv::listenRefusal({host, 8211}, false, true);
        EXPECT_NE(noTls.find("needs --tls-cert FILE --tls-key FILE;"), std::string::npos) << noTls;
        EXPECT_NE(noPasswords.find("needs --passwords FILE;"), std::string::npos) << noPasswords;
    }
}

// Usage with every option and an example; a bad option is named on one line before the usage.
TEST(AppServerExecutableOptions, HelpAndBadOptions)
{
    const std::string appserver = binary("appserver"), demo = binary("demo-db");
    if (!std::filesystem::exists(appserver) || !std::filesystem::exists(demo))
        GTEST_SKIP() << "no appserver or demo-db executable in " << binary("");
    struct Help { std::string program; std::vector<const char *> options; };
    const Help helps[] = {
        {appserver, {"--db", "--listen", "--passwords", "--tls-cert", "--tls-key", "appserver passwd",
                     "--workset-max-age", "--workset-lease", "--workset-cap", "--help", "postgresql://", "Example"}},
        {demo, {"--db", "--scale", "--month", "--months", "--branches", "--seed", "--schema-only", "--help",
                "postgresql://", "Example"}},
    };
    for (const Help &h : helps) {
        SCOPED_TRACE(h.program);
        const Finished f = runToEnd({h.program, "--help"});
        EXPECT_EQ(f.status, 0);
        for (const char *option : h.options)
            EXPECT_NE(f.out.find(option), std::string::npos) << option << "\n" << f.out;
    }
    struct Bad { std::vector<std::string> argv; const char *named; };
    const Bad bad[] = {
        {{appserver, "--db", "x.db", "--port", "1"}, "unknown option --port"},
        {{appserver, "--db", "x.db", "--listen", "127.0.0.1:70000"}, "--listen"},
        {{appserver, "--db", "x.db", "--workset-max-age", "0"}, "--workset-max-age"},
        {{appserver, "--db", "x.db", "--tls-cert", "a.pem"}, "--tls-cert and --tls-key go together"},
        {{appserver, "--db", "x.db", "--workset-lease", "5"}, "--workset-lease"},
        {{appserver, "--db", "x.db", "--workset-cap", "0"}, "--workset-cap"},
        {{appserver, "--db"}, "--db"},
        {{appserver}, "--db"},
        {{demo, "--db", "x.db", "--months", "0"}, "--months"},
        {{demo, "--db", "x.db", "--months", "1000"}, "--months"},
        {{demo, "--db", "x.db", "--branches", "-2"}, "--branches"},
        {{demo, "--db", "x.db", "--month", "2026-13"}, "--month"},
        {{demo, "--db", "x.db", "--scale", "huge"}, "--scale"},
        {{demo, "--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.argv.back());
        const Finished f = runToEnd(b.argv);
        EXPECT_EQ(f.status, 2) << f.err;
        const std::string first = f.err.substr(0, f.err.find('\n'));
        EXPECT_NE(first.find(b.named), std::string::npos) << f.err;
        EXPECT_NE(f.err.find("usage:"), std::string::npos) << f.err;
    }
}

// A server for other machines: operators sign in from the password file that `appserver passwd`
// writes, over TLS with the given certificate; files that cannot be used stop it at start.
TEST_P(AppServerExecutable, OperatorsSignInOverTls)
{
    if (!std::filesystem::exists(binary("appserver")))
        GTEST_SKIP() << "no appserver executable in " << binary("");
    TempDb file("tls", GetParam());
    buildTinyKitchen(*db::Connection::open(file.path()));
    const protocol_test::TestCertificates certs;
    const std::string passwords = certs.dir + "/senhas";
    {
        appsrv::PasswordFile operators;
        operators.set("ana", "certa ç");
        operators.save(passwords);
    }
    // A database from before the operators' branches: the server adds the table at start.
    db::Connection::open(file.path())->exec("DROP TABLE OPERADORFILIAL");
    AppServerProcess server(file.path(), {"--passwords", passwords, "--tls-cert", certs.certFile, "--tls-key", certs.keyFile});
    db::Connection::open(file.path())->exec("INSERT INTO OPERADORFILIAL (NMOPERADOR, CDFILIAL) VALUES ('ana', '0001')");
    const tk::VariantArray comensPlan{"0001", "001", D(2026, 3, 1)};
    tk::TNetConnection client;
    client.Port = server.port;
    client.TlsCaFile = certs.caFile;
    client.User = "ana";
    client.Password = "certa ç";
    EXPECT_EQ(client.Call("GetComensPlan", comensPlan), tk::Variant::array({true, "", 140.0}));
    client.Password = "errada";
    client.Close();
    try {
        client.Call("GetComensPlan", comensPlan);
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const tk::ENetError &e) {
        EXPECT_NE(std::string(e.what()).find("Usuário ou senha inválidos"), std::string::npos) << e.what();
    }

    struct Bad { std::vector<std::string> extra; const char *cause; };
    const Bad bad[] = {
        {{"--tls-cert", certs.certFile, "--tls-key", certs.selfSignedKey}, "does not belong to the certificate"},
        {{"--tls-cert", certs.dir + "/none.pem", "--tls-key", certs.keyFile}, "cannot read the TLS certificate"},
        {{"--passwords", certs.caFile}, "password file"},
    };
    for (const Bad &b : bad) {
        std::vector<std::string> argv{binary("appserver"), "--db", file.path(), "--listen", "127.0.0.1:0"};
        argv.insert(argv.end(), b.extra.begin(), b.extra.end());
        const Finished f = runToEnd(argv);
        EXPECT_EQ(f.status, 2) << f.err;
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
        EXPECT_NE(f.err.find(b.cause), std::string::npos) << f.err;
    }
}

// The executable: prints its address, answers, logs each call, and stops on SIGTERM.
TEST_P(AppServerExecutable, ServesAndStopsOnSigterm)
{
    const std::string exe = binary("appserver");
    if (!std::filesystem::exists(exe))
        GTEST_SKIP() << "no appserver executable at " << exe;
    TempDb file("exe", GetParam());
    {
        auto c = db::Connection::open(file.path());
        buildTinyKitchen(*c);
    }
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        execl(exe.c_str(), exe.c_str(), "--db", file.path().c_str(), "--listen", "127.0.0.1:0", "--workset-max-age",
              "3600", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    // Reads stdout until the ready line, for at most 10 s.
    std::string line;
    for (int waited = 0; waited < 10000 && line.find('\n') == std::string::npos; waited += 50) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
    }
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::stoi(line.substr(std::string("listening on 127.0.0.1:").size()));
    std::string failed;
    {
        tk::TNetConnection c;
        c.Port = port;
        c.TimeoutMs = 10000;
        EXPECT_EQ(c.Call("GetComensPlan", {"0001", "001", D(2026, 3, 1)}), tk::Variant::array({true, "", 140.0}));
        try {
            c.Call("GetParams", {});
            ADD_FAILURE() << "no error";
        } catch (const tk::ERemoteError &e) {
            failed = e.what();
        }
    }
    {
        // A 1 MiB request whose packet argument is one-byte rows of eight nulls: refused unread, the
        // connection kept, and the server's peak memory grows by about the frame it had to read.
        const auto peakKb = [pid] {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmHWM:", 0) == 0)
                    return std::stol(line.substr(6));
            return -1L;
        };
        protocol_test::RawClient raw(static_cast<uint16_t>(port));
        raw.handshake();
        const long before = peakKb();
        ASSERT_GT(before, 0);
        const std::string packet = protocol_test::nullRowsPacket((1u << 20) - 128);
        const std::string method = "GetProduto";
        raw.send(protocol_test::rawFrame(std::string(1, '\x03') + protocol_test::le32(7)
                                         + protocol_test::le32(method.size()) + method + protocol_test::le32(1)
                                         + '\x07' + protocol_test::le32(packet.size()) + packet));
        const auto answer = raw.read();
        ASSERT_TRUE(answer.has_value());
        const wire::Response refused = wire::decodeResponse(*answer);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, "argument 1 is a data packet, which no method takes");
        EXPECT_LT(peakKb() - before, 6 * 1024) << "peak before " << before << " kB";
        EXPECT_EQ(raw.call("GetComensPlan", {"0001", "001", D(2026, 3, 1)}, 8).result,
                  tk::Variant::array({true, "", 140.0}));
    }
    kill(pid, SIGTERM);
    int status = -1;
    for (int waited = 0; waited < 10000; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "appserver did not stop on SIGTERM";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        log.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    close(err[0]);
    EXPECT_NE(log.find("GetComensPlan"), std::string::npos) << log;
    EXPECT_NE(log.find("GetParams"), std::string::npos) << log;
    // The user read a reference; the log line of that reference holds the detail.
    const size_t at = failed.find("(referência ");
    ASSERT_NE(at, std::string::npos) << failed;
    const std::string reference = failed.substr(at + std::string("(referência ").size(), 8);
    EXPECT_NE(log.find("erro " + reference + " GetParams: expected 1 arguments, got 0"), std::string::npos) << log;
}

} // namespace

namespace {

// The generator is deterministic for a seed and follows the month it is given.
TEST(DemoData, SameSeedSameKitchenAndOtherMonths)
{
    auto dump = [](const std::string &path) {
        auto c = db::Connection::open(path);
        std::string text;
        for (const char *table : {"CARDAPIO", "ITCARDAPIO", "COTACAO", "RETIRADA", "COMENSEFET"}) {
            for (const auto &row : c->query(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2, 3, 4").rows) {
                for (const tk::Variant &v : row)
                    text += v.toDisplayString() + "|";
                text += "\n";
            }
        }
        return text;
    };
    TempDb a("seed_a"), b("seed_b"), leap("leap");
    db::DemoOptions options;
    options.seed = 42;
    for (TempDb *file : {&a, &b}) {
        auto c = db::Connection::open(file->path());
        db::createSchema(*c);
        db::generateDemoData(*c, options);
    }
    EXPECT_EQ(dump(a.path()), dump(b.path()));
    options.year = 2024;
    options.month = 2;
    auto c = db::Connection::open(leap.path());
    db::createSchema(*c);
    db::generateDemoData(*c, options);
    const tk::DataPacket days = c->query("SELECT MIN(DTCARDAPIO) AS A, MAX(DTCARDAPIO) AS B, "
                                         "COUNT(DISTINCT DTCARDAPIO) AS N FROM CARDAPIO");
    EXPECT_EQ(days.rows[0][0], tk::Variant("2024-02-01"));
    EXPECT_EQ(days.rows[0][1], tk::Variant("2024-02-29"));
    EXPECT_EQ(days.rows[0][2], tk::Variant(29));
    EXPECT_EQ(c->query("SELECT DTPROCESSO FROM FILIAL WHERE CDFILIAL = '0001'").rows[0][0], D(2024, 2, 16));
}

class DemoScale : public ::testing::TestWithParam<Backend>
{
};
INSTANTIATE_TEST_SUITE_P(Backends, DemoScale, ::testing::ValuesIn(backends()), backendName);

// More months and kitchens add history and kitchens around the demo month, which stays as one seed
// makes it: the same rows, and the same daily table for the demo kitchen.
TEST_P(DemoScale, MonthsAndKitchensAroundAnUnchangedDemoMonth)
{
    TempDb one("scale_one", GetParam()), more("scale_more", GetParam());
    db::DemoOptions options;
    const db::DemoSummary base = [&] {
        auto c = db::Connection::open(one.path());
        db::createSchema(*c);
        return db::generateDemoData(*c, options);
    }();
    options.months = 4;
    options.branches = 3;
    int progress = 0;
    std::string lastProgress;
    options.progress = [&](const std::string &line) { ++progress; lastProgress = line; };
    const db::DemoSummary scaled = [&] {
        auto c = db::Connection::open(more.path());
        db::createSchema(*c);
        return db::generateDemoData(*c, options);
    }();
    EXPECT_EQ(progress, 3 * 4 - 1 + 1); // each kitchen-month, then the keys and indexes
    EXPECT_EQ(lastProgress, "demo-db: keys, indexes and statistics");
    EXPECT_EQ(scaled.products, base.products);
    EXPECT_GT(scaled.menuLines, 10 * base.menuLines);
    EXPECT_GT(scaled.quotes, 2 * base.quotes);
    EXPECT_GT(scaled.withdrawals, 10 * base.withdrawals);

    auto a = db::Connection::open(one.path()), b = db::Connection::open(more.path());
    const std::string demoMonth = " WHERE CDFILIAL = '0001' AND DTCARDAPIO BETWEEN '2026-03-01' AND '2026-03-31' ";
    for (const std::string sql : {"SELECT * FROM CARDAPIO" + demoMonth + "ORDER BY 1, 2, 3, 4",
                                  "SELECT * FROM ITCARDAPIO" + demoMonth + "ORDER BY 1, 2, 3, 4, 5, 6",
                                  std::string("SELECT * FROM COTACAO WHERE DTINIVALITM >= '2026-02-01' ORDER BY 1, 2, 3, 4, 5"),
                                  std::string("SELECT * FROM RETIRADA WHERE CDFILIAL = '0001' AND NRRETIRADA <= ")
                                      + std::to_string(base.withdrawals) + " ORDER BY 1, 2"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(a->query(sql) == b->query(sql));
    }
    struct Count { const char *sql; int expected; };
    const Count counts[] = {
        {"SELECT COUNT(DISTINCT CDFILIAL) AS N FROM CARDAPIO", 3},
        {"SELECT COUNT(*) AS N FROM FILIAL", 4}, // three kitchens and the cost branch
        {"SELECT COUNT(*) AS N FROM CARDAPIO WHERE CDFILIAL = '0004' AND DTCARDAPIO < '2025-12-01'", 0},
        {"SELECT COUNT(DISTINCT DTCARDAPIO) AS N FROM CARDAPIO WHERE CDFILIAL = '0004'", 31 + 28 + 31 + 31},
        {"SELECT COUNT(*) AS N FROM COTACAO WHERE DTINIVALITM = '2025-12-01'", scaled.quotes > 0 ? -1 : 0},
        {"SELECT COUNT(DISTINCT DTRETIRADA) AS N FROM RETIRADA WHERE CDFILIAL = '0003' AND DTRETIRADA < '2026-03-01'",
         31 + 28 + 31},
        // The bulk paths write every row once, with the same values on both back ends.
        {"SELECT COUNT(*) AS N FROM ITCARDAPIO", scaled.menuLines},
        {"SELECT COUNT(*) AS N FROM RETIRADA", scaled.withdrawals},
        {"SELECT CAST(ROUND(SUM(QTRETIRADA)) AS INTEGER) AS N FROM RETIRADA", 626848},
        {"SELECT CAST(ROUND(SUM(QTCOMESTICAR)) AS INTEGER) AS N FROM CARDAPIO", 170664},
        {"SELECT CAST(ROUND(SUM(VRPECONSCARD)) AS INTEGER) AS N FROM ITCARDAPIO", 798600},
        {"SELECT CAST(ROUND(SUM(QTCOMEFETCAR)) AS INTEGER) AS N FROM COMENSEFET", 144670},
        {"SELECT CAST(ROUND(SUM(VRCOTACAO) * 100) AS INTEGER) AS N FROM COTACAO", 4606185},
        {"SELECT CAST(ROUND(SUM(VRCUSTPROD) * 100) AS INTEGER) AS N FROM CUSTOPROD", 2407482},
    };
    for (const Count &c : counts) {
        SCOPED_TRACE(c.sql);
        const int n = b->query(c.sql).rows.at(0).at(0).asInteger();
        if (c.expected < 0)
            EXPECT_GT(n, 0);
        else
            EXPECT_EQ(n, c.expected);
    }
    // The demo kitchen's month costs the same with its history; another kitchen has a month of its own.
    const tk::VariantArray args{"0001", "001", D(2026, 3, 1), D(2026, 3, 31), 44, "t", false, D(2026, 3, 1), "0002", false};
    appsrv::CostService small(one.path()), large(more.path());
    EXPECT_TRUE(small.call("GetTrabCusto", args)[1].packet() == large.call("GetTrabCusto", args)[1].packet());
    tk::VariantArray other = args;
    other[0] = "0003";
    const tk::DataPacket otherDaily = large.call("GetTrabCusto", other)[1].packet();
    ASSERT_EQ(otherDaily.rows.size(), 31u);
    EXPECT_GT(num(otherDaily, 30, "VRCUSTOACU"), 0);
    // The months before have their own menus and prices: a day of January is costed too.
    const tk::DataPacket january = large.call("GetProduto", {"0003", "001", D(2026, 1, 13), 44, false, D(2026, 1, 13),
                                                             D(2026, 1, 1), "0002"}).packet();
    ASSERT_FALSE(january.rows.empty());
    double cost = 0;
    for (size_t i = 0; i < january.rows.size(); ++i)
        cost += num(january, i, "CustoProd");
    EXPECT_GT(cost, 0);
}

} // namespace
