// The head file is replaced whole: a reader never finds half of one, and
// writers of one head (threads here, station processes at a site) never mix
// their texts. It is signed with the station's key, taken only as a regular
// file beside a regular spare, and copied to the witness folder.

#include "ledger/LedgerHead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

const LedgerKeys& stationKey() {
    static const LedgerKeys key = NewEd25519Keys();
    return key;
}

} // namespace

class LedgerHeadTest : public QObject {
    Q_OBJECT

private slots:
    void writtenHeadReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        for (qint64 seq = 1; seq <= 3; ++seq) {
            const LedgerHead head{QStringLiteral("abc"), seq, QStringLiteral("m%1").arg(seq), seq,
                                  seq + 1};
            QVERIFY(WriteLedgerHead(path, head, stationKey()));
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
                if (!WriteLedgerHead(path, LedgerHead{id, seq, id + QString::number(seq), seq, seq},
                                     stationKey()))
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
                const Result<> written = UpdateLedgerHead(
                    path, stationKey(), [](const std::optional<LedgerHead>& current) {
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

    // What an outsider can do to the head files with plain file operations,
    // and what the station then makes of them.
    void headFilesAreChecked_data() {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<QString>("found"); // in the problem; empty: the head holds
        QTest::addColumn<bool>("unsignedHead");
        QTest::newRow("untouched") << ""
                                   << "" << false;
        QTest::newRow("counter lowered") << "edit"
                                         << "Tanda tangan" << false;
        QTest::newRow("signed with another key") << "other key"
                                                 << "Tanda tangan" << false;
        QTest::newRow("signature cut short") << "short"
                                             << "Tanda tangan" << false;
        QTest::newRow("older build's head") << "unsigned"
                                            << "" << true;
        QTest::newRow("head is a symlink") << "head link"
                                           << "tautan simbolik" << false;
        QTest::newRow("head is a FIFO") << "head fifo"
                                        << "berkas khusus" << false;
        QTest::newRow("spare is a symlink") << "spare link"
                                            << "tautan simbolik" << false;
        QTest::newRow("spare is a folder") << "spare folder"
                                           << "folder" << false;
    }

    void headFilesAreChecked() {
        QFETCH(QString, attack);
        QFETCH(QString, found);
        QFETCH(bool, unsignedHead);
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        const QString spare = path + QStringLiteral(".spare");
        const LedgerHead head{QStringLiteral("abc"), 7, QStringLiteral("m7"), 5, 9};
        // Two writes: the spare holds the earlier head, as at a station.
        QVERIFY(WriteLedgerHead(
            path, LedgerHead{QStringLiteral("abc"), 6, QStringLiteral("m6"), 4, 8}, stationKey()));
        QVERIFY(WriteLedgerHead(path, head, stationKey()));
        QVERIFY(QFileInfo(spare).isFile());
        const QByteArray text = contents(path);
        QVERIFY(text.contains("\nsig="));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        if (attack == QLatin1String("edit")) {
            QVERIFY(put(path, QByteArray(text).replace("counter=9", "counter=2")));
        } else if (attack == QLatin1String("other key")) {
            QVERIFY(WriteLedgerHead(path, head, NewEd25519Keys()));
        } else if (attack == QLatin1String("short")) {
            const qsizetype sig = text.indexOf("sig=") + 4;
            QVERIFY(put(path, text.left(sig + 64) + '\n'));
        } else if (attack == QLatin1String("unsigned")) {
            QVERIFY(put(path, text.left(text.indexOf("sig="))));
        } else if (attack == QLatin1String("head link")) {
            // The real head moved away and pointed at: the file reads the same.
            QVERIFY(QFile::rename(path, elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (attack == QLatin1String("head fifo")) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (attack == QLatin1String("spare link")) {
            QVERIFY(QFile::remove(spare));
            QVERIFY(QFile::link(elsewhere, spare));
        } else if (attack == QLatin1String("spare folder")) {
            QVERIFY(QFile::remove(spare));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ledger.head.spare")));
        }
        const Result<CheckedLedgerHead> checked = CheckLedgerHead(path, stationKey().publicKey);
        QVERIFY2(checked, qPrintable(checked ? QString() : checked.error().message()));
        if (found.isEmpty()) {
            QVERIFY2(checked->problem.isEmpty(), qPrintable(checked->problem));
            QVERIFY(checked->head && checked->head->seq == 7 && checked->head->counter == 9);
        } else {
            QVERIFY2(checked->problem.contains(found), qPrintable(checked->problem));
            // Each says what to do.
            QVERIFY(checked->problem.contains(QLatin1String("brevan verify")));
        }
        QCOMPARE(checked->unsignedHead, unsignedHead);
        // An older build's head is signed at the next write, merged as it was.
        if (unsignedHead) {
            QVERIFY(UpdateLedgerHead(path, stationKey(), [](const std::optional<LedgerHead>& now) {
                return now.value_or(LedgerHead{});
            }));
            const Result<CheckedLedgerHead> again = CheckLedgerHead(path, stationKey().publicKey);
            QVERIFY(again && again->problem.isEmpty() && !again->unsignedHead);
            QCOMPARE(again->head->counter, qint64(9));
        }
    }

    // A head whose signature fails is not merged into the next one: a
    // forged counter or entry does not become signed.
    void forgedHeadIsNotMerged() {
        QTemporaryDir dir;
        const QString path = dir.filePath(LedgerHeadFileName);
        QVERIFY(WriteLedgerHead(
            path, LedgerHead{QStringLiteral("abc"), 3, QStringLiteral("m3"), 3, 3}, stationKey()));
        QVERIFY(put(path, contents(path).replace("seq=3", "seq=9")));
        QVERIFY(UpdateLedgerHead(path, stationKey(), [](const std::optional<LedgerHead>& now) {
            LedgerHead head{QStringLiteral("abc"), 4, QStringLiteral("m4"), 4, 4};
            if (now && now->seq > head.seq)
                head = *now;
            return head;
        }));
        const Result<CheckedLedgerHead> checked = CheckLedgerHead(path, stationKey().publicKey);
        QVERIFY(checked && checked->problem.isEmpty());
        QCOMPARE(checked->head->seq, qint64(4));
    }

    // The witness gets each head as written, and holds the ledger to the
    // entry it last saw.
    void witnessHoldsTheLedgerToWhatItSaw_data() {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<QString>("found"); // empty: the witness agrees
        QTest::newRow("agrees") << ""
                                << "";
        QTest::newRow("head behind the witness") << "head behind"
                                                 << "";
        QTest::newRow("database and head rolled back")
            << "rollback"
            << "mencatat entri #5, tetapi buku besar database ini tidak memuat";
        QTest::newRow("entries made anew")
            << "remade"
            << "Entri #5 buku besar database ini berbeda dengan yang dicatat salinan saksi";
        QTest::newRow("witness deleted") << "no witness"
                                         << "tidak ada";
        QTest::newRow("witness edited") << "witness edited"
                                        << "Tanda tangan";
        QTest::newRow("another ledger's witness") << "other ledger"
                                                  << "buku besar lain";
    }

    void witnessHoldsTheLedgerToWhatItSaw() {
        QFETCH(QString, attack);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QTemporaryDir share;
        const QString path = dir.filePath(LedgerHeadFileName);
        const QString witness = share.filePath(WitnessFileName);
        std::map<qint64, QString> ledger; // the entries' signatures by number
        for (qint64 seq = 1; seq <= 5; ++seq) {
            ledger[seq] = QStringLiteral("m%1").arg(seq);
            QVERIFY(WriteLedgerHead(path,
                                    LedgerHead{QStringLiteral("abc"), seq, ledger[seq], seq, seq},
                                    stationKey(), share.path()));
            // The witness holds the head's own text (the head is padded).
            QCOMPARE(contents(witness), contents(path).left(contents(witness).size()));
            if (seq == 3)
                QVERIFY(QFile::copy(path, dir.filePath(QStringLiteral("head.3"))));
        }
        const QByteArray witnessText = contents(witness);
        if (attack == QLatin1String("head behind")) {
            // After a power cut the head may lag: the ledger still has the entry.
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(dir.filePath(QStringLiteral("head.3")), path));
        } else if (attack == QLatin1String("rollback")) {
            // The database back to entry 3 and the head with it, by hand.
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(dir.filePath(QStringLiteral("head.3")), path));
            ledger.erase(4);
            ledger.erase(5);
        } else if (attack == QLatin1String("remade")) {
            ledger[5] = QStringLiteral("forged");
        } else if (attack == QLatin1String("no witness")) {
            QVERIFY(QFile::remove(witness));
        } else if (attack == QLatin1String("witness edited")) {
            QVERIFY(put(witness, QByteArray(witnessText).replace("seq=5", "seq=2")));
        } else if (attack == QLatin1String("other ledger")) {
            QVERIFY(WriteLedgerHead(witness, LedgerHead{QStringLiteral("xyz"), 5, ledger[5], 5, 5},
                                    stationKey()));
        }
        const Result<CheckedLedgerHead> head = CheckLedgerHead(path, stationKey().publicKey);
        QVERIFY(head && head->head);
        const QStringList findings =
            WitnessFindings(share.path(), stationKey().publicKey, head->head,
                            [&ledger](qint64 seq) -> Result<QString> {
                                const auto it = ledger.find(seq);
                                return it == ledger.end() ? QString() : it->second;
                            });
        if (found.isEmpty())
            QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
        else
            QVERIFY2(findings.size() == 1 && findings.front().contains(found),
                     qPrintable(findings.join(QLatin1Char('\n'))));
        // Without a witness folder there is nothing to compare.
        QVERIFY(WitnessFindings(QString(), stationKey().publicKey, head->head,
                                [](qint64) -> Result<QString> { return QString(); })
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(LedgerHeadTest)
#include "tst_ledgerhead.moc"
