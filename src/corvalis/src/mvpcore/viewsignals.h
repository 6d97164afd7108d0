#pragma once

#include <QObject>

namespace MvpCore {

// How a view's signals reach its presenter. A form derives from QWidget and from its
// I…View interface; the interface cannot be a second QObject, and a typed connect needs the
// signal's QObject class. So every interface names a small QObject class that carries its
// signals (StatisticsViewSignals for IStatisticsView, ...) and hands it out through
// viewSignals(). The form keeps one as its child and emits through it
// (`emit m_viewSignals.clearStatisticsTriggered();`), presenters connect to it
// (`connect(view->viewSignals(), &StatisticsViewSignals::clearStatisticsTriggered, ...)`),
// and a renamed signal breaks the build instead of a connection at run time.
class ViewSignals : public QObject
{
    Q_OBJECT

public:
    // `view` is the form itself; dialogs shown on the view's behalf take it as their parent
    // window (see IDialogs). Test views, which are no QObjects, pass null.
    explicit ViewSignals(QObject* view);
    ~ViewSignals() override;

    QObject* view() const { return parent(); }
};

} // namespace MvpCore
