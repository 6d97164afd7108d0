#pragma once

#include "mvpcore/presenter.h"

#include <QObject>
#include <QStringList>

namespace MvpCore {

class DefaultHandlerSetting;
class GeneralSettingsModel;
class IGeneralSettingsView;

// Drives the General Settings page.
class GeneralSettingsPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    // Takes the program's own command line.
    explicit GeneralSettingsPresenter(IGeneralSettingsView* view, QObject* parent = nullptr);
    GeneralSettingsPresenter(IGeneralSettingsView* view, const QStringList& arguments,
                             QObject* parent = nullptr);
    ~GeneralSettingsPresenter() override;

    GeneralSettingsModel* model() const { return m_model; }
    DefaultHandlerSetting* defaultHandlerSetting() const { return m_defaultHandler; }
    IGeneralSettingsView* view() const { return m_view; }

    void updateModel() override;
    void updateView() override;
    // The page's choices are kept for the running program only.
    void serializeModel() override;
    void initModel() override;
    // The page's update button is not wired to anything; the choice of the desktop's default
    // program for torrents is carried out at once.
    void connectModelView() override;

signals:
    // For the tray, like every page's messages; this page has none to send yet.
    void messageSended(const QString& text);

public slots:
    void checkAndUpdate();

private:
    GeneralSettingsModel* m_model = nullptr;
    DefaultHandlerSetting* m_defaultHandler = nullptr;
    IGeneralSettingsView* m_view = nullptr;
};

} // namespace MvpCore
