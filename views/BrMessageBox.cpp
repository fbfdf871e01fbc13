#include "views/BrMessageBox.h"

#include "ui_BrMessageBox.h"

#include <QFontMetrics>
#include <QPixmap>

BrMessageBox::BrMessageBox(QWidget* parent)
    : FrameLessDialog(parent), m_ui(new Ui::BrMessageBox), m_changedCount(0) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

BrMessageBox::~BrMessageBox() = default;

void BrMessageBox::setMessage(const QString& title, int count) {
    m_changedCount = count;
    buildContent(title, count);
    centerOnParent(true);
    // Unchanged flags leave a box that is already shown alone.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

void BrMessageBox::setButtonTexts(const QString& ok, const QString& cancel) {
    m_ui->okBtn->setText(ok);
    m_ui->cancelBtn->setText(cancel);
}

void BrMessageBox::buildContent(const QString& title, int count) {
    m_ui->cancelBtn->hide();
    m_ui->icon->setPixmap(QPixmap(QStringLiteral(":/images/tip_30.png")));
    m_ui->titleLabel->setText(title);

    const QString message =
        QStringLiteral("<font style='font-size:12px;color:#000000;'>%1</font>")
            .arg(tr("We found hardware information of ")) +
        QStringLiteral("<font style='font-size:24px;color:#e25241;font-weight:bold'>%1 %2</font>")
            .arg(count)
            .arg(tr(" clinets ")) +
        QStringLiteral("<font style='font-size:12px;color:#000000'>%1</font>")
            .arg(tr("had changed, please check in time."));
    m_ui->content->setText(message);
    m_ui->content->setStyleSheet(QStringLiteral("margin-left:10px"));
    fitContent();
}

// Measures the text with its markup, as one line and wrapped at the label's
// maximum width.
void BrMessageBox::fitContent() {
    QLabel* content = m_ui->content;
    const int maxWidth = content->maximumWidth();
    const QFontMetrics metrics = content->fontMetrics();
    const QString text = content->text();
    const int oneLine = metrics.boundingRect(text).width();
    if (oneLine > maxWidth) {
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, maxWidth, 500),
                                                   Qt::AlignLeft | Qt::TextWordWrap, text);
        if (wrapped.width() > maxWidth) {
            content->setMaximumWidth(wrapped.width());
        } else {
            content->setFixedWidth(wrapped.width());
        }
    }
    content->setWordWrap(oneLine > maxWidth);
}
