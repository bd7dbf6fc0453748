// A station whose server stops in the middle of a save: the weighing is
// stored whole or not at all, the operator is told what happened, and the
// next save after the server is back works without a restart. The test runs
// a throwaway server of its own, since it stops it.

#include "PgServer.h"
#include "TestWindow.h"
#include "db/DataSource.h"
#include "shell/frmMain.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>

class OutageTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    PgServer m_server;
    const QString m_database = QStringLiteral("outage");

    QStringList column(const QString& statement) {
        QStringList values;
        {
            QSqlDatabase db = m_server.connect(QStringLiteral("check"), m_database);
            QSqlQuery query(db);
            if (!query.exec(statement))
                values << QStringLiteral("<failed> ") + query.lastError().text() +
                              db.lastError().text();
            while (query.next())
                values << query.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return values;
    }

    bool run(const QStringList& statements) {
        bool ok = true;
        {
            QSqlDatabase db = m_server.connect(QStringLiteral("run"), m_database);
            QSqlQuery query(db);
            for (const QString& statement : statements)
                ok = ok && query.exec(statement);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("run"));
        return ok;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        Q_INIT_RESOURCE(resources);
        MessageBox::setTestMode(true);
        QString error;
        m_server = PgServer::start(m_root.path(), &error);
        QVERIFY2(m_server.isValid(), qPrintable(error));
        QVERIFY(m_server.createDatabase(m_database));
    }
    void cleanupTestCase() { m_server.remove(); }

    void serverStopsDuringSave_data();
    void serverStopsDuringSave();
    void keptSessionEndedBetweenSaves();
};

void OutageTest::serverStopsDuringSave_data() {
    QTest::addColumn<bool>("atCommit");   // else while waiting for the counter row
    QTest::addColumn<bool>("stopServer"); // else only the save's connection is cut
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("messageMentions"); // empty: no message

    QTest::newRow("waiting for the counter, server stopped")
        << false << true << false
        << QStringList{"Transaksi tidak disimpan", "terputus", "tekan \"Simpan\" lagi"};
    QTest::newRow("commit sent, connection cut, server still up")
        << true << false << true << QStringList{};
    QTest::newRow("commit sent, server stopped")
        << true << true << true
        << QStringList{"Transaksi 0002 mungkin sudah tersimpan", "Daftar Transaksi"};
}

