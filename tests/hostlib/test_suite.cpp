// The suite: options from the INI file and the command line, the parameter dialog over a real
// suite database, the main window's launch path, and the executable itself run as a process.

#include "platform/hostlib/helpbrowser.h"
#include "platform/hostlib/hooks.h"
#include "platform/hostlib/routines.h"
#include "platform/hostlib/settings.h"
#include "platform/hostlib/usersettings.h"
#include "platform/protocol/rpcserver.h"
#include "platform/suite/costparamsdialog.h"
#include "platform/suite/mainwindow.h"
#include "platform/suite/suiteoptions.h"
#include "platform/toolkit/data/datetime.h"
#include "platform/toolkit/widgets/errors.h"
#include "tests/hostlib/testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace suite;

namespace {

QStringList args(std::initializer_list<const char *> items)
{
    QStringList list{"suite"};
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

void writeFile(const QString &path, const char *text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// --- Options ----------------------------------------------------------------------------------

class SuiteOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath("suite.ini");
        writeFile(ini, "[Database]\nPath=dados/suite.db\n[Server]\nHost=servidor\nPort=9100\n"
                       "[Operator]\nName=JOAO\n[Host]\nModuloAtiv=24\nLocale=pt_BR\n");
    }
    QTemporaryDir dir;
    QString ini;
};

TEST_F(SuiteOptionsTest, IniFileGivesTheSettings)
{
    const SuiteOptions o = ParseOptions(args({"--config", ini.toUtf8().constData()}), "/nao/existe");
    EXPECT_EQ(o.settings.dbPath, QDir(dir.path()).filePath("dados/suite.db").toStdString())
        << "relative to the INI's folder";
    EXPECT_EQ(o.settings.serverHost, "servidor");
    EXPECT_EQ(o.settings.serverPort, 9100);
    EXPECT_EQ(o.settings.operatorName, "JOAO");
    EXPECT_EQ(o.settings.moduloAtiv, 24);
    EXPECT_EQ(o.settings.locale, "pt_BR");
    EXPECT_FALSE(o.open.has_value());
    EXPECT_FALSE(o.batch);
    EXPECT_TRUE(o.settings.indicadoresCusto) << "the suite shows the extra figures unless told otherwise";
    EXPECT_DOUBLE_EQ(o.settings.limiteConfianca, 5.0);

    // [Custos]: the extra figures off, and the flag threshold with a decimal comma; a bad one is refused.
    writeFile(ini, "[Custos]\nIndicadores=0\nLimiteConfianca=\"7,5\"\n");
    const SuiteOptions custos = ParseOptions(args({"--config", ini.toUtf8().constData()}), "/nao/existe");
    EXPECT_FALSE(custos.settings.indicadoresCusto);
    EXPECT_DOUBLE_EQ(custos.settings.limiteConfianca, 7.5);
    writeFile(ini, "[Custos]\nLimiteConfianca=muito\n");
    EXPECT_THROW(ParseOptions(args({"--config", ini.toUtf8().constData()}), "/nao/existe"), EOptionError);
}

TEST_F(SuiteOptionsTest, CommandLineOverridesTheIniFile)
{
    const QByteArray cfg = ini.toUtf8();
    const SuiteOptions o = ParseOptions(args({"--config", cfg.constData(), "--db", "/tmp/outra.db", "--server",
                                              "10.0.0.5:8300", "--operator", "ANA", "--module-ativo", "81",
                                              "--locale", "en_US", "--batch"}),
                                        "/nao/existe");
    EXPECT_EQ(o.settings.dbPath, "/tmp/outra.db");
    EXPECT_EQ(o.settings.serverHost, "10.0.0.5");
    EXPECT_EQ(o.settings.serverPort, 8300);
    EXPECT_EQ(o.settings.operatorName, "ANA");
    EXPECT_EQ(o.settings.moduloAtiv, 81);
    EXPECT_EQ(o.settings.locale, "en_US");
    EXPECT_TRUE(o.batch);
}

TEST_F(SuiteOptionsTest, SeveralServersFromTheCommandLineOrTheIniFile)
{
    const SuiteOptions o = ParseOptions(args({"--server", "a:8211,[::1]:8212, b:8213"}), "/nao/existe");
    EXPECT_EQ(o.settings.serverHost, "a");
    EXPECT_EQ(o.settings.serverPort, 8211);
    EXPECT_EQ(o.settings.alternateServers,
              (std::vector<tk::ServerAddress>{{"::1", 8212}, {"b", 8213}}));
    writeFile(ini, "[Server]\nHost=ignorado\nAddress=c:1,d:2\nUser=ana\nTlsCa=ca.pem\n");
    writeFile(dir.filePath("ca.pem"), "-");
    qputenv("CUSTOS_SENHA", "segredo");
    const SuiteOptions fromIni = ParseOptions(args({"--config", ini.toUtf8().constData()}), "/nao/existe");
    EXPECT_EQ(fromIni.settings.serverHost, "c");
    EXPECT_EQ(fromIni.settings.alternateServers, (std::vector<tk::ServerAddress>{{"d", 2}}));
    // The sign-in and the TLS authorities (beside the INI file); the password from the environment only.
    EXPECT_EQ(fromIni.settings.serverUser, "ana");
    EXPECT_EQ(fromIni.settings.serverPassword, "segredo");
    EXPECT_EQ(fromIni.settings.tlsCaFile, dir.filePath("ca.pem").toStdString());
    const SuiteOptions overridden = ParseOptions(args({"--config", ini.toUtf8().constData(), "--user", "bruno"}), "/nao/existe");
    EXPECT_EQ(overridden.settings.serverUser, "bruno");
    qunsetenv("CUSTOS_SENHA");
    EXPECT_EQ(ParseOptions(args({"--config", ini.toUtf8().constData()}), "/nao/existe").settings.serverPassword, "");
}

TEST_F(SuiteOptionsTest, DefaultIniBesideTheExecutable)
{
    const SuiteOptions o = ParseOptions(args({}), dir.path().toStdString());
    EXPECT_EQ(o.settings.serverHost, "servidor");
    EXPECT_EQ(o.iniPath, ini.toStdString());
}

TEST_F(SuiteOptionsTest, BadOptionsAreClearErrors)
{
    const QByteArray cfg = ini.toUtf8();
    writeFile(dir.filePath("ruim.ini"), "[Server]\nPort=oitenta\n");
    const QByteArray bad = dir.filePath("ruim.ini").toUtf8();
    struct Case { QStringList arguments; const char *fragment; };
    const Case cases[] = {
        {args({"--server", "servidor"}), "HOST:PORTA"},
        {args({"--server", "servidor:0"}), "invalid port"},
        {args({"--server", "servidor:70000"}), "invalid port"},
        {args({"--server", "a:1,servidor"}), "HOST:PORTA[,HOST:PORTA...]: 'servidor' is not HOST:PORT"},
        {args({"--server", ":8211"}), "HOST:PORTA"},
        {args({"--module-ativo", "vinte"}), "--module-ativo deve ser um número inteiro"},
        {args({"--config", "/nao/existe/suite.ini"}), "Arquivo de configuração não encontrado"},
        {args({"--config", bad.constData()}), "[Server] Port deve ser um número inteiro"},
        {args({"--desconhecida"}), "desconhecida"},
        {args({"solto"}), "Argumento inesperado: solto"},
        {args({"--tls-ca", "/nao/existe/ca.pem"}), "autoridades certificadoras não encontrado: /nao/existe/ca.pem"},
    };
    for (const Case &c : cases) {
        try {
            ParseOptions(c.arguments, "/nao/existe");
            ADD_FAILURE() << c.arguments.join(' ').toStdString() << ": no exception";
        } catch (const EOptionError &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(SuiteOpen, CostAnalysisArgumentsBecomeTheEntryArray)
{
    const SuiteOptions o = ParseOptions(
        args({"--open", "kpv40206", "0001", "001", "6", "7", "2026-03-18", "2026-03-01", "1", "0002"}), "/x");
    ASSERT_TRUE(o.open.has_value());
    EXPECT_EQ(o.open->code, "KPV40206");
    const tk::Variant expected = tk::Variant::array({
        "0001", "001", 6, 7, tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 18)),
        tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 1)), true, "0002"});
    EXPECT_EQ(o.open->args, expected);

