#pragma once

#include "core/Result.h"
#include "indicator/IndicatorLink.h"
#include "weighing/SaveTransaction.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

class Settings;
struct AppSettingsRecord;

// Why "Ambil Berat" refuses a reading that has not settled.
inline const QString NotStableMessage = QStringLiteral("Penimbangan tidak stabil");

// The word beside the live weight: what the reading is now.
enum class WeighState {
    None,   // disconnected, or nothing heard yet
    Stable, // "STABIL": settled, takeable as far as the scale goes
    Motion, // "BERGERAK": moving, or the indicator flags motion
    Over,   // "OL": beyond the scale's range
    NoData, // "TIDAK ADA DATA": a silent line, noise, or frames without a weight
};
QString WeighStateText(WeighState state);

// How this station judges and takes weights, from the optional keys of
// [Setting]; each has its default when absent.
struct WeighingRules {
    IndicatorJudgement judgement;
    int zeroBand = 20;         // ZeroBand, divisions around zero
    bool returnToZero = true;  // ReturnToZero
    bool beepOnStable = false; // BeepOnStable
    QString pollCommand;       // PollCommand, as written (escapes unread)
    int pollInterval = 200;    // PollInterval, milliseconds

    // The rules of Setting.dat's text; a value that cannot be used keeps the
    // default and adds a message to *problems.
    static WeighingRules fromSettings(const QByteArray& settingsText,
                                      QStringList* problems = nullptr);
};

// What the weight label shows.
struct LiveWeight {
    QString text;              // "123.5 kg", "OL", "0 kg"
    bool struckThrough = true; // nothing takeable there
    WeighState state = WeighState::None;
};

// The weight the entry holds: taken from the indicator or typed.
struct TakenWeight {
    double weight = 0;
    QString text; // as shown in the weight box
    WeightSource source = WeightSource::Typed;
};

// One weighing station's weighing, without widgets: the live reading as the
// indicator link reports it, the state word, the taken weight and where it
// came from, the return-to-zero rule, the next ticket number and the save.
// The main window shows what it reports and hands it the operator's input.
class WeighingSession : public QObject {
    Q_OBJECT
public:
    explicit WeighingSession(Settings* settings, QObject* parent = nullptr);
    ~WeighingSession() override;

    Settings* settings() const { return m_settings; }
    IndicatorLink* link() const { return m_link; }
    const WeighingRules& rules() const { return m_rules; }
    // Problems with the optional weighing keys, found when they were read.
    const QStringList& ruleProblems() const { return m_ruleProblems; }

    // --- The indicator -------------------------------------------------------
    // The port settings in force now.
    IndicatorPortConfig portConfig() const;
    // Opens the indicator's port with the settings in force now (the rules
    // follow every change of the settings); false with the reason in
    // connectError().
    bool connectIndicator();
    void disconnectIndicator();
    bool isConnected() const;
    QString connectError() const { return m_connectError; }

    // --- The live reading ----------------------------------------------------
    LiveWeight live() const;
    WeighState state() const { return live().state; }
    // True when "Ambil Berat" would take the live weight now.
    bool canTake() const { return notTakeableReason().isEmpty(); }
    // Why "Ambil Berat" cannot take the live weight now; empty when it can.
    QString notTakeableReason() const;
    // True while a save of an indicator weight waits for the scale to come
    // back to zero (or, on a print-key indicator, for another load).
    bool waitsForZero() const { return m_waitForZero; }
    // The indicator sends only when its print key is pressed (CommMode 0 and
    // no request sent): it says nothing at an empty scale, so after a save a
    // different load stands for the return to zero.
    bool printKeyIndicator() const;

    // --- The entry's weight --------------------------------------------------
    // Takes the live weight ("Ambil Berat" with the indicator as the weight
    // source); the reason when it cannot.
    Result<TakenWeight> takeWeight();
    // The operator typed into the weight box: the entry's weight is typed.
    void weightTyped(const QString& text);
    const TakenWeight& taken() const { return m_taken; }
    void clearTaken();

    // --- Ticket numbers and the save ------------------------------------------
    // The station's database the session reads and saves in (none until the
    // start-up hands it over: every save then fails with its reason).
    void setDatabase(const StationDatabase& database) { m_database = database; }
    const StationDatabase& database() const { return m_database; }
    // The number the next save will draw (read only where possible).
    Result<qint64> nextTicketNo();
    // Saves one weighing of the product as typed or chosen (productIsNew: not
    // in the station's list) with the entry's weight. While it waits for the
    // database the window keeps painting (busyChanged tells when to show it).
    Result<SavedWeighing> save(const QString& productText, bool productIsNew,
                               const QString& weightText);

signals:
    // The live weight or its state word changed.
    void liveChanged();
    // The reading became stable (for the optional beep).
    void settled();
    void portLost(const QString& reason);
    // Bytes arrive that form no frame.
    void noFramesHint();
    // A save waits for the database (show a busy cursor) or is done.
    void busyChanged(bool busy);

private:
    const AppSettingsRecord& record() const;
    void readRules();
    void onReading();
    void onJudged();
    // The division the rules use for the current reading.
    double division() const;
    Result<SavedWeighing> runSave(const SaveRequest& request);

    Settings* m_settings;
    IndicatorLink* m_link;
    WeighingRules m_rules;
    QStringList m_ruleProblems;
    QString m_connectError;
    TakenWeight m_taken;
    bool m_hasTaken = false;
    bool m_waitForZero = false;
    // The weight of the last save from the indicator, for the print-key rule.
    double m_savedWeight = 0;
    // The reading was dropped after noise: TIDAK ADA DATA until a frame.
    bool m_lost = false;
    WeighState m_lastState = WeighState::None;
    StationDatabase m_database;
    // A server save runs on this one thread, so it keeps its connection
    // between saves; it ends with the session.
    std::unique_ptr<QThreadPool> m_saver;
};
