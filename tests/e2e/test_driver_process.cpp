// The driver as a process: its command line, its answers to bad commands, creation failures, and a
// recorded session replayed without the real server.

#include "tests/e2e/scenario.h"

#include "platform/contract/costmethods.h"
#include "tools/driver/jsonvalue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *kOpen = "open 0001 001 44 44 2026-03-16 2026-03-16 0";

class DriverProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new e2e::TempDir();
        s_db = s_dir->file("demo.db");
        e2e::createDemoDb(s_db);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(s_db)); }

    static e2e::TempDir *s_dir;
    static std::string s_db;
};

e2e::TempDir *DriverProcessTest::s_dir = nullptr;
std::string DriverProcessTest::s_db;

TEST_F(DriverProcessTest, BadCommandLinesEndWithUsage)
{
    const std::string driver = e2e::binDir() + "/cost-driver";
    struct Case
    {
        std::vector<std::string> argv;
        const char *message;
        bool usage; // a bad command line is followed by the usage; a bad file or locale is not
    };
    std::vector<Case> cases = {
        {{driver}, "--db FILE is required", true},
        {{driver, "--db", s_db, "--bogus"}, "unknown option --bogus", true},
        {{driver, "--db", s_db, "--server", "127.0.0.1"}, "HOST:PORT", true},
        {{driver, "--db", s_dir->file("missing.db")}, "database file not found", false},
        {{driver, "--db", s_db, "--replay", s_dir->file("missing.json")}, "cannot read the replay file", false},
        {{driver, "--db", s_db, "--locale", "xx_YY"}, "Unknown locale", false},
        {{driver, "--db", s_db, "--record", s_dir->file("no/such/folder/r.json")}, "cannot write the recording", false},
        {{driver, "--db", s_db, "--module-ativo", "-1"}, "from 0 to 9999", true},
        {{driver, "--db", "postgresql://ana:segredo@127.0.0.1:1/suite"}, "'postgresql://ana@127.0.0.1:1/suite'", false},
        {{driver, "--db", "postgresql://ana:segredo@[::1/suite"}, "'postgresql://...'", false},
    };
    // A PostgreSQL database that is not a suite database, and a wrong password.
    if (const char *admin = std::getenv("COSTANALYSIS_PG_URI")) {
        cases.push_back({{driver, "--db", admin}, "holds no suite schema", false});
        cases.push_back({{driver, "--db", std::string(admin) + "?password=segredo"}, "password authentication failed", false});
    }
    for (const Case &c : cases) {
        std::string output;
        EXPECT_EQ(e2e::runProgram(c.argv, &output, std::chrono::seconds(20)), 2)
            << c.message << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_EQ(output.find("segredo"), std::string::npos) << output;
        EXPECT_EQ(output.find("usage: cost-driver") != std::string::npos, c.usage) << output;
    }
    // --help needs no database and no display: usage, options, every command and an example.
    std::string help;
    EXPECT_EQ(e2e::runProgram({driver, "--help"}, &help, std::chrono::seconds(20)), 0) << help;
    for (const char *part : {"usage: cost-driver", "--replay FILE", "--record FILE", "--module-ativo N", "open FILIAL",
                             "activate", "page NAME", "move DATASET", "dblclick", "key GRID", "splitter", "failpost",
                             "grab FILE.png", "dump NAME", "launches", "busy", "quit", "Example:"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

void expectError(e2e::DriverProcess &driver, const std::string &command, const std::string &error)
{
    const QJsonObject answer = driver.send(command);
    EXPECT_EQ(answer.value("ok"), QJsonValue(false)) << command << ": " << driver::jsonText(answer);
    EXPECT_NE(answer.value("error").toString().toStdString().find(error), std::string::npos)
        << command << ": " << driver::jsonText(answer);
}

TEST_F(DriverProcessTest, BadCommandsAnswerWithAnErrorAndTheDriverGoesOn)
{
    e2e::DriverProcess driver({"--db", s_db});
    struct Case
    {
        const char *command;
        const char *error;
    };
    const Case beforeOpen[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"dump frmCustoServ", "no window"},
        {"activate", "no window"},
        {"close", "no window"},
        {"open 0001 001 44", "open takes"},
        {"open 0001 001 44 44 16/03/2026 2026-03-16 0", "DTREFERENCIA must be a date"},
        {"calls extra", "usage: calls"},
        {"key \"unterminated", "unterminated quote"},
    };
    for (const Case &c : beforeOpen)
        expectError(driver, c.command, c.error);

    ASSERT_TRUE(e2e::JsonContains(R"({"ok": true, "window": true})", driver.send(kOpen)));
    const Case afterOpen[] = {
        {"open 0001 001 44 44 2026-03-16 2026-03-16 0", "the window is already open; close it first"},
        {"dump nothingHere", "unknown component 'nothingHere'"},
        {"move qryNada first", "unknown dataset 'qryNada'"},
        {"move qryTrabCusto sideways", "move takes first, prior, next, last or a position"},
        {"move qryTrabCusto 32", "has 31 records in view"},
        {"click dbgTrabCusto", "'dbgTrabCusto' cannot be clicked"},
        {"dblclick sbtCustos", "'sbtCustos' is not a grid"},
        {"key dbgTrabCusto ctrl+", "bad key"},
        {"page dbgTrabCusto", "is not a tab sheet"},
        {"resize 0 10", "resize takes a width and a height"},
    };
    for (const Case &c : afterOpen)
        expectError(driver, c.command, c.error);
    // Every answer carries its time.
    EXPECT_TRUE(driver.send("calls").value("ms").isDouble());
    EXPECT_TRUE(e2e::NoMessages(driver.send("messages")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "closed": true})", driver.send("close")));
    EXPECT_EQ(driver.finish(), 0) << driver.errorOutput();
}

TEST_F(DriverProcessTest, GridKeysReportWhetherTheHandlerSwallowedThem)
{
    e2e::DriverProcess driver({"--db", s_db});
    ASSERT_TRUE(e2e::AnswerOk(driver.send(kOpen)));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "swallowed": true, "deleted": 0})",
                                  driver.send("key dbgTrabCusto ctrl+delete")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "swallowed": false, "deleted": 0})",
                                  driver.send("key dbgTrabCusto delete")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "swallowed": false})",
                                  driver.send("key dbgTrabCusto ctrl+shift+delete")));
    // Down moves the grid and its dataset together.
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "recno": 1})", driver.send("dump qryTrabCusto")));
    EXPECT_TRUE(e2e::AnswerOk(driver.send("key dbgTrabCusto down")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "recno": 2, "recordCount": 31})",
                                  driver.send("dump qryTrabCusto")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "row": 2})", driver.send("dump dbgTrabCusto")));
    EXPECT_TRUE(e2e::NoMessages(driver.send("messages")));
}

