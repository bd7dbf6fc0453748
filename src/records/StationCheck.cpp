#include "records/StationCheck.h"

#include "core/ProgramPaths.h"
#include "settings/DatabaseSection.h"

namespace {

// Enough findings to see what happened without a box taller than the screen.
constexpr int ShownLines = 10;

} // namespace

QString StationLedgerState::text() const {
    if (holds())
        return {};
    if (status == VerifyCouldNotCheck)
        return lines.join(QLatin1Char('\n'));
    QStringList shown = lines.mid(0, ShownLines);
    // The summary ends the list: kept, whatever was left out before it.
    if (lines.size() > ShownLines) {
        shown.removeLast();
        shown << QStringLiteral("... dan %1 baris lain.").arg(lines.size() - ShownLines)
              << lines.last();
    }
    return QStringLiteral("Pemeriksaan buku besar menemukan data yang tidak cocok dengan "
                          "catatannya:\n") +
           shown.join(QLatin1Char('\n')) +
           QStringLiteral("\nData stasiun ini mungkin telah diubah di luar program. Jalankan "
                          "\"brevan verify\" untuk rinciannya dan hubungi administrator.");
}

StationLedgerState CheckStationLedger(const StationDatabase& database) {
    StationLedgerState state;
    state.status = VerifyStation(database, &state.lines);
    return state;
}
