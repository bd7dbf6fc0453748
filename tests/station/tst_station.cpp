#include "TestStation.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "records/StationCheck.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "weighing/SaveTransaction.h"
#include "weighing/SettingsRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

SaveRequest weighing(double weight) {
    SaveRequest request;
    request.productText = QStringLiteral("Beras");
    request.weight = weight;
    request.weightShown = QString::number(weight);
    request.unit = QStringLiteral("kg");
    request.moment = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    request.operatorName = QStringLiteral("Budi");
    return request;
}

} // namespace

class StationTest : public QObject {
    Q_OBJECT
private slots:
    // What a start may make depends on what the station is opened for.
    void openMakesOnlyWhatThePurposeNeeds_data() {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<bool>("databaseMade");
        QTest::addColumn<bool>("settingsWritten");
        QTest::newRow("window") << int(StationPurpose::Window) << true << true;
        QTest::newRow("writer") << int(StationPurpose::Saving) << true << false;
        QTest::newRow("check") << int(StationPurpose::Checking) << false << false;
    }
    void openMakesOnlyWhatThePurposeNeeds() {
        QFETCH(int, purpose);
        QFETCH(bool, databaseMade);
        QFETCH(bool, settingsWritten);
        TestStation station;
        QVERIFY(station.isValid());
        QVERIFY2(station.open(StationPurpose(purpose)), qPrintable(station.openError()));
        QCOMPARE(QFile::exists(station.databasePath()), databaseMade);
        QCOMPARE(QFile::exists(station.filePath(QStringLiteral("Setting.dat"))), settingsWritten);
        QCOMPARE(QFile::exists(station.filePath(LedgerKeyFileName)), databaseMade);
        QVERIFY(station.station()->database().isValid());
        QCOMPARE(station.station()->database().source().database, station.databasePath());
    }

