#include "ConsoleFixture.h"
#include "OddFiles.h"
#include "Pixels.h"
#include "TempDir.h"
#include "app/Globals.h"
#include "app/Language.h"
#include "app/RigLoginPage.h"
#include "app/SettingsDocument.h"
#include "app/StoredPassword.h"
#include "common/TextConversions.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "tests/views/DialogRunner.h"
#include "views/SettingsFile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>
#include <memory>
#include <optional>

using apptest::child;
using apptest::ConsoleFixture;

namespace {

// The loopback net of this folder's tests.
constexpr int kNet = 10;

QString settingsValue(const apptest::ConsoleEnvironment& env, const char16_t* key) {
    auto settings = newSettingsDocument();
    if (loadSettingsDocument(*settings, QString::fromStdString(env.settingsPath())) !=
        SettingsLoad::Loaded) {
        return QStringLiteral("<not loaded>");
    }
    const char16_t* value = settings->GetValue(u"config", key, nullptr);
    return value ? QString::fromUtf16(value) : QStringLiteral("<missing>");
}

platform::DataProtection userProtection() {
    return platform::DataProtection(platform::DataProtection::defaultKeyPath());
}

// The older form as the console used to write it: scrambled UTF-8 bytes
// taken as text of the locale's code page.
QString olderForm(const QString& password) {
    std::string bytes = password.toStdString();
    scramblePassword(bytes.data());
    return QString::fromStdWString(ansiToWide(bytes));
}

void typeLogin(RigLoginPage& page, const QString& address, const QString& password) {
    child<QLineEdit>(page, "addressEdit")->setText(address);
    child<QLineEdit>(page, "passwordEdit")->setText(password);
}

void clickLogin(RigLoginPage& page) {
    QTest::mouseClick(child<QPushButton>(page, "loginBtn"), Qt::LeftButton);
}

// The address of `env` with its last two parts spelled in octal, as
// inet_addr reads them.
QString octalSpelling(const std::string& address) {
    const QStringList parts = QString::fromStdString(address).split('.');
    return QStringLiteral("%1.%2.0%3.0%4")
        .arg(parts[0], parts[1])
        .arg(parts[2].toInt(), 0, 8)
        .arg(parts[3].toInt(), 0, 8);
}

}  // namespace

class RigLoginPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void validation_data();
    void validation();
    void unreachableService();
    void refusedPasswordThenManualLogin();
    void manualLoginSavesAndNextStartUsesIt_data();
    void manualLoginSavesAndNextStartUsesIt();
    void olderFormIsReadAndRewrittenProtected_data();
    void olderFormIsReadAndRewrittenProtected();
    void unreadableStoredPassword_data();
    void unreadableStoredPassword();
    void damagedKeyFile_data();
    void damagedKeyFile();
    void passwordThatCannotBeProtected_data();
    void passwordThatCannotBeProtected();
    void chinesePasswordOf32CharactersKeptWhole();
    void limitCutsNoCharacterInTwo_data();
    void limitCutsNoCharacterInTwo();
    void settingsThatDoNotLoadAreKept_data();
    void settingsThatDoNotLoadAreKept();
    void damagedBytesStillLogIn_data();
    void damagedBytesStillLogIn();
    void failedSaveIsLogged();
    void reconnectingConnectsOnce();
    void languages_data();
    void languages();
    void pictures_data();
    void pictures();

private:
    // The user's configuration folder, where the key file goes.
    testsupport::TempDir configHome_;
};

void RigLoginPageTest::initTestCase() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome_.path()));
}

void RigLoginPageTest::form() {
    ConsoleFixture console(kNet, 1);
    RigLoginPage page;

    QCOMPARE(page.minimumSize(), QSize(430, 330));
    QCOMPARE(page.maximumSize(), QSize(500, 330));
    QCOMPARE(page.size(), QSize(430, 330));
    QVERIFY(page.windowTitle().isEmpty());
    QVERIFY(page.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(child<QWidget>(page, "widget_Title")->maximumHeight(), 185);
    QCOMPARE(child<QWidget>(page, "widget")->maximumHeight(), 145);
    QCOMPARE(child<QPushButton>(page, "closeBtn")->size(), QSize(16, 16));
    QCOMPARE(child<QPushButton>(page, "loginBtn")->size(), QSize(259, 32));
    QVERIFY(child<QPushButton>(page, "loginBtn")->isDefault());
    QVERIFY(child<QCheckBox>(page, "autoSave")->isChecked());
    QVERIFY(!child<QLabel>(page, "addressTip")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!child<QLabel>(page, "passwordTip")->pixmap(Qt::ReturnByValue).isNull());

    const QString typed(33, QChar('1'));
    for (const char* name : {"addressEdit", "passwordEdit"}) {
        QLineEdit* edit = child<QLineEdit>(page, name);
        QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed.left(32));
    }
    QCOMPARE(child<QLineEdit>(page, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(page, "addressEdit")->placeholderText(),
             QStringLiteral("Please input agent server address"));
    QCOMPARE(child<QLineEdit>(page, "passwordEdit")->placeholderText(),
             QStringLiteral("Please input user password"));

    const QMetaObject* meta = page.metaObject();
    QCOMPARE(meta->superClass(), &FrameLessDialog::staticMetaObject);
    const QList<QByteArray> methods = {"loginResultSignal(bool,QString)",
                                       "handleLoginResult(bool,QString)", "agentLogin()"};
    QCOMPARE(meta->methodCount() - meta->methodOffset(), methods.size());
    for (int i = 0; i < methods.size(); ++i) {
        QCOMPARE(meta->method(meta->methodOffset() + i).methodSignature(), methods[i]);
    }
    QCOMPARE(meta->method(meta->methodOffset()).methodType(), QMetaMethod::Signal);
}

void RigLoginPageTest::validation_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no address") << ""
                                << "secret"
                                << "Please input server address.";
    QTest::newRow("no password") << "127.0.0.1"
                                 << ""
                                 << "Please input account password.";
    QTest::newRow("part above 255") << "256.1.1.1"
                                    << "secret"
                                    << "Please input correct server address.";
    QTest::newRow("leading blank") << " 127.0.0.1"
                                   << "secret"
                                   << "Please input correct server address.";
    QTest::newRow("three parts") << "127.0.0"
                                 << "secret"
                                 << "Please input correct server address.";
}

