#pragma once
// The user's guide inside the program, for a desktop without a browser: the same HTML pages in a
// text browser window that follows their links and scrolls to the asked-for section.

#include <QWidget>

class QTextBrowser;
class QUrl;

namespace vantrel::app {

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* Parent = nullptr);
    // Shows Page (a file URL, its fragment the section) and brings the window to the front.
    void ShowPage(const QUrl& Page);
    QTextBrowser* Browser;
};

} // namespace vantrel::app
