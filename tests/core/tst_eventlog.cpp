// The log: one line per event with the time and level in the day's file,
// a new file each day, files past the kept days removed at opening, and no
// password in any line.

#include "core/Clock.h"
#include "core/EventLog.h"
#include "widgets/TestSeams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the whole file as UTF-8 and splits it into lines, dropping empty ones, so the newline
// after the last event adds no entry. A missing or unreadable file gives an empty list, which
// makes the comparison fail rather than the test stop.
QStringList linesOf(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. Open and close and the clock are reached through static
    // calls, so closing the log and resetting the clock keeps one test's folder and fixed time out
    // of the next.
    void cleanup() {
        EventLog::close();
        Clock::reset();
    }

    void linesGoToTheDaysFile() {
        QTemporaryDir station;
        // Set 1.75 seconds before midnight. The .250 milliseconds appear in both March lines, and
        // the next write after the clock moves lands in the next day's file.
        Clock::set(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 58, 250)));
        QVERIFY(EventLog::open(station.path()));
        QCOMPARE(EventLog::folder(), station.filePath(QStringLiteral("Log")));
        logInfo(QStringLiteral("Brevan dimulai"));
        // The embedded newline comes out as " | " in the expected line, so one event stays one
        // line of the file.
        logError(QStringLiteral("Gagal menyimpan:\nbaris kedua"));
        // The clock moves past midnight without reopening the log, so the day's file is chosen at
        // each write, not at opening.
        Clock::set(QDateTime(QDate(2026, 4, 1), QTime(0, 0, 1)));
        logWarning(QStringLiteral("hari baru"));

        const QString march = station.filePath(QStringLiteral("Log/brevan-2026-03-31.log"));
        QCOMPARE(EventLog::fileFor(QDate(2026, 3, 31)), march);
        QCOMPARE(linesOf(march),
                 QStringList({"2026-03-31T23:59:58.250 INFO Brevan dimulai",
                              "2026-03-31T23:59:58.250 ERROR Gagal menyimpan: | baris kedua"}));
        QCOMPARE(linesOf(station.filePath(QStringLiteral("Log/brevan-2026-04-01.log"))),
                 QStringList({"2026-04-01T00:00:01.000 WARNING hari baru"}));

        // Closed: nothing more reaches the file.
        EventLog::close();
        // Logging after close must be harmless: the March file still holds exactly its two lines.
        logInfo(QStringLiteral("tanpa berkas"));
        QCOMPARE(linesOf(march).size(), 2);
    }

    // Day files dated more than 30 days back go at opening; today's, the
    // last 30 days' and other files stay.
    void oldFilesRemovedAtOpening() {
        QTemporaryDir station;
        // Each name becomes an empty file. With today 2026-03-31, 02-28 is 31 days back and goes,
        // while 03-01 is exactly 30 days back and stays. A name without a readable date and a
        // non-log file are left alone.
        QVERIFY(QDir(station.path()).mkpath(QStringLiteral("Log")));
        const QStringList names = {"brevan-2026-02-28.log", "brevan-2026-03-01.log",
                                   "brevan-2026-03-31.log", "catatan.txt", "brevan-rusak.log"};
        for (const QString& name : names) {
            QFile file(station.filePath(QStringLiteral("Log/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Clock::set(QDateTime(QDate(2026, 3, 31), QTime(8, 0)));
        QVERIFY(EventLog::open(station.path()));
        QDir log(station.filePath(QStringLiteral("Log")));
        // Sorted by name, so the expected list is in alphabetical order, not the order of
        // creation.
        QCOMPARE(log.entryList(QDir::Files, QDir::Name),
                 QStringList({"brevan-2026-03-01.log", "brevan-2026-03-31.log", "brevan-rusak.log",
                              "catatan.txt"}));
    }

    void passwordsNeverLogged_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // The PWD value is masked while every other key of the connection string stays as written.
        QTest::newRow("connection string")
            << "Driver={PostgreSQL Unicode};Server=db;UID=brevan;PWD=Rahasia9;Database=b"
            << "Driver={PostgreSQL Unicode};Server=db;UID=brevan;PWD=***;Database=b";
        // A braced value is masked whole, braces included, even though it holds a ';' that would
        // otherwise end it.
        QTest::newRow("braced") << "UID=a;PWD={Rah;asia9};"
                                << "UID=a;PWD=***;";
        QTest::newRow("password key") << "Setting berubah: Password = Rahasia9 lalu"
                                      << "Setting berubah: Password = *** lalu";
        QTest::newRow("libpq") << "host=db password=Rahasia9 dbname=b"
                               << "host=db password=*** dbname=b";
        // The word Password with no '=' after it is not a key, so the text passes unchanged.
        QTest::newRow("plain text") << "Kata Password salah"
                                    << "Kata Password salah";
    }
    void passwordsNeverLogged() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        // A fresh folder for each row, so the day's file holds only this row's single line.
        QTemporaryDir station;
        Clock::set(QDateTime(QDate(2026, 3, 31), QTime(8, 0)));
        QVERIFY(EventLog::open(station.path()));
        logError(text);
        const QStringList lines = linesOf(EventLog::fileFor(QDate(2026, 3, 31)));
        QCOMPARE(lines, QStringList({"2026-03-31T08:00:00.000 ERROR " + logged}));
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
