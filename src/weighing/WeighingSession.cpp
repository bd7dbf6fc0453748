/*
 * Drives one station's weighing without widgets. WeighingRules is read from the loaded settings
 * text and pushed to the IndicatorLink. The link's signals feed onReading and onJudged, which
 * recompute the state word and emit liveChanged, plus settled when the reading turns stable.
 * takeWeight checks notTakeableReason and the return-to-zero rule before keeping a weight. save
 * validates the entry, builds a SaveRequest and hands it to runSave. A successful save of an
 * indicator weight sets m_waitForZero, which onReading clears once the scale comes back near zero.
 */
#include "weighing/WeighingSession.h"

#include "core/Clock.h"
#include "core/EventLog.h"
#include "core/LocaleText.h"
#include "db/DataSource.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "weighing/EntryRules.h"
#include "weighing/TicketCounter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <cmath>
#include <optional>

namespace {

// The optional keys of the weighing rules, read from the file as text.
struct RuleKey {
    // The key's name in [Setting].
    const char* name;
    // Inclusive lower bound; a value below it falls back to the default.
    double minimum;
    double maximum;
    // When true, a fractional value such as 1.5 falls back to the default.
    bool whole;
};
constexpr RuleKey StableTimeKey{"StableTime", 0, 60000, true};
constexpr RuleKey StableBandKey{"StableBand", 0, 1000, true};
constexpr RuleKey DivisionKey{"Division", 0, 1e9, false};
constexpr RuleKey FrameTimeoutKey{"FrameTimeout", 0, 3600000, true};
constexpr RuleKey ZeroBandKey{"ZeroBand", 0, 1000000, true};
constexpr RuleKey ReturnToZeroKey{"ReturnToZero", 0, 1, true};
constexpr RuleKey BeepOnStableKey{"BeepOnStable", 0, 1, true};
constexpr RuleKey PollIntervalKey{"PollInterval", 10, 60000, true};

// The value of an optional key: nothing when absent; the default (with a
// message) when it is no number or out of range. "." is the decimal point,
// whatever the regional settings.
std::optional<double> ruleValue(const QByteArray& file, const RuleKey& key, double fallback,
                                QStringList* problems) {
    // An absent key, a failed read or blanks all give empty text, and empty means "keep the
    // default" with no message.
    const Result<IniValue> value = ReadINIText(file, SettingSection, QString::fromLatin1(key.name));
    const QString text = value ? value->value.trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Rejected values are those that do not parse, are infinite or NaN, fall outside [minimum,
    // maximum], or are fractional for a whole-number key. Division must also be above zero. For
    // example, StableTime "1.5" fails the whole-number test and returns the fallback.
    if (!ok || !std::isfinite(number) || number < key.minimum || number > key.maximum ||
        (key.whole && number != std::floor(number)) ||
        (key.name == DivisionKey.name && number <= 0)) {
        if (problems)
            *problems << QStringLiteral("Nilai %1 \"%2\" di Setting.dat tidak dapat dipakai "
                                        "(%3 sampai %4%5); dipakai %6.")
                             .arg(QString::fromLatin1(key.name), text, QString::number(key.minimum),
                                  QString::number(key.maximum),
                                  key.whole ? QStringLiteral(", bilangan bulat") : QString(),
                                  QString::number(fallback));
        return fallback;
    }
    return number;
}

// Trims the unit so that " kg" and "kg" compare as equal.
QString unitText(const QString& unit) {
    return unit.trimmed();
}

} // namespace

QString WeighStateText(WeighState state) {
    switch (state) {
    case WeighState::None:
        return QString();
    case WeighState::Stable:
        return QStringLiteral("STABIL");
    case WeighState::Motion:
        return QStringLiteral("BERGERAK");
    case WeighState::Over:
        return QStringLiteral("OL");
    case WeighState::NoData:
        return QStringLiteral("TIDAK ADA DATA");
    }
    // Reached only for a value outside the enum.
    return QString();
}

WeighingRules WeighingRules::fromSettings(const QByteArray& file, QStringList* problems) {
    WeighingRules rules;
    IndicatorJudgement& judgement = rules.judgement;
    // Each fallback is the field's current default, so an unusable value leaves the default in
    // place.
    if (auto v = ruleValue(file, StableTimeKey, judgement.stableTime, problems))
        judgement.stableTime = int(*v);
    if (auto v = ruleValue(file, StableBandKey, judgement.stableBand, problems))
        judgement.stableBand = int(*v);
    if (auto v = ruleValue(file, DivisionKey, 0, problems))
        judgement.division = *v;
    if (auto v = ruleValue(file, FrameTimeoutKey, judgement.frameTimeout, problems))
        judgement.frameTimeout = int(*v);
    if (auto v = ruleValue(file, ZeroBandKey, rules.zeroBand, problems))
        rules.zeroBand = int(*v);
    if (auto v = ruleValue(file, ReturnToZeroKey, 1, problems))
        rules.returnToZero = *v != 0;
    if (auto v = ruleValue(file, BeepOnStableKey, 0, problems))
        rules.beepOnStable = *v != 0;
    if (auto v = ruleValue(file, PollIntervalKey, rules.pollInterval, problems))
        rules.pollInterval = int(*v);
    // The request is kept as written: blanks can be part of it.
    if (const Result<IniValue> poll =
            ReadINIText(file, SettingSection, QStringLiteral("PollCommand"));
        poll)
        rules.pollCommand = poll->value;
    return rules;
}

// The link is a child of the session, so it is deleted with the session.
WeighingSession::WeighingSession(Settings* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_link(new IndicatorLink(this)) {
    m_link->setObjectName(QStringLiteral("Indicator"));
    readRules();
    connect(m_link, &IndicatorLink::readingChanged, this, &WeighingSession::onReading);
    connect(m_link, &IndicatorLink::stableChanged, this, &WeighingSession::onJudged);
    // Going silent or speaking again is logged, then the state is recomputed so the label shows
    // TIDAK ADA DATA or the reading again.
    connect(m_link, &IndicatorLink::silenceChanged, this, [this](bool silent) {
        if (silent)
            logWarning(QStringLiteral("Indikator di %1 diam: tidak ada data selama %2 ms")
                           .arg(m_link->deviceName())
                           .arg(m_rules.judgement.frameTimeout));
        else
            logInfo(QStringLiteral("Indikator di %1 mengirim data lagi").arg(m_link->deviceName()));
        onJudged();
    });
    connect(m_link, &IndicatorLink::unreadableChanged, this, &WeighingSession::onJudged);
    // A dropped reading sets m_lost, so live() reports NoData until onReading clears it when the
    // next frame arrives.
    connect(m_link, &IndicatorLink::readingLost, this, [this] {
        m_lost = true;
        onJudged();
    });
    connect(m_link, &IndicatorLink::portLost, this, [this](const QString& reason) {
        logError(QStringLiteral("Sambungan ke indikator di %1 terputus: %2")
                     .arg(m_link->deviceName(), reason));
        // A lost port clears m_lost before the state is recomputed and the loss is passed on.
        m_lost = false;
        onJudged();
        emit portLost(reason);
    });
    connect(m_link, &IndicatorLink::noFramesHint, this, &WeighingSession::noFramesHint);
    // The rules and the unit beside the weight follow the settings at once.
    connect(m_settings, &Settings::changed, this, [this] {
        readRules();
        emit liveChanged();
    });
}

WeighingSession::~WeighingSession() = default;

const AppSettingsRecord& WeighingSession::record() const {
    return m_settings->record();
}

void WeighingSession::readRules() {
    // Cleared first, so ruleProblems() lists only the problems of the latest read.
    m_ruleProblems.clear();
    // The file as the settings last read it: no second read of the disk.
    m_rules = WeighingRules::fromSettings(m_settings->loadedText(), &m_ruleProblems);
    // The link judges stability with the new rules from here on.
    m_link->setJudgement(m_rules.judgement);
}

IndicatorPortConfig WeighingSession::portConfig() const {
    IndicatorPortConfig config;
    config.commPort = record().CommPort;
    config.device = record().CommDevice;
    config.lineSettings = record().Setting;
    config.continuous = record().CommMode;
    config.frameFormat = record().FrameFormat;
    // The poll request and interval come from the rules, not from the record.
    config.pollCommand = m_rules.pollCommand;
    config.pollInterval = m_rules.pollInterval;
    return config;
}

bool WeighingSession::connectIndicator() {
    // m_connectError is set from the open result whether or not the open succeeded.
    m_lost = false;
    const Result<> opened = m_link->open(portConfig());
    m_connectError = opened.error().text;
    if (opened)
        logInfo(QStringLiteral("Indikator tersambung di %1 (%2, format %3)")
                    .arg(m_link->deviceName(), record().Setting,
                         record().FrameFormat.isEmpty() ? QStringLiteral("A12E")
                                                        : record().FrameFormat));
    else
        logError(QStringLiteral("Port indikator %1 tidak dapat dibuka: %2")
                     .arg(m_link->deviceName(), m_connectError));
    // Recomputes the state so the label reflects the open or failed port at once.
    onJudged();
    return opened.ok();
}

void WeighingSession::disconnectIndicator() {
    if (m_link->isOpen())
        logInfo(QStringLiteral("Indikator di %1 diputus").arg(m_link->deviceName()));
    m_link->close();
    m_lost = false;
    onJudged();
}

bool WeighingSession::printKeyIndicator() const {
    // Only a port in CommMode 0 with no poll request counts as a print-key indicator.
    return isConnected() && !record().CommMode && m_link->pollRequest().isEmpty();
}

bool WeighingSession::isConnected() const {
    return m_link->isOpen();
}

double WeighingSession::division() const {
    const IndicatorReading& reading = m_link->reading();
    return m_link->judge().divisionFor(reading.decimals, reading.division);
}

// The label starts from "0 <Satuan>", struck through with no state word. That view is returned as
// is while the port is closed.
LiveWeight WeighingSession::live() const {
    const QString satuan = record().Satuan;
    LiveWeight view{QStringLiteral("0 ") + satuan, true, WeighState::None};
    if (!isConnected())
        return view;
    const bool silent = m_link->isSilent();
    if (!m_link->hasReading()) {
        // With no reading yet, the label shows NoData only if the line is silent or a reading was
        // dropped.
        if (silent || m_lost)
            view.state = WeighState::NoData;
        return view;
    }
    const IndicatorReading& reading = m_link->reading();
    switch (reading.status) {
    case IndicatorReading::Status::Overload:
        // An overload on a silent line shows NoData, not OL.
        return LiveWeight{reading.display, true, silent ? WeighState::NoData : WeighState::Over};
    case IndicatorReading::Status::NotAWeight:
    case IndicatorReading::Status::WrongLayout:
        return LiveWeight{reading.display, true, WeighState::NoData};
    case IndicatorReading::Status::Tare:
        // Shown as the indicator sends it, struck through: it is no load.
        return LiveWeight{reading.display + QLatin1Char(' ') + LocaleText::number(reading.weight) +
                              QLatin1Char(' ') +
                              (reading.unit.isEmpty() ? satuan : unitText(reading.unit)),
                          true, silent ? WeighState::NoData : WeighState::None};
    case IndicatorReading::Status::Weight:
    case IndicatorReading::Status::Motion:
        break;
    }
    const QString sent = unitText(reading.unit);
    // A unit that differs, ignoring case, from Satuan is shown as sent. Such a weight is struck
    // through and gets no state word, because it is not in the station's unit.
    const bool otherUnit =
        !sent.isEmpty() && sent.compare(unitText(satuan), Qt::CaseInsensitive) != 0;
    view.text = LocaleText::number(reading.weight) + QLatin1Char(' ') + (otherUnit ? sent : satuan);
    // Bytes after the weight that formed no frame: it is stale, as on a
    // line of noise.
    const bool unreadable = m_link->isUnreadable();
    // A silent, noisy or foreign-unit weight is struck through, and only a clean reading in the
    // station's unit shows STABIL or BERGERAK.
    view.struckThrough = silent || otherUnit || unreadable;
    if (silent || unreadable)
        view.state = WeighState::NoData;
    else if (otherUnit)
        view.state = WeighState::None;
    else
        view.state = m_link->isStable() ? WeighState::Stable : WeighState::Motion;
    return view;
}

QString WeighingSession::notTakeableReason() const {
    // Silence is checked first. silentFor is in milliseconds and is shown in whole seconds, so
    // 4500 ms reads as 4.
    const qint64 silentFor = m_link->silentFor();
    if (silentFor > 0)
        return QStringLiteral("Indikator tidak mengirim data selama %1 detik (kabel lepas atau "
                              "indikator mati?); berat tidak dapat diambil. Periksa kabel dan "
                              "indikator; berat tampil lagi begitu data datang.")
            .arg(silentFor / 1000);
    // No reading, or bytes that formed no frame, give the plain "not stable" message.
    if (!m_link->hasReading() || m_link->isUnreadable())
        return NotStableMessage;
    const IndicatorReading& reading = m_link->reading();
    switch (reading.status) {
    case IndicatorReading::Status::Overload:
        // The Overload status covers both ends of the range; a display of "UL" means under the
        // limit.
        if (reading.display == QLatin1String("UL"))
            return QStringLiteral("Indikator melaporkan beban di bawah batas timbang (UL); berat "
                                  "tidak dapat diambil.");
        return QStringLiteral("Indikator melaporkan beban di luar kapasitas (OL); berat "
                              "tidak dapat diambil.");
    case IndicatorReading::Status::NotAWeight:
        return QStringLiteral("Indikator tidak mengirim berat (tampilan \"%1\"); berat "
                              "tidak dapat diambil.")
            .arg(reading.display);
    case IndicatorReading::Status::WrongLayout:
        return QStringLiteral("Data indikator \"%1\" tidak cocok dengan format data FrameFormat "
                              "(sekarang %2): angka beratnya tidak muat di kolom berat, jadi "
                              "berat tidak dapat dibaca dengan benar dan tidak dapat diambil. "
                              "Atur FrameFormat di Setting.dat sesuai indikator (misalnya AND "
                              "atau regex:...).")
            .arg(reading.display, m_link->format().name());
    case IndicatorReading::Status::Tare:
        return QStringLiteral("Indikator mengirim berat tara (%1), bukan berat timbang; berat "
                              "tidak dapat diambil. Kembalikan tampilan indikator ke berat "
                              "kotor atau bersih, lalu tekan \"Ambil Berat\" lagi.")
            .arg(reading.display);
    case IndicatorReading::Status::Weight:
    case IndicatorReading::Status::Motion:
        break;
    }
    const QString sent = unitText(reading.unit);
    const QString expected = unitText(record().Satuan);
    // Refused when the indicator sends a unit other than Satuan; an empty Satuan is named
    // "(kosong)" in the message.
    if (!sent.isEmpty() && sent.compare(expected, Qt::CaseInsensitive) != 0)
        return QStringLiteral("Indikator mengirim berat dalam satuan %1, sedangkan Satuan di "
                              "pengaturan adalah %2; berat tidak dapat diambil. Samakan satuan "
                              "indikator dengan Satuan (jendela Setting).")
            .arg(sent, expected.isEmpty() ? QStringLiteral("(kosong)") : expected);
    // Only a stable reading in the right unit gives an empty reason.
    if (!m_link->isStable())
        return NotStableMessage;
    return QString();
}

Result<TakenWeight> WeighingSession::takeWeight() {
    // A poll is sent first, but the reason below is judged on the reading already held.
    m_link->poll();
    QString reason = notTakeableReason();
    // On a print-key indicator, a new load stands for the return to zero. With StableBand 2 and
    // division 0.5, the band is (2 + 0.5) × 0.5 = 1.25. After a save at 1000, a reading of 1001 is
    // within 1.25 and is refused, while 1002 clears the wait.
    if (reason.isEmpty() && m_waitForZero && printKeyIndicator()) {
        // Nothing comes at an empty scale: a load that weighs otherwise than
        // the one saved (beyond the stability band) is the next one.
        const double band = (m_rules.judgement.stableBand + 0.5) * division();
        if (std::fabs(m_link->reading().weight - m_savedWeight) > band)
            m_waitForZero = false;
        else
            reason = QStringLiteral("Berat ini sudah disimpan pada penimbangan sebelumnya "
                                    "(indikator mengirim berat yang sama). Letakkan beban "
                                    "berikutnya, tekan tombol cetak di indikator, lalu tekan "
                                    "\"Ambil Berat\" lagi.");
    }
    // Any other indicator, or a print-key one with no new load, waits until onReading sees a
    // weight near zero.
    if (reason.isEmpty() && m_waitForZero)
        reason = QStringLiteral("Beban penimbangan sebelumnya belum diangkat. Kosongkan timbangan "
                                "sampai berat kembali ke nol, letakkan beban berikutnya, lalu "
                                "tekan \"Ambil Berat\" lagi.");
    if (!reason.isEmpty())
        return Error{Error::Kind::Invalid, reason, QString()};
    const IndicatorReading& reading = m_link->reading();
    // The number as the indicator sent it (1234.6, not its nearest binary value).
    const double scale = std::pow(10.0, qBound(0, reading.decimals, 9));
    const double weight = std::round(reading.weight * scale) / scale;
    m_taken = TakenWeight{weight, LocaleText::number(weight), WeightSource::Indicator};
    m_hasTaken = true;
    return m_taken;
}

void WeighingSession::weightTyped(const QString& text) {
    // A typed weight keeps 0 as its number; save uses the checked number from the text instead.
    m_taken = TakenWeight{0, text,
                          isConnected() ? WeightSource::TypedWhileConnected : WeightSource::Typed};
    m_hasTaken = true;
}

void WeighingSession::clearTaken() {
    m_taken = TakenWeight{};
    m_hasTaken = false;
}

void WeighingSession::onReading() {
    const IndicatorReading& reading = m_link->reading();
    // The wait ends at a weight within (ZeroBand + 0.5) divisions of zero. With the default
    // ZeroBand of 20 and division 1, that is ±20.5, so 15 ends it and 21 does not.
    if (m_waitForZero && reading.hasWeight() &&
        std::fabs(reading.weight) <= (m_rules.zeroBand + 0.5) * division())
        m_waitForZero = false;
    m_lost = false;
    onJudged();
}

void WeighingSession::onJudged() {
    const WeighState now = state();
    // settled fires only on the change into Stable, so a run of stable frames beeps once.
    const bool becameStable = now == WeighState::Stable && m_lastState != WeighState::Stable;
    m_lastState = now;
    emit liveChanged();
    if (becameStable)
        emit settled();
}

Result<qint64> WeighingSession::nextTicketNo() {
    // A preview: commit false, so the counter is not advanced.
    return NextTicketNo(m_database, false);
}

Result<SavedWeighing> WeighingSession::save(const QString& productText, bool productIsNew,
                                            const QString& weightText) {
    const Result<double> checked = CheckEntry(productText, weightText);
    // Any failed check of the entry is reported as an Invalid error, whatever kind CheckEntry
    // gave.
    if (!checked) {
        Error error = checked.error();
        error.kind = Error::Kind::Invalid;
        return error;
    }
    SaveRequest request;
    request.productText = productText;
    request.productIsNew = productIsNew;
    request.moment = Clock::now();
    request.operatorName = record().Operator;
    request.weightShown = weightText;
    request.unit = record().Satuan;
    const bool fromIndicator = m_hasTaken && m_taken.source == WeightSource::Indicator;
    // Without a taken weight, the source depends on whether the port is open.
    request.source = m_hasTaken      ? m_taken.source
                     : isConnected() ? WeightSource::TypedWhileConnected
                                     : WeightSource::Typed;
    // A weight taken from the indicator is stored as the indicator sent it.
    request.weight = fromIndicator ? m_taken.weight : *checked;
    const Result<SavedWeighing> result = runSave(request);
    if (!result) {
        // The next operation opens the database afresh, as it is by then.
        m_database.letGo();
        return result;
    }
    // Only an indicator weight saved under ReturnToZero starts the wait. The saved weight is kept
    // for the print-key comparison in takeWeight.
    if (fromIndicator && m_rules.returnToZero) {
        m_waitForZero = true;
        m_savedWeight = m_taken.weight;
    }
    // A failed save keeps the taken weight so the operator can retry; only a success clears it.
    clearTaken();
    return result;
}

Result<SavedWeighing> WeighingSession::runSave(const SaveRequest& request) {
    if (!m_database.isServer()) {
        // On the file the only wait is for the write lock: it is asked for in
        // short tries, with the window's events run in between.
        bool waiting = false;
        // The callback runs while the write lock is refused. busyChanged(true) is emitted once, on
        // the first wait, and the queued events are run for up to 20 ms with user input left out.
        Result<SavedWeighing> result = SaveTransaction(m_database, request, [this, &waiting] {
            if (!waiting) {
                waiting = true;
                emit busyChanged(true);
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        });
        if (waiting)
            emit busyChanged(false);
        return result;
    }
    // A server may make any statement wait: the save runs on the session's
    // saving thread (with the connection it keeps) while the window keeps
    // painting.
    if (!m_saver) {
        // One thread that never expires, so the server connection made on it lasts between saves.
        m_saver = std::make_unique<QThreadPool>();
        m_saver->setMaxThreadCount(1);
        m_saver->setExpiryTimeout(-1);
    }
    std::optional<Result<SavedWeighing>> outcome;
    QEventLoop loop;
    // The database handle is copied into the task, and the other captures refer to this frame.
    const StationDatabase database = m_database;
    emit busyChanged(true);
    m_saver->start([&outcome, &request, &loop, database] {
        outcome.emplace(SaveTransaction(database, request));
        // Quitting is queued into the loop, so it still takes effect if the task ends before exec
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Waits until the task has fully returned before outcome, request and loop go out of scope.
    m_saver->waitForDone();
    emit busyChanged(false);
    return std::move(*outcome);
}