    const SuiteOptions noCostBranch = ParseOptions(
        args({"--open", "KPV40206", "0001", "001", "44", "44", "2024-02-29", "2024-02-01", "0"}), "/x");
    EXPECT_EQ(noCostBranch.open->args[7], tk::Variant(""));
    EXPECT_EQ(noCostBranch.open->args[6], tk::Variant(false));
}

TEST(SuiteOpen, BadCostAnalysisArgumentsNameTheProblem)
{
    struct Case { QStringList values; const char *fragment; };
    const Case cases[] = {
        {{"0001", "001", "6", "6", "2026-03-18", "2026-03-01"}, "recebeu 6 argumento(s)"},
        {{"0001", "001", "seis", "6", "2026-03-18", "2026-03-01", "0"}, "TIPOCUSTO deve ser"},
        {{"0001", "001", "6", "6.5", "2026-03-18", "2026-03-01", "0"}, "TIPOCUSTOREAL deve ser"},
        {{"0001", "001", "6", "6", "18/03/2026", "2026-03-01", "0"}, "DTREFERENCIA deve ser uma data"},
        {{"0001", "001", "6", "6", "2026-02-30", "2026-03-01", "0"}, "DTREFERENCIA deve ser uma data"},
        {{"0001", "001", "6", "6", "2026-03-18", "2026-13-01", "0"}, "DTREFEFIXA deve ser uma data"},
        {{"0001", "001", "6", "6", "2026-03-18", "2026-03-01", "2"}, "indicador de data fixa"},
        {{" ", "001", "6", "6", "2026-03-18", "2026-03-01", "0"}, "Informe a filial"},
    };
    for (const Case &c : cases) {
        try {
            CostAnalysisArgs(c.values);
            ADD_FAILURE() << c.values.join(' ').toStdString() << ": no exception";
        } catch (const EOptionError &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

// --- Parameter dialog ---------------------------------------------------------------------------

// The suite schema itself in a temporary file, with a few branches, services, cost types and one
// planned day, installed as the host's shared database.
class DialogDb
{
public:
    DialogDb()
    {
        path = dir.filePath("suite.db").toStdString();
        conn = db::Connection::open(path);
        db::createSchema(*conn);
        conn->exec(R"SQL(
INSERT INTO FILIAL VALUES ('0001', 'Cozinha Central', '2026-03-16');
INSERT INTO FILIAL VALUES ('0002', 'Filial de Custos', '2024-02-29');
INSERT INTO FILIAL VALUES ('0003', 'Filial Sem Processo', NULL);
INSERT INTO SERVICO VALUES ('0001', '001', '  Almoço  ');
INSERT INTO SERVICO VALUES ('0001', '002', 'Jantar');
INSERT INTO TIPOCUSTO VALUES (44, 'Cotação média');
INSERT INTO TIPOCUSTO VALUES (6, 'Cotação vencedora');
INSERT INTO TIPOCUSTO VALUES (10, 'Custo padrão');
INSERT INTO DIETPADR VALUES ('0001', 'NORMAL', 'N');
INSERT INTO CARDAPIO VALUES ('0001', '001', '2026-03-02', '0001', 100, 100);
)SQL");
        host::Settings settings = host::GetSettings();
        settings.dbPath = path;
        host::SetSettings(settings);
    }
    ~DialogDb()
    {
        host::Settings settings = host::GetSettings();
        settings.dbPath.clear();
        host::SetSettings(settings);
    }
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<db::Connection> conn;
};

TEST(SuiteParamsDialog, ListsComeFromTheDatabaseByName)
{
    DialogDb suiteDb;
    CostParamsDialog dialog;
    ASSERT_EQ(dialog.cbxFilial->count(), 3);
    EXPECT_EQ(dialog.cbxFilial->itemText(0), "0001 - Cozinha Central");
    EXPECT_EQ(dialog.cbxFiliCust->count(), 4) << "'(nenhuma)' and the branches";
    ASSERT_EQ(dialog.cbxServico->count(), 2);
    EXPECT_EQ(dialog.cbxServico->itemText(0), "001 - Almoço");
    ASSERT_EQ(dialog.cbxTipoCusto->count(), 3);
    EXPECT_EQ(dialog.cbxTipoCusto->itemText(0), "6 - Cotação vencedora") << "in code order";
    EXPECT_EQ(dialog.cbxTipoCusto->currentText(), "6 - Cotação vencedora") << "the usual basis first";
    EXPECT_EQ(dialog.cbxTipoCustoReal->itemText(2), "44 - Cotação média");
    dialog.cbxFilial->setCurrentIndex(1);
    EXPECT_EQ(dialog.cbxServico->count(), 0) << "branch 0002 has no services";
    EXPECT_EQ(dialog.Validate(), "Selecione o serviço da filial.");
    EXPECT_EQ(dialog.dteReferencia->displayFormat(), "dd/MM/yyyy");
    for (QWidget *field : std::initializer_list<QWidget *>{dialog.cbxFilial, dialog.cbxServico, dialog.cbxTipoCusto,
                                                           dialog.cbxTipoCustoReal, dialog.dteReferencia,
                                                           dialog.chkRefeFixa, dialog.dteRefeFixa, dialog.cbxFiliCust})
        EXPECT_FALSE(field->toolTip().isEmpty()) << field->objectName().toStdString();
}

TEST(SuiteParamsDialog, TheReferenceDayIsTheBranchsProcessingDate)
{
    DialogDb suiteDb;
    CostParamsDialog dialog;
    EXPECT_EQ(dialog.dteReferencia->date(), QDate(2026, 3, 16));
    dialog.cbxFilial->setCurrentIndex(1);
    EXPECT_EQ(dialog.dteReferencia->date(), QDate(2024, 2, 29));
    EXPECT_EQ(dialog.dteRefeFixa->date(), QDate(2024, 2, 29));
    dialog.cbxFilial->setCurrentIndex(2);
    EXPECT_EQ(dialog.dteReferencia->date(), QDate::currentDate()) << "a branch never processed: today";
}

TEST(SuiteParamsDialog, AMonthWithoutMenuIsSaidBeforeOpening)
{
    DialogDb suiteDb;
    CostParamsDialog dialog;
    EXPECT_EQ(dialog.EmptyMonthMessage(), "") << "March has a planned day";
    dialog.show();
    dialog.dteReferencia->setDate(QDate(2026, 4, 10));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Message().startsWith(
        "Não há cardápio planejado para 04/2026 (filial 0001 - Cozinha Central, serviço 001 - Almoço)."))
        << dialog.Message().toStdString();
    dialog.cbxServico->setCurrentIndex(1);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "another choice is checked again";
    EXPECT_TRUE(dialog.Message().contains("serviço 002 - Jantar"));
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible()) << "OK again on the same choice opens it all the same";
    EXPECT_EQ(dialog.Summary(), "Filial 0001 - Cozinha Central | Serviço 002 - Jantar | Mês 04/2026 | "
                                "Custo 6 - Cotação vencedora | Realizado 6 - Cotação vencedora | "
                                "Filial de custo (nenhuma)");
}

TEST(SuiteParamsDialog, ValidationMessages)
{
    DialogDb suiteDb;
    CostParamsDialog dialog;
    EXPECT_EQ(dialog.Validate(), "");
    dialog.cbxTipoCusto->setCurrentIndex(-1);
    EXPECT_EQ(dialog.Validate(), "Informe o tipo de custo planejado.");
    CostParamsDialog::SetCostType(dialog.cbxTipoCusto, 6);
    dialog.cbxTipoCustoReal->setCurrentIndex(-1);
    EXPECT_EQ(dialog.Validate(), "Informe o tipo de custo realizado.");
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "invalid inputs keep the dialog open";
    EXPECT_EQ(dialog.Message(), "Informe o tipo de custo realizado.");
    CostParamsDialog::SetCostType(dialog.cbxTipoCustoReal, 6);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SuiteParamsDialog, ArgsHaveTheEntryTypesAndRoundTrip)
{
    DialogDb suiteDb;
    CostParamsDialog dialog;
    dialog.cbxServico->setCurrentIndex(1);
    CostParamsDialog::SetCostType(dialog.cbxTipoCusto, 44);
    CostParamsDialog::SetCostType(dialog.cbxTipoCustoReal, 10);
    dialog.dteReferencia->setDate(QDate(2026, 3, 31));
    dialog.dteRefeFixa->setDate(QDate(2026, 3, 5));
    EXPECT_FALSE(dialog.dteRefeFixa->isEnabled()) << "the fixed date follows its flag";
    dialog.chkRefeFixa->setChecked(true);
    EXPECT_TRUE(dialog.dteRefeFixa->isEnabled());
    dialog.cbxFiliCust->setCurrentIndex(dialog.cbxFiliCust->findData("0002"));
    const tk::Variant expected = tk::Variant::array({
        "0001", "002", 44, 10, tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 31)),
        tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 5)), true, "0002"});
    EXPECT_EQ(dialog.Args(), expected);

    CostParamsDialog again;
    again.SetArgs(expected);
    EXPECT_EQ(again.Args(), expected);

    const tk::Variant unnamed = tk::Variant::array({ // 48: no such row in TIPOCUSTO, kept as its bare code
        "0001", "002", 48, 10, tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 31)),
        tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 5)), true, "0002"});
    again.SetArgs(unnamed);
    EXPECT_EQ(again.cbxTipoCusto->currentText(), "48");
    EXPECT_EQ(again.Args(), unnamed);
}

