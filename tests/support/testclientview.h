/*
 * Stands in for the client page behind MvpCore::IClientView. Each setter appends a text record of
 * the call to `calls` and stores its argument in a public field. Getters return those fields
 * without logging, so a test can preset a field to steer the presenter and read `calls` to check
 * the order of calls. setTablesShown changes its field and then emits tablesShownChanged through
 * `carrier`, the signal object the presenter gets from viewSignals().
 */
#pragma once

#include "mvpcore/iclientview.h"

#include <QList>
#include <QStringList>

namespace TestSupport {

// A Torrent Client Settings page for presenter tests: records every call in `calls` and keeps
// the values.
class TestClientView : public MvpCore::IClientView
{
public:
    using ClientType = Torrent::Client::ClientType;

    struct ClientEntry
    {
        ClientType type = Torrent::Client::UndefinedClient;
        QString name;
        QString path;
    };

    // Returns the field that setSelectedClient also sets, so a test can assign `selected` to act
    // as the user's choice.
    ClientType selectedClient() const override { return selected; }
    void addClient(ClientType type, const QString& name, const QString& path) override
    {
        // Only the type number and the name are logged; for example, type 2 named "qbt" gives
        // "addClient(2,qbt)". The path is kept only in `clients`.
        calls << QStringLiteral("addClient(%1,%2)").arg(int(type)).arg(name);
        clients << ClientEntry{type, name, path};
    }
    void finishAddingClients() override { calls << QStringLiteral("finishAddingClients"); }
    void setSelectedClient(ClientType type) override
    {
        calls << QStringLiteral("setSelectedClient(%1)").arg(int(type));
        selected = type;
    }
    void changePage(Page newPage) override
    {
        calls << QStringLiteral("changePage(%1)").arg(int(newPage));
        page = newPage;
    }
    void setDownloadProgress(int percent) override
    {
        calls << QStringLiteral("setDownloadProgress(%1)").arg(percent);
        downloadProgress = percent;
    }
    void setDownloadFinish() override { calls << QStringLiteral("setDownloadFinish"); }
    void setDownloadError(const QString& text) override
    {
        calls << QStringLiteral("setDownloadError(%1)").arg(text);
        downloadError = text;
    }
    void setTorrentsTableModel(QAbstractTableModel* torrents, QAbstractTableModel* info,
                               QAbstractTableModel* files, QAbstractTableModel* peers,
                               QAbstractTableModel* trackers) override
    {
        calls << QStringLiteral("setTorrentsTableModel");
        // Stored in argument order: torrents, info, files, peers, trackers.
        tables = {torrents, info, files, peers, trackers};
    }
    void setCurrentTorrentActive(bool active) override
    {
        calls << QStringLiteral("setCurrentTorrentActive(%1)").arg(active);
        currentTorrentActive = active;
    }
    void updateStatus(int downloadRate, int uploadRate, qint64 totalDownload,
                      qint64 totalUpload) override
    {
        // The rates and totals are kept in no field, so this record in `calls` is their only
        // trace.
        calls << QStringLiteral("updateStatus(%1,%2,%3,%4)")
                     .arg(downloadRate)
                     .arg(uploadRate)
                     .arg(totalDownload)
                     .arg(totalUpload);
    }
    bool tablesShown() const override { return shown; }
    MvpCore::ClientViewSignals* viewSignals() override { return &carrier; }
    // As the page does when it comes on the screen or goes.
    void setTablesShown(bool value)
    {
        shown = value;
        // Emitted after the field changes, so a slot that calls tablesShown() already sees the new
        // value.
        emit carrier.tablesShownChanged(value);
    }

    QStringList calls;
    QList<ClientEntry> clients;
    ClientType selected = Torrent::Client::UndefinedClient;
    Page page = ChooseClientPage;
    int downloadProgress = -1;
    QString downloadError;
    QList<QAbstractTableModel*> tables;
    bool currentTorrentActive = false;
    bool shown = true;
    // Owned by the view with no parent, so its signals exist exactly as long as the view does.
    MvpCore::ClientViewSignals carrier{nullptr};
};

} // namespace TestSupport
