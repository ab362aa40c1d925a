#include "app/JournalWindow.h"

#include "app/Images.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QVBoxLayout>

namespace vantrel::app {

void TEventListModel::SetItemCount(int Count) {
    beginResetModel();
    Items = std::max(0, Count);
    endResetModel();
}

int TEventListModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() || !Journal)
        return 0;
    return std::min(Items, Journal->Count());
}

int TEventListModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 3;
}

QVariant TEventListModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount() ||
        (Role != Qt::DisplayRole && Role != Qt::ToolTipRole))
        return {};
    const log::TEventEntry& E = Journal->Entry(Index.row());
    const std::string& Text = Index.column() == 0   ? E.Date
                              : Index.column() == 1 ? E.Event
                                                    : E.Extra;
    return QString::fromStdString(Text);
}

QVariant TEventListModel::headerData(int Section, Qt::Orientation O, int Role) const {
    if (O != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= 3)
        return {};
    return Headers[Section];
}

bool TEventListModel::setHeaderData(int Section, Qt::Orientation O, const QVariant& Value,
                                    int Role) {
    if (O != Qt::Horizontal || Section < 0 || Section >= 3 ||
        (Role != Qt::EditRole && Role != Qt::DisplayRole))
        return false;
    Headers[Section] = Value.toString();
    emit headerDataChanged(Qt::Horizontal, Section, Section);
    return true;
}

TJournalWindow::TJournalWindow(log::TEventLog& J, QWidget* Parent) : QDialog(Parent), Journal(J) {
    setObjectName(QStringLiteral("EventForm"));
    setWindowTitle(QStringLiteral("События"));
    setWindowIcon(MainIcon(dialogs::picJournal));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(620, 360);
    Journal.OnChange = [this](devices::TComponent*) { JournalChanged(); };

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Menu = new QMenuBar(this);
    QAction* Clear = Menu->addAction(QStringLiteral("Очистить"));
    Clear->setObjectName(QStringLiteral("ClearItem"));
    connect(Clear, &QAction::triggered, this, &TJournalWindow::ClearClick);
    Layout->setMenuBar(Menu);

    ListModel = new TEventListModel(this);
    ListModel->SetJournal(&Journal);
    List = new QTableView(this);
    List->setObjectName(QStringLiteral("EventLst"));
    List->setModel(ListModel);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setShowGrid(true);
    List->setWordWrap(false);
    List->verticalHeader()->setVisible(false);
    List->verticalHeader()->setDefaultSectionSize(20);
    List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    List->horizontalHeader()->setStretchLastSection(true);
    // 150 and 180 pixels, or wider where the font needs it to show a whole date.
    const QFontMetrics M(List->font());
    List->setColumnWidth(
        0, std::max(150, M.horizontalAdvance(QStringLiteral("28-Сентябрь-2026 23:59:59")) + 12));
    List->setColumnWidth(
        1, std::max(180, M.horizontalAdvance(QStringLiteral("Ошибка инициализации сети")) + 12));
    resize(std::max(width(), List->columnWidth(0) + List->columnWidth(1) + 260), height());
    Layout->addWidget(List);
}

TJournalWindow::~TJournalWindow() {
    Journal.OnChange = nullptr;
}

void TJournalWindow::JournalChanged() {
    if (isVisible())
        ListModel->SetItemCount(Journal.Count());
}

void TJournalWindow::ClearClick() {
    ListModel->SetItemCount(0);
    Journal.Clear();
}

void TJournalWindow::showEvent(QShowEvent* E) {
    ListModel->SetItemCount(Journal.Count());
    QDialog::showEvent(E);
}

void TJournalWindow::closeEvent(QCloseEvent* E) {
    ListModel->SetItemCount(0);
    QDialog::closeEvent(E);
}

void TJournalWindow::hideEvent(QHideEvent* E) {
    ListModel->SetItemCount(0);
    QDialog::hideEvent(E);
}

} // namespace vantrel::app
