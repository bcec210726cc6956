// The SQL access layer over a real SQLite file and a real PostgreSQL database: types, parameters,
// transactions, errors, and the local queries that the window runs on the suite database exactly as it
// writes them. Every test runs on each back end the run has.

#include "fixture.h"

#include "platform/database/sqldb.h"
#include "platform/toolkit/data/datetime.h"

#include <gtest/gtest.h>
#include <thread>
#include <filesystem>
#include <atomic>

#include <cstdio>
#include <functional>

using servertest::Backend;
using servertest::D;
using servertest::TempDb;

namespace {

std::string lines(std::initializer_list<const char *> text)
{
    std::string sql;
    for (const char *line : text)
        sql += std::string(line) + "\n";
    return sql;
}

class SqlDbTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn = db::Connection::open(file.path());
        conn->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NOME VARCHAR(20), CODIGO CHAR(4), VALOR DOUBLE PRECISION, "
                   "PRECO NUMERIC(12,4), DIA DATE, MOMENTO TIMESTAMP, ATIVO BOOLEAN, OBS TEXT);"
                   "INSERT INTO T VALUES (1, 'Arroz', 'A001', 2.5, 3, '2026-03-02', '2026-03-02 10:30:00', TRUE, 'x');"
                   "INSERT INTO T VALUES (2, 'Feijão', 'F002', NULL, 7.25, '2026-03-05', NULL, FALSE, NULL);");
    }
    bool pg() const { return GetParam() == Backend::Postgres; }
    TempDb file{"sqldb", GetParam()};
    std::unique_ptr<db::Connection> conn;
};
INSTANTIATE_TEST_SUITE_P(Backends, SqlDbTest, ::testing::ValuesIn(servertest::backends()), servertest::backendName);

TEST_P(SqlDbTest, DeclaredTypesGiveFieldTypesAndSizes)
{
    const tk::DataPacket p = conn->query("SELECT * FROM T ORDER BY ID");
    struct Case { const char *name; tk::FieldType type; int size; };
    const Case cases[] = {
        {"ID", tk::FieldType::Integer, 0},       {"NOME", tk::FieldType::String, 20},
        {"CODIGO", tk::FieldType::String, 4},    {"VALOR", tk::FieldType::Float, 0},
        {"PRECO", tk::FieldType::Float, 0},      {"DIA", tk::FieldType::DateTime, 0},
        {"MOMENTO", tk::FieldType::DateTime, 0}, {"ATIVO", tk::FieldType::Boolean, 0},
        {"OBS", tk::FieldType::String, 0},
    };
    ASSERT_EQ(p.fields.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(p.fields[i].name, cases[i].name);
        EXPECT_EQ(p.fields[i].type, cases[i].type);
        EXPECT_EQ(p.fields[i].size, cases[i].size);
    }
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0][0], tk::Variant(1));
    EXPECT_EQ(p.rows[0][1], tk::Variant("Arroz"));
    EXPECT_EQ(p.rows[1][1], tk::Variant("Feijão"));
    EXPECT_EQ(p.rows[0][3], tk::Variant(2.5));
    EXPECT_TRUE(p.rows[1][3].isNull());
    EXPECT_EQ(p.rows[0][4], tk::Variant(3.0)); // an integral value in a numeric column is still a float
    EXPECT_EQ(p.rows[0][5], D(2026, 3, 2));
    EXPECT_EQ(p.rows[0][6], tk::Variant::fromDateTime(tk::EncodeDateTime(2026, 3, 2, 10, 30, 0)));
    EXPECT_EQ(p.rows[0][7], tk::Variant(true));
    EXPECT_EQ(p.rows[1][7], tk::Variant(false));
}

TEST_P(SqlDbTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue)
{
    const tk::DataPacket p = conn->query(
        "SELECT COUNT(*) AS N, -1.0 AS F, 'abc' AS S, NULL AS Z, CASE WHEN ID = 1 THEN 1 ELSE 2.5 END AS MIX "
        "FROM T GROUP BY ID ORDER BY ID");
    EXPECT_EQ(p.fields[0].type, tk::FieldType::Integer);
    EXPECT_EQ(p.fields[1].type, tk::FieldType::Float);
    EXPECT_EQ(p.fields[2].type, tk::FieldType::String);
    EXPECT_EQ(p.fields[3].type, tk::FieldType::String);
    // Integers and reals mixed in one expression make a float column, and no value is lost.
    EXPECT_EQ(p.fields[4].type, tk::FieldType::Float);
    EXPECT_EQ(p.rows[0][4], tk::Variant(1.0));
    EXPECT_EQ(p.rows[1][4], tk::Variant(2.5));
}