TEST(SuiteParamsDialog, WithoutADatabaseItSaysSo)
{
    CostParamsDialog dialog;
    EXPECT_TRUE(dialog.Message().startsWith("Banco de dados indisponível")) << dialog.Message().toStdString();
    EXPECT_EQ(dialog.Validate(), "Selecione a filial.");
}

// --- Main window --------------------------------------------------------------------------------

TEST(SuiteMainWindow, OpensTheCostAnalysisWithTheDialogsParameters)
{
    DialogDb suiteDb;
    std::vector<std::pair<std::string, tk::Variant>> launched;
    host::Hooks hooks;
    hooks.launcher = [&](const std::string &code, const tk::Variant &a) { launched.emplace_back(code, a); };
    host::HooksGuard guard(std::move(hooks));

    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Suite de Gestão de Refeições");
    EXPECT_EQ(window.actAnaliseCustos->text(), "Análise de Custos...");
    window.OnParamsDialog = [](CostParamsDialog &dialog) {
        CostParamsDialog::SetCostType(dialog.cbxTipoCusto, 44);
        dialog.dteReferencia->setDate(QDate(2026, 3, 18));
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
        QTimer::singleShot(5000, &dialog, [&dialog] { dialog.reject(); });
    };
    window.actAnaliseCustos->trigger();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].first, "KPV40206");
    EXPECT_EQ(launched[0].second[0], tk::Variant("0001"));
    EXPECT_EQ(launched[0].second[2], tk::Variant(44));
    const std::string full = "Filial 0001 - Cozinha Central | Serviço 001 - Almoço | Mês 03/2026 | "
                             "Custo 44 - Cotação média | Realizado 6 - Cotação vencedora | Filial de custo (nenhuma)";
    auto *status = window.findChild<QLabel *>("lblAnalise");
    EXPECT_EQ(status->text().toStdString(), "0001 | 001 - Almoço | 03/2026 | custo 44/6")
        << "what is analysed stays in view beside the server";
    EXPECT_EQ(status->toolTip().toStdString(), full);
    EXPECT_EQ(window.findChild<QLabel *>("lblUltimaAnalise")->text().toStdString(), "Em análise: " + full);
    EXPECT_EQ(launched[0].second[4], tk::Variant::fromDateTime(tk::EncodeDate(2026, 3, 18)));

    // Cancel launches nothing; the dialog offers the last choice again.
    window.OnParamsDialog = [](CostParamsDialog &dialog) {
        EXPECT_EQ(CostParamsDialog::CostType(dialog.cbxTipoCusto), 44);
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    };
    window.actAnaliseCustos->trigger();
    EXPECT_EQ(launched.size(), 1u);
}

