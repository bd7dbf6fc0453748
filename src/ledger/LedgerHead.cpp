#include "ledger/LedgerHead.h"

#include "ledger/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype HeadSectorSize = 512;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Holds the folder of a head file: alone while the head's spare is written
// and traded for it, shared while the head is read. The head and its spare
// trade files, so a reader could otherwise hold a file that has just become
// the spare and is being written again; the lock is on the folder because
// the files move. Without a lock (a folder that cannot be locked) the caller
// goes on unlocked.
class FolderLock {
public:
    FolderLock(const QString& headPath, int mode)
        : m_fd(::open(QFile::encodeName(QFileInfo(headPath).absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (m_fd >= 0 && ::flock(m_fd, mode) != 0) {
            if (errno == EINTR)
                continue;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

namespace {

// The head at path, read by whoever holds its folder. Plain system calls: the
// station reads it twice on every save.
Result<std::optional<LedgerHead>> readHeadAt(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // Never through a symbolic link, and never waiting on a FIFO put in its
    // place: only a regular file is a head.
    int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return std::optional<LedgerHead>();
    struct stat status;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    QByteArray text;
    bool readAll = fd >= 0;
    while (readAll) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readAll = n == 0;
            break;
        }
        text.append(buffer, n);
    }
    const QString why = readAll ? QString() : errnoText();
    if (fd >= 0)
        ::close(fd);
    if (!readAll)
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat dibaca.").arg(shown),
                       why);
    LedgerHead head;
    bool seqRead = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        const QString value = QString::fromLatin1(line.mid(equals + 1));
        if (name == "id")
            head.id = value;
        else if (name == "seq")
            head.seq = value.toLongLong(&seqRead);
        else if (name == "mac")
            head.mac = value;
        else if (name == "ticket")
            head.ticket = value.toLongLong();
        else if (name == "counter")
            head.counter = value.toLongLong();
        else if (name == "sig")
            head.signature = value;
    }
    if (head.id.isEmpty() || !seqRead)
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak berisi kepala buku besar. "
                                      "Pulihkan berkas itu dari cadangan.")
                           .arg(shown));
    return std::optional<LedgerHead>(head);
}

} // namespace

Result<std::optional<LedgerHead>> ReadLedgerHead(const QString& path) {
    const FolderLock lock(path, LOCK_SH);
    return readHeadAt(path);
}

QByteArray SignedHeadText(const LedgerHead& head) {
    return "brevan ledger head\nid=" + head.id.toLatin1() +
           "\nseq=" + QByteArray::number(head.seq) + "\nmac=" + head.mac.toLatin1() +
           "\nticket=" + QByteArray::number(head.ticket) +
           "\ncounter=" + QByteArray::number(head.counter) + '\n';
}

namespace {

bool signatureHolds(const LedgerHead& head, const QByteArray& publicKey) {
    return publicKey.isEmpty() || Ed25519Verify(publicKey, SignedHeadText(head), head.signature);
}

const QString HeadRecovery = QStringLiteral(
    " Transaksi tidak disimpan. Simpan berkas itu sebagai bukti, kembalikan berkas kepala dari "
    "salinan saksi (folder LedgerWitness) atau dari cadangan berkas stasiun, lalu jalankan "
    "\"brevan verify\".");

// What a file at a head's place that is no regular file is, for the operator.
QString oddFileText(const struct stat& status) {
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("tautan simbolik (symlink)");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("berkas khusus");
}

} // namespace

