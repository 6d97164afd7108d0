#include "gui/questiondialog.h"

#include "gui/dialogframe.h"

#include "util/graphics/graphics.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

namespace Gui {

namespace {

constexpr int QuestionMinimumWidth = 360;

} // namespace

QuestionDialog::QuestionDialog(const QString& objectName, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(objectName);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/closedialog.qss"), this);

    const DialogFrame frame(this, QStringLiteral("questionPanel"),
                            style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this));
    m_questionLabel = new QLabel(frame.panel);
    m_questionLabel->setObjectName(QStringLiteral("questionLabel"));
    // The question names a client or a program; no name may bring markup with it.
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setWordWrap(true);
    // Wide enough that a long question takes two lines, not a narrow column.
    m_questionLabel->setMinimumWidth(QuestionMinimumWidth);
    frame.panelLayout->addWidget(m_questionLabel, 1);

    m_alwaysAskCheckBox = new QCheckBox(frame.buttonPanel);
    m_alwaysAskCheckBox->setObjectName(QStringLiteral("alwaysAskCheckBox"));
    m_alwaysAskCheckBox->setChecked(true);
    frame.buttonLayout->addWidget(m_alwaysAskCheckBox);
    frame.buttonLayout->addStretch();
    m_yesButton = new QPushButton(frame.buttonPanel);
    m_yesButton->setObjectName(QStringLiteral("yesButton"));
    m_yesButton->setDefault(true);
    frame.buttonLayout->addWidget(m_yesButton);
    m_noButton = new QPushButton(frame.buttonPanel);
    m_noButton->setObjectName(QStringLiteral("noButton"));
    frame.buttonLayout->addWidget(m_noButton);

    connect(m_yesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_noButton, &QPushButton::clicked, this, &QDialog::reject);

    retranslateUi();
    adjust();
}

QuestionDialog::~QuestionDialog() = default;

QString QuestionDialog::question() const
{
    return m_questionLabel->text();
}

void QuestionDialog::setAlwaysAskChecked(bool checked)
{
    m_alwaysAskCheckBox->setChecked(checked);
}

bool QuestionDialog::isAlwaysAskChecked() const
{
    return m_alwaysAskCheckBox->isChecked();
}

void QuestionDialog::adjust()
{
    // Unfix first, or the old fixed size would be the layout's answer; and measure with the
    // style's and the style sheet's fonts and margins, which only polishing brings.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ensurePolished();
    // The panels' layouts first: each passes its new size on to the dialog's layout only
    // when it is activated, which would otherwise wait for the event loop.
    const QList<QWidget*> panels = findChildren<QWidget*>();
    for (auto panel = panels.crbegin(); panel != panels.crend(); ++panel) {
        if (QLayout* panelLayout = (*panel)->layout())
            panelLayout->activate();
    }
    layout()->activate();
    QSize size = sizeHint();
    // A wrapped question needs the height of its lines at the width the dialog gets.
    if (layout()->hasHeightForWidth())
        size.setHeight(qMax(size.height(), layout()->totalHeightForWidth(size.width())));
    setFixedSize(size);
    Util::Graphics::moveWindowToCenter(this);
}

void QuestionDialog::setQuestion(const QString& text)
{
    m_questionLabel->setText(text);
    adjust();
}

void QuestionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        retranslateQuestion();
    }
    QDialog::changeEvent(event);
}

void QuestionDialog::retranslateUi()
{
    m_alwaysAskCheckBox->setText(tr("Always perform this check"));
    m_yesButton->setText(tr("Yes"));
    m_noButton->setText(tr("No"));
}

} // namespace Gui