void RigLoginPageTest::validation() {
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, message);
    ConsoleFixture console(kNet, 2);
    RigLoginPage page;
    QSignalSpy results(&page, &RigLoginPage::loginResultSignal);
    QLabel* info = child<QLabel>(page, "infoLabel");
    info->setToolTip(QStringLiteral("earlier"));
    page.show();

    typeLogin(page, address, password);
    clickLogin(page);

    QCOMPARE(info->text(), message);
    QVERIFY(info->toolTip().isEmpty());
    QCOMPARE(results.count(), 0);  // no attempt was made
    QVERIFY(page.isVisible());
}

void RigLoginPageTest::unreachableService() {
    ConsoleFixture console(kNet, 3);  // the service is not started
    RigLoginPage page;
    page.show();
    QLabel* info = child<QLabel>(page, "infoLabel");

    typeLogin(page, QString::fromStdString(console.env().address()), QStringLiteral("secret"));
    clickLogin(page);

    QTRY_COMPARE(info->toolTip(), QStringLiteral("Failed to connect agent server."));
    QCOMPARE(info->text(), QStringLiteral("Failed to connect agent server."));
    QVERIFY(page.isVisible());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(console.env().settingsPath())));

    // A message wider than the label is cut with an ellipsis; the tool tip
    // holds it whole.
    const QString longText = QString(80, QChar('W'));
    page.handleLoginResult(false, longText);
    QVERIFY(info->text().endsWith(QChar(0x2026)));
    QVERIFY(info->fontMetrics().horizontalAdvance(info->text()) <= info->width());
    QCOMPARE(info->toolTip(), longText);
}

void RigLoginPageTest::refusedPasswordThenManualLogin() {
    ConsoleFixture console(kNet, 4);
    QVERIFY(console.env().startService());
    const QString wrong = protectPassword(QStringLiteral("wrong"), userProtection()).value();
    console.env().writeServiceSettings("auto = true\r\npwd = " + wrong.toStdString() + "\r\n");

    RigLoginPage page;
    QLabel* info = child<QLabel>(page, "infoLabel");
    page.show();
    // The automatic login is refused: the page stays open with the message.
    QTRY_COMPARE(info->toolTip(), QStringLiteral("Login failed."));
    QCOMPARE(info->text(), QStringLiteral("Login failed."));
    QVERIFY(page.isVisible());
    QCOMPARE(settingsValue(console.env(), u"pwd"), wrong);

    // A login from the button with the right password then saves it.
    child<QLineEdit>(page, "passwordEdit")->setText(QStringLiteral("secret"));
    clickLogin(page);
    QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    QCOMPARE(readStoredPassword(settingsValue(console.env(), u"pwd"), userProtection()),
             std::optional<QString>(QStringLiteral("secret")));
}

void RigLoginPageTest::manualLoginSavesAndNextStartUsesIt_data() {
    QTest::addColumn<bool>("autoTicked");
    QTest::addColumn<bool>("octal");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("auto ticked, button") << true << false << false;
    QTest::newRow("auto unticked, Enter") << false << false << true;
    QTest::newRow("address in octal") << true << true << false;
}

