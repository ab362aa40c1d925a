#pragma once
// The status bar: activity glyph, adapter, port, sensor count, a gauge while monitoring (a clock
// otherwise), conversion time and the message line; or one text across the whole bar.

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>

namespace vantrel::monitor {
struct TCycleEvent;
}

namespace vantrel::app {

struct TViewContext;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* Parent = nullptr);
    // Shows the monitor's events from now on; Context outlives the bar.
    void Follow(const TViewContext& Context);
    // Shows the bus's texts again in the current language.
    void Retranslate() { ShowBus(); }
    // The activity glyph: a dialogs::picLed* picture.
    void SetLed(int Picture);
    void SetGlyph(const QPixmap& Pixmap);
    // Panels 1, 2, 3, 5 and 6.
    void SetText(int Panel, const QString& Text);
    QString Text(int Panel) const;
    void SetHint(int Panel, const QString& Hint);
    // Panel 4: the gauge (true) or the clock.
    void SetGaugeMode(bool Gauge);
    bool GaugeMode() const { return Gauge; }
    void SetGauge(int Percent);
    int GaugeValue() const;
    // One text over the whole bar, or back to the panels.
    void SetSimpleText(const QString& Text);
    void SetSimple(bool On);
    bool Simple() const;
    QString SimpleText() const;
    void SetColours(QColor Background, QColor Font, QColor Progress);
    // The hints of Window's menu items and tool buttons show in the message panel while they
    // last, instead of covering every panel.
    void ShowStatusTipsOf(QWidget* Window);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Tick();
    void StateChanged(const std::string& Error);
    void CycleDone(const monitor::TCycleEvent& Cycle);
    // The adapter, port, number of sensors and conversion time of the monitor's bus.
    void ShowBus();
    const TViewContext* Context = nullptr;
    QStackedWidget* Pages;
    QLabel* Single;
    QLabel* Glyph;
    std::array<QLabel*, 7> Labels{};
    QStackedWidget* Panel4;
    QProgressBar* Progress;
    QLabel* Clock;
    QTimer ClockTimer;
    bool Gauge = false;
    QString Message; // the message panel's own text, back when a hint ends
};

} // namespace vantrel::app
