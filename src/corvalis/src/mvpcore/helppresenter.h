#pragma once

#include "mvpcore/presenter.h"

#include <QObject>
#include <QString>

namespace Core {
class ServiceApi;
}

namespace MvpCore {

class HelpModel;
class IDialogs;
class IHelpView;
class IUrlOpener;

// Drives the Help And About page. The box after the page's update check goes through
// `dialogs`, pages open through `urlOpener`; both must outlive the presenter.
class HelpPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    // Requests go to the service at the deployment's address.
    HelpPresenter(IHelpView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                  QObject* parent = nullptr);
    HelpPresenter(IHelpView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                  const Core::ServiceApi& api, QObject* parent = nullptr);
    ~HelpPresenter() override;

    HelpModel* model() const { return m_model; }
    IHelpView* view() const { return m_view; }

    // The page has nothing to save.
    void updateModel() override;
    void updateView() override;
    void connectModelView() override;

signals:
    // After the user was told.
    void supportDataSended(bool sent);
    void messageSended(const QString& text);

public slots:
    // The page's "Check for updates": records the check and says that this version is the
    // latest.
    void checkAndUpdate();
    void updateViewData();

private slots:
    void sendQuestion(const QString& text);
    // Tells the user how the question fared; a question that did not go out stays in the
    // editor.
    void processSupportResult(bool sent, const QString& reason);

private:
    HelpModel* m_model = nullptr;
    IHelpView* m_view = nullptr;
    IDialogs* m_dialogs = nullptr;
};

} // namespace MvpCore