TEST_P(SqlDbTest, ParametersBindByNameEveryOccurrenceAndDatesAsIsoText)
{
    // One name used three times, mixed case in the list.
    const tk::DataPacket p = conn->query("SELECT ID FROM T WHERE DIA >= :P_DIA AND (:P_DIA IS NOT NULL OR :p_dia IS NULL) "
                                         "AND NOME = :NOME",
                                         {{"p_dia", D(2026, 3, 3)}, {"NOME", "Feijão"}});
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0][0], tk::Variant(2));
    const tk::DataPacket iso = conn->query("SELECT :D AS D, :T AS T", {{"D", D(2026, 3, 2)},
        {"T", tk::Variant::fromDateTime(tk::EncodeDateTime(2026, 3, 2, 8, 5, 0))}});
    EXPECT_EQ(iso.rows[0][0], tk::Variant("2026-03-02"));
    EXPECT_EQ(iso.rows[0][1], tk::Variant("2026-03-02 08:05:00"));
    // A parameter that nothing in the statement types: SQLite hands back the value bound, PostgreSQL
    // the text it was sent as.
    const tk::DataPacket other = conn->query("SELECT :B AS B, :I AS I, :F AS F, :N AS N",
                                             {{"B", true}, {"I", 7}, {"F", 0.5}, {"N", tk::Variant()}});
    EXPECT_EQ(other.rows[0][0], pg() ? tk::Variant("1") : tk::Variant(1));
    EXPECT_EQ(other.rows[0][1], pg() ? tk::Variant("7") : tk::Variant(7));
    EXPECT_EQ(other.rows[0][2], pg() ? tk::Variant("0.5") : tk::Variant(0.5));
    // Typed by what they meet, the same values keep their types.
    const tk::DataPacket typed = conn->query("SELECT ID + :I AS I, VALOR * :F AS F FROM T WHERE ID = 1",
                                             {{"I", 7}, {"F", 0.5}});
    EXPECT_EQ(typed.rows[0][0], tk::Variant(8));
    EXPECT_EQ(typed.rows[0][1], tk::Variant(1.25));
    EXPECT_TRUE(other.rows[0][3].isNull());
}

TEST_P(SqlDbTest, ErrorsAreSqlErrorsWithAClearText)
{
    struct Case { const char *what; std::function<void()> run; const char *sqlite; const char *postgres; };
    const Case cases[] = {
        {"missing parameter", [&] { conn->query("SELECT * FROM T WHERE ID = :ID"); }, "parameter :ID has no value",
         "parameter :ID has no value"},
        {"array parameter", [&] { conn->query("SELECT :A", {{"A", tk::Variant::array({1})}}); }, "cannot take",
         "cannot take"},
        {"syntax", [&] { conn->query("SELEC 1"); }, "syntax error", "syntax error"},
        {"unknown table", [&] { conn->query("SELECT * FROM NADA"); }, "no such table", "\"nada\" does not exist"},
        {"two statements", [&] { conn->execute("DELETE FROM T; DELETE FROM T", {}); }, "more than one statement",
         "more than one statement"},
        {"constraint", [&] { conn->execute("INSERT INTO T (ID) VALUES (1)", {}); }, "UNIQUE", "unique constraint"},
        {"bad date text", [&] { conn->exec("INSERT INTO T (ID, DIA) VALUES (9, 'amanhã')");
                                conn->query("SELECT DIA FROM T WHERE ID = 9"); }, "not an ISO date",
         "invalid input syntax for type date"},
        {"positional", [&] { conn->query("SELECT ?"); }, "positional", "positional"},
        {"bad value for the column", [&] { conn->execute("UPDATE T SET ID = :V WHERE ID = 1", {{"V", "x"}}); },
         "datatype mismatch", "invalid input syntax for type integer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const db::SqlError &e) {
            EXPECT_NE(std::string(e.what()).find(pg() ? c.postgres : c.sqlite), std::string::npos) << e.what();
            EXPECT_EQ(e.kind(), db::SqlError::Kind::Statement);
        }
    }
    // The connection stays usable after every error (PostgreSQL refused the bad date outright).
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(pg() ? 2 : 3));
}