TEST_F(DriverProcessTest, AFailedCreationIsReportedAndLeavesNoWindow)
{
    e2e::DriverProcess driver({"--db", s_db});
    // A branch the suite database does not know: its processing date cannot be read.
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "window": false})",
                                  driver.send("open 9999 001 44 44 2026-03-16 2026-03-16 0")));
    const QJsonObject messages = driver.send("messages");
    ASSERT_EQ(messages.value("messages").toArray().size(), 1) << driver::jsonText(messages);
    EXPECT_TRUE(e2e::JsonContains(R"({"kind": "error"})", messages.value("messages").toArray().at(0)));
    EXPECT_TRUE(
        e2e::JsonContains(R"({"ok": false, "error": "no window"})", driver.send("dump qryTrabCusto")));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "calls": []})", driver.send("calls")));
    // The driver can still open a good window afterwards.
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "window": true})", driver.send(kOpen)));
}

TEST_F(DriverProcessTest, ARecordedSessionReplaysWithoutTheServer)
{
    const std::string record = s_dir->file("recorded.json");
    QJsonObject live;
    {
        e2e::DriverProcess driver({"--db", s_db, "--record", record});
        ASSERT_TRUE(e2e::AnswerOk(driver.send(kOpen)));
        ASSERT_TRUE(e2e::AnswerOk(driver.send("move qryTrabCusto 5")));
        live = driver.send("dump dbgTrabCusto");
        ASSERT_TRUE(e2e::AnswerOk(live));
        EXPECT_TRUE(e2e::AnswerOk(driver.send("close")));
        EXPECT_TRUE(e2e::NoMessages(driver.send("messages")));
        EXPECT_TRUE(e2e::AnswerOk(driver.send("quit")));
        EXPECT_EQ(driver.finish(), 0) << driver.errorOutput();
    }
    QFile file(QString::fromStdString(record));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray calls = QJsonDocument::fromJson(file.readAll()).object().value("calls").toArray();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.at(0).toObject().value("method").toString(), "GetParams");

    e2e::DriverProcess replay({"--db", s_db, "--replay", record});
    ASSERT_TRUE(e2e::AnswerOk(replay.send(kOpen)));
    ASSERT_TRUE(e2e::AnswerOk(replay.send("move qryTrabCusto 5")));
    QJsonObject replayed = replay.send("dump dbgTrabCusto");
    live.remove("ms");
    replayed.remove("ms");
    EXPECT_TRUE(e2e::JsonContains(QJsonValue(live), QJsonValue(replayed)));
    EXPECT_TRUE(e2e::NoMessages(replay.send("messages")));
}

