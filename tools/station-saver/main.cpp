// A station without a window: it starts its data source the way the program
// does (the [Database] section of Setting.dat, or the database file in the
// program folder), then saves weighings with the program's own save, one
// after another, and prints each confirmed ticket number.
//
//   station-saver FOLDER COUNT [PRODUCT [OPERATOR]] [--wait] [--timed]
//
// Output, one line each: "saved N" for a confirmed save, "failed TEXT" or
// "uncertain TEXT" for one that was not confirmed. With --timed a confirmed
// save's line also gives the time the save took, in milliseconds:
// "saved N 12.345". Start-up messages go to standard error. With --wait it
// prints "ready" once started and saves only after a line arrives on standard
// input, so several stations can begin together. Exit code: 0 when every
// save was confirmed, 1 otherwise, 2 for wrong arguments.

#include "core/Clock.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "records/StationLock.h"
#include "schema/StationSetup.h"
#include "settings/DatabaseSection.h"
#include "settings/IniFile.h"
#include "station/Station.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketCounter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

bool inList(const QList<Product>& products, const QString& text) {
    for (const Product& product : products) {
        if (product.Name == text)
            return true;
    }
    return false;
}

void say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool wait = args.removeAll(QStringLiteral("--wait")) > 0;
    const bool timed = args.removeAll(QStringLiteral("--timed")) > 0;
    bool countOk = false;
    const int count = args.value(1).toInt(&countOk);
    if (args.size() < 2 || !countOk || count < 0) {
        std::fprintf(stderr, "usage: station-saver FOLDER COUNT [PRODUCT [OPERATOR]] [--wait] "
                             "[--timed]\n");
        return 2;
    }
    const QString folder = args.at(0);
    const QString productText = args.value(2, QStringLiteral("Beras"));
    const QString operatorName = args.value(3, QStringLiteral("Stasiun"));

    // As the window does: the station's lock, held while saving, so that a
    // restore never moves the database away under these saves.
    StationLock saving;
    if (!saving.take(folder, StationLock::Mode::Saving, -1))
        std::fprintf(stderr, "%s\n", saving.problem().toLocal8Bit().constData());

    // Its name in the ledger: the Station setting, as the program takes it;
    // without one its folder's, so savers started side by side on one
    // machine are several stations, not one.
    const Result<std::unique_ptr<Station>> opened =
        Station::open(folder, StationPurpose::Saving, QFileInfo(folder).fileName());
    const QStringList problems =
        opened ? (*opened)->problems() : QStringList{opened.error().message()};
    const StationDatabase database =
        opened ? (*opened)->database() : StationDatabase(opened.error().message());
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());

    // As the entry screen does when it opens: the next number and the list.
    (void)NextTicketNo(database, false);
    QList<Product> products;
    if (const Result<QList<Product>> loaded = LoadProductList(database); loaded)
        products = *loaded;

    if (wait) {
        say(QStringLiteral("ready"));
        std::string line;
        std::getline(std::cin, line);
    }

    bool allSaved = true;
    for (int i = 0; i < count; ++i) {
        SaveRequest request;
        request.productText = productText;
        request.productIsNew = !inList(products, productText);
        request.weight = 10 + i % 100 * 0.25;
        request.moment = Clock::now();
        request.operatorName = operatorName;
        QElapsedTimer timer;
        timer.start();
        const Result<SavedWeighing> result = SaveTransaction(database, request);
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        if (result) {
            say(timed ? QStringLiteral("saved %1 %2")
                            .arg(result->ticketNo)
                            .arg(milliseconds, 0, 'f', 3)
                      : QStringLiteral("saved %1").arg(result->ticketNo));
        } else {
            say((result.error().kind == Error::Kind::Uncertain ? QStringLiteral("uncertain ")
                                                               : QStringLiteral("failed ")) +
                result.error().message());
            allSaved = false;
        }
        if (result && request.productIsNew) {
            if (const Result<QList<Product>> reloaded = LoadProductList(database); reloaded)
                products = *reloaded;
        }
    }
    return allSaved ? 0 : 1;
}