TEST_P(SqlDbTest, ExecuteCountsChangesAndReusesStatements)
{
    for (int i = 10; i < 200; ++i)
        EXPECT_EQ(conn->execute("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)", {{"ID", i}, {"NOME", "n"}}), 1);
    EXPECT_EQ(conn->execute("UPDATE T SET NOME = 'm' WHERE ID >= :ID", {{"ID", 100}}), 100);
    EXPECT_EQ(conn->execute("DELETE FROM T WHERE ID = :ID", {{"ID", 99999}}), 0);
}

TEST_P(SqlDbTest, TransactionRollsBackUnlessCommitted)
{
    {
        db::Transaction tx(*conn, db::TxMode::Immediate);
        EXPECT_TRUE(conn->inTransaction());
        conn->execute("DELETE FROM T", {});
    }
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(2));
    {
        db::Transaction tx(*conn);
        conn->execute("DELETE FROM T WHERE ID = 1", {});
        tx.commit();
    }
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(1));
}

TEST_P(SqlDbTest, ASecondConnectionSeesCommittedDataAndOneSnapshotPerRead)
{
    auto other = db::Connection::open(pg() ? file.path() : "sqlite:" + file.path(), db::OpenMode::ExistingOnly);
    if (!pg()) {
        EXPECT_EQ(other->query("PRAGMA journal_mode").rows[0][0], tk::Variant("wal"));
        EXPECT_EQ(other->query("PRAGMA foreign_keys").rows[0][0], tk::Variant(1));
    }
    db::Transaction reading(*other);
    EXPECT_EQ(other->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(2));
    conn->execute("INSERT INTO T (ID) VALUES (50)", {});
    // A read transaction keeps its snapshot.
    EXPECT_EQ(other->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(2));
    reading.commit();
    EXPECT_EQ(other->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(3));
}

TEST_P(SqlDbTest, RowsReadOneAtATimeAsTheirTypesSay)
{
    struct Seen { bool null; std::string text; double number; tk::TDateTime day; };
    std::vector<std::vector<Seen>> rows;
    conn->forEachRow("SELECT ID, NOME, CODIGO, VALOR, DIA, MOMENTO, ATIVO FROM T ORDER BY ID", {},
                     [&](const db::Connection::Row &row) {
                         std::vector<Seen> seen;
                         for (int c = 0; c < row.columnCount(); ++c) {
                             const bool numeric = c == 0 || c == 3 || c == 6;
                             const bool dated = c == 4 || c == 5;
                             seen.push_back({row.isNull(c), std::string(row.text(c)), numeric ? row.number(c) : 0,
                                             dated ? row.dateTime(c) : 0});
                         }
                         rows.push_back(seen);
                     });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].text, "1");
    EXPECT_EQ(rows[0][1].text, "Arroz");
    EXPECT_EQ(rows[0][2].text, "A001");
    EXPECT_EQ(rows[0][3].number, 2.5);
    EXPECT_EQ(rows[0][3].text, "2.5");
    EXPECT_EQ(rows[0][4].day, tk::EncodeDate(2026, 3, 2));
    EXPECT_EQ(rows[0][5].day, tk::EncodeDateTime(2026, 3, 2, 10, 30, 0));
    EXPECT_EQ(rows[0][6].number, 1.0);
    EXPECT_EQ(rows[0][6].text, "1");
    EXPECT_TRUE(rows[1][3].null);
    EXPECT_EQ(rows[1][3].number, 0.0);
    EXPECT_EQ(rows[1][3].text, "");
    EXPECT_TRUE(rows[1][5].null);
    EXPECT_EQ(rows[1][5].day, 0.0);
    EXPECT_EQ(rows[1][6].number, 0.0);
    // Text is not a number, nor a number a date.
    conn->forEachRow("SELECT NOME, VALOR FROM T WHERE ID = 1", {}, [&](const db::Connection::Row &row) {
        EXPECT_THROW(row.number(0), db::SqlError);
        EXPECT_THROW(row.dateTime(1), db::SqlError);
    });
}