// Opening "Matéria Prima" loads the day's ingredients and dishes, costs the dishes and, in module 24,
// the diets: the ingredient grid reads its rows once, whatever the handlers nested inside do.
TEST_F(DriverProcessTest, OpeningMatPrimaRefreshesTheIngredientGridOnce)
{
    for (const char *module : {"0", "24"}) {
        SCOPED_TRACE(std::string("module ") + module);
        e2e::DriverProcess driver({"--db", s_db, "--module-ativo", module});
        ASSERT_TRUE(e2e::AnswerOk(driver.send(kOpen)));
        const QJsonObject before = driver.send("dump dbgPrato");
        ASSERT_TRUE(e2e::AnswerOk(driver.send("page tshMatPrima")));
        const QJsonObject after = driver.send("dump dbgPrato");
        ASSERT_TRUE(e2e::AnswerOk(after));
        EXPECT_EQ(after.value("refreshes").toInt() - before.value("refreshes").toInt(), 1);
        EXPECT_FALSE(after.value("rows").toArray().isEmpty());
        ASSERT_TRUE(e2e::AnswerOk(driver.send("move qryTrabCusto 5")));
        EXPECT_EQ(driver.send("dump dbgPrato").value("refreshes").toInt() - after.value("refreshes").toInt(), 1);
        EXPECT_TRUE(e2e::NoMessages(driver.send("messages")));
    }
}

// The window's datasets declare, in the same order, the data fields of the packets the contract says
// fill them (calculated fields may sit between them).
TEST_F(DriverProcessTest, TheWindowsDatasetsDeclareTheContractsPacketFields)
{
    e2e::DriverProcess driver({"--db", s_db});
    ASSERT_TRUE(e2e::AnswerOk(driver.send(kOpen)));
    for (const contract::MethodInfo &method : contract::methods()) {
        for (const contract::PacketLayout &layout : *method.packets) {
            SCOPED_TRACE(std::string(method.name) + " -> " + layout.dataset);
            const QJsonObject dump = driver.send(std::string("dump ") + layout.dataset);
            ASSERT_TRUE(e2e::AnswerOk(dump));
            const QJsonArray declared = dump.value("fields").toArray();
            qsizetype at = 0;
            for (const tk::PacketField &field : layout.fields) {
                // The realized list has no column for the clients; the packet carries them for the items.
                if (std::string(layout.dataset) == "qryRealizado" && field.name == "QTCLIEFETCAR")
                    continue;
                while (at < declared.size() && declared.at(at).toString() != QString::fromStdString(field.name))
                    ++at;
                EXPECT_LT(at, declared.size()) << field.name << " missing or out of order";
            }
        }
    }
    // The window's roster holds its local queries and its own lists too.
    for (const char *name : {"qryServico", "qryFeriFili", "qrySinaSafra", "qryDieta", "cdsTotalMes", "cdsPlanReal"})
        EXPECT_EQ(driver.send(std::string("dump ") + name).value("name").toString(), name);
    EXPECT_FALSE(e2e::AnswerOk(driver.send("dump qryNenhum")));
}

TEST_F(DriverProcessTest, AnEmptyReplayShowsEveryMissingAnswerAsTheUserSeesIt)
{
    const std::string empty = s_dir->file("empty.json");
    std::ofstream(empty) << R"({"calls": []})";
    e2e::DriverProcess driver({"--db", s_db, "--replay", empty});
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "window": true})", driver.send(kOpen)));
    const QJsonArray shown = driver.send("messages").value("messages").toArray();
    ASSERT_EQ(shown.size(), 1) << driver::jsonText(shown);
    EXPECT_NE(shown.at(0).toObject().value("text").toString().indexOf("no recorded answer for GetParams"), -1)
        << driver::jsonText(shown);
    // The first activation does not retry; the window stays with empty datasets.
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "active": false})", driver.send("dump qryTrabCusto")));
    EXPECT_TRUE(e2e::AnswerOk(driver.send("activate")));
    EXPECT_TRUE(e2e::CallsInclude(driver.send("calls"), "GetParams"));
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "closed": true})", driver.send("close")));
    EXPECT_TRUE(e2e::CallsInclude(driver.send("calls"), "DelConsplan", R"(["", "0001"])"));
}