void RigLoginPageTest::manualLoginSavesAndNextStartUsesIt() {
    QFETCH(bool, autoTicked);
    QFETCH(bool, octal);
    QFETCH(bool, byEnter);
    // Host 8 so that the octal spelling ends in "010".
    ConsoleFixture console(kNet, 8, "pass word=1");
    QVERIFY(console.env().startService());
    const QString address = octal ? octalSpelling(console.env().address())
                                  : QString::fromStdString(console.env().address());
    const QString password = QStringLiteral("pass word=1");

    {
        RigLoginPage page;
        page.show();
        QVERIFY(child<QLineEdit>(page, "addressEdit")->text().isEmpty());
        typeLogin(page, address, password);
        child<QCheckBox>(page, "autoSave")->setChecked(autoTicked);
        if (byEnter) {
            QTest::keyClick(child<QLineEdit>(page, "passwordEdit"), Qt::Key_Return);
        } else {
            clickLogin(page);
        }
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    }

    QCOMPARE(settingsValue(console.env(), u"ip"), address);
    QCOMPARE(settingsValue(console.env(), u"auto"),
             autoTicked ? QStringLiteral("true") : QStringLiteral("false"));
    const QString stored = settingsValue(console.env(), u"pwd");
    QVERIFY(stored.startsWith(QLatin1String(kProtectedPrefix)));
    QCOMPARE(readStoredPassword(stored, userProtection()), std::optional<QString>(password));
    const QByteArray file =
        QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini"));
    QVERIFY(!file.contains(password.toUtf8()));
    QVERIFY(!file.startsWith("\xef\xbb\xbf"));
    QVERIFY(file.contains("\r\n"));
    QCOMPARE(QFile::permissions(QString::fromStdString(configHome_.file("rigwatch/key"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(!console.env().logText().contains(password));

    // The next start.
    const int requestsBefore = console.env().service().requestCount();
    RigLoginPage next;
    QCOMPARE(child<QLineEdit>(next, "addressEdit")->text(), address);
    QCOMPARE(child<QLineEdit>(next, "passwordEdit")->text(), password);
    QCOMPARE(child<QCheckBox>(next, "autoSave")->isChecked(), autoTicked);
    if (autoTicked) {
        QVERIFY(console.env().service().requestCount() > requestsBefore);
        QCOMPARE(dialogtest::runModal(next, [] {}), int(QDialog::Accepted));
        // An automatic login saves nothing.
        QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")), file);
    } else {
        QCOMPARE(console.env().service().requestCount(), requestsBefore);
    }
}

void RigLoginPageTest::olderFormIsReadAndRewrittenProtected_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("password");
    QTest::newRow("ASCII") << ""
                           << "Op3n-Sesame";
    QTest::newRow("accented, Latin-1 code page") << "ISO-8859-1" << QString::fromUtf8("pässwörd");
}

void RigLoginPageTest::olderFormIsReadAndRewrittenProtected() {
    QFETCH(QString, codePage);
    QFETCH(QString, password);
    platform::setLocaleCodePageForTesting(codePage.toStdString());
    ConsoleFixture console(kNet, 5, password.toStdString());
    QVERIFY(console.env().startService());
    console.env().writeServiceSettings(
        "auto = false\r\npwd = " + olderForm(password).toStdString() + "\r\n");

    RigLoginPage page;
    page.show();
    QCOMPARE(child<QLineEdit>(page, "passwordEdit")->text(), password);
    clickLogin(page);
    QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    platform::setLocaleCodePageForTesting("");

    const QString stored = settingsValue(console.env(), u"pwd");
    QVERIFY(stored.startsWith(QLatin1String(kProtectedPrefix)));
    QCOMPARE(readStoredPassword(stored, userProtection()), std::optional<QString>(password));
}

void RigLoginPageTest::unreadableStoredPassword_data() {
    const QString good = protectPassword(QStringLiteral("secret"), userProtection()).value();
    const QString prefix = QLatin1String(kProtectedPrefix);
    QByteArray box = QByteArray::fromBase64(good.mid(prefix.size()).toLatin1());
    QByteArray tampered = box;
    tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 1);
    testsupport::TempDir otherHome;
    const QString otherKey =
        protectPassword(QStringLiteral("secret"),
                        platform::DataProtection(otherHome.file("rigwatch/key")))
            .value();

    const QString underKey =
        QStringLiteral(
            "it does not unprotect under key file[%1] (changed, or made under another "
            "key)")
            .arg(QString::fromStdString(userProtection().keyPath()));

    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("cause");
    QTest::newRow("tampered") << prefix + QString::fromLatin1(tampered.toBase64()) << underKey;
    QTest::newRow("truncated") << prefix + QString::fromLatin1(box.left(box.size() - 4).toBase64())
                               << underKey;
    QTest::newRow("not base64") << prefix + QStringLiteral("%%%%") << underKey;
    QTest::newRow("another key") << otherKey << underKey;
    QTest::newRow("older form of 80 bytes")
        << olderForm(QString(80, QChar('a'))) << QStringLiteral("older form longer than 79 bytes");
}

void RigLoginPageTest::unreadableStoredPassword() {
    QFETCH(QString, stored);
    QFETCH(QString, cause);
    ConsoleFixture console(kNet, 6);
    QVERIFY(console.env().startService());
    console.env().writeServiceSettings("auto = true\r\npwd = " + stored.toStdString() + "\r\n");

    RigLoginPage page;
    QCOMPARE(child<QLineEdit>(page, "addressEdit")->text(),
             QString::fromStdString(console.env().address()));
    QVERIFY(child<QLineEdit>(page, "passwordEdit")->text().isEmpty());
    QVERIFY(child<QCheckBox>(page, "autoSave")->isChecked());
    QCOMPARE(console.env().service().requestCount(), 0);  // no automatic login
    QVERIFY(child<QLabel>(page, "infoLabel")->text().isEmpty());
    const QString log = console.env().logText();
    QVERIFY2(log.contains("[Error] stored password not read: " + cause + ".\r\n"), qPrintable(log));
    QVERIFY(!log.contains(stored));
}

void RigLoginPageTest::damagedKeyFile_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause");  // %1: the key file's path
    QTest::addColumn<bool>("replaced");  // by a new key, at the login from the button
    const QString underKey = QStringLiteral(
        "it does not unprotect under key file[%1] (changed, or made under another key)");
    QTest::newRow("truncated") << "truncated"
                               << "key file[%1] holds 16 bytes, not 32" << true;
    QTest::newRow("a folder") << "folder"
                              << "key file[%1] is a folder" << true;
    QTest::newRow("readable by others")
        << "mode 0644"
        << "key file[%1] can be read or written by group or others (mode 0644)" << true;
    QTest::newRow("missing") << "missing"
                             << "key file[%1] is missing" << false;
    // The key is a key whichever of the two bytes changed: it stays.
    QTest::newRow("a byte of the key flipped") << "key byte" << underKey << false;
    QTest::newRow("a byte of the stored value flipped") << "value byte" << underKey << false;
}

void RigLoginPageTest::damagedKeyFile() {
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    QFETCH(bool, replaced);
    // A user of this case's own.
    testsupport::TempDir configHome;
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.path()).chopped(1));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    const QString keyPath = QString::fromStdString(configHome.file("rigwatch/key"));
    cause = cause.arg(keyPath);
    const QString password = QStringLiteral("Pa55 w0rd");
    ConsoleFixture console(kNet, 14, password.toStdString());
    QVERIFY(console.env().startService());

    QString stored = protectPassword(password, userProtection()).value();
    QFile key(keyPath);
    if (damage == "truncated") {
        QVERIFY(key.resize(16));
    } else if (damage == "folder") {
        QVERIFY(key.remove() && QDir().mkdir(keyPath));
    } else if (damage == "mode 0644") {
        QVERIFY(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther));
    } else if (damage == "missing") {
        QVERIFY(key.remove());
    } else if (damage == "key byte") {
        QVERIFY(key.open(QIODevice::ReadWrite));
        QByteArray bytes = key.readAll();
        bytes[7] = char(bytes[7] ^ 0x10);
        QVERIFY(key.seek(0) && key.write(bytes) == bytes.size());
        key.close();
    } else {
        const int prefix = int(qstrlen(kProtectedPrefix));
        QByteArray box = QByteArray::fromBase64(stored.mid(prefix).toLatin1());
        box[30] = char(box[30] ^ 0x10);
        stored = stored.left(prefix) + QString::fromLatin1(box.toBase64());
    }
    const QByteArray damagedKey =
        QFileInfo(keyPath).isFile() && key.open(QIODevice::ReadOnly) ? key.readAll() : QByteArray();
    key.close();
    console.env().writeServiceSettings("auto = true\r\npwd = " + stored.toStdString() + "\r\n");

    {
        RigLoginPage page;
        QCOMPARE(console.env().service().requestCount(), 0);  // no automatic login
        QVERIFY(child<QLineEdit>(page, "passwordEdit")->text().isEmpty());
        const QString log = console.env().logText();
        QVERIFY2(log.contains("[Error] stored password not read: " + cause + ".\r\n"),
                 qPrintable(log));
        page.show();
        child<QLineEdit>(page, "passwordEdit")->setText(password);
        clickLogin(page);
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    }

    // The login stored the password under a usable key.
    const QFileInfo keyFile(keyPath);
    QVERIFY(keyFile.isFile());
    QCOMPARE(keyFile.size(), qint64(32));
    QCOMPARE(keyFile.permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    if (!damagedKey.isEmpty() && !replaced) {
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), damagedKey);
        key.close();
    }
    const QString newStored = settingsValue(console.env(), u"pwd");
    QVERIFY(newStored.startsWith(QLatin1String(kProtectedPrefix)));
    QCOMPARE(readStoredPassword(newStored, userProtection()), std::optional<QString>(password));
    const QString log = console.env().logText();
    const QString replacedLine =
        "[Warning] " + cause.mid(cause.indexOf("key file[")) + ": replaced with a new key.\r\n";
    QCOMPARE(log.count(replacedLine), replaced ? 1 : 0);
    QCOMPARE(log.count("replaced with a new key."), replaced ? 1 : 0);
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(newStored.mid(int(qstrlen(kProtectedPrefix)))));

    // The next start logs in by itself.
    RigLoginPage next;
    QCOMPARE(child<QLineEdit>(next, "passwordEdit")->text(), password);
    QVERIFY(console.env().service().requestCount() > 0);
    QCOMPARE(dialogtest::runModal(next, [] {}), int(QDialog::Accepted));
}

