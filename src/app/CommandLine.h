#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The program's command line. Without a verb the window starts; a verb runs
// without a display and ends with an exit code.
//
//   brevan [--station DIR]
//   brevan [--station DIR] backup [--output FILE]
//   brevan [--station DIR] verify [--public-key FILE] [--ticket NO --code XXXX-XXXX]
//   brevan [--station DIR] ledger public-key
//   brevan [--station DIR] restore BACKUP
//   brevan [--station DIR] export --from YYYY-MM-DD --to YYYY-MM-DD --output FILE.csv|FILE.xlsx
//   brevan --help | --version

enum ExitCode { ExitOk = 0, ExitFailureFound = 1, ExitCouldNotRun = 2 };

struct CommandLine {
    enum class Action {
        Window,
        Backup,
        Export,
        Verify,
        LedgerPublicKey,
        LedgerRegisterKey,
        Restore,
        Help,
        Version,
        Invalid
    };
    Action action = Action::Window;
    QString station; // the program folder; empty: the executable's folder
    QString output;
    QDate from;
    QDate to;
    QString ticket; // verify: a paper ticket's number and the code printed on it
    QString code;
    QString backup;             // restore: the backup file to put in place
    QString publicKey;          // verify: check the signatures with this public key file alone
    bool allSignatures = false; // verify: check every signature, not the last one alone
    QString keyStation; // ledger register-key: the station whose key, and its public key file
    QString keyFile;
    QString error; // Invalid: what is wrong
};

// Reads the arguments (the program's name first).
CommandLine ParseCommandLine(const QStringList& arguments);

QString CommandLineHelp();

// Runs a verb (Backup, Export or Verify) on the station in folder; needs a
// QCoreApplication. Reports go to standard output, problems to standard error.
// A report that could not be written to standard output ends the verb with
// ExitCouldNotRun.
int RunVerb(const CommandLine& commandLine, const QString& folder);

// --help: the help text on standard output; ExitCouldNotRun when it could not
// be written.
int PrintHelp();

// --version: "brevan <version>" and "SHA-256: <hash of the running
// executable>"; needs a QCoreApplication. ExitCouldNotRun when the executable
// cannot be read or standard output cannot be written.
int PrintVersion();
