/*
 * Sends queued statements to a PostgreSQL server in libpq's pipeline mode, on the session under a
 * Qt connection, and reads back one answer per statement. add turns each statement's text, once
 * per process, into numbered placeholders with a prepared name, and turns its values into text.
 * run prepares any name the session lacks, sends everything, syncs, and reads the results in
 * sending order, keeping ServerSession's record of prepared names up to date. When the session
 * itself fails, endSession closes the connection, so the next use opens a new one.
 */
#include "db/ServerPipeline.h"

#include "db/DatabaseError.h"
#include "db/ServerSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <optional>

namespace {

// A value as the server reads it in text, null where the driver would
// store NULL (a null text or an invalid moment as well as no value).
std::optional<QByteArray> valueText(const QVariant& value) {
    // An invalid or null QVariant becomes a parameter NULL before its type is looked at.
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        if (value.toString().isNull())
            return std::nullopt;
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        if (value.toByteArray().isNull())
            return std::nullopt;
        return value.toByteArray();
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest round-trip form, so 0.1 is sent as "0.1" rather than a long expansion.
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QByteArray("true") : QByteArray("false");
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return std::nullopt;
        return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    default:
        // Any other type is sent as its QVariant text, such as an integer's digits.
        return value.toString().toUtf8();
    }
}

// The driver's "?" placeholders as the server's "$1", "$2", ... (outside
// quoted texts), so one statement text serves both.
QByteArray numbered(const QString& sql) {
    QByteArray out;
    out.reserve(sql.size() + 8);
    int next = 1;
    QChar quote;
    // The open quote is tracked so marks inside quotes stay: "SELECT ? WHERE x = '?' AND y = ?"
    // becomes "SELECT $1 WHERE x = '?' AND y = $2".
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += '$' + QByteArray::number(next++);
            continue;
        }
        out += QString(c).toUtf8();
    }
    return out;
}

QSqlError errorOf(const PGresult* result, PGconn* connection) {
    // The SQLSTATE code, when there is one, becomes the error's native code, which run checks for
    // a lost prepared name.
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : "").trimmed();
    // Without a result message, the connection's own message stands in.
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return QSqlError(QCoreApplication::translate("QPSQLResult", "Unable to create query"), text,
                     QSqlError::StatementError, code ? QString::fromLatin1(code) : QString());
}

QSqlError sessionError(PGconn* connection) {
    QString text = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    // A session that is no longer connected is reported as such, with libpq's message after a
    // colon when it has one.
    if (text.isEmpty() || PQstatus(connection) != CONNECTION_OK)
        text = QStringLiteral("no connection to the server") +
               (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    return QSqlError(QCoreApplication::translate("QPSQLResult", "Unable to create query"), text,
                     QSqlError::ConnectionError);
}

// Each statement text is numbered once for the process and converted once
// to the server's form; its name is "brevan_" and the number.
struct KnownStatement {
    int number = 0;
    QByteArray text;
};
QMutex g_statementsMutex;
QHash<QString, KnownStatement> g_statements;

// Numbers are handed out under the mutex in first-use order, so the first text ever queued is 1,
// prepared as brevan_1; entries are never removed.
KnownStatement known(const QString& sql) {
    QMutexLocker lock(&g_statementsMutex);
    const auto found = g_statements.constFind(sql);
    if (found != g_statements.constEnd())
        return *found;
    const KnownStatement made{int(g_statements.size()) + 1, numbered(sql)};
    g_statements.insert(sql, made);
    return made;
}

} // namespace

// The session is taken only when it is connected, not in pipeline mode and outside any
// transaction; otherwise m_connection stays null and isUsable is false.
ServerPipeline::ServerPipeline(const QSqlDatabase& db) : m_db(db) {
    PGconn* connection = ServerSessionOf(db);
    if (connection && PQstatus(connection) == CONNECTION_OK &&
        PQpipelineStatus(connection) == PQ_PIPELINE_OFF &&
        PQtransactionStatus(connection) == PQTRANS_IDLE)
        m_connection = connection;
}

// Values are turned into text now; a null value is kept as an empty text with its isNull flag set.
int ServerPipeline::add(const QString& sql, const QVariantList& values) {
    const KnownStatement text = known(sql);
    Statement statement;
    statement.number = text.number;
    statement.sql = text.text;
    statement.values.reserve(values.size());
    for (const QVariant& value : values) {
        const std::optional<QByteArray> valueAsText = valueText(value);
        statement.values << valueAsText.value_or(QByteArray());
        statement.isNull << !valueAsText.has_value();
    }
    m_queued.push_back(std::move(statement));
    return int(m_queued.size()) - 1;
}

// Example: a 5000 ms budget 1200 ms into the transaction, with no lock_timeout set, gives 3800;
// with a 2 s timeout in force it gives 2000; once 5000 ms have passed it gives 1. The setting
// lasts only for the transaction.
int ServerPipeline::addLockBudget(int budgetMs) {
    // Never longer than the wait in force (0 there: no limit). The budget is
    // a number of the program's own, so written into the statement.
    return add(QStringLiteral("SELECT set_config('lock_timeout', GREATEST(1, LEAST(NULLIF(EXTRACT("
                              "EPOCH FROM current_setting('lock_timeout')::interval) * 1000, 0), "
                              "%1 - EXTRACT(EPOCH FROM clock_timestamp() - "
                              "transaction_timestamp()) * 1000))::bigint::text, true)")
                   .arg(budgetMs));
}

