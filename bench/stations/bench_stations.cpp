// Several stations, one database. Measures, in one run: the time of one save
// (the program's SaveTransaction on its own connection, as the entry screen
// does it) on the embedded SQLite file and on a local PostgreSQL server, each
// beside its bare engine appending the same row on one connection kept open;
// and how many saves per second four stations saving at once get through,
// on the server and on one shared SQLite file (each station a process of its
// own, tools/station-saver). The server is a throwaway one started here with
// scripts/pg-test-server; without PostgreSQL its figures are skipped.
//
//   bench_stations [ROUNDS [SAVES_PER_STATION]]

#include "PgServer.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "settings/DatabaseSection.h"
#include "station/Station.h"
#include "weighing/SaveTransaction.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile90(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[qsizetype(values.size() * 0.9)];
}

void report(const char* name, const QList<double>& samples) {
    std::printf("%-48s median %7.3f ms   p90 %7.3f ms\n", name, median(samples),
                percentile90(samples));
}

// Starts the station's data source as the program does: its database, or
// none with the reason.
std::optional<StationDatabase> startStation(const QString& folder, QString* problem) {
    MessageBox::clearShown();
    const Result<std::unique_ptr<Station>> station = Station::open(folder, StationPurpose::Saving);
    if (!station) {
        *problem = station.error().message();
        return std::nullopt;
    }
    for (const QString& text : (*station)->problems()) {
        // A database made just now is what a first start does.
        if (!text.contains(QStringLiteral("baru yang kosong dibuat"))) {
            *problem = text;
            return std::nullopt;
        }
    }
    return (*station)->database();
}

// The program's save on the station's database (its kept connection), rounds times.
bool timeSaves(const std::optional<StationDatabase>& database, int rounds, QList<double>* samples,
               QString* problem) {
    if (!database)
        return false;
    for (int i = 0; i < rounds; ++i) {
        SaveRequest request;
        request.productText = QStringLiteral("Beras");
        request.productIsNew = i == 0;
        request.weight = 12.5;
        request.moment = QDateTime::currentDateTime();
        request.operatorName = QStringLiteral("Bench");
        QElapsedTimer timer;
        timer.start();
        const Result<SavedWeighing> result = SaveTransaction(*database, request);
        *samples << timer.nsecsElapsed() / 1e6;
        if (!result) {
            *problem = result.error().message();
            return false;
        }
    }
    return true;
}

// The bare engine: one connection kept open, one prepared insert, one commit
// per row (on SQLite with the program's durability: WAL, synchronous FULL).
bool timeBareInserts(QSqlDatabase db, int rounds, QList<double>* samples, QString* problem) {
    QSqlQuery query(db);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    if (!query.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                      "Operator) VALUES (?, ?, ?, ?, ?)"))) {
        *problem = query.lastError().text();
        return false;
    }
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        query.addBindValue(QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')));
        query.addBindValue(QStringLiteral("Beras"));
        query.addBindValue(12.5);
        query.addBindValue(QStringLiteral("2009-12-11 14:05:33"));
        query.addBindValue(QStringLiteral("Bench"));
        if (!query.exec()) {
            *problem = query.lastError().text();
            return false;
        }
        *samples << timer.nsecsElapsed() / 1e6;
    }
    return true;
}

