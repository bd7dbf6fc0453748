#pragma once

#include <QGroupBox>
#include <QString>

#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class Settings;
class WeighingSession;
struct AppSettingsRecord;

// The ticket entry of the weighing screen (frameWeighing2, "Penimbangan"):
// the next ticket number, the product, the weight with "Ambil Berat", the
// moment it was taken, and "Batal" and "Simpan". The weighing itself is the
// session's; the panel wires its controls to it and saves through it.
class EntryPanel : public QGroupBox {
    Q_OBJECT
public:
    // Prints the ticket of a transaction just saved; false (after telling the
    // operator) when it could not be printed.
    using TicketPrinting = std::function<bool(const QString& recNo)>;

    // The panel works on the session's database and follows the settings;
    // printTicket is called after a save when tickets are printed on saving.
    EntryPanel(WeighingSession& session, Settings& settings, TicketPrinting printTicket,
               QWidget* parent = nullptr);

    // Loads the products and shows the next ticket number: the entry as it
    // opens. Problems found are told through problemFound.
    void start();

signals:
    // A database problem of the entry (the products or the next number could
    // not be read).
    void problemFound(const QString& text);
    // "Ambil Berat" was refused: the live weight is struck through until the
    // next frame.
    void weightRefused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const AppSettingsRecord& appSettings() const;
    void CreateControls();
    void CreateShortcuts();
    void LoadProducts();
    void ResetEntry();
    void cmdDT_Click();
    void PushButton2_Click();
    int AddNewProduct(bool add);
    void cmdSave_Click();
    // Shows the next ticket number (a preview) in txtRecNo.
    void ShowNextTicketNo();
    // Key filters of the entry: true drops the key.
    bool txtWeight_KeyPress(QKeyEvent* event);
    bool cmbProducts_KeyPress(QKeyEvent* event);

    WeighingSession& m_session;
    Settings& m_settings;
    TicketPrinting m_printTicket;
    bool m_saving = false;
    // The next ticket number as read on the save's own connection right after
    // it committed; the clearing that follows shows it without reading again.
    qint64 m_nextTicketHint = 0;

    // Controls, named as their objectName.
    QLabel* Label1 = nullptr;
    QLineEdit* txtRecNo = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmbProducts = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtWeight = nullptr;
    QLabel* lblUnit = nullptr;
    QPushButton* cmdDT = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblDT = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* cmdSave = nullptr;
};
