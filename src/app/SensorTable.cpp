#include "app/SensorTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>

namespace vantrel::app {

TSensorTableModel::TSensorTableModel(QObject* Parent) : QAbstractTableModel(Parent) {}

int TSensorTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(Cells.size());
}

int TSensorTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : TableColumns;
}

QVariant TSensorTableModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const QString& Text =
        Cells[static_cast<size_t>(Index.row())][static_cast<size_t>(Index.column())];
    switch (Role) {
    case Qt::DisplayRole:
        return Text;
    case Qt::ToolTipRole:
        if (Index.column() <= 2 && static_cast<size_t>(Index.row()) < RowTips.size() &&
            !RowTips[static_cast<size_t>(Index.row())].isEmpty())
            return RowTips[static_cast<size_t>(Index.row())];
        return Text.isEmpty() ? QVariant() : QVariant(Text);
    case Qt::TextAlignmentRole:
        return Index.column() >= 3 && Index.column() <= 5
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return FontColour;
    default:
        return {};
    }
}

bool TSensorTableModel::setHeaderData(int Section, Qt::Orientation O, const QVariant& Value,
                                      int Role) {
    if (O != Qt::Horizontal || Section < 0 || Section >= TableColumns ||
        (Role != Qt::EditRole && Role != Qt::DisplayRole))
        return false;
    SetHeader(Section, Value.toString());
    return true;
}

QVariant TSensorTableModel::headerData(int Section, Qt::Orientation O, int Role) const {
    if (O == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < TableColumns)
        return Headers[static_cast<size_t>(Section)];
    return QAbstractTableModel::headerData(Section, O, Role);
}

void TSensorTableModel::SetRowCount(int Rows) {
    beginResetModel();
    Cells.assign(static_cast<size_t>(std::max(0, Rows)), {});
    RowTips.assign(static_cast<size_t>(std::max(0, Rows)), {});
    endResetModel();
}

void TSensorTableModel::SetRowTip(int Row, const QString& Text) {
    if (Row < 0 || Row >= rowCount())
        return;
    if (RowTips.size() < static_cast<size_t>(rowCount()))
        RowTips.resize(static_cast<size_t>(rowCount()));
    RowTips[static_cast<size_t>(Row)] = Text;
}

void TSensorTableModel::SetCell(int Col, int Row, const QString& Text) {
    if (Row < 0 || Row >= rowCount() || Col < 0 || Col >= TableColumns)
        return;
    QString& Cell = Cells[static_cast<size_t>(Row)][static_cast<size_t>(Col)];
    if (Cell == Text)
        return;
    Cell = Text;
    emit dataChanged(index(Row, Col), index(Row, Col), {Qt::DisplayRole});
}

QString TSensorTableModel::Cell(int Col, int Row) const {
    if (Row < 0 || Row >= rowCount() || Col < 0 || Col >= TableColumns)
        return {};
    return Cells[static_cast<size_t>(Row)][static_cast<size_t>(Col)];
}

void TSensorTableModel::RepaintCell(int Col, int Row) {
    if (Row >= 0 && Row < rowCount())
        emit dataChanged(index(Row, Col), index(Row, Col), {Qt::DecorationRole});
}

void TSensorTableModel::RepaintColumn(int Col) {
    if (rowCount() > 0)
        emit dataChanged(index(0, Col), index(rowCount() - 1, Col), {Qt::DecorationRole});
}

void TSensorTableModel::SetHeader(int Col, const QString& Text) {
    Headers[static_cast<size_t>(Col)] = Text;
    emit headerDataChanged(Qt::Horizontal, Col, Col);
}

void TSensorTableModel::SetColours(QColor Font) {
    FontColour = Font;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, TableColumns - 1));
}

TSensorCellDelegate::TSensorCellDelegate(CellPainter P, QObject* Parent)
    : QStyledItemDelegate(Parent), Painter(std::move(P)) {}

void TSensorCellDelegate::paint(QPainter* P, const QStyleOptionViewItem& Option,
                                const QModelIndex& Index) const {
    const int Col = Index.column();
    if (Col != 0 && Col != 6 && Col != 7) {
        QStyleOptionViewItem O = Option;
        O.rect.adjust(3, 0, -3, 0);
        QStyledItemDelegate::paint(P, O, Index);
        return;
    }
    QStyleOptionViewItem O = Option;
    initStyleOption(&O, Index);
    O.text.clear();
    // The icons stay visible on a selected row: their cells get a light tint of the selection
    // colour instead of the full selection colour.
    const bool Selected = O.state & QStyle::State_Selected;
    O.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(P, O, Index); // the background only
    if (Selected) {
        QColor Tint = Option.palette.color(QPalette::Highlight);
        Tint.setAlpha(60);
        P->fillRect(Option.rect, Option.palette.base());
        P->fillRect(Option.rect, Tint);
    }
    if (Painter) {
        P->save();
        P->setClipRect(Option.rect);
        Painter(*P, Col, Index.row(), Option.rect);
        P->restore();
    }
}

TSensorTableView::TSensorTableView(QWidget* Parent) : QTableView(Parent) {
    setObjectName(QStringLiteral("ObjLst1"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(20);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

std::array<int, TableColumns> TSensorTableView::ColumnWidths() const {
    std::array<int, TableColumns> W{};
    for (int I = 0; I < TableColumns; ++I)
        W[static_cast<size_t>(I)] = columnWidth(I);
    return W;
}

void TSensorTableView::SetColumnWidths(const std::array<int, TableColumns>& Widths) {
    for (int I = 0; I < TableColumns; ++I) {
        // The state, options and chart columns have a fixed width.
        horizontalHeader()->setSectionResizeMode(
            I, (I == 0 || I == 6 || I == 7) ? QHeaderView::Fixed : QHeaderView::Interactive);
        setColumnWidth(I, Widths[static_cast<size_t>(I)]);
    }
    FitFixedColumns();
}

void TSensorTableView::setModel(QAbstractItemModel* Model) {
    QTableView::setModel(Model);
    if (Model)
        connect(Model, &QAbstractItemModel::headerDataChanged, this, [this] { FitFixedColumns(); });
    FitFixedColumns();
}

void TSensorTableView::changeEvent(QEvent* Event) {
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange)
        FitFixedColumns();
}

void TSensorTableView::FitFixedColumns() {
    if (!model())
        return;
    for (int I : {0, 6, 7})
        if (horizontalHeader()->sectionResizeMode(I) == QHeaderView::Fixed)
            setColumnWidth(I, std::max(columnWidth(I), horizontalHeader()->sectionSizeHint(I)));
}

std::pair<int, int> TSensorTableView::VisibleRows() const {
    const int Top = std::max(0, rowAt(0));
    const int RowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int Visible = std::max(1, viewport()->height() / RowHeight);
    return {Top, Top + Visible - 1};
}

} // namespace vantrel::app
