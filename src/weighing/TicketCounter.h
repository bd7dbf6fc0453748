#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"
#include "store/TicketCounter.h"

#include <QString>

// The text a ticket number is shown and stored as: at least four digits.
QString TicketText(qint64 number);

// The entry screen's draw of a ticket number, on a connection of its own: a
// preview reads without locking and writes only when the counter row needs
// it; a commit runs in its own write transaction.
Result<qint64> NextTicketNo(const StationDatabase& database, bool commit);
