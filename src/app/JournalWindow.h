#pragma once
// The journal window "События": the entries newest first in three columns; "Очистить" empties
// the journal. It stays above the main window without blocking it.

#include "log/EventLog.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

namespace vantrel::app {

class TEventListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TEventListModel(QObject* Parent = nullptr) : QAbstractTableModel(Parent) {}
    void SetJournal(const log::TEventLog* J) { Journal = J; }
    // The number of rows the list shows (0 while the window is closed).
    void SetItemCount(int Count);
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override;
    // Column captions come from the language files too.
    bool setHeaderData(int Section, Qt::Orientation O, const QVariant& Value,
                       int Role = Qt::EditRole) override;

private:
    const log::TEventLog* Journal = nullptr;
    int Items = 0;
    QString Headers[3] = {QStringLiteral("Дата"), QStringLiteral("Событие"),
                          QStringLiteral("Дополнительно")};
};

class TJournalWindow : public QDialog {
    Q_OBJECT
public:
    // Follows Journal's changes while it lives.
    TJournalWindow(log::TEventLog& Journal, QWidget* Parent);
    ~TJournalWindow() override;
    // The journal changed: show its current entries.
    void JournalChanged();
    void ClearClick();
    QTableView* EventLst() const { return List; }
    TEventListModel* Model() const { return ListModel; }

protected:
    void showEvent(QShowEvent* E) override;
    void closeEvent(QCloseEvent* E) override;
    void hideEvent(QHideEvent* E) override;

private:
    log::TEventLog& Journal;
    QTableView* List;
    TEventListModel* ListModel;
};

} // namespace vantrel::app
