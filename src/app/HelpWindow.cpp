#include "app/HelpWindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel::app {

THelpWindow::THelpWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to other sites go to no browser either: they stay in the window, which shows only
    // local pages, so they are not followed.
    Browser->setOpenExternalLinks(false);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Browser);
    connect(Browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(Browser->documentTitle()); });
    resize(760, 640);
}

void THelpWindow::ShowPage(const QUrl& Page) {
    Browser->setSource(Page);
    setWindowTitle(Browser->documentTitle());
    show();
    raise();
    activateWindow();
}

} // namespace vantrel::app