namespace {

// Reads the results of one request (up to libpq's end-of-request); false
// when there were none, as when the session failed.
bool readAnswer(PGconn* connection, ServerPipeline::Answer& answer, QSqlError& firstError) {
    bool any = false;
    // Results are drained until libpq returns null, which ends one request; each result is cleared
    // after use.
    while (PGresult* result = PQgetResult(connection)) {
        any = true;
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK:
            for (int row = 0; row < PQntuples(result); ++row) {
                QVariantList fields;
                for (int field = 0; field < PQnfields(result); ++field)
                    fields << (PQgetisnull(result, row, field)
                                   ? QVariant()
                                   : QVariant(QString::fromUtf8(PQgetvalue(result, row, field))));
                answer.rows.push_back(std::move(fields));
            }
            break;
        case PGRES_COMMAND_OK:
            // PQcmdTuples gives an empty text for a command without a count, which reads as 0.
            answer.changed = QByteArray(PQcmdTuples(result)).toLongLong();
            break;
        case PGRES_PIPELINE_ABORTED:
            // A statement skipped after a failure in the same run carries the first failure's
            // error, or a generic one when none was seen.
            answer.error = firstError.isValid()
                               ? firstError
                               : QSqlError(QString(), QStringLiteral("statement not run"),
                                           QSqlError::StatementError);
            break;
        default:
            answer.error = errorOf(result, connection);
            if (!firstError.isValid())
                firstError = answer.error;
            break;
        }
        PQclear(result);
    }
    return any;
}

} // namespace

Result<std::vector<ServerPipeline::Answer>> ServerPipeline::run() {
    // The queue is taken before any check, so a failed run leaves nothing queued for the next one.
    auto* connection = static_cast<PGconn*>(m_connection);
    std::vector<Statement> queued;
    queued.swap(m_queued);
    if (!connection)
        return DatabaseFailure(QSqlError(QString(), QStringLiteral("no connection to the server"),
                                         QSqlError::ConnectionError),
                               m_db);
    if (PQstatus(connection) != CONNECTION_OK || !PQenterPipelineMode(connection))
        return DatabaseFailure(sessionError(connection), m_db);
    bool sent = true;
    std::vector<int> numbers;
    std::vector<bool> preparing;
    QSet<int> preparedHere; // a text queued twice is prepared once
    for (const Statement& statement : queued) {
        const int number = statement.number;
        const QByteArray name = "brevan_" + QByteArray::number(number);
        numbers.push_back(number);
        // A prepare is sent only for a number neither recorded on this session nor already
        // prepared earlier in this run; preparing records which answers come with a prepare result
        // first.
        preparing.push_back(!preparedHere.contains(number) && !IsPreparedOn(connection, number));
        preparedHere.insert(number);
        if (preparing.back() &&
            !PQsendPrepare(connection, name.constData(), statement.sql.constData(), 0, nullptr)) {
            sent = false;
            break;
        }
        std::vector<const char*> values;
        for (qsizetype i = 0; i < statement.values.size(); ++i)
            values.push_back(statement.isNull.at(i) ? nullptr : statement.values.at(i).constData());
        if (!PQsendQueryPrepared(connection, name.constData(), int(values.size()), values.data(),
                                 nullptr, nullptr, 0)) {
            sent = false;
            break;
        }
    }
    // After a failed send the session's state is unknown, so it is ended rather than read.
    if (!sent || !PQpipelineSync(connection))
        return endSession(sessionError(connection));

    std::vector<Answer> answers(queued.size());
    QSqlError firstError;
    // Results come back in sending order: the prepare's result, when one was sent, then the
    // statement's own.
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // The server went away part way: what it ran is not known.
        if (preparing[i]) {
            Answer prepared;
            if (!readAnswer(connection, prepared, firstError))
                return endSession(sessionError(connection));
            // A failed prepare is recorded as not prepared, so the next run tries it again.
            SetPreparedOn(connection, numbers[i], prepared.ok());
        }
        if (!readAnswer(connection, answers[i], firstError) ||
            PQstatus(connection) != CONNECTION_OK)
            return endSession(sessionError(connection));
        // A name the session lost (it cannot, short of a reset): prepared anew next time.
        if (answers[i].error.nativeErrorCode() == QLatin1String("26000"))
            SetPreparedOn(connection, numbers[i], false);
    }
    // The server's sync marker must follow the last answer; anything else means the session is out
    // of step.
    PGresult* sync = PQgetResult(connection);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || !PQexitPipelineMode(connection))
        return endSession(sessionError(connection));
    return answers;
}

Error ServerPipeline::endSession(const QSqlError& error) {
    // A session left part way through a run cannot be trusted with the next
    // statement: closed, so the next use opens a new one.
    const Error failure = DatabaseFailure(error, m_db);
    // The record of prepared names belongs to the session, so it is dropped before the pointer is
    // cleared.
    ForgetPreparedOn(static_cast<PGconn*>(m_connection));
    m_connection = nullptr;
    m_db.close();
    return failure;
}