// What one run of the suite remembers in the user's suite.ini, the next run starts from.
TEST(SuiteMainWindow, LastParametersServersAndGeometrySurviveARestart)
{
    DialogDb suiteDb;
    QTemporaryDir dir;
    const QString file = dir.filePath("suite.ini");
    host::SetUserSettingsFile(file);
    const host::Settings saved = host::GetSettings();
    host::Settings settings = saved;
    settings.serverHost = "10.1.1.1";
    settings.serverPort = 8300;
    settings.alternateServers = {{"::1", 8301}};
    host::SetSettings(settings);
    host::Hooks hooks;
    hooks.launcher = [](const std::string &, const tk::Variant &) {};
    host::HooksGuard guard(std::move(hooks));
    tk::Variant chosen;
    {
        MainWindow first;
        first.show();
        first.resize(777, 444);
        first.OnParamsDialog = [](CostParamsDialog &dialog) {
            CostParamsDialog::SetCostType(dialog.cbxTipoCusto, 44);
            dialog.chkRefeFixa->setChecked(true);
            dialog.cbxFiliCust->setCurrentIndex(dialog.cbxFiliCust->findData("0002"));
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
            QTimer::singleShot(5000, &dialog, [&dialog] { dialog.reject(); });
        };
        first.OpenCostAnalysis();
        chosen = first.LastArgs();
        first.close();
    }
    host::SetSettings(saved);
    ASSERT_FALSE(chosen.isNull());

    host::Settings restarted;
    ReadIniFile(file.toStdString(), restarted);
    EXPECT_EQ(restarted.serverHost, "10.1.1.1");
    EXPECT_EQ(restarted.serverPort, 8300);
    EXPECT_EQ(restarted.alternateServers, (std::vector<tk::ServerAddress>{{"::1", 8301}}));
    MainWindow second;
    EXPECT_EQ(second.LastArgs(), chosen);
    EXPECT_EQ(second.size(), QSize(777, 444));
    second.OnParamsDialog = [&chosen](CostParamsDialog &dialog) {
        EXPECT_EQ(dialog.Args(), chosen) << "the dialog offers the last choice of the previous run";
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    };
    second.OpenCostAnalysis();

    QSettings(file, QSettings::IniFormat).setValue("Ultimos/AnaliseCustos", "lixo");
    MainWindow damaged;
    EXPECT_TRUE(damaged.LastArgs().isNull()) << "a damaged entry is forgotten, not an error";
    host::SetUserSettingsFile({});
}

