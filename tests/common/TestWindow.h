#pragma once

#include "TestStation.h"
#include "reports/ReportPrinter.h"
#include "shell/frmMain.h"
#include "station/Station.h"

#include <QString>

#include <memory>

// The station in a folder opened as main() opens it for the window, and its
// report printer made as main() makes it; held first so that they outlive the
// window built on them.
class OpenedStation {
protected:
    explicit OpenedStation(const QString& folder)
        : m_station(std::move(Station::open(folder, StationPurpose::Window).value())),
          m_reportPrinter(std::make_unique<ReportPrinter>(*m_station)) {
        ChooseTestDatabase(m_station->database());
    }
    std::unique_ptr<Station> m_station;
    std::unique_ptr<ReportPrinter> m_reportPrinter;
};

// The main window of the station in folder, built as main() builds it: a
// frmMain that owns its station.
class TestWindow : private OpenedStation, public frmMain {
public:
    explicit TestWindow(const QString& folder, QWidget* parent = nullptr)
        : OpenedStation(folder), frmMain(*m_station, *m_reportPrinter, parent) {}
    Station& station() const { return *m_station; }
};