TEST_P(SqlDbTest, BulkInsertWritesEveryRowWithItsTypes)
{
    {
        db::Transaction tx(*conn, db::TxMode::Immediate);
        auto bulk = conn->bulkInsert("T", {"ID", "NOME", "VALOR", "DIA", "ATIVO", "OBS"});
        // A second writer into the same table, with rows of its own in between and a statement in the
        // middle: whichever holds the wire, every row of both arrives once.
        auto other = conn->bulkInsert("T", {"ID", "VALOR"});
        for (int i = 100; i < 3100; ++i) {
            bulk->add({i, "linha\t" + std::to_string(i), i / 4.0, D(2026, 3, 1 + i % 28), i % 2 == 0,
                       i % 3 == 0 ? tk::Variant() : tk::Variant("a\tb\nc\\d")});
            for (int k = 0; k < 20; ++k)
                other->add({100000 + 20 * i + k, 1.0});
            if (i == 2000)
                EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T WHERE ID < 0").rows[0][0], tk::Variant(0));
        }
        bulk->finish();
        other->finish();
        tx.commit();
    }
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T WHERE ID >= 100000").rows[0][0], tk::Variant(60000));
    const tk::DataPacket p = conn->query("SELECT COUNT(*) AS N, SUM(VALOR) AS S FROM T WHERE ID BETWEEN 100 AND 3099");
    EXPECT_EQ(p.rows[0][0], tk::Variant(3000));
    EXPECT_DOUBLE_EQ(p.rows[0][1].asDouble(), (100 + 3099) * 3000 / 2 / 4.0);
    const tk::DataPacket one = conn->query("SELECT NOME, DIA, ATIVO, OBS FROM T WHERE ID = :ID", {{"ID", 101}});
    EXPECT_EQ(one.rows[0][0], tk::Variant("linha\t101"));
    EXPECT_EQ(one.rows[0][1], D(2026, 3, 1 + 101 % 28));
    EXPECT_EQ(one.rows[0][2], tk::Variant(false));
    EXPECT_EQ(one.rows[0][3], tk::Variant("a\tb\nc\\d"));
    EXPECT_TRUE(conn->query("SELECT OBS FROM T WHERE ID = 102").rows[0][0].isNull());
    // An unfinished writer leaves nothing of what it held back.
    {
        auto bulk = conn->bulkInsert("T", {"ID"});
        EXPECT_THROW(bulk->add({1, 2}), db::SqlError);
    }
    // A row the table refuses fails the load, however many rows went before it; a rollback in the
    // middle of a stream leaves none of them.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused row" : "rollback");
        db::Transaction tx(*conn, db::TxMode::Immediate);
        auto bulk = conn->bulkInsert("T", {"ID", "NOME"});
        EXPECT_THROW(
            {
                for (int i = 0; i < 20000; ++i)
                    bulk->add({refused && i == 15000 ? 200000 : 200000 + i, "x"}); // a key twice
                if (!refused)
                    throw db::SqlError("stop");
                bulk->finish();
            },
            db::SqlError);
    }
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T WHERE ID >= 200000 AND ID < 300000").rows[0][0],
              tk::Variant(0));
}

