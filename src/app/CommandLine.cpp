/*
 * Turns the program's arguments into a CommandLine record and runs the verbs that need no window
 * (verify, ledger public-key and register-key, restore, backup, export) against a station folder.
 * ParseCommandLine yields either an action with its fields or Invalid with a message in the
 * program's language. RunVerb reads the database settings from the folder's settings file and then
 * branches on the action. Every line the verbs print goes through printTo, which keeps the first
 * failed write to standard output in g_outputError. PrintHelp, PrintVersion and RunVerb each call
 * watchOutput first and end through checkedOutput, which turns such a failure into
 * ExitCouldNotRun.
 */
#include "app/CommandLine.h"
#include "app/StationInstance.h"

#include "core/BuildIdentity.h"
#include "core/Clock.h"
#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerCheck.h"
#include "ledger/LedgerFiles.h"
#include "ledger/LedgerHead.h"
#include "records/DatabaseBackup.h"
#include "records/DatabaseRestore.h"
#include "records/StationCheck.h"
#include "records/StationFiles.h"
#include "records/StationLock.h"
#include "records/WeighingExport.h"
#include "settings/DatabaseSection.h"
#include "settings/IniFile.h"
#include "station/Station.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// Compared with the first positional argument; any other non-empty word is refused as an unknown
// verb.
const QString BackupVerb = QStringLiteral("backup");
const QString ExportVerb = QStringLiteral("export");
const QString VerifyVerb = QStringLiteral("verify");
const QString LedgerVerb = QStringLiteral("ledger");
const QString RestoreVerb = QStringLiteral("restore");
// The only form --from and --to accept: four-digit year, two-digit month and two-digit day joined
// by dashes. Any other text gives an invalid QDate, and the export is then refused.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// Only the action and the error are set; every other field keeps the record's default.
CommandLine invalid(const QString& error) {
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::Invalid;
    commandLine.error = error;
    return commandLine;
}

// The error of the first write to standard output that failed (a full disk,
// a closed pipe), or 0. The verb then ends with ExitCouldNotRun, whatever it
// did, since its report did not arrive.
int g_outputError = 0;

// QCommandLineParser words its errors in English (and is asked before any
// translation can be installed): the two it gives for known options here,
// in the program's language.
QString parserError(const QString& english) {
    // Compiled once and reused. The capture is the option exactly as the parser names it, so
    // "Missing value after '--station'." becomes "--station perlu nama folder.".
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const QRegularExpressionMatch match = missing.match(english); match.hasMatch()) {
        const QString option = match.captured(1);
        if (option == QLatin1String("--station"))
            return QStringLiteral("--station perlu nama folder.");
        if (option == QLatin1String("--output"))
            return QStringLiteral("--output perlu nama berkas.");
        // Every other option that lacks its value gets the same general wording with its own name.
        return QStringLiteral("%1 perlu nilai.").arg(option);
    }
    if (const QRegularExpressionMatch match = unexpected.match(english); match.hasMatch())
        return QStringLiteral("%1 tidak memakai nilai.").arg(match.captured(1));
    // Any parser message neither pattern matches is passed on unchanged, in English.
    return english;
}

// Whether the program's window runs in the station folder.
bool windowRunsIn(const QString& folder) {
    return StationInstance::windowRunsIn(folder);
}

// Declared ahead because holdForSaving prints through it before its definition.
void printTo(FILE* stream, const QString& text);

// How long a verb waits for a restore under way in its folder.
constexpr int RestoreWaitMs = 120000;

// Holds the station's lock as a process that uses its database does (a
// restore under way is waited for); false, told, when it cannot.
bool holdForSaving(StationLock* lock, const QString& folder) {
    // The Saving take waits up to RestoreWaitMs for a restore to finish. A failed take whose lock
    // is not busy still counts as held, so the verb runs without a lock. Only a busy lock that
    // could not be taken stops the verb, with the lock's problem on standard error.
    if (lock->take(folder, StationLock::Mode::Saving, RestoreWaitMs) || !lock->busy())
        return true; // a folder that takes no lock file is used without it
    printTo(stderr, QStringLiteral("Perintah tidak dijalankan: ") + lock->problem());
    return false;
}