// A login whose password cannot be protected stores the typed address; the
// stored value stays beside it only when it is the typed password, so that no
// other server's password goes to this one at the next start.
void RigLoginPageTest::passwordThatCannotBeProtected_data() {
    QTest::addColumn<QString>("key");        // what keeps the password from being protected
    QTest::addColumn<QString>("stored");     // the value "pwd" holds before the login
    QTest::addColumn<QString>("notStored");  // %1: the key file's path
    QTest::addColumn<QString>("removed");    // why the stored value goes; empty: it stays
    const QString noFolder = "key file[%1] cannot be made (nor its folder): Not a directory";
    const QString denied = "key file[%1] cannot be opened: Permission denied";
    QTest::newRow("no key folder, a protected value")
        << "no folder" << QString::fromLatin1(kProtectedPrefix) + "c3RvcmVkIGJlZm9yZQ==" << noFolder
        << "key file[%1] is missing";
    QTest::newRow("no key folder, the older form of the typed password")
        << "no folder" << olderForm(QStringLiteral("secret")) << noFolder << QString();
    QTest::newRow("no key folder, the older form of another password")
        << "no folder" << olderForm(QStringLiteral("other server's")) << noFolder
        << "it holds another password";
    QTest::newRow("the key denied for a moment, the typed password under it")
        << "denied"
        << "under the key" << denied << denied;
}