TEST_P(SqlDbTest, BulkLoadPutsKeysIndexesAndForeignKeysBackAndAnalyses)
{
    conn->exec("CREATE TABLE PAI (ID INTEGER PRIMARY KEY, NOME VARCHAR(10) NOT NULL);"
               "CREATE TABLE FILHO (ID INTEGER NOT NULL, PAI INTEGER NOT NULL REFERENCES PAI (ID), DIA DATE NOT NULL,"
               " PRIMARY KEY (ID, PAI));"
               "CREATE INDEX FILHO_DIA ON FILHO (DIA);"
               "CREATE TABLE NETO (ID INTEGER PRIMARY KEY, FILHO INTEGER NOT NULL, PAI INTEGER NOT NULL,"
               " FOREIGN KEY (FILHO, PAI) REFERENCES FILHO (ID, PAI))");
    const auto countIndexes = [&] {
        return conn->query(pg() ? "SELECT COUNT(*) AS N FROM pg_indexes WHERE tablename IN ('pai', 'filho')"
                                : "SELECT COUNT(*) AS N FROM sqlite_master WHERE type = 'index' "
                                  "AND tbl_name IN ('PAI', 'FILHO')")
            .rows[0][0];
    };
    const tk::Variant indexes = countIndexes();
    {
        db::Transaction tx(*conn, db::TxMode::Bulk);
        db::BulkLoad load(*conn, {"PAI", "FILHO"});
        auto pais = conn->bulkInsert("PAI", {"ID", "NOME"});
        auto filhos = conn->bulkInsert("FILHO", {"ID", "PAI", "DIA"});
        for (int i = 1; i <= 500; ++i) {
            pais->add({i, "p" + std::to_string(i)});
            filhos->add({i, i, D(2026, 3, 1 + i % 28)});
        }
        filhos->finish(); // before its parents: nothing is checked row by row during the load
        pais->finish();
        load.finish();
        tx.commit();
    }
    EXPECT_EQ(countIndexes(), indexes);
    EXPECT_THROW(conn->execute("INSERT INTO PAI VALUES (1, 'x')", {}), db::SqlError);
    EXPECT_THROW(conn->execute("INSERT INTO FILHO VALUES (1, 9999, '2026-03-01')", {}), db::SqlError);
    // The foreign key into a loaded table is back too.
    EXPECT_THROW(conn->execute("INSERT INTO NETO VALUES (1, 1, 2)", {}), db::SqlError);
    conn->execute("INSERT INTO NETO VALUES (1, 1, 1)", {});
    if (pg()) {
        EXPECT_EQ(conn->query("SELECT reltuples::integer AS N FROM pg_class WHERE relname = 'filho'").rows[0][0],
                  tk::Variant(500));
    }
    // A load that breaks a key fails as a statement error and leaves the tables as they were.
    {
        db::Transaction tx(*conn, db::TxMode::Bulk);
        db::BulkLoad load(*conn, {"PAI"});
        auto pais = conn->bulkInsert("PAI", {"ID", "NOME"});
        EXPECT_THROW(
            {
                pais->add({7, "de novo"}); // SQLite checks here, PostgreSQL when the key is put back
                pais->finish();
                load.finish();
            },
            db::SqlError);
    }
    EXPECT_EQ(countIndexes(), indexes);
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM PAI").rows[0][0], tk::Variant(500));
    EXPECT_THROW(conn->execute("INSERT INTO PAI VALUES (2, 'x')", {}), db::SqlError);
}

TEST_P(SqlDbTest, WritesLosingARaceAreRunAgainAndThenReported)
{
    int runs = 0;
    // Not a race: reported at once.
    EXPECT_THROW(db::writeTransaction(*conn, [&] { ++runs; conn->execute("INSERT INTO T (ID) VALUES (1)", {}); }),
                 db::SqlError);
    EXPECT_EQ(runs, 1);
    // Always losing: run kWriteAttempts times, rolled back each time, then reported as a conflict.
    runs = 0;
    try {
        db::writeTransaction(*conn, [&] {
            ++runs;
            conn->execute("DELETE FROM T", {});
            throw db::SqlError("simulated race", db::SqlError::Kind::Conflict);
        });
        ADD_FAILURE() << "no error";
    } catch (const db::SqlError &e) {
        EXPECT_EQ(e.kind(), db::SqlError::Kind::Conflict);
        EXPECT_NE(std::string(e.what()).find("after 5 attempts"), std::string::npos) << e.what();
    }
    EXPECT_EQ(runs, db::kWriteAttempts);
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(2));
    // A real race on PostgreSQL: another writer changes the row between this one's read and write.
    if (!pg())
        return;
    auto rival = db::Connection::open(file.path());
    runs = 0;
    const int64_t changed = db::writeTransaction(*conn, [&] {
        const double valor = conn->query("SELECT VALOR FROM T WHERE ID = 1").rows[0][0].asDouble();
        if (++runs == 1)
            rival->execute("UPDATE T SET VALOR = 10 WHERE ID = 1", {});
        return conn->execute("UPDATE T SET VALOR = :V WHERE ID = 1", {{"V", valor + 1}});
    });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(conn->query("SELECT VALOR FROM T WHERE ID = 1").rows[0][0], tk::Variant(11.0));
}

