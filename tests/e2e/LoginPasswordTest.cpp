// The login page's password field as a person types into it, under a display
// of the test's own.
#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Where a person clicks, from the login page's top-left corner.
const QPoint kLoginAddress(170, 209);
const QPoint kLoginPassword(170, 245);

}  // namespace

// Thirty-one characters fill all but one unit of the field's 32, and the
// emoji after them takes two: the field keeps the 31, and the service takes
// them as the password.
TEST(LoginPasswordTest, CharacterPastTheLimitIsLeftOutWhole) {
    const std::string password = "Pass-word.0123456789abcdefghijk";
    ASSERT_EQ(password.size(), 31u);
    testsupport::TempDir wmHome;
    Display display(wmHome.path(), Desktop::WithTray);
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    Service service(60, password);
    ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
    ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();

    Install install;
    QProcessEnvironment env = install.environment();
    display.applyTo(env);
    ConsoleRun run(install, env);
    ASSERT_TRUE(run.started());
    const auto page = display.waitForWindow(run.pid(), isLoginPage, kStartMs);
    ASSERT_TRUE(page) << run.output();
    display.click(page->rect.topLeft() + kLoginAddress);
    display.key("ctrl+a");
    display.type(QString::fromStdString(service.address()));
    display.click(page->rect.topLeft() + kLoginPassword);
    display.type(QString::fromStdString(password) + QString::fromUcs4(U"\U0001F600"));
    display.key("Return");

    EXPECT_TRUE(display.waitForWindow(run.pid(), isMainWindow, kStartMs))
        << "no main window after the login\n"
        << dump(install.log()) << run.output();
}