void RigLoginPageTest::passwordThatCannotBeProtected() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, notStored);
    QFETCH(QString, removed);
    testsupport::TempDir configHome;
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.path()).chopped(1));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    const QString keyPath = QString::fromStdString(configHome.file("rigwatch/key"));
    notStored = notStored.arg(keyPath);
    if (removed.contains(QLatin1String("%1"))) {
        removed = removed.arg(keyPath);
    }
    if (key == "no folder") {
        configHome.write("rigwatch", "not a folder");
    } else {
        stored = protectPassword(QStringLiteral("secret"), userProtection()).value();
    }
    const std::string keyBytes = key == "denied" ? configHome.read("rigwatch/key") : "";
    ConsoleFixture console(kNet, 15);
    QVERIFY(console.env().startService());
    // The address of another server, and the value stored with it.
    console.env().writeSettings(
        "[config]\r\nip = 10.99.0.1\r\nauto = false\r\npwd = " + stored.toStdString() + "\r\n");

    RigLoginPage page;
    page.show();
    typeLogin(page, QString::fromStdString(console.env().address()), QStringLiteral("secret"));
    if (key == "denied") {
        QFile::setPermissions(keyPath, QFile::WriteOwner);
        testsupport::AsOrdinaryUser user;
        clickLogin(page);
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    } else {
        clickLogin(page);
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    }

    const QString log = console.env().logText();
    QVERIFY2(log.contains("[Error] password not stored: " + notStored + ".\r\n"), qPrintable(log));
    QCOMPARE(settingsValue(console.env(), u"ip"), QString::fromStdString(console.env().address()));
    QCOMPARE(settingsValue(console.env(), u"pwd"),
             removed.isEmpty() ? stored : QStringLiteral("<missing>"));
    QCOMPARE(log.count("stored password removed"), removed.isEmpty() ? 0 : 1);
    if (!removed.isEmpty()) {
        QVERIFY2(log.contains("[Warning] stored password removed: " + removed +
                              ", and the password of this login cannot be stored.\r\n"),
                 qPrintable(log));
    }
    QVERIFY(!log.contains(QStringLiteral("secret")));
    if (key == "denied") {
        // The key stays: read back once the test lets its owner read it again.
        QVERIFY(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(configHome.read("rigwatch/key"), keyBytes);
        QVERIFY(!log.contains("replaced with a new key"));
    } else {
        QCOMPARE(configHome.read("rigwatch"), std::string("not a folder"));
    }
}

void RigLoginPageTest::chinesePasswordOf32CharactersKeptWhole() {
    QString password;
    for (int i = 0; i < 32; ++i) {
        password.append(QChar(0x5bc6 + i));  // 3 UTF-8 bytes each: 96 in all
    }
    ConsoleFixture console(kNet, 7, password.toStdString());
    QVERIFY(console.env().startService());
    {
        RigLoginPage page;
        page.show();
        child<QLineEdit>(page, "addressEdit")
            ->setText(QString::fromStdString(console.env().address()));
        QLineEdit* edit = child<QLineEdit>(page, "passwordEdit");
        for (const QChar c : password + QChar(0x4e00)) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(child<QLineEdit>(page, "passwordEdit")->text(), password);
        clickLogin(page);
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    }
    // The next start restores it whole, and the service accepts it.
    RigLoginPage next;
    QCOMPARE(child<QLineEdit>(next, "passwordEdit")->text(), password);
    QCOMPARE(dialogtest::runModal(next, [] {}), int(QDialog::Accepted));
}

