#pragma once

#include "views/FrameLessDialog.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class RigLoginPage;
}

// The console's first window: asks for the service's address and the access
// password, checks both on AGENT_SERVICE_PORT and, after a login from the
// login button, stores them in the settings file. With the stored auto-login
// choice on, it logs in with the stored values while it is being built.
class RigLoginPage : public FrameLessDialog {
    Q_OBJECT

public:
    explicit RigLoginPage(QWidget* parent = nullptr);
    ~RigLoginPage() override;

    // The address of the last login attempt: once the page is accepted, the
    // service that took the login.
    QString address() const { return m_address; }

    // The constructor's steps after the form is set up: takes the widget
    // pointers, connects the signals (once, however often this runs), loads
    // the stored login and adjusts the size.
    void reconnectLoginSignals();

signals:
    void loginResultSignal(bool bSuc, QString errMsg);

public slots:
    // The result of one attempt; reached through the queued connection only.
    void handleLoginResult(bool bSuc, QString errMsg);
    // The login button.
    void agentLogin();

private:
    void loadSavedLogin();
    void doLogin();
    bool validateInput();
    // Writes "ip", "auto" and "pwd" (StoredPassword::replace: without a
    // protected password, only the login's own stays); false when the
    // settings file could be neither loaded nor created.
    bool saveLogin();
    // `message` in infoLabel, elided to its width, whole as its tool tip.
    void showMessage(const QString& message);
    // After the automatic login: "pwd" of the older form, as read at the
    // start, becomes the protected form; the other keys stay. When the
    // password cannot be protected the older form stays.
    void protectOlderFormPassword();

    QString m_address;
    QString m_password;
    bool m_bAutoLogin = false;
    QLabel* infoLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* loginBtn = nullptr;
    QPushButton* closeBtn = nullptr;
    QCheckBox* autoSave = nullptr;
    Ui::RigLoginPage* m_ui;
    QString m_iniPath;
    // "pwd" as read at the start when it is of the older form; else empty.
    QString m_olderFormPwd;
};
