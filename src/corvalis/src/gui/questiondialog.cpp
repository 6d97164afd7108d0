#include "gui/questiondialog.h"

#include "util/graphics/graphics.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int IconSize = 32;
constexpr int QuestionMinimumWidth = 360;

} // namespace

QuestionDialog::QuestionDialog(const QString& objectName, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(objectName);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/closedialog.qss"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* questionPanel = new QWidget(this);
    questionPanel->setObjectName(QStringLiteral("questionPanel"));
    auto* questionLayout = new QHBoxLayout(questionPanel);
    questionLayout->setContentsMargins(20, 20, 24, 20);
    questionLayout->setSpacing(14);
    auto* iconLabel = new QLabel(questionPanel);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(IconSize, IconSize);
    iconLabel->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(IconSize, IconSize));
    questionLayout->addWidget(iconLabel, 0, Qt::AlignTop);
    m_questionLabel = new QLabel(questionPanel);
    m_questionLabel->setObjectName(QStringLiteral("questionLabel"));
    // The question names a client or a program; no name may bring markup with it.
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setWordWrap(true);
    // Wide enough that a long question takes two lines, not a narrow column.
    m_questionLabel->setMinimumWidth(QuestionMinimumWidth);
    questionLayout->addWidget(m_questionLabel, 1);
    layout->addWidget(questionPanel);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    auto* buttonLayout = new QHBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(20, 12, 20, 12);
    m_alwaysAskCheckBox = new QCheckBox(buttonPanel);
    m_alwaysAskCheckBox->setObjectName(QStringLiteral("alwaysAskCheckBox"));
    m_alwaysAskCheckBox->setChecked(true);
    buttonLayout->addWidget(m_alwaysAskCheckBox);
    buttonLayout->addStretch();
    m_yesButton = new QPushButton(buttonPanel);
    m_yesButton->setObjectName(QStringLiteral("yesButton"));
    m_yesButton->setDefault(true);
    buttonLayout->addWidget(m_yesButton);
    m_noButton = new QPushButton(buttonPanel);
    m_noButton->setObjectName(QStringLiteral("noButton"));
    buttonLayout->addWidget(m_noButton);
    layout->addWidget(buttonPanel);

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