TEST(SuiteMainWindow, AModuleErrorIsShownAndTheSuiteKeepsRunning)
{
    tk::ExceptionRecorder errors;
    host::Hooks hooks;
    hooks.launcher = [](const std::string &, const tk::Variant &) { throw tk::Exception("falha no módulo"); };
    host::HooksGuard guard(std::move(hooks));
    MainWindow window;
    window.show();
    EXPECT_FALSE(window.LaunchModule("KPV40206", tk::Variant()));
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"falha no módulo"});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.LaunchModule("KPV/1", tk::Variant())) << "a bad code is an error, not a crash";
    EXPECT_EQ(errors.Messages().size(), 2u);
}

// The status bar names the server that answers: here the second of the list, the first being down.
TEST(SuiteMainWindow, TheStatusBarShowsTheServerThatAnswers)
{
    wire::RpcServer server(wire::RpcServer::Options{});
    server.registerMethod("GetEcho", [](const tk::VariantArray &a) { return tk::Variant(a); });
    const uint16_t port = server.start();
    host::Settings settings = host::GetSettings();
    const host::Settings saved = settings;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = 9; // nothing listens there
    settings.alternateServers = {{"127.0.0.1", port}};
    settings.serverUser = "ana"; // ignored by a server without passwords
    settings.serverPassword = "segredo";
    host::SetSettings(settings);

    MainWindow window;
    auto *label = window.findChild<QLabel *>("lblServidorAtivo");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "");
    tk::TNetConnection connection;
    connection.BeforeConnect = [](tk::TNetConnection &c) {
        c.Host = host::WebURL();
        c.Port = host::WebPort();
    };
    host::AttachServerList(connection);
    EXPECT_EQ(connection.User, "ana");
    EXPECT_EQ(connection.Password, "segredo");
    EXPECT_EQ(connection.Call("GetEcho", {"oi"}), tk::Variant(tk::VariantArray{"oi"}));
    EXPECT_EQ(label->text().toStdString(), "Respondendo: 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(host::AnsweringServer(), "127.0.0.1:" + std::to_string(port));
    host::SetSettings(saved);
}