    // A verb or tool given a folder that is not there says so, and makes
    // nothing there.
    void missingFolderIsNamed_data() {
        QTest::addColumn<int>("purpose");
        QTest::newRow("writer") << int(StationPurpose::Saving);
        QTest::newRow("check") << int(StationPurpose::Checking);
    }
    void missingFolderIsNamed() {
        QFETCH(int, purpose);
        TestStation station;
        const QString missing = QDir(station.folder()).filePath(QStringLiteral("tidak-ada"));
        const auto opened = Station::open(missing, StationPurpose(purpose));
        QVERIFY(!opened);
        QVERIFY2(opened.error().message().startsWith(QStringLiteral("Folder stasiun ")),
                 qPrintable(opened.error().message()));
        QVERIFY(opened.error().message().contains(QDir::toNativeSeparators(missing)));
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Two stations in one process keep their own ledger: each entry names
    // its own station, each head and key lies beside its own database, and
    // each ledger holds under its own key.
    void twoStationsInOneProcessKeepTheirOwnLedger() {
        TestStation first, second;
        QVERIFY(first.writeSettings("[Setting]\r\nStation=Timbangan A\r\n"));
        QVERIFY(second.writeSettings("[Setting]\r\nStation=Timbangan B\r\n"));
        QVERIFY2(first.open(), qPrintable(first.openError()));
        QVERIFY2(second.open(), qPrintable(second.openError()));
        for (int round = 0; round < 2; ++round) {
            QVERIFY(SaveTransaction(first.database(), weighing(10 + round)));
            QVERIFY(SaveTransaction(second.database(), weighing(20 + round)));
        }
        // Every entry of each ledger (its start and its saves) names its own station.
        QCOMPARE(first.count(QStringLiteral("tblLedger"), QStringLiteral("Station = ?"),
                             {QStringLiteral("Timbangan A")}),
                 3);
        QCOMPARE(first.count(QStringLiteral("tblLedger")), 3);
        QCOMPARE(second.count(QStringLiteral("tblLedger"), QStringLiteral("Station = ?"),
                              {QStringLiteral("Timbangan B")}),
                 3);
        QCOMPARE(second.count(QStringLiteral("tblLedger")), 3);
        for (TestStation* station : {&first, &second}) {
            const Result<std::optional<LedgerHead>> head =
                ReadLedgerHead(station->filePath(LedgerHeadFileName));
            QVERIFY(head && *head);
            QCOMPARE((*head)->seq,
                     station->field(QStringLiteral("SELECT MAX(Seq) FROM tblLedger")).toLongLong());
            const StationLedgerState state = CheckStationLedger(station->database());
            QVERIFY2(state.holds(), qPrintable(state.text()));
        }
        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray firstKey = bytes(first.filePath(LedgerKeyFileName));
        QVERIFY(!firstKey.isEmpty());
        QVERIFY(firstKey != bytes(second.filePath(LedgerKeyFileName)));
    }

    // The window's start compares Setting.dat as loaded with the last
    // recorded settings: a start after a recorded change records nothing,
    // a hand edit since is recorded once with the values of the file.
    void windowStartRecordsOnlyARealHandEdit() {
        TestStation station;
        Station* first = station.open(StationPurpose::Window);
        QVERIFY2(first, qPrintable(station.openError()));
        const QString settingsFile = station.filePath(QStringLiteral("Setting.dat"));
        QVERIFY(RecordSettingsChange(first->database(), AppSettingsRecord(),
                                     first->settings().record(), QStringLiteral("Budi"),
                                     SettingsChangeSource::Dialog));
        const QString settingsEntries = QStringLiteral("Kind = 'settings'");
        QCOMPARE(station.count(QStringLiteral("tblLedger"), settingsEntries), 1);

        QVERIFY(Station::open(station.folder(), StationPurpose::Window));
        QCOMPARE(station.count(QStringLiteral("tblLedger"), settingsEntries), 1);

        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("Operator"),
                         QStringLiteral("Sari"), settingsFile));
        QVERIFY(Station::open(station.folder(), StationPurpose::Window));
        QCOMPARE(station.count(QStringLiteral("tblLedger"), settingsEntries), 2);
        const QString extra =
            station
                .field(QStringLiteral("SELECT Extra FROM tblLedger WHERE Kind = 'settings' ORDER "
                                      "BY Seq DESC LIMIT 1"))
                .toString();
        QVERIFY2(extra.contains(QStringLiteral("Sari")), qPrintable(extra));
        QVERIFY(Station::open(station.folder(), StationPurpose::Window));
        QCOMPARE(station.count(QStringLiteral("tblLedger"), settingsEntries), 2);
    }

    // A check beside a station that keeps saving finds nothing: the head,
    // the witness copy and then the rows and their entries are read in that
    // order, each read of the database from one moment, whatever commits
    // while the check runs. (A check that meets a file changing all through
    // its copy says it could not check; that is no finding.)
    void checkBesideSavesFindsNothing() {
        TestStation station;
        QVERIFY(station.writeSettings("[Database]\r\nLedgerWitness=witness\r\n"));
        QVERIFY(QDir(station.folder()).mkpath(QStringLiteral("witness")));
        QVERIFY2(station.open(), qPrintable(station.openError()));
        for (int i = 0; i < 50; ++i)
            QVERIFY(SaveTransaction(station.database(), weighing(i)));
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0};
        // A thread of Qt, as the program's own are: its kept connection closes
        // when it ends.
        std::unique_ptr<QThread> saver(QThread::create([&] {
            for (int i = 0; !stop; ++i) {
                if (SaveTransaction(station.database(), weighing(1000 + i)))
                    ++saved;
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + i % 5));
            }
        }));
        saver->start();
        QStringList found;
        int checked = 0;
        for (int round = 0; round < 20 && found.isEmpty(); ++round) {
            const StationLedgerState state = CheckStationLedger(station.database());
            if (state.status == VerifyFoundSomething)
                found = state.lines;
            else if (state.holds())
                ++checked;
        }
        stop = true;
        saver->wait();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY(checked > 0);
        QVERIFY(saved > 0);
        QVERIFY(CheckStationLedger(station.database()).holds());
    }
};

QTEST_MAIN(StationTest)
#include "tst_station.moc"
