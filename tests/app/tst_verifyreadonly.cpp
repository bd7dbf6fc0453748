// "brevan verify" only reads: a station's database with a leftover -wal is
// checked with what the -wal holds and left byte for byte as it was, and a
// station on read-only media is checked as usual.

#include "BrevanVerify.h"
#include "TestStation.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "weighing/SaveTransaction.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString DatabaseName = QStringLiteral("dBaseBrevan.db");

void save(const QString& product) {
    SaveRequest request;
    request.productText = product;
    request.weight = 1250.5;
    request.weightShown = QStringLiteral("1250,50");
    request.unit = QStringLiteral("kg");
    request.source = WeightSource::Indicator;
    request.moment = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12));
    request.operatorName = QStringLiteral("Sari");
    const Result<SavedWeighing> saved = SaveTransaction(TestDatabase(), request);
    QVERIFY2(saved, qPrintable(saved.error().message()));
}

// Every file of a folder with the SHA-256 of its content.
QMap<QString, QByteArray> hashes(const QString& folder) {
    QMap<QString, QByteArray> found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return found;
}

bool copyFiles(const QString& from, const QString& to, const QStringList& names) {
    for (const QString& name : names) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

} // namespace

class VerifyReadOnlyTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A station folder with three weighings saved by the program, its data
    // source let go so nothing of it stays open.
    QString station() const { return m_dir.filePath(QStringLiteral("station")); }

private slots:
    void initTestCase() {
        MessageBox::setTestMode(true);
        QVERIFY(QDir().mkpath(station()));
        QVERIFY(UseTestDatabase(QDir(station()).filePath(DatabaseName)));
        const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        for (const char* product : {"Jagung", "Beras", "Kedelai"})
            save(QString::fromLatin1(product));
    }

    // Two more weighings stay in the -wal (a connection holds it open, so it
    // is neither checkpointed nor removed); the files are copied as they are
    // then. verify counts all five and changes none of the files.
    void leftoverWalIsReadNotCheckpointed() {
        const QString folder = m_dir.filePath(QStringLiteral("with-wal"));
        QVERIFY(QDir().mkpath(folder));
        const QString name = QStringLiteral("holder");
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            holder.setDatabaseName(QDir(station()).filePath(DatabaseName));
            QVERIFY(holder.open());
            QSqlQuery query(holder);
            QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM tblTransactions")));
            QVERIFY(query.next());
            query.finish();
            save(QStringLiteral("Gula"));
            save(QStringLiteral("Kopi"));
            QVERIFY(QFileInfo(QDir(station()).filePath(DatabaseName + "-wal")).size() > 0);
            QVERIFY(copyFiles(station(), folder,
                              {DatabaseName, DatabaseName + "-wal", QStringLiteral("ledger.key"),
                               QStringLiteral("ledger.head")}));
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);

        const QMap<QString, QByteArray> before = hashes(folder);
        const Verified verified = verify(folder);
        QVERIFY2(verified.status == 0, qPrintable(verified.output));
        QVERIFY2(verified.output.contains(QStringLiteral("5 transaksi")) &&
                     verified.output.contains(QStringLiteral("Semua cocok")),
                 qPrintable(verified.output));
        QCOMPARE(hashes(folder), before);
    }

    // The station's files on a read-only mount (as root, where permissions
    // bind nobody), or in a folder and files without write permission.
    void readOnlyMediaIsChecked() {
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            copyFiles(station(), folder,
                      {DatabaseName, QStringLiteral("ledger.key"), QStringLiteral("ledger.head")}));
        QString checked = folder;
        const QString mountPoint = m_dir.filePath(QStringLiteral("mounted"));
        bool mounted = false;
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkpath(mountPoint));
            if (!run(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, mountPoint}))
                QSKIP("this machine cannot bind-mount a folder read-only");
            mounted = true;
            checked = mountPoint;
        }
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                run(QStringLiteral("umount"), {mountPoint});
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        });
        if (mounted) {
            if (!run(QStringLiteral("mount"),
                     {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), mountPoint}))
                QSKIP("this machine cannot bind-mount a folder read-only");
        } else {
            // The key stays readable by its owner only, as the program asks.
            QVERIFY(QFile::setPermissions(QDir(folder).filePath(DatabaseName),
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
            QVERIFY(QFile::setPermissions(QDir(folder).filePath(QStringLiteral("ledger.key")),
                                          QFileDevice::ReadOwner));
            QVERIFY(
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        const QMap<QString, QByteArray> before = hashes(checked);
        const Verified verified = verify(checked);
        QVERIFY2(verified.status == 0, qPrintable(verified.output));
        QVERIFY2(verified.output.contains(QStringLiteral("Semua cocok")),
                 qPrintable(verified.output));
        QCOMPARE(hashes(checked), before);
    }
};

QTEST_GUILESS_MAIN(VerifyReadOnlyTest)
#include "tst_verifyreadonly.moc"
