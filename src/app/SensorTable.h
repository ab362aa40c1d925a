#pragma once
// The sensor table: a header row and one row per sensor, eight columns. Columns 1 to 5 hold
// text; columns 0 (state), 6 (options) and 7 (chart colour) are drawn by the window through
// CellPainter.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>
#include <vector>

namespace vantrel::app {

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

// Draws the state, options and chart columns; the window supplies what to draw.
class TSensorCellDelegate : public QStyledItemDelegate {
public:
    using CellPainter = std::function<void(QPainter&, int Col, int Row, const QRect& Rect)>;
    TSensorCellDelegate(CellPainter Painter, QObject* Parent);
    void paint(QPainter* P, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;

private:
    CellPainter Painter;
};

class TSensorTableView : public QTableView {
    Q_OBJECT
public:
    explicit TSensorTableView(QWidget* Parent = nullptr);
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
};

} // namespace vantrel::app
