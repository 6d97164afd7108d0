// corvalis_dragsource: a source of drags for tests, as a file manager or a browser offers them.
//
//   corvalis_dragsource [--url URL]... [--text TEXT] [--clipboard TEXT]
//
// Shows a small window titled "Drag source" at the top left of the screen. Pressing the
// mouse button in it starts a drag carrying the URLs (text/uri-list) and the text
// (text/plain); the test moves the pointer with xdotool and lets go over the target, so the
// drop goes through the X server's drag-and-drop protocol (XDND) into the target's own drop
// handling. When the drag ends it prints "drag ended ACTION" (copy, move, link or ignore: what
// the target answered) and waits for the next one. With --clipboard it also holds TEXT on the
// clipboard, as a program the user copied from does, and prints "clipboard set".

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <utility>

class DragSource : public QWidget
{
public:
    DragSource(QList<QUrl> urls, QString text) : m_urls(std::move(urls)), m_text(std::move(text))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(160, 80);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        if (!m_urls.isEmpty())
            data->setUrls(m_urls);
        if (!m_text.isEmpty())
            data->setText(m_text);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        const char* name = action == Qt::CopyAction   ? "copy"
                           : action == Qt::MoveAction ? "move"
                           : action == Qt::LinkAction ? "link"
                                                      : "ignore";
        std::printf("drag ended %s\n", name);
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    QString m_text;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("url"), QStringLiteral("A URL to drag."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("text"), QStringLiteral("Text to drag."), QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("clipboard"), QStringLiteral("Text to hold on the clipboard."),
                      QStringLiteral("TEXT")});
    parser.process(app);
    QList<QUrl> urls;
    for (const QString& url : parser.values(QStringLiteral("url")))
        urls << QUrl(url);
    DragSource source(urls, parser.value(QStringLiteral("text")));
    source.move(0, 0);
    source.show();
    if (parser.isSet(QStringLiteral("clipboard"))) {
        QGuiApplication::clipboard()->setText(parser.value(QStringLiteral("clipboard")));
        std::printf("clipboard set\n");
        std::fflush(stdout);
    }
    return app.exec();
}
