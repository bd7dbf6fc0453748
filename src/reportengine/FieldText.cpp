#include "reportengine/FieldText.h"

#include "core/BuildIdentity.h"
#include "core/LocaleText.h"

#include <algorithm>
#include <cmath>

namespace Report {

QString parameterValue(const Parameters& parameters, const QString& name) {
    return parameters.value(name.toLower());
}

int storedDecimals(double weight) {
    if (weight == 0 || !std::isfinite(weight))
        return 0;
    // The shortest text that reads back as the stored number holds the
    // digits the weight was taken or typed with (123456.785 keeps all three
    // decimals); more than nine decimals is binary noise, cut there.
    QString text = QString::number(weight, 'f', QLocale::FloatingPointShortest);
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && text.size() - point - 1 > 9) {
        text = QString::number(weight, 'f', 9);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        point = text.indexOf(QLatin1Char('.'));
    }
    return point < 0 ? 0 : int(text.size() - point - 1);
}

namespace {

bool isTrue(const Parameters& parameters, const QString& name) {
    return parameterValue(parameters, name)
               .trimmed()
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool hasMoment(const WeighingRow& row) {
    return row.Moment != WeighingRow::NullMoment && row.Moment != WeighingRow::OddMoment;
}

QString ledgerText(const HistoryNote& note, const QString& column) {
    if (column == QLatin1String("Kind"))
        return note.kind == LedgerEntry::Kind::Delete     ? QStringLiteral("Hapus")
               : note.kind == LedgerEntry::Kind::Reprint  ? QStringLiteral("Cetak ulang")
               : note.kind == LedgerEntry::Kind::Restore  ? QStringLiteral("Pemulihan")
               : note.kind == LedgerEntry::Kind::Settings ? QStringLiteral("Pengaturan")
                                                          : LedgerKindText(note.kind);
    return column == QLatin1String("Unit")      ? note.Unit
           : column == QLatin1String("Station") ? note.Station
                                                : note.Reason;
}

} // namespace

bool conditionsHold(const Element& e, const Parameters& parameters) {
    for (const Element::Condition& c : e.conditions) {
        bool holds = false;
        switch (c.test) {
        case Element::Condition::Test::IsTrue:
            holds = isTrue(parameters, c.parameter);
            break;
        case Element::Condition::Test::NotTrue:
            holds = !isTrue(parameters, c.parameter);
            break;
        case Element::Condition::Test::Filled:
            holds = !parameterValue(parameters, c.parameter).trimmed().isEmpty();
            break;
        case Element::Condition::Test::Blank:
            holds = parameterValue(parameters, c.parameter).trimmed().isEmpty();
            break;
        }
        if (!holds)
            return false;
    }
    return true;
}

QString fullDateTime(const QDateTime& moment) {
    if (moment.time() == QTime(0, 0))
        return LocaleText::shortDateFullYear(moment.date());
    return LocaleText::shortDateFullYear(moment.date()) + QLatin1Char(' ') +
           LocaleText::longTime(moment.time());
}

FieldTexts::FieldTexts(const GroupedRows& rows, const Parameters& parameters,
                       const QDateTime& printedAt)
    : m_rows(rows), m_parameters(parameters), m_printedAt(printedAt),
      m_timeFormat(LocaleText::longTimeFormat()) {
    bool ok = false;
    const int digits = parameterValue(parameters, QStringLiteral("pDecDigit")).trimmed().toInt(&ok);
    // More decimals than a scale can show would only print noise.
    m_decimals = ok ? std::clamp(digits, 0, 9) : 0;
    // The decimals each row's weight shows with (0 for a row without a
    // number); weighings share few weights, so each is measured once.
    QHash<double, quint8> known;
    m_rowDecimals.resize(m_rows.rows.size(), 0);
    for (size_t i = 0; i < m_rows.rows.size(); ++i) {
        const WeighingRow& row = m_rows.rows[i];
        if (row.WeightIs != WeighingRow::WeightKind::Number)
            continue;
        auto found = known.constFind(row.Weight);
        if (found == known.constEnd())
            found = known.insert(row.Weight, quint8(storedDecimals(row.Weight)));
        m_rowDecimals[i] = *found;
    }
}

// A single weighing's weight as the reports show it: at least DecDigit
// decimals, and every decimal it was stored with.
QString FieldTexts::weightText(double weight) const {
    return m_locale.toString(weight, 'f', std::max(m_decimals, storedDecimals(weight)));
}

// The sum of the scope's weights, with as many decimals as the most precise
// of them shows (and at least DecDigit): a total rounded below its rows would
// disagree with them.
QString FieldTexts::sumText(const Scope& scope) const {
    double sum = 0;
    int decimals = m_decimals;
    for (int i = scope.first; i <= scope.last; ++i) {
        sum += m_rows.rows[size_t(i)].Weight;
        decimals = std::max(decimals, int(m_rowDecimals[size_t(i)]));
    }
    return m_locale.toString(sum, 'f', decimals);
}

const QString& FieldTexts::storedWeightText(double weight) const {
    auto found = m_weightTexts.constFind(weight);
    if (found == m_weightTexts.constEnd())
        found = m_weightTexts.insert(weight, weightText(weight));
    return *found;
}

const QString& FieldTexts::dateText(MomentKey moment) const {
    const qint64 day = dayOf(moment);
    auto found = m_dateTexts.constFind(day);
    if (found == m_dateTexts.constEnd())
        found = m_dateTexts.insert(day, LocaleText::shortDateFullYear(QDate::fromJulianDay(day)));
    return *found;
}

const QString& FieldTexts::timeText(MomentKey moment) const {
    if (m_timeTexts.empty())
        m_timeTexts.resize(SecondsPerDay);
    QString& text = m_timeTexts[size_t(moment % SecondsPerDay)];
    if (text.isNull())
        text = QTime::fromMSecsSinceStartOfDay(int(moment % SecondsPerDay) * 1000)
                   .toString(m_timeFormat);
    return text;
}

QString FieldTexts::fieldText(const WeighingRow& row, const QString& column) const {
    if (column == QLatin1String("RecNo"))
        return row.RecNo;
    if (column == QLatin1String("ProdCode"))
        return row.ProdCode;
    if (column == QLatin1String("Operator"))
        return row.Operator;
    if (column == QLatin1String("Weight")) {
        switch (row.WeightIs) {
        case WeighingRow::WeightKind::Number:
            return storedWeightText(row.Weight);
        case WeighingRow::WeightKind::Text:
            return row.OddWeight; // as stored: it is no number
        case WeighingRow::WeightKind::Null:
            break;
        }
        return QString();
    }
    return hasMoment(row) ? fullDateTime(row.dateTime()) : row.OddDT;
}

QString FieldTexts::expand(const QList<Piece>& pieces, const Scope& scope,
                           const PageContext& page) const {
    QString text;
    const WeighingRow* row =
        scope.row >= 0 && scope.row < m_rows.size() ? &m_rows.rows[size_t(scope.row)] : nullptr;
    for (const Piece& p : pieces) {
        switch (p.kind) {
        case Piece::Kind::Literal:
            text += p.text;
            break;
        case Piece::Kind::Parameter:
            text += parameterValue(m_parameters, p.text);
            break;
        case Piece::Kind::Field:
            if (row)
                text += fieldText(*row, p.text);
            break;
        case Piece::Kind::DateOf:
            if (row)
                text += hasMoment(*row) ? dateText(row->Moment) : row->OddDT;
            break;
        case Piece::Kind::TimeOf:
            if (row && hasMoment(*row))
                text += timeText(row->Moment);
            break;
        case Piece::Kind::Count:
            text += m_locale.toString(std::max(0, scope.last - scope.first + 1));
            break;
        case Piece::Kind::SumWeight:
            text += sumText(scope);
            break;
        case Piece::Kind::Page:
            text += QString::number(page.page);
            break;
        case Piece::Kind::PageCount:
            text += PageCountMark;
            break;
        case Piece::Kind::Continued:
            if (page.continued)
                text += QStringLiteral("(lanjutan)");
            break;
        case Piece::Kind::PrintDate:
            text += fullDateTime(m_printedAt);
            break;
        case Piece::Kind::Build:
            text += BuildText();
            break;
        case Piece::Kind::LedgerField:
            if (scope.row >= 0 && scope.row < int(m_rows.notes.size()))
                text += ledgerText(m_rows.notes[size_t(scope.row)], p.text);
            break;
        }
    }
    return text;
}

} // namespace Report
