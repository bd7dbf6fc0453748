#pragma once

// A station folder for the report tests: the Reports folder with the real
// templates, a SQLite database made from the schema (also the test database,
// for the helpers that reach it), and a few weighings.

#include "TestStation.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

struct Weighing {
    QString recNo;
    QString prodCode;
    double weight;
    QString dt;
    QString operatorName;
};

// Six weighings around 5 to 7 March 2009; the edges of the days are on purpose.
inline const QList<Weighing> SampleWeighings = {
    {"0001", "A01", 10.5, "2009-03-04 23:59:59", "Budi"},
    {"0002", "A01", 12, "2009-03-05 00:00:00", "Budi"},
    {"0003", "B02", 7.25, "2009-03-06 12:00:00", "Ani"},
    {"0004", "A01", 3, "2009-03-07 23:59:59", "Ani"},
    {"0005", "A'01", 4, "2009-03-08 00:00:00", "Ani"},
    {"0006", "B02", 5, "2009-03-07 08:00:00", "Budi"},
};

class ReportStation {
public:
    ReportStation() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Reports")));
        for (const char* name :
             {"rptTicket.rpt", "rptDaily.rpt", "rptDByProd.rpt", "rptHistory.rpt"}) {
            const QString from =
                QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/") + QLatin1String(name);
            QVERIFY2(QFile::copy(from, reportPath(QLatin1String(name))), qPrintable(from));
        }
        databasePath = dir.filePath(QStringLiteral("dBaseBrevan.db"));
        const Result<> made = CreateDatabaseFile(databasePath);
        QVERIFY2(made, qPrintable(made.error().message()));
        QVERIFY(UseTestDatabase(databasePath));
        database = FileDatabase(databasePath);
        settings.update([](AppSettingsRecord& s) {
            s.Operator = QStringLiteral("Budi");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 2;
            s.PrintTo = PrintToCode::Screen;
        });
    }

    QString folder() const { return dir.path(); }
    QString reportPath(const QString& name) const {
        return dir.filePath(QStringLiteral("Reports/") + name);
    }

    bool insert(const QList<Weighing>& rows) {
        const Connection connection = database.OpenConnection();
        if (!connection.isOpen())
            return false;
        QSqlDatabase db = connection.database();
        // One transaction: a few thousand rows go in at once.
        if (!db.transaction())
            return false;
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                           "VALUES (?, ?, ?, ?, ?)"));
        for (const Weighing& w : rows) {
            query.addBindValue(w.recNo);
            query.addBindValue(w.prodCode);
            query.addBindValue(w.weight);
            query.addBindValue(w.dt);
            query.addBindValue(w.operatorName);
            if (!query.exec()) {
                db.rollback();
                return false;
            }
        }
        return db.commit();
    }

    QTemporaryDir dir;
    // What the report printers of the tests read.
    Settings settings;
    QString databasePath;
    // The station's database, handed to the windows and printers under test.
    StationDatabase database;
};

// The text of a PDF file as pdftotext reads it, blanks squeezed.
inline QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(process.readAllStandardError()));
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    text.replace(blanks, QStringLiteral(" "));
    return text;
}

// Answers the next print dialog as an operator would: check looks at it
// (the printer it offers, its page range), then it is accepted or cancelled.
inline void answerPrintDialog(std::function<void(QPrintDialog*)> check = {}, bool accept = true) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, check, accept] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (check)
            check(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}

// The number of stored weighings; -1 when it cannot be read.
inline int storedTransactions() {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")) || !query.next())
        return -1;
    return query.value(0).toInt();
}