Result<CheckedLedgerHead> CheckLedgerHead(const QString& path, const QByteArray& publicKey) {
    CheckedLedgerHead checked;
    const QString shown = QDir::toNativeSeparators(path);
    const FolderLock lock(path, LOCK_SH);
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        checked.problem = QStringLiteral("Berkas kepala buku besar %1 adalah %2, bukan berkas "
                                         "biasa: berkas itu diganti di luar program.")
                              .arg(shown, oddFileText(status)) +
                          HeadRecovery;
        return checked;
    }
    // A spare that is no regular file stops every later head from being
    // written: the head would stay behind the ledger unseen.
    const QString spare = path + QStringLiteral(".spare");
    if (::lstat(QFile::encodeName(spare).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        checked.problem =
            QStringLiteral("Berkas cadangan kepala buku besar %1 adalah %2, bukan berkas biasa: "
                           "berkas itu diganti di luar program, sehingga kepala buku besar tidak "
                           "dapat diperbarui lagi. Transaksi tidak disimpan. Simpan %2 itu "
                           "sebagai bukti lalu hapus dari folder itu (program membuat berkas "
                           "cadangan kepala yang baru), lalu jalankan \"brevan verify\".")
                .arg(QDir::toNativeSeparators(spare), oddFileText(status));
        return checked;
    }
    Result<std::optional<LedgerHead>> read = readHeadAt(path);
    if (!read)
        return read.error();
    checked.head = *read;
    if (!checked.head)
        return checked;
    checked.unsignedHead = checked.head->signature.isEmpty();
    if (!checked.unsignedHead && !signatureHolds(*checked.head, publicKey)) {
        checked.problem = QStringLiteral("Tanda tangan berkas kepala buku besar %1 tidak cocok "
                                         "dengan kunci buku besar stasiun ini: kepala itu diubah "
                                         "atau dibuat di luar program, atau kuncinya diganti.")
                              .arg(shown) +
                          HeadRecovery;
        checked.detail = QStringLiteral("Ed25519 signature of the head does not verify");
    }
    return checked;
}

QString MissingLedgerHeadText(const QString& path, qint64 entries) {
    return QStringLiteral(
               "Berkas kepala buku besar %1 tidak ada, padahal buku besar database ini sudah "
               "berisi %2 entri dari stasiun ini: kepala itu dihapus di luar program. Transaksi "
               "tidak disimpan, agar buku besar yang dipotong atau dikembalikan ke salinan lama "
               "tidak lolos tanpa diketahui. Kembalikan berkas kepala dari salinan saksi (folder "
               "LedgerWitness) atau dari cadangan berkas stasiun, lalu jalankan \"brevan "
               "verify\"; bila tidak ada salinannya, pulihkan cadangan database terakhir dengan "
               "\"brevan restore\", yang mencatat pemulihan itu dan menulis kepala baru.")
        .arg(QDir::toNativeSeparators(path))
        .arg(entries);
}