void printTo(FILE* stream, const QString& text) {
    // errno is cleared so that a value read after a failure belongs to this write. When a failed
    // call leaves errno at zero, EIO is recorded instead.
    errno = 0;
    // Each line is flushed at once, so a broken output shows up at the line that failed and not
    // only at exit.
    const bool written = std::fprintf(stream, "%s\n", text.toLocal8Bit().constData()) >= 0 &&
                         std::fflush(stream) == 0;
    // Only the first failure on standard output is kept. Failures on standard error are not
    // recorded, since that is where the reason would be written.
    if (!written && stream == stdout && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
}

// A reader that went away (a closed pipe) is a failed write like any other,
// told and ended with ExitCouldNotRun, not a silent end by signal.
void watchOutput() {
#ifdef SIGPIPE
    // With SIGPIPE ignored, a write to a closed pipe fails with an error code that printTo
    // records. Without this, the signal would end the process. Where the platform has no SIGPIPE,
    // nothing is done.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// status, or ExitCouldNotRun with the reason on standard error when standard
// output could not be written.
int checkedOutput(int status) {
    // A last flush catches output still held in the buffer. ferror catches an error on the stream
    // that no printTo call recorded.
    errno = 0;
    if (g_outputError == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        g_outputError = errno != 0 ? errno : EIO;
    if (g_outputError == 0)
        return status;
    // The reason is written with fprintf and not printTo, so writing it records nothing new. The
    // status the verb returned is dropped.
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("Keluaran standar tidak dapat ditulis (%1); laporan perintah ini "
                                "tidak lengkap.")
                     .arg(qt_error_string(g_outputError))
                     .toLocal8Bit()
                     .constData());
    return ExitCouldNotRun;
}

// Declared here and defined in the second anonymous namespace below, after RunVerb.
int runVerb(const CommandLine& commandLine, const QString& folder);

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Help answers to both -h and --help. The options built with a value name (DIR, FILE, DATE,
    // NO, CODE) take a value; version and all-signatures are plain switches.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption station(QStringLiteral("station"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption ticket(QStringLiteral("ticket"), QString(), QStringLiteral("NO"));
    const QCommandLineOption code(QStringLiteral("code"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption publicKey(QStringLiteral("public-key"), QString(),
                                       QStringLiteral("FILE"));
    const QCommandLineOption allSignatures(QStringLiteral("all-signatures"));
    parser.addOptions(
        {help, version, station, output, from, to, ticket, code, publicKey, allSignatures});
    parser.addPositionalArgument(QStringLiteral("verb"), QString());

    // "-platform" is one unknown option, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Parsing fails either on an unknown option or on a known option that lacks or wrongly has a
    // value. In the second case unknownOptionNames is empty and the parser's English message is
    // translated.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return invalid(parserError(parser.errorText()));
        // Named as it was typed.
        QString typed = QStringLiteral("--") + unknown.first();
        // The argument is reported as typed. Its part before "=" must end in "-" plus the unknown
        // name, so "-platform" is reported as "-platform" and "--foo=1" as "--foo=1". When several
        // arguments match, the last one wins; with no match the report falls back to "--" plus the
        // name.
        for (const QString& argument : arguments.mid(1)) {
            if (argument.section(QLatin1Char('='), 0, 0)
                    .endsWith(QLatin1Char('-') + unknown.first()))
                typed = argument;
        }
        return invalid(QStringLiteral("Argumen tidak dikenal: %1").arg(typed));
    }
    CommandLine commandLine;
    // Help is checked before version, and both before any verb check, so with either switch the
    // other arguments are not examined.
    if (parser.isSet(help)) {
        commandLine.action = CommandLine::Action::Help;
        return commandLine;
    }
    if (parser.isSet(version)) {
        commandLine.action = CommandLine::Action::Version;
        return commandLine;
    }
    commandLine.station = parser.value(station);
    // "--station=" with nothing after it is refused. A non-empty folder name is not checked here.
    if (parser.isSet(station) && commandLine.station.isEmpty())
        return invalid(QStringLiteral("--station perlu nama folder."));
    commandLine.output = parser.value(output);

    const QStringList verbs = parser.positionalArguments();
    const QString verb = verbs.value(0);
    // "ledger" takes what to do with the ledger: public-key, or
    // register-key STATION FILE.
    if (verb == LedgerVerb) {
        // register-key needs exactly four positional words (ledger, register-key, STATION, FILE),
        // with STATION and FILE non-empty. Any other ledger form must be exactly "ledger
        // public-key".
        const bool registerKey = verbs.value(1) == QLatin1String("register-key");
        if (registerKey && (verbs.size() != 4 || verbs.at(2).isEmpty() || verbs.at(3).isEmpty()))
            return invalid(QStringLiteral("ledger register-key perlu nama stasiun dan berkas "
                                          "kunci publiknya."));
        if (!registerKey && (verbs.value(1) != QLatin1String("public-key") || verbs.size() > 2))
            return invalid(QStringLiteral("ledger perlu public-key atau register-key."));
        // Every option except --station is refused with ledger, and the first one set is named.
        for (const QCommandLineOption* option :
             {&output, &from, &to, &ticket, &code, &publicKey, &allSignatures}) {
            if (parser.isSet(*option))
                return invalid(QStringLiteral("--%1 tidak dipakai dengan ledger.")
                                   .arg(option->names().first()));
        }
        commandLine.action = registerKey ? CommandLine::Action::LedgerRegisterKey
                                         : CommandLine::Action::LedgerPublicKey;
        if (registerKey) {
            commandLine.keyStation = verbs.at(2);
            commandLine.keyFile = verbs.at(3);
        }
        return commandLine;
    }
    if (verb == RestoreVerb) {
        // restore takes exactly one non-empty backup path, and as with ledger only --station may
        // go with it.
        if (verbs.size() != 2 || verbs.at(1).isEmpty())
            return invalid(QStringLiteral("restore perlu satu berkas cadangan."));
        for (const QCommandLineOption* option :
             {&output, &from, &to, &ticket, &code, &publicKey, &allSignatures}) {
            if (parser.isSet(*option))
                return invalid(QStringLiteral("--%1 tidak dipakai dengan restore.")
                                   .arg(option->names().first()));
        }
        commandLine.backup = verbs.at(1);
        commandLine.action = CommandLine::Action::Restore;
        return commandLine;
    }
    // Every remaining verb, and the window start, takes no second positional word.
    if (verbs.size() > 1)
        return invalid(QStringLiteral("Argumen tidak dikenal: %1").arg(verbs.at(1)));
    // This runs before the empty-verb case, so a window start given --ticket gets the verify-only
    // message.
    if (verb != VerifyVerb) {
        for (const QCommandLineOption* option : {&ticket, &code, &publicKey, &allSignatures}) {
            if (parser.isSet(*option))
                return invalid(QStringLiteral("--%1 hanya dipakai dengan perintah verify.")
                                   .arg(option->names().first()));
        }
    }
    // No verb means the window is opened. The record goes back with the station folder and its
    // default action.
    if (verb.isEmpty()) {
        for (const QCommandLineOption* option : {&output, &from, &to}) {
            if (parser.isSet(*option))
                return invalid(QStringLiteral("--%1 hanya dipakai dengan perintah backup atau "
                                              "export.")
                                   .arg(option->names().first()));
        }
        return commandLine;
    }
    // Reached only with a verb named, so "--output=" with nothing after it is refused for backup,
    // verify and export alike.
    if (parser.isSet(output) && commandLine.output.isEmpty())
        return invalid(QStringLiteral("--output perlu nama berkas."));
    if (verb == BackupVerb) {
        // For backup --output is optional, and a date range is refused.
        if (parser.isSet(from) || parser.isSet(to))
            return invalid(QStringLiteral("--from dan --to hanya dipakai dengan export."));
        commandLine.action = CommandLine::Action::Backup;
        return commandLine;
    }
    if (verb == VerifyVerb) {
        for (const QCommandLineOption* option : {&output, &from, &to}) {
            if (parser.isSet(*option))
                return invalid(QStringLiteral("--%1 tidak dipakai dengan verify.")
                                   .arg(option->names().first()));
        }
        // --ticket and --code are both set or both absent.
        if (parser.isSet(ticket) != parser.isSet(code))
            return invalid(QStringLiteral("--ticket dan --code dipakai bersama."));
        commandLine.publicKey = parser.value(publicKey);
        commandLine.allSignatures = parser.isSet(allSignatures);
        if (parser.isSet(publicKey) && commandLine.publicKey.isEmpty())
            return invalid(QStringLiteral("--public-key perlu nama berkas."));
        // Values are trimmed before the emptiness check, so a ticket made only of blanks is
        // refused.
        commandLine.ticket = parser.value(ticket).trimmed();
        commandLine.code = parser.value(code).trimmed();
        if (parser.isSet(ticket) && (commandLine.ticket.isEmpty() || commandLine.code.isEmpty()))
            return invalid(QStringLiteral("--ticket perlu nomor tiket dan --code kode di tiket."));
        commandLine.action = CommandLine::Action::Verify;
        return commandLine;
    }
    if (verb != ExportVerb)
        return invalid(QStringLiteral("Perintah tidak dikenal: %1").arg(verb));
    // Checked in the order from, to, output, so the first missing one is named.
    for (const QCommandLineOption* option : {&from, &to, &output}) {
        if (!parser.isSet(*option))
            return invalid(QStringLiteral("export perlu --%1.").arg(option->names().first()));
    }
    commandLine.from = QDate::fromString(parser.value(from), DateFormat);
    commandLine.to = QDate::fromString(parser.value(to), DateFormat);
    if (!commandLine.from.isValid() || !commandLine.to.isValid())
        return invalid(QStringLiteral("Tanggal harus berbentuk YYYY-MM-DD: --from %1 --to %2")
                           .arg(parser.value(from), parser.value(to)));
    // Equal dates are allowed and give a single day; only a start after the end is refused.
    if (commandLine.from > commandLine.to)
        return invalid(QStringLiteral("--from %1 jatuh setelah --to %2.")
                           .arg(parser.value(from), parser.value(to)));
    // The output name must give a known export format; the message asks for a .csv or .xlsx
    // ending.
    if (ExportFormatOf(commandLine.output) == ExportFormat::Unknown)
        return invalid(QStringLiteral("--output harus berakhiran .csv atau .xlsx: %1")
                           .arg(commandLine.output));
    commandLine.action = CommandLine::Action::Export;
    return commandLine;
}

// Text only: nothing here is built from the parser's options, so a new verb or option must be
// added to this text by hand.
QString CommandLineHelp() {
    // One entry per verb, in the order of the man page's synopsis; a new verb
    // gets its lines here and there.
    return QStringLiteral(
        "Pemakaian:\n"
        "  brevan [--station DIR]\n"
        "      membuka jendela program (satu jendela per folder stasiun: start kedua\n"
        "      membawa jendela yang sudah berjalan ke depan)\n"
        "  brevan [--station DIR] backup [--output FILE]\n"
        "      mencadangkan database SQLite sekarang (tanpa --output: ke folder Backup\n"
        "      di samping database, 30 cadangan terakhir disimpan)\n"
        "  brevan [--station DIR] export --from YYYY-MM-DD --to YYYY-MM-DD "
        "--output FILE.csv|FILE.xlsx\n"
        "      menulis transaksi hari-hari itu ke CSV atau XLSX\n"
        "  brevan [--station DIR] verify [--public-key FILE] [--all-signatures]\n"
        "                                [--ticket NO --code XXXX-XXXX]\n"
        "      memeriksa buku besar: rantai entrinya dan transaksi di tblTransactions;\n"
        "      dengan --public-key: tanda tangannya diperiksa dengan kunci publik saja;\n"
        "      dengan --all-signatures: setiap tanda tangan diperiksa (semua inti), bukan\n"
        "      hanya yang terakhir, dan kecepatannya dicetak;\n"
        "      dengan --ticket: apakah kode di tiket kertas itu cocok dengan catatannya\n"
        "  brevan [--station DIR] restore BACKUP\n"
        "      memulihkan database dari cadangan (jendela program harus tertutup);\n"
        "      database lama disimpan di sampingnya, nomor tiket tidak terbit dua kali\n"
        "  brevan [--station DIR] ledger public-key\n"
        "      mencetak kunci publik buku besar stasiun ini (untuk pemeriksa luar)\n"
        "  brevan [--station DIR] ledger register-key STATION FILE\n"
        "      (situs server, dijalankan pemilik database) mendaftarkan kunci publik\n"
        "      stasiun STATION dari FILE; entri stasiun itu diperiksa dengan kunci itu\n"
        "  brevan [--station DIR] indicator detect [--device PATH | --port N] [--seconds S]\n"
        "                                           [--write]\n"
        "      mencari format data dan pengaturan jalur indikator yang terpasang\n"
        "      (brevan indicator --help untuk rinciannya)\n"
        "  brevan --help | --version\n"
        "\n"
        "Pilihan:\n"
        "  --station DIR   folder stasiun (Setting.dat, database, Reports, Log).\n"
        "                  Bawaan: program terpasang memakai $XDG_DATA_HOME/brevan\n"
        "                  (biasanya ~/.local/share/brevan); program dari folder build\n"
        "                  atau folder stasiun salinan memakai folder berkas programnya.\n"
        "\n"
        "Catatan kejadian: Log/brevan-YYYY-MM-DD.log di folder stasiun (30 hari).\n"
        "Kode keluar: 0 berhasil, 1 ada kerusakan ditemukan, 2 tidak dapat dijalankan.");
}

int PrintHelp() {
    watchOutput();
    printTo(stdout, CommandLineHelp());
    return checkedOutput(ExitOk);
}

int PrintVersion() {
    watchOutput();
    printTo(stdout, QStringLiteral("brevan %1").arg(ProgramVersion()));
    // An empty hash means the program's own file could not be read. The version line is already on
    // standard output, the reason goes to standard error, and the exit is ExitCouldNotRun.
    const QString hash = ExecutableSha256();
    if (hash.isEmpty()) {
        printTo(stderr,
                QStringLiteral("SHA-256 berkas program %1 tidak dapat dibaca.")
                    .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
        return checkedOutput(ExitCouldNotRun);
    }
    printTo(stdout, QStringLiteral("SHA-256: %1").arg(hash));
    return checkedOutput(ExitOk);
}

int RunVerb(const CommandLine& commandLine, const QString& folder) {
    watchOutput();
    return checkedOutput(runVerb(commandLine, folder));
}

namespace {

int runVerb(const CommandLine& commandLine, const QString& folder) {
    // A verb shows no box: what it opens (the station, the store, the
    // ledger, the records) reports through its results, which are printed.
    const QString settingsFile = joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));
    // The database section of the folder's settings file chooses between a local database file and
    // a server. An Invalid section ends every verb before anything else is opened.
    const DatabaseSection section = DatabaseSection::read(settingsFile);
    const auto read = [&section](const QString& key) { return section.value(key); };
    const DatabaseSettings settings = ReadDatabaseSettings(read);
    if (settings.kind == DatabaseSettings::Kind::Invalid) {
        printTo(stderr, settings.problem);
        return ExitCouldNotRun;
    }
    const bool server = settings.kind == DatabaseSettings::Kind::Server;
    // For a server the local file is not looked for. Backup still uses this path, but only after
    // refusing a server.
    const QString databasePath = joinPath(folder, QString::fromLatin1(ProgramFiles::DatabaseFile));
    // A verb never makes a new database: a missing file is a wrong folder.
    if (!server && !QFileInfo(databasePath).isFile()) {
        printTo(stderr, QStringLiteral("Database %1 tidak ada. Periksa --station.")
                            .arg(QDir::toNativeSeparators(databasePath)));
        return ExitCouldNotRun;
    }

    if (commandLine.action == CommandLine::Action::Verify) {
        // A FIFO or a device would hold the check until something writes to
        // it: only an ordinary file (or a link to one) is read.
        if (!commandLine.publicKey.isEmpty() && QFileInfo::exists(commandLine.publicKey) &&
            !QFileInfo(commandLine.publicKey).isFile()) {
            printTo(stderr, QStringLiteral("Buku besar tidak dapat diperiksa: kunci publik %1 "
                                           "bukan berkas biasa.")
                                .arg(QDir::toNativeSeparators(commandLine.publicKey)));
            return ExitCouldNotRun;
        }
        QStringList lines;
        std::optional<PaperTicket> paper;
        // The parser sets the ticket only together with a non-empty code, so the paper ticket
        // always carries both.
        if (!commandLine.ticket.isEmpty())
            paper = PaperTicket{commandLine.ticket, commandLine.code};
        // On a server the station's own entries tell whether its head is
        // missed: the station names itself as the window does.
        const Result<std::unique_ptr<Station>> station =
            Station::open(folder, StationPurpose::Checking);
        // The station's own problems come before the check's lines. When the station cannot be
        // opened, the status stays could-not-check.
        VerifyStatus status = VerifyCouldNotCheck;
        if (!station) {
            lines << QStringLiteral("Buku besar tidak dapat diperiksa: ") +
                         station.error().message();
        } else {
            lines << (*station)->problems();
            status = VerifyStation((*station)->database(), &lines, paper, commandLine.publicKey,
                                   commandLine.allSignatures);
        }
        // All lines go to standard error when nothing could be checked, and to standard output
        // otherwise. The verify status is returned as the exit code.
        for (const QString& line : lines)
            printTo(status == VerifyCouldNotCheck ? stderr : stdout, line);
        return status;
    }

    if (commandLine.action == CommandLine::Action::LedgerRegisterKey) {
        QStringList lines;
        const Result<std::unique_ptr<Station>> station =
            Station::open(folder, StationPurpose::Checking);
        // A station that cannot be opened gives VerifyCouldNotCheck. Lines go to standard output
        // only when the registration returns ExitOk.
        const int status =
            station ? RegisterStationKeyAt((*station)->database(), commandLine.keyStation,
                                           commandLine.keyFile, &lines)
                    : int(VerifyCouldNotCheck);
        if (!station)
            lines << QStringLiteral("Kunci tidak didaftarkan: ") + station.error().message();
        for (const QString& line : lines)
            printTo(status == ExitOk ? stdout : stderr, line);
        return status;
    }

    if (commandLine.action == CommandLine::Action::LedgerPublicKey) {
        const QString keyFile = StationLedgerKeyFile(folder, databasePath, read);
        // A server station of a site whose stations sign with keys of their
        // own makes its key here; it signs nothing until the database's owner
        // registers it.
        const bool make = server && !QFileInfo::exists(keyFile);
        const Result<LedgerKeys> keys =
            make ? LoadOrCreateLedgerKey(keyFile) : ReadLedgerKey(keyFile);
        if (make && keys)
            printTo(stderr, QStringLiteral("Kunci buku besar baru dibuat: %1. Stasiun ini baru "
                                           "dapat menyimpan setelah pemilik database "
                                           "mendaftarkan kunci publik di bawah ini (brevan ledger "
                                           "register-key).")
                                .arg(QDir::toNativeSeparators(keyFile)));
        if (!keys) {
            printTo(stderr, keys.error().message());
            return ExitCouldNotRun;
        }
        // A key file may load without an Ed25519 public key; this is reported as a failure rather
        // than printing an empty line.
        if (keys->publicKey.isEmpty()) {
            printTo(stderr, QStringLiteral("Kunci buku besar %1 belum memuat kunci Ed25519: "
                                           "simpan satu transaksi dulu, maka kunci itu dibuat.")
                                .arg(QDir::toNativeSeparators(keyFile)));
            return ExitCouldNotRun;
        }
        // The public key is printed as lower-case hex on one line, so a script can read it.
        printTo(stdout, QString::fromLatin1(keys->publicKey.toHex()));
        return ExitOk;
    }

    if (commandLine.action == CommandLine::Action::Restore) {
        // A server database is never restored here; the message names the server and points to
        // pg_restore.
        if (server) {
            printTo(stderr, QStringLiteral("Database stasiun ini ada di server %1; pulihkan "
                                           "server dengan pg_restore (lihat "
                                           "docs/administration.md).")
                                .arg(settings.server.serverText()));
            return ExitCouldNotRun;
        }
        // Checked before the lock, so a running window gets its own message.
        if (windowRunsIn(folder)) {
            printTo(stderr, QStringLiteral("Database tidak dipulihkan: jendela program Brevan "
                                           "sedang berjalan di folder %1. Tutup program itu "
                                           "dulu.")
                                .arg(QDir::toNativeSeparators(folder)));
            return ExitCouldNotRun;
        }
        // Every process that saves here holds the station's lock shared; the
        // restore holds it alone, so no save goes into the database moved aside.
        StationLock lock;
        // A wait of zero makes the take fail at once while any other process holds the lock. A
        // busy lock adds the hint to close that process.
        if (!lock.take(folder, StationLock::Mode::Restoring, 0)) {
            printTo(stderr, QStringLiteral("Database tidak dipulihkan: %1%2")
                                .arg(lock.problem(), lock.busy() ? QStringLiteral(" Tutup proses "
                                                                                  "itu dulu.")
                                                                 : QString()));
            return ExitCouldNotRun;
        }
        const Result<std::unique_ptr<Station>> station =
            Station::open(folder, StationPurpose::Checking);
        // The backup path is made absolute before the restore is called, and the result is both
        // printed and written to the event log.
        const Result<RestoredDatabase> restored =
            station
                ? RestoreDatabase((*station)->database(),
                                  QFileInfo(commandLine.backup).absoluteFilePath(), Clock::now())
                : Result<RestoredDatabase>(
                      station.error().prefixed(QStringLiteral("Database tidak dipulihkan: ")));
        printTo(restored ? stdout : stderr,
                restored ? restored->message : restored.error().message());
        logEvent(restored ? LogLevel::Info : LogLevel::Error,
                 QStringLiteral("Pemulihan: %1")
                     .arg(restored ? restored->message : restored.error().message()));
        return restored ? ExitOk : ExitCouldNotRun;
    }

    if (commandLine.action == CommandLine::Action::Backup) {
        if (server) {
            printTo(stderr, QStringLiteral("Database stasiun ini ada di server %1; program tidak "
                                           "mencadangkan server. Cadangkan dengan pg_dump "
                                           "(lihat panduan administrasi, administration.md).")
                                .arg(settings.server.serverText()));
            return ExitCouldNotRun;
        }
        // An explicit output path is refused when it targets one of the station's own files; the
        // default target is not checked here.
        if (!commandLine.output.isEmpty()) {
            if (const Result<> target = RefuseStationFileTarget(commandLine.output, folder);
                !target) {
                printTo(stderr, QStringLiteral("Cadangan tidak dibuat: ") + target.error().text);
                return ExitCouldNotRun;
            }
        }
        // A copy only reads the database (a restore meanwhile leaves it a copy
        // of the database as it was), so it takes no lock. A copy of a ledger with findings is
        // still taken (it is evidence, and a restore checks it again), but the finding is told and
        // the verb ends with ExitFailureFound.
        const Result<std::unique_ptr<Station>> station =
            Station::open(folder, StationPurpose::Checking);
        // The ledger is checked even when the station cannot be opened, in which case the state
        // records could-not-check with the open error.
        const StationLedgerState ledger =
            station ? CheckStationLedger((*station)->database())
                    : StationLedgerState{VerifyCouldNotCheck,
                                         {QStringLiteral("Buku besar tidak dapat diperiksa: ") +
                                          station.error().message()}};
        if (!ledger.holds()) {
            printTo(stderr, ledger.text());
            logWarning(QStringLiteral("Cadangan: ") + ledger.text());
        }
        // Without --output, TakeBackup writes into the default backup place with the current time;
        // with it, BackupDatabase writes to the given file.
        const Result<BackupCopy> copy = commandLine.output.isEmpty()
                                            ? TakeBackup(databasePath, Clock::now())
                                            : BackupDatabase(databasePath, commandLine.output);
        const QString message = copy ? copy->message : copy.error().message();
        printTo(copy ? stdout : stderr, message);
        logEvent(copy ? LogLevel::Info : LogLevel::Error,
                 QStringLiteral("Cadangan: %1").arg(message));
        // A good copy ends in ExitFailureFound only when the ledger check found something; a
        // ledger that could not be checked still gives ExitOk. A failed copy gives
        // ExitFailureFound only for a damaged copy.
        if (copy)
            return ledger.status == VerifyFoundSomething ? ExitFailureFound : ExitOk;
        return copy.error().kind == DamagedCopy ? ExitFailureFound : ExitCouldNotRun;
    }

    // Export: only into a file that is not the station's own, and only data
    // whose ledger holds.
    if (const Result<> target = RefuseStationFileTarget(commandLine.output, folder); !target) {
        // This check comes before the lock and before the station is opened, so a refused target
        // touches nothing.
        printTo(stderr, QStringLiteral("Ekspor gagal: ") + target.error().text);
        return ExitCouldNotRun;
    }
    // Held for the rest of the export, so a restore in the folder is waited for, up to
    // RestoreWaitMs, before the data is read.
    StationLock lock;
    if (!holdForSaving(&lock, folder))
        return ExitCouldNotRun;

    const Result<std::unique_ptr<Station>> prepared = Station::open(folder, StationPurpose::Saving);
    if (!prepared) {
        printTo(stderr, prepared.error().message());
        return ExitCouldNotRun;
    }
    // The station's problems are printed but do not stop the export; only the ledger check below
    // can.
    for (const QString& problem : (*prepared)->problems())
        printTo(stderr, problem);
    if (const StationLedgerState ledger = CheckStationLedger((*prepared)->database());
        !ledger.holds()) {
        const QString message =
            QStringLiteral("Ekspor ditolak; berkas %1 tidak ditulis.\n%2")
                .arg(QDir::toNativeSeparators(commandLine.output), ledger.text());
        printTo(stderr, message);
        logEvent(LogLevel::Error, QStringLiteral("Ekspor: %1").arg(message));
        // A ledger with findings ends in ExitFailureFound; a ledger that could not be checked ends
        // in ExitCouldNotRun.
        return ledger.status == VerifyFoundSomething ? ExitFailureFound : ExitCouldNotRun;
    }
    const Result<IniValue> satuan =
        ReadINIValue(QStringLiteral("Setting"), QStringLiteral("Satuan"), settingsFile);
    // The unit comes from Satuan in the Setting section. When that value cannot be read, "kg" is
    // used.
    const QString unit = satuan ? satuan->value : QStringLiteral("kg");
    const Result<ExportedRows> exported = ExportWeighings((*prepared)->database(), commandLine.from,
                                                          commandLine.to, commandLine.output, unit);
    const QString message = exported ? exported->message : exported.error().message();
    printTo(exported ? stdout : stderr, message);
    logEvent(exported ? LogLevel::Info : LogLevel::Error,
             QStringLiteral("Ekspor: %1").arg(message));
    return exported ? ExitOk : ExitCouldNotRun;
}

} // namespace
