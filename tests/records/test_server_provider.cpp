// Choosing and reaching a server register: libpq URIs taken apart, the register the
// program opens (TOVERA_DATABASE over tovera.ini over the file beside it), and the
// start-up messages when a server cannot be reached.

#include "engines.h"
#include "platform/dialogs.h"
#include "records/provider.h"
#include "records/recordset.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tovera;

class TestServerProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv(kDatabaseVariable); }

    void uriParts_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>(
            "parts"); // user|password|host|port|database|options, or the error
        QTest::newRow("socket folder") << QStringLiteral("postgresql://tovera@%2Ftmp%2Fpg/reg")
                                       << QStringLiteral("tovera||/tmp/pg|-1|reg|");
        QTest::newRow("host and port")
            << QStringLiteral("postgres://kaoku:s%40cret@db.example:6543/台帳")
            << QStringLiteral("kaoku|s@cret|db.example|6543|台帳|");
        QTest::newRow("IPv6 and options")
            << QStringLiteral("postgresql://[::1]:5433/reg?sslmode=require&application_name=t")
            << QStringLiteral("||::1|5433|reg|sslmode=require;application_name=t");
        QTest::newRow("nothing but the scheme")
            << QStringLiteral("postgresql://") << QStringLiteral("|||-1||");
        QTest::newRow("bad port") << QStringLiteral("postgresql://h:port/reg")
                                  << QStringLiteral("error");
        QTest::newRow("not a URI") << QStringLiteral("mysql://h/reg") << QStringLiteral("error");
    }
    void uriParts() {
        QFETCH(QString, uri);
        QFETCH(QString, parts);
        QString got;
        try {
            const ServerAddress a = parseServerUri(uri);
            got = QStringList{a.user,     a.password, a.host, QString::number(a.port),
                              a.database, a.options}
                      .join(QLatin1Char('|'));
        } catch (const EDatabaseError&) {
            got = QStringLiteral("error");
        }
        QCOMPARE(got, parts);
    }

    // The environment wins over tovera.ini, which wins over the file beside the program.
    void chosenRegister_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen"); // "file" for the connection string of the file
        const QString a = QStringLiteral("postgresql://a@h/one");
        const QString b = QStringLiteral("postgresql://b@h/two");
        QTest::newRow("neither") << QString() << QString() << QStringLiteral("file");
        QTest::newRow("ini") << QStringLiteral("database=") + a << QString() << a;
        QTest::newRow("environment wins") << QStringLiteral("database=") + a << b << b;
        QTest::newRow("empty entry")
            << QStringLiteral("database=") << QString() << QStringLiteral("file");
    }
    void chosenRegister() {
        QFETCH(QString, ini);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        QTemporaryDir folder;
        if (!ini.isNull()) {
            QFile f(folder.filePath(QStringLiteral("tovera.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8() + "\n");
        }
        if (!environment.isEmpty()) qputenv(kDatabaseVariable, environment.toUtf8());
        const QString file = connectionStringFor(folder.filePath(QStringLiteral("評価調書.mdb")));
        QCOMPARE(tovera::chosenRegister(folder.path()),
                 chosen == QLatin1String("file") ? file : chosen);
    }

    // An unreachable server: the start-up messages, and the reason naming the server.
    void unreachableServer() {
        test::currentEngine() = test::EngineKind::Server;
        const QString uri = QStringLiteral("postgresql://tovera@%2Ftmp%2Fno-such-folder/reg");
        Connection c;
        QString reason;
        try {
            c.open(uri);
        } catch (const EDatabaseError& e) {
            reason = e.message();
        }
        QVERIFY2(reason.startsWith(
                     QStringLiteral("サーバー /tmp/no-such-folder:5432/reg に接続できません: ")),
                 qPrintable(reason));
        QVERIFY2(reason.contains(QLatin1String("/tmp/no-such-folder/.s.PGSQL.5432")),
                 qPrintable(reason));
        QVERIFY(!c.isOpen());
    }

    // A reachable server without the register's tables opens, but the record set does not.
    void serverWithoutRegister() {
        test::currentEngine() = test::EngineKind::Server;
        TOVERA_REQUIRE_ENGINE();
        test::PgServer& server = test::PgServer::instance();
        const QString uri = server.createDatabase(server.freshName(QStringLiteral("bare")));
        Connection c;
        RecordSet records(c);
        DistrictTable districts(c);
        ScriptedDialogs dialogs;
        QVERIFY(!openAtStartup(uri, c, records, districts, dialogs));
        QCOMPARE(dialogs.messages(),
                 QStringList{QStringLiteral("ＤＢをオープン出来ませんでした。")});
        QVERIFY(c.isServer());
    }
};

QTEST_GUILESS_MAIN(TestServerProvider)
#include "test_server_provider.moc"