namespace {

void startWriteOut(int fd) {
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
#endif
}

// Writes all of text at the start of fd and cuts the file there.
bool writeWhole(int fd, const QByteArray& text) {
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.constData() + written, size_t(text.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    if (::ftruncate(fd, text.size()) != 0)
        return false;
    // Not waited for: the head is written after the database's commit has
    // reached the disk, so a power cut can only leave it behind the database
    // (one or two saves less to check against), never ahead of it, and the
    // operator does not wait for a second disk sync on every save. The
    // write-out is started now rather than at the system's next flush.
    startWriteOut(fd);
    return true;
}

} // namespace

namespace {

// The head file's text, signed with the key's Ed25519 key when it has one.
QByteArray headText(const LedgerHead& head, const LedgerKeys& keys) {
    QByteArray text = "id=" + head.id.toLatin1() + "\nseq=" + QByteArray::number(head.seq) +
                      "\nmac=" + head.mac.toLatin1() +
                      "\nticket=" + QByteArray::number(head.ticket) +
                      "\ncounter=" + QByteArray::number(head.counter) + '\n';
    if (!keys.seed.isEmpty())
        text += "sig=" + Ed25519Sign(keys.seed, SignedHeadText(head)).toLatin1() + '\n';
    return text;
}

// Replaces the head at path; locked tells whether the caller holds its folder
// alone (only then may the spare be written and traded).
Result<> writeHeadAt(const QString& path, QByteArray text, bool locked) {
    // Padded with empty lines to whole disk sectors: the spare is written
    // over in place and keeps its size, so a power cut during the write
    // leaves either the earlier head or this one, never a cut one.
    text.append((HeadSectorSize - text.size() % HeadSectorSize) % HeadSectorSize, '\n');
    const QByteArray target = QFile::encodeName(path);
    auto failure = [&path](const QString& why) {
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat ditulis.")
                           .arg(QDir::toNativeSeparators(path)),
                       why);
    };

#ifdef Q_OS_LINUX
    // The new head goes into a spare file kept beside it, which then trades
    // places with the head in one step: a reader always finds a whole head,
    // and no file is deleted on each save (on some file systems deleting one
    // waits for a disk write of its own).
    const QByteArray spare = target + ".spare";
    if (locked) {
        const int fd = ::open(spare.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || !writeWhole(fd, text)) {
            const QString why = errnoText();
            if (fd >= 0)
                ::close(fd);
            return failure(why);
        }
        int traded =
            ::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
        if (traded != 0 && errno == ENOENT) // the first head: the spare becomes it
            traded = ::rename(spare.constData(), target.constData());
        const int tradeError = errno;
        ::close(fd);
        if (traded == 0)
            return {};
        if (tradeError != EINVAL && tradeError != ENOSYS && tradeError != EOPNOTSUPP) {
            errno = tradeError;
            return failure(errnoText());
        }
    }
    // A folder that cannot be locked or a file system that cannot trade two
    // names: a fresh file renamed over the head.
#endif
    const QByteArray name =
        QFile::encodeName(path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid()));
    const int fresh = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fresh < 0)
        return failure(errnoText());
    const bool written = writeWhole(fresh, text);
    const QString writeError = written ? QString() : errnoText();
    const bool closed = ::close(fresh) == 0;
    if (written && closed && ::rename(name.constData(), target.constData()) == 0)
        return {};
    const QString why = written ? errnoText() : writeError;
    ::unlink(name.constData());
    return failure(why);
}

} // namespace

namespace {

// A copy of the head just written, into the witness folder: written whole
// under a temporary name and renamed over the last copy. Called while the
// head's folder is held alone, so the copies follow the heads' order. A
// witness that cannot be written leaves the head as written (the save is
// already committed) and is told in the log.
void writeWitness(const QByteArray& text, const QString& folder) {
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(WitnessFileName);
    const QByteArray name =
        QFile::encodeName(path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid()));
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && writeWhole(fd, text);
    QString why = written ? QString() : errnoText();
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        why = errnoText();
    }
    if (written && ::rename(name.constData(), QFile::encodeName(path).constData()) == 0)
        return;
    if (written)
        why = errnoText();
    if (fd >= 0)
        ::unlink(name.constData());
    qWarning("%s", qPrintable(QStringLiteral("Salinan saksi kepala buku besar %1 tidak dapat "
                                             "ditulis (%2); periksa folder LedgerWitness.")
                                  .arg(QDir::toNativeSeparators(path), why)));
}

Result<> writeHeadAndWitness(const QString& path, const LedgerHead& head, const LedgerKeys& keys,
                             bool locked, const QString& witnessFolder) {
    const QByteArray text = headText(head, keys);
    if (const Result<> written = writeHeadAt(path, text, locked); !written)
        return written;
    writeWitness(text, witnessFolder);
    return {};
}

} // namespace

Result<> WriteLedgerHead(const QString& path, const LedgerHead& head, const LedgerKeys& keys,
                         const QString& witnessFolder) {
    const FolderLock lock(path, LOCK_EX);
    return writeHeadAndWitness(path, head, keys, lock.held(), witnessFolder);
}

