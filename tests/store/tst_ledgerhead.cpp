// The head file is replaced whole: a reader never finds half of one, and
// writers of one head (threads here, station processes at a site) never mix
// their texts.

#include "store/LedgerHead.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class LedgerHeadTest : public QObject {
    Q_OBJECT

private slots:
    void writtenHeadReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        for (qint64 seq = 1; seq <= 3; ++seq) {
            const LedgerHead head{QStringLiteral("abc"), seq, QStringLiteral("m%1").arg(seq), seq,
                                  seq + 1};
            QVERIFY(WriteLedgerHead(path, head));
            const Result<std::optional<LedgerHead>> read = ReadLedgerHead(path);
            QVERIFY(read && read->has_value());
            QCOMPARE((*read)->seq, seq);
            QCOMPARE((*read)->mac, head.mac);
            QCOMPARE((*read)->counter, seq + 1);
            // Whole sectors, so the spare is written over without changing size.
            QCOMPARE(QFileInfo(path).size() % 512, 0);
        }
        // Owner-only, the head and its spare alike.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QCOMPARE(QFile::permissions(dir.filePath(name)) &
                         (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
    }

    void concurrentWritersLeaveWholeHeads() {
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        std::atomic<bool> failed = false;
        std::atomic<bool> done = false;
        auto writer = [&](const QString& id) {
            for (qint64 seq = 1; seq <= 2000 && !failed; ++seq) {
                // Each writer's head is its own: a mixed file shows as an id
                // with another writer's mac.
                if (!WriteLedgerHead(path,
                                     LedgerHead{id, seq, id + QString::number(seq), seq, seq}))
                    failed = true;
            }
        };
        std::thread reader([&] {
            while (!done && !failed) {
                const Result<std::optional<LedgerHead>> read = ReadLedgerHead(path);
                if (!read || (read->has_value() &&
                              (*read)->mac != (*read)->id + QString::number((*read)->seq)))
                    failed = true;
            }
        });
        std::vector<std::thread> writers;
        for (const char* id : {"a", "bbbbbbbbbbbbbbbb", "cccccccc", "dddddddddddddddddddddddddd"})
            writers.emplace_back(writer, QString::fromLatin1(id));
        for (std::thread& each : writers)
            each.join();
        done = true;
        reader.join();
        QVERIFY(!failed);
    }

    // A commit's head is read, merged and written in one hold of the folder:
    // two processes finishing at once never write back a head read before
    // the other's, which would lower the counter that only grows.
    void updatesNeverLoseAnother() {
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        constexpr int Writers = 4, Updates = 300;
        std::atomic<bool> failed = false;
        auto writer = [&] {
            for (int i = 0; i < Updates && !failed; ++i) {
                const Result<> written =
                    UpdateLedgerHead(path, [](const std::optional<LedgerHead>& current) {
                        LedgerHead head;
                        if (current)
                            head = *current;
                        head.id = QStringLiteral("abc");
                        ++head.counter;
                        return head;
                    });
                if (!written)
                    failed = true;
            }
        };
        std::vector<std::thread> writers;
        for (int i = 0; i < Writers; ++i)
            writers.emplace_back(writer);
        for (std::thread& each : writers)
            each.join();
        QVERIFY(!failed);
        const Result<std::optional<LedgerHead>> read = ReadLedgerHead(path);
        QVERIFY(read && read->has_value());
        QCOMPARE((*read)->counter, qint64(Writers * Updates));
    }
};

QTEST_GUILESS_MAIN(LedgerHeadTest)
#include "tst_ledgerhead.moc"
