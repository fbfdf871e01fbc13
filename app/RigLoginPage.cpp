#include "app/RigLoginPage.h"

#include "app/Globals.h"
#include "app/QtConversions.h"
#include "app/SettingsDocument.h"
#include "app/StoredPassword.h"
#include "common/TextConversions.h"
#include "platform/DataProtection.h"
#include "service/NServiceInterface.h"
#include "service/Package.h"
#include "source/include/nservice/nservicemsg.pb.h"
#include "ui_RigLoginPage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <memory>
#include <optional>

namespace {

const char16_t* const kSection = u"config";

const char* const kAddressPattern =
    R"(^((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})(\.((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})){3}$)";

QString settingsValue(const CSimpleIniW& settings, const char16_t* key) {
    const char16_t* value = settings.GetValue(kSection, key, nullptr);
    return value ? QString::fromUtf16(value) : QString();
}

// One value per key, whatever the file held before.
void setSettingsValue(CSimpleIniW& settings, const char16_t* key, const QString& value) {
    settings.SetValue(kSection, key, reinterpret_cast<const char16_t*>(value.utf16()), nullptr,
                      true);
}

StoredPassword userStoredPassword() {
    return StoredPassword(platform::DataProtection(platform::DataProtection::defaultKeyPath()));
}

// The field's length limit counts UTF-16 units and may keep the first half of
// a character that it cuts off: that half is taken out again, so the field
// holds whole characters only.
class WholeCharacters : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        for (int i = 0; i < input.size(); ++i) {
            if (input.at(i).isHighSurrogate() &&
                (i + 1 == input.size() || !input.at(i + 1).isLowSurrogate())) {
                input.remove(i, 1);
                if (pos > i) {
                    --pos;
                }
                --i;
            }
        }
        return Acceptable;
    }
};

}  // namespace

RigLoginPage::RigLoginPage(QWidget* parent) : FrameLessDialog(parent), m_ui(new Ui::RigLoginPage) {
    m_ui->setupUi(this);
    m_ui->passwordEdit->setValidator(new WholeCharacters(m_ui->passwordEdit));
    reconnectLoginSignals();
}

RigLoginPage::~RigLoginPage() {
    delete m_ui;
}

void RigLoginPage::reconnectLoginSignals() {
    infoLabel = m_ui->infoLabel;
    addressEdit = m_ui->addressEdit;
    passwordEdit = m_ui->passwordEdit;
    loginBtn = m_ui->loginBtn;
    closeBtn = m_ui->closeBtn;
    autoSave = m_ui->autoSave;

    autoSave->setChecked(true);
    m_bAutoLogin = false;

    connect(loginBtn, &QPushButton::clicked, this, &RigLoginPage::agentLogin, Qt::UniqueConnection);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::reject, Qt::UniqueConnection);
    connect(this, &RigLoginPage::loginResultSignal, this, &RigLoginPage::handleLoginResult,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));

    loadSavedLogin();
    adjustSize();
}

void RigLoginPage::agentLogin() {
    m_address = addressEdit->text();
    m_password = passwordEdit->text();
    m_bAutoLogin = false;
    doLogin();
}

void RigLoginPage::loadSavedLogin() {
    const QString folder = applicationDir() + QStringLiteral("/config");
    if (!QDir().mkpath(folder)) {
        liblog::WriteLog(g_logger, liblog::Warning, L"failed to create config directory.");
        return;
    }
    m_iniPath = QStringLiteral("%1/%2").arg(folder, QStringLiteral("rigwatch.ini"));
    if (!QFileInfo::exists(m_iniPath)) {
        return;
    }
    const std::unique_ptr<CSimpleIniW> settings = newSettingsDocument();
    bool replacedBytes = false;
    if (loadSettingsDocument(*settings, m_iniPath, &replacedBytes) != SettingsLoad::Loaded) {
        liblog::WriteLog(g_logger, liblog::Error, L"load config file error.");
        return;
    }
    // The first read of every start says so; the later reads do not repeat it.
    if (replacedBytes) {
        logReplacedSettingsBytes(m_iniPath);
    }

    m_address = settingsValue(*settings, u"ip");
    // A stored password that does not read back leaves the field empty and
    // holds back the automatic login.
    const QString stored = settingsValue(*settings, u"pwd");
    const std::optional<QString> password = userStoredPassword().read(stored);
    m_password = password.value_or(QString());
    m_olderFormPwd = isOlderForm(stored) ? stored : QString();
    const bool autoLogin = settings->GetBoolValue(kSection, u"auto", false);

    addressEdit->setText(m_address);
    passwordEdit->setText(m_password);
    autoSave->setChecked(autoLogin);
    m_bAutoLogin = autoLogin && password.has_value();
    if (m_bAutoLogin) {
        doLogin();
    }
}