// Stations saving at once, each in its own folder (or all in one); saves per
// second from the moment all begin to the moment the last one ends.
double stationsAtOnce(const QStringList& folders, int savesEach, QString* problem) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < folders.size(); ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(STATION_SAVER),
                       {folders.at(i), QString::number(savesEach), QStringLiteral("Beras"),
                        QStringLiteral("Stasiun%1").arg(i + 1), QStringLiteral("--wait")});
        if (!process->waitForStarted()) {
            *problem = process->errorString();
            return 0;
        }
        processes.push_back(std::move(process));
    }
    for (auto& process : processes) {
        while (!process->canReadLine() && process->state() == QProcess::Running)
            process->waitForReadyRead(1000);
        if (process->readLine().trimmed() != "ready") {
            *problem = QString::fromLocal8Bit(process->readAllStandardError());
            return 0;
        }
    }
    QElapsedTimer timer;
    timer.start();
    for (auto& process : processes) {
        process->write("\n");
        process->waitForBytesWritten(10000);
    }
    for (auto& process : processes)
        process->closeWriteChannel();
    for (auto& process : processes) {
        process->waitForFinished(-1);
        if (process->exitCode() != 0) {
            *problem = QString::fromLocal8Bit(process->readAllStandardOutput())
                           .section(QLatin1Char('\n'), -2);
            return 0;
        }
    }
    return folders.size() * savesEach / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    MessageBox::setTestMode(true);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int savesEach = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 250;
    QTemporaryDir root;
    // The server runs as "postgres" when this runs as root; it must reach its folder.
    QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                           QFileDevice::ExeOther);
    QString problem;

    // The embedded file.
    const QString fileStation = root.filePath(QStringLiteral("file"));
    QDir().mkpath(fileStation);
    QList<double> fileSaves, fileBare;
    if (!timeSaves(startStation(fileStation, &problem), rounds, &fileSaves, &problem)) {
        std::printf("bench_stations: the file station failed: %s\n", qPrintable(problem));
        return 1;
    }
    {
        QSqlDatabase bare =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare-file"));
        bare.setDatabaseName(QDir(fileStation).filePath(QStringLiteral("dBaseBrevan.db")));
        if (!bare.open() || !timeBareInserts(bare, rounds, &fileBare, &problem)) {
            std::printf("bench_stations: bare SQLite failed: %s\n", qPrintable(problem));
            return 1;
        }
        bare.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare-file"));
    const QString sharedFile = root.filePath(QStringLiteral("shared"));
    QDir().mkpath(sharedFile);
    startStation(sharedFile, &problem); // makes the file before the stations start
    const double fileRate = stationsAtOnce(QStringList(4, sharedFile), savesEach, &problem);

    // The local server.
    QList<double> serverSaves, serverBare;
    double serverRate = 0;
    QString serverSkipped;
    const QString serverFolder = root.filePath(QStringLiteral("server"));
    QDir().mkpath(serverFolder);
    const PgServer server = PgServer::start(serverFolder, &problem);
    if (!server.isValid()) {
        serverSkipped = QStringLiteral("the throwaway PostgreSQL server did not start (") +
                        problem.trimmed() + QStringLiteral(")");
    } else {
        const QString station = root.filePath(QStringLiteral("station"));
        QDir().mkpath(station);
        QStringList stations;
        for (int i = 0; i < 4; ++i) {
            stations << root.filePath(QStringLiteral("station%1").arg(i + 1));
            QDir().mkpath(stations.last());
        }
        // The stations of one server database share one ledger key, as a site's do.
        const QStringList sharedKey = {QStringLiteral("LedgerKeyFile=") +
                                       root.filePath(QStringLiteral("ledger.key"))};
        bool ok = server.createDatabase(QStringLiteral("bench")) &&
                  server.createDatabase(QStringLiteral("bench_stations")) &&
                  server.writeStation(station, QStringLiteral("bench"), server.password);
        for (const QString& folder : stations)
            ok = ok && server.writeStation(folder, QStringLiteral("bench_stations"),
                                           server.password, sharedKey);
        if (!ok || !timeSaves(startStation(station, &problem), rounds, &serverSaves, &problem)) {
            serverSkipped = QStringLiteral("the server station failed: ") + problem;
        } else {
            {
                QSqlDatabase bare =
                    server.connect(QStringLiteral("bare-server"), QStringLiteral("bench"));
                if (!bare.isOpen() || !timeBareInserts(bare, rounds, &serverBare, &problem))
                    serverSkipped = QStringLiteral("bare PostgreSQL failed: ") + problem;
                bare.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bare-server"));
            if (serverSkipped.isEmpty()) {
                serverRate = stationsAtOnce(stations, savesEach, &problem);
                if (serverRate <= 0)
                    serverSkipped = QStringLiteral("the four stations failed: ") + problem;
            }
        }
        server.remove();
    }

    std::printf("%d saves per engine; stations at once: 4 x %d saves\n", rounds, savesEach);
    report("save on the embedded file (kept connection)", fileSaves);
    report("bare SQLite insert, one connection", fileBare);
    if (serverSkipped.isEmpty()) {
        report("save on the local server (kept connection)", serverSaves);
        report("bare PostgreSQL insert, one connection", serverBare);
        std::printf("ratio server save / file save:        %.2f\n",
                    median(serverSaves) / median(fileSaves));
        std::printf("ratio server save / bare server insert: %.2f\n",
                    median(serverSaves) / median(serverBare));
    } else {
        std::printf("server figures skipped: %s\n", qPrintable(serverSkipped));
    }
    if (fileRate > 0)
        std::printf("four stations at once on one SQLite file: %8.1f saves/s\n", fileRate);
    else
        std::printf("four stations at once on one SQLite file: failed: %s\n", qPrintable(problem));
    if (serverSkipped.isEmpty())
        std::printf("four stations at once on the server:      %8.1f saves/s\n", serverRate);
    return 0;
}
