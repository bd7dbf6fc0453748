/*
 * Runs the built program as a separate process with no display and checks its command-line verbs:
 * help and version output, argument errors, export, backup, restore and paper-ticket verification.
 * brevan() starts each run and returns its exit code and both output streams. The other helpers
 * build stations and read back logs, files and stored tickets. initTestCase builds the station in
 * m_dir by hand, from the schema and three rows, and the tests that only read share it. Tests that
 * tamper with a station or need real saves with a ledger build their own in a QTemporaryDir
 * through STATION_SAVER.
 */
#include "ReadBack.h"
#include "Sqlite3Tool.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of one run. exitCode stays -1 when the run did not finish in time or ended
// abnormally, so any comparison with 0, 1 or 2 fails.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Where a run's standard output goes besides back to the test.
enum class Output { Read, FullDisk, ClosedPipe };

// Runs the program without any display: a verb that needed one would fail.
Run brevan(const QStringList& arguments, Output output = Output::Read) {
    QProcess process;
    // /dev/full accepts the open but fails every write for lack of space, so the program's output
    // fails while the process itself keeps running normally.
    if (output == Output::FullDisk)
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    if (output == Output::ClosedPipe) {
        // A pipe whose reader is gone before the program writes.
        process.setChildProcessModifier([] {
            // This runs in the child between fork and exec. A new pipe's read end is closed and
            // its write end replaces standard output, so the program starts with an output that
            // nobody reads.
            int ends[2];
            // If pipe() fails, standard output stays as QProcess set it up, and the run sees an
            // ordinary readable output.
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
            }
        });
    }
    // Both display variables are removed and QT_QPA_PLATFORM names a plugin that does not exist,
    // so neither a display server nor some other platform plugin can be picked up.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BREVAN_PROGRAM), arguments);
    Run run;
    // The run gets sixty seconds at most. A timeout or a crash returns the default Run, whose
    // output texts are also left empty.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Both streams are read only after the process has ended, and they are decoded as local 8-bit
    // text.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A station in folder that has saved count weighings with the program's own
// save (its ledger, key and head made as a window makes them), with a Log
// folder so that verbs log there. False when the saves failed.
bool savingStation(const QString& folder, int count) {
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Log")));
    QProcess saver;
    // STATION_SAVER gets the folder and the count as arguments. It has up to two minutes, and only
    // a normal exit with code 0 counts as success.
    saver.start(QStringLiteral(STATION_SAVER), {folder, QString::number(count)});
    return saver.waitForFinished(120000) && saver.exitStatus() == QProcess::NormalExit &&
           saver.exitCode() == 0;
}