bool RigLoginPage::validateInput() {
    QString message;
    if (m_address.isEmpty()) {
        message = tr("Please input server address.");
    } else if (m_password.isEmpty()) {
        message = tr("Please input account password.");
    } else {
        QRegularExpressionValidator validator(
            QRegularExpression(QString::fromLatin1(kAddressPattern)));
        QString address = m_address;
        int position = 0;
        if (validator.validate(address, position) != QValidator::Acceptable) {
            message = tr("Please input correct server address.");
        }
    }
    if (message.isEmpty()) {
        return true;
    }
    infoLabel->setText(message);
    infoLabel->setToolTip(QString());
    return false;
}

void RigLoginPage::doLogin() {
    if (!validateInput()) {
        return;
    }
    const auto service =
        std::make_shared<NServiceInterface>(qstringToIp(m_address), AGENT_SERVICE_PORT);
    if (!service->IsReachable()) {
        emit loginResultSignal(false, tr("Failed to connect agent server."));
        return;
    }
    vzq_nservice::msg::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
    service->CheckPassword(qstringToStdString(m_password), reply);
    if (reply.success()) {
        emit loginResultSignal(true, tr("Login succeed."));
    } else {
        emit loginResultSignal(false, tr("Login failed."));
    }
}

void RigLoginPage::handleLoginResult(bool bSuc, QString errMsg) {
    if (!bSuc) {
        showMessage(errMsg);
        return;
    }
    if (m_bAutoLogin) {
        m_bAutoLogin = false;
        protectOlderFormPassword();
        accept();
        return;
    }
    if (!saveLogin()) {
        liblog::WriteLog(g_logger, liblog::Error, L"Load config file error.");
        // The log may be as unwritable as the folder: the page says it too.
        showMessage(tr("Load config file error."));
        return;
    }
    accept();
}

void RigLoginPage::showMessage(const QString& message) {
    infoLabel->setText(
        infoLabel->fontMetrics().elidedText(message, Qt::ElideRight, infoLabel->width()));
    infoLabel->setToolTip(message);
}

bool RigLoginPage::saveLogin() {
    if (m_iniPath.isEmpty()) {
        return false;
    }
    const std::unique_ptr<CSimpleIniW> settings = newSettingsDocument();
    SettingsLoad load = loadSettingsDocument(*settings, m_iniPath);
    // Only a missing file starts empty: one that exists but does not load
    // keeps every key it holds.
    if (load == SettingsLoad::Missing) {
        if (!saveSettingsDocument(*settings, m_iniPath)) {
            return false;
        }
        load = loadSettingsDocument(*settings, m_iniPath);
    }
    if (load != SettingsLoad::Loaded) {
        return false;
    }
    setSettingsValue(*settings, u"ip", m_address);
    setSettingsValue(*settings, u"auto",
                     autoSave->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    // The stored value stays beside the new address only when it is this
    // login's password.
    const std::optional<QString> pwd =
        userStoredPassword().replace(settingsValue(*settings, u"pwd"), m_password);
    if (pwd) {
        setSettingsValue(*settings, u"pwd", *pwd);
    } else {
        settings->Delete(kSection, u"pwd");
    }
    // A file that cannot be written is logged; the login still stands.
    saveSettingsDocument(*settings, m_iniPath);
    return true;
}

void RigLoginPage::protectOlderFormPassword() {
    if (m_olderFormPwd.isEmpty()) {
        return;
    }
    const std::unique_ptr<CSimpleIniW> settings = newSettingsDocument();
    // A value that changed since the start is no longer the one this login used.
    if (loadSettingsDocument(*settings, m_iniPath) != SettingsLoad::Loaded ||
        settingsValue(*settings, u"pwd") != m_olderFormPwd) {
        return;
    }
    const std::optional<QString> pwd = userStoredPassword().write(m_password);
    if (!pwd) {
        return;
    }
    setSettingsValue(*settings, u"pwd", *pwd);
    if (saveSettingsDocument(*settings, m_iniPath)) {
        m_olderFormPwd.clear();
        liblog::WriteLog(g_logger, liblog::Info,
                         L"stored password of the older form rewritten in the protected form.");
    }
}