void RigLoginPageTest::limitCutsNoCharacterInTwo_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("typed at the end") << "end";
    QTest::newRow("typed mid-way") << "mid-way";
    QTest::newRow("pasted") << "pasted";
}

// Room for one UTF-16 unit is left, and the next character takes two.
void RigLoginPageTest::limitCutsNoCharacterInTwo() {
    QFETCH(QString, how);
    const QString password = QStringLiteral("Pass-word.0123456789abcdefghijk");
    QCOMPARE(password.size(), 31);
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    ConsoleFixture console(kNet, 16, password.toStdString());
    QVERIFY(console.env().startService());
    RigLoginPage page;
    page.show();
    child<QLineEdit>(page, "addressEdit")->setText(QString::fromStdString(console.env().address()));
    QLineEdit* edit = child<QLineEdit>(page, "passwordEdit");
    if (how == "pasted") {
        QGuiApplication::clipboard()->setText(password + emoji + QStringLiteral("xyz"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        for (const QChar c : password) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        if (how == "mid-way") {
            edit->setCursorPosition(10);
        }
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, emoji, Qt::NoModifier);
    }
    QCOMPARE(edit->text(), password);
    // The service gets the 31 characters and takes them.
    clickLogin(page);
    QTRY_COMPARE(page.result(), int(QDialog::Accepted));
}

void RigLoginPageTest::settingsThatDoNotLoadAreKept_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("constructionLog");
    QTest::addColumn<QString>("language");  // the page's translation file; empty: none
    QTest::addColumn<QString>("message");
    const QString error = "load config file error.";
    const QString shown = "Load config file error.";
    // One of the things that are no regular file; the platform's tests go
    // through all of them.
    QTest::newRow("FIFO at the file's path")
        << "FIFO" << QStringList{"does not load: it is a FIFO.", error} << QString() << shown;
    QTest::newRow("config folder cannot be made")
        << "config is a file" << QStringList{"failed to create config directory."} << QString()
        << shown;
    QTest::newRow("config folder cannot be made, Chinese")
        << "config is a file" << QStringList{"failed to create config directory."}
        << ":/lang/brrigwatch_zh.qm" << QString::fromUtf8("加载配置文件错误。");
    QTest::newRow("config folder cannot be made, Korean")
        << "config is a file" << QStringList{"failed to create config directory."}
        << ":/lang/brrigwatch_ko.qm" << QString::fromUtf8("설정 파일을 불러오지 못했습니다.");
}

void RigLoginPageTest::settingsThatDoNotLoadAreKept() {
    QFETCH(QString, kind);
    QFETCH(QStringList, constructionLog);
    QFETCH(QString, language);
    QFETCH(QString, message);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language));
        QCoreApplication::installTranslator(&translator);
    }
    ConsoleFixture console(kNet, 9);
    QVERIFY(console.env().startService());
    const QString iniPath = QString::fromStdString(console.env().settingsPath());
    const std::string fifo = console.env().settingsPath();
    if (kind == "config is a file") {
        QFile file(QString::fromStdString(console.env().dir() + "config"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(QString::fromStdString(console.env().dir() + "config")));
        testsupport::makeOddFile(iniPath.toStdString(), testsupport::OddFile::Fifo);
    }

    std::unique_ptr<RigLoginPage> made;
    QVERIFY(testsupport::returnsWithoutBlocking([&] { made = std::make_unique<RigLoginPage>(); },
                                                fifo));
    RigLoginPage& page = *made;
    page.show();
    for (const QString& line : constructionLog) {
        QVERIFY2(console.env().logText().contains(line), qPrintable(console.env().logText()));
    }
    QVERIFY(child<QLineEdit>(page, "addressEdit")->text().isEmpty());

    typeLogin(page, QString::fromStdString(console.env().address()), QStringLiteral("secret"));
    QVERIFY(testsupport::returnsWithoutBlocking(
        [&] {
            clickLogin(page);
            QTRY_VERIFY(
                console.env().logText().contains(QStringLiteral("Load config file error.")));
        },
        fifo));
    QCoreApplication::processEvents();
    QVERIFY(page.isVisible());
    QVERIFY(page.result() != QDialog::Accepted);
    // The log may be out of reach as well: the page says why it stays.
    QLabel* info = child<QLabel>(page, "infoLabel");
    QCOMPARE(info->toolTip(), message);
    QVERIFY(!info->text().isEmpty());
    QVERIFY(message.startsWith(info->text().remove(QChar(0x2026))));
    const QFileInfo kept(iniPath);
    if (kind == "FIFO") {
        QVERIFY(kept.exists() && !kept.isFile() && !kept.isDir());
    } else {
        QVERIFY(QFileInfo(QString::fromStdString(console.env().dir() + "config")).isFile());
    }
}

