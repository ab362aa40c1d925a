#pragma once
// The sensor table: a header row and one row per sensor, eight columns. Columns 1 to 5 hold
// text; columns 0 (state), 6 (options) and 7 (chart colour) are drawn. Following the monitor,
// the table shows the list, each cycle's readings and limits, and each sensor's health.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>
#include <vector>

namespace vantrel::app {

struct TViewContext;

inline constexpr int TableColumns = 8;

class TSensorTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSensorTableModel(QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override;
    // Column captions come from the language files too.
    bool setHeaderData(int Section, Qt::Orientation O, const QVariant& Value,
                       int Role = Qt::EditRole) override;

    void SetRowCount(int Rows);
    // Row is the sensor's index (0-based).
    void SetCell(int Col, int Row, const QString& Text);
    QString Cell(int Col, int Row) const;
    // Asks the view to draw a cell again.
    void RepaintCell(int Col, int Row);
    void RepaintColumn(int Col);
    void SetHeader(int Col, const QString& Text);
    void SetColours(QColor Font);
    // What hovering a row's state, name or serial number shows (the sensor's health); empty:
    // the cell's own text.
    void SetRowTip(int Row, const QString& Text);

private:
    std::vector<std::array<QString, TableColumns>> Cells;
    std::vector<QString> RowTips;
    std::array<QString, TableColumns> Headers;
    QColor FontColour = Qt::black;
};

// Draws the state, options and chart columns; the table supplies what to draw.
class TSensorCellDelegate : public QStyledItemDelegate {
public:
    using TCellPainter = std::function<void(QPainter&, int Col, int Row, const QRect& Rect)>;
    TSensorCellDelegate(TCellPainter Painter, QObject* Parent);
    void paint(QPainter* P, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;

private:
    TCellPainter Painter;
};

class TSensorTableView : public QTableView {
    Q_OBJECT
public:
    explicit TSensorTableView(QWidget* Parent = nullptr);
    // Shows the monitor's sensors in a model of its own from now on; Context outlives the table.
    void Follow(const TViewContext& Context);
    TSensorTableModel* Cells() const { return Model; }
    // Shows the rows' tooltips again in the current language.
    void Retranslate() { ShowHealth(); }
    std::array<int, TableColumns> ColumnWidths() const;
    void SetColumnWidths(const std::array<int, TableColumns>& Widths);
    void setModel(QAbstractItemModel* Model) override;
    // The first and last visible data rows (sensor indices, the last possibly beyond the list).
    std::pair<int, int> VisibleRows() const;

protected:
    void changeEvent(QEvent* Event) override;

private:
    // The columns the user cannot widen are made wide enough for their captions.
    void FitFixedColumns();
    // A row for each sensor of the new list, without readings.
    void ShowList();
    // The sensor's last reading and limits, unless shown already.
    void ShowReading(int Index);
    // Readings show only while monitoring.
    void ClearReadings();
    // Each row's health, as the monitor last reported it, in the rows' tooltips.
    void ShowHealth();
    // Asks the monitor for the health about once a minute: a copy for 255 sensors is not worth
    // making every cycle.
    void AskHealth();
    void ShowScrollHint();
    void DrawCell(QPainter& P, int Col, int Row, const QRect& Rect);
    void DrawState(QPainter& P, int Index, const QRect& Rect);
    void DrawOptions(QPainter& P, int Index, const QRect& Rect);
    void DrawSwatch(QPainter& P, int Index, const QRect& Rect);

    const TViewContext* Context = nullptr;
    TSensorTableModel* Model = nullptr;
    // The reading each row shows (-10000: none).
    std::vector<double> Shown;
    bool HealthAsked = false;
    uint32_t HealthAskedAt = 0;
};

} // namespace vantrel::app
