/*
 * Builds a report from the engine's request. run loads the template, turns the selection into an
 * SQL condition and reads the rows: ledger history rows with their notes for a ledger template, or
 * plain weighing rows otherwise. It then hands the rows, the parameters and the present time to
 * the layout. A caller's progress callback is wrapped once per stage. Every failure becomes a
 * sentence, except a stop through progress, which comes back as an error of kind Stopped with no
 * text.
 */
#include "reportengine/ReportEngine.h"

#include "core/Clock.h"
#include "ledger/Ledger.h"
#include "store/Weighings.h"

void ReportEngine::reset() {
    m_request = ReportRequest();
}

// Slots count from 1. With one parameter {"pFilter", "ABC"}, slot 1 gives "pFilter;ABC; True",
// while slots 0 and 2 give an empty string.
QString ReportEngine::parameterField(int slot) const {
    if (slot < 1 || slot > m_request.parameters.size())
        return {};
    const ReportParameter& parameter = m_request.parameters[slot - 1];
    return parameter.name + QLatin1Char(';') + parameter.value + QStringLiteral("; True");
}

QMap<int, QString> ReportEngine::parameterFields() const {
    QMap<int, QString> fields;
    for (int slot = 1; slot <= m_request.parameters.size(); ++slot)
        fields.insert(slot, parameterField(slot));
    return fields;
}

// Names are trimmed and lowercased, so " pDate1" and "PDATE1" give the same key. A name that is
// blank after trimming is dropped. Values are passed on untouched.
Report::Parameters ReportEngine::parameters() const {
    Report::Parameters parameters;
    for (const ReportParameter& parameter : m_request.parameters) {
        const QString name = parameter.name.trimmed();
        if (!name.isEmpty())
            parameters.insert(name.toLower(), parameter.value);
    }
    return parameters;
}

namespace {

// Both texts are empty, so callers can tell a stop by its kind alone and show nothing.
Error stopped() {
    return Error{Error::Kind::Stopped, QString(), QString()};
}

} // namespace

Result<Report::Document> ReportEngine::run(const QSqlDatabase& db,
                                           const ReportProgress& progress) const {
    // Checked before loading, so an empty path gets its own sentence rather than a loader error.
    if (m_request.templatePath.isEmpty())
        return Failure(QStringLiteral("Belum ada berkas laporan yang dipilih."));
    const Result<Report::Template> loaded = Report::loadTemplate(m_request.templatePath);
    if (!loaded)
        return loaded.error();
    const Report::Template& tmpl = *loaded;
    const Result<SqlSelection> selection = selectionCondition(m_request.selection);
    if (!selection)
        return Failure(QStringLiteral("Pilihan data laporan tidak dapat dipakai. %1")
                           .arg(selection.error().text));
    // With no progress callback, each stage gets an empty ReadProgress, which the readers and the
    // layout test before calling. Otherwise the callback is bound to the stage, so readers report
    // only a row count.
    auto stage = [&progress](ReportStage step) -> ReadProgress {
        if (!progress)
            return {};
        return [&progress, step](int rows) { return progress(step, rows); };
    };
    // Only fixed column names and the selection's "?" marks make up the
    // statement; every value is bound. A history reads the ledger's
    // deletions and reprints; a reprint shows its ticket, when and who.
    std::vector<HistoryNote> notes;
    Result<std::vector<WeighingRow>> rows = std::vector<WeighingRow>();
    // History rows and notes run in parallel by index. For every entry that is not a deletion, the
    // product code, weight kind and odd weight are cleared, so only deleted weighings show what
    // they weighed.
    if (tmpl.source == Report::Source::Ledger) {
        Result<LedgerHistory> history =
            SelectLedgerHistory(db, *selection, stage(ReportStage::Reading));
        if (history) {
            for (size_t i = 0; i < history->rows.size(); ++i) {
                if (history->notes[i].kind == LedgerEntry::Kind::Delete)
                    continue;
                WeighingRow& row = history.value().rows[i];
                row.ProdCode = QString();
                row.WeightIs = WeighingRow::WeightKind::Null;
                row.OddWeight = QString();
            }
            notes = std::move(history.value().notes);
            rows = std::move(history.value().rows);
        } else {
            // The history's error goes into rows, so the single check below handles both sources.
            rows = history.error();
        }
    } else {
        rows = SelectWeighings(db, *selection, stage(ReportStage::Reading));
    }
    if (!rows) {
        // A stop passes through without being wrapped in a database sentence.
        if (rows.error().kind == Error::Kind::Stopped)
            return stopped(); // the operator stopped it: nothing to tell
        return Failure(QStringLiteral("Data laporan tidak dapat dibaca dari database. ") +
                       rows.error().message());
    }
    // The template may demand rows. It then fails with its own message, or with the default
    // sentence when it has none.
    if (tmpl.requireRows && rows->empty())
        return Failure(tmpl.noRowsMessage.isEmpty()
                           ? QStringLiteral("Tidak ada data yang sesuai untuk laporan ini.")
                           : tmpl.noRowsMessage);
    // layoutReport returns no document only when pagination was stopped through progress, which is
    // why the empty case is reported as a stop.
    std::optional<Report::Document> document =
        Report::layoutReport(tmpl, std::move(rows.value()), parameters(), Clock::now(),
                             stage(ReportStage::LayingOut), std::move(notes));
    if (!document)
        return stopped(); // stopped by the operator, as above
    return std::move(*document);
}