// Bytes that are not UTF-8, or a NUL, read as U+FFFD: every key is read and
// the stored login works. The first save keeps the file's bytes in
// "rigwatch.ini.bak"; the later ones, of a clean file, leave that alone.
void RigLoginPageTest::damagedBytesStillLogIn_data() {
    QTest::addColumn<QByteArray>("before");  // ahead of the login keys
    QTest::addColumn<QByteArray>("after");   // behind them
    QTest::addColumn<bool>("autoLogin");
    const QByteArray comment("; caf\xE9 \xC4\xE3\r\n");
    const QByteArray nul("group = a\0b\r\n", 13);
    QTest::newRow("0xE9 in a comment, automatic") << comment << QByteArray("x = 1\r\n") << true;
    QTest::newRow("0xE9 in a comment, manual") << comment << QByteArray("x = 1\r\n") << false;
    QTest::newRow("NUL byte, automatic") << nul << QByteArray("x = 1\r\n") << true;
    QTest::newRow("NUL byte, manual") << nul << QByteArray("x = 1\r\n") << false;
    QTest::newRow("cut sequence at the end, manual")
        << QByteArray() << QByteArray("x = 1\r\n; \xE4\xB8") << false;
}

void RigLoginPageTest::damagedBytesStillLogIn() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, autoLogin);
    ConsoleFixture console(kNet, 12);
    QVERIFY(console.env().startService());
    const QString pwd = protectPassword(QStringLiteral("secret"), userProtection()).value();
    const QByteArray original = "[config]\r\n" + before +
                                "ip = " + QByteArray::fromStdString(console.env().address()) +
                                "\r\nauto = " + (autoLogin ? "true" : "false") +
                                "\r\npwd = " + pwd.toUtf8() + "\r\n" + after;
    console.env().writeSettings(original.toStdString());
    const QString iniPath = QString::fromStdString(console.env().settingsPath());
    const std::string bak = "config/rigwatch.ini.bak";

    {
        RigLoginPage page;
        QCOMPARE(child<QLineEdit>(page, "addressEdit")->text(),
                 QString::fromStdString(console.env().address()));
        QCOMPARE(child<QLineEdit>(page, "passwordEdit")->text(), QStringLiteral("secret"));
        if (autoLogin) {
            QCOMPARE(dialogtest::runModal(page, [] {}), int(QDialog::Accepted));
        } else {
            page.show();
            clickLogin(page);
            QTRY_COMPARE(page.result(), int(QDialog::Accepted));
        }
    }
    const QString log = console.env().logText();
    QCOMPARE(
        log.count("[Error] settings file[" + iniPath + "] holds bytes that could not be read.\r\n"),
        1);
    if (autoLogin) {
        // An automatic login saves nothing: the file stands as it was.
        QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")),
                 original);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(console.env().dir() + bak)));
        return;
    }
    QCOMPARE(QByteArray::fromStdString(console.env().readFile(bak)), original);
    QVERIFY2(log.contains("[Info] settings file[" + iniPath + "]: its earlier bytes are kept in [" +
                          iniPath + ".bak]."),
             qPrintable(log));
    const QByteArray saved =
        QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini"));
    QVERIFY(settingsBytesClean(saved.constData(), saved.size()));
    QVERIFY2(saved.contains("\r\nx = 1\r\n"), saved.constData());
    QCOMPARE(settingsValue(console.env(), u"ip"), QString::fromStdString(console.env().address()));

    // The next save, of a clean file, keeps the backup as it is.
    {
        RigLoginPage page;
        page.show();
        clickLogin(page);
        QTRY_COMPARE(page.result(), int(QDialog::Accepted));
    }
    QCOMPARE(QByteArray::fromStdString(console.env().readFile(bak)), original);
    QCOMPARE(console.env().logText().count("holds bytes that could not be read."), 1);
}

// A save that writes nothing says where and why; the login still stands.
void RigLoginPageTest::failedSaveIsLogged() {
    ConsoleFixture console(kNet, 13);
    QVERIFY(console.env().startService());
    const QByteArray damaged = "[config]\r\n; caf\xE9\r\n";
    console.env().writeSettings(damaged.toStdString());
    const QString iniPath = QString::fromStdString(console.env().settingsPath());
    QVERIFY(QDir().mkpath(iniPath + ".bak"));  // the damaged bytes cannot be kept

    RigLoginPage page;
    page.show();
    typeLogin(page, QString::fromStdString(console.env().address()), QStringLiteral("secret"));
    clickLogin(page);
    QTRY_COMPARE(page.result(), int(QDialog::Accepted));

    QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")), damaged);
    const QString log = console.env().logText();
    QVERIFY2(log.contains("[Error] save file[" + iniPath +
                          "] failed: its earlier bytes cannot be kept in " + iniPath +
                          ".bak: it is a directory.\r\n"),
             qPrintable(log));
}

void RigLoginPageTest::reconnectingConnectsOnce() {
    ConsoleFixture console(kNet, 11);  // no service: each attempt fails at once
    RigLoginPage page;
    page.reconnectLoginSignals();
    page.reconnectLoginSignals();
    QSignalSpy results(&page, &RigLoginPage::loginResultSignal);
    page.show();
    typeLogin(page, QString::fromStdString(console.env().address()), QStringLiteral("secret"));
    clickLogin(page);
    QCOMPARE(results.count(), 1);
    QTRY_COMPARE(child<QLabel>(page, "infoLabel")->toolTip(),
                 QStringLiteral("Failed to connect agent server."));
}

