// A SQLite database whose file, folder or -shm file cannot be written, and one
// on a full disk: the start says which file to mend, the products and the
// ticket preview still read, a save says why it is refused, and once the
// cause is mended the next save works without a restart. Permissions bind
// only a user other than root, so as root the test runs itself again as
// "nobody"; the full disk is a small tmpfs, which only root can mount.

#include "TestStation.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketCounter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const char* const AsUserVariable = "BREVAN_TEST_AS_USER";

Result<SavedWeighing> saveOne() {
    SaveRequest request;
    request.productText = QStringLiteral("Beras");
    request.weight = 12.5;
    request.moment = QDateTime::currentDateTime();
    request.operatorName = QStringLiteral("Ani");
    return SaveTransaction(TestDatabase(), request);
}

bool setMode(const QString& path, QFileDevice::Permissions permissions) {
    return QFile::setPermissions(path, permissions);
}

constexpr auto ReadOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto WritableFile = ReadOnlyFile | QFileDevice::WriteOwner;
constexpr auto ReadOnlyFolder =
    ReadOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
constexpr auto WritableFolder = ReadOnlyFolder | QFileDevice::WriteOwner;

} // namespace

class SqliteFilesTest : public QObject {
    Q_OBJECT
private slots:
    void readOnlyPlaces_data();
    void readOnlyPlaces();
    void fullDisk();
};

void SqliteFilesTest::readOnlyPlaces_data() {
    QTest::addColumn<QString>("place"); // what is made read-only
    QTest::newRow("file") << "file";
    QTest::newRow("folder") << "folder";
    QTest::newRow("-shm left behind") << "shm";
}

void SqliteFilesTest::readOnlyPlaces() {
    QFETCH(QString, place);
    if (geteuid() == 0) {
        if (qEnvironmentVariableIsSet(AsUserVariable))
            QFAIL("still root after dropping privileges");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv is missing, so permissions cannot bind");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(AsUserVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), QDir::tempPath());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(QDir::tempPath());
        child.start(
            setpriv,
            {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
             QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
             QStringLiteral("readOnlyPlaces:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitCode() != 0 && output.contains(QLatin1String("Permission denied")) &&
            !output.contains(QLatin1String("FAIL")))
            QSKIP("the test program cannot be run as nobody here");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        return;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dBaseBrevan.db"));
    QVERIFY(UseTestDatabase(path));
    const Result<PreparedDatabase> made = PrepareDatabase(TestDatabase());
    QVERIFY2(made, qPrintable(made.error().message()));
    QVERIFY(AddProduct(TestDatabase(), QStringLiteral("Beras")));
    QCOMPARE(*NextTicketNo(TestDatabase(), false), 1LL);

    QString named; // what the messages must name
    if (place == QLatin1String("file")) {
        QVERIFY(setMode(path, ReadOnlyFile));
        named = QStringLiteral("berkas ") + QDir::toNativeSeparators(path);
    } else if (place == QLatin1String("folder")) {
        QVERIFY(setMode(dir.path(), ReadOnlyFolder));
        named = QStringLiteral("folder ") + QDir::toNativeSeparators(dir.path());
    } else {
        // The index file a run left read-only while the database was: with
        // the database writable again, it is given the database's
        // permissions back, and nothing stands in the way.
        QVERIFY(setMode(path, ReadOnlyFile));
        QVERIFY(LoadProductList(TestDatabase()));
        QVERIFY(!saveOne());
        QVERIFY(setMode(path, WritableFile));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
        QVERIFY(!QFileInfo(path + QStringLiteral("-shm")).isWritable());
        // The station keeps its connection open, and with it the -shm.
        const StationDatabase station = TestDatabase();
        QVERIFY(PrepareDatabase(station));
        QVERIFY(QFileInfo(path + QStringLiteral("-shm")).isWritable());
        const Result<SavedWeighing> saved = saveOne();
        QVERIFY2(saved, qPrintable(saved.error().message()));
        return;
    }

    const Result<PreparedDatabase> start = PrepareDatabase(TestDatabase());
    QVERIFY(!start);
    const QString startText = start.error().message();
    QVERIFY2(startText.contains(QStringLiteral("hanya dapat dibaca")) && startText.contains(named),
             qPrintable(startText));
    if (place == QLatin1String("file")) {
        // Nothing asked the file to change its journal, so it still reads.
        const Result<QList<Product>> products = LoadProductList(TestDatabase());
        QVERIFY2(products, qPrintable(products.error().message()));
        QCOMPARE(products->size(), 1);
        QCOMPARE(*NextTicketNo(TestDatabase(), false), 1LL);
    }
    const Result<SavedWeighing> refused = saveOne();
    QVERIFY(!refused);
    QVERIFY2(refused.error().message().contains(named), qPrintable(refused.error().message()));

    // Mended while the program runs: the next save works.
    if (place == QLatin1String("folder"))
        QVERIFY(setMode(dir.path(), WritableFolder));
    else
        QVERIFY(setMode(place == QLatin1String("file") ? path : path + QStringLiteral("-shm"),
                        WritableFile));
    const Result<SavedWeighing> saved = saveOne();
    QVERIFY2(saved, qPrintable(saved.error().message()));
    QCOMPARE(saved->recNo, QStringLiteral("0001"));
}

void SqliteFilesTest::fullDisk() {
    if (geteuid() != 0)
        QSKIP("only root can mount the small tmpfs this test fills");
    QTemporaryDir mountPoint;
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mountPoint.path()});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("a tmpfs cannot be mounted here");
    const auto unmount =
        qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });
    const QString path = QDir(mountPoint.path()).filePath(QStringLiteral("dBaseBrevan.db"));
    QVERIFY(UseTestDatabase(path));
    QVERIFY(PrepareDatabase(TestDatabase()));
    QVERIFY(saveOne());

    // Fill the disk to its last byte.
    QFile filler(QDir(mountPoint.path()).filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();

    const Result<SavedWeighing> refused = saveOne();
    QVERIFY(!refused);
    QVERIFY2(refused.error().text.contains(QStringLiteral("Disk tempat database penuh")),
             qPrintable(refused.error().message()));

    QVERIFY(filler.remove());
    const Result<SavedWeighing> saved = saveOne();
    QVERIFY2(saved, qPrintable(saved.error().message()));
    QCOMPARE(saved->recNo, QStringLiteral("0002"));
}

QTEST_GUILESS_MAIN(SqliteFilesTest)
#include "tst_sqlitefiles.moc"