// SQLite: the connections of this process to one file, however it is spelled, take turns to write,
// so that a writer waits for the one before it instead of polling the file lock until its busy
// timeout; a reader never waits, and another file has a turn of its own. PostgreSQL orders writers
// itself: no turn.
TEST_P(SqlDbTest, WritersOfOneFileTakeTurnsAndReadersNever)
{
    auto other = db::Connection::open(file.path());
    if (pg()) {
        EXPECT_FALSE(conn->writerTurn().owns_lock());
        return;
    }
    const std::filesystem::path path(file.path());
    auto sameFile = db::Connection::open((path.parent_path() / "." / path.filename()).string());
    TempDb elsewhere("sqldb-other");
    auto otherFile = db::Connection::open(elsewhere.path());
    otherFile->exec("CREATE TABLE U (ID INTEGER)");
    std::atomic<bool> written{false}, writtenElsewhere{false};
    std::thread writer, writerElsewhere;
    {
        const auto turn = conn->writerTurn();
        ASSERT_TRUE(turn.owns_lock());
        writer = std::thread([&] {
            db::writeTransaction(*sameFile, [&] { sameFile->execute("INSERT INTO T (ID) VALUES (3)", {}); });
            written = true;
        });
        writerElsewhere = std::thread([&] {
            db::writeTransaction(*otherFile, [&] { otherFile->execute("INSERT INTO U (ID) VALUES (1)", {}); });
            writtenElsewhere = true;
        });
        for (int waited = 0; waited < 5000 && !writtenElsewhere; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(writtenElsewhere);
        EXPECT_FALSE(written); // queued behind the turn, not failed
        EXPECT_EQ(other->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(2));
    }
    writer.join();
    writerElsewhere.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(other->query("SELECT COUNT(*) AS N FROM T").rows[0][0], tk::Variant(3));
}

TEST(SqlDbOpen, MissingFileAndOtherDialects)
{
    TempDb file("missing");
    EXPECT_THROW(db::Connection::open(file.path(), db::OpenMode::ExistingOnly), db::SqlError);
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    EXPECT_THROW(db::Connection::open(""), db::SqlError);
    auto memory = db::Connection::open(":memory:");
    EXPECT_EQ(memory->dialect(), "sqlite");
    struct Case { const char *uri; bool postgres; const char *shown; };
    const Case cases[] = {
        {"postgresql://ana:segredo@db1:5433/suite", true, "postgresql://ana@db1:5433/suite"},
        {"postgres://db1/suite", true, "postgresql://db1/suite"},
        {"host=db1 port=5433 dbname=suite user=ana password=segredo", true, "postgresql://ana@db1:5433/suite"},
        {"dbname = suite", true, "postgresql://localhost/suite"},
        {"sqlite:/tmp/a.db", false, "/tmp/a.db"},
        {"/tmp/host=x.db", false, "/tmp/host=x.db"},
        {"suite.db", false, "suite.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(db::Connection::isPostgres(c.uri), c.postgres);
        EXPECT_EQ(db::Connection::displayName(c.uri), c.shown);
    }
}

// Every way of not reaching a PostgreSQL database: one message naming it, never its password.
TEST(SqlDbOpen, PostgresFailuresNameTheDatabaseNotThePassword)
{
    struct Case { std::string uri; const char *shown; const char *cause; };
    std::vector<Case> cases = {
        {"postgresql://ana:segredo@127.0.0.1:1/suite", "postgresql://ana@127.0.0.1:1/suite", "refused"},
        {"postgresql://ana:segredo@[::1/suite", "postgresql://...", "IPv6 host address"},
        {"host=127.0.0.1 port=1 dbname=suite password=segredo connect_timeout=2", "postgresql://127.0.0.1:1/suite",
         "refused"},
    };
    const std::string admin = servertest::pgAdminUri();
    if (!admin.empty()) {
        const std::string wrong = db::withDatabaseName(admin, "postgres") + " password=segredo";
        cases.push_back({wrong, "", "password authentication failed"});
        cases.push_back({db::withDatabaseName(admin, "no_such_database"), "/no_such_database",
                         "\"no_such_database\" does not exist"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        try {
            db::Connection::open(c.uri);
            ADD_FAILURE() << "opened";
        } catch (const db::SqlError &e) {
            const std::string text = e.what();
            EXPECT_EQ(e.kind(), db::SqlError::Kind::Connection);
            EXPECT_NE(text.find("Cannot open database '"), std::string::npos) << text;
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
            EXPECT_EQ(text.find("segredo"), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        }
    }
}

// Says which back ends this run covers; PostgreSQL is skipped (never silently) only without a server.
TEST(Backends, PostgresServerAnswers)
{
    if (servertest::pgAdminUri().empty())
        GTEST_SKIP() << servertest::pgUriVariable() << " is not set: the PostgreSQL back end is not tested";
    auto c = db::Connection::open(servertest::pgAdminUri());
    EXPECT_EQ(c->dialect(), "postgresql");
    const std::string version = c->query("SHOW server_version").rows.at(0).at(0).asString();
    std::printf("back ends: sqlite, postgresql %s\n", version.c_str());
    EXPECT_FALSE(version.empty());
}

// Named parameters become numbered ones outside quotes, comments and casts.
TEST(SqlDbPostgres, ParametersOnlyOutsideTextCommentsAndCasts)
{
    if (servertest::pgAdminUri().empty())
        GTEST_SKIP() << servertest::pgUriVariable() << " is not set";
    auto c = db::Connection::open(servertest::pgAdminUri());
    const tk::DataPacket p = c->query("SELECT ':NAO' AS \"Txt\", '2'::INTEGER + :A AS Soma, -- :NADA\n"
                                      " /* :NADA */ :a * 2 AS Dobro, 'it''s :X' AS S;  ",
                                      {{"A", 5}});
    ASSERT_EQ(p.fields.size(), 4u);
    EXPECT_EQ(p.fields[0].name, "Txt");
    EXPECT_EQ(p.fields[1].name, "Soma"); // the statement's spelling, not the server's folding
    EXPECT_EQ(p.rows[0][0], tk::Variant(":NAO"));
    EXPECT_EQ(p.rows[0][1], tk::Variant(7));
    EXPECT_EQ(p.rows[0][2], tk::Variant(10));
    EXPECT_EQ(p.rows[0][3], tk::Variant("it's :X"));
}

// The window's local queries, as their text stands, on the schema.
class LocalQueries : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn = db::Connection::open(file.path());
        servertest::buildTinyKitchen(*conn);
    }
    TempDb file{"local", GetParam()};
    std::unique_ptr<db::Connection> conn;
};
INSTANTIATE_TEST_SUITE_P(Backends, LocalQueries, ::testing::ValuesIn(servertest::backends()),
                         servertest::backendName);

TEST_P(LocalQueries, SeasonalBandLookup)
{
    const std::string sql = lines({"SELECT ", "   NMSINASAFRA,", "   NRCORSINSAFR", "FROM ", "   SINASAFRA", "WHERE",
                                   "   VRLIMINFSAFR <  :P_PERCSAFRA AND", "   VRLIMSUPSAFR >= :P_PERCSAFRA OR",
                                   "   :P_PERCSAFRA =  0            AND", "   VRLIMINFSAFR =  :P_PERCSAFRA"});
    struct Case { double p; const char *band; };
    const Case cases[] = {{10, "Safra"}, {10.01, "Início de safra"}, {0, "Safra"}, {30, "Início de safra"},
                          {30.5, "Entressafra"}, {100, "Entressafra"}, {150, nullptr}, {-5, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        const tk::DataPacket p = conn->query(sql, {{"P_PERCSAFRA", c.p}});
        if (!c.band) {
            EXPECT_TRUE(p.rows.empty());
            continue;
        }
        ASSERT_EQ(p.rows.size(), 1u);
        EXPECT_EQ(p.rows[0][0], tk::Variant(c.band));
        EXPECT_EQ(p.fields[1].type, tk::FieldType::Integer);
    }
}

TEST_P(LocalQueries, HolidayServiceAndDietQueries)
{
    const std::string holiday = lines({"SELECT ", "   COUNT(*) AS CTFERIFILI", "FROM", "   FERIFILI", "WHERE",
                                       "   CDFILIAL   = :P_CDFILIAL   AND", "   DTFERIFILI = :P_DTFERIFILI"});
    EXPECT_EQ(conn->query(holiday, {{"P_CDFILIAL", "0001"}, {"P_DTFERIFILI", D(2026, 3, 3)}}).rows[0][0], tk::Variant(1));
    EXPECT_EQ(conn->query(holiday, {{"P_CDFILIAL", "0001"}, {"P_DTFERIFILI", D(2026, 3, 4)}}).rows[0][0], tk::Variant(0));
    EXPECT_EQ(conn->query(holiday, {{"P_CDFILIAL", "0002"}, {"P_DTFERIFILI", D(2026, 3, 3)}}).rows[0][0], tk::Variant(0));

    const std::string service = lines({"SELECT", "   NMSERVICO", "FROM ", "   SERVICO", "WHERE",
                                       "   CDFILIAL   = :P_CDFILIAL   AND", "   CDSERVFILI = :P_CDSERVFILI", " "});
    const tk::DataPacket s = conn->query(service, {{"P_CDFILIAL", "0001"}, {"P_CDSERVFILI", "001"}});
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0][0], tk::Variant("Almoço"));

    const std::string diet = lines({"SELECT", "   S.CDDIETPAD,", "   P.DSDIETPAD,", "   -1.0 AS CUSTDIET,",
                                    "   -1.0 AS NUMCOMEN,", "   -1.0 AS CUSTPERCAPT", "FROM", "   DIETPADR P, DIETSERV S",
                                    "WHERE", "   S.CDFILIAL   =  :P_CDFILIAL        AND",
                                    "   S.CDSERVFILI =  :P_CDSERVFILI      AND", "   P.IDTIPODIET = 'S'                 AND",
                                    "   S.CDDIETPAD  = P.CDDIETPAD", "ORDER BY", "   S.CDDIETPAD"});
    const tk::DataPacket d = conn->query(diet, {{"P_CDFILIAL", "0001"}, {"P_CDSERVFILI", "001"}});
    ASSERT_EQ(d.rows.size(), 1u); // the enteral formula is not a standard diet
    EXPECT_EQ(d.rows[0][0], tk::Variant("0001"));
    EXPECT_EQ(d.fields[0].size, 4);
    EXPECT_EQ(d.fields[1].size, 50);
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(d.fields[i].type, tk::FieldType::Float);
        EXPECT_EQ(d.rows[0][i], tk::Variant(-1.0));
    }
}

TEST_P(LocalQueries, SchemaIsOneScriptAndRejectsASecondRun)
{
    EXPECT_NE(db::schemaSql().find("CREATE TABLE CONSPLAN"), std::string::npos);
    EXPECT_THROW(db::createSchema(*conn), db::SqlError); // tables exist; nothing half-created
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS N FROM PRODUTO").rows[0][0], tk::Variant(5));
    // Text sorts by its bytes on every back end, whatever the database's locale.
    conn->exec("INSERT INTO PRODUTO VALUES ('X1', '1', 'arroz', 'KG', NULL);"
               "INSERT INTO PRODUTO VALUES ('X2', '1', 'Óleo', 'L', NULL)");
    std::string names;
    for (const auto &row : conn->query("SELECT NMPRODUTO FROM PRODUTO ORDER BY NMPRODUTO").rows)
        names += row[0].asString() + ",";
    EXPECT_EQ(names, "Arroz,Frango,Guardanapo,Gás,Salsa,arroz,Óleo,");
    EXPECT_EQ(db::schemaSql("sqlite"), db::schemaSql());
    EXPECT_NE(db::schemaSql("postgresql").find("NMPRODUTO     VARCHAR(50) COLLATE \"C\" NOT NULL"), std::string::npos);
}

} // namespace