Result<> UpdateLedgerHead(const QString& path, const LedgerKeys& keys,
                          const std::function<LedgerHead(const std::optional<LedgerHead>&)>& update,
                          const QString& witnessFolder) {
    const FolderLock lock(path, LOCK_EX);
    // A head that cannot be read, or whose signature fails, is replaced as a
    // write without reading would: what it holds is not taken over.
    const Result<std::optional<LedgerHead>> current = readHeadAt(path);
    std::optional<LedgerHead> taken = current ? *current : std::nullopt;
    if (taken && !taken->signature.isEmpty() && !signatureHolds(*taken, keys.publicKey))
        taken.reset();
    return writeHeadAndWitness(path, update(taken), keys, lock.held(), witnessFolder);
}

QString LedgerHeadPathFor(const QSqlDatabase& db) {
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    {
        QMutexLocker lock(&context->mutex);
        if (!context->headFile.isEmpty())
            return context->headFile;
    }
    const QString key = LedgerKeyPathFor(db);
    return key.isEmpty() ? QString() : QFileInfo(key).dir().filePath(LedgerHeadFileName);
}

QString LedgerWitnessFolderFor(const QSqlDatabase& db) {
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    QMutexLocker lock(&context->mutex);
    return context->witnessFolder;
}

WitnessCopy ReadWitness(const QString& folder, const QByteArray& publicKey) {
    const QString path = QDir(folder).filePath(WitnessFileName);
    return WitnessCopy{path, CheckLedgerHead(path, publicKey)};
}

QStringList WitnessFindings(const QString& folder, const QByteArray& publicKey,
                            const std::optional<LedgerHead>& head,
                            const std::function<Result<QString>(qint64 seq)>& entryMac) {
    if (folder.isEmpty())
        return {};
    return WitnessFindings(ReadWitness(folder, publicKey), publicKey, head, entryMac);
}

QStringList WitnessFindings(const WitnessCopy& copy, const QByteArray& publicKey,
                            const std::optional<LedgerHead>& head,
                            const std::function<Result<QString>(qint64 seq)>& entryMac) {
    const QString shown = QDir::toNativeSeparators(copy.path);
    const Result<CheckedLedgerHead>& read = copy.read;
    if (!read)
        return {read.error().message() + QStringLiteral(" (salinan saksi, LedgerWitness)")};
    if (!read->problem.isEmpty())
        return {QStringLiteral("Salinan saksi: ") + read->problem};
    if (!read->head) {
        if (!head)
            return {};
        return {QStringLiteral("Salinan saksi kepala buku besar %1 tidak ada (LedgerWitness): "
                               "salinan itu dihapus, atau folder saksi tidak terpasang. Setelah "
                               "LedgerWitness baru diisi, simpan satu transaksi agar salinan "
                               "pertama ditulis.")
                    .arg(shown)};
    }
    const LedgerHead& witness = *read->head;
    if (read->unsignedHead && !publicKey.isEmpty())
        return {QStringLiteral("Salinan saksi kepala buku besar %1 tidak bertanda tangan: salinan "
                               "itu dibuat di luar program.")
                    .arg(shown)};
    if (head && witness.id != head->id)
        return {QStringLiteral("Salinan saksi %1 mencatat buku besar lain (identitas %2) daripada "
                               "kepala buku besar stasiun ini (identitas %3): database dan "
                               "kepalanya diganti, atau folder saksi itu milik stasiun lain.")
                    .arg(shown, witness.id, head->id)};
    // The entry the witness last saw must still be in the ledger, as it was.
    const Result<QString> mac = entryMac(witness.seq);
    if (!mac)
        return {mac.error().message()};
    if (mac->isNull())
        return {QStringLiteral("Salinan saksi %1 mencatat entri #%2, tetapi buku besar database "
                               "ini tidak memuat entri itu: database dan kepala buku besarnya "
                               "dikembalikan bersama ke keadaan lama, atau entri terakhir "
                               "dipotong.")
                    .arg(shown)
                    .arg(witness.seq)};
    if (*mac != witness.mac)
        return {QStringLiteral("Entri #%1 buku besar database ini berbeda dengan yang dicatat "
                               "salinan saksi %2: entri itu dan yang sesudahnya dibuat ulang.")
                    .arg(witness.seq)
                    .arg(shown)};
    return {};
}