// Forwards every connection to the real server until it is told to stall; from then on it reads nothing
// and answers nothing, but keeps every connection open, as a hung server does.
class StallingRelay
{
public:
    explicit StallingRelay(uint16_t serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&at), size) != 0 ||
            ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
        ::pipe(m_wake);
        m_thread = std::thread([this] { run(); });
    }
    ~StallingRelay()
    {
        if (m_thread.joinable()) {
            m_quit = true;
            ::write(m_wake[1], "q", 1);
            m_thread.join();
        }
        for (int fd : m_open)
            ::close(fd);
        for (int fd : {m_listener, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    uint16_t port() const { return m_port; }
    // After this returns, no byte more reaches the server or comes back from it.
    void stall()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stallAsked = true;
        ::write(m_wake[1], "s", 1);
        m_changed.wait(lock, [this] { return m_stalled; });
    }

private:
    void run()
    {
        std::vector<std::pair<int, int>> pairs; // client, server
        while (!m_quit) {
            std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            if (!m_stalled)
                for (const auto &[client, server] : pairs)
                    watched.insert(watched.end(), {{client, POLLIN, 0}, {server, POLLIN, 0}});
            if (::poll(watched.data(), watched.size(), 1000) < 0)
                return;
            if (watched[0].revents & POLLIN) {
                char ignored[16];
                ::read(m_wake[0], ignored, sizeof ignored);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stallAsked && !m_stalled) {
                    m_stalled = true;
                    m_changed.notify_all();
                }
                continue;
            }
            if (watched[1].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(m_serverPort);
                if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
                    pairs.emplace_back(client, server);
                m_open.insert(m_open.end(), {client, server});
            }
            for (size_t i = 2; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const auto &pair = pairs[(i - 2) / 2];
                const int from = watched[i].fd, to = from == pair.first ? pair.second : pair.first;
                char buffer[65536];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n > 0)
                    ::send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
    }

    uint16_t m_serverPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_open;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stallAsked = false;
    bool m_stalled = false;
};

// A server that stalls once the window has loaded (the connection stays open, nothing answers): closing
// the window waits a few seconds, not the call timeout, tells the user the work set could not be
// released, and closes.
TEST_F(DriverProcessTest, ClosingOnAStalledServerWaitsOnlyAFewSeconds)
{
    const std::string exe = e2e::binDir() + "/appserver";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(exe.c_str(), exe.c_str(), "--db", s_db.c_str(), "--listen", "127.0.0.1:0", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    struct Stop
    {
        pid_t pid;
        ~Stop()
        {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{server};
    std::string line;
    for (int waited = 0; waited < 20000 && line.find('\n') == std::string::npos; waited += 50) {
        pollfd p{out[0], POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        if (poll(&p, 1, 50) > 0 && (n = read(out[0], buffer, sizeof buffer)) <= 0)
            break;
        line.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    close(out[0]);
    const std::string prefix = "listening on ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string address = line.substr(prefix.size(), line.find('\n') - prefix.size());
    StallingRelay relay(static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    ASSERT_NE(relay.port(), 0);

    e2e::DriverProcess driver({"--db", s_db, "--server", "127.0.0.1:" + std::to_string(relay.port())});
    ASSERT_TRUE(e2e::JsonContains(R"({"ok": true, "window": true})", driver.send(kOpen)));
    ASSERT_TRUE(e2e::NoMessages(driver.send("messages")));
    relay.stall();
    const auto started = std::chrono::steady_clock::now();
    QJsonObject closed;
    std::string error;
    ASSERT_TRUE(driver.send("close", closed, error, std::chrono::seconds(30))) << error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "closed": true})", closed));
    EXPECT_LT(seconds, 10.0) << "the close waited on the stalled server";
    const QJsonArray shown = driver.send("messages").value("messages").toArray();
    ASSERT_EQ(shown.size(), 1) << driver::jsonText(shown);
    EXPECT_NE(shown.at(0).toObject().value("text").toString().indexOf("DelConsplan"), -1) << driver::jsonText(shown);
}

} // namespace

namespace {

TEST_F(DriverProcessTest, DialogsAreRecordedAndDismissedAsAUserWould)
{
    e2e::DriverProcess driver({"--db", s_db});
    ASSERT_TRUE(e2e::AnswerOk(driver.send(kOpen)));
    // The base window's help opens a dialog of its own: it is recorded, then dismissed.
    EXPECT_TRUE(e2e::AnswerOk(driver.send("click sbtHelp")));
    EXPECT_TRUE(e2e::JsonContains(R"({"messages": [{"kind": "dialog"}]})", driver.send("messages")));
    ASSERT_TRUE(e2e::AnswerOk(driver.send("calls")));
    // The base window's exit button closes the window through FormClose.
    EXPECT_TRUE(e2e::AnswerOk(driver.send("click sbtSair")));
    EXPECT_TRUE(e2e::JsonContains(R"({"calls": [{"method": "DelConsplan"}]})", driver.send("calls")));
    // Closed windows can be opened again.
    EXPECT_TRUE(e2e::JsonContains(R"({"ok": true, "window": true})", driver.send(kOpen)));
    EXPECT_EQ(driver.finish(), 0) << driver.errorOutput();
}

} // namespace