void OutageTest::serverStopsDuringSave() {
    QFETCH(bool, atCommit);
    QFETCH(bool, stopServer);
    QFETCH(bool, stored);
    QFETCH(QStringList, messageMentions);
    QVERIFY(run({"SET client_min_messages TO warning", "DROP SCHEMA public CASCADE",
                 "CREATE SCHEMA public"}));
    QTemporaryDir dir;
    QVERIFY(m_server.writeStation(dir.path(), m_database, m_server.password));
    TestWindow window(dir.path());
    // A save waiting for a row another connection holds waits long enough
    // here for the server to be stopped under it.
    window.session()->setDatabase(window.stationDatabase().withBusyTimeout(60000));
    window.settings()->update([](AppSettingsRecord& s) {
        s.PrintTicketWhenSaved = 0;
        s.Operator = QStringLiteral("Ani");
    });
    window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
        ->setEditText(QStringLiteral("Jagung"));
    window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(QStringLiteral("5"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    QCOMPARE(column(QStringLiteral("SELECT RecNo FROM tblTransactions")), QStringList{"0001"});
    MessageBox::clearShown();

    // Another connection makes the next save wait at the chosen step: it
    // holds the counter row, or it makes every commit wait for a standby
    // server that does not exist (the commit is then stored on this server,
    // but its answer has not gone out yet). Once the save waits there, the
    // server is stopped or the save's connection is cut.
    std::atomic<bool> ready{false};
    QString helperProblem;
    const PgServer server = m_server;
    const QString database = m_database;
    auto interrupt = [&] {
        {
            QSqlDatabase db = server.connect(QStringLiteral("helper"), database);
            QSqlQuery query(db);
            query.exec(QStringLiteral("SET synchronous_commit TO local"));
            if (atCommit) {
                query.exec(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names TO "
                                          "'nobody'"));
                query.exec(QStringLiteral("SELECT pg_reload_conf()"));
                QElapsedTimer waited;
                waited.start();
                while (waited.elapsed() < 10000 &&
                       !(query.exec(QStringLiteral("SHOW synchronous_standby_names")) &&
                         query.next() && query.value(0).toString() == QLatin1String("nobody")))
                    QThread::msleep(20);
            } else {
                query.exec(QStringLiteral("BEGIN"));
                query.exec(QStringLiteral("SELECT No FROM tblTicketNo FOR UPDATE"));
            }
            ready = true;
            const QString waiting =
                atCommit ? QStringLiteral("SELECT pid FROM pg_stat_activity WHERE "
                                          "application_name = 'Brevan' AND wait_event = 'SyncRep'")
                         : QStringLiteral("SELECT pid FROM pg_stat_activity WHERE "
                                          "application_name = 'Brevan' AND wait_event_type = "
                                          "'Lock'");
            // Watched from a connection outside the transaction above, which
            // would see the activity of its first look only.
            QSqlDatabase watcher = server.connect(QStringLiteral("watcher"), database);
            QSqlQuery watch(watcher);
            QVariant pid;
            QElapsedTimer waited;
            waited.start();
            while (pid.isNull() && waited.elapsed() < 20000) {
                if (watch.exec(waiting) && watch.next())
                    pid = watch.value(0);
                else
                    QThread::msleep(20);
            }
            watch.finish();
            watcher.close();
            if (pid.isNull()) {
                helperProblem = QStringLiteral("the save was never seen waiting");
                query.exec(QStringLiteral("ROLLBACK"));
                query.exec(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
                query.exec(QStringLiteral("SELECT pg_reload_conf()"));
            } else if (stopServer) {
                if (!server.halt())
                    helperProblem = QStringLiteral("the server did not stop");
            } else {
                query.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
                query.addBindValue(pid);
                query.exec();
                query.exec(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
                query.exec(QStringLiteral("SELECT pg_reload_conf()"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("helper"));
        QSqlDatabase::removeDatabase(QStringLiteral("watcher"));
    };
    std::unique_ptr<QThread> helper(QThread::create(interrupt));
    helper->start();
    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < 30000)
        QThread::msleep(10);
    QVERIFY(ready);

    window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
        ->setEditText(QStringLiteral("Jagung"));
    window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(QStringLiteral("7"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    QVERIFY(helper->wait(60000));
    if (stopServer)
        QVERIFY(m_server.resume());
    if (atCommit)
        QVERIFY(run({"ALTER SYSTEM RESET synchronous_standby_names", "SELECT pg_reload_conf()"}));
    QVERIFY2(helperProblem.isEmpty(), qPrintable(helperProblem));

    // What the operator was told, and what the database holds.
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    if (messageMentions.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->text().isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        for (const QString& mention : messageMentions)
            QVERIFY2(shown.first().text.contains(mention), qPrintable(shown.first().text));
        // The entry stays on the screen.
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->text(),
                 QStringLiteral("7"));
        QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))->currentText(),
                 QStringLiteral("Jagung"));
    }
    const QStringList before = stored ? QStringList{"0001", "0002"} : QStringList{"0001"};
    QCOMPARE(column(QStringLiteral("SELECT RecNo FROM tblTransactions ORDER BY RecNo")), before);
    QCOMPARE(column(QStringLiteral("SELECT No FROM tblTicketNo")),
             QStringList{QString::number(before.size())});

    // The server is back: the next save works in the same window.
    MessageBox::clearShown();
    window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
        ->setEditText(QStringLiteral("Jagung"));
    window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(QStringLiteral("9"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    const QString next = QStringLiteral("%1").arg(before.size() + 1, 4, 10, QLatin1Char('0'));
    QCOMPARE(column(QStringLiteral("SELECT RecNo FROM tblTransactions ORDER BY RecNo")),
             before + QStringList{next});
    QCOMPARE(column(QStringLiteral("SELECT Weight FROM tblTransactions WHERE RecNo = '") + next +
                    QStringLiteral("'")),
             QStringList{"9"});
}

// The station keeps its server session between saves. An administrator (or a
// server restart) ends it while the station stands idle: the next save opens
// a new session and is stored once, with nothing told to the operator.
void OutageTest::keptSessionEndedBetweenSaves() {
    QVERIFY(run({"SET client_min_messages TO warning", "DROP SCHEMA public CASCADE",
                 "CREATE SCHEMA public"}));
    QTemporaryDir dir;
    QVERIFY(m_server.writeStation(dir.path(), m_database, m_server.password));
    TestWindow window(dir.path());
    window.settings()->update([](AppSettingsRecord& s) { s.PrintTicketWhenSaved = 0; });
    auto save = [&window](const QString& weight) {
        MessageBox::clearShown();
        window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
            ->setEditText(QStringLiteral("Jagung"));
        window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(weight);
        window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    };
    const QString backends =
        QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'Brevan'");
    save(QStringLiteral("5"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    const QStringList kept = column(backends);
    QVERIFY(!kept.isEmpty()); // the save's session stays open
    QVERIFY(run({"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                 "application_name = 'Brevan'"}));
    save(QStringLiteral("7"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    QCOMPARE(column(QStringLiteral("SELECT RecNo FROM tblTransactions ORDER BY RecNo")),
             (QStringList{"0001", "0002"}));
    QCOMPARE(column(QStringLiteral("SELECT Weight FROM tblTransactions ORDER BY RecNo")),
             (QStringList{"5", "7"}));
    QCOMPARE(column(QStringLiteral("SELECT No FROM tblTicketNo")), QStringList{"2"});
    // A third save goes on the new session, which is kept in its turn.
    save(QStringLiteral("9"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), QStringList{"3"});
}

QTEST_MAIN(OutageTest)
#include "tst_outage.moc"
