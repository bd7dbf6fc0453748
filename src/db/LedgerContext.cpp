#include "db/LedgerContext.h"

#include <QSqlDriver>
#include <QVariant>

Q_DECLARE_METATYPE(std::shared_ptr<LedgerContext>)

namespace {

// The context rides on the connection's driver object, which lives exactly
// as long as the connection and belongs to its thread.
constexpr const char* ContextProperty = "brevanLedgerContext";

} // namespace

std::shared_ptr<LedgerContext> LedgerContextOf(const QSqlDatabase& db) {
    QSqlDriver* const driver = db.driver();
    if (!driver)
        return std::make_shared<LedgerContext>();
    const QVariant held = driver->property(ContextProperty);
    if (held.isValid())
        return held.value<std::shared_ptr<LedgerContext>>();
    auto own = std::make_shared<LedgerContext>();
    driver->setProperty(ContextProperty, QVariant::fromValue(own));
    return own;
}

void AttachLedgerContext(const QSqlDatabase& db, const std::shared_ptr<LedgerContext>& context) {
    if (QSqlDriver* const driver = db.driver())
        driver->setProperty(ContextProperty, QVariant::fromValue(context));
}
