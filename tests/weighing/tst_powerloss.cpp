// Power loss: a station without a window (tools/powerloss-station) runs the
// program's own save, or its settings save, in a loop and prints each save it
// has confirmed. The test kills it with SIGKILL at random moments (seeded),
// starts it again on the same folder, and finally checks what is stored:
// every confirmed save exactly once, no ticket number twice, no gap, no half
// save, and the ledger verifies after every kill; Setting.dat always the old or
// the new file, never empty or mixed.
//
// BREVAN_POWERLOSS_SEED and BREVAN_POWERLOSS_KILLS change the seed and the
// number of kill points.

#include "Generation.h"
#include "TestStation.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerCheck.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "weighing/TicketCounter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

// The file WriteDefaultSettings makes.
const QByteArray DefaultFile = "[Setting]\r\nDecDigit=0\r\nSatuan=kg\r\nPrintTo=0\r\n"
                               "WeighSource=1\r\nSetting=9600,N,8,1\r\nPrintTicketWhenSaved=1\r\n"
                               "Operator=Operator\r\nCommPort=0\r\nCommMode=1\r\n";

QByteArray expectedSettingsFile(int generation) {
    QByteArray text = DefaultFile;
    if (generation == 0)
        return text;
    for (const auto& [key, value] : generationSettings(generation))
        text = WriteINIText(text, "Setting", key.toUtf8(), value.toUtf8());
    return text;
}

struct Run {
    QStringList lines; // everything the station printed
    bool endedByItself = false;
    QString error; // its standard error, when it ended by itself
};

class KillingRunner {
public:
    KillingRunner(QString folder, QString mode, QRandomGenerator* random)
        : m_folder(std::move(folder)), m_mode(std::move(mode)), m_random(random) {}

    // Starts the station and kills it at a random moment: now and then during
    // the start-up, mostly after a random number of confirmed saves and a
    // random fraction of the next one.
    Run runOnce() {
        QProcess process;
        process.start(QStringLiteral(POWERLOSS_STATION), {m_folder, m_mode});
        Run run;
        if (!process.waitForStarted(30000)) {
            run.endedByItself = true;
            run.error = process.errorString();
            return run;
        }
        if (m_random->bounded(5) == 0) {
            QThread::usleep(m_random->bounded(150000));
        } else {
            const int confirmations = m_random->bounded(6);
            int seen = -1; // READY first
            QElapsedTimer waited;
            waited.start();
            while (seen < confirmations && waited.elapsed() < 60000 &&
                   process.state() == QProcess::Running) {
                if (!process.canReadLine())
                    process.waitForReadyRead(100);
                while (process.canReadLine()) {
                    run.lines << QString::fromUtf8(process.readLine()).trimmed();
                    ++seen;
                }
            }
            QThread::usleep(m_random->bounded(4000));
        }
        if (process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(30000);
        } else {
            run.endedByItself = true;
        }
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                run.lines << QString::fromUtf8(line).trimmed();
        }
        if (run.endedByItself)
            run.error = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private:
    QString m_folder;
    QString m_mode;
    QRandomGenerator* m_random;
};

QString describe(const Run& run) {
    return QStringLiteral("the station ended by itself: %1 %2")
        .arg(run.lines.join(QLatin1Char('|')), run.error);
}

} // namespace

class PowerLossTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savesSurviveKills();
    void settingsSurviveKills();

private:
    quint32 m_seed = 20240611;
    int m_kills = 100;
};

void PowerLossTest::initTestCase() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("BREVAN_POWERLOSS_SEED").toUInt(&ok);
    if (ok)
        m_seed = seed;
    const int kills = qEnvironmentVariableIntValue("BREVAN_POWERLOSS_KILLS", &ok);
    if (ok && kills > 0)
        m_kills = kills;
    qInfo("seed %u, %d kill points per path", m_seed, m_kills);
}

