// The journal window "События": made on first use, it follows the window's journal itself.

#include "app/MainWindow.h"

#include "app/JournalWindow.h"

namespace vantrel::app {

TJournalWindow& TMainWindow::EventForm() {
    if (!EventFormWindow) {
        EventFormWindow = new TJournalWindow(*Journal, this);
        TranslateWindow(EventFormWindow);
    }
    return *EventFormWindow;
}

void TMainWindow::EventActionExecute() {
    TJournalWindow& F = EventForm();
    F.show();
    F.raise();
    F.activateWindow();
}

} // namespace vantrel::app
