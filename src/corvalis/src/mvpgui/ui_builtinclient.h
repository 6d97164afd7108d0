#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QWidget;

namespace MvpGui {

// The widgets of the built-in client page, built by hand in the manner of a designer form:
// fixed positions on an 823 x 421 page, object names that the page's style sheet keys on.
class Ui_BuiltinClient
{
public:
    QPushButton* openButton = nullptr;
    QPushButton* magnetUriButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* externalClientButton = nullptr;
    QSplitter* splitter = nullptr;
    QTableView* torrentsTableView = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* infoTab = nullptr;
    QTableView* informationTableView = nullptr;
    QWidget* filesTab = nullptr;
    QTableView* filesTableView = nullptr;
    QWidget* peersTab = nullptr;
    QTableView* peersTableView = nullptr;
    QWidget* trackersTab = nullptr;
    QTableView* trackersTableView = nullptr;
    QWidget* dnIcon = nullptr;
    QLabel* label = nullptr;
    QLabel* dnLabel = nullptr;
    QFrame* line = nullptr;
    QWidget* upIcon = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* upLabel = nullptr;
    QFrame* line_2 = nullptr;
    QWidget* dnsIcon = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* dnsLabel = nullptr;
    QFrame* line_3 = nullptr;
    QWidget* upsIcon = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* upsLabel = nullptr;

    void setupUi(QWidget* page);
    // Sets the fixed texts again after a language change; the status values keep their figures.
    void retranslateUi(QWidget* page);

private:
    QTableView* addTab(QWidget** tab, const char* tabName, const char* viewName);
    QLabel* addStatusLabel(QWidget* page, const char* name, int x, int width, bool bold);
    QWidget* addStatusIcon(QWidget* page, const char* name, int x, int width);
    QFrame* addSeparator(QWidget* page, const char* name, int x);
};

} // namespace MvpGui
