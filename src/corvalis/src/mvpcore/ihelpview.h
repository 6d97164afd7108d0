#pragma once

#include "mvpcore/viewsignals.h"

#include <QString>

namespace MvpCore {

// The signals of an IHelpView (see ViewSignals).
class HelpViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    void faqLinkActivated();
    void supportLinkActivated();
    void sendDataTriggered(const QString& text);
    void updatePressed();
};

// The Help And About page as its presenter (HelpPresenter) sees it.
class IHelpView
{
public:
    virtual void setVersion(const QString& version) = 0;
    // Empty when the date of the last version check is not known.
    virtual void setLastUpdate(const QString& date) = 0;
    // While the question is on its way it cannot be sent a second time; it stays in the
    // editor until the service has taken it.
    virtual void setSendingQuestion(bool sending) = 0;
    // The service has the question: the editor is emptied.
    virtual void clearQuestion() = 0;

    virtual HelpViewSignals* viewSignals() = 0;

protected:
    ~IHelpView() = default;
};

} // namespace MvpCore
