#pragma once

#include "TestStation.h"
#include "shell/frmMain.h"
#include "station/Station.h"

#include <QString>

#include <memory>

// The station in a folder opened as main() opens it for the window; held
// first so that it outlives the window built on it.
class OpenedStation {
protected:
    explicit OpenedStation(const QString& folder)
        : m_station(std::move(Station::open(folder, StationPurpose::Window).value())) {
        ChooseTestDatabase(m_station->database());
    }
    std::unique_ptr<Station> m_station;
};

// The main window of the station in folder, built as main() builds it: a
// frmMain that owns its station.
class TestWindow : private OpenedStation, public frmMain {
public:
    explicit TestWindow(const QString& folder, QWidget* parent = nullptr)
        : OpenedStation(folder), frmMain(*m_station, parent) {}
    Station& station() const { return *m_station; }
};