TEST(SuiteMainWindow, HelpPageAndAboutBox)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.actAjuda->shortcut(), QKeySequence(Qt::Key_F1));
    window.actAjuda->trigger();
    auto *browser = window.findChild<host::THelpBrowser *>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Source().toString(), "qrc:/help/suite/1.html");
    EXPECT_EQ(browser->PageTitle(), "Suíte de Gestão de Refeições");
    EXPECT_TRUE(browser->isVisible());
    window.actAjuda->trigger();
    EXPECT_EQ(window.findChildren<host::THelpBrowser *>().size(), 1) << "one browser, brought forward again";

    QString title, text;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    window.actSobre->trigger();
    EXPECT_EQ(title, "Sobre - Análise de Custos");
    EXPECT_TRUE(text.contains("Versão " COSTANALYSIS_TEST_VERSION)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(qVersion())));
}

TEST(SuiteNames, ErrorDialogsNameTheProgram)
{
    NameApplication();
    EXPECT_EQ(QApplication::applicationName(), "suite") << "the settings keep the short name";
    const tk::ExceptionHandler previous = tk::SetExceptionHandler({});
    QString title;
    QTimer::singleShot(0, [&title] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->reject();
        }
    });
    tk::ShowException(std::runtime_error("Banco de dados indisponível"));
    tk::SetExceptionHandler(previous);
    EXPECT_EQ(title, QStringLiteral("Análise de Custos"));

    title.clear();
    QTimer::singleShot(0, [&title] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->reject();
        }
    });
    host::MensErro("Chave de trabalho inválida", false);
    EXPECT_EQ(title, QStringLiteral("Análise de Custos")) << "MensErro names the program too";
}