void PowerLossTest::savesSurviveKills() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QRandomGenerator random(m_seed);
    KillingRunner runner(dir.path(), QStringLiteral("saves"), &random);

    QMap<qint64, int> confirmed; // ticket number -> times the station confirmed it
    const QString path = dir.filePath(QStringLiteral("dBaseBrevan.db"));
    int verified = 0;
    for (int i = 0; i < m_kills; ++i) {
        const Run run = runner.runOnce();
        QVERIFY2(!run.endedByItself, qPrintable(describe(run)));
        for (const QString& line : run.lines) {
            QVERIFY2(!line.startsWith(QLatin1String("PROBLEM")), qPrintable(line));
            if (line.startsWith(QLatin1String("SAVED ")))
                ++confirmed[line.mid(6).toLongLong()];
        }
        // The ledger holds after every kill (once the first start made the
        // key and the database).
        if (!QFile::exists(dir.filePath(LedgerKeyFileName)) || !QFile::exists(path))
            continue;
        QStringList lines;
        const VerifyStatus status = VerifyStation(FileDatabase(path), &lines);
        QVERIFY2(status == VerifyHolds, qPrintable(QStringLiteral("after kill %1: ").arg(i) +
                                                   lines.join(QLatin1Char('\n'))));
        ++verified;
    }

    // What a restarted station finds.
    QVERIFY(UseTestDatabase(path));
    const Result<PreparedDatabase> state = PrepareDatabase(TestDatabase());
    QVERIFY2(state, qPrintable(state.error().message()));
    const Connection connection = OpenTestConnection();
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    QSqlQuery query(connection.database());

    QVERIFY(query.exec(QStringLiteral("SELECT RecNo, ProdCode FROM tblTransactions")));
    QMap<QString, int> stored; // RecNo -> rows
    QMap<QString, int> productUse;
    while (query.next()) {
        ++stored[query.value(0).toString()];
        ++productUse[query.value(1).toString()];
    }
    QVERIFY(query.exec(QStringLiteral("SELECT Name FROM tblProducts")));
    QSet<QString> products;
    while (query.next())
        products.insert(query.value(0).toString());
    QVERIFY(query.exec(QStringLiteral("SELECT No FROM tblTicketNo ORDER BY DT")));
    const qint64 counter = query.next() ? query.value(0).toLongLong() : 0;

    int lost = 0;
    int confirmedTwice = 0;
    for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it) {
        if (!stored.contains(TicketText(it.key())))
            ++lost;
        if (it.value() > 1)
            ++confirmedTwice;
    }
    int storedTwice = 0;
    for (const int rows : stored)
        storedTwice += rows > 1 ? 1 : 0;
    int gaps = 0;
    for (qint64 n = 1; n <= counter; ++n)
        gaps += stored.contains(TicketText(n)) ? 0 : 1;
    // A killed save stores all of its effects or none: each new product has
    // exactly its one transaction.
    int halfSaves = 0;
    for (auto it = productUse.cbegin(); it != productUse.cend(); ++it)
        halfSaves += (it.value() == 1 && products.contains(it.key())) ? 0 : 1;
    halfSaves += int(products.size()) - int(productUse.size());
    const int unconfirmed = int(stored.size()) - int(confirmed.size());

    qInfo("power loss during saves: kill points tried %d, saves confirmed %d, saves found %d "
          "(%d stored but not yet confirmed when killed), duplicates %d, lost %d, gaps %d, "
          "half-stored saves %d, counter %lld, ledger verified after %d kills",
          m_kills, int(confirmed.size()), int(stored.size()), unconfirmed,
          confirmedTwice + storedTwice, lost, gaps, halfSaves, counter, verified);
    QVERIFY2(!confirmed.isEmpty(), "no save was confirmed at all");
    QVERIFY(verified > 0);
    QCOMPARE(lost, 0);
    QCOMPARE(confirmedTwice, 0);
    QCOMPARE(storedTwice, 0);
    QCOMPARE(gaps, 0);
    QCOMPARE(qint64(stored.size()), counter);
    QCOMPARE(halfSaves, 0);
    QVERIFY(unconfirmed >= 0 && unconfirmed <= m_kills);
}

void PowerLossTest::settingsSurviveKills() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Setting.dat"));
    QRandomGenerator random(m_seed + 1);
    KillingRunner runner(dir.path(), QStringLiteral("settings"), &random);

    int newest = -1; // the newest generation the station confirmed
    int confirmations = 0;
    int oldFiles = 0;
    int newFiles = 0;
    bool fileSeen = false;
    for (int i = 0; i < m_kills; ++i) {
        const Run run = runner.runOnce();
        QVERIFY2(!run.endedByItself, qPrintable(describe(run)));
        for (const QString& line : run.lines) {
            QVERIFY2(!line.startsWith(QLatin1String("PROBLEM")), qPrintable(line));
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 2 &&
                (words[0] == QLatin1String("READY") || words[0] == QLatin1String("SETTINGS"))) {
                newest = qMax(newest, words[1].toInt());
                confirmations += words[0] == QLatin1String("SETTINGS") ? 1 : 0;
            }
        }

        QFile settings(file);
        if (!settings.exists()) {
            // Only a first start that was killed before its defaults were in
            // place leaves no file.
            QVERIFY2(!fileSeen && newest < 0, "Setting.dat disappeared");
            continue;
        }
        fileSeen = true;
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        const int generation = generationOf(ReadINI("Setting", "Operator", file));
        QVERIFY2(generation >= 0 && text == expectedSettingsFile(generation),
                 qPrintable(QStringLiteral("after kill %1 Setting.dat is neither an old nor a new "
                                           "file:\n%2")
                                .arg(i)
                                .arg(QString::fromUtf8(text))));
        // The confirmed generation, or the one being written when the kill came.
        QVERIFY2(generation >= qMax(newest, 0) && generation <= newest + 1,
                 qPrintable(QStringLiteral("after kill %1 Setting.dat holds generation %2, "
                                           "the station had confirmed %3")
                                .arg(i)
                                .arg(generation)
                                .arg(newest)));
        (generation == newest ? oldFiles : newFiles) += 1;
        newest = qMax(newest, generation);
    }
    QStringList leftovers = QDir(dir.path()).entryList(QDir::Files);
    leftovers.removeAll(QStringLiteral("Setting.dat"));
    qInfo("power loss during settings saves: kill points tried %d, generations confirmed %d, "
          "files found old %d, new %d, empty or mixed 0, leftover temporary files %d",
          m_kills, confirmations, oldFiles, newFiles, int(leftovers.size()));
    QVERIFY2(confirmations > 0, "no settings save was confirmed at all");
}

QTEST_GUILESS_MAIN(PowerLossTest)
#include "tst_powerloss.moc"
