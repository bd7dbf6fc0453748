#include "reportengine/ReportEngine.h"

#include "core/Clock.h"
#include "store/Ledger.h"
#include "store/Weighings.h"

void ReportEngine::reset() {
    m_reportFile.clear();
    m_selectionFormula.clear();
    m_parameterFields.clear();
    m_destination = 0;
}

void splitParameterText(const QString& text, QString* name, QString* value) {
    static const QString ending = QStringLiteral("; True");
    const int semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon < 0) {
        *name = text.trimmed();
        value->clear();
        return;
    }
    *name = text.left(semicolon).trimmed();
    QString rest = text.mid(semicolon + 1);
    if (rest.endsWith(ending))
        rest.chop(ending.size());
    *value = rest;
}

Report::Parameters ReportEngine::parameters() const {
    Report::Parameters parameters;
    for (auto it = m_parameterFields.cbegin(); it != m_parameterFields.cend(); ++it) {
        QString name;
        QString value;
        splitParameterText(it.value(), &name, &value);
        if (!name.isEmpty())
            parameters.insert(name.toLower(), value);
    }
    return parameters;
}

bool ReportEngine::run(const QSqlDatabase& db, Report::Document* out, QString* error,
                       const ReportProgress& progress) const {
    Report::Template tmpl;
    if (m_reportFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("Belum ada berkas laporan yang dipilih.");
        return false;
    }
    if (!Report::loadTemplate(m_reportFile, &tmpl, error))
        return false;
    SqlSelection selection;
    QString fault;
    if (!translateSelectionFormula(m_selectionFormula, &selection, &fault)) {
        if (error)
            *error = QStringLiteral("Pilihan data laporan tidak dapat dipakai. %1").arg(fault);
        return false;
    }
    auto stage = [&progress](ReportStage step) -> ReadProgress {
        if (!progress)
            return {};
        return [&progress, step](int rows) { return progress(step, rows); };
    };
    // Only fixed column names and the translated condition's "?" marks make
    // up the statement; every value is bound. A history reads the ledger's
    // deletions and reprints; a reprint shows its ticket, when and who.
    std::vector<HistoryNote> notes;
    Result<std::vector<WeighingRow>> rows = std::vector<WeighingRow>();
    if (tmpl.source == Report::Source::Ledger) {
        Result<LedgerHistory> history =
            SelectLedgerHistory(db, selection, stage(ReportStage::Reading));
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
            rows = history.error();
        }
    } else {
        rows = SelectWeighings(db, selection, stage(ReportStage::Reading));
    }
    if (!rows) {
        if (error)
            *error = rows.error().kind == StoreError::Kind::Stopped
                         ? QString() // the operator stopped it: nothing to tell
                         : QStringLiteral("Data laporan tidak dapat dibaca dari database. ") +
                               rows.error().message();
        return false;
    }
    if (tmpl.requireRows && rows->empty()) {
        if (error)
            *error = tmpl.noRowsMessage.isEmpty()
                         ? QStringLiteral("Tidak ada data yang sesuai untuk laporan ini.")
                         : tmpl.noRowsMessage;
        return false;
    }
    std::optional<Report::Document> document =
        Report::layoutReport(tmpl, std::move(rows.value()), parameters(), Clock::now(),
                             stage(ReportStage::LayingOut), std::move(notes));
    if (!document) {
        if (error)
            *error = QString(); // stopped by the operator, as above
        return false;
    }
    *out = std::move(*document);
    return true;
}