// --- The executable -----------------------------------------------------------------------------

struct RunResult { int exitCode; QString err; QString out; };

RunResult runSuite(const QStringList &arguments, bool withoutDisplay = false)
{
    const QString bin = QString::fromLocal8Bit(qgetenv("COSTANALYSIS_BIN_DIR"));
    QProcess process;
    process.setWorkingDirectory(QDir::tempPath());
    if (withoutDisplay) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
    }
    process.start(QDir(bin).filePath("suite"), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        return {-1, "timeout", {}};
    }
    const QString err = QString::fromUtf8(process.readAllStandardError());
    return {process.exitCode(), err, QString::fromUtf8(process.readAllStandardOutput())};
}

TEST(SuiteExecutable, OpensAModuleDirectlyAndEnds)
{
    const QString bin = QString::fromLocal8Bit(qgetenv("COSTANALYSIS_BIN_DIR"));
    ASSERT_FALSE(bin.isEmpty());
    const RunResult ok = runSuite({"--batch", "--modules-dir", bin, "--open", "KPVTST01", "echo", "a", "b"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains("Erro: IniProc: a,b")) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains("kpvtst01: Finalize")) << "modules are finalized at exit";

    const RunResult raised = runSuite({"--batch", "--modules-dir", bin, "--open", "KPVTST01", "raise"});
    EXPECT_EQ(raised.exitCode, 1);
    EXPECT_TRUE(raised.err.contains("falha no módulo de teste")) << raised.err.toStdString();
}

