// Any text as a record selection formula. A formula is either refused with a
// message that points into it, or translated into a condition made only of
// the table's column names, fixed SQL words and "?" marks, one bound value
// per mark, which the database then runs without complaint.
#include "reportengine/SelectionFormula.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

QSqlDatabase g_db;

const QSet<QString>& allowedWords() {
    static const QSet<QString> words = {
        QStringLiteral("RecNo"),  QStringLiteral("ProdCode"), QStringLiteral("Weight"),
        QStringLiteral("DT"),     QStringLiteral("Operator"), QStringLiteral("AND"),
        QStringLiteral("OR"),     QStringLiteral("NOT"),      QStringLiteral("CAST"),
        QStringLiteral("SUBSTR"), QStringLiteral("AS"),       QStringLiteral("INTEGER"),
    };
    return words;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
    g_db.setDatabaseName(QStringLiteral(":memory:"));
    if (!g_db.open())
        std::abort();
    QSqlQuery create(g_db);
    if (!create.exec(QStringLiteral("CREATE TABLE tblTransactions (RecNo TEXT NOT NULL UNIQUE, "
                                    "ProdCode TEXT, Weight DOUBLE PRECISION, DT TEXT, "
                                    "Operator TEXT)")) ||
        !create.exec(QStringLiteral("INSERT INTO tblTransactions VALUES "
                                    "('0001', 'A01', 12.5, '2009-03-05 10:00:00', 'Operator')")))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<SqlSelection> translated = translateSelectionFormula(formula);
    if (!translated) {
        const QString error = translated.error().message();
        // (Searched by hand: the message may quote half of a surrogate pair,
        // which a regular expression refuses to look at.)
        const QString marker = QStringLiteral("posisi ");
        const int found = error.indexOf(marker);
        check(found >= 0, "a refusal names a position");
        int end = found + marker.size();
        while (end < error.size() && error.at(end).isDigit())
            ++end;
        const int at = error.mid(found + marker.size(), end - found - marker.size()).toInt();
        check(at >= 1 && at <= formula.size() + 1, "the position lies in the formula");
        return 0;
    }
    const SqlSelection& selection = *translated;
    if (selection.where.isEmpty()) {
        check(formula.trimmed().isEmpty(), "only a blank formula selects every row");
        return 0;
    }

    // Nothing of the formula's own text reaches the SQL.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_ (),?=<>]*$"));
    check(shape.match(selection.where).hasMatch(), "the condition holds only fixed characters");
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]+"));
    for (auto it = word.globalMatch(selection.where); it.hasNext();)
        check(allowedWords().contains(it.next().captured()),
              "the condition names only known words");
    check(selection.where.count(QLatin1Char('?')) == selection.values.size(),
          "one bound value for each mark");

    QSqlQuery query(g_db);
    const bool prepared = query.prepare(
        QStringLiteral("SELECT COUNT(*) FROM tblTransactions WHERE ") + selection.where);
    if (prepared) {
        for (const QVariant& value : selection.values)
            query.addBindValue(value);
    }
    if (!prepared || !query.exec()) {
        std::fprintf(stderr, "SQL refused: %s\n%s\n", qPrintable(selection.where),
                     qPrintable(query.lastError().text()));
        std::abort();
    }
    return 0;
}
