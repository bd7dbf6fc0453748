#pragma once

#include <QString>

// Which build of the program is running: its version and the SHA-256 of the
// executable file, so a record can be traced to the build that made it.

// The version the program was built as ("0.1").
QString ProgramVersion();

// The SHA-256 of the running executable (QCoreApplication's file path), in
// lower-case hex; read once and kept for the rest of the run. Empty when the
// file cannot be read (or before a QCoreApplication exists).
QString ExecutableSha256();

// "0.1 (1a2b3c4d)": the version and the first 8 characters of that hash, as
// a printed report shows it; the version alone when there is no hash.
QString BuildText();