TEST(SuiteExecutable, BadStartsEndWithAMessage)
{
    QTemporaryDir empty;
    const RunResult missing = runSuite({"--batch", "--modules-dir", empty.path(), "--open", "KPV40206", "0001",
                                        "001", "6", "6", "2026-03-18", "2026-03-01", "0"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("libkpv40206.so")) << missing.err.toStdString();

    const RunResult badArgs = runSuite({"--batch", "--open", "KPV40206", "0001", "001", "x"});
    EXPECT_EQ(badArgs.exitCode, 2);
    EXPECT_TRUE(badArgs.err.contains("KPV40206 espera")) << badArgs.err.toStdString();

    const RunResult badLocale = runSuite({"--batch", "--locale", "xx_XX"});
    EXPECT_EQ(badLocale.exitCode, 2);
}

// A database the suite cannot use: exit status 2 and one line naming it without its password.
TEST(SuiteExecutable, UnusableDatabasesNameTheDatabaseNotThePassword)
{
    struct Case { QString db; const char *shown; };
    std::vector<Case> cases = {
        {"postgresql://ana:segredo@127.0.0.1:1/suite", "'postgresql://ana@127.0.0.1:1/suite'"},
        {"postgresql://ana:segredo@[::1/suite", "'postgresql://...'"},
    };
    // A PostgreSQL database that is not a suite database, and a wrong password.
    if (const QByteArray admin = qgetenv("COSTANALYSIS_PG_URI"); !admin.isEmpty()) {
        cases.push_back({QString::fromUtf8(admin), "holds no suite schema"});
        cases.push_back({QString::fromUtf8(admin) + "?password=segredo", "password authentication failed"});
    }
    for (const Case &c : cases) {
        const RunResult r = runSuite({"--batch", "--db", c.db});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("suite: "));
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.shown))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("segredo"))) << r.err.toStdString();
    }
}

// --help and a bad option are answered before Qt starts, so they need no display; a start that needs
// one says there is none instead of aborting in Qt.
TEST(SuiteExecutable, HelpAndBadOptionsWithoutADisplay)
{
    const RunResult help = runSuite({"--help"}, true);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    for (const char *part : {"Uso: suite", "--config ARQUIVO", "--db ARQUIVO", "--server HOST:PORTA", "--operator",
                             "--module-ativo", "--locale", "--modules-dir", "--batch", "--open", "Exemplo:"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(part))) << part;

    const RunResult bad = runSuite({"--nao-existe"}, true);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.startsWith(QStringLiteral("suite: Opção desconhecida: --nao-existe\n"))) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Uso: suite"))) << bad.err.toStdString();

    const RunResult noDisplay = runSuite({"--db", "/nao/existe.db"}, true);
    EXPECT_EQ(noDisplay.exitCode, 2);
    EXPECT_TRUE(noDisplay.err.contains(QStringLiteral("não há tela"))) << noDisplay.err.toStdString();
}

} // namespace