void RigLoginPageTest::languages_data() {
    QTest::addColumn<QString>("setting");  // the settings line, or empty for none
    QTest::addColumn<QLocale::Language>("locale");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("login");
    const QString zh = ":/lang/brrigwatch_zh.qm";
    const QString ko = ":/lang/brrigwatch_ko.qm";
    const QString en = ":/lang/brrigwatch_en.qm";
    const QString zhLogin = QString::fromUtf8("登录");
    const QString koLogin = QString::fromUtf8("로그인");
    QTest::newRow("2052, German") << "languageid=2052" << QLocale::German << "2052" << zh
                                  << zhLogin;
    QTest::newRow("1042, Chinese")
        << "languageid=1042" << QLocale::Chinese << "1042" << ko << koLogin;
    QTest::newRow("1033, Korean") << "languageid=1033" << QLocale::Korean << "1033" << en
                                  << "Login";
    QTest::newRow("0, Korean") << "languageid=0" << QLocale::Korean << "1042" << ko << koLogin;
    QTest::newRow("empty, Chinese") << "languageid=" << QLocale::Chinese << "2052" << zh << zhLogin;
    QTest::newRow("missing, Chinese") << "" << QLocale::Chinese << "2052" << zh << zhLogin;
    QTest::newRow("missing, German") << "" << QLocale::German << "1033" << en << "Login";
    QTest::newRow("-1, Chinese") << "languageid=-1" << QLocale::Chinese << "4294967295" << en
                                 << "Login";
    QTest::newRow("9999, Korean") << "languageid=9999" << QLocale::Korean << "9999" << en
                                  << "Login";
}

void RigLoginPageTest::languages() {
    QFETCH(QString, setting);
    QFETCH(QLocale::Language, locale);
    QFETCH(QString, flag);
    QFETCH(QString, file);
    QFETCH(QString, login);
    ConsoleFixture console(kNet, 12);
    if (!setting.isEmpty()) {
        console.env().writeSettings("[Config]\r\n" + setting.toStdString() + "\r\n");
    }
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    loadLanguage();
    QLocale::setDefault(saved);

    const QString log = console.env().logText();
    QVERIFY2(log.contains(QStringLiteral("[Info] load language flag[%1].\r\n").arg(flag)),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[Info] load language file[%1] okay.\r\n").arg(file)),
             qPrintable(log));
    QCOMPARE(QCoreApplication::translate("RigLoginPage", "Login"), login);
}

void RigLoginPageTest::pictures_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("languageId");
    QTest::addColumn<QString>("login");
    QTest::newRow("en") << "en"
                        << "1033"
                        << "Login";
    QTest::newRow("zh") << "zh"
                        << "2052" << QString::fromUtf8("登录");
    QTest::newRow("ko") << "ko"
                        << "1042" << QString::fromUtf8("로그인");
}

void RigLoginPageTest::pictures() {
    QFETCH(QString, lang);
    QFETCH(QString, languageId);
    QFETCH(QString, login);
    ConsoleFixture console(kNet, 13);
    console.env().writeSettings("[config]\r\nlanguageid=" + languageId.toStdString() + "\r\n");
    loadLanguage();

    RigLoginPage page;
    child<QCheckBox>(page, "autoSave")->setChecked(true);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QPushButton* button = child<QPushButton>(page, "loginBtn");
    QCOMPARE(button->text(), login);
    // A failure message shows in red under the fields.
    page.handleLoginResult(false, QCoreApplication::translate("RigLoginPage", "Login failed."));
    const QImage image = page.grab().toImage();
    QVERIFY(QDir().mkpath(QStringLiteral(RIGWATCH_PICTURE_DIR)));
    QVERIFY(image.save(QStringLiteral(RIGWATCH_PICTURE_DIR "/login_%1.png").arg(lang)));

    // The banner fills the title area; the button and the ticked box are blue.
    const QColor banner = image.pixelColor(60, 120);
    QVERIFY2(banner.blue() > 180 && banner.red() < 120, qPrintable(banner.name()));
    const QPoint buttonCorner = button->mapTo(&page, QPoint(4, 4));
    QCOMPARE(image.pixelColor(buttonCorner), QColor(0x3c, 0xa0, 0xee));
    QCheckBox* box = child<QCheckBox>(page, "autoSave");
    const QRect indicator(box->mapTo(&page, QPoint(0, 0)), QSize(18, box->height()));
    const int blue = pixels::countWhere(image, indicator, [](QRgb p) {
        const QRgb c = qUnpremultiply(p);
        return qAbs(qRed(c) - 0x3c) + qAbs(qGreen(c) - 0xa0) + qAbs(qBlue(c) - 0xee) < 40;
    });
    QVERIFY2(blue > 100, qPrintable(QString::number(blue)));
    QVERIFY(page.width() <= 500);
}

QTEST_MAIN(RigLoginPageTest)
#include "RigLoginPageTest.moc"