// Joins every brevan-*.log file in the station's Log folder into one text, skipping files that
// cannot be opened. A station without logs gives an empty text.
QString logOf(const QString& station) {
    QString text;
    const QDir log(QDir(station).filePath(QStringLiteral("Log")));
    for (const QString& day : log.entryList({QStringLiteral("brevan-*.log")}, QDir::Files)) {
        QFile file(log.filePath(day));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// A missing or unreadable file reads as "(none)". So a file that was absent before and is still
// absent compares equal, while a file that appeared in between does not.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The ticket numbers stored in a station's database.
QStringList storedTickets(const QString& station) {
    QStringList tickets;
    {
        // The connection has its own name, so it cannot collide with the "setup" or "copy"
        // connections of other tests. It is opened read-only.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "tickets");
        db.setDatabaseName(QDir(station).filePath(QStringLiteral("dBaseBrevan.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // If the database cannot be opened, the list stays empty, and the caller's size check then
        // fails.
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT RecNo FROM tblTransactions"));
            while (query.next())
                tickets << query.value(0).toString();
        }
        db.close();
    }
    // removeDatabase comes after the block, once db and the query have been destroyed, so no
    // QSqlDatabase still refers to the connection when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("tickets"));
    return tickets;
}

} // namespace

// Lets the Output enum be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Output)

class CommandLineTest : public QObject {
    Q_OBJECT
private:
    // Holds the shared station and the files written by the tests that use it; the whole folder
    // goes away with the test object.
    QTemporaryDir m_dir;
    QString m_station;

private slots:
    // A station folder with a database of three weighings and a unit of its own.
    void initTestCase() {
        m_station = m_dir.filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkpath(m_station));
        // The unit "ton" is what exportWritesTheRange later expects in the weight column's title,
        // "Berat (ton)".
        writeFile(QDir(m_station).filePath(QStringLiteral("Setting.dat")),
                  "[Setting]\r\nSatuan=ton\r\n");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "setup");
            db.setDatabaseName(QDir(m_station).filePath(QStringLiteral("dBaseBrevan.db")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QFile schema(QStringLiteral(BREVAN_SOURCE_DIR "/resources/schema.sql"));
            QVERIFY(schema.open(QIODevice::ReadOnly));
            // The schema is run one statement at a time, split at each semicolon. Pieces that are
            // only whitespace, such as the text after the last statement, are skipped.
            for (const QString& statement :
                 QString::fromUtf8(schema.readAll()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!statement.trimmed().isEmpty())
                    QVERIFY2(query.exec(statement), qPrintable(statement));
            }
            // Three rows. The first product name holds a comma and double quotes, to test CSV
            // quoting. 0002 sits exactly at midnight after 0001's day and 0003 one second later,
            // so a one-day export shows where the range ends.
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) VALUES "
                "('0001', 'Beras, \"super\"', 1.5, '2026-03-01 08:00:00', 'Budi'), "
                "('0002', 'Gula', 2, '2026-03-02 00:00:00', 'Budi'), "
                "('0003', 'Kopi', 3, '2026-03-02 00:00:01', 'Budi')")));
            db.close();
        }
        // Removed after the block for the same reason as in storedTickets.
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }

    void helpAndVersion() {
        const Run help = brevan({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // Each piece must appear somewhere in the help text on standard output; on failure the
        // whole text is printed.
        for (const char* part : {"--station DIR", "backup [--output FILE]", "export --from",
                                 "] verify", "~/.local/share/brevan", "folder berkas programnya"})
            QVERIFY2(help.out.contains(QLatin1String(part)), qPrintable(help.out));
    }

    // The version and the SHA-256 of the executable that runs, as sha256sum
    // reads the file.
    void versionNamesTheBuild() {
        const Run version = brevan({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // Exactly two lines are expected: the program name with BREVAN_VERSION, then the hash
        // line.
        const QStringList lines = version.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("brevan " BREVAN_VERSION));
        QProcess sha256sum;
        // sha256sum prints the digest, a space and the file name. section keeps the text before
        // the first space, which must be the 64 characters of a SHA-256 digest.
        sha256sum.start(QStringLiteral("sha256sum"), {QStringLiteral(BREVAN_PROGRAM)});
        QVERIFY(sha256sum.waitForFinished(30000) && sha256sum.exitCode() == 0);
        const QString hash =
            QString::fromLatin1(sha256sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(hash.size(), 64);
        QCOMPARE(lines.at(1), QStringLiteral("SHA-256: ") + hash);
    }

    // A report that cannot be written to standard output (a full disk, a
    // reader gone) ends the verb with 2 and says why on standard error.
    void unwritableStandardOutputExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Output>("output");
        QTest::newRow("help") << QStringList{"--help"} << Output::FullDisk;
        QTest::newRow("version") << QStringList{"--version"} << Output::FullDisk;
        QTest::newRow("backup") << QStringList{"backup", "--output", "full.db"} << Output::FullDisk;
        QTest::newRow("export") << QStringList{"export",     "--from",   "2026-03-01", "--to",
                                               "2026-03-01", "--output", "full.csv"}
                                << Output::FullDisk;
        // The same backup as the row above, but standard output is a pipe whose reader is already
        // gone instead of a full device.
        QTest::newRow("backup, closed pipe")
            << QStringList{"backup", "--output", "full.db"} << Output::ClosedPipe;
    }
    void unwritableStandardOutputExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(Output, output);
        // Arguments starting with "full." become paths in m_dir, so a verb's own file lands in the
        // temporary folder and only standard output is unwritable.
        for (QString& part : arguments) {
            if (part.startsWith(QLatin1String("full.")))
                part = m_dir.filePath(part);
        }
        const Run run = brevan(QStringList{"--station", m_station} + arguments, output);
        // The run must end normally with code 2. A process killed by the failed write would come
        // back from brevan() with -1 and fail this check.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Keluaran standar tidak dapat ditulis")),
                 qPrintable(run.err));
    }

    void wrongArgumentsExitWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << "Argumen tidak dikenal: --bogus";
        // Qt's own -platform option must be refused like any other unknown argument, not taken up
        // by Qt.
        QTest::newRow("Qt's own option")
            << QStringList{"-platform", "xcb"} << "Argumen tidak dikenal: -platform";
        QTest::newRow("unknown verb")
            << QStringList{"pulihkan"} << "Perintah tidak dikenal: pulihkan";
        QTest::newRow("restore without a backup")
            << QStringList{"restore"} << "restore perlu satu berkas cadangan";
        QTest::newRow("paper ticket without its code")
            << QStringList{"verify", "--ticket", "0042"} << "--ticket dan --code dipakai bersama";
        QTest::newRow("ticket for backup") << QStringList{"backup", "--ticket", "0042"}
                                           << "--ticket hanya dipakai dengan perintah verify";
        QTest::newRow("ledger without what to do")
            << QStringList{"ledger"} << "ledger perlu public-key";
        QTest::newRow("output for verify")
            << QStringList{"verify", "--output", "x.txt"} << "--output tidak dipakai dengan verify";
        // A second verb is reported as an unknown argument.
        QTest::newRow("two verbs")
            << QStringList{"backup", "export"} << "Argumen tidak dikenal: export";
        QTest::newRow("export without --to")
            << QStringList{"export", "--from", "2026-03-01", "--output", "x.csv"}
            << "export perlu --to";
        // A day missing from the calendar is refused, and the message must name the expected date
        // format.
        QTest::newRow("day that does not exist")
            << QStringList{"export",     "--from",   "2026-02-30", "--to",
                           "2026-03-01", "--output", "x.csv"}
            << "YYYY-MM-DD";
        QTest::newRow("range backwards")
            << QStringList{"export",     "--from",   "2026-03-02", "--to",
                           "2026-03-01", "--output", "x.csv"}
            << "jatuh setelah";
        QTest::newRow("other file kind")
            << QStringList{"export",     "--from",   "2026-03-01", "--to",
                           "2026-03-01", "--output", "x.ods"}
            << ".csv atau .xlsx";
        QTest::newRow("dates for a backup")
            << QStringList{"backup", "--from", "2026-03-01"} << "hanya dipakai dengan export";
        QTest::newRow("output without a verb")
            << QStringList{"--output", "x.db"} << "hanya dipakai dengan perintah";
        QTest::newRow("station without a folder")
            << QStringList{"backup", "--station"} << "--station perlu nama folder.";
        QTest::newRow("date without a value")
            << QStringList{"export", "--output", "x.csv", "--to"} << "--to perlu nilai.";
        // A switch written with "=" and a value is refused, not run with its value ignored.
        QTest::newRow("value for a switch")
            << QStringList{"--version=2"} << "--version tidak memakai nilai.";
    }
    void wrongArgumentsExitWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // No --station is given, so each row is refused on its arguments alone: exit code 2, the
        // message on standard error and nothing on standard output.
        const Run run = brevan(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    void exportWritesTheRange_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "range.csv";
        QTest::newRow("xlsx") << "range.xlsx";
    }
    void exportWritesTheRange() {
        QFETCH(QString, name);
        // Both ends of the range are the first day. 0001, from that morning, and 0002, at the
        // following midnight, are exported, but 0003, one second later, is not: so the expected
        // result is 2 transactions.
        const QString output = m_dir.filePath(name);
        const Run run = brevan({"--station", m_station, "export", "--from", "2026-03-01", "--to",
                                "2026-03-01", "--output", output});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Ekspor selesai: 2 transaksi")),
                 qPrintable(run.out));
        QStringList recNos;
        QString unitTitle;
        if (name.endsWith(QLatin1String(".csv"))) {
            QFile file(output);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The test runs in the C locale: a decimal point, a comma between fields.
            const QList<QStringList> records =
                ParseCsv(QString::fromUtf8(file.readAll().mid(3)), QLatin1Char(','));
            // The first three bytes of the file are dropped before parsing, and the first record
            // is the header. Its fourth field is the weight column's title, and every later record
            // starts with a ticket number.
            unitTitle = records.first().value(3);
            for (const QStringList& record : records.mid(1))
                recNos << record.first();
            // The product with a comma and quotes must come back whole, as one field.
            QCOMPARE(records.at(1).value(1), QStringLiteral("Beras, \"super\""));
        } else {
            QString error;
            const QJsonArray rows = ReadXlsx(output, &error).array();
            QVERIFY2(!rows.isEmpty(), qPrintable(error));
            // Each cell is read as an array whose second element is its text; the fourth cell of
            // the first row holds the weight column's title.
            unitTitle = rows.first().toArray().at(3).toArray().at(1).toString();
            // The rows between the header and the last row are read as ticket rows; the last row
            // is left out.
            for (int row = 1; row + 1 < rows.size(); ++row)
                recNos << rows.at(row).toArray().at(0).toArray().at(1).toString();
        }
        QCOMPARE(unitTitle, QStringLiteral("Berat (ton)"));
        QCOMPARE(recNos, (QStringList{"0001", "0002"}));
    }

    void backupIntoTheBackupFolderOrAFile() {
        // Without --output, the copy goes into the station's Backup folder under a
        // dBaseBrevan-*.db name, which standard output must name. Exactly one such file is
        // expected, so no earlier test may back up m_station without --output.
        const Run run = brevan({"--station", m_station, "backup"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList made = QDir(QDir(m_station).filePath(QStringLiteral("Backup")))
                                     .entryList({QStringLiteral("dBaseBrevan-*.db")});
        QCOMPARE(made.size(), 1);
        QVERIFY(run.out.contains(made.first()));

        const QString output = m_dir.filePath(QStringLiteral("copy.db"));
        // With --output, the copy is a database of its own that must hold all three rows from
        // initTestCase.
        const Run toFile = brevan({"--station", m_station, "backup", "--output", output});
        QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.err));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "copy");
            db.setDatabaseName(output);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM tblTransactions")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 3);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }

    void verbsThatCannotRun_data() {
        QTest::addColumn<QByteArray>("settings"); // Setting.dat of the station
        QTest::addColumn<bool>("database");       // a database file is there
        QTest::addColumn<QStringList>("verb");
        QTest::addColumn<QString>("message");
        // Settings for a server database through the QPSQL driver. A backup of that station must
        // be refused with a message that names pg_dump.
        const QByteArray server = "[Database]\r\nDriver=QPSQL\r\nHost=127.0.0.1\r\nPort=1\r\n"
                                  "Name=brevan\r\nUser=brevan\r\n";
        const QStringList exportVerb{"export",     "--from",   "2026-03-01", "--to",
                                     "2026-03-01", "--output", "out.csv"};
        QTest::newRow("backup of a server")
            << server << false << QStringList{"backup"} << "pg_dump";
        // An empty Setting.dat and no database file: each verb here must be refused with the
        // expected message.
        QTest::newRow("backup without a database")
            << QByteArray() << false << QStringList{"backup"} << "tidak ada";
        QTest::newRow("export without a database")
            << QByteArray() << false << exportVerb << "tidak ada";
        QTest::newRow("verify without a database")
            << QByteArray() << false << QStringList{"verify"} << "tidak ada";
        // Setting.dat/x.db lies under a regular file, so the folder for the copy can never exist.
        QTest::newRow("backup under a file")
            << QByteArray() << true << QStringList{"backup", "--output", "Setting.dat/x.db"}
            << "tidak dapat ditulis";
        // /dev/full exists but is a device, so the backup must be refused with the expected
        // message and nothing written to it.
        QTest::newRow("backup onto a device")
            << QByteArray() << true << QStringList{"backup", "--output", "/dev/full"}
            << "bukan berkas biasa";
    }
    void verbsThatCannotRun() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, database);
        QFETCH(QStringList, verb);
        QFETCH(QString, message);
        // Each row gets an empty station of its own. The only thing taken from m_station is the
        // optional copy of its database.
        QTemporaryDir station;
        writeFile(station.filePath(QStringLiteral("Setting.dat")), settings);
        if (database)
            QVERIFY(QFile::copy(QDir(m_station).filePath(QStringLiteral("dBaseBrevan.db")),
                                station.filePath(QStringLiteral("dBaseBrevan.db"))));
        // Names ending in .db or .csv become paths inside this station. /dev/full ends in neither,
        // so it stays an absolute path.
        for (QString& part : verb) {
            if (part.endsWith(QLatin1String(".db")) || part.endsWith(QLatin1String(".csv")))
                part = station.filePath(part);
        }
        const Run run = brevan(QStringList{"--station", station.path()} + verb);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Nothing is made: no database, no backup, no export.
        QStringList left = QDir(station.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("Setting.dat"));
        // Besides Setting.dat, only the database may remain, and only in the rows that copied one
        // in.
        QCOMPARE(left, database ? QStringList{"dBaseBrevan.db"} : QStringList());
    }

    // backup --output and export --output never write over the station's own
    // files, however the name is written: each file keeps its bytes.
    void stationFilesAreNoTargets_data() {
        QTest::addColumn<QStringList>("verb");
        QTest::addColumn<QString>("target"); // in the station; "link/" goes through a link to it
        const QStringList backup{"backup", "--output"};
        const QStringList exportVerb{"export", "--from",     "2026-03-01",
                                     "--to",   "2026-03-01", "--output"};
        // Each file a running station can hold is tried once, by its plain name, as a backup
        // target.
        for (const char* file :
             {"ledger.key", "ledger.head", "ledger.head.spare", "Setting.dat", "dBaseBrevan.db",
              "dBaseBrevan.db-wal", "dBaseBrevan.db-shm", "brevan.lock", "brevan.save-lock",
              "dbpassword", "Log/catatan.txt"})
            QTest::newRow(file) << backup << QString::fromLatin1(file);
        // The same files reached through ".." or through the link in the temporary folder, so the
        // path given never matches the station's file path as text.
        QTest::newRow("key through ..") << backup << "Log/../ledger.key";
        QTest::newRow("head through a link") << backup << "link/ledger.head";
        QTest::newRow("wal through a link and ..") << backup << "link/Log/../dBaseBrevan.db-wal";
        // The export targets are new files in the station's Log folder, reached directly and
        // through the link.
        QTest::newRow("export into the log") << exportVerb << "Log/brevan-2026-03-01.csv";
        QTest::newRow("export into the log through a link")
            << exportVerb << "link/Log/brevan-2026-03-01.xlsx";
    }
    void stationFilesAreNoTargets() {
        QFETCH(QStringList, verb);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString station = dir.filePath(QStringLiteral("station"));
        // A station with two real saves and their ledger files. "link" is a symbolic link to the
        // station folder.
        QVERIFY(savingStation(station, 2));
        QVERIFY(QFile::link(station, dir.filePath(QStringLiteral("link"))));
        // The files a running station has besides those the saves left.
        for (const char* file : {"dBaseBrevan.db-wal", "dBaseBrevan.db-shm", "brevan.lock",
                                 "dbpassword", "Log/catatan.txt"}) {
            // Station files missing after the saves are written with placeholder bytes, so every
            // listed file exists before the run.
            const QString path = QDir(station).filePath(QString::fromLatin1(file));
            if (!QFile::exists(path))
                writeFile(path, "kept\n");
        }
        // Names starting with "link/" are resolved from the temporary folder, so they pass through
        // the link; all other names are resolved inside the station.
        const QString path = target.startsWith(QLatin1String("link/"))
                                 ? dir.filePath(target)
                                 : QDir(station).filePath(target);
        // For an export into Log the target does not exist yet, so targetBefore is "(none)" and
        // must still be "(none)" after the run.
        const QByteArray targetBefore = contentOf(path);
        QStringList before;
        // A snapshot of every top-level file, hidden ones included, as name=hex of its bytes.
        // Files inside Log are covered only by the target's own comparison.
        for (const QString& file : QDir(station).entryList(QDir::Files | QDir::Hidden))
            before << file + QLatin1Char('=') +
                          QString::fromLatin1(contentOf(QDir(station).filePath(file)).toHex());
        const Run run = brevan(QStringList{"--station", station} + verb + QStringList{path});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("milik stasiun")), qPrintable(run.err));
        QStringList after;
        for (const QString& file : QDir(station).entryList(QDir::Files | QDir::Hidden))
            after << file + QLatin1Char('=') +
                         QString::fromLatin1(contentOf(QDir(station).filePath(file)).toHex());
        QCOMPARE(after, before);
        QCOMPARE(contentOf(path), targetBefore);
        // The export target in Log is also checked by its plain path, which the link rows spell
        // differently.
        QVERIFY(
            !QFile::exists(QDir(station).filePath(QStringLiteral("Log/brevan-2026-03-01.csv"))));
    }

    // Weighings changed behind the program's back do not leave the station:
    // export refuses (exit 1, no file), backup copies but tells it (exit 1),
    // and both are logged. An untouched station exports.
    void changedDataAreNotExported_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("found"); // empty: nothing is found
        // With an empty edit the station stays as the saves left it, and both verbs must succeed.
        QTest::newRow("untouched") << QString() << QString();
        QTest::newRow("weight changed")
            << "UPDATE tblTransactions SET Weight = Weight + 1000 WHERE RecNo = '0002'"
            << "isinya berbeda";
        QTest::newRow("weighing removed") << "DELETE FROM tblTransactions WHERE RecNo = '0001'"
                                          << "hilang dari tblTransactions";
        // Adds ticket 0009, copied from 0003's other columns with weight 5, a row the program
        // itself never saved.
        QTest::newRow("weighing added")
            << "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) SELECT '0009', "
               "ProdCode, 5, DT, Operator FROM tblTransactions WHERE RecNo = '0003'"
            << "tidak ada di buku besar";
    }
    void changedDataAreNotExported() {
        QFETCH(QString, edit);
        QFETCH(QString, found);
        QTemporaryDir station;
        // Three saves made by the program, so the ledger matches the database until an edit is
        // applied.
        QVERIFY(savingStation(station.path(), 3));
        // The edit is written straight into the database file through the sqlite3 tool, without
        // going through the program.
        if (!edit.isEmpty())
            QVERIFY(sqlite3(station.filePath(QStringLiteral("dBaseBrevan.db")), edit));
        // The saves are made during this run, so the current date is used as both ends of the
        // range.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString output = station.filePath(QStringLiteral("keluar.csv"));
        const Run exported = brevan({"--station", station.path(), "export", "--from", today, "--to",
                                     today, "--output", output});
        const QString copy = station.filePath(QStringLiteral("salinan.db"));
        // Backup runs on the same station after export. Its copy must exist whether or not a
        // change was found.
        const Run backup = brevan({"--station", station.path(), "backup", "--output", copy});
        QVERIFY(QFile::exists(copy));
        if (found.isEmpty()) {
            QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
            QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
            QVERIFY(QFile::exists(output));
            return;
        }
        // On a changed station, export exits with 1 and writes no file; backup also exits with 1,
        // though its copy exists. Both messages must contain the finding.
        QCOMPARE(exported.exitCode, 1);
        QVERIFY2(exported.err.contains(QStringLiteral("Ekspor ditolak")) &&
                     exported.err.contains(found),
                 qPrintable(exported.err));
        QVERIFY(!QFile::exists(output));
        QCOMPARE(backup.exitCode, 1);
        QVERIFY2(backup.err.contains(found), qPrintable(backup.err));
        // The station's log must hold the export refusal, the backup's ledger-check entry and the
        // same finding.
        const QString log = logOf(station.path());
        QVERIFY2(log.contains(QStringLiteral("Ekspor ditolak")) &&
                     log.contains(QStringLiteral("Cadangan: Pemeriksaan buku besar")) &&
                     log.contains(found),
                 qPrintable(log));
    }

    // A restore beside a headless station is refused while the station runs
    // (it holds the station's lock from its start to its end), so every save
    // it confirmed stays in the live database; once it ended, the restore runs.
    void restoreBesideASaverLosesNoSave() {
        QTemporaryDir station;
        // One save, then a backup of it to restore from later.
        QVERIFY(savingStation(station.path(), 1));
        const QString backup = station.filePath(QStringLiteral("cadangan.db"));
        QVERIFY(brevan({"--station", station.path(), "backup", "--output", backup}).exitCode == 0);
        // A restore counts as refused only when it exits with 2 and the expected message is on
        // standard error.
        const auto refused = [&] {
            const Run run = brevan({"--station", station.path(), "restore", backup});
            return run.exitCode == 2 && run.err.contains(QStringLiteral("sedang memakai"));
        };

        // Started and waiting to save.
        QProcess saver;
        // With --wait, the saver prints "ready" and waits for a "go" line before it saves 20
        // weighings. The restore is tried during that wait.
        saver.start(QStringLiteral(STATION_SAVER),
                    {station.path(), QStringLiteral("20"), QStringLiteral("--wait")});
        QVERIFY(saver.waitForReadyRead(30000));
        QCOMPARE(saver.readLine().trimmed(), QByteArray("ready"));
        QVERIFY(refused());
        // Once told to go, the saver must finish its 20 saves and exit with 0.
        saver.write("go\n");
        QVERIFY(saver.waitForFinished(60000));
        QCOMPARE(saver.exitCode(), 0);

        // Saving without a pause until it is killed, restores tried meanwhile.
        QProcess looping;
        // In its "saves" mode, POWERLOSS_STATION keeps saving and prints a "SAVED " line for each
        // save it confirms.
        looping.start(QStringLiteral(POWERLOSS_STATION), {station.path(), QStringLiteral("saves")});
        QVERIFY(looping.waitForStarted(30000));
        QByteArray said;
        const auto confirmedSaves = [&] { return said.count("SAVED "); };
        QDeadlineTimer deadline(60000);
        // Output is gathered until five saves are confirmed, the minute runs out, or a full second
        // passes with no output.
        while (confirmedSaves() < 5 && !deadline.hasExpired() && looping.waitForReadyRead(1000))
            said += looping.readAllStandardOutput();
        QVERIFY2(confirmedSaves() >= 5, said.constData());
        // Five restores are tried while saving goes on, and each must be refused.
        for (int attempt = 0; attempt < 5; ++attempt)
            QVERIFY(refused());
        // Output written before the kill is still read, so the last confirmed saves are counted
        // too.
        looping.kill();
        QVERIFY(looping.waitForFinished(30000));
        said += looping.readAllStandardOutput();
        QStringList confirmed;
        // Each "SAVED n" line gives a ticket number: "SAVED 12" gives "12", which is looked up as
        // "0012" in the four-digit RecNo values.
        for (const QByteArray& line : said.split('\n')) {
            if (line.startsWith("SAVED "))
                confirmed << QString::fromLatin1(line.mid(6).trimmed());
        }
        const QStringList stored = storedTickets(station.path());
        // The first save, the waiting saver's 20 saves and every confirmed save must all be
        // stored; extra rows are allowed.
        QVERIFY(stored.size() >= 1 + 20 + confirmed.size());
        for (const QString& ticket : confirmed)
            QVERIFY2(stored.contains(ticket.rightJustified(4, QLatin1Char('0'))),
                     qPrintable(ticket));

        // With no station running any more, the same restore must now succeed.
        const Run restored = brevan({"--station", station.path(), "restore", backup});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
    }

    // A FIFO named as the public key is refused at once rather than waited on.
    void publicKeyThatIsNoFileIsRefused() {
        QTemporaryDir station;
        QVERIFY(savingStation(station.path(), 1));
        // Opening a FIFO for reading blocks until a writer opens it, and this test never opens
        // one.
        const QString fifo = station.filePath(QStringLiteral("kunci.pub"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const Run run = brevan({"--station", station.path(), "verify", "--public-key", fifo});
        // The run must end with 2. A run that blocked would hit brevan()'s sixty-second limit and
        // come back with -1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("bukan berkas biasa")), qPrintable(run.err));
    }

    // A paper ticket is found by its number however many of the printed
    // zeros are typed.
    void paperTicketFoundByItsNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::newRow("as printed") << "0002" << 0;
        QTest::newRow("without zeros") << "2" << 0;
        QTest::newRow("some zeros") << "02" << 0;
        // One zero more than the printed ticket has must still find ticket 0002.
        QTest::newRow("one zero more") << "00002" << 0;
        // Only three tickets exist, so 7 must fail with exit 1, as must a number containing a
        // letter.
        QTest::newRow("a ticket never issued") << "7" << 1;
        QTest::newRow("not a number") << "2a" << 1;
    }
    void paperTicketFoundByItsNumber() {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QTemporaryDir station;
        QVERIFY(savingStation(station.path(), 3));
        // The code of ticket 0002, as a wrong code's answer names it.
        const Run probe = brevan(
            {"--station", station.path(), "verify", "--ticket", "0002", "--code", "0000-0000"});
        // The real code is taken from the answer to the probe: "kode" followed by two groups of
        // four word characters joined by a hyphen, then a full stop.
        const QRegularExpressionMatch code =
            QRegularExpression(QStringLiteral("kode (\\w{4}-\\w{4})\\.")).match(probe.out);
        QVERIFY2(code.hasMatch(), qPrintable(probe.out + probe.err));
        const Run run = brevan(
            {"--station", station.path(), "verify", "--ticket", typed, "--code", code.captured(1)});
        // Every accepted spelling of 2 must be reported as ticket 0002, written as it is printed.
        QVERIFY2(run.exitCode == status, qPrintable(run.out + run.err));
        if (status == 0)
            QVERIFY2(run.out.contains(QStringLiteral("Tiket 0002 cocok")), qPrintable(run.out));
    }
};

// The test itself needs only a core application; the program under test always runs in its own
// process.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
