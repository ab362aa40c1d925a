#pragma once
// The window's icon in the desktop's tray: its picture and hint follow the monitoring state and
// the alarms of each cycle (or one sensor's reading as LED digits); a middle click shows the
// readings of the tray's kind in a balloon.

#include "app/AlarmOutputs.h"
#include "app/Balloon.h"

#include <QObject>
#include <QPoint>

#include <string>

class QMenu;
class QSystemTrayIcon;

namespace vantrel::app {

struct TViewContext;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // Follows the monitor's events from now on; Context outlives the tray.
    TTrayIcon(const TViewContext& Context, QObject* Parent);

    // The picture, hint and sensor the tray shows.
    TTrayObject Object;
    // The readings that a middle click shows.
    TBalloonControl Balloon;
    // Puts the icon in the desktop's tray with Menu as its menu; false when the desktop has no
    // tray.
    bool Install(QMenu* Menu);
    bool Installed() const { return Icon != nullptr; }
    // Shows the hint again in the current language.
    void Retranslate();
    // Middle click: a balloon at Pos with the readings of the tray's kind (alarms, errors or all).
    void Click(Qt::MouseButton Button, QPoint Pos);

signals:
    // The user asked for the window (a click or a double click on the icon).
    void WindowWanted();

private:
    void StateChanged(const std::string& Error);
    // After the session opened or the list changed outside monitoring: the bus and its sensors.
    void ShowBus();
    void SetHintStopped();
    // Shows the object's state in the desktop's tray, when there is one.
    void Sync();

    const TViewContext& Context;
    QSystemTrayIcon* Icon = nullptr;
    int IconShown = -2;
};

} // namespace vantrel::app
